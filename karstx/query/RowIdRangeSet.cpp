/*
 * Builds, edits and combines row id sets held as arrays of first/last ranges, both ends inclusive.
 * Plain appends take ranges in any order; normalizing sorts them and joins those that overlap or
 * touch, which the range removal and complement code does before it finishes. Range edits work on
 * the range array and leave the optional explicit id list alone, apart from the scan insert, which
 * adds to both, and the expansion, which builds the list from the ranges. Sums that could pass the
 * 32-bit limit, such as last + 1 in the adjacency tests, are done in 64 bits.
 */
#include "karstx/query/RowIdRangeSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace karstx::query {

// Zeroes the whole capacity, not just the items in use, so stale items past the count are wiped
// too. The buffer stays allocated for reuse.
void ClearDynArray(DynArray *array)
{
    if (!array)
        return;
    array->count = 0;
    // Both factors are widened before multiplying, so a large array does not overflow a 32-bit
    // product.
    std::memset(array->items, 0, static_cast<std::size_t>(array->capacity) * static_cast<std::size_t>(array->elementSize));
}

// Most sets hold a range or two (a lookup, a range select): the range array
// starts small and then grows by 1024 ranges at a time.
constexpr std::int32_t kFirstRanges = 4;
constexpr std::int32_t kRangeGrowth = 1024;

RowIdRangeSet *NewRowIdRangeSet()
{
    // A kept set is handed out before anything is allocated; the two sizes tell the core what kind
    // of range array the caller expects.
    if (RowIdRangeSet *kept = TakeKeptRowIdRangeSet(kFirstRanges, kRangeGrowth))
        return kept;
    auto *set = static_cast<RowIdRangeSet *>(ZeroedAlloc(1, sizeof(RowIdRangeSet)));
    // No array is requested when the set itself could not be allocated, so the one null test below
    // covers both failures, and freeing a null set does nothing.
    DynArray *ranges = set ? AllocDynArray(sizeof(RowIdRange), kFirstRanges, kRangeGrowth) : nullptr;
    if (!ranges) {
        std::free(set);
        return nullptr;
    }
    set->ranges = ranges;
    set->cursorRange = set->cursorRow = -1;
    return set;
}

void ResetRowIdRangeSet(RowIdRangeSet *set)
{
    set->cursorRange = -1;
    set->cursorRow = -1;
    if (set->rowIds)
        set->rowIds->count = 0;
    if (set->ranges)
        set->ranges->count = 0;
}

// Returns nonzero on failure. The range goes to the end as given, without sorting or joining, so
// callers that need disjoint ranges normalize afterwards. The array is created here if the set has
// none.
int AppendRowIdRange(RowIdRangeSet *set, std::int32_t first, std::int32_t last)
{
    if (!set->ranges && !(set->ranges = AllocDynArray(sizeof(RowIdRange), kFirstRanges, kRangeGrowth)))
        return 1;
    RowIdRange r{first, last};
    return AppendDynArrayItem(set->ranges, &r);
}

// Orders by first, then by last. It compares rather than subtracts, so distant ids cannot
// overflow.
int CompareRowIdRanges(const RowIdRange &a, const RowIdRange &b)
{
    if (a.first != b.first)
        return a.first < b.first ? -1 : 1;
    if (a.last != b.last)
        return a.last < b.last ? -1 : 1;
    return 0;
}

// Both ends are inclusive, so a range contains itself.
int ContainsRowIdRange(const RowIdRange &outer, const RowIdRange &inner)
{
    return inner.first >= outer.first && inner.last <= outer.last;
}

static void Order(RowIdRange &a, RowIdRange &b)
{
    if (CompareRowIdRanges(a, b) > 0)
        std::swap(a, b);
}

// The ranges come by value, so ordering them leaves the caller's copies alone. Ranges that merely
// touch, such as {1, 4} and {5, 8}, give 0 here and leave out unwritten; JoinAdjacentRowIdRanges
// takes those.
int MergeOverlappingRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out)
{
    Order(a, b);
    if (b.first >= a.first && b.first <= a.last) {
        *out = {a.first, b.last};
        return 1;
    }
    return 0;
}

// {1, 4} and {5, 8} join to {1, 8}, while {1, 4} and {6, 8} give 0 and leave out unwritten.
int JoinAdjacentRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out)
{
    Order(a, b);
    if (static_cast<std::int64_t>(a.last) + 1 == b.first) {
        *out = {a.first, b.last};
        return 1;
    }
    return 0;
}

// Once ordered, b has the larger first, so the common part starts there: {1, 6} and {4, 9} give
// {4, 6}.
int IntersectRowIdRanges(RowIdRange a, RowIdRange b, RowIdRange *out)
{
    Order(a, b);
    if (b.first <= a.last) {
        *out = {b.first, std::min(a.last, b.last)};
        return 1;
    }
    return 0;
}

namespace {

// Many ranges over a span not much wider (the rows of an index scan, in
// key order): one bit a row over the span gives the same maximal runs as
// the sort and merge below, in order, without the sort. False when it does
// not apply; the ranges are then as they were.
bool NormalizeByBitmap(RowIdRange *r, std::int32_t n, std::int32_t *kept)
{
    if (n < 64)
        return false;
    std::int64_t lo = r[0].first, hi = r[0].last, covered = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // A range with first above last has no valid bit span, so such input is left to the sort.
        if (r[i].first > r[i].last)
            return false;
        lo = std::min<std::int64_t>(lo, r[i].first);
        hi = std::max<std::int64_t>(hi, r[i].last);
        covered += std::int64_t(r[i].last) - r[i].first + 1;
    }
    const std::int64_t span = hi - lo + 1;
    const std::uint64_t words = std::uint64_t(span + 63) / 64;
    // Limits the cost: at most four words, or 256 rows of span, per range, and overlaps that cover
    // the span no more than twice. With 64 ranges the span can reach 16384 rows.
    if (words > 4 * std::uint64_t(n) || covered > 2 * span)
        return false;
    std::vector<std::uint64_t> bits;
    try {
        bits.assign(words, 0);
    } catch (const std::bad_alloc &) {
        // Nothing has been written to r yet, so running out of memory just falls back to sorting.
        return false;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint64_t a = std::uint64_t(r[i].first - lo), b = std::uint64_t(r[i].last - lo);
        if (a == b) {
            bits[a / 64] |= std::uint64_t(1) << (a % 64);
            continue;
        }
        // Fills bits a to b word by word, trimming the first and last word. With lo 10, the range
        // {12, 13} becomes bits 2 and 3, mask 1100 in binary.
        for (std::uint64_t w = a / 64; w <= b / 64; ++w) {
            std::uint64_t mask = ~std::uint64_t(0);
            if (w == a / 64)
                mask &= ~std::uint64_t(0) << (a % 64);
            // When b is the top bit of its word no trimming is needed, and the shift would be by
            // 64, which is undefined.
            if (w == b / 64 && b % 64 != 63)
                mask &= (std::uint64_t(1) << (b % 64 + 1)) - 1;
            bits[w] |= mask;
        }
    }
    // From here r is overwritten. Each run holds at least one input range, so there are never more
    // runs than the n slots.
    std::int32_t out = 0;
    bool in = false;
    std::int64_t start = 0;
    for (std::uint64_t w = 0; w < words; ++w) {
        const std::uint64_t x = bits[w];
        // A word that cannot change the state, empty outside a run or full inside one, is skipped
        // whole.
        if ((!in && x == 0) || (in && x == ~std::uint64_t(0)))
            continue;
        unsigned pos = 0;
        while (pos < 64) {
            // Looks for the next set bit outside a run and the next clear bit inside one. For bits
            // 1100 and lo 10, a run starts at bit 2 (row 12) and ends before bit 4, giving {12,
            // 13}.
            const std::uint64_t y = (in ? ~x : x) >> pos;
            if (y == 0)
                break;
            pos += unsigned(__builtin_ctzll(y));
            const std::int64_t at = lo + std::int64_t(w * 64 + pos);
            if (in)
                r[out++] = {static_cast<std::int32_t>(start), static_cast<std::int32_t>(at - 1)};
            else
                start = at;
            in = !in;
        }
    }
    // A run reaching the top bit of the last word meets no clear bit, so it is closed here at hi.
    if (in)
        r[out++] = {static_cast<std::int32_t>(start), static_cast<std::int32_t>(hi)};
    *kept = out;
    return true;
}

} // namespace

void NormalizeRowIdRanges(RowIdRangeSet *set)
{
    if (!set->ranges || set->ranges->count < 2)
        return;
    RowIdRange *r = RangesOf(set);
    std::int32_t n = set->ranges->count;
    // CompareRowIdRanges's order, compared in place: an index scan hands
    // over its row ids in key order, and this sort is a large share of a big
    // update's or delete's processor time
    auto before = [](const RowIdRange &a, const RowIdRange &b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    };
    // Sorted input goes straight to the merge, which is linear. The bitmap is tried just for
    // unsorted input, where it saves a sort.
    if (!std::is_sorted(r, r + n, before)) {
        if (std::int32_t runs = 0; NormalizeByBitmap(r, n, &runs)) {
            set->ranges->count = runs;
            return;
        }
        std::sort(r, r + n, before);
    }
    // In this order a range never lies before the one it follows, so the
    // containment, overlap and adjacency tests need no swap.
    std::int32_t kept = 0;
    // r[0] to r[kept] are already joined, and kept stays below i, so no unread range is
    // overwritten. {1, 5}, {2, 3}, {6, 9}, {12, 12} become {1, 9}, {12, 12}.
    for (std::int32_t i = 1; i < n; ++i) {
        RowIdRange &prev = r[kept];
        const RowIdRange cur = r[i];
        if (cur.first >= prev.first && cur.last <= prev.last)
            continue;
        // Contained ranges were skipped above, so here cur.last lies beyond prev.last and can
        // replace it.
        if ((cur.first >= prev.first && cur.first <= prev.last) ||
            static_cast<std::int64_t>(prev.last) + 1 == cur.first) {
            prev.last = cur.last;
            continue;
        }
        r[++kept] = cur;
    }
    set->ranges->count = kept + 1;
}

// The two sets must differ, because the destination is emptied before the source is read. The
// destination's walk and explicit list are reset as well.
void ReplaceRowIdRanges(RowIdRangeSet *destination, const RowIdRangeSet *source)
{
    ResetRowIdRangeSet(destination);
    for (std::int32_t i = 0; i < RangeCount(source); ++i)
        AppendRowIdRange(destination, RangesOf(source)[i].first, RangesOf(source)[i].last);
}

// Returns 0 when the row was found and 1 when no range holds it. It stops at the first range
// holding the row, which is enough when ranges are disjoint.
int RemoveRowIdFromRanges(RowIdRangeSet *set, std::int32_t rowId)
{
    for (std::int32_t i = 0; i < RangeCount(set); ++i) {
        RowIdRange &r = RangesOf(set)[i];
        if (rowId < r.first || rowId > r.last)
            continue;
        if (rowId == r.first) {
            ++r.first;
        } else if (rowId == r.last) {
            --r.last;
        } else {
            // Taking 5 from {1, 9} leaves {1, 4} here and appends {6, 9} after all other ranges.
            // The old end is saved and r is changed before the append, which can move the items.
            std::int32_t oldLast = r.last;
            r.last = rowId - 1;
            AppendRowIdRange(set, rowId + 1, oldLast);
        }
        // Reads the range again instead of using r. A one-row range {5, 5} has become {6, 5} and
        // is dropped.
        if (RangesOf(set)[i].last < RangesOf(set)[i].first)
            RemoveDynArrayItem(set->ranges, i);
        return 0;
    }
    return 1;
}

void RemoveRangeFromRanges(RowIdRangeSet *set, RowIdRange range)
{
    // Cut the range out of every range it meets, keeping what lies outside it.
    std::int32_t n = RangeCount(set);
    // The count is fixed beforehand: tails appended in the loop already lie outside the cut and
    // need no visit.
    for (std::int32_t i = 0; i < n; ++i) {
        RowIdRange &r = RangesOf(set)[i];
        if (range.last < r.first || range.first > r.last)
            continue;
        std::int32_t first = r.first, last = r.last;
        bool left = first < range.first, right = last > range.last;
        // {1, 10} less {4, 6} becomes {1, 3} plus an appended {7, 10}. The -1 and +1 cannot
        // overflow, since each is computed when a row is known to lie beyond that end.
        if (left && right) {
            r.last = range.first - 1;
            AppendRowIdRange(set, range.last + 1, last);
        } else if (left) {
            r.last = range.first - 1;
        } else if (right) {
            r.first = range.last + 1;
        } else {
            r.last = r.first - 1; // emptied; dropped below
        }
    }
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < RangeCount(set); ++i)
        if (RangesOf(set)[i].last >= RangesOf(set)[i].first)
            RangesOf(set)[kept++] = RangesOf(set)[i];
    set->ranges->count = kept;
    NormalizeRowIdRanges(set);
}

// Works on a private copy and writes out last, so out may be the same set as whole or removed. If
// the copy cannot be allocated, out stays as it was.
void ComplementRowIdRanges(const RowIdRangeSet *whole, const RowIdRangeSet *removed, RowIdRangeSet *out)
{
    RowIdRangeSet *work = NewRowIdRangeSet();
    if (!work)
        return;
    ReplaceRowIdRanges(work, whole);
    NormalizeRowIdRanges(work);
    for (std::int32_t i = 0; i < RangeCount(removed); ++i)
        RemoveRangeFromRanges(work, RangesOf(removed)[i]);
    ReplaceRowIdRanges(out, work);
    NormalizeRowIdRanges(out);
    FreeRowIdRangeSet(work);
}

void FreeRowIdArray(RowIdRangeSet *set)
{
    FreeDynArray(set->rowIds);
    // ExpandRowIdRanges does nothing while this pointer is set, so clearing it lets the list be
    // built again.
    set->rowIds = nullptr;
}

std::int32_t NextRowIdInSet(RowIdRangeSet *set)
{
    // The qualifier picks the core's two-argument function, which this one hides inside the
    // namespace.
    return karstx::NextRowIdInSet(set, nullptr);
}

// Writes out the rows of the ranges one by one in range order. An existing list is kept as it is.
void ExpandRowIdRanges(RowIdRangeSet *set)
{
    if (!set->ranges || set->rowIds)
        return;
    std::int64_t n = 0;
    for (std::int32_t i = 0; i < RangeCount(set); ++i)
        n += static_cast<std::int64_t>(RangesOf(set)[i].last) - RangesOf(set)[i].first + 1;
    // The capacity asked for below is n + 1, which must still fit in 32 bits. The spare slot also
    // keeps it above zero for an empty set.
    if (n >= 0x7FFFFFFF)
        return;
    set->rowIds = AllocDynArray(sizeof(std::int32_t), static_cast<std::int32_t>(n + 1), 512);
    if (!set->rowIds)
        return;
    for (std::int32_t i = 0; i < RangeCount(set); ++i)
        for (std::int64_t id = RangesOf(set)[i].first; id <= RangesOf(set)[i].last; ++id) {
            auto v = static_cast<std::int32_t>(id);
            AppendDynArrayItem(set->rowIds, &v);
        }
    // Leaves both cursors at the counts, past the last range and the last listed row.
    set->cursorRange = RangeCount(set);
    set->cursorRow = set->rowIds->count;
}

// The array holds pointers, and each non-null one must lead to at least length readable bytes. The
// first byte is compared before memcmp to pass over most mismatches cheaply.
int DynArrayHoldsBytes(const DynArray *array, const void *bytes, std::int32_t length)
{
    if (!array || length <= 0)
        return 0;
    auto *wanted = static_cast<const std::uint8_t *>(bytes);
    auto *items = reinterpret_cast<const std::uint8_t *const *>(array->items);
    for (std::int32_t i = 0; i < array->count; ++i)
        if (items[i] && items[i][0] == wanted[0] && std::memcmp(items[i], wanted, static_cast<std::size_t>(length)) == 0)
            return 1;
    return 0;
}

void AddScannedRowId(RowIdRangeSet *set, std::int32_t rowId)
{
    bool placed = false;
    for (std::int32_t i = 0; i < RangeCount(set) && !placed; ++i) {
        RowIdRange &r = RangesOf(set)[i];
        if (rowId >= r.first && rowId <= r.last) {
            placed = true;
        } else if (static_cast<std::int64_t>(rowId) == static_cast<std::int64_t>(r.last) + 1
                   || static_cast<std::int64_t>(rowId) + 1 == r.first) {
            if (rowId < r.first)
                r.first = rowId;
            else
                r.last = rowId;
            // Growing a range can close a gap. With {1, 3} and {5, 7}, row 4 makes {1, 4}, which
            // now touches {5, 7}, so they become {1, 7} and the second is removed. j stays put
            // after a removal, as the next range moves into its slot.
            for (std::int32_t j = i + 1; j < RangeCount(set);) {
                RowIdRange &o = RangesOf(set)[j];
                RowIdRange &cur = RangesOf(set)[i];
                if (static_cast<std::int64_t>(o.first) <= static_cast<std::int64_t>(cur.last) + 1
                    && static_cast<std::int64_t>(o.last) + 1 >= cur.first) {
                    cur.first = std::min(cur.first, o.first);
                    cur.last = std::max(cur.last, o.last);
                    RemoveDynArrayItem(set->ranges, j);
                } else {
                    ++j;
                }
            }
            placed = true;
        }
    }
    if (!placed)
        AppendRowIdRange(set, rowId, rowId);
    // The list takes the row even when a range already held it.
    if (set->rowIds)
        AppendDynArrayItem(set->rowIds, &rowId);
}

} // namespace karstx::query
