// The run of a select: the scan of its candidate rows and the store of its result rows.
#include "karstx/query/SelectEngine.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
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

// Rows of a memory results table by their bytes, for the distinct step.
struct RowBytesIndex {
    std::unordered_multimap<std::size_t, std::int32_t> byHash;
    std::size_t width = 0;
    static std::size_t hashOf(const unsigned char *row, std::size_t width)
    {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char *>(row), width));
    }
    // 0 or 1023 (the list holds the row), or the failed read of a row.
    std::int32_t holds(DynArray *list, const unsigned char *row) const
    {
        auto range = byHash.equal_range(hashOf(row, width));
        for (auto it = range.first; it != range.second; ++it) {
            const unsigned char *held = nullptr;
            if (std::int32_t rc = ListedRowBytes(list, it->second, &held))
                return rc;
            if (held && std::memcmp(held, row, width) == 0)
                return DBERR_DUPLICATE_ACTION;
        }
        return DBSUCCESS;
    }
};

namespace {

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
    if (distinct && !made && results->rowList)
        if (std::int32_t rc = distinct->holds(results->rowList, ds->rowBuffer))
            return rc;
    std::size_t idAt = MemoryRowIdOffset(width);
    // A memory table's rows lie together in its list's blocks, those past
    // the memory bound in its file.
    void *entry = nullptr;
    auto *copy = static_cast<unsigned char *>(made ? std::malloc(idAt + sizeof(std::int32_t))
                                                   : NewHeldRow(results->rowList, idAt + sizeof(std::int32_t), &entry));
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
    } else if (AppendDynArrayItem(results->rowList, &entry)) {
        FreeListedRow(results->rowList, entry);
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
