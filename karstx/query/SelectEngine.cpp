#include "karstx/query/SelectEngine.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <unordered_map>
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

namespace karstx::query {

namespace ct = karstx::coltype;

// Rows of a memory results table by their bytes, for the distinct step.
struct RowBytesIndex {
    std::unordered_multimap<std::size_t, std::int32_t> byHash;
    std::size_t width = 0;
    static std::size_t hashOf(const unsigned char *row, std::size_t width)
    {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char *>(row), width));
    }
    bool holds(DynArray *list, const unsigned char *row) const
    {
        auto range = byHash.equal_range(hashOf(row, width));
        for (auto it = range.first; it != range.second; ++it)
            if (std::memcmp(*static_cast<void **>(DynArrayItem(list, it->second)), row, width) == 0)
                return true;
        return false;
    }
};

namespace {

// A memory table's row list starts small (most selects find a row or a few)
// and grows by 512 entries.
constexpr std::int32_t kFirstListedRows = 16;
constexpr std::int32_t kRowListGrowth = 512;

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
    HandleLinks links;
    HandleLinks ofDb;
    links.database = handleOf(s->database);
    if (handleLinks(links.database, ofDb))
        links.instance = ofDb.instance;
    links.table = handleOf(s->baseTable);
    return registerHandle(s, links) ? DBSUCCESS : DBERR_MEMORY_ALLOC;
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

std::int32_t sendEvent(DatabaseHandle *db, std::int32_t message, SelectEventInfo *info)
{
    KarstEventProc proc = EventProcOf(db);
    return proc ? proc(message, info) : DBR_OK;
}

SelectEventInfo eventInfo(SelectHandle *s, std::int32_t rowCount)
{
    SelectEventInfo info{};
    info.table = static_cast<std::uint32_t>(handleOf(s->baseTable));
    info.rowCount = rowCount;
    CopyWideBounded(info.tableName, s->baseTable->name, 32);
    info.user = s->user;
    return info;
}

// Copies the result columns of a base row into the data set's row, then
// stores a copy: 0, 1023 (a duplicate), 1119 (stop answer) or a failure.
std::int32_t storeResultRow(SelectHandle *s, const unsigned char *baseRow, std::int32_t baseRowId,
                            RowBytesIndex *distinct)
{
    CopyBaseColumns(s, baseRow);
    return StoreDataSetRow(s, baseRowId, distinct);
}

// Adds a matching row id to a view's new set.
std::int32_t addViewRowId(RowIdRangeSet *set, std::int32_t id)
{
    if (set->rowIds && AppendDynArrayItem(set->rowIds, &id))
        return DBERR_MEMORY_ALLOC;
    std::int32_t n = RangeCount(set);
    if (n > 0) {
        RowIdRange &last = RangesOf(set)[n - 1];
        if (last.last == id - 1) {
            last.last = id;
            return DBSUCCESS;
        }
        if (last.first == id + 1) {
            last.first = id;
            return DBSUCCESS;
        }
    }
    return AppendRowIdRange(set, id, id) ? DBERR_MEMORY_ALLOC : DBSUCCESS;
}

bool singleComparison(const ExpressionHandle *e)
{
    if (IsExpressionEmpty(e))
        return true;
    std::int32_t compares = 0;
    for (std::int32_t i = 0; i < e->termCount; ++i)
        if (e->terms[i].kind == TERM_COMPARE)
            ++compares;
    return compares == 1;
}

std::int32_t scanCandidateRows(SelectHandle *s, RowIdRangeSet *candidates, int mode)
{
    DatabaseHandle *db = s->database;
    TableHandle *base = s->baseTable;
    TableHandle *results = s->resultsTable;
    bool dynamic = (s->options & SELF_DYNAMIC) != 0;
    bool appProc = IsApplicationEventProc(db);
    std::int32_t total = RowIdSetCount(candidates);
    if (appProc)
        NotifyProgress(db, HEARTBEAT_FIRST, 0, total);
    s->rowCounter = 0;
    if (RangeCount(candidates) == 0 && !(candidates->rowIds && candidates->rowIds->count))
        return DBSUCCESS;
    // A row of up to a kilobyte is read on the stack (a lookup reads one).
    alignas(8) unsigned char smallRow[1024];
    std::vector<unsigned char> largeRow;
    const std::size_t rowWidth = std::size_t(base->rowBufferWidth) + 8;
    unsigned char *row = smallRow;
    if (rowWidth > sizeof smallRow) {
        try {
            largeRow.assign(rowWidth, 0);
        } catch (...) {
            return DBERR_MEMORY_ALLOC;
        }
        row = largeRow.data();
    } else {
        std::memset(smallRow, 0, rowWidth);
    }
    RowIdRangeSet *found = nullptr;
    if (dynamic) {
        found = NewRowIdRangeSet();
        if (!found)
            return DBERR_MEMORY_ALLOC;
        if (candidates->rowIds) {
            std::int32_t room = total < 512 ? (total > 0 ? total : 1) : 512;
            found->rowIds = NewDynArray(sizeof(std::int32_t), room, 512);
            if (!found->rowIds) {
                FreeRowIdRangeSet(found);
                return DBERR_MEMORY_ALLOC;
            }
        }
    }
    RowBytesIndex distinctIndex;
    distinctIndex.width = static_cast<DataSetHandle *>(s->storeDataSet)->rowBufferWidth;
    RowBytesIndex *distinct = (s->options & SELF_DISTINCT) ? &distinctIndex : nullptr;
    // The candidate set of an exact answer would have stopped at the limit:
    // count the limit in live rows instead of in candidates.
    bool capped = mode == CANDIDATES_EXACT && s->limit != -1 && singleComparison(s->expression);
    std::int32_t rc = DBSUCCESS;
    std::int32_t read = 0;
    ResetRowIdWalk(candidates);
    std::int32_t id = -1;
    while (karstx::NextRowIdInSet(candidates, &id) >= 0) {
        std::int32_t r = ReadTableRow(base, id, row);
        if (r == DBERR_RECORD_DELETED)
            continue;
        if (r) {
            rc = r;
            break;
        }
        ++read;
        if (appProc && NotifyProgress(db, HEARTBEAT_REGULAR, read, total)) {
            rc = DBERR_STOPPED_BY_USER;
            break;
        }
        if (mode != CANDIDATES_EXACT) {
            int match = 0;
            if (int m = MatchRowToExpression(s->expression, row, id, &match)) {
                rc = m;
                break;
            }
            if (!match)
                continue;
        }
        if (dynamic) {
            if ((rc = addViewRowId(found, id)))
                break;
            ++s->rowCounter;
        } else {
            std::int32_t st = s->join ? StoreJoinedRows(s, row, id, distinct)
                                      : storeResultRow(s, row, id, distinct);
            if (st == DBERR_DUPLICATE_ACTION)
                continue;
            if (st == DBERR_STOPPED_BY_USER)
                break;
            if (st) {
                rc = st;
                break;
            }
        }
        if (s->limit != -1 && s->limit > 0 && s->rowCounter > 0 && s->rowCounter % s->limit == 0) {
            SelectEventInfo info = eventInfo(s, s->rowCounter);
            std::int32_t answer = sendEvent(db, DBM_SELECT_LIMIT, &info);
            if (answer == DBR_CANCEL || answer == DBR_STOP)
                break;
            if (capped && s->rowCounter >= s->limit)
                break;
        }
    }
    if (dynamic) {
        if (rc == DBSUCCESS) {
            if (found->rowIds == nullptr)
                NormalizeRowIdRanges(found);
            FreeRowIdRangeSet(results->rowIdSet);
            results->rowIdSet = found;
        } else {
            FreeRowIdRangeSet(found);
        }
    }
    if (appProc)
        NotifyProgress(db, HEARTBEAT_LAST, read, total);
    if (results->rowList) {
        if (rc)
            FreeTableRowList(results);
    }
    s->rowCounter = 0;
    return rc;
}

bool databaseGone(const SelectHandle *s);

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

// FreeSelectHandle's work, with what the caller knows of the select.
std::int32_t freeSelect(SelectHandle *s, bool gone, std::int32_t token);

} // namespace

void CopyBaseColumns(SelectHandle *s, const unsigned char *baseRow)
{
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    TableHandle *base = s->baseTable;
    // With a join only the leading columns come from the base row.
    std::int32_t baseColumns = ds->joinCount > 0 && ds->joinStarts ? ds->joinStarts[0] : ds->columnCount;
    // Columns that lie side by side in both rows go over in one copy.
    std::size_t runTo = 0, runFrom = 0, runLength = 0;
    for (std::int32_t i = 0; i < baseColumns; ++i) {
        const TableColumn *c = ds->columns[i].column;
        if (c->rowOffset + c->byteWidth > base->rowBufferWidth)
            continue;
        auto to = static_cast<std::size_t>(ds->columns[i].offset);
        std::size_t from = c->rowOffset;
        if (runLength && runTo + runLength == to && runFrom + runLength == from) {
            runLength += c->byteWidth;
            continue;
        }
        if (runLength)
            std::memcpy(ds->rowBuffer + runTo, baseRow + runFrom, runLength);
        runTo = to;
        runFrom = from;
        runLength = c->byteWidth;
    }
    if (runLength)
        std::memcpy(ds->rowBuffer + runTo, baseRow + runFrom, runLength);
}

std::int32_t StoreDataSetRow(SelectHandle *s, std::int32_t baseRowId, RowBytesIndex *distinct)
{
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    TableHandle *results = s->resultsTable;
    std::size_t width = ds->rowBufferWidth;
    bool made = (s->options & SELF_MAKETABLE) != 0;
    if (distinct && !made && results->rowList && distinct->holds(results->rowList, ds->rowBuffer))
        return DBERR_DUPLICATE_ACTION;
    std::size_t idAt = MemoryRowIdOffset(width);
    // A memory table's rows lie together in its list's blocks.
    auto *copy = static_cast<unsigned char *>(made ? std::malloc(idAt + sizeof(std::int32_t))
                                                   : NewListedRow(results->rowList, idAt + sizeof(std::int32_t)));
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(copy, ds->rowBuffer, width);
    std::memcpy(copy + idAt, &baseRowId, sizeof baseRowId);
    std::int32_t rc = DBSUCCESS;
    if (made) {
        std::uint32_t number = 0;
        rc = InsertMadeTableRow(s, copy, &number);
        if (rc == DBSUCCESS && number > 0) {
            try {
                if (!s->madeRowIds)
                    s->madeRowIds = new std::vector<std::int32_t>();
                if (s->madeRowIds->size() < number)
                    s->madeRowIds->resize(number, -1);
                (*s->madeRowIds)[number - 1] = baseRowId;
            } catch (...) {
                rc = DBERR_MEMORY_ALLOC;
            }
        }
        std::free(copy);
        copy = nullptr;
    } else if (AppendDynArrayItem(results->rowList, &copy)) {
        FreeListedRow(results->rowList, copy);
        copy = nullptr;
        rc = DBERR_MEMORY_ALLOC;
    } else {
        if (distinct)
            distinct->byHash.emplace(RowBytesIndex::hashOf(copy, width), results->rowList->count - 1);
        copy = nullptr;
    }
    ++s->rowCounter;
    std::free(copy);
    if (rc == DBSUCCESS && (s->options & SELF_CALLBACK)) {
        SelectEventInfo info = eventInfo(s, 0);
        info.select = static_cast<std::uint32_t>(handleOf(s));
        info.columnCount = s->columnInfoCount;
        info.columnInfos = s->columnInfos;
        std::int32_t answer = sendEvent(s->database, DBM_SELECT_ROW, &info);
        FreeTableRowList(results);
        results->rowList = NewDynArray(sizeof(void *), kFirstListedRows, kRowListGrowth);
        if (!results->rowList)
            return DBERR_MEMORY_ALLOC;
        if (answer == DBR_CANCEL || answer == DBR_STOP)
            rc = DBERR_STOPPED_BY_USER;
    }
    return rc;
}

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

namespace {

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

} // namespace

std::int32_t InsertMadeTableRow(SelectHandle *s, const unsigned char *row, std::uint32_t *recordNumber)
{
    if (recordNumber)
        *recordNumber = 0;
    TableHandle *made = s->resultsTable;
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    DatabaseHandle *db = s->database;
    std::vector<unsigned char> record(made->rowBufferWidth + 8, 0);
    std::vector<std::uint32_t> madeRefs;
    std::int32_t rc = DBSUCCESS;
    std::uint32_t n = std::min<std::uint32_t>(made->columnCount, static_cast<std::uint32_t>(ds->columnCount));
    for (std::uint32_t i = 0; i < n && rc == DBSUCCESS; ++i) {
        const TableColumn &mc = made->columns[i];
        const DSColumn &dc = ds->columns[i];
        std::uint32_t w = std::min(mc.byteWidth, dc.column->byteWidth);
        std::memcpy(record.data() + mc.rowOffset, row + dc.offset, w);
        if (!ct::isLong(mc.type))
            continue;
        std::uint32_t ref = 0;
        std::memcpy(&ref, row + dc.offset, 4);
        if (!ref)
            continue;
        TableHandle *source = FindPhysicalTable(dc.column->table);
        if (!source) {
            std::memset(record.data() + mc.rowOffset, 0, 4);
            continue;
        }
        std::uint32_t newRef = 0;
        if (mc.type == ct::CT_LONGVARBINARY) {
            void *block = nullptr;
            std::uint32_t length = 0;
            rc = LoadBinVardataItem(db, &source->vardata, ref, &block, &length);
            if (rc == DBSUCCESS && block)
                rc = WriteLongBinary(db, &made->vardata, &newRef, block);
            std::free(block);
        } else {
            char16_t *text = nullptr;
            rc = LoadVardataText(db, &source->vardata, ref, &text);
            if (rc == DBSUCCESS && text)
                rc = WriteLongText(db, &made->vardata, &newRef, text);
            std::free(text);
        }
        std::memcpy(record.data() + mc.rowOffset, &newRef, 4);
    }
    if (rc)
        return rc;
    std::uint32_t number = 0;
    if ((rc = AppendTableRecord(made, record.data(), &number)))
        return rc;
    for (std::uint32_t i = 0; i < made->columnCount; ++i) {
        TableColumn *c = &made->columns[i];
        if (!c->index)
            continue;
        if ((rc = AddColumnKey(made, c, record.data(), number))) {
            for (std::uint32_t k = 0; k < i; ++k)
                if (made->columns[k].index)
                    RemoveColumnKey(made, &made->columns[k], record.data(), number);
            DeleteTableRow(made, static_cast<std::int32_t>(number));
            return rc;
        }
    }
    ++s->storedRows;
    if (recordNumber)
        *recordNumber = number;
    return DBSUCCESS;
}

std::int32_t RunSelect(DatabaseHandle *db, TableHandle *base, const char16_t *columns, ExpressionHandle *expression,
                       void *join, std::int32_t flags, std::int32_t limit, SelectHandle **out, std::int32_t user)
{
    if (!out && !(flags & SELF_CALLBACK))
        return DBERR_NULL_HSELECT;
    if (out)
        *out = nullptr;
    if (limit == 0)
        limit = 1000;
    SelectHandle *s = nullptr;
    if (std::int32_t rc = AllocSelectHandle(db, base, columns, flags, expression, limit, &s, join))
        return rc;
    s->user = user;
    s->rowIdsInRows = true;
    auto fail = [&](std::int32_t rc) {
        FreeSelectHandle(s);
        return rc;
    };
    if ((s->options & SELF_CALLBACK) && makeColumnInfos(s))
        return fail(DBERR_MEMORY_ALLOC);
    TableHandle *results = s->resultsTable;
    RowIdRangeSet *candidates = NewRowIdRangeSet();
    if (!candidates)
        return fail(DBERR_MEMORY_ALLOC);
    FreeRowIdRangeSet(results->rowIdSet);
    results->rowIdSet = candidates;
    int mode = CANDIDATES_TO_TEST;
    // Collected without the limit: a limit counts live rows, not candidates.
    if (int rc = CollectIndexedRowIdRanges(base, s->expression, -1, candidates, &mode))
        return fail(rc);
    bool dynamic = (s->options & SELF_DYNAMIC) != 0;
    // An exact index answer holds live rows only; the whole table without a
    // condition may hold deleted records, so it is read.
    bool keepCandidates = dynamic && mode == CANDIDATES_EXACT && s->expression != nullptr;
    if (keepCandidates && s->limit != -1 && singleComparison(s->expression)) {
        // Cut an exact answer at the limit as the scan would have.
        std::int32_t keep = s->limit;
        std::int32_t n = RangeCount(candidates);
        RowIdRange *r = n ? RangesOf(candidates) : nullptr;
        std::int32_t i = 0;
        for (; i < n && keep > 0; ++i) {
            std::int32_t len = r[i].last - r[i].first + 1;
            if (len > keep) {
                r[i].last = r[i].first + keep - 1;
                keep = 0;
            } else {
                keep -= len;
            }
        }
        if (n)
            candidates->ranges->count = i;
    }
    if (!keepCandidates)
        if (std::int32_t rc = scanCandidateRows(s, candidates, mode))
            return fail(rc);
    // The join may be freed as soon as the select is made.
    s->join = nullptr;
    if (s->options & SELF_CALLBACK) {
        FreeSelectHandle(s);
        return DBSUCCESS;
    }
    results = s->resultsTable;
    if (out)
        *out = s;
    if (s->options & (SELF_SORTA | SELF_SORTD)) {
        SortSelectResults(s, nullptr, 0);
    } else if (results->kind == TABLE_KIND_VIEW &&
               ((s->options & (SELF_FAST | SELF_VERYFAST)) || (dynamic && !keepCandidates))) {
        RowIdRangeSet *set = results->rowIdSet;
        if (set && !set->rowIds) {
            ExpandRowIdRanges(set);
            ResetRowIdWalk(set);
            if (!set->rowIds) {
                if (out)
                    *out = nullptr;
                return fail(DBERR_MEMORY_ALLOC);
            }
        }
    }
    if ((s->options & SELF_DISTINCT) && (s->options & (SELF_MAKETABLE | SELF_DYNAMIC)))
        if (std::int32_t rc = FinishDistinct(s)) {
            if (out)
                *out = nullptr;
            return fail(rc);
        }
    noteOwnedResults(s);
    return DBSUCCESS;
}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

namespace {

// The base table of a table or select handle: 0, 1111, 1290 or 1071.
std::int32_t baseOfHandle(std::int32_t h, TableHandle **base, SelectHandle **source)
{
    *base = nullptr;
    *source = nullptr;
    if (h == 0)
        return DBERR_NULL_HTABLE;
    std::uint32_t word = 0;
    if (!handleFirstWord(h, word))
        return DBERR_INVALID_HTABLE;
    if (word == kTableSignature) {
        *base = static_cast<TableHandle *>(handleRecord(h));
        return DBSUCCESS;
    }
    if (word == kSelectSignature) {
        auto *s = static_cast<SelectHandle *>(handleRecord(h));
        if (s->dependent)
            return DBERR_RESULTS_IN_USE;
        if (!s->resultsTable || s->resultsTable->signature != kTableSignature)
            return DBERR_INVALID_HTABLE;
        *base = s->resultsTable;
        *source = s;
        return DBSUCCESS;
    }
    return DBERR_INVALID_HTABLE;
}

} // namespace

std::int32_t SelectRows(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                        std::int32_t flags, std::int32_t limit, std::int32_t *hselect, std::int32_t user)
{
    if (hselect)
        *hselect = 0;
    if (!columns)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *base = nullptr;
    SelectHandle *source = nullptr;
    if (std::int32_t rc = baseOfHandle(hTable, &base, &source))
        return rc;
    DatabaseHandle *db = base->database;
    if (!db)
        return DBERR_INVALID_HTABLE;
    query::ExpressionHandle *expression = nullptr;
    if (hexp) {
        if (checkHandleAs(hexp, HT_HEXP, expression))
            return DBERR_INVALID_HEXP;
        if (expression->table != base)
            return DBERR_UNMATCHED_TABLES;
        if (expression->termCount == 0)
            expression = nullptr;
        else if (int rc = ValidateExpression(expression))
            return rc;
    }
    JoinHandle *join = nullptr;
    if (hjoin) {
        if (checkHandleAs(hjoin, HT_HJOIN, join) || ValidateJoin(join))
            return DBERR_INVALID_HJOIN;
        if (join->baseTable != base)
            return DBERR_UNMATCHED_TABLES;
        if (flags & SELF_DYNAMIC)
            return DBERR_NO_DYNAMIC_JOINS;
    }
    if (!(db->securityFlags & DBSF_VIEW_DATA))
        return DBERR_NOT_PERMITTED;
    // A server table is selected by its server, and so is a view over one;
    // rows a server select handed over are selected here.
    bool server = remote::IsServerTable(base);
    bool serverView = remote::IsServerView(base);
    if ((server || serverView) && (flags & SELF_CALLBACK))
        return DBERR_NOT_SUPPORTED;
    flags &= ~(SELF_DROPTABLE | SELF_DROPBASE);
    if (flags & SELF_CALLBACK) {
        if (!IsApplicationEventProc(db))
            return DBERR_INVALID_EVENT_PROC;
        flags &= ~0xDF;
    }
    if (std::int32_t rc = AcquireTableLock(base, u'R', u'R'))
        return rc;
    if (join)
        if (std::int32_t rc = LockJoinTables(join)) {
            ReleaseTableLock(base);
            return rc;
        }
    SelectHandle *s = nullptr;
    std::int32_t rc = DBSUCCESS;
    if (server || serverView) {
        rc = hselect ? remote::SelectRowsRemote(base, serverView ? source : nullptr, columns, expression, join, flags,
                                                limit, user, &s)
                     : DBERR_NULL_HSELECT;
    } else {
        rc = RunSelect(db, base, columns, expression, join, flags, limit, hselect ? &s : nullptr, user);
    }
    if (rc == DBSUCCESS && s) {
        if (source && !serverView) {
            s->parent = source;
            source->dependent = s;
        }
        *hselect = handleOf(s);
    }
    if (join)
        UnlockJoinTables(join);
    ReleaseTableLock(base);
    return rc;
}

std::int32_t SelectFromResultsImpl(std::int32_t hselect, const char16_t *columns, std::int32_t hexp,
                                   std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *out,
                                   std::int32_t user)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (!columns || !out)
        return DBERR_NULL_PTR_PARAM;
    *out = 0;
    std::uint32_t word = 0;
    if (!handleFirstWord(hselect, word))
        return DBERR_INVALID_HSELECT;
    if (word != kSelectSignature && word != kTableSignature)
        return DBERR_INVALID_HSELECT;
    return SelectRows(hselect, columns, hexp, hjoin, flags, limit, out, user);
}

std::int32_t SelectFromResults(std::int32_t hselect, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                               std::int32_t flags, std::int32_t limit, std::int32_t *out)
{
    return SelectFromResultsImpl(hselect, columns, hexp, hjoin, flags, limit, out, 0);
}

std::int32_t k_select(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                      const char16_t *options, std::int32_t limit)
{
    std::int32_t flags = 0;
    for (const char16_t *p = options; p && *p && *p != u' ' && *p != u'\t' && *p != u'\r' && *p != u'\n'; ++p) {
        switch (*p) {
        case u'A': case u'a': flags |= SELF_SORTA; break;
        case u'D': case u'd': flags |= SELF_SORTD; break;
        case u'U': case u'u': flags |= SELF_DISTINCT; break;
        case u'M': case u'm': flags |= SELF_MAKETABLE; break;
        case u'Y': case u'y': flags |= SELF_DYNAMIC; break;
        case u'C': case u'c': flags |= SELF_CALLBACK; break;
        case u'F': case u'f': flags |= SELF_FAST; break;
        case u'V': case u'v': flags |= SELF_VERYFAST; break;
        default: break;
        }
    }
    std::int32_t h = 0;
    SelectRows(hTable, columns, hexp, hjoin, flags, limit, &h, 0);
    if (hexp)
        FreeExpression(hexp);
    return h;
}

std::int32_t FreeSelect(std::int32_t hselect)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    bool tableGone = false; // the release forgets a base table that went
    if (checkHandleAs(hselect, HT_HSELECT, s, &tableGone))
        return DBERR_INVALID_HSELECT;
    DatabaseHandle *db = s->database;
    if (databaseGone(s))
        return freeSelect(s, true, hselect);
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = freeSelect(s, false, hselect);
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t DropResultsTable(std::int32_t hselect)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    if (checkHandleAs(hselect, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    TableHandle *t = s->resultsTable;
    if (!t || t->signature != kTableSignature || t->kind != TABLE_KIND_DRIVER || !(s->options & SELF_MAKETABLE))
        return DBERR_NO_RESULTS_TABLE;
    DatabaseHandle *db = s->database;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    FreeRowSlotCache(s->cache, s);
    s->cache = nullptr;
    ReleaseTableLock(t);
    FreeRowIdRangeSet(t->rowIdSet);
    t->rowIdSet = nullptr;
    if (t->resultsDataSet) {
        FreeDataSet(t->resultsDataSet);
        t->resultsDataSet = nullptr;
    }
    bool server = (s->options & SELECT_SERVER_COUNTERPART) != 0;
    std::int32_t rc = server ? remote::DropRemoteResultsTable(s) : DBSUCCESS;
    if (rc == DBSUCCESS)
        rc = DestroyTable(db, t, 0);
    if (rc == DBSUCCESS) {
        // A grouped select stores through a data set over the made table itself.
        if (auto *ds = static_cast<DataSetHandle *>(s->storeDataSet); ds && ds->table == t)
            ds->table = nullptr;
        s->resultsTable = nullptr;
        noteOwnedResults(s);
        delete s->madeRowIds;
        s->madeRowIds = nullptr;
        if (!server)
            db->flags |= DBF_CATALOG_CHANGED;
    } else {
        AcquireTableLock(t, u'W', u'N');
        AllocDS(t, u"*", nullptr, false, &t->resultsDataSet);
        noteOwnedResults(s);
    }
    std::int32_t unlock = UnlockCatalog(db);
    return rc ? rc : unlock;
}

} // namespace karstx::ops
