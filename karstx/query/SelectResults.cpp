// Select records and their results tables: made, kept for the thread's next select, released.
#include "karstx/query/SelectEngine.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/Joins.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/RowMatching.h"

#include "karstx/query/SelectRecords.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

// Copies a storage row into a view's data-set layout.
std::int32_t readViewRowHook(TableHandle *view, TableHandle *storage, std::int32_t rowIndex, void *buffer)
{
    DataSetHandle *ds = view->resultsDataSet;
    thread_local std::vector<unsigned char> scratch;
    scratch.assign(storage->rowBufferWidth + 8, 0);
    std::int32_t rc = ReadTableRow(storage, rowIndex + 1, scratch.data());
    // A row the view still names may have left its table with the records
    // deleted at its end: it is gone like any deleted row.
    if (rc == DBERR_RECORD_RANGE)
        rc = DBERR_RECORD_DELETED;
    if ((rc == DBSUCCESS || rc == DBERR_RECORD_DELETED) && ds) {
        auto *out = static_cast<unsigned char *>(buffer);
        for (std::int32_t i = 0; i < ds->columnCount; ++i) {
            const TableColumn *c = ds->columns[i].column;
            if (c->rowOffset + c->byteWidth <= storage->rowBufferWidth)
                std::memcpy(out + ds->columns[i].offset, scratch.data() + c->rowOffset, c->byteWidth);
        }
    }
    return rc;
}

TableHandle *resultsOfHandle(std::int32_t hselect)
{
    SelectHandle *s = SelectOfHandle(hselect);
    return s ? s->resultsTable : nullptr;
}

// A results column name that the table does not hold yet.
void uniqueColumnName(const TableColumn *columns, std::uint32_t count, const char16_t *name, std::int32_t position,
                      char16_t *out)
{
    auto taken = [&](const char16_t *n) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (CompareNoCase(columns[i].name, n) == 0)
                return true;
        return false;
    };
    CopyWideBounded(out, name, 32);
    if (!taken(out))
        return;
    char16_t cut[32];
    CopyWideBounded(cut, name, 28);
    FormatWide(out, u"%s_%d", cut, position);
}

void linkTempTable(DatabaseHandle *db, TableHandle *t)
{
    t->prev = nullptr;
    t->next = db->tempTables;
    if (db->tempTables)
        db->tempTables->prev = t;
    db->tempTables = t;
    ++db->tempTableCount;
}

void unlinkTempTable(DatabaseHandle *db, TableHandle *t)
{
    for (TableHandle *p = db->tempTables; p; p = p->next)
        if (p == t) {
            if (t->prev)
                t->prev->next = t->next;
            else
                db->tempTables = t->next;
            if (t->next)
                t->next->prev = t->prev;
            if (db->tempTableCount)
                --db->tempTableCount;
            t->prev = t->next = nullptr;
            return;
        }
}

// What the results table and select released last leave, kept for the
// thread's next select: a select per lookup would otherwise take and give
// back the same blocks (the records and column array are too large for the
// allocator's cache of small ones) and make the same semaphore at every call.
struct SpareSelectParts {
    TableHandle *table = nullptr;
    TableColumn *columns = nullptr;
    std::uint32_t capacity = 0;
    SemaphoreMutex *semaphore = nullptr;
    DynArray *rowList = nullptr;
    SelectHandle *select = nullptr;
    bool closed = false;
    ~SpareSelectParts()
    {
        closed = true;
        delete table;
        delete[] columns;
        delete semaphore;
        FreeDynArray(rowList);
        delete select;
    }
};
thread_local SpareSelectParts spareParts;

static_assert(std::is_trivially_destructible_v<SelectHandle>);

SelectHandle *newSelectRecord()
{
    if (SelectHandle *s = std::exchange(spareParts.select, nullptr))
        return new (s) SelectHandle{};
    return new (std::nothrow) SelectHandle{};
}

// A record given back is zeroed before it is deleted, so that a stale
// pointer finds no select there; the one kept loses its signature alone, and
// is made again when it is taken.
void deleteSelectRecord(SelectHandle *s)
{
    if (!spareParts.closed && !spareParts.select) {
        s->signature = 0;
        spareParts.select = s;
        return;
    }
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    delete s;
}

TableHandle *newResultsRecord()
{
    static_assert(std::is_trivially_destructible_v<TableHandle> && std::is_trivially_destructible_v<TableColumn>);
    if (TableHandle *t = std::exchange(spareParts.table, nullptr))
        return new (t) TableHandle{};
    return new (std::nothrow) TableHandle{};
}

// Room for count columns; zeroed unless the caller writes them whole.
TableColumn *newResultsColumns(std::uint32_t count, bool zeroed)
{
    if (spareParts.columns && spareParts.capacity >= count) {
        TableColumn *c = std::exchange(spareParts.columns, nullptr);
        for (std::uint32_t i = 0; zeroed && i < count; ++i)
            new (&c[i]) TableColumn{};
        return c;
    }
    return new (std::nothrow) TableColumn[count]{};
}

// Keeps what a results table leaves when the spare is free; the capacity
// is the count its columns were made with.
void releaseResultsRecord(TableHandle *t, TableColumn *columns, std::uint32_t capacity)
{
    if (columns && !spareParts.closed && (!spareParts.columns || spareParts.capacity < capacity)) {
        delete[] spareParts.columns;
        spareParts.columns = columns;
        spareParts.capacity = capacity;
    } else {
        delete[] columns;
    }
    // A record given back is zeroed, so that a stale pointer finds no table
    // there; the one kept loses its signature alone, and is made again when
    // it is taken.
    if (!spareParts.closed && !spareParts.table) {
        t->signature = 0;
        t->columns = nullptr;
        spareParts.table = t;
        return;
    }
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    delete t;
}

std::int32_t createResultsSemaphore(TableHandle *t)
{
    if ((t->semaphore = std::exchange(spareParts.semaphore, nullptr)))
        return DBSUCCESS;
    return CreateTableSemaphore(t);
}

// A semaphore nobody holds any more is kept; one another thread still holds
// stays with the table as a failed close leaves it.
void releaseResultsSemaphore(TableHandle *t)
{
    if (spareParts.closed || spareParts.semaphore) {
        CloseTableSemaphore(t);
    } else if (FreeSemaphoreMutex(t->semaphore)) {
        spareParts.semaphore = t->semaphore;
        t->semaphore = nullptr;
    }
}

DynArray *newRowList()
{
    if (DynArray *list = std::exchange(spareParts.rowList, nullptr))
        return list;
    return NewDynArray(sizeof(void *), kFirstListedRows, kRowListGrowth);
}

void releaseRowList(TableHandle *t)
{
    DynArray *list = t->rowList;
    if (!list)
        return;
    t->rowList = nullptr;
    if (spareParts.closed || spareParts.rowList || list->capacity != kFirstListedRows ||
        list->growth != kRowListGrowth || list->elementSize != static_cast<std::int32_t>(sizeof(void *))) {
        FreeRowList(list);
        return;
    }
    EmptyRowList(list);
    spareParts.rowList = list;
}

// The results columns made last and the data-set columns they were made
// from, byte for byte: the columns depend on nothing else, and a select per
// lookup makes the same ones every time.
struct KeptResultsColumns {
    std::vector<TableColumn> source;
    std::vector<std::int32_t> offsets;
    std::vector<TableColumn> made;
    char16_t name[32] = {};
    char16_t fileName[32] = {};

    bool fits(const DataSetHandle *ds) const
    {
        const auto n = static_cast<std::size_t>(ds->columnCount);
        if (source.size() != n || source.empty())
            return false;
        bool together = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (offsets[i] != ds->columns[i].offset)
                return false;
            together = together && ds->columns[i].column == ds->columns[0].column + i;
        }
        if (together)
            return std::memcmp(source.data(), ds->columns[0].column, n * sizeof(TableColumn)) == 0;
        for (std::size_t i = 0; i < n; ++i)
            if (std::memcmp(&source[i], ds->columns[i].column, sizeof(TableColumn)) != 0)
                return false;
        return true;
    }
    void keep(const DataSetHandle *ds, const TableColumn *columns)
    {
        const auto n = static_cast<std::size_t>(ds->columnCount);
        try {
            source.resize(n);
            offsets.resize(n);
            made.assign(columns, columns + n);
        } catch (...) {
            source.clear();
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(&source[i], ds->columns[i].column, sizeof(TableColumn));
            offsets[i] = ds->columns[i].offset;
            made[i].table = nullptr;
        }
    }
    // The file name of a results table, cleaned of what a file name cannot hold.
    void fileNameOf(const char16_t *tableName, char16_t *out)
    {
        std::size_t i = 0;
        while (i < 31 && name[i] && name[i] == tableName[i])
            ++i;
        if (name[i] != tableName[i]) {
            CopyWideBounded(name, tableName, 32);
            SanitizeFileName(name, fileName, 32, false);
        }
        std::memcpy(out, fileName, sizeof fileName);
    }
};
thread_local KeptResultsColumns keptResultsColumns;

// A results view (kind 1) or memory table (kind 2) over the data set's
// layout; name is one MakeUniqueTableName found free.
std::int32_t createResultsTable(SelectHandle *select, DataSetHandle *ds, const char16_t *name, std::uint32_t kind,
                                TableHandle **out)
{
    *out = nullptr;
    DatabaseHandle *db = select->database;
    auto *t = newResultsRecord();
    if (!t)
        return DBERR_MEMORY_ALLOC;
    t->signature = kTableSignature;
    t->kind = kind;
    CopyWideBounded(t->name, name, 32);
    keptResultsColumns.fileNameOf(t->name, t->dataFileName);
    // Engine memory tables are not the driver's memory tables: no 0x8000 bit.
    t->flags = TF_TEMPORARY;
    t->database = db;
    t->accessLetter = u'U';
    t->shareLetter = u'W';
    t->resultsDataSet = ds;
    t->columnCount = static_cast<std::uint32_t>(ds->columnCount);
    t->columnCapacity = t->columnCount;
    const std::uint32_t made = t->columnCount ? t->columnCount : 1;
    const bool kept = keptResultsColumns.fits(ds);
    t->columns = newResultsColumns(made, !kept);
    if (!t->columns) {
        releaseResultsRecord(t, nullptr, 0);
        return DBERR_MEMORY_ALLOC;
    }
    if (kept) {
        std::memcpy(static_cast<void *>(t->columns), keptResultsColumns.made.data(),
                    t->columnCount * sizeof(TableColumn));
        for (std::uint32_t i = 0; i < t->columnCount; ++i)
            t->columns[i].table = t;
    } else {
        for (std::int32_t i = 0; i < ds->columnCount; ++i) {
            // Made in place: the name search reads only the columns before it.
            TableColumn &c = t->columns[i];
            c = *ds->columns[i].column;
            c.defaultValue = nullptr;
            c.index = nullptr;
            c.table = t;
            uniqueColumnName(t->columns, static_cast<std::uint32_t>(i), ds->columns[i].column->name, i, c.name);
            CopyWideBounded(c.driverName, c.name, 32);
            if (c.type == ct::CT_COUNTER)
                c.type = ct::CT_DWORD;
            else if (c.type == ct::CT_UPDATECOUNT)
                c.type = ct::CT_WORD;
            c.rowOffset = static_cast<std::uint32_t>(ds->columns[i].offset);
        }
        keptResultsColumns.keep(ds, t->columns);
    }
    t->rowBufferWidth = ds->rowBufferWidth;
    t->resultsRowWidth = ds->rowBufferWidth;
    t->totalByteWidth = static_cast<std::uint32_t>(ds->totalByteWidth);
    if (std::int32_t rc = createResultsSemaphore(t)) {
        releaseResultsRecord(t, t->columns, made);
        return rc;
    }
    t->vardata.table = t;
    t->vardata.database = db;
    t->baseTable = select->baseTable;
    t->storageTable = select->baseTable;
    linkTempTable(db, t);
    *out = t;
    return DBSUCCESS;
}

std::int32_t createMadeResultsTable(SelectHandle *select, DataSetHandle *ds, const char16_t *name)
{
    DatabaseHandle *db = select->database;
    std::int32_t hdb = handleOf(db);
    std::int32_t htab = 0;
    if (std::int32_t rc = ops::StartTableCreation(hdb, name, 0, &htab))
        return rc;
    std::vector<TableColumn> named(static_cast<std::size_t>(ds->columnCount ? ds->columnCount : 1));
    bool updateCountSeen = false;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        uniqueColumnName(named.data(), static_cast<std::uint32_t>(i), c->name, i, named[static_cast<std::size_t>(i)].name);
        std::int32_t type = static_cast<std::int32_t>(c->type);
        // A counter stays a counter only while each of its values comes at
        // most once: without a join, or from the base row of a join that
        // gives at most one row per base row.
        if (type == CT_COUNTER && select->join) {
            auto *join = static_cast<JoinHandle *>(select->join);
            bool fromBase = ds->joinStarts && i < ds->joinStarts[0];
            if (JoinRepeatsBaseRows(join) || !fromBase)
                type = CT_DWORD;
        }
        if (type == CT_UPDATECOUNT) {
            if (updateCountSeen)
                type = CT_WORD;
            updateCountSeen = true;
        }
        std::int32_t width = static_cast<std::int32_t>(c->width);
        if (std::int32_t rc = ops::DefineTableColumn(htab, named[static_cast<std::size_t>(i)].name, type, width,
                                                     static_cast<std::int32_t>(c->decimals))) {
            ops::CancelTableCreation(htab);
            return rc;
        }
    }
    if (std::int32_t rc = ops::CompleteTableCreation(htab)) {
        ops::CancelTableCreation(htab);
        return rc;
    }
    auto *made = static_cast<TableHandle *>(handleRecord(htab));
    if (!made || made->signature != kTableSignature)
        return DBERR_INVALID_HTABLE;
    select->resultsTable = made;
    select->storedRows = 0;
    DataSetHandle *readDs = nullptr;
    if (std::int32_t rc = AllocDS(made, u"*", nullptr, false, &readDs))
        return rc;
    made->resultsDataSet = readDs;
    return AcquireTableLock(made, u'W', u'N');
}

std::int32_t registerSelect(SelectHandle *s)
{
    return registerHandleOver(s, s->database, s->baseTable) ? DBSUCCESS : DBERR_MEMORY_ALLOC;
}

// A data set that only describes columns (names, types, widths), from
// which results tables of those columns are made.
struct DescribedColumns {
    std::vector<TableColumn> columns;
    std::vector<DSColumn> described;
    DataSetHandle ds{};
    DescribedColumns(DatabaseHandle *db, const std::vector<TableColumn> &given)
        : columns(given), described(given.size() + 1)
    {
        for (std::size_t i = 0; i < columns.size(); ++i)
            described[i].column = &columns[i];
        ds.database = db;
        ds.columns = described.data();
        ds.columnCount = static_cast<std::int32_t>(columns.size());
        CalcDSOffsets(&ds);
    }
};

// A memory results table of its own columns, with a data set over them that
// serves both to store and to read its rows.
std::int32_t createColumnsMemoryTable(SelectHandle *select, const std::vector<TableColumn> &columns,
                                      const char16_t *name)
{
    DescribedColumns described(select->database, columns);
    TableHandle *t = nullptr;
    if (std::int32_t rc = createResultsTable(select, &described.ds, name, TABLE_KIND_MEMORY, &t))
        return rc;
    // From here the select's release takes the table down on a failure.
    select->resultsTable = t;
    t->resultsDataSet = nullptr;
    t->rowList = newRowList();
    if (!t->rowList)
        return DBERR_MEMORY_ALLOC;
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = AllocDS(t, u"*", nullptr, false, &ds))
        return rc;
    t->resultsDataSet = ds;
    select->storeDataSet = ds;
    return DBSUCCESS;
}
void freeColumnInfos(SelectHandle *s)
{
    std::free(s->columnInfos);
    s->columnInfos = nullptr;
    s->columnInfoCount = 0;
}

// A select that is an SQL cursor leaves its database's cursor list; gone
// is databaseGone(s), which the caller may know already.
std::int32_t releaseServerAndCursor(SelectHandle *s, bool gone)
{
    if (gone)
        return DBSUCCESS;
    std::int32_t rc = DBSUCCESS;
    if ((s->options & SELECT_SERVER_COUNTERPART) && (s->options & (SELF_MAKETABLE | SELF_DYNAMIC)))
        rc = remote::FreeServerSelect(s);
    if (s->cursorName[0])
        UnlinkSelectCursor(s->database, s);
    return rc;
}

// A base table dropped while the select was open went with its record (and
// its token, which the select's handle names): what the select made over it
// must not read it any more.
void forgetDroppedBase(SelectHandle *s, std::int32_t token)
{
    TableHandle *base = s->baseTable;
    if (!base || !handleTableGone(token))
        return;
    if (auto *ds = static_cast<DataSetHandle *>(s->storeDataSet); ds && ds->table == base)
        ds->table = nullptr;
    if (TableHandle *results = s->resultsTable; results && results->baseTable == base)
        results->baseTable = results->storageTable = nullptr;
    s->baseTable = nullptr;
}

// gone is databaseGone(s), token the select's handle (0 for none): the
// caller may know both already.
void releaseSelectRecord(SelectHandle *s, bool gone, std::int32_t token)
{
    if (gone) {
        // The table records went with the database, not what they held for
        // the select; the data sets are freed without reading their tables.
        for (void *p : {s->storeDataSet, s->ownedDataSet})
            if (auto *ds = static_cast<DataSetHandle *>(p)) {
                ds->table = nullptr;
                ds->database = nullptr;
                FreeDataSet(ds);
            }
        FreeRowList(s->ownedRows);
        FreeRowIdRangeSet(s->ownedRowIds);
        freeColumnInfos(s);
        FreeRowSlotCache(s->cache, s);
        delete s->madeRowIds;
        if (token)
            releaseHandle(token);
        deleteSelectRecord(s);
        return;
    }
    forgetDroppedBase(s, token);
    TableHandle *results = s->resultsTable;
    if (results && results->signature == kTableSignature) {
        if (results->kind == TABLE_KIND_DRIVER) {
            ReleaseTableLock(results);
            FreeRowIdRangeSet(results->rowIdSet);
            results->rowIdSet = nullptr;
            if (results->resultsDataSet) {
                FreeDataSet(results->resultsDataSet);
                results->resultsDataSet = nullptr;
            }
        } else {
            if (s->baseTable == results)
                s->baseTable = nullptr;
            // A data set over the results table's own columns goes after it.
            if (auto *ds = static_cast<DataSetHandle *>(s->storeDataSet); ds && ds->table == results)
                ds->table = nullptr;
            DestroyResultsTable(results);
        }
    }
    s->resultsTable = nullptr;
    if (s->storeDataSet)
        FreeDataSet(static_cast<DataSetHandle *>(s->storeDataSet));
    freeColumnInfos(s);
    FreeRowSlotCache(s->cache, s);
    s->cache = nullptr;
    delete s->madeRowIds;
    s->madeRowIds = nullptr;
    if (s->baseTable && s->baseTable->signature == kTableSignature)
        CloseIdleTableFiles(s->baseTable);
    if (token)
        releaseHandle(token);
    deleteSelectRecord(s);
}

void releaseSelectRecord(SelectHandle *s) { releaseSelectRecord(s, databaseGone(s), handleOf(s)); }

std::int32_t releaseServerAndCursor(SelectHandle *s) { return releaseServerAndCursor(s, databaseGone(s)); }

} // namespace

std::int32_t makeColumnInfos(SelectHandle *s)
{
    DataSetHandle *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    std::int32_t n = ds->columnCount;
    auto *infos = static_cast<ops::ColumnInfo *>(std::calloc(static_cast<std::size_t>(n ? n : 1), sizeof(ops::ColumnInfo)));
    if (!infos)
        return DBERR_MEMORY_ALLOC;
    for (std::int32_t i = 0; i < n; ++i) {
        const TableColumn *c = ds->columns[i].column;
        CopyWideBounded(infos[i].name, c->name, 32);
        CopyWideBounded(infos[i].name2, c->name, 32);
        infos[i].type = static_cast<std::int32_t>(c->type);
        infos[i].width = static_cast<std::int32_t>(c->width);
        infos[i].dec = static_cast<std::int32_t>(c->decimals);
        infos[i].indexed = c->index ? 1 : 0;
        infos[i].hTable = handleOf(c->table);
    }
    s->columnInfos = infos;
    s->columnInfoCount = n;
    return DBSUCCESS;
}

void noteOwnedResults(SelectHandle *s)
{
    TableHandle *t = s->resultsTable;
    s->ownedRows = t ? t->rowList : nullptr;
    s->ownedRowIds = t ? t->rowIdSet : nullptr;
    s->ownedDataSet = t && t->kind == TABLE_KIND_DRIVER ? t->resultsDataSet : nullptr;
}

// A select whose database was closed under it: its tables went with the
// database, so only the record is left to free.
bool databaseGone(const SelectHandle *s) { return !s->database || handleOf(s->database) == 0; }

void UnlinkSelectCursor(DatabaseHandle *db, SelectHandle *s)
{
    bool listed = false;
    for (SelectHandle *c = db->cursors; c && !listed; c = c->next)
        listed = c == s;
    if (listed) {
        if (s->previous)
            s->previous->next = s->next;
        else
            db->cursors = s->next;
        if (s->next)
            s->next->previous = s->previous;
        if (db->cursorCount)
            --db->cursorCount;
    }
    s->previous = s->next = nullptr;
    s->cursorName[0] = 0;
}

std::int32_t AssignSelectCursorName(DatabaseHandle *db, SelectHandle *s)
{
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t n = (std::rand() & 127) + 1;
    char16_t name[32];
    do
        FormatWide(name, u"cursor%d", n++);
    while (FindCursor(db, name));
    CopyWideBounded(s->cursorName, name, 32);
    s->previous = nullptr;
    s->next = db->cursors;
    if (db->cursors)
        db->cursors->previous = s;
    db->cursors = s;
    ++db->cursorCount;
    return UnlockDbSemaphore(db);
}

void InstallSelectHooks()
{
    static bool installed = [] {
        TableAccessHooks h;
        h.readViewRow = readViewRowHook;
        h.selectResultsTable = resultsOfHandle;
        SetTableAccessHooks(h);
        return true;
    }();
    (void)installed;
}

bool IsApplicationEventProc(const DatabaseHandle *db)
{
    return db && db->eventProc && db->eventProc != &DefaultEventProc;
}

SelectHandle *SelectOfHandle(std::int32_t hselect)
{
    void *record = nullptr;
    if (hselect == 0 || checkHandle(hselect, HT_HSELECT, &record) != DBSUCCESS)
        return nullptr;
    return static_cast<SelectHandle *>(record);
}

void FreeTableRowList(TableHandle *table)
{
    if (!table || !table->rowList)
        return;
    FreeRowList(table->rowList);
    table->rowList = nullptr;
}

std::int32_t DestroyResultsTable(TableHandle *t)
{
    if (!t)
        return DBSUCCESS;
    if (t->kind == TABLE_KIND_DRIVER)
        return DestroyTable(t->database, t, 0);
    unlinkTempTable(t->database, t);
    releaseRowList(t);
    FreeRowIdRangeSet(t->rowIdSet);
    t->rowIdSet = nullptr;
    // The data set belongs to the select that made the table.
    t->resultsDataSet = nullptr;
    if (t->semaphore)
        releaseResultsSemaphore(t);
    // A token handed out for the table must not outlive it.
    if (std::int32_t token = handleOf(t))
        releaseHandle(token);
    releaseResultsRecord(t, t->columns, t->columnCount ? t->columnCount : 1);
    return DBSUCCESS;
}

std::int32_t AllocSelectHandle(DatabaseHandle *db, TableHandle *base, const char16_t *columns, std::int32_t options,
                               ExpressionHandle *expression, std::int32_t limit, SelectHandle **out, void *join)
{
    InstallSelectHooks();
    if (!db)
        return DBERR_NULL_HDB;
    if (!base)
        return DBERR_NULL_HTABLE;
    if (base->signature != kTableSignature)
        return DBERR_INVALID_HTABLE;
    if (!columns || !out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    if (IsExpressionEmpty(expression))
        expression = nullptr;
    auto *s = newSelectRecord();
    if (!s)
        return DBERR_MEMORY_ALLOC;
    s->database = db;
    s->baseTable = base;
    s->expression = expression;
    s->join = static_cast<JoinHandle *>(join);
    s->limit = limit;
    s->options = options & SELECT_KEPT_OPTIONS;
    DataSetHandle *ds = nullptr;
    std::int32_t made = join ? AllocJoinDataSet(base, columns, static_cast<JoinHandle *>(join), &ds)
                             : AllocDS(base, columns, nullptr, false, &ds);
    if (made) {
        deleteSelectRecord(s);
        return made;
    }
    s->storeDataSet = ds;
    char16_t name[32] = {};
    std::int32_t rc = MakeUniqueTableName(base, name);
    if (rc == DBSUCCESS) {
        if (s->options & SELF_MAKETABLE) {
            // A server makes its own table; its reply names it.
            if (!remote::IsServerTable(base))
                rc = createMadeResultsTable(s, ds, name);
        } else {
            TableHandle *t = nullptr;
            rc = createResultsTable(s, ds, name, (s->options & SELF_DYNAMIC) ? TABLE_KIND_VIEW : TABLE_KIND_MEMORY, &t);
            if (rc == DBSUCCESS) {
                s->resultsTable = t;
                t->rowList = newRowList();
                if (!t->rowList)
                    rc = DBERR_MEMORY_ALLOC;
            }
        }
    }
    if (rc == DBSUCCESS)
        rc = registerSelect(s);
    if (rc) {
        releaseSelectRecord(s);
        return rc;
    }
    *out = s;
    return DBSUCCESS;
}

std::int32_t AllocColumnsSelect(DatabaseHandle *db, TableHandle *base, const std::vector<TableColumn> &columns,
                                std::int32_t options, SelectHandle **out)
{
    InstallSelectHooks();
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    if (!db)
        return DBERR_NULL_HDB;
    if (!base || base->signature != kTableSignature)
        return DBERR_INVALID_HTABLE;
    auto *s = newSelectRecord();
    if (!s)
        return DBERR_MEMORY_ALLOC;
    s->database = db;
    s->baseTable = base;
    s->limit = -1;
    s->options = options & SELECT_KEPT_OPTIONS;
    char16_t name[32] = {};
    std::int32_t rc = MakeUniqueTableName(base, name);
    if (rc == DBSUCCESS) {
        if (s->options & SELF_MAKETABLE) {
            DescribedColumns described(db, columns);
            rc = createMadeResultsTable(s, &described.ds, name);
            DataSetHandle *ds = nullptr;
            if (rc == DBSUCCESS && (rc = AllocDS(s->resultsTable, u"*", nullptr, false, &ds)) == DBSUCCESS)
                s->storeDataSet = ds;
        } else {
            rc = createColumnsMemoryTable(s, columns, name);
        }
    }
    if (rc == DBSUCCESS)
        rc = registerSelect(s);
    if (rc) {
        releaseSelectRecord(s);
        return rc;
    }
    noteOwnedResults(s);
    *out = s;
    return DBSUCCESS;
}

std::int32_t FreeSelectHandle(SelectHandle *s)
{
    if (!s)
        return DBSUCCESS;
    return freeSelect(s, databaseGone(s), handleOf(s));
}

std::int32_t freeSelect(SelectHandle *s, bool gone, std::int32_t token)
{
    std::int32_t rc = releaseServerAndCursor(s, gone);
    // The dependent chain, nearest first.
    SelectHandle *d = s->dependent;
    s->dependent = nullptr;
    for (int guard = 0; d && guard < 100000; ++guard) {
        SelectHandle *next = d->dependent;
        d->parent = nullptr;
        d->dependent = nullptr;
        if (next)
            next->parent = nullptr;
        releaseServerAndCursor(d);
        releaseSelectRecord(d);
        d = next;
    }
    if (SelectHandle *p = s->parent) {
        if (s->options & SELECT_DROP_BASE) {
            if (p->parent)
                p->parent->dependent = nullptr;
            if (s->baseTable == p->baseTable || s->baseTable == p->resultsTable)
                s->baseTable = nullptr;
            // This select's data set reads the parent's results table, which goes first.
            if (auto *ds = static_cast<DataSetHandle *>(s->storeDataSet); ds && ds->table == p->resultsTable)
                ds->table = nullptr;
            p->dependent = nullptr;
            releaseServerAndCursor(p);
            releaseSelectRecord(p);
        } else {
            p->dependent = nullptr;
        }
        s->parent = nullptr;
    }
    releaseSelectRecord(s, gone, token);
    return rc;
}

} // namespace karstx::query
