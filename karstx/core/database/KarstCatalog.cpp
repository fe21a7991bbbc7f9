/*
 * Turns a database's table, index and default-value records into the bytes of its catalog file and
 * back, and locks that file while it is in use. LockCatalog takes the database semaphore, opens
 * the file and has RefreshCatalog read it into a scratch copy, from which MergeCatalog brings new
 * records into the live lists. UnlockCatalog writes the catalog back when DBF_CATALOG_CHANGED is
 * set, then closes it. The file calls work on a host file or on one inside a container volume, as
 * DBF_IN_CONTAINER says. Pointers between records are not stored, so they are linked again by name
 * after records are added.
 */
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexMarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

#include "karst2nt/index/IndexExports.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDeferredWrites.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstWriteHook.h"

namespace karstx {

// ---------------------------------------------------------------- texts

void SetText(char16_t *field, std::size_t capacity, const std::u16string &text)
{
    // The capacity must be at least 1. Longer text is cut, and the whole rest of the field is
    // zeroed, so it is always terminated and keeps nothing of an earlier, longer text: "abc" in a
    // field of 8 copies three units and clears five.
    std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(field, text.data(), n * sizeof(char16_t));
    std::memset(field + n, 0, (capacity - n) * sizeof(char16_t));
}

// Stops at the capacity, so a field filled to its last unit without a terminator is read within
// its bounds.
std::u16string Text(const char16_t *field, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && field[n])
        ++n;
    return std::u16string(field, n);
}

bool SameName(const char16_t *a, const char16_t *b) { return CompareNoCase(a, b) == 0; }

// Files in a container lie in its root. On the host the folder is joined as it stands, so it must
// already end in a separator.
std::u16string DbFilePath(const DatabaseHandle *db, const char16_t *fileName)
{
    if (db->flags & DBF_IN_CONTAINER)
        return u"/" + std::u16string(fileName);
    return Text(db->folder, 256) + fileName;
}

namespace {

// ------------------------------------------------------------ byte image

void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v)
{
    // Low byte first whatever the machine's own order. Nothing grows here: the caller must have
    // resized the buffer over the whole field.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// A text into a zero-padded field of `width` bytes, terminator kept inside.
void putText(std::vector<std::uint8_t> &b, std::size_t at, std::size_t width, const char16_t *text, std::size_t cap)
{
    // A field of 64 bytes has 32 units and takes at most 31 characters. The terminator and padding
    // are not written; they are the zeros that the buffer was resized with.
    std::size_t units = width / 2;
    for (std::size_t i = 0; i + 1 < units && i < cap && text[i]; ++i)
        put16(b, at + 2 * i, static_cast<std::uint16_t>(text[i]));
}

// Puts the value together byte by byte, so p needs no alignment; records can start at any offset
// in the image.
std::uint32_t get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void getText(char16_t *field, std::size_t capacity, const std::uint8_t *p, std::size_t width)
{
    // Bounded by both sides: a 32-byte field of the older layout gives up to 16 characters, and
    // the rest of a 32-unit target is zeroed.
    std::size_t units = std::min(width / 2, capacity - 1);
    std::size_t i = 0;
    for (; i < units; ++i) {
        char16_t c = get16(p + 2 * i);
        if (!c)
            break;
        field[i] = c;
    }
    for (; i < capacity; ++i)
        field[i] = 0;
}

void putColumn(std::vector<std::uint8_t> &b, std::size_t at, const TableColumn &c)
{
    put32(b, at, kCatalogColumnRecordSize);
    putText(b, at + 4, 64, c.name, 32);
    putText(b, at + 68, 64, c.driverName, 32);
    // The order of these words is the file format and must stay the same as in getColumn; offsetC
    // comes before offsetB in both. Of the flags only two bits go to the file.
    const std::uint32_t words[] = {c.type, c.width, c.byteWidth, c.fileWidth, c.bufferWidth, c.bufferWidthBool,
                                   c.textLength, c.decimals, c.flags & (COLF_TEXT | 0x2000000u),
                                   c.fileOffset, c.rowOffset, c.offsetA, c.offsetC, c.offsetB, c.offsetD};
    for (std::size_t i = 0; i < std::size(words); ++i)
        put32(b, at + 132 + 4 * i, words[i]);
}

void getColumn(TableColumn &c, const std::uint8_t *p)
{
    getText(c.name, 32, p + 4, 64);
    getText(c.driverName, 32, p + 68, 64);
    std::uint32_t *words[] = {&c.type, &c.width, &c.byteWidth, &c.fileWidth, &c.bufferWidth, &c.bufferWidthBool,
                              &c.textLength, &c.decimals, &c.flags,
                              &c.fileOffset, &c.rowOffset, &c.offsetA, &c.offsetC, &c.offsetB, &c.offsetD};
    // The two names end at byte 132, and the fifteen words follow at four bytes each. The size
    // word that leads the record is passed over.
    for (std::size_t i = 0; i < std::size(words); ++i)
        *words[i] = get32(p + 132 + 4 * i);
}

// The widest value a column may hold: the longest record a table file takes.
constexpr std::uint32_t kMaxColumnWidth = 16384;

// A column as the engine and the driver make them: a known type and the
// widths that follow from it. Anything else is a damaged catalog, refused
// before a width sizes a buffer or a copy.
bool sensibleColumn(const TableColumn &c)
{
    if (c.type < coltype::CT_CHAR || c.type > coltype::CT_QWORD || c.width > kMaxColumnWidth ||
        c.decimals > kMaxColumnWidth)
        return false;
    // Works out the widths again from type, width and decimals in a scratch column, so stored
    // widths that disagree are caught without a table of rules here.
    TableColumn want{};
    SetColumnWidths(&want, c.type, static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.decimals));
    if (c.byteWidth != want.byteWidth || c.bufferWidth != want.bufferWidth || c.bufferWidthBool != want.bufferWidthBool)
        return false;
    // A table the driver adopted keeps the file's declared width as the text
    // length of its columns that hold no text.
    const bool text = (c.flags & COLF_TEXT) || want.textLength == want.width + 1;
    // A text column must have exactly the computed length. It counts as text by its flag or when
    // that length is width + 1, such as 11 for a width of 10; for the others the length is only
    // bounded.
    return text ? c.textLength == want.textLength : c.textLength <= kMaxColumnWidth;
}

// Writes one section for each table that is not a memory table, with an entry for every column in
// column order. Columns without a default are written as "null" and not left out, because
// ParseCatalogImage assigns the entries by position.
std::u16string defaultsText(const DatabaseHandle *db)
{
    std::vector<IniSection> sections;
    for (TableHandle *t = db->tables; t; t = t->next) {
        if (t->flags & TF_INMEMORY)
            continue;
        IniSection s;
        s.name = Text(t->name, 32);
        for (std::uint32_t i = 0; i < t->columnCount; ++i) {
            const TableColumn &c = t->columns[i];
            s.entries.emplace_back(Text(c.name, 32), c.defaultValue ? std::u16string(c.defaultValue) : u"null");
        }
        sections.push_back(std::move(s));
    }
    return FormatIniText(sections);
}

} // namespace

// Compares pointers along the list of regular tables, so a detached table, kept in tempTables,
// gives false, as does null. Any other pointer must be to a live record, since its flags are read
// first.
bool cataloged(const DatabaseHandle *db, const TableHandle *t)
{
    if (!t || (t->flags & TF_INMEMORY))
        return false;
    for (const TableHandle *p = db->tables; p; p = p->next)
        if (p == t)
            return true;
    return false;
}

// Appends tables, indexes and defaults behind a zeroed header and fills in the counts and offsets
// last, when they are known. The database itself is not changed. Running out of memory throws,
// which WriteCatalog catches.
std::vector<std::uint8_t> BuildCatalogImage(const DatabaseHandle *db)
{
    std::vector<std::uint8_t> b(kCatalogHeaderSize, 0);
    put32(b, 0, kCatalogSignature);
    put32(b, 4, kCatalogHeaderSize);
    for (int i = 0; i < 3; ++i)
        put32(b, 56 + 4 * i, db->reserved32[i]);
    // The eleven reserved words lie in two runs, three at 56 and eight at 72, because the word at
    // 68 holds the offset of the defaults.
    for (int i = 0; i < 8; ++i)
        put32(b, 72 + 4 * i, db->reserved32[3 + i]);
    putText(b, 104, 64, db->name, 32);
    putText(b, 168, 48, db->version, 24);
    putText(b, 216, 128, db->description, 64);
    putText(b, 344, 32, db->driverClass, 16);
    put32(b, 376, kCatalogSignature2);
    putText(b, 380, 16, db->tableExtension, 8);
    putText(b, 396, 16, db->indexExtension, 8);
    putText(b, 412, 16, db->vardataExtension, 8);
    put32(b, 428, (db->flags & DBF_TEMPORARY) ? kCatalogHeaderTemporary : 0);
    put16(b, 432, db->reserved16[0]);
    put16(b, 434, db->reserved16[1]);
    // Without tables the image is the header alone, its counts and offsets zero, which
    // ParseCatalogImage reads as an empty catalog.
    if (!db->tables)
        return b;

    std::uint32_t tableOffset = static_cast<std::uint32_t>(b.size());
    // Counted here and not taken from db->tableCount, which includes the memory tables that are
    // skipped.
    std::uint32_t tables = 0;
    for (TableHandle *t = db->tables; t; t = t->next) {
        if (t->flags & TF_INMEMORY)
            continue;
        ++tables;
        std::size_t at = b.size();
        // Growing the vector may move its bytes, so positions are kept as offsets and never as
        // pointers.
        b.resize(at + kCatalogTableRecordSize + std::size_t(kCatalogColumnRecordSize) * t->columnCount, 0);
        putText(b, at, 64, t->name, 32);
        putText(b, at + 64, 64, t->dataFileName, 32);
        putText(b, at + 128, 64, t->vardata.baseName, 32);
        putText(b, at + 192, 64, t->vardata.fileName, 32);
        put32(b, at + 256, t->vardata.longColumnCount);
        // These two bits describe the state of a running session and would be wrong for the next
        // reader; ParseCatalogImage masks them too.
        put32(b, at + 276, t->flags & ~(TF_IN_TRANSACTION | TF_EXPLICIT_LOCK));
        put32(b, at + 280, t->columnCount);
        for (std::uint32_t i = 0; i < t->columnCount; ++i)
            putColumn(b, at + kCatalogTableRecordSize + std::size_t(kCatalogColumnRecordSize) * i, t->columns[i]);
    }
    std::uint32_t indexOffset = static_cast<std::uint32_t>(b.size());
    std::uint32_t indexes = 0;
    for (IndexRecord *x = db->indexes; x; x = x->next) {
        if (!cataloged(db, x->table))
            continue; // indexes of detached and memory tables stay out, as their tables do
        ++indexes;
        std::size_t at = b.size();
        b.resize(at + kCatalogIndexRecordSize + std::size_t(kCatalogKeyPartRecordSize) * x->keyPartCount, 0);
        putText(b, at, 64, x->name, 32);
        putText(b, at + 64, 64, x->fileName, 32);
        putText(b, at + 128, 208, x->keyExpression, 104);
        putText(b, at + 336, 64, x->tableName, 32);
        put32(b, at + 400, x->keyKind);
        put32(b, at + 404, x->keyLength);
        put32(b, at + 408, x->flags & ~INDEXF_UNIQUE_PROBE);
        put32(b, at + 412, x->keyPartCount);
        for (std::uint32_t i = 0; i < x->keyPartCount; ++i) {
            std::size_t k = at + kCatalogIndexRecordSize + std::size_t(kCatalogKeyPartRecordSize) * i;
            putText(b, k, 64, x->keyParts[i].columnName, 32);
            put32(b, k + 64, x->keyParts[i].keyOffset);
        }
    }
    std::uint32_t defaultsOffset = static_cast<std::uint32_t>(b.size());
    std::u16string text = defaultsText(db);
    // The count is in bytes and includes the terminator: a text of 3 characters gives 3 * 2 + 2 =
    // 8, and the block takes 12 bytes with the count itself.
    std::uint32_t count = static_cast<std::uint32_t>(text.size() * 2 + 2);
    std::size_t at = b.size();
    b.resize(at + 4 + count, 0);
    put32(b, at, count);
    for (std::size_t i = 0; i < text.size(); ++i)
        put16(b, at + 4 + 2 * i, static_cast<std::uint16_t>(text[i]));

    put32(b, 40, tables);
    put32(b, 44, tableOffset);
    put32(b, 48, indexes);
    put32(b, 52, indexOffset);
    put32(b, 68, defaultsOffset);
    return b;
}

// ------------------------------------------------------------ defaults text

std::vector<IniSection> ParseIniText(const std::u16string &text)
{
    // Every input gives some result; malformed lines are read as far as they make sense and not
    // reported.
    std::vector<IniSection> out;
    std::size_t pos = 0;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (pos < text.size()) {
        while (pos < text.size() && blank(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t eol = text.find(u'\n', pos);
        if (eol == std::u16string::npos)
            eol = text.size();
        std::u16string line = text.substr(pos, eol - pos);
        // The blanks before the line were skipped, so it starts with a visible character and stays
        // non-empty after this; line[0] below relies on that.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        pos = eol + 1;
        if (line[0] == u'[') {
            std::size_t close = line.find(u']');
            IniSection s;
            // For "[abc]" the bracket closes at 4, which gives 3 characters from position 1.
            // Without a closing bracket the rest of the line is the name.
            s.name = line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
            out.push_back(std::move(s));
            continue;
        }
        if (line[0] == u';')
            continue;
        // The key runs to the first "=" (names may hold blanks), else to a blank.
        std::size_t k = line.find(u'=');
        // A line without "=" is split at its first blank, so "size 5" gives "size" and "5".
        if (k == std::u16string::npos) {
            k = 0;
            while (k < line.size() && line[k] != u' ')
                ++k;
        }
        std::u16string key = line.substr(0, k);
        while (!key.empty() && key.back() == u' ')
            key.pop_back();
        // Skips blanks and equal signs alike: "First name = 5" gives the key "First name" and the
        // value "5".
        while (k < line.size() && (line[k] == u' ' || line[k] == u'='))
            ++k;
        std::u16string value;
        // Quotes keep leading blanks in a value. What follows the closing quote is ignored, and if
        // there is none the rest of the line is taken.
        if (k < line.size() && line[k] == u'"') {
            std::size_t q = line.find(u'"', k + 1);
            value = line.substr(k + 1, q == std::u16string::npos ? std::u16string::npos : q - k - 1);
        } else {
            value = line.substr(k);
        }
        // Entries that come before any section header go into a section without a name.
        if (out.empty())
            out.push_back(IniSection{});
        out.back().entries.emplace_back(std::move(key), std::move(value));
    }
    return out;
}

// Puts a blank line between sections and no line break at the end: "[A]", "x=1", an empty line,
// "[B]". Values are written as they stand, without quotes.
std::u16string FormatIniText(const std::vector<IniSection> &sections)
{
    std::u16string t;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        if (s)
            t += u"\n\n";
        t += u"[" + sections[s].name + u"]";
        for (const auto &e : sections[s].entries)
            t += u"\n" + e.first + u"=" + e.second;
    }
    return t;
}

// ------------------------------------------------------------ records

std::int32_t BuildLongColumnList(TableHandle *t)
{
    // Builds the list anew each time. Its entries point into t->columns, so it must be called
    // again whenever that array is replaced.
    delete[] t->vardata.longColumns;
    t->vardata.longColumns = nullptr;
    t->vardata.longColumnCount = 0;
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (coltype::isLong(t->columns[i].type))
            ++n;
    if (!n)
        return DBSUCCESS;
    t->vardata.longColumns = new (std::nothrow) TableColumn *[n];
    if (!t->vardata.longColumns)
        return DBERR_MEMORY_ALLOC;
    // The count is raised as the slots are filled, so it stays zero, matching the null list, if
    // the allocation fails.
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (coltype::isLong(t->columns[i].type))
            t->vardata.longColumns[t->vardata.longColumnCount++] = &t->columns[i];
    return DBSUCCESS;
}

// Fills the database from an image, checking each offset and count against the size before use. A
// failure while reading the records frees every record the database has, so pass one without
// records of its own, as RefreshCatalog does. Header fields already read are not put back.
std::int32_t ParseCatalogImage(DatabaseHandle *db, const std::uint8_t *bytes, std::size_t size)
{
    if (size < kCatalogHeaderSize && size < kOldCatalogHeaderSize)
        return DBERR_RDDBDFILE;
    // The size is tested first, as the second signature lies far into the header. Its place tells
    // the layouts apart: 376 in the current one, 104 in the older.
    bool current = size >= kCatalogHeaderSize && get32(bytes) == kCatalogSignature &&
                   get32(bytes + 376) == kCatalogSignature2;
    bool older = false;
    if (!current) {
        if (get32(bytes) == kCatalogSignature && get32(bytes + 104) == kCatalogSignature2)
            older = true;
        else
            return size < kCatalogHeaderSize ? DBERR_RDDBDFILE : DBERR_BAD_DB_SIGNATURE;
        // A read-only catalog cannot be rewritten in the current layout.
        if ((db->openMode & OPEN_READONLY) || (db->openMode & 0xF) == OPEN_VIEW)
            return DBERR_DOWNLEVEL_CATALOG;
    }
    const std::uint8_t *h = bytes;
    // The counts and offsets of tables and indexes are at the same places in both layouts.
    std::uint32_t tableCount = get32(h + 40), tableOffset = get32(h + 44);
    std::uint32_t indexCount = get32(h + 48), indexOffset = get32(h + 52);
    std::uint32_t defaultsOffset = 0;
    db->signature = kDatabaseSignature;
    if (current) {
        getText(db->name, 32, h + 104, 64);
        getText(db->version, 24, h + 168, 48);
        getText(db->description, 64, h + 216, 128);
        getText(db->driverClass, 16, h + 344, 32);
        getText(db->tableExtension, 8, h + 380, 16);
        getText(db->indexExtension, 8, h + 396, 16);
        getText(db->vardataExtension, 8, h + 412, 16);
        db->flags = (db->flags & ~(DBF_TEMPORARY | 0x400u | DBF_CATALOG_CHANGED)) |
                    ((get32(h + 428) & kCatalogHeaderTemporary) ? DBF_TEMPORARY : 0);
        db->reserved16[0] = get16(h + 432);
        db->reserved16[1] = get16(h + 434);
        defaultsOffset = get32(h + 68);
    } else {
        getText(db->name, 32, h + 108, 32);
        getText(db->version, 24, h + 140, 48);
        getText(db->description, 64, h + 188, 128);
        getText(db->driverClass, 16, h + 316, 32);
        getText(db->tableExtension, 8, h + 348, 16);
        getText(db->indexExtension, 8, h + 364, 16);
        getText(db->vardataExtension, 8, h + 380, 16);
        db->flags = (db->flags & ~(DBF_TEMPORARY | 0x400u | DBF_CATALOG_CHANGED)) |
                    ((get32(h + 396) & kCatalogHeaderTemporary) ? DBF_TEMPORARY : 0);
    }
    // Both layouts keep the reserved words at the same places.
    for (int i = 0; i < 3; ++i)
        db->reserved32[i] = get32(h + 56 + 4 * i);
    for (int i = 0; i < 8; ++i)
        db->reserved32[3 + i] = get32(h + 72 + 4 * i);
    db->catalogTableOffset = tableOffset;
    db->catalogIndexOffset = indexOffset;
    db->catalogDefaultsOffset = defaultsOffset;

    // Subtracts where adding could overflow. With a size of 100, 20 bytes at 90 fail because 20 is
    // more than the 10 that are left.
    auto fits = [size](std::size_t at, std::size_t n) { return at <= size && n <= size - at; };
    std::size_t pos = tableOffset;
    const std::uint32_t trec = current ? kCatalogTableRecordSize : kOldCatalogTableRecordSize;
    std::vector<TableHandle *> read;
    // Each record is put into the database's lists as soon as its fixed part is read, so freeing
    // the lists also covers the one being read.
    auto fail = [&](std::int32_t rc) {
        FreeCatalogRecords(db);
        return rc;
    };
    // Each table needs at least one record's bytes, so a larger count cannot be true and is
    // refused before anything is allocated for it.
    if (tableCount && (tableCount > size / trec))
        return fail(DBERR_RDDBDFILE);
    for (std::uint32_t n = 0; n < tableCount; ++n) {
        if (!fits(pos, trec))
            return fail(DBERR_RDDBDFILE);
        const std::uint8_t *p = bytes + pos;
        auto *t = new (std::nothrow) TableHandle{};
        if (!t)
            return fail(DBERR_MEMORY_ALLOC);
        t->signature = kTableSignature;
        t->database = db;
        t->vardata.database = db;
        t->vardata.table = t;
        t->accessLetter = t->vardata.accessLetter = u'U';
        t->shareLetter = t->vardata.shareLetter = u'W';
        std::uint32_t columns;
        getText(t->name, 32, p, 64); // the name leads both layouts
        if (current) {
            getText(t->dataFileName, 32, p + 64, 64);
            getText(t->vardata.baseName, 32, p + 128, 64);
            getText(t->vardata.fileName, 32, p + 192, 64);
            t->flags = get32(p + 276) & ~(TF_IN_TRANSACTION | TF_EXPLICIT_LOCK);
            columns = get32(p + 280);
        } else {
            getText(t->dataFileName, 32, p + 64, 32);
            getText(t->vardata.baseName, 32, p + 96, 64);
            getText(t->vardata.fileName, 32, p + 160, 32);
            t->flags = get32(p + 212) & ~(TF_IN_TRANSACTION | TF_EXPLICIT_LOCK);
            columns = get32(p + 216);
        }
        // The flags have been read by now, and must be: PushTable picks the list by the
        // TF_DETACHED bit.
        pos += trec;
        // Push first so that a failure below frees the record with the rest.
        PushTable(db, t);
        // These names are joined to the folder below, so one that PathSafeName refuses fails the
        // whole catalog before a path is made of it.
        if (!PathSafeName(t->dataFileName) || !PathSafeName(t->vardata.fileName))
            return fail(DBERR_RDDBDFILE);
        // The column count comes straight from the file and must fit the remaining bytes before it
        // sizes the array.
        if (!fits(pos, std::size_t(columns) * kCatalogColumnRecordSize))
            return fail(DBERR_RDDBDFILE);
        t->columns = new (std::nothrow) TableColumn[columns ? columns : 1]{};
        if (!t->columns)
            return fail(DBERR_MEMORY_ALLOC);
        t->columnCapacity = columns;
        t->columnCount = columns;
        // Summed in 64 bits so that many wide columns cannot wrap round. A row may take up to 8 *
        // 16384 = 131072 bytes.
        std::uint64_t rowBytes = 0;
        for (std::uint32_t i = 0; i < columns; ++i) {
            getColumn(t->columns[i], bytes + pos + std::size_t(kCatalogColumnRecordSize) * i);
            if (!sensibleColumn(t->columns[i]))
                return fail(DBERR_RDDBDFILE);
            rowBytes += t->columns[i].bufferWidth;
        }
        if (rowBytes > 8 * kMaxColumnWidth)
            return fail(DBERR_RDDBDFILE);
        pos += std::size_t(kCatalogColumnRecordSize) * columns;
        SetText(t->dataFilePath, 256, DbFilePath(db, t->dataFileName));
        // Comes after the columns are read, since the list is chosen by their types and points at
        // them. Only a table with long columns gets a path for its variable data.
        if (std::int32_t rc = BuildLongColumnList(t))
            return fail(rc);
        if (t->vardata.longColumnCount)
            SetText(t->vardata.path, 256, DbFilePath(db, t->vardata.fileName));
    }
    pos = indexOffset;
    const std::uint32_t xrec = current ? kCatalogIndexRecordSize : kOldCatalogIndexRecordSize;
    if (indexCount && indexCount > size / xrec)
        return fail(DBERR_RDDBDFILE);
    for (std::uint32_t n = 0; n < indexCount; ++n) {
        if (!fits(pos, xrec))
            return fail(DBERR_RDDBDFILE);
        const std::uint8_t *p = bytes + pos;
        auto *x = new (std::nothrow) IndexRecord{};
        if (!x)
            return fail(DBERR_MEMORY_ALLOC);
        x->database = db;
        std::uint32_t parts;
        getText(x->name, 32, p, 64); // the name leads both layouts
        if (current) {
            getText(x->fileName, 32, p + 64, 64);
            getText(x->keyExpression, 104, p + 128, 208);
            getText(x->tableName, 32, p + 336, 64);
            x->keyKind = get32(p + 400);
            x->keyLength = get32(p + 404);
            x->flags = get32(p + 408);
            parts = get32(p + 412);
        } else {
            getText(x->fileName, 32, p + 64, 32);
            getText(x->keyExpression, 104, p + 96, 208);
            getText(x->tableName, 32, p + 304, 64);
            x->keyKind = get32(p + 368);
            x->keyLength = get32(p + 372);
            x->flags = get32(p + 376);
            parts = get32(p + 380);
        }
        pos += xrec;
        // As with tables, the index goes into the list before anything below can fail, so that it
        // is freed with the others.
        PushIndex(db, x);
        if (!PathSafeName(x->fileName))
            return fail(DBERR_RDDBDFILE);
        if (!fits(pos, std::size_t(parts) * kCatalogKeyPartRecordSize))
            return fail(DBERR_RDDBDFILE);
        x->keyParts = new (std::nothrow) IndexKeyPart[parts ? parts : 1]{};
        if (!x->keyParts)
            return fail(DBERR_MEMORY_ALLOC);
        x->keyPartCount = parts;
        for (std::uint32_t i = 0; i < parts; ++i)
            getText(x->keyParts[i].columnName, 32, bytes + pos + std::size_t(kCatalogKeyPartRecordSize) * i, 64);
        pos += std::size_t(kCatalogKeyPartRecordSize) * parts;
        SetText(x->filePath, 256, DbFilePath(db, x->fileName));
    }
    // Both lists are complete now, so indexes can find their tables and columns by name.
    LinkCatalog(db);
    if (current && defaultsOffset) {
        if (!fits(defaultsOffset, 4))
            return fail(DBERR_RDDBDFILE);
        std::uint32_t count = get32(bytes + defaultsOffset);
        if (!fits(defaultsOffset + 4, count))
            return fail(DBERR_RDDBDFILE);
        std::u16string text;
        // The count is in bytes, so this goes two at a time, leaves out an odd last byte and stops
        // at the terminator.
        for (std::uint32_t i = 0; i + 1 < count; i += 2) {
            char16_t c = get16(bytes + defaultsOffset + 4 + i);
            if (!c)
                break;
            text += c;
        }
        for (const IniSection &s : ParseIniText(text)) {
            TableHandle *t = db->tables;
            while (t && !SameName(t->name, s.name.c_str()))
                t = t->next;
            if (!t)
                continue;
            // The entry's key is not looked at: the third entry belongs to the third column
            // whatever it is called. Entries beyond the last column are ignored.
            for (std::size_t i = 0; i < s.entries.size() && i < t->columnCount; ++i) {
                const std::u16string &v = s.entries[i].second;
                if (CompareNoCase(v.c_str(), u"null") == 0)
                    continue;
                // A table named in two sections keeps the later value.
                delete[] t->columns[i].defaultValue;
                t->columns[i].defaultValue = DupString(v.c_str());
                if (!t->columns[i].defaultValue)
                    return fail(DBERR_MEMORY_ALLOC);
            }
        }
    }
    // MergeCatalog passes this mark on to the live database, so the catalog is written again in
    // the current layout.
    if (older)
        db->flags |= DBF_CATALOG_CHANGED;
    return DBSUCCESS;
}

// Sets the pointers that lead into the column array, so it must run again after that array is
// replaced. If two columns have the counter type, the later one is kept.
void LinkTableColumns(TableHandle *t)
{
    t->counterColumn = nullptr;
    t->updateCountColumn = nullptr;
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        TableColumn &c = t->columns[i];
        c.table = t;
        if (c.type == coltype::CT_COUNTER)
            t->counterColumn = &c;
        if (c.type == coltype::CT_UPDATECOUNT)
            t->updateCountColumn = &c;
    }
    t->vardata.table = t;
    t->vardata.database = t->database;
}

// Can be repeated at any time, since it works from the names alone. An index finds its table among
// the regular tables only; if there is none its table is null and its key parts are left as they
// were.
void LinkCatalog(DatabaseHandle *db)
{
    for (TableHandle *list : {db->tables, db->tempTables})
        for (TableHandle *t = list; t; t = t->next) {
            t->database = db;
            LinkTableColumns(t);
        }
    for (IndexRecord *x = db->indexes; x; x = x->next) {
        x->database = db;
        TableHandle *t = db->tables;
        while (t && !SameName(t->name, x->tableName))
            t = t->next;
        x->table = t;
        if (!t)
            continue;
        for (std::uint32_t i = 0; i < x->keyPartCount; ++i) {
            x->keyParts[i].column = nullptr;
            for (std::uint32_t c = 0; c < t->columnCount; ++c)
                if (SameName(t->columns[c].name, x->keyParts[i].columnName))
                    x->keyParts[i].column = &t->columns[c];
        }
        // Only the leading column points back to the index. When several indexes lead with the
        // same column, the one later in the list takes the pointer, and closeTableSideFiles
        // reaches indexes by this pointer alone.
        if (x->keyPartCount && x->keyParts[0].column)
            x->keyParts[0].column->index = x;
    }
}

// New records go to the head, so reading a file that lists A and then B gives the list B, A. The
// TF_DETACHED bit must be set or cleared before the call, as it chooses both the list and the
// count.
void PushTable(DatabaseHandle *db, TableHandle *t)
{
    TableHandle *&head = (t->flags & TF_DETACHED) ? db->tempTables : db->tables;
    t->prev = nullptr;
    t->next = head;
    if (head)
        head->prev = t;
    head = t;
    ++((t->flags & TF_DETACHED) ? db->tempTableCount : db->tableCount);
}

// Finds the record by walking both lists and not by its flag, so it still works if TF_DETACHED
// changed after the push. A record in neither list is left alone. The record is not freed.
void UnlinkTable(DatabaseHandle *db, TableHandle *t)
{
    bool temp = false;
    for (TableHandle *p = db->tempTables; p; p = p->next)
        if (p == t)
            temp = true;
    bool regular = false;
    for (TableHandle *p = db->tables; p; p = p->next)
        if (p == t)
            regular = true;
    if (!temp && !regular)
        return;
    TableHandle *&head = temp ? db->tempTables : db->tables;
    // A record without a predecessor is the head, which then has to move on.
    if (t->prev)
        t->prev->next = t->next;
    else
        head = t->next;
    if (t->next)
        t->next->prev = t->prev;
    t->prev = t->next = nullptr;
    std::uint32_t &count = temp ? db->tempTableCount : db->tableCount;
    if (count)
        --count;
}

// Puts the index at the head of the list. It sets no table or column pointers; LinkCatalog does
// that.
void PushIndex(DatabaseHandle *db, IndexRecord *x)
{
    x->prev = nullptr;
    x->next = db->indexes;
    if (db->indexes)
        db->indexes->prev = x;
    db->indexes = x;
    ++db->indexCount;
}

// Takes the record off the list without freeing it; an index that is not in this database changes
// nothing. A column that points to it keeps doing so, which the caller has to deal with before
// freeing the record.
void UnlinkIndex(DatabaseHandle *db, IndexRecord *x)
{
    bool found = false;
    for (IndexRecord *p = db->indexes; p; p = p->next)
        if (p == x)
            found = true;
    if (!found)
        return;
    if (x->prev)
        x->prev->next = x->next;
    else
        db->indexes = x->next;
    if (x->next)
        x->next->prev = x->prev;
    x->prev = x->next = nullptr;
    if (db->indexCount)
        --db->indexCount;
}

// Safe to repeat: a table that has a handle keeps it. Zero means that no handle could be made.
std::int32_t RegisterTable(TableHandle *t)
{
    if (handleOf(t))
        return handleOf(t);
    HandleLinks links;
    if (t->database) {
        links.database = handleOf(t->database);
        if (t->database->instance)
            links.instance = handleOf(t->database->instance);
    }
    // The links should also name the table itself, but its token exists only after registering, so
    // they are set a second time.
    std::int32_t token = registerHandle(t, links);
    if (token) {
        links.table = token;
        setHandleLinks(token, links);
    }
    return token;
}

// Does not unlink, so the record must be off its list or the whole list must be going. The handle
// is released first, so that the token stops leading to the memory before it is freed.
void FreeTableRecord(TableHandle *t)
{
    if (!t)
        return;
    if (std::int32_t token = handleOf(t))
        releaseHandle(token);
    // The array can still be null in a record whose reading failed part of the way.
    for (std::uint32_t i = 0; t->columns && i < t->columnCount; ++i)
        delete[] t->columns[i].defaultValue;
    delete[] t->columns;
    delete[] t->vardata.longColumns;
    if (t->semaphore)
        CloseTableSemaphore(t);
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    delete t;
}

// Frees the record and its key parts only. Unlink it first, and clear the column pointers that
// lead to it if the table lives on.
void FreeIndexRecord(IndexRecord *x)
{
    if (!x)
        return;
    delete[] x->keyParts;
    std::memset(static_cast<void *>(x), 0, sizeof *x);
    delete x;
}

// Each head moves on before its record is freed. Indexes may go after the tables they point to,
// because freeing an index does not follow that pointer.
void FreeCatalogRecords(DatabaseHandle *db)
{
    for (TableHandle **list : {&db->tables, &db->tempTables}) {
        while (TableHandle *t = *list) {
            *list = t->next;
            FreeTableRecord(t);
        }
    }
    db->tableCount = db->tempTableCount = 0;
    while (IndexRecord *x = db->indexes) {
        db->indexes = x->next;
        FreeIndexRecord(x);
    }
    db->indexCount = 0;
}

// The copy belongs to no list and starts out closed. Its key parts still point to the columns of
// the source's table until the copy is linked to another.
IndexRecord *CloneIndexRecord(const IndexRecord *src)
{
    auto *x = new (std::nothrow) IndexRecord(*src);
    if (!x)
        return nullptr;
    x->prev = x->next = nullptr;
    x->driverIndex = nullptr;
    x->openCount = 0;
    x->lastUse = 0;
    // The plain copy shares the source's array up to here, so the clone gets its own; otherwise
    // freeing one record would take the key parts of the other. On failure only the record itself
    // is deleted.
    x->keyParts = new (std::nothrow) IndexKeyPart[src->keyPartCount ? src->keyPartCount : 1]{};
    if (!x->keyParts) {
        delete x;
        return nullptr;
    }
    for (std::uint32_t i = 0; i < src->keyPartCount; ++i)
        x->keyParts[i] = src->keyParts[i];
    return x;
}

// ------------------------------------------------------------ file layer

std::int32_t DbFileExists(DatabaseHandle *db, const char16_t *path, std::int32_t mode);

namespace {

bool inContainer(const DatabaseHandle *db) { return (db->flags & DBF_IN_CONTAINER) != 0; }
// The same field holds a descriptor for a host file and a pointer for a container file, so test
// inContainer first. The value -1 means closed for both.
QfsFile *qfile(const DatabaseHandle *db) { return reinterpret_cast<QfsFile *>(db->catalogFile); }

// Looks a driver function up by its number. The caller names the type, which must belong to that
// number, and must be ready for null.
template <class Fn>
Fn qfs(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

// Needed because stat and access on the host take byte paths, while names are kept in 16-bit
// units.
std::string utf8(const std::u16string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // Joins a surrogate pair into one code point: D83D and DE00 give 0x10000 + 0xF400 + 0x200
        // = 0x1F600, which takes four bytes below.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Modification stamp of the catalog file; false when it has none.
bool catalogStamp(DatabaseHandle *db, std::int64_t *stamp)
{
    if (inContainer(db)) {
        auto st = qfs<decltype(&qfs_statW)>(db, QFS_STAT);
        if (!st || !db->volume)
            return false;
        QfsStat s{};
        std::u16string name = Text(db->fileName, 32);
        // The existence test minds case, so a name that is not found as stored gets a second
        // chance in lower case, as in LockCatalog.
        if (DbFileExists(db, name.c_str(), 0) != 0) {
            char16_t lower[32];
            SetText(lower, 32, name);
            LowerCaseField(lower, 32);
            name = lower;
            if (DbFileExists(db, name.c_str(), 0) != 0)
                return false;
        }
        if (st(db->volume, name.c_str(), &s) != 0)
            return false;
        // Seconds alone would miss a second change within the same second.
        *stamp = (std::int64_t(s.mtime) << 32) | s.size;
        return true;
    }
    struct stat s{};
    if (::stat(utf8(Text(db->folder, 256) + Text(db->fileName, 32)).c_str(), &s) != 0)
        return false;
    *stamp = std::int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    return true;
}

} // namespace

// Returns the new position, or -1 when the file is closed or the driver lacks the function.
// Seeking to the end gives ReadCatalog the length.
std::int32_t CatalogSeek(DatabaseHandle *db, std::int32_t offset, std::int32_t origin)
{
    if (db->catalogFile == -1)
        return -1;
    if (inContainer(db)) {
        auto seek = qfs<decltype(&qfs_lseek)>(db, QFS_LSEEK);
        return seek ? seek(qfile(db), offset, origin) : -1;
    }
    return static_cast<std::int32_t>(::lseek(static_cast<int>(db->catalogFile), offset, origin));
}

std::int32_t CatalogTell(DatabaseHandle *db)
{
    if (db->catalogFile == -1)
        return -1;
    if (inContainer(db)) {
        auto tell = qfs<decltype(&qfs_tell)>(db, QFS_TELL);
        return tell ? tell(qfile(db)) : -1;
    }
    return static_cast<std::int32_t>(::lseek(static_cast<int>(db->catalogFile), 0, SEEK_CUR));
}

// Returns the bytes read or -1. A host read may deliver less than asked, so it is repeated until
// the count is reached; a smaller result then means the end of the file.
std::int32_t CatalogRead(DatabaseHandle *db, void *buffer, std::uint32_t count)
{
    if (db->catalogFile == -1)
        return -1;
    if (inContainer(db)) {
        auto read = qfs<decltype(&qfs_read)>(db, QFS_READ);
        return read ? read(qfile(db), buffer, count) : -1;
    }
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(static_cast<int>(db->catalogFile), static_cast<char *>(buffer) + done, count - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

// Returns the full count or -1. A short host write is continued where it stopped, and a failure
// can leave part of the new bytes in the file. The hook runs once, before the first host write.
std::int32_t CatalogWrite(DatabaseHandle *db, const void *buffer, std::uint32_t count)
{
    if (db->catalogFile == -1)
        return -1;
    if (inContainer(db)) {
        auto write = qfs<decltype(&qfs_write)>(db, QFS_WRITE);
        return write ? write(qfile(db), buffer, count) : -1;
    }
    std::uint32_t done = 0;
    writehook::beforeFileWrite();
    while (done < count) {
        ssize_t n = ::write(static_cast<int>(db->catalogFile), static_cast<const char *>(buffer) + done, count - done);
        if (n <= 0)
            return -1;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

// Closing a closed catalog succeeds. The field is reset even when the close fails, so the same
// file is never closed twice.
std::int32_t CatalogClose(DatabaseHandle *db)
{
    if (db->catalogFile == -1)
        return 0;
    std::int32_t rc;
    if (inContainer(db)) {
        auto close = qfs<decltype(&qfs_close)>(db, QFS_CLOSE);
        rc = close ? close(qfile(db)) : -1;
        // The catalog and everything before it go to the container and
        // others may read it; a catalog change, like any plain edit, does
        // not wait for the disk.
        auto batch = batching::batchOf(db);
        // The empty branch covers a missing volume, where there is nothing to flush. Otherwise the
        // batch function is preferred, and a sync is made only without one.
        if (!db->volume) {
        } else if (batch) {
            batch(db->volume, QFS_BATCH_FLUSH);
        } else if (auto sync = qfs<decltype(&qfs_sync)>(db, QFS_SYNC)) {
            sync(db->volume);
        }
    } else {
        rc = CloseFileHandle(static_cast<int>(db->catalogFile));
    }
    db->catalogFile = -1;
    return rc;
}

// Returns 0 or -1 in the manner of access; mode 0 asks only whether the file is there.
std::int32_t DbFileExists(DatabaseHandle *db, const char16_t *path, std::int32_t mode)
{
    if (inContainer(db)) {
        // A search of the folder answers without a failed path walk, which
        // the volume's lookups of missing names do not survive cleanly.
        auto first = qfs<decltype(&qfs_findfirstW)>(db, QFS_FINDFIRST);
        auto next = qfs<decltype(&qfs_findnextW)>(db, QFS_FINDNEXT);
        auto close = qfs<decltype(&qfs_findclose)>(db, QFS_FINDCLOSE);
        auto access = qfs<decltype(&qfs_accessW)>(db, QFS_ACCESS);
        if (!first || !next || !close || !access || !db->volume || !path)
            return -1;
        std::u16string p = path;
        // The name is handed to a search, where these characters could match some other file.
        if (p.find_first_of(u"*?") != std::u16string::npos)
            return -1;
        std::size_t cut = p.find_last_of(u"/\\");
        std::u16string leaf = cut == std::u16string::npos ? p : p.substr(cut + 1);
        QfsFindData data{};
        QfsFind *f = first(db->volume, p.c_str(), &data);
        if (!f || f == QFS_BAD_FIND)
            return -1;
        bool found = false;
        // The names are compared exactly, so a hit that differs only in case does not count, and
        // callers try the lower-case name themselves.
        do
            found = Text(data.name, 62) == leaf;
        while (!found && next(f, &data) == 0);
        close(f);
        if (!found)
            return -1;
        return mode == 0 || access(db->volume, path, mode) == 0 ? 0 : -1;
    }
    return CheckFileAccess(path, mode) == 0 ? 0 : -1;
}

// An empty or null path is refused before it can reach the file system.
std::int32_t DbRemoveFile(DatabaseHandle *db, const char16_t *path)
{
    if (!path || !*path)
        return -1;
    if (inContainer(db)) {
        auto remove = qfs<decltype(&qfs_removeW)>(db, QFS_REMOVE);
        return remove && db->volume ? remove(db->volume, path) : -1;
    }
    return RemoveFile(path);
}

std::int32_t DbCreateEmptyFile(DatabaseHandle *db, const char16_t *path)
{
    if (inContainer(db)) {
        auto creat = qfs<decltype(&qfs_creatW)>(db, QFS_CREAT);
        auto close = qfs<decltype(&qfs_close)>(db, QFS_CLOSE);
        if (!creat || !close || !db->volume)
            return -1;
        // Read and write permission: a file made without any cannot be
        // opened again for the rebuild that follows.
        QfsFile *f = creat(db->volume, path, 6);
        if (!f || f == QFS_BAD_FILE)
            return -1;
        close(f);
        return 0;
    }
    int err = 0;
    int fd = OpenFileHandle(path, kOpenReadWrite | kOpenCreate, kShareDenyNone, &err);
    if (fd < 0)
        return -1;
    CloseFileHandle(fd);
    return 0;
}

// ------------------------------------------------------------ read and write

namespace {
// 64 << 20 is 67108864 bytes, well within the 32-bit positions of the file calls.
constexpr std::int32_t kMaxCatalogBytes = 64 << 20;
}

std::int32_t ReadCatalog(DatabaseHandle *db)
{
    if (db->catalogFile == -1)
        return DBERR_RDDBDFILE;
    // The length comes from a seek to the end, and the position must return to the start before
    // the read. An empty file passes and is then refused by ParseCatalogImage as too short.
    std::int32_t end = CatalogSeek(db, 0, 2);
    if (end < 0 || CatalogSeek(db, 0, 0) != 0)
        return DBERR_RDDBDFILE;
    // Far beyond any catalog of tables that fit a container; a damaged
    // length must not size the buffer.
    if (end > kMaxCatalogBytes)
        return DBERR_RDDBDFILE;
    std::vector<std::uint8_t> bytes;
    // The engine reports by result codes, so the exception is turned into one here.
    try {
        bytes.resize(static_cast<std::size_t>(end));
    } catch (const std::bad_alloc &) {
        return DBERR_MEMORY_ALLOC;
    }
    if (end > 0 && CatalogRead(db, bytes.data(), static_cast<std::uint32_t>(end)) != end)
        return DBERR_RDDBDFILE;
    return ParseCatalogImage(db, bytes.data(), bytes.size());
}

// Needs the catalog open, as LockCatalog leaves it. The file's stamp is not recorded here, so
// without the current mark the next refresh compares against the older one.
std::int32_t WriteCatalog(DatabaseHandle *db)
{
    // Cleared first, so that a write that fails on the way makes the next LockCatalog search for
    // the file and refresh.
    db->flags &= ~DBF_CATALOG_CURRENT;
    if (db->catalogFile == -1)
        return DBERR_WRDBDFILE;
    std::vector<std::uint8_t> image;
    try {
        image = BuildCatalogImage(db);
    } catch (const std::bad_alloc &) {
        return DBERR_WRDBDFILE;
    }
    if (CatalogSeek(db, 0, 0) != 0)
        return DBERR_WRDBDFILE;
    if (CatalogWrite(db, image.data(), static_cast<std::uint32_t>(image.size())) !=
        static_cast<std::int32_t>(image.size()))
        return DBERR_WRDBDFILE;
    // A host file shrinks with the catalog so no stale records remain past its end.
    if (!inContainer(db) && ::ftruncate(static_cast<int>(db->catalogFile), static_cast<off_t>(image.size())) != 0)
        return DBERR_WRDBDFILE;
    // Read back from the image, because the offsets are worked out only while it is built. They
    // are zero for a catalog without tables.
    db->catalogTableOffset = get32(image.data() + 44);
    db->catalogIndexOffset = get32(image.data() + 52);
    db->catalogDefaultsOffset = get32(image.data() + 68);
    // Only an exclusive opener can count on the file staying as it wrote it. LockCatalog then
    // skips the search and the refresh.
    if ((db->openMode & OPEN_EXCLUSIVE) && !(db->flags & DBF_REMOTE))
        db->flags |= DBF_CATALOG_CURRENT;
    return DBSUCCESS;
}

// Gives a name only when it is the sole match of its pattern; with two catalogs there is no
// telling which is meant. The buffer must hold 32 characters.
std::int32_t FindCatalogFile(DatabaseHandle *db, char16_t *name)
{
    name[0] = 0;
    auto first = qfs<decltype(&qfs_findfirstW)>(db, QFS_FINDFIRST);
    auto next = qfs<decltype(&qfs_findnextW)>(db, QFS_FINDNEXT);
    auto close = qfs<decltype(&qfs_findclose)>(db, QFS_FINDCLOSE);
    if (!first || !next || !close || !db->volume)
        return -1;
    for (const char16_t *pattern : {u"/*.dbd", u"/*.DBD"}) {
        QfsFindData data{};
        QfsFind *f = first(db->volume, pattern, &data);
        if (!f || f == QFS_BAD_FIND)
            continue;
        QfsFindData more{};
        bool second = next(f, &more) == 0;
        close(f);
        if (second)
            return -1;
        SetText(name, 32, Text(data.name, 62));
        return 0;
    }
    return -1;
}

// Brings what the copy read from the file into the live database, which other code may hold
// pointers into, so existing records stay where they are. The copy loses the indexes that are
// taken over and must still be freed by the caller.
std::int32_t MergeCatalog(DatabaseHandle *db, DatabaseHandle *copy, std::int32_t *changed)
{
    *changed = 0;
    struct TextField {
        char16_t *dst;
        const char16_t *src;
        std::size_t cap;
    };
    const TextField fields[] = {
        {db->name, copy->name, 32}, {db->description, copy->description, 64},
        {db->version, copy->version, 24}, {db->driverClass, copy->driverClass, 16},
        {db->fileName, copy->fileName, 32}, {db->folder, copy->folder, 256},
        {db->accessFileName, copy->accessFileName, 32}, {db->tableExtension, copy->tableExtension, 8},
        {db->indexExtension, copy->indexExtension, 8}, {db->vardataExtension, copy->vardataExtension, 8},
    };
    // Only empty fields are filled; a text that the live database already has wins over the
    // file's.
    for (const TextField &f : fields)
        if (!f.dst[0] && f.src[0]) {
            SetText(f.dst, f.cap, Text(f.src, f.cap));
            *changed = 1;
        }
    // The temporary mark can be set by the file but is not cleared by it.
    db->flags |= copy->flags & DBF_TEMPORARY;
    std::memcpy(db->reserved16, copy->reserved16, sizeof db->reserved16);
    std::memcpy(db->reserved32, copy->reserved32, sizeof db->reserved32);
    if (copy->flags & DBF_CATALOG_CHANGED)
        db->flags |= DBF_CATALOG_CHANGED;

    KarstEventProc proc = EventProcOf(db);
    // Tables: the copy's new records move over, head first in the copy's order.
    for (TableHandle *t = copy->tables; t;) {
        TableHandle *next = t->next;
        bool known = false;
        // Tables are matched by name alone, and one that is known already keeps its columns as
        // they are.
        for (TableHandle *d = db->tables; d && !known; d = d->next)
            known = SameName(d->name, t->name);
        if (!known) {
            // Tables are cloned, and the originals are freed with the copy. The indexes further
            // down are moved instead, which is why they are taken off the copy's list.
            TableHandle *c = CloneTableRecord(t);
            if (!c)
                return DBERR_MEMORY_ALLOC;
            c->database = db;
            PushTable(db, c);
            LinkTableColumns(c);
            // The record layouts are this database's own, never the file's.
            if (auto calc = DriverProc<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
                calc(c);
            // Registered before the event, so that the handler gets a handle it can use.
            std::int32_t token = RegisterTable(c);
            *changed = 1;
            NewTableInfo info{token, 0, c->name};
            proc(DBM_NEW_TABLE, &info);
        }
        t = next;
    }
    std::vector<std::u16string> copyIndexNames;
    // The names are noted first, since moving indexes empties the very list that the last loop has
    // to compare with.
    for (IndexRecord *c = copy->indexes; c; c = c->next)
        copyIndexNames.push_back(Text(c->name, 32));
    std::vector<IndexRecord *> added;
    for (IndexRecord *x = copy->indexes; x;) {
        // Saved now, because unlinking clears the record's own next pointer.
        IndexRecord *next = x->next;
        if (!FindIndex(db, x->name)) {
            UnlinkIndex(copy, x);
            x->database = db;
            PushIndex(db, x);
            added.push_back(x);
            *changed = 1;
        }
        x = next;
    }
    // A moved index still points to a table of the copy, which is about to be freed. Moving one
    // sets changed, so the link to this database's table is always made in time.
    if (*changed)
        LinkCatalog(db);
    // Sent only after linking, as the event carries the handle of the index's table.
    for (IndexRecord *x : added) {
        NewIndexInfo info{x->table ? handleOf(x->table) : 0, static_cast<std::int32_t>(x->flags & INDEXF_UNIQUE),
                          x->name, x->keyExpression, x->tableName};
        proc(DBM_NEW_INDEX, &info);
    }
    // Indexes of the database that the copy no longer lists leave, files kept.
    for (IndexRecord *x = db->indexes; x;) {
        // Kept before the call, as x must not be used once RemoveIndex has dealt with it.
        IndexRecord *next = x->next;
        bool listed = !cataloged(db, x->table); // never in the file: kept
        for (const std::u16string &n : copyIndexNames)
            listed = listed || SameName(n.c_str(), x->name);
        if (!listed) {
            RemoveIndex(db, x->table, x, false);
            *changed = 1;
        }
        x = next;
    }
    return DBSUCCESS;
}

// ------------------------------------------------------------ lock

namespace {

// The read-only bit opens the catalog for reading whatever access bits come
// with it, as it mounts the container read-only. A failure sets busy only
// when another opener holds the file, the one case worth waiting for.
std::int32_t openCatalogFile(DatabaseHandle *db, std::intptr_t *out, bool *busy)
{
    *busy = false;
    if (inContainer(db)) {
        auto open = qfs<decltype(&qfs_openW)>(db, QFS_OPEN);
        auto error = qfs<decltype(&qfs_geterrno)>(db, QFS_GETERRNO);
        if (!open || !db->volume)
            return -1;
        int flags = (db->openMode & OPEN_READONLY) ? QFS_O_RDONLY : QFS_O_RDWR;
        QfsFile *f = open(db->volume, db->fileName, flags, 0);
        if (!f || f == QFS_BAD_FILE) {
            *busy = error && error(db->volume) == QFS_E_LOCK;
            return -1;
        }
        *out = reinterpret_cast<std::intptr_t>(f);
        return 0;
    }
    std::u16string path = Text(db->folder, 256) + Text(db->fileName, 32);
    int flags = (db->openMode & OPEN_READONLY) ? kOpenRead : kOpenReadWrite;
    int err = 0;
    // Denying both reading and writing is what locks the catalog against other openers; it lasts
    // until CatalogClose.
    int fd = OpenFileRetry(db, path.c_str(), flags, kShareDenyBoth, &err);
    if (fd < 0) {
        // Refused although the permissions allow it: a share conflict.
        *busy = err == EACCES && ::access(utf8(path).c_str(), (db->openMode & OPEN_READONLY) ? R_OK : R_OK | W_OK) == 0;
        return -1;
    }
    *out = fd;
    return 0;
}

// The mark is cleared before the call, so a group is ended once however often this runs.
std::int32_t endCatalogGroup(DatabaseHandle *db)
{
    if (!db->catalogGrouped)
        return DBSUCCESS;
    db->catalogGrouped = false;
    return EndChangeGroup(db);
}

} // namespace

// A counted lock owned by a thread. Each success holds the database semaphore once more and needs
// its own UnlockCatalog, while each failure gives the semaphore back. Only the outermost call
// opens and refreshes the file.
std::int32_t LockCatalog(DatabaseHandle *db)
{
    if (!db)
        return DBERR_NULL_HDB;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::uint32_t self = CurrentThreadId();
    // A nested call finds the file open and refreshed, so it only counts.
    if (db->catalogLockOwner == self && db->catalogLockCount > 0) {
        ++db->catalogLockCount;
        return DBSUCCESS;
    }
    // A remote database has no catalog file to open here; the lock is just the semaphore and the
    // count.
    if (db->flags & DBF_REMOTE) {
        db->catalogLockOwner = self;
        ++db->catalogLockCount;
        return DBSUCCESS;
    }
    // Written last by this exclusive opener: no search, no refresh.
    bool current = (db->flags & DBF_CATALOG_CURRENT) && (db->openMode & OPEN_EXCLUSIVE);
    if (current) {
        // the file is there under the name it was written with
    } else if (inContainer(db)) {
        // Tries the stored name, then its lower-case form, then the only catalog in the container.
        // Whichever is found replaces db->fileName, because openCatalogFile opens by that field.
        if (DbFileExists(db, db->fileName, 0) != 0) {
            char16_t lower[32];
            SetText(lower, 32, Text(db->fileName, 32));
            LowerCaseField(lower, 32);
            if (DbFileExists(db, lower, 0) == 0) {
                SetText(db->fileName, 32, Text(lower, 32));
            } else {
                char16_t found[32];
                if (FindCatalogFile(db, found) != 0) {
                    UnlockDbSemaphore(db);
                    return DBERR_INVALID_DBFNAME;
                }
                SetText(db->fileName, 32, Text(found, 32));
            }
        }
    } else {
        std::u16string path = Text(db->folder, 256) + Text(db->fileName, 32);
        if (CheckFileAccess(path.c_str(), 0) != 0) {
            UnlockDbSemaphore(db);
            return DBERR_INVALID_DBFNAME;
        }
    }
    std::minstd_rand random(static_cast<std::uint32_t>(std::time(nullptr)));
    // A retry count of zero still means one try.
    std::uint32_t retries = db->retryCount ? db->retryCount : 1;
    std::int32_t series = 0;
    for (std::uint32_t attempt = 1;; ++attempt) {
        std::intptr_t file = -1;
        bool busy = false;
        if (openCatalogFile(db, &file, &busy) == 0) {
            db->catalogFile = file;
            break;
        }
        if (!busy) {
            UnlockDbSemaphore(db);
            return DBERR_OPNDBDFILE;
        }
        // With 3 retries, the first two failures sleep for the set time plus 0 to 255 ms, and the
        // third asks ApproveRetry. If that agrees, attempt goes back to 0 and the loop makes it 1,
        // which starts a new series.
        if (attempt < retries) {
            SleepMs(db->retrySleep + (random() & 0xFF));
            continue;
        }
        if (!ApproveRetry(db, kRetryCatalog, nullptr, ++series)) {
            UnlockDbSemaphore(db);
            return DBERR_CANT_LOCK_DB;
        }
        attempt = 0;
    }
    // Everything the lock's holder changes in the container, the catalog
    // last, reaches the log as one group.
    db->catalogGrouped = BeginChangeGroup(db);
    std::int32_t changed = 0;
    // Runs with the file open and locked, so that what is merged cannot change before this holder
    // is done.
    std::int32_t rc = current ? DBSUCCESS : RefreshCatalog(db, &changed);
    if (rc) {
        // Undoes the steps so far. The lock count was not raised yet, so UnlockCatalog cannot do
        // this, and the caller must not call it.
        CatalogClose(db);
        endCatalogGroup(db);
        db->flags &= ~DBF_CATALOG_CHANGED;
        db->catalogLockOwner = 0;
        db->catalogLockCount = 0;
        UnlockDbSemaphore(db);
        return rc;
    }
    // What the merge changed is written at once, except by read-only and view openers, who do not
    // write the catalog.
    if (changed && !(db->openMode & OPEN_READONLY) && (db->openMode & 0xF) != OPEN_VIEW)
        WriteCatalog(db);
    db->catalogLockOwner = self;
    ++db->catalogLockCount;
    return DBSUCCESS;
}

// Only the call that brings the count to zero writes and closes. The lock is given up even when
// the write fails, so a failure code does not mean that it should be called again.
std::int32_t UnlockCatalog(DatabaseHandle *db)
{
    if (!db)
        return DBERR_NULL_HDB;
    // Refused with nothing changed, the semaphore included, when the thread does not own the lock
    // or has already given it back.
    if (db->catalogLockOwner != CurrentThreadId() || db->catalogLockCount == 0)
        return DBERR_CROSS_THREAD_UNLOCK;
    std::int32_t rc = DBSUCCESS;
    if (--db->catalogLockCount == 0) {
        if (!(db->flags & DBF_REMOTE) && db->catalogFile != -1) {
            if (db->flags & DBF_CATALOG_CHANGED) {
                rc = WriteCatalog(db);
                // A failed write keeps the mark so the next unlock writes again.
                if (rc == DBSUCCESS)
                    db->flags &= ~DBF_CATALOG_CHANGED;
            }
            CatalogClose(db);
        }
        // The group ends after the catalog is written and closed, so that it holds the catalog
        // too. Its own result counts only if the write succeeded, which keeps the first error.
        if (std::int32_t grc = endCatalogGroup(db); rc == DBSUCCESS)
            rc = grc;
        // Cleared while the semaphore is still held, so that the next thread to get it finds no
        // owner.
        db->catalogLockOwner = 0;
    }
    UnlockDbSemaphore(db);
    return rc;
}

// Reads the file only when its stamp differs from the last one seen. Needs the catalog open, as
// inside LockCatalog, and sets changed when the merge altered the live database.
std::int32_t RefreshCatalog(DatabaseHandle *db, std::int32_t *changed)
{
    *changed = 0;
    std::int64_t stamp = 0;
    bool have = catalogStamp(db, &stamp);
    // A stored stamp of zero means that nothing was read yet, so it never counts as a match.
    if (have && stamp == db->catalogModTime && db->catalogModTime != 0)
        return DBSUCCESS;
    auto *copy = new (std::nothrow) DatabaseHandle{};
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(copy->folder, db->folder, sizeof db->folder);
    std::memcpy(copy->fileName, db->fileName, sizeof db->fileName);
    // The copy starts without the changed mark, so the mark found on it later can only come from
    // reading an older layout.
    copy->flags = db->flags & ~DBF_CATALOG_CHANGED;
    // The file, volume and driver are borrowed. They are not closed with the copy, since only its
    // records and the handle itself are freed below.
    copy->catalogFile = db->catalogFile;
    copy->volume = db->volume;
    copy->driver = db->driver;
    copy->openMode = db->openMode;
    copy->instance = db->instance;
    copy->retryCount = db->retryCount;
    std::int32_t rc = ReadCatalog(copy);
    if (rc == DBSUCCESS)
        rc = MergeCatalog(db, copy, changed);
    if (have)
        db->catalogModTime = stamp;
    FreeCatalogRecords(copy);
    delete copy;
    return rc;
}

namespace {

// The last table unlock closes the table's side files: its variable data
// and the indexes its columns lead.
std::int32_t closeTableSideFiles(TableHandle *t)
{
    // Returns the first error but goes on closing the remaining indexes, so that one failure does
    // not leave the others open.
    DatabaseHandle *db = t->database;
    std::int32_t rc = DBSUCCESS;
    if (t->vardata.file)
        if (auto close = qfs<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
            rc = close(&t->vardata);
    if (auto close = qfs<decltype(&_DrvCloseIndex)>(db, DRV_CLOSE_INDEX))
        for (std::uint32_t i = 0; t->columns && i < t->columnCount; ++i)
            if (IndexRecord *x = t->columns[i].index; x && x->driverIndex)
                if (std::int32_t r = close(x); r && !rc)
                    rc = r;
    return rc;
}

} // namespace

// Starts from the hooks already set and replaces only those of the catalog, so the others survive.
// A side-file closer that is set already is kept, and a repeated call changes nothing.
void InstallCatalogHooks()
{
    LockHooks h = GetLockHooks();
    if (h.lockCatalog == &LockCatalog && h.unlockCatalog == &UnlockCatalog && h.closeTableSideFiles &&
        h.beforeTableWrite == &MarkTableIndexes)
        return;
    h.beforeTableWrite = &MarkTableIndexes;
    h.lockCatalog = &LockCatalog;
    h.unlockCatalog = &UnlockCatalog;
    if (!h.closeTableSideFiles)
        h.closeTableSideFiles = &closeTableSideFiles;
    SetLockHooks(h);
}

} // namespace karstx
