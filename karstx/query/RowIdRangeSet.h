#pragma once
// Sets of 1-based row ids kept as sorted, disjoint ranges, with an optional
// explicit list that fixes the walk order, and their algebra.
#include <cstdint>

#include "karstx/core/base/KarstTableAccess.h"

namespace karstx::query {

using karstx::AllocDynArray;
using karstx::AppendDynArrayItem;
using karstx::DynArray;
using karstx::FreeDynArray;
using karstx::FreeRowIdRangeSet;
using karstx::RemoveDynArrayItem;
using karstx::RowIdRange;
using karstx::RowIdRangeSet;
using karstx::RowIdSetCount;

void ClearDynArray(DynArray *array);
// The core's array maker under the name the query code uses.
inline DynArray *NewDynArray(std::int32_t elementSize, std::int32_t capacity, std::int32_t growth)
{
    return AllocDynArray(elementSize, capacity, growth);
}

// An empty set: a small range array growing by 1024, walk -1/-1, no explicit list.
RowIdRangeSet *NewRowIdRangeSet();
// Walk -1/-1, explicit list and ranges emptied (arrays kept).
void ResetRowIdRangeSet(RowIdRangeSet *set);

inline RowIdRange *RangesOf(const RowIdRangeSet *set)
{
    return reinterpret_cast<RowIdRange *>(set->ranges->items);
}
inline std::int32_t RangeCount(const RowIdRangeSet *set) { return set->ranges ? set->ranges->count : 0; }
int AppendRowIdRange(RowIdRangeSet *set, std::int32_t first, std::int32_t last);

void NormalizeRowIdRanges(RowIdRangeSet *set);
void ReplaceRowIdRanges(RowIdRangeSet *destination, const RowIdRangeSet *source);
int RemoveRowIdFromRanges(RowIdRangeSet *set, std::int32_t rowId);
void RemoveRangeFromRanges(RowIdRangeSet *set, RowIdRange range);
void ComplementRowIdRanges(const RowIdRangeSet *whole, const RowIdRangeSet *removed, RowIdRangeSet *out);

int CompareRowIdRanges(const RowIdRange &a, const RowIdRange &b);
int ContainsRowIdRange(const RowIdRange &outer, const RowIdRange &inner);
int MergeOverlappingRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out);
int JoinAdjacentRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out);
int IntersectRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out);

void ExpandRowIdRanges(RowIdRangeSet *set);
void FreeRowIdArray(RowIdRangeSet *set);
int DynArrayHoldsBytes(const DynArray *array, const void *bytes, std::int32_t length);

// One step of the walk: the next row id, or -1 at the end.
std::int32_t NextRowIdInSet(RowIdRangeSet *set);

// Adds one row as an index scan does: into the first range that holds or
// touches it (absorbing later ranges it then reaches), else as a new range;
// also onto the explicit list when there is one.
void AddScannedRowId(RowIdRangeSet *set, std::int32_t rowId);

} // namespace karstx::query
