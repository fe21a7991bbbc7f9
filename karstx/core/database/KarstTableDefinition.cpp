/*
 * Turns column descriptions into table records, and those records into driver files on the
 * database's list. A table is made in one call from specification text, or in steps: a creation
 * handle is started, columns are defined on it, and it is then completed or cancelled. For local
 * tables both routes end in finishLocalTable, which expects columns, names and access letters to
 * be in the record already; remote databases go through the client calls instead. Until a table
 * succeeds, its record, reserved files and driver handle belong to the routine making it, so the
 * failure paths release them. Records can also be turned back into text or copied.
 */
#include <cstring>
#include <new>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDeferredWrites.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"

namespace karstx {

namespace ct = coltype;

// A null database, a database without a transaction and a missing transactionActive hook all count
// as no transaction running.
bool TransactionRunning(const DatabaseHandle *db)
{
    const LockHooks &h = GetLockHooks();
    return db && db->transaction && h.transactionActive && h.transactionActive(db->transaction);
}

// Derives the four sizes of a column from its type and declared width, where a negative width or
// decimal count becomes 0. A CT_CHAR of width 10 gets byteWidth 20 for its two-byte characters,
// textLength 11, width 10 and bufferWidth 22, the last with two bytes added. The fixed types
// ignore the width passed in.
void SetColumnWidths(TableColumn *c, std::uint32_t type, std::int32_t width, std::int32_t decimals)
{
    std::uint32_t w = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    c->type = type;
    c->decimals = decimals > 0 ? static_cast<std::uint32_t>(decimals) : 0;
    auto set = [c](std::uint32_t value, std::uint32_t text, std::uint32_t declared, std::uint32_t buffer) {
        c->byteWidth = value;
        c->textLength = text;
        c->width = declared;
        c->bufferWidth = buffer;
    };
    switch (type) {
    case ct::CT_CHAR: case ct::CT_NUMERIC: case ct::CT_DECIMAL: set(2 * w, w + 1, w, 2 * w + 2); break;
    case ct::CT_DATE: set(16, 9, 8, 18); break;
    case ct::CT_TIME: set(12, 7, 6, 14); break;
    case ct::CT_TIMESTAMP: set(28, 15, 14, 30); break;
    case ct::CT_TINYINT: case ct::CT_BYTE: set(1, 1, 1, 1); break;
    case ct::CT_SMALLINT: case ct::CT_WORD: case ct::CT_UPDATECOUNT: set(2, 2, 2, 2); break;
    case ct::CT_FLOAT: case ct::CT_LONGINT: case ct::CT_QWORD: set(8, 8, 8, 8); break;
    case ct::CT_BINARY: set(w, w, w, w); break;
    case ct::CT_BOOLEAN: set(2, 1, 1, 2); break;
    // The declared width alone varies here, with 0 turned into 255; the other three sizes stay 4
    // however wide the column is.
    case ct::CT_VARCHAR: set(4, 4, w ? w : 255, 4); break;
    default: set(4, 4, 4, 4); break;
    }
    // Buffer width once more, one byte for a boolean (the driver lays its
    // first record layout out by it).
    c->bufferWidthBool = type == ct::CT_BOOLEAN ? 1 : c->bufferWidth;
}

namespace {

bool isWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Reads a decimal number of at most six characters.
bool readNumber(const char16_t *&p, std::int32_t *value)
{
    std::int32_t v = 0;
    int n = 0;
    // Six digits keep v well inside 32 bits. A longer run leaves its rest at p, so with "1234567)"
    // the caller gets 123456, finds the 7 where it expects ':' or ')', and refuses the text.
    while (*p >= u'0' && *p <= u'9' && n < 6) {
        v = v * 10 + (*p - u'0');
        ++p;
        ++n;
    }
    *value = v;
    return n > 0;
}

} // namespace

// Parses comma-separated entries of the form: name type(width:decimals) default value, where the
// parentheses and the default may be absent. The list is cleared first and filled entry by entry,
// so after an error it can hold the columns read before the bad one, and a caller should use it on
// DBSUCCESS alone.
std::int32_t ParseColumnSpecification(const char16_t *text, std::vector<ColumnSpec> *columns)
{
    std::u16string all = text ? text : u"";
    // With trailing blanks gone, a text ending in a comma and a space stops right after the comma.
    // Otherwise the loop would enter once more and fail on an empty name.
    while (!all.empty() && isWhite(all.back()))
        all.pop_back();
    columns->clear();
    const char16_t *p = all.c_str();
    while (*p) {
        while (isWhite(*p))
            ++p;
        ColumnSpec spec{};
        std::u16string name;
        if (*p == u'[' || *p == u'"') {
            if (!ReadEnclosedName(p, name))
                return DBERR_INVALID_COL_NAME;
        } else {
            while (*p && !isWhite(*p) && *p != u',')
                name += *p++;
            // An unbracketed name has to be followed by white space, so a name that runs straight
            // into a comma or the end of the text, and thus has no type, is refused here.
            if (!isWhite(*p))
                return DBERR_INVALID_COL_NAME;
        }
        // The limit of 31 leaves room for the terminator in the 32-character name field.
        if (name.empty() || name.size() > 31 || !PathSafeName(name.c_str()))
            return DBERR_INVALID_COL_NAME;
        while (isWhite(*p))
            ++p;
        std::u16string typeName;
        while (*p && *p != u' ' && *p != u'(' && *p != u',' && !isWhite(*p)) {
            if (typeName.size() >= 15)
                return DBERR_INVALID_COLTYPE;
            typeName += *p++;
        }
        std::int32_t code = 0, isText = 0, byteWidth = 0, width = 0;
        if (ParseColumnTypeName(typeName.c_str(), &code, &isText, &byteWidth, &width))
            return DBERR_INVALID_COLTYPE;
        std::uint32_t type = static_cast<std::uint32_t>(code);
        std::int32_t decimals = 0;
        bool sized = false;
        if (*p == u'(') {
            ++p;
            std::int32_t w = 0;
            readNumber(p, &w);
            if (*p == u':') {
                if (type != ct::CT_NUMERIC)
                    return DBERR_INVALID_CHARACTER;
                ++p;
                readNumber(p, &decimals);
            }
            if (*p != u')')
                return DBERR_INVALID_CHARACTER;
            ++p;
            // For other types the size in parentheses is still parsed and must be well formed, but
            // it is dropped and the width reported by ParseColumnTypeName stays.
            if (type == ct::CT_CHAR || type == ct::CT_DECIMAL || type == ct::CT_NUMERIC || type == ct::CT_BINARY || type == ct::CT_VARCHAR) {
                width = w;
                sized = true;
            }
        }
        if (type == ct::CT_VARCHAR && !sized)
            width = 255;
        // The width has to exceed a nonzero decimal count by at least two: 5:3 passes, while 5:4
        // and 5:5 are refused. DefineTableColumn applies the same rule.
        if (type == ct::CT_NUMERIC && decimals > 0 && (decimals >= width || width == decimals + 1))
            return DBERR_INVALID_DEC_PART;
        if (type != ct::CT_NUMERIC)
            decimals = 0;
        SetColumnWidths(&spec.column, type, width, decimals);
        if (isText)
            spec.column.flags |= COLF_TEXT;
        SetText(spec.column.name, 32, name);
        while (isWhite(*p))
            ++p;
        // Whatever follows the type, other than a comma, has to begin with the word default,
        // compared without regard to case.
        if (*p && *p != u',') {
            std::u16string word;
            while (*p && !isWhite(*p) && *p != u',')
                word += *p++;
            if (CompareNoCase(word.c_str(), u"default") != 0)
                return DBERR_SQL_DEFAULT_EXPECTED;
            while (isWhite(*p))
                ++p;
            std::u16string value;
            if (*p == u'\'') {
                ++p;
                // Inside quotes a doubled quote stands for one, so 'it''s' yields it's, and commas
                // or blanks belong to the value. ColumnSpecificationOf doubles quotes to match
                // this.
                for (;;) {
                    if (!*p)
                        break;
                    if (*p == u'\'') {
                        if (p[1] == u'\'') {
                            value += u'\'';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    value += *p++;
                }
            } else {
                // A bare value ends at the first blank or comma, so a default containing either
                // has to be quoted.
                while (*p && *p != u' ' && *p != u'\r' && *p != u'\n' && *p != u'\t' && *p != u',')
                    value += *p++;
            }
            if (value.size() > 259)
                value.resize(259);
            // The comparison uses the value after the cut to 259 characters. A CT_CHAR column of
            // width 4 takes 'abcd' and refuses 'abcde'.
            if ((type == ct::CT_CHAR || type == ct::CT_NUMERIC || type == ct::CT_VARCHAR || type == ct::CT_DECIMAL) &&
                value.size() > spec.column.width)
                return DBERR_DEFAULT_TOO_WIDE;
            spec.hasDefault = true;
            spec.defaultValue = value;
        }
        while (*p && *p != u',')
            ++p; // anything up to the next comma is ignored
        columns->push_back(std::move(spec));
        if (*p == u',')
            ++p;
    }
    if (columns->empty())
        return DBERR_INVALID_COL_NAME;
    // Checks that span columns wait until the whole list is known. Each name is compared with
    // those before it, and a second counter or update count column is refused.
    int counters = 0, updates = 0;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (SameName((*columns)[i].column.name, (*columns)[j].column.name))
                return DBERR_DUPLICATE_COLNAME;
        if ((*columns)[i].column.type == ct::CT_COUNTER && ++counters > 1)
            return DBERR_DUPLICATE_COUNTER;
        if ((*columns)[i].column.type == ct::CT_UPDATECOUNT && ++updates > 1)
            return DBERR_DUPLICATE_UPDATECOUNT;
    }
    return DBSUCCESS;
}

// Writes the columns in the form ParseColumnSpecification reads, so a definition can be taken to
// text and parsed again. When keep is given it is indexed by column position and must have an
// entry for each column of the table; columns marked false are left out.
std::u16string ColumnSpecificationOf(const TableHandle *t, bool withDefaults, const std::vector<bool> *keep)
{
    std::u16string s;
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        if (keep && !(*keep)[i])
            continue;
        const TableColumn &c = t->columns[i];
        if (!s.empty())
            s += u",";
        // Brackets keep names with blanks or commas whole.
        s += u"[" + Text(c.name, 32) + u"] " + GetColumnTypeName(static_cast<std::int32_t>(c.type));
        bool sized = c.type == ct::CT_CHAR || c.type == ct::CT_NUMERIC || c.type == ct::CT_BINARY || c.type == ct::CT_VARCHAR ||
                     c.type == ct::CT_DECIMAL;
        // A numeric column gets its decimals even when they are 0, giving for example (10:0),
        // which the parser accepts because its decimals rule applies above 0 only.
        if (sized) {
            std::uint32_t w = c.type == ct::CT_BINARY ? c.byteWidth : c.width;
            s += FormatWideString(u"(%u", w);
            if (c.type == ct::CT_NUMERIC)
                s += FormatWideString(u":%u", c.decimals);
            s += u")";
        }
        if (withDefaults && c.defaultValue) {
            std::u16string v;
            // Quotes are doubled so that the parser does not take one inside the value for the
            // closing quote.
            for (const char16_t *q = c.defaultValue; *q; ++q)
                v += *q == u'\'' ? std::u16string(u"''") : std::u16string(1, *q);
            s += u" default '" + v + u"'";
        }
    }
    return s;
}

// Finds a unique file name in the container or in the database folder, depending on
// DBF_IN_CONTAINER. The caller's buffers need 32 characters for fileName and 256 for path, and
// they are written on success only, so a failed call leaves the record's path as it was and the
// cleanup code has no new file to consider.
std::int32_t ReserveDbFile(DatabaseHandle *db, const char16_t *baseName, const char16_t *extension, char16_t *fileName,
                           char16_t *path)
{
    char16_t outPath[300] = {}, outName[64] = {};
    // A nameLengthLimit of 0 means that none was set, and 31 is used.
    int limit = db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    std::int32_t rc;
    if (db->flags & DBF_IN_CONTAINER) {
        rc = MakeUniqueVolumeFileName(db, u"/", baseName, extension, outPath, outName);
    } else {
        // A successful result with an empty name is turned into an error too, since an empty name
        // could not be used as a file.
        rc = MakeUniqueFileName(db->folder, baseName, extension, outPath, outName, limit);
        if (rc == DBSUCCESS && !outName[0])
            rc = DBERR_COMPOSING_FNAME;
    }
    // Whatever went wrong, the caller sees DBERR_COMPOSING_FNAME.
    if (rc)
        return rc == DBERR_COMPOSING_FNAME ? rc : DBERR_COMPOSING_FNAME;
    SetText(fileName, 32, outName);
    SetText(path, 256, outPath);
    return DBSUCCESS;
}

namespace {

// Derives the data file's name from the table's name. Without reserve the name and path are merely
// composed and no uniqueness is sought, which is what memory and remote tables get; with reserve
// the name comes from ReserveDbFile.
std::int32_t makeDataFileName(DatabaseHandle *db, TableHandle *t, bool reserve)
{
    int limit = db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    char16_t base[40] = {};
    // The size passed on is limit - 2, so the usual limit of 31 gives 29 and a limit of 8 gives 6.
    SanitizeFileName(t->name, base, static_cast<std::size_t>(limit - 3 + 1), limit == 31);
    if (!reserve) {
        char16_t name[64] = {};
        SetText(name, 64, std::u16string(base) + Text(db->tableExtension, 8));
        SetText(t->dataFileName, 32, name);
        SetText(t->dataFilePath, 256, DbFilePath(db, t->dataFileName));
        return DBSUCCESS;
    }
    return ReserveDbFile(db, base, db->tableExtension, t->dataFileName, t->dataFilePath);
}

void removeReserved(DatabaseHandle *db, TableHandle *t)
{
    // A memory table has a composed path but no file was reserved for it, so the path must not be
    // used for a removal.
    if (!(t->flags & TF_INMEMORY) && t->dataFilePath[0])
        DbRemoveFile(db, t->dataFilePath);
    if (t->vardata.path[0])
        DbRemoveFile(db, t->vardata.path);
}

// Callers test the result before calling through it. A missing create routine ends table making
// with DBERR_MAPPING_DRV_PROC, while missing close, free and offset routines are passed over.
template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

// The parts shared by CreateTable and CompleteTableCreation once the
// columns are in place: driver file, semaphore, variable data, list, index.
std::int32_t finishLocalTable(DatabaseHandle *db, TableHandle *t)
{
    // Linking comes before the first use of updateCountColumn just below and of counterColumn
    // further down.
    LinkTableColumns(t);
    if (t->updateCountColumn)
        t->flags |= TF_HAS_UPDATECOUNT;
    auto create = drv<decltype(&_DrvCreateDbTable)>(db, DRV_CREATE_DB_TABLE);
    if (!create)
        return DBERR_MAPPING_DRV_PROC;
    if (std::int32_t rc = create(t))
        return rc;
    if (std::int32_t rc = CreateTableSemaphore(t))
        return rc;
    if (std::int32_t rc = LockPhysicalTable(t, u'W', u'N'))
        return rc;
    // From here the physical lock is held, so errors are collected in rc instead of returned, and
    // the unlock near the end is reached on each path.
    std::int32_t rc = BuildLongColumnList(t);
    // Only tables with long columns get a variable data file. It takes the data file's name as its
    // base with an extension of its own, and the names must be in the record before createVd,
    // which is given nothing but the table.
    if (rc == DBSUCCESS && t->vardata.longColumnCount) {
        SetText(t->vardata.baseName, 32, Text(t->name, 32));
        rc = ReserveDbFile(db, t->dataFileName, db->vardataExtension, t->vardata.fileName, t->vardata.path);
        if (rc == DBSUCCESS) {
            auto createVd = drv<decltype(&_DrvCreateVardata)>(db, DRV_CREATE_VARDATA);
            rc = createVd ? createVd(t) : DBERR_MAPPING_DRV_PROC;
        }
    }
    if (rc == DBSUCCESS) {
        // The table is listed and registered before its counter index is made. If either later
        // step fails it comes off the list again, because both callers go on to free the record
        // and the list must not keep a pointer to it.
        PushTable(db, t);
        if (!RegisterTable(t))
            rc = DBERR_MEMORY_ALLOC;
        if (rc == DBSUCCESS && t->counterColumn)
            rc = MakeCounterIndex(db, t);
        if (rc)
            UnlinkTable(db, t);
    }
    UnlockPhysicalTable(t);
    if (rc == DBSUCCESS) {
        db->flags |= DBF_CATALOG_CHANGED;
        // The links are made a second time now that the counter index may exist, and the driver's
        // offsets are calculated last.
        LinkTableColumns(t);
        if (auto calc = drv<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
            calc(t);
    }
    return rc;
}

// Undoes a half-made table. The driver handle is closed before its file is removed, and the record
// goes last because the earlier steps read it; t must not be used afterwards.
void discardTable(DatabaseHandle *db, TableHandle *t)
{
    if (t->driverTable)
        if (auto close = drv<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE))
            close(t);
    if ((t->flags & TF_INMEMORY))
        if (auto freeMem = drv<decltype(&_DrvFreeMemTable)>(db, DRV_FREE_MEM_TABLE))
            freeMem(t);
    removeReserved(db, t);
    FreeTableRecord(t);
}

} // namespace

// Makes an independent record with its own column array, default strings and semaphore. It is not
// put on a list or registered here. Null means that an allocation or the semaphore failed, and the
// partial copy has then been released.
TableHandle *CloneTableRecord(const TableHandle *src)
{
    auto *t = new (std::nothrow) TableHandle(*src);
    if (!t)
        return nullptr;
    // Nothing open, locked or listed travels with the copy.
    t->prev = t->next = nullptr;
    t->semaphore = nullptr;
    t->lockOwnerThread = 0;
    t->lockCount = 0;
    t->lockTime = 0;
    t->driverTable = nullptr;
    t->memTable = nullptr;
    t->rowList = nullptr;
    t->rowIdSet = nullptr;
    t->resultsDataSet = nullptr;
    t->vardata.file = nullptr;
    t->vardata.lastUse = 0;
    t->vardata.openCount = 0;
    t->vardata.longColumns = nullptr;
    t->vardata.longColumnCount = 0;
    // The member copy still points at the source's array. It is cleared before the first failure
    // path so that FreeTableRecord on the copy cannot reach the source's columns.
    t->columns = nullptr;
    t->columnCount = t->columnCapacity = 0;
    std::uint32_t n = src->columnCount;
    // A table without columns still gets an array of one, so that a null pointer means a failed
    // allocation and nothing else.
    t->columns = new (std::nothrow) TableColumn[n ? n : 1]{};
    if (!t->columns) {
        FreeTableRecord(t);
        return nullptr;
    }
    t->columnCapacity = n;
    for (std::uint32_t i = 0; i < n; ++i) {
        TableColumn c = src->columns[i];
        // The copy's indexes are linked again by name; an old link could
        // point into a catalog about to be freed.
        c.index = nullptr;
        // Cleared first so that the copy does not share the source's string, which each record has
        // to own separately.
        c.defaultValue = nullptr;
        if (src->columns[i].defaultValue) {
            c.defaultValue = DupString(src->columns[i].defaultValue);
            if (!c.defaultValue) {
                FreeTableRecord(t);
                return nullptr;
            }
        }
        // The count rises one finished column at a time, so a failure halfway leaves a record
        // whose count covers completed columns only.
        t->columns[t->columnCount++] = c;
    }
    LinkTableColumns(t);
    if (BuildLongColumnList(t) || CreateTableSemaphore(t)) {
        FreeTableRecord(t);
        return nullptr;
    }
    return t;
}

std::int32_t CheckColumnDefaults(TableHandle *t)
{
    // Each default goes into a scratch row as a value would, so a default
    // the column cannot hold is refused now rather than at every insert.
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = AllocDS(t, u"*", nullptr, true, &ds))
        return rc;
    std::int32_t rc = ApplyColumnDefaults(ds, t, 0);
    // The scratch data set is freed whether or not the defaults fitted, and the verdict in rc is
    // kept for the caller.
    FreeDataSet(ds);
    return rc;
}

// Indexes the counter column under a generated name. The table must have a counterColumn, which
// finishLocalTable checks before calling.
std::int32_t MakeCounterIndex(DatabaseHandle *db, TableHandle *t)
{
    char16_t name[40] = {};
    if (std::int32_t rc = MakeCounterIndexName(t, name))
        return rc;
    // Brackets keep a column name with blanks in one piece when the key text is read.
    std::u16string key = u"[" + Text(t->counterColumn->name, 32) + u"]";
    return MakeIndex(db, t, name, key.c_str(), 1, 0);
}

// Parses the text before anything is allocated or reserved, so a bad specification leaves nothing
// to undo. Once the file name is set, failures go through discardTable, which also removes the
// reserved file. The out pointer stays null unless the whole table was made.
std::int32_t CreateLocalTable(DatabaseHandle *db, const char16_t *tableName, const char16_t *columns,
                              std::int32_t options, TableHandle **out)
{
    *out = nullptr;
    std::vector<ColumnSpec> specs;
    if (std::int32_t rc = ParseColumnSpecification(columns, &specs))
        return rc;
    auto *t = new (std::nothrow) TableHandle{};
    if (!t)
        return DBERR_MEMORY_ALLOC;
    t->signature = kTableSignature;
    t->database = db;
    SetText(t->name, 32, tableName);
    if (options & TBLF_DETTACHED)
        t->flags |= TF_DETACHED;
    if ((options & TBLF_TEMPORARY) || (db->flags & DBF_TEMPORARY))
        t->flags |= TF_TEMPORARY;
    // A memory table made this way is marked temporary as well, whatever the other options say.
    if (options & TBLF_INMEMORY)
        t->flags |= TF_INMEMORY | TF_TEMPORARY;
    // Freeing the record is enough here, because a failed reservation leaves no path in it.
    if (std::int32_t rc = makeDataFileName(db, t, !(options & TBLF_INMEMORY))) {
        FreeTableRecord(t);
        return rc;
    }
    t->accessLetter = t->vardata.accessLetter = u'U';
    t->shareLetter = t->vardata.shareLetter = u'W';
    t->columns = new (std::nothrow) TableColumn[specs.size()]{};
    if (!t->columns) {
        discardTable(db, t);
        return DBERR_MEMORY_ALLOC;
    }
    // The count can be set before the columns are filled because the array starts zeroed: if a
    // default cannot be copied, the columns not yet reached hold null defaults when the record is
    // discarded.
    t->columnCapacity = t->columnCount = static_cast<std::uint32_t>(specs.size());
    bool anyDefault = false;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        t->columns[i] = specs[i].column;
        CopyWideBounded(t->columns[i].driverName, t->columns[i].name, 32);
        if (specs[i].hasDefault) {
            anyDefault = true;
            t->columns[i].defaultValue = DupString(specs[i].defaultValue.c_str());
            if (!t->columns[i].defaultValue) {
                discardTable(db, t);
                return DBERR_MEMORY_ALLOC;
            }
        }
    }
    // Defaults are tried before the driver is asked to create the table, so an unsuitable one is
    // refused early.
    std::int32_t rc = anyDefault ? CheckColumnDefaults(t) : DBSUCCESS;
    if (rc == DBSUCCESS)
        rc = finishLocalTable(db, t);
    if (rc) {
        discardTable(db, t);
        return rc;
    }
    *out = t;
    return DBSUCCESS;
}

// Adds the column through DefineTableColumn and then attaches the default to the last column, the
// one just appended. A null default leaves a plain column.
std::int32_t DefineTableColumnWithDefault(std::int32_t hTable, const char16_t *columnName, std::int32_t type,
                                          std::int32_t width, std::int32_t decimalPlaces, const char16_t *defaultValue)
{
    std::int32_t rc = ops::DefineTableColumn(hTable, columnName, type, width, decimalPlaces);
    if (rc || !defaultValue)
        return rc;
    // The handle can be used without another check, since DefineTableColumn has just accepted it.
    TableHandle *t = static_cast<TableHandle *>(handleRecord(hTable));
    TableColumn &c = t->columns[t->columnCount - 1];
    std::u16string value = defaultValue;
    if (value.size() > 259)
        value.resize(259);
    c.defaultValue = DupString(value.c_str());
    if (!c.defaultValue) {
        // Lowering the count takes the new column back, so a failed call leaves the definition as
        // it was.
        --t->columnCount;
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

namespace ops {

// Makes a table in one call. Arguments and rights are checked before the catalog lock is taken,
// and after that every path goes through UnlockCatalog.
std::int32_t CreateTable(std::int32_t hdb, const char16_t *tableName, const char16_t *columns, std::int32_t options,
                         std::int32_t *hTable)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = CheckTableMaking(hdb, tableName, columns, hTable, db))
        return rc;
    if (!(db->securityFlags & DBSF_CREATE_TABLE))
        return DBERR_NOT_PERMITTED;
    if (WideLength(tableName) >= 32)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    if (!PathSafeName(tableName))
        return DBERR_INVALID_TABLE_NAME;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    std::int32_t rc;
    TableHandle *t = nullptr;
    // The duplicate check runs under the catalog lock, so the name stays checked while the table
    // is being made.
    if (FindOpenTable(db, tableName))
        rc = DBERR_DUPLICATE_TABLE;
    else if (db->flags & DBF_REMOTE)
        rc = remote::CreateServerTable(db, tableName, columns, options, &t);
    else
        rc = CreateLocalTable(db, tableName, columns, options, &t);
    std::int32_t urc = UnlockCatalog(db);
    if (rc == DBSUCCESS)
        rc = urc;
    // If making the table succeeded and only UnlockCatalog failed, the table exists, so the caller
    // gets its handle along with the error.
    if (rc == DBSUCCESS || (t && urc))
        *hTable = t ? handleOf(t) : 0;
    return rc;
}

// Opens the stepwise route and returns a handle with the creation signature, which
// DefineTableColumn, CompleteTableCreation and CancelTableCreation expect. No catalog lock is
// taken, so the duplicate check here is an early one and is repeated on completion.
std::int32_t StartTableCreation(std::int32_t hdb, const char16_t *tableName, std::int32_t options, std::int32_t *hTable)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = CheckTableNaming(hdb, tableName != nullptr, hTable, db))
        return rc;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & DBSF_CREATE_TABLE))
        return DBERR_NOT_PERMITTED;
    if (WideLength(tableName) >= 32)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    if (!PathSafeName(tableName))
        return DBERR_INVALID_TABLE_NAME;
    if (FindOpenTable(db, tableName))
        return DBERR_DUPLICATE_TABLE;
    auto *t = new (std::nothrow) TableHandle{};
    if (!t)
        return DBERR_MEMORY_ALLOC;
    t->signature = kCrTableSignature;
    t->database = db;
    SetText(t->name, 32, tableName);
    if (db->flags & DBF_REMOTE)
        t->flags |= TF_REMOTE;
    if (options & TBLF_INMEMORY)
        t->flags |= TF_INMEMORY;
    // Only a local table on disk needs a real file now.
    bool reserve = !(t->flags & (TF_REMOTE | TF_INMEMORY));
    // the reserved file is made whole or not at all
    ChangeGroup group(db);
    if (std::int32_t rc = makeDataFileName(db, t, reserve)) {
        FreeTableRecord(t);
        return rc;
    }
    if ((options & TBLF_TEMPORARY) || (db->flags & DBF_TEMPORARY))
        t->flags |= TF_TEMPORARY;
    t->accessLetter = t->vardata.accessLetter = u'U';
    t->shareLetter = t->vardata.shareLetter = u'W';
    t->columns = new (std::nothrow) TableColumn[32]{};
    t->columnCapacity = 32;
    // A token of 0 covers both a failed column array and a failed registration, so one branch
    // handles the two.
    std::int32_t token = t->columns ? RegisterTable(t) : 0;
    if (!token) {
        discardTable(db, t);
        return DBERR_MEMORY_ALLOC;
    }
    if (std::int32_t rc = group.finish()) {
        // The table is registered by now, so it is withdrawn through its handle instead of being
        // freed directly.
        CancelTableCreation(token);
        return rc;
    }
    *hTable = token;
    return DBSUCCESS;
}

// Checks one column against the database's limits and the columns defined so far, then appends it.
// The column is built in a local and stored at the very end, so a refused column leaves the table
// unchanged.
std::int32_t DefineTableColumn(std::int32_t hTable, const char16_t *columnName, std::int32_t type, std::int32_t width,
                               std::int32_t decimalPlaces)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = checkHandleAs(hTable, HT_HCRTABLE, t))
        return rc;
    if (!columnName)
        return DBERR_NULL_PTR_PARAM;
    DatabaseHandle *db = t->database;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    std::size_t len = WideLength(columnName);
    if (len == 0 || len >= 32 || !PathSafeName(columnName))
        return DBERR_INVALID_COL_NAME;
    if (type < 1 || type > static_cast<std::int32_t>(ct::CT_LASTTYPE))
        return DBERR_INVALID_COLTYPE;
    // As used below, entry 17 bounds the width, and entries 2, 5 and 30 bound the number of long
    // text, long binary and varchar columns, with 0 ruling the type out.
    const std::int32_t *cap = db->capabilities;
    std::uint32_t ty = static_cast<std::uint32_t>(type);
    if ((ty == ct::CT_CHAR || ty == ct::CT_BINARY || ty == ct::CT_DECIMAL) && (width < 1 || width > cap[17]))
        return DBERR_INVALID_WIDTH;
    if (ty == ct::CT_LONGVARCHAR && !cap[2])
        return DBERR_INVALID_COLTYPE;
    if (ty == ct::CT_NUMERIC) {
        // The decimals are judged before the width, so a width of 0 with 2 decimals is reported as
        // a bad decimal part, not as a bad width.
        if (decimalPlaces > 0 && (decimalPlaces >= width || width == decimalPlaces + 1))
            return DBERR_INVALID_DEC_PART;
        if (width <= 0)
            return DBERR_INVALID_WIDTH;
    }
    if ((ty == ct::CT_COUNTER || ty == ct::CT_LONGVARBINARY) && (t->flags & TF_INMEMORY))
        return DBERR_INVALID_COLTYPE;
    if ((ty == ct::CT_LONGVARBINARY && !cap[5]) || (ty == ct::CT_VARCHAR && !cap[30]))
        return DBERR_INVALID_COLTYPE;
    TableColumn c{};
    SetColumnWidths(&c, ty, width, ty == ct::CT_NUMERIC ? decimalPlaces : 0);
    SetText(c.name, 32, columnName);
    CopyWideBounded(c.driverName, c.name, 32);
    if (IsTextStoredType(type))
        c.flags |= COLF_TEXT;
    int texts = 0, binaries = 0;
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        const TableColumn &o = t->columns[i];
        if (SameName(o.name, c.name))
            return DBERR_DUPLICATE_COLNAME;
        if (o.type == ct::CT_COUNTER && ty == ct::CT_COUNTER)
            return DBERR_DUPLICATE_COUNTER;
        if (o.type == ct::CT_UPDATECOUNT && ty == ct::CT_UPDATECOUNT)
            return DBERR_DUPLICATE_UPDATECOUNT;
        // CT_LONGVARCHAR and CT_VARCHAR share one count. With one of each present, a further
        // CT_LONGVARCHAR makes three and needs both cap[2] and cap[30] to be at least 3, while a
        // further CT_VARCHAR is held to cap[30] alone.
        texts += o.type == ct::CT_LONGVARCHAR || o.type == ct::CT_VARCHAR;
        binaries += o.type == ct::CT_LONGVARBINARY;
    }
    if (ty == ct::CT_LONGVARCHAR || ty == ct::CT_VARCHAR) {
        if (texts + 1 > cap[2] && ty == ct::CT_LONGVARCHAR)
            return DBERR_TOO_MANY_LONGVARCHAR;
        if (texts + 1 > cap[30])
            return DBERR_TOO_MANY_VARCHAR;
    }
    if (ty == ct::CT_LONGVARBINARY && binaries + 1 > cap[5])
        return DBERR_TOO_MANY_LONGVARBINARY;
    // Space grows by 32 columns: the 33rd column of a new table moves the array to a capacity of
    // 64. The bytes are copied as they are, so default strings pass to the new array, and column
    // pointers taken earlier become stale.
    if (t->columnCount == t->columnCapacity) {
        auto *grown = new (std::nothrow) TableColumn[t->columnCapacity + 32]{};
        if (!grown)
            return DBERR_MEMORY_ALLOC;
        std::memcpy(static_cast<void *>(grown), t->columns, sizeof(TableColumn) * t->columnCount);
        delete[] t->columns;
        t->columns = grown;
        t->columnCapacity += 32;
    }
    t->columns[t->columnCount++] = c;
    return DBSUCCESS;
}

// Removes the files reserved for a local disk table and frees the record, so the handle is spent
// even when finishing the change group reports an error. It accepts creation handles only.
std::int32_t CancelTableCreation(std::int32_t hTable)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = checkHandleAs(hTable, HT_HCRTABLE, t))
        return rc;
    DatabaseHandle *db = t->database;
    ChangeGroup group(db);
    if (!(t->flags & (TF_REMOTE | TF_INMEMORY)))
        removeReserved(db, t);
    FreeTableRecord(t);
    return group.finish();
}

// Turns a creation handle into a finished table. Refusals for a running transaction, read-only
// access or a missing right leave the handle usable for another try; an empty column list, a
// failed catalog lock or a failure while making the table cancels it.
std::int32_t CompleteTableCreation(std::int32_t hTable)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    TableHandle *t = nullptr;
    if (checkHandleAs(hTable, HT_HCRTABLE, t) || t->kind != TABLE_KIND_DRIVER)
        return DBERR_INVALID_HTABLE;
    DatabaseHandle *db = t->database;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (t->columnCount == 0) {
        CancelTableCreation(hTable);
        return DBERR_INVALID_COLCOUNT;
    }
    if (!(db->securityFlags & DBSF_CREATE_TABLE))
        return DBERR_NOT_PERMITTED;
    if (std::int32_t rc = LockCatalog(db)) {
        CancelTableCreation(hTable);
        return rc;
    }
    // The name may have been taken since StartTableCreation, so it is looked up again, now under
    // the catalog lock.
    std::int32_t rc = FindOpenTable(db, t->name) ? DBERR_DUPLICATE_TABLE : DBSUCCESS;
    if (rc == DBSUCCESS && (t->flags & TF_REMOTE)) {
        rc = remote::CompleteServerTableCreation(t); // the handle becomes the server's table
    } else if (rc == DBSUCCESS) {
        // The record takes the signature of a finished table before it is listed and registered.
        t->signature = kTableSignature;
        rc = finishLocalTable(db, t);
    }
    if (rc) {
        // The driver's handle is closed first, because CancelTableCreation below removes the file.
        if (t->driverTable)
            if (auto close = drv<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE))
                close(t);
        if (t->semaphore)
            CloseTableSemaphore(t);
        // CancelTableCreation checks for a creation handle, so the signature has to be put back
        // before the call.
        t->signature = kCrTableSignature;
        CancelTableCreation(hTable);
    }
    std::int32_t urc = UnlockCatalog(db);
    return rc ? rc : urc;
}

} // namespace ops
} // namespace karstx
