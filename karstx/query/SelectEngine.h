#pragma once
// The select engine: select records and their results tables (made tables,
// results views over the base table, memory tables of row copies), the
// scan of candidate rows, the release of selects and of their chains.
#include <cstdint>
#include <vector>

#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/ConditionExpression.h"
#include "karstx/query/QueryRecords.h"

namespace karstx::query {

using karstx::DataSetHandle;
using karstx::DSColumn;

// Select options beyond KarstSelectOptions.
enum : std::int32_t {
    SELECT_KEPT_OPTIONS = 0x2FF,
    SELF_NOCASE_FLAG = 0x200,
    SELECT_SERVER_COUNTERPART = 0x1000,
    SELECT_DROP_BASE = 0x2000,
};

// The record of DBM_SELECT_LIMIT and DBM_SELECT_ROW.
struct SelectEventInfo {
    std::uint32_t table;
    std::int32_t rowCount;
    char16_t tableName[32];
    std::int32_t user;
    std::uint32_t select;
    std::int32_t columnCount;
    void *columnInfos;
};

// Read-only cache of results rows of made tables and views, by row offset.
struct RowSlot {
    std::int32_t offset; // -1 when empty
    std::int32_t pins;
    bool dirty;
    RowSlot *prev;
    RowSlot *next;
    unsigned char *row;
};
struct RowSlotCache {
    RowSlot *slots;
    unsigned char *block;
    std::int32_t slotCount;
    std::int32_t slotSize;
    RowSlot *head;
    RowSlot *tail;
    std::int32_t (*load)(SelectHandle *select, std::int32_t offset, void *row);
    std::int32_t (*writeBack)(SelectHandle *select, std::int32_t offset, const void *row);
    std::int32_t (*drop)(SelectHandle *select, std::int32_t offset, void *row);
};
RowSlotCache *CreateRowSlotCache(std::int32_t slotCount, std::int32_t slotSize);
// The slot of a row offset (loaded on a miss) and the load's code.
std::int32_t PinRowSlot(RowSlotCache *cache, SelectHandle *select, std::int32_t offset, RowSlot **slot);
std::int32_t UnpinRowSlot(RowSlotCache *cache, SelectHandle *select, RowSlot *slot, bool write);
std::int32_t FlushRowSlotCache(RowSlotCache *cache, SelectHandle *select);
void FreeRowSlotCache(RowSlotCache *cache, SelectHandle *select);

// Installs the select engine's hooks into the table-access dispatch (done
// once, by the first select).
void InstallSelectHooks();

bool IsApplicationEventProc(const DatabaseHandle *db);
// The results data set of a select (the data set the readers use).
inline DataSetHandle *ResultsDataSetOf(const SelectHandle *select)
{
    return select && select->resultsTable ? select->resultsTable->resultsDataSet : nullptr;
}
// The live select record behind a handle, or null.
SelectHandle *SelectOfHandle(std::int32_t hselect);

// SQL cursors: a select named "cursor" and a free number at the head of
// its database's cursor list, and taken out of it again.
std::int32_t AssignSelectCursorName(DatabaseHandle *db, SelectHandle *select);
void UnlinkSelectCursor(DatabaseHandle *db, SelectHandle *select);

std::int32_t AllocSelectHandle(DatabaseHandle *db, TableHandle *base, const char16_t *columns, std::int32_t options,
                               ExpressionHandle *expression, std::int32_t limit, SelectHandle **out, void *join);
std::int32_t FreeSelectHandle(SelectHandle *select);
std::int32_t RunSelect(DatabaseHandle *db, TableHandle *base, const char16_t *columns, ExpressionHandle *expression,
                       void *join, std::int32_t flags, std::int32_t limit, SelectHandle **out, std::int32_t user);
std::int32_t DestroyResultsTable(TableHandle *table);
// Frees the row copies of a results table's row list and the list itself.
void FreeTableRowList(TableHandle *table);
// Appends a row to a select's made table; the new record's number goes to
// recordNumber when given.
std::int32_t InsertMadeTableRow(SelectHandle *select, const unsigned char *row, std::uint32_t *recordNumber = nullptr);

// A memory results row stored by the select engine keeps the row id of its
// base row after the row's bytes, at this offset.
inline std::size_t MemoryRowIdOffset(std::size_t rowWidth) { return (rowWidth + 3) / 4 * 4; }

// The results row at a 0-based offset: in place for memory tables, else a
// pinned cache slot (release with ReleaseResultRow). 1099 when absent.
std::int32_t GetResultRow(SelectHandle *select, std::int32_t offset, const unsigned char **row, RowSlot **slot);
void ReleaseResultRow(SelectHandle *select, RowSlot *slot);
std::int32_t ResultRowCount(SelectHandle *select);

// One key of a sort: a copy of the column's descriptor, the offset of its
// value in the rows compared, and its direction.
struct SortKey {
    TableColumn column;
    std::int32_t offset;
    bool ascending;
};

// Row comparison of two rows key by key: -1, 0 or +1 (long texts read from
// longTextTable); floatMargins: reals closer than a margin are equal.
int CompareRowsByKeys(TableHandle *longTextTable, const SortKey *keys, std::int32_t keyCount, const unsigned char *a,
                      const unsigned char *b, bool caseSensitive, bool floatMargins);

// The rows a scan stored so far, by their bytes, for SELF_DISTINCT.
struct RowBytesIndex;
// Copies the base table's columns of a base row into the select's data-set row.
void CopyBaseColumns(SelectHandle *select, const unsigned char *baseRow);
// Stores a copy of the select's data-set row (made table or row list) with
// the base row id: 0, 1023 (a duplicate), 1119 (stop answer) or a failure.
std::int32_t StoreDataSetRow(SelectHandle *select, std::int32_t baseRowId, RowBytesIndex *distinct);

// A select over base whose results have the given columns (names, types,
// widths and decimals): a memory table, or a made table with SELF_MAKETABLE.
// Its data set covers all the results columns.
std::int32_t AllocColumnsSelect(DatabaseHandle *db, TableHandle *base, const std::vector<TableColumn> &columns,
                                std::int32_t options, SelectHandle **out);

// Sorting entries used by the select engine.
std::int32_t SortSelectResults(SelectHandle *select, const SortKey *keys, std::int32_t keyCount);
std::int32_t FinishDistinct(SelectHandle *select);
std::int32_t SortResultsLocal(SelectHandle *select, const char16_t *columns, std::int32_t options);
// How long a sort waits for the results table's or the database's semaphore
// (60 s); returns the wait it replaces. Tests shorten it.
std::uint32_t SetSortLockWait(std::uint32_t milliseconds);

} // namespace karstx::query

namespace karstx::ops {
// One results value for the SQL layer's copies: column by name, number or
// "#n"; with a buffer the value (long values loaded, texts terminated) and
// in byteCount the bytes given back; without one the bytes it needs.
std::int32_t FetchResultColumn(std::int32_t hselect, std::int32_t rowOffset, const char16_t *column, void *buffer,
                               std::int32_t *byteCount, bool trim);
std::int32_t SelectFromResults(std::int32_t hselect, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                               std::int32_t flags, std::int32_t limit, std::int32_t *out);
std::int32_t SelectFromResultsImpl(std::int32_t hselect, const char16_t *columns, std::int32_t hexp,
                                   std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *out,
                                   std::int32_t user);
} // namespace karstx::ops
