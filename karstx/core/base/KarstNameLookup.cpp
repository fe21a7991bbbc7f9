/*
 * Finds tables, columns, indexes, cursors and protocols by name, and makes numbered names for
 * tables, counter indexes and volume files that are not yet in use. A search strips the wanted
 * name once, then compares it without regard to case along a list or array of the database, table
 * or instance. The name makers count upwards until a candidate is free. Table and index names are
 * merely checked against the records in memory, while a volume file name is claimed by creating
 * the file. No function here takes a lock itself, so the lists must not change while a search
 * runs.
 */
#include "karstx/core/base/KarstNameLookup.h"

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "records/KarstResultCodes.h"

#include "karst2nt/volume/qfs.h"
#include "karstx/query/QueryRecords.h"

#include <bitset>
#include <cstring>
#include <string>

namespace karstx {

namespace {

TableColumn *(*aliasLookup)(TableHandle *, const char16_t *) = nullptr;

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// A wanted name without its brackets, made once for a whole search; most
// names of a list differ in their first letter, which is looked at inline.
struct Wanted {
    char16_t bare[256];
    char16_t first;
    explicit Wanted(const char16_t *name)
    {
        BareName(name, bare, 256);
        first = lowerAscii(bare[0]);
    }
    bool matches(const char16_t *stored) const
    {
        // The stored name is compared as it stands; brackets are taken off the wanted name alone.
        return lowerAscii(stored[0]) == first && CompareNoCase(stored, bare) == 0;
    }
};

// Walks a list of at most limit records, so a damaged chain cannot loop.
template <class T, class F>
T *walk(T *first, std::uint32_t limit, F match)
{
    std::uint32_t n = 0;
    for (T *p = first; p && n <= limit; p = p->next, ++n)
        if (match(p))
            return p;
    return nullptr;
}

} // namespace

// The pointer is shared by the whole process and set without synchronisation, so it has to be in
// place before searches run. A later call replaces the earlier lookup, and null turns it off.
void SetColumnAliasLookup(TableColumn *(*lookup)(TableHandle *, const char16_t *)) { aliasLookup = lookup; }

TableHandle *FindOpenTable(DatabaseHandle *db, const char16_t *name)
{
    if (!db || !name)
        return nullptr;
    const Wanted wanted(name);
    auto match = [&](TableHandle *t) { return wanted.matches(t->name); };
    // The 1024 added to the count lets a list that has grown past its counter still be searched,
    // while a looping chain ends. On equal names a record in tables wins over one in tempTables.
    if (TableHandle *t = walk(db->tables, db->tableCount + 1024, match))
        return t;
    return walk(db->tempTables, db->tempTableCount + 1024, match);
}

// Numbers start at 1, so 1 gives columns[0]; 0, negative numbers and those above columnCount give
// null.
TableColumn *FindTableColumnByNumber(TableHandle *table, std::int32_t number)
{
    if (!table || !table->columns || number < 1 || static_cast<std::uint32_t>(number) > table->columnCount)
        return nullptr;
    return &table->columns[number - 1];
}

TableColumn *FindTableColumn(TableHandle *table, const char16_t *name)
{
    if (!table || !name)
        return nullptr;
    while (*name == u' ')
        ++name;
    // "#3" means the third column, columns[2]. This answer is final: "#9" in a table of five
    // columns gives null without a search by name or alias. A '#' without a digit after it is an
    // ordinary name.
    if (name[0] == u'#' && name[1] >= u'0' && name[1] <= u'9')
        return FindTableColumnByNumber(table, static_cast<std::int32_t>(ParseInt64Wide(name + 1)));
    const Wanted wanted(name);
    for (std::uint32_t i = 0; table->columns && i < table->columnCount; ++i)
        if (wanted.matches(table->columns[i].name))
            return &table->columns[i];
    // Aliases come last, so a real column hides an alias of the same name. The lookup gets the
    // name without its leading blanks but with any brackets.
    return aliasLookup ? aliasLookup(table, name) : nullptr;
}

// Compares addresses, not names, so a copy of a column record is not found. The index counts from
// 0, unlike the numbers of FindTableColumnByNumber, and is -1 on failure. A null index pointer
// just tests whether the column belongs to the table.
std::int32_t GetColumnIndex(const TableHandle *table, const TableColumn *column, std::int32_t *index)
{
    if (index)
        *index = -1;
    for (std::uint32_t i = 0; table && column && table->columns && i < table->columnCount; ++i) {
        if (&table->columns[i] == column) {
            if (index)
                *index = static_cast<std::int32_t>(i);
            return DBSUCCESS;
        }
    }
    return DBERR_INVALID_COLUMN;
}

IndexRecord *FindIndex(DatabaseHandle *db, const char16_t *name)
{
    if (!db || !name)
        return nullptr;
    const Wanted wanted(name);
    return walk(db->indexes, db->indexCount + 1024, [&](IndexRecord *x) { return wanted.matches(x->name); });
}

query::SelectHandle *FindCursor(DatabaseHandle *db, const char16_t *name)
{
    if (!db || !name)
        return nullptr;
    const Wanted wanted(name);
    return walk(db->cursors, db->cursorCount + 1024,
                [&](query::SelectHandle *s) { return wanted.matches(s->cursorName); });
}

ProtocolSlot *FindProtocolByName(EngineInstance *inst, const char16_t *name)
{
    if (!inst || !name)
        return nullptr;
    const Wanted wanted(name);
    // A slot without a context is passed over even when its name would match.
    for (ProtocolSlot &p : inst->protocols)
        if (p.context && wanted.matches(p.name))
            return &p;
    return nullptr;
}

// Counts columns that have an index, not indexes: two columns pointing to the same index count as
// two.
std::int32_t CountIndexedColumns(const TableHandle *table)
{
    std::int32_t n = 0;
    for (std::uint32_t i = 0; table && table->columns && i < table->columnCount; ++i)
        n += table->columns[i].index != nullptr;
    return n;
}

std::int32_t IsCaseSensitive(const TableHandle *table)
{
    return table && table->database && (table->database->flags & DBF_CASE_SENSITIVE) ? 1 : 0;
}

namespace {

// The table name cleaned last and what its cleaning depended on: a select
// per lookup names its results table after the same table every time.
struct CleanedTableName {
    char16_t name[27] = {};
    bool allowBlank = false;
    bool multiByte = false;
    bool valid = false;
    char16_t clean[32] = {};
};
// One entry per thread, so it is read and replaced without a lock.
thread_local CleanedTableName lastCleanedName;

// The first 26 units of name, cleaned for a file name, into clean.
void cleanTableName(const char16_t *name, bool allowBlank, char16_t (&clean)[32])
{
    CleanedTableName &last = lastCleanedName;
    const bool multiByte = multiByteCodePage();
    // The flag and the code page setting are part of the key because the same name can be cleaned
    // differently under them. Names that differ only after their 26th unit share the entry, as
    // only those units are cleaned.
    bool same = last.valid && last.allowBlank == allowBlank && last.multiByte == multiByte;
    for (std::size_t i = 0; same && i < 26; ++i) {
        if (name[i] != last.name[i])
            same = false;
        else if (!name[i])
            break;
    }
    if (!same) {
        CopyWideBounded(last.name, name, 27);
        SanitizeFileNameFor(last.name, last.clean, 32, allowBlank, multiByte);
        last.allowBlank = allowBlank;
        last.multiByte = multiByte;
        last.valid = true;
    }
    std::memcpy(clean, last.clean, sizeof clean);
}

constexpr int kUniqueNumbers = 512;

// Marks the numbers n (1 to kUniqueNumbers) for which an open table is
// named the clean name followed by n, as the search by name compares.
void takenNumbers(DatabaseHandle *db, const char16_t *clean, std::size_t length,
                  std::bitset<kUniqueNumbers + 1> &taken)
{
    auto note = [&](TableHandle *t) {
        const char16_t *s = t->name;
        // A stored name shorter than the clean one differs at its terminator, so the loop does not
        // read past its end.
        for (std::size_t i = 0; i < length; ++i)
            if (lowerAscii(s[i]) != lowerAscii(clean[i]))
                return false;
        const char16_t *d = s + length;
        // Numbers are written without leading zeros, so "T10" takes no number after "T1", while
        // "T112" takes 12.
        if (*d < u'1' || *d > u'9')
            return false;
        int n = 0;
        std::size_t k = 0;
        for (; k < 4 && d[k] >= u'0' && d[k] <= u'9'; ++k)
            n = n * 10 + (d[k] - u'0');
        // The digits must run to the end of the name: "T15A" takes nothing after "T1". Four digits
        // or a value above 512 can't meet a candidate and are ignored.
        if (k < 4 && d[k] == 0 && n <= kUniqueNumbers)
            taken.set(static_cast<std::size_t>(n));
        // Never reports a match, so that walk goes on through the whole list.
        return false;
    };
    walk(db->tables, db->tableCount + 1024, note);
    walk(db->tempTables, db->tempTableCount + 1024, note);
}

} // namespace

// A number is added even when the clean name alone is free. The name is not reserved: until a
// table bearing it is in the lists, another call can return the same one. The caller's buffer
// needs 32 units.
std::int32_t MakeUniqueTableName(TableHandle *table, char16_t *out)
{
    if (!table || !out || !table->database)
        return DBERR_DUPLICATE_TABLE;
    char16_t clean[32];
    cleanTableName(table->name, table->database->nameLengthLimit != 12, clean);
    // The name and its number written in place: a select names its results
    // table this way at every call.
    char16_t candidate[48];
    std::size_t length = 0;
    while (clean[length])
        candidate[length] = clean[length], ++length;
    // The numbers the open tables take, found in one walk of the lists: the
    // application's tables T1 to T20 take 1 to 9 after "T1". A bracket
    // would make the name a bare one, which the search by name handles.
    const bool oneWalk = clean[0] != u'[';
    std::bitset<kUniqueNumbers + 1> taken;
    if (oneWalk)
        takenNumbers(table->database, clean, length, taken);
    for (int n = 1; n <= kUniqueNumbers; ++n) {
        if (oneWalk && taken[static_cast<std::size_t>(n)])
            continue;
        char16_t digits[4];
        std::size_t count = 0;
        // Digits come out lowest first, 120 as 0, 2, 1, and are copied back in reverse.
        for (int v = n; v; v /= 10)
            digits[count++] = static_cast<char16_t>(u'0' + v % 10);
        for (std::size_t i = 0; i < count; ++i)
            candidate[length + i] = digits[count - 1 - i];
        candidate[length + count] = 0;
        // With the single walk, a number not marked is already known to be free; otherwise each
        // candidate costs a search.
        if (oneWalk || !FindOpenTable(table->database, candidate)) {
            CopyWideBounded(out, candidate, 32);
            return DBSUCCESS;
        }
    }
    return DBERR_DUPLICATE_TABLE;
}

std::int32_t MakeCounterIndexName(TableHandle *table, char16_t *out)
{
    if (!table || !out || !table->database)
        return DBERR_COUNTERS_COLLIDE;
    char16_t file[33];
    CopyWideBounded(file, table->dataFileName, 25);
    TrimTrailingBlanks(file);
    // Before cleaning, file ORDERS and column Id give "$ORDERS.Id"; the loop below adds the number
    // and a closing '$', as in "$ORDERS.Id1$".
    std::u16string text = u"$" + std::u16string(file) + u"." +
                          (table->counterColumn ? std::u16string(table->counterColumn->name) : std::u16string());
    char16_t clean[32];
    SanitizeFileName(text.c_str(), clean, 32, table->database->nameLengthLimit != 12);
    // Cutting to 27 leaves room for the ending: 27 units, three digits and '$' make 31.
    TruncateString(clean, 27);
    TrimTrailingBlanks(clean);
    for (int n = 1; n <= 512; ++n) {
        std::u16string candidate = std::u16string(clean) + FormatWideString(u"%d$", n);
        if (!FindIndex(table->database, candidate.c_str())) {
            CopyWideBounded(out, candidate.c_str(), 40);
            return DBSUCCESS;
        }
    }
    return DBERR_COUNTERS_COLLIDE;
}

// The exclusive create tests and claims a name in one step, so two callers cannot get the same
// one. On success the new file stays in the volume, closed, for the caller to use or remove.
std::int32_t MakeUniqueVolumeFileName(DatabaseHandle *db, const char16_t *folderPath, const char16_t *name,
                                      const char16_t *extension, char16_t *outPath, char16_t *outName)
{
    if (!db || !folderPath || !name)
        return DBERR_NULL_PTR_PARAM;
    std::u16string path = folderPath;
    std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return DBERR_ENGINE_INTERNAL;
    // Whatever follows the last slash is dropped: "a/b" gives the folder "a/".
    std::u16string folder = path.substr(0, slash + 1);
    auto open = DriverProc<decltype(&qfs_openW)>(db, QFS_OPEN);
    auto geterrno = DriverProc<decltype(&qfs_geterrno)>(db, QFS_GETERRNO);
    auto close = DriverProc<decltype(&qfs_close)>(db, QFS_CLOSE);
    if (!open || !geterrno || !close || !db->volume)
        return DBERR_COMPOSING_FNAME;
    std::u16string base = name;
    std::size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos)
        base.resize(dot);
    std::u16string ext = extension ? extension : u"";
    int limit = db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    for (int n = 1; n <= 99999; ++n) {
        std::u16string stem = base;
        // The first try has no number and gives the stem all the room the extension leaves. Later
        // ones set aside the digits plus five units for the extension: with a limit of 31, n = 2
        // keeps 25 units and n = 10 keeps 24.
        int keep = n == 1 ? limit - static_cast<int>(ext.size())
                          : limit - (n <= 9 ? 6 : n <= 99 ? 7 : n <= 999 ? 8 : n <= 9999 ? 9 : 10);
        if (keep < 0)
            keep = 0;
        if (stem.size() > static_cast<std::size_t>(keep))
            stem.resize(static_cast<std::size_t>(keep));
        if (n >= 2)
            stem = FormatWideString(u"%s%d", stem.c_str(), n);
        std::u16string file = stem + ext;
        std::u16string full = folder + file;
        QfsFile *f = open(db->volume, full.c_str(), QFS_O_CREAT | QFS_O_EXCL | QFS_O_RDWR, 6);
        if (f && f != QFS_BAD_FILE) {
            close(f);
            if (outPath)
                CopyWideBounded(outPath, full.c_str(), 256);
            if (outName)
                CopyWideBounded(outName, file.c_str(), 32);
            return DBSUCCESS;
        }
        // Code 17 alone moves on to the next number; any other would not be cured by a new name
        // and ends the search.
        if (geterrno(db->volume) != 17)
            return DBERR_COMPOSING_FNAME;
    }
    return DBERR_COMPOSING_FNAME;
}

// Error 24 is answered by having the driver close its oldest file and trying once more; other
// errors are returned at once. *error is 0 whenever a descriptor is returned, even if the first
// try failed.
int OpenFileRetry(DatabaseHandle *db, const char16_t *path, int flags, int share, int *error)
{
    int err = 0;
    int fd = OpenFileHandle(path, flags, share, &err);
    if (fd < 0 && err == 24) {
        if (auto closeOldest = DriverProc<decltype(&_DrvCloseOldestFile)>(db, DRV_CLOSE_OLDEST_FILE))
            closeOldest(db);
        fd = OpenFileHandle(path, flags, share, &err);
    }
    if (error)
        *error = fd < 0 ? err : 0;
    return fd;
}

// Takes the width and decimals from the column; without a column the text is left unchanged and
// the result is 0.
std::int32_t NormalizeNumericText(char16_t *text, const TableColumn *column)
{
    if (!column)
        return 0;
    return NormalizeNumericText(text, static_cast<int>(column->width), static_cast<int>(column->decimals));
}

} // namespace karstx
