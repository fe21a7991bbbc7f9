#pragma once
// Row-level dispatch over the three kinds of table: driver tables through
// the bound driver, results views through their row-id set over another
// table, and engine memory tables through their list of row buffers.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "karstx/core/base/KarstNames.h"
#include "records/KarstRecords.h"

namespace karstx {

struct RowIdRange {
    std::int32_t first; // inclusive, 1-based
    std::int32_t last;
};

struct RowIdRangeSet {
    std::int32_t cursorRange; // -1 before the first step
    std::int32_t cursorRow;   // -1 before the first step
    DynArray *ranges;         // RowIdRange elements
    DynArray *rowIds;         // optional explicit list of int32 row ids
};

// A set with an empty range list (growth step given) and no explicit list.
RowIdRangeSet *AllocRowIdRangeSet(std::int32_t growth);
void FreeRowIdRangeSet(RowIdRangeSet *set);
// A set given back lately whose empty range array has this capacity and
// growth, as new; null when none is kept.
RowIdRangeSet *TakeKeptRowIdRangeSet(std::int32_t capacity, std::int32_t growth);
// An empty explicit list of row ids (4-byte items), the thread's last one
// given back when it held capacity ids and never grew.
DynArray *NewRowIdList(std::int32_t capacity, std::int32_t growth);
std::int32_t AddRowIdRange(RowIdRangeSet *set, std::int32_t first, std::int32_t last); // 0 or 1094
void ResetRowIdWalk(RowIdRangeSet *set);
// One step of the walk: the next row id, or -1 at the end.
std::int32_t NextRowIdInSet(RowIdRangeSet *set, std::int32_t *rowId);
std::int32_t RowIdSetCount(const RowIdRangeSet *set);

// Engine memory tables keep heap rows (std::malloc) in a list of pointers.
std::int32_t AppendMemoryRow(TableHandle *table, const void *row); // takes a copy; 0 or 1094

// Room for any row ReadTableRow gives of the table: the row buffer or the
// record, whichever is wider, with slack for the driver's terminator.
inline std::size_t RowReadBufferSize(const TableHandle *table)
{
    return std::max<std::size_t>({table->rowBufferWidth, table->recordLength, 8}) + 16;
}
std::int32_t ReadTableRow(TableHandle *table, std::int32_t row, void *buffer);
std::int32_t AppendTableRecord(TableHandle *table, const void *buffer, std::uint32_t *recordNumber);
std::int32_t WriteTableRecord(TableHandle *table, std::uint32_t recordNumber, const void *buffer);
std::int32_t DeleteTableRow(TableHandle *table, std::int32_t row);
std::int32_t PackTableFile(TableHandle *table, std::int32_t option);
std::int32_t RecallTableRecord(TableHandle *table, std::uint32_t record);
std::int32_t QueryTableRowCount(TableHandle *table, std::uint32_t *count);
std::int32_t AcquireTableLock(TableHandle *table, char16_t access, char16_t share);
std::int32_t ReleaseTableLock(TableHandle *table);
std::int32_t LockStorageSemaphore(TableHandle *table);
std::int32_t UnlockStorageSemaphore(TableHandle *table);

TableHandle *FindPhysicalTable(TableHandle *table);
TableHandle *FindStorageTable(TableHandle *table);
std::int32_t CloseIdleTableFiles(TableHandle *table);
std::int32_t QueryWidestColumnWidth(const TableHandle *table);
// Table handles; a select handle is answered by the select engine's hook.
std::int32_t QueryWidestColumn(std::int32_t handle, std::int32_t *width);
void RecalcTableOffsets(DatabaseHandle *db);
// Inline: a data set's offsets are laid out at every select.
inline std::uint32_t AlignUp(std::uint32_t value, std::uint32_t naturalSize, std::uint32_t alignment)
{
    if (value == 0 || naturalSize <= 1)
        return value;
    std::uint32_t step = naturalSize < alignment ? naturalSize : alignment;
    if (step <= 1)
        return value;
    return (value + step - 1) / step * step;
}

// Parts of the query engine that join the dispatch.
struct TableAccessHooks {
    // Copies storage row (0-based rowIndex of storage) into the view's
    // data-set layout: 0, 1117 or a failure.
    std::int32_t (*readViewRow)(TableHandle *view, TableHandle *storage, std::int32_t rowIndex, void *buffer) = nullptr;
    // The results table of a select handle, or null.
    TableHandle *(*selectResultsTable)(std::int32_t hselect) = nullptr;
};
void SetTableAccessHooks(const TableAccessHooks &hooks);

} // namespace karstx
