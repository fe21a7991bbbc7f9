/*
 * Answers questions about the structure of databases, tables and select results by copying live
 * records into plain info records. The record functions give a count when called without a buffer
 * and fill the buffer otherwise. The Enum functions in ops call them both ways to build a snapshot
 * behind a handle, which is then read by offset and ends with FreeEnumHandle. Databases and tables
 * are read under semaphores taken from the outside in: instance before database, database before
 * table. The snapshot itself is read without a semaphore, so later changes to the structure do not
 * show in it.
 */
#include "karstx/core/database/KarstStructure.h"

#include <cstring>
#include <new>
#include <vector>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/SelectEngine.h"

namespace karstx {

namespace {

// The enumeration snapshot behind a handle.
struct EnumHandle {
    // This must stay the first member, because enumOf recognises the record by its first word.
    std::uint32_t signature = kEnumSignature;
    std::int32_t count = 0;
    // Tells which of the three vectors is filled; count is the size of that one.
    std::int32_t kind = ENUM_NONE;
    std::vector<ops::IndexInfo> indexes;
    std::vector<ops::TableInfo> tables;
    std::vector<ops::ColumnInfo> columns;
};

// Gives the snapshot of a handle, or null for 0, for a handle whose word cannot be read and for a
// handle of another sort. The signature is compared before the cast, so a different record is not
// read as an EnumHandle.
EnumHandle *enumOf(std::int32_t henum)
{
    if (henum == 0)
        return nullptr;
    std::uint32_t word = 0;
    if (!handleFirstWord(henum, word) || word != kEnumSignature)
        return nullptr;
    return static_cast<EnumHandle *>(handleRecord(henum));
}

std::int32_t tableOf(std::int32_t hTable, TableHandle *&t) { return TableOrResultsTableOf(hTable, t); }

bool mayView(const DatabaseHandle *db) { return (db->securityFlags & DBSF_VIEW_STRUCTURE) != 0; }

// These overloads give the three kinds of owner one pair of names, which lets NestedLock work for
// any pairing of them.
std::int32_t take(EngineInstance *inst) { return LockInstanceSemaphore(inst); }
std::int32_t take(DatabaseHandle *db) { return LockDbSemaphore(db); }
std::int32_t take(TableHandle *t) { return LockTableSemaphore(t); }
void give(EngineInstance *inst) { UnlockInstanceSemaphore(inst); }
void give(DatabaseHandle *db) { UnlockDbSemaphore(db); }
void give(TableHandle *t) { UnlockTableSemaphore(t); }

// A semaphore taken inside an optional outer one (null for none); when the
// inner one cannot be had the outer one goes back at once.
template <class Outer, class Inner>
struct NestedLock {
    // Set only while the outer semaphore is held, so the destructor can go by it.
    Outer *outer = nullptr;
    Inner *inner;
    // Success means that the inner semaphore is held; users must test it before they read
    // anything.
    std::int32_t rc = DBSUCCESS;
    NestedLock(Outer *around, Inner *held) : inner(held)
    {
        if (around) {
            rc = take(around);
            if (rc == DBSUCCESS)
                outer = around;
        }
        // Without an outer owner rc is still success here, so the inner semaphore is taken alone.
        // If the outer one failed, the inner one is not tried.
        if (rc == DBSUCCESS) {
            rc = take(inner);
            if (rc && outer) {
                give(outer);
                // Cleared so that the destructor does not give the outer semaphore back a second
                // time.
                outer = nullptr;
            }
        }
    }
    // Gives back what was taken, the inner one first. After any failure in the constructor rc is
    // not success and outer is null, so nothing is released.
    ~NestedLock()
    {
        if (rc == DBSUCCESS)
            give(inner);
        if (outer)
            give(outer);
    }
    // A copy would release the same semaphores twice.
    NestedLock(const NestedLock &) = delete;
    NestedLock &operator=(const NestedLock &) = delete;
};
using DbLock = NestedLock<EngineInstance, DatabaseHandle>;
using TableLock = NestedLock<DatabaseHandle, TableHandle>;

// The structure of a database read under its instance's and its own
// semaphore; viewing is checked only when asked for.
template <class Read>
std::int32_t readDatabase(std::int32_t hdb, bool checkView, Read read)
{
    // The handle and the right to view are checked before any semaphore is taken. The lock lives
    // until read has returned, so read may follow the chains of the database.
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (checkView && !mayView(db))
        return DBERR_NOT_PERMITTED;
    DbLock lock(db->instance, db);
    if (lock.rc)
        return lock.rc;
    return read(db);
}

// The structure of a table (or a select's results table) read under its
// database's and its own semaphore.
template <class Read>
std::int32_t readTable(std::int32_t hTable, Read read)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = tableOf(hTable, t))
        return rc;
    // Unlike readDatabase this checks the right to view on each call, even when only a count is
    // wanted.
    if (!mayView(t->database))
        return DBERR_NOT_PERMITTED;
    TableLock lock(t->database, t);
    if (lock.rc)
        return lock.rc;
    return read(t);
}

// Copies a table's names, widths and counts. The record is zeroed first so that fields not set
// here are 0.
void fillTable(const TableHandle *t, ops::TableInfo &r)
{
    std::memset(&r, 0, sizeof r);
    SetText(r.name, 32, Text(t->name, 32));
    SetText(r.dataFile, 32, Text(t->dataFileName, 32));
    r.recWidth = static_cast<std::int32_t>(t->rowBufferWidth);
    r.recWidth2 = static_cast<std::int32_t>(t->recordLength);
    r.structWidth = static_cast<std::int32_t>(t->widthB);
    r.packedWidth = static_cast<std::int32_t>(t->widthA);
    r.columnCount = static_cast<std::int32_t>(t->columnCount);
    r.indexedCount = CountIndexedColumns(t);
}

// The handle is the one the caller used for the table and goes back unchanged in hTable.
void fillColumn(const TableColumn &c, std::int32_t handle, ops::ColumnInfo &r)
{
    std::memset(&r, 0, sizeof r);
    SetText(r.name, 32, Text(c.name, 32));
    SetText(r.name2, 32, Text(c.driverName, 32));
    r.type = static_cast<std::int32_t>(c.type);
    r.width = static_cast<std::int32_t>(c.width);
    r.dec = static_cast<std::int32_t>(c.decimals);
    r.indexed = c.index ? 1 : 0;
    r.hTable = handle;
    // A type outside the known range leaves the aggregate bits at 0.
    std::int32_t bits = 0;
    if (AggregateFunctionsForType(r.type, &bits) == 0)
        r.aggregateFunctions = bits;
}

void fillIndex(const IndexRecord *x, ops::IndexInfo &r)
{
    std::memset(&r, 0, sizeof r);
    SetText(r.name, 32, Text(x->name, 32));
    SetText(r.name2, 32, Text(x->fileName, 32));
    SetText(r.expression, 260, Text(x->keyExpression, 104));
    SetText(r.tableName, 32, Text(x->tableName, 32));
    // This is the masked flag itself rather than a normalised 1 or 0, so test it for nonzero.
    r.unique = static_cast<std::int32_t>(x->flags & INDEXF_UNIQUE);
}

// Answers the count alone when no buffer is given; otherwise the caller's
// fill writes at most *count records and returns how many it wrote.
template <class Rec, class Fill>
std::int32_t listRecords(Rec *records, std::int32_t *count, std::int32_t total, std::int32_t badCount, Fill fill)
{
    // With 5 items, a null buffer gives a count of 5. A buffer with a count of 3 gets three
    // records and the count stays 3; with a count of 8 it gets five and the count becomes 5.
    if (!records) {
        *count = total;
        return DBSUCCESS;
    }
    if (*count < 0)
        return badCount;
    *count = fill(*count);
    return DBSUCCESS;
}

// The two-call pattern of the interface: count, then the records.
template <class Rec, class Fn>
std::int32_t makeEnum(std::int32_t *count, std::int32_t *henum, EnumKind kind, std::vector<Rec> EnumHandle::*field, Fn fill)
{
    // Builds a snapshot by calling fill twice, first for the number and then for the records, and
    // registers it as a handle. On failure the handle is 0, the caller's count is untouched and
    // the snapshot is deleted. An empty list is no failure: it gets a handle with count 0.
    if (!count || !henum)
        return DBERR_NULL_PTR_PARAM;
    *henum = 0;
    auto *e = new (std::nothrow) EnumHandle;
    if (!e)
        return DBERR_MEMORY_ALLOC;
    std::int32_t n = 0;
    std::int32_t rc = fill(static_cast<Rec *>(nullptr), &n);
    if (rc == DBSUCCESS && n > 0) {
        try {
            (e->*field).resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc &) {
            rc = DBERR_MEMORY_ALLOC;
        }
        // The semaphores are free between the two calls, so the structure may have changed. The
        // vector's size limits the second call, and n returns with the number really written: if 5
        // were counted and one was dropped since, n is 4 and the vector shrinks to match. Items
        // added in between may be left out.
        if (rc == DBSUCCESS)
            rc = fill((e->*field).data(), &n);
        if (rc == DBSUCCESS)
            (e->*field).resize(static_cast<std::size_t>(n));
    }
    if (rc) {
        delete e;
        return rc;
    }
    e->kind = kind;
    e->count = static_cast<std::int32_t>((e->*field).size());
    // From here the handle owns the snapshot; if none can be had, it must be deleted here.
    std::int32_t token = registerHandle(e);
    if (!token) {
        delete e;
        return DBERR_MEMORY_ALLOC;
    }
    *henum = token;
    *count = e->count;
    return DBSUCCESS;
}

} // namespace

// Gives the aggregate functions a column type allows as bits: 1 max, 2 min, 4 avg, 8 sum and 16
// count. A numeric column gets 1 + 2 + 4 + 8 + 16 = 31 and a date 1 + 2 + 16 = 19. A type that
// allows none still succeeds, with 0. A null pointer or a type outside 1 to 23 returns -1 and
// writes nothing.
std::int32_t AggregateFunctionsForType(std::int32_t type, std::int32_t *bits)
{
    // f1 max, f2 min, f3 avg, f4 sum; f1 with f2 adds count.
    struct Flags {
        bool f1, f2, f3, f4;
    };
    // The position in the table is the type code, so the order of the rows must not change and a
    // new type also needs the range check below widened.
    static const Flags kTable[24] = {
        {},                          // 0
        {true, true, false, false},  // char
        {},                          // longvarchar
        {true, true, true, true},    // numeric
        {true, true, false, false},  // date
        {true, true, false, false},  // time
        {true, true, false, false},  // timestamp
        {true, true, true, true},    // tinyint
        {true, true, true, true},    // smallint
        {true, true, true, true},    // integer
        {true, true, true, true},    // float
        {true, true, true, true},    // real
        {},                          // binary
        {},                          // boolean
        {true, true, true, true},    // counter
        {true, true, true, true},    // byte
        {true, true, true, true},    // word
        {true, true, true, true},    // dword
        {},                          // updatecount
        {},                          // longvarbinary
        {},                          // varchar
        {true, true, true, true},    // decimal
        {true, true, true, true},    // longint
        {true, true, true, true},    // qword
    };
    if (!bits)
        return -1;
    if (type < 1 || type > 23)
        return -1;
    const Flags &f = kTable[type];
    *bits = (f.f1 ? 1 : 0) | (f.f2 ? 2 : 0) | (f.f3 ? 4 : 0) | (f.f4 ? 8 : 0) | (f.f1 && f.f2 ? 16 : 0);
    return 0;
}

// The database-wide lists: checks, the database semaphore, then one record
// per item of the database's chain.
template <class Record, class Item, class Fill>
std::int32_t enumDbRecords(std::int32_t hdb, Record *records, std::int32_t *count, std::uint32_t DatabaseHandle::*itemCount,
                           Item *DatabaseHandle::*head, std::int32_t countCode, Fill fill)
{
    // The two member pointers choose which list is read, so tables and indexes share this code.
    // The right to view is asked for only when records are wanted, not for the bare count.
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    return readDatabase(hdb, records != nullptr, [&](DatabaseHandle *db) -> std::int32_t {
        // The count comes from the stored counter, while the records come from the chain. The
        // limit ends the walk before the caller's buffer is overrun, whatever the chain's length.
        return listRecords(records, count, static_cast<std::int32_t>(db->*itemCount), countCode, [&](std::int32_t limit) {
            std::int32_t n = 0;
            for (Item *x = db->*head; x && n < limit; x = x->next)
                fill(x, records[n++]);
            return n;
        });
    });
}

std::int32_t EnumDbTableRecords(std::int32_t hdb, ops::TableInfo *records, std::int32_t *count)
{
    return enumDbRecords(hdb, records, count, &DatabaseHandle::tableCount, &DatabaseHandle::tables,
                         DBERR_INVALID_TABLE_COUNT, fillTable);
}

std::int32_t EnumDbIndexRecords(std::int32_t hdb, ops::IndexInfo *records, std::int32_t *count)
{
    return enumDbRecords(hdb, records, count, &DatabaseHandle::indexCount, &DatabaseHandle::indexes,
                         DBERR_INVALID_INDEX_COUNT, fillIndex);
}

// Lists columns in the order of the table's column array, cut off at the caller's count.
std::int32_t EnumTableColumnRecords(std::int32_t hTable, ops::ColumnInfo *records, std::int32_t *count)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    return readTable(hTable, [&](TableHandle *t) -> std::int32_t {
        return listRecords(records, count, static_cast<std::int32_t>(t->columnCount), DBERR_INVALID_COLCOUNT,
                           [&](std::int32_t limit) {
                               std::int32_t n = 0;
                               for (std::uint32_t i = 0; i < t->columnCount && n < limit; ++i)
                                   fillColumn(t->columns[i], hTable, records[n++]);
                               return n;
                           });
    });
}

std::int32_t EnumTableIndexRecords(std::int32_t hTable, ops::IndexInfo *records, std::int32_t *count)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    // The chain holds the indexes of the whole database, so those of this table are picked out and
    // counted on the way; there is no ready total to hand to listRecords. Without a buffer the
    // walk goes to the end, and with one it stops once *count records are written.
    return readTable(hTable, [&](TableHandle *t) -> std::int32_t {
        if (records && *count < 0)
            return DBERR_INVALID_INDEX_COUNT;
        std::int32_t n = 0;
        for (IndexRecord *x = t->database->indexes; x; x = x->next) {
            if (x->table != t)
                continue;
            if (records) {
                if (n >= *count)
                    break;
                fillIndex(x, records[n]);
            }
            ++n;
        }
        *count = n;
        return DBSUCCESS;
    });
}

// Describes the columns of a select's results, which come from its data set rather than from one
// table. It fails when the select has no results data set, and it takes no semaphore itself.
std::int32_t GetSelectColumnInfos(const query::SelectHandle *select, ops::ColumnInfo *records, std::int32_t *count,
                                  std::int32_t)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    if (!select)
        return DBERR_NULL_HSELECT;
    const DataSetHandle *ds = query::ResultsDataSetOf(select);
    if (!ds)
        return DBERR_NO_RESULTS_TABLE;
    std::int32_t n = ds->columnCount;
    if (!records) {
        *count = n;
        return DBSUCCESS;
    }
    // A buffer that is too small is an error here, not a shortened list as for tables and indexes,
    // and nothing is written.
    if (*count < n)
        return DBERR_INVALID_COLCOUNT;
    for (std::int32_t i = 0; i < n; ++i) {
        const DSColumn &dc = ds->columns[i];
        const TableColumn *c = dc.column;
        ops::ColumnInfo &r = records[i];
        std::memset(&r, 0, sizeof r);
        // A data set column without a table column keeps its zeroed record, so record i still
        // stands for column i.
        if (!c)
            continue;
        std::u16string alias = Text(dc.alias, 32);
        // The alias given in the select goes before the column's own name.
        SetText(r.name, 32, alias.empty() ? Text(c->name, 32) : alias);
        // A column the driver has not named yet goes by its own name.
        SetText(r.name2, 32, Text(c->driverName[0] ? c->driverName : c->name, 32));
        r.type = static_cast<std::int32_t>(c->type);
        r.width = static_cast<std::int32_t>(c->width);
        r.dec = static_cast<std::int32_t>(c->decimals);
        r.indexed = c->index ? 1 : 0;
        // The columns may belong to different tables, so each one names its own; 0 means that it
        // has none.
        r.hTable = c->table ? handleOf(c->table) : 0;
        std::int32_t bits = 0;
        if (AggregateFunctionsForType(r.type, &bits) == 0)
            r.aggregateFunctions = bits;
    }
    *count = n;
    return DBSUCCESS;
}

std::int32_t EnumSelectColumnRecords(std::int32_t hselect, ops::ColumnInfo *records, std::int32_t *count)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = checkHandle(hselect, HT_HSELECT))
        return rc;
    // Refuses a buffer with a count of 0 or less before the select is looked up; a call for the
    // count alone passes.
    if (records && *count <= 0)
        return DBERR_INVALID_COLCOUNT;
    return GetSelectColumnInfos(query::SelectOfHandle(hselect), records, count, 0);
}

namespace ops {

// Copies the names, folder, file extensions and counts of a database in one go under its
// semaphores. The right to view is required.
std::int32_t QueryDbInfo(std::int32_t hdb, DbInfo *info)
{
    if (!info)
        return DBERR_NULL_PTR_PARAM;
    return readDatabase(hdb, true, [&](DatabaseHandle *db) -> std::int32_t {
        std::memset(info, 0, sizeof *info);
        SetText(info->name, 32, Text(db->name, 32));
        SetText(info->description, 64, Text(db->description, 64));
        SetText(info->driverClass, 16, Text(db->driverClass, 16));
        SetText(info->catalogFile, 32, Text(db->fileName, 32));
        SetText(info->folder, 256, Text(db->folder, 256));
        SetText(info->tableExt, 8, Text(db->tableExtension, 8));
        SetText(info->indexExt, 8, Text(db->indexExtension, 8));
        SetText(info->varDataExt, 8, Text(db->vardataExtension, 8));
        info->tableCount = static_cast<std::int32_t>(db->tableCount);
        info->indexCount = static_cast<std::int32_t>(db->indexCount);
        return DBSUCCESS;
    });
}

std::int32_t QueryTableInfo(std::int32_t hTable, TableInfo *info)
{
    if (!info)
        return DBERR_NULL_PTR_PARAM;
    return readTable(hTable, [&](TableHandle *t) -> std::int32_t {
        fillTable(t, *info);
        return DBSUCCESS;
    });
}

std::int32_t QueryColumnInfo(std::int32_t hTable, const char16_t *columnName, ColumnInfo *info)
{
    if (!info || !columnName)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = tableOf(hTable, t))
        return rc;
    // The null leaves out the database's semaphore, so only the table's own is held while the
    // column is looked up and copied.
    TableLock lock(nullptr, t);
    if (lock.rc)
        return lock.rc;
    TableColumn *c = FindTableColumn(t, columnName);
    if (!c)
        return DBERR_INVALID_COLUMN;
    fillColumn(*c, hTable, *info);
    return DBSUCCESS;
}

std::int32_t EnumDbIndices(std::int32_t hdb, std::int32_t *count, std::int32_t *henum)
{
    // The handle is captured by value and resolved again in each of the two calls, so a database
    // closed in between is reported by the second one.
    return makeEnum<IndexInfo>(count, henum, ENUM_INDEXES, &EnumHandle::indexes,
                               [hdb](IndexInfo *r, std::int32_t *n) { return EnumDbIndexRecords(hdb, r, n); });
}

std::int32_t EnumDbTables(std::int32_t hdb, std::int32_t *count, std::int32_t *henum)
{
    return makeEnum<TableInfo>(count, henum, ENUM_TABLES, &EnumHandle::tables,
                               [hdb](TableInfo *r, std::int32_t *n) { return EnumDbTableRecords(hdb, r, n); });
}

std::int32_t EnumTableColumns(std::int32_t hTable, std::int32_t *count, std::int32_t *henum)
{
    return makeEnum<ColumnInfo>(count, henum, ENUM_COLUMNS, &EnumHandle::columns,
                                [hTable](ColumnInfo *r, std::int32_t *n) { return EnumTableColumnRecords(hTable, r, n); });
}

std::int32_t EnumTableIndices(std::int32_t hTable, std::int32_t *count, std::int32_t *henum)
{
    return makeEnum<IndexInfo>(count, henum, ENUM_INDEXES, &EnumHandle::indexes,
                               [hTable](IndexInfo *r, std::int32_t *n) { return EnumTableIndexRecords(hTable, r, n); });
}

std::int32_t EnumSelectColumns(std::int32_t hselect, std::int32_t *count, std::int32_t *henum)
{
    // The second call passes the number just counted, which meets the demand of
    // GetSelectColumnInfos for a buffer that holds every column.
    return makeEnum<ColumnInfo>(count, henum, ENUM_COLUMNS, &EnumHandle::columns, [hselect](ColumnInfo *r, std::int32_t *n) {
        return EnumSelectColumnRecords(hselect, r, n);
    });
}

std::int32_t GetEnumIndex(std::int32_t henum, std::int32_t offset, IndexInfo *info)
{
    EnumHandle *e = enumOf(henum);
    // A bad handle, a null info, a snapshot of another kind and an offset outside 0 to count - 1
    // all give the same code. With a count of 3 the valid offsets are 0, 1 and 2.
    if (!e || !info || e->kind != ENUM_INDEXES || offset < 0 || offset >= e->count)
        return DBERR_INVALID_INDEX_COUNT;
    *info = e->indexes[static_cast<std::size_t>(offset)];
    return DBSUCCESS;
}

std::int32_t GetEnumTable(std::int32_t henum, std::int32_t offset, TableInfo *info)
{
    EnumHandle *e = enumOf(henum);
    // The kind has to match, because in a snapshot of another kind the tables vector is empty
    // while count is not.
    if (!e || !info || e->kind != ENUM_TABLES || offset < 0 || offset >= e->count)
        return DBERR_INVALID_TABLE_COUNT;
    *info = e->tables[static_cast<std::size_t>(offset)];
    return DBSUCCESS;
}

std::int32_t GetEnumColumn(std::int32_t henum, std::int32_t offset, ColumnInfo *info)
{
    EnumHandle *e = enumOf(henum);
    // Snapshots of table columns and of select columns share this kind, so both are read here.
    if (!e || !info || e->kind != ENUM_COLUMNS || offset < 0 || offset >= e->count)
        return DBERR_INVALID_COLCOUNT;
    *info = e->columns[static_cast<std::size_t>(offset)];
    return DBSUCCESS;
}

std::int32_t FreeEnumHandle(std::int32_t henum)
{
    EnumHandle *e = enumOf(henum);
    // Zero, or a handle that is not an enumeration, is accepted quietly and nothing is freed.
    if (!e)
        return DBSUCCESS;
    // The handle is given up before the record is deleted, so that it does not lead to freed
    // memory.
    releaseHandle(henum);
    e->signature = 0;
    delete e;
    return DBSUCCESS;
}

} // namespace ops
} // namespace karstx
