/*
 * Drives row reads, deletes, counts and id walks over table records that are mostly assembled by
 * hand. Tables pairs a memory table, whose row n holds the value n, with a view that picks ids
 * through a range set, so a value read through the view tells which id that view row stands for.
 * The tests fill the set, delete through the view, then check both the ranges left behind and the
 * renumbered rows. Later tests turn to the walk position kept in the set, the reuse of explicit id
 * lists, and the links from a view down to its base table.
 */
#include "LockFixture.h"

#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace karstx;

namespace {

// An engine memory table of int32 rows and a results view over it.
struct Tables {
    std::unique_ptr<TableHandle> memory = std::make_unique<TableHandle>();
    std::unique_ptr<TableHandle> view = std::make_unique<TableHandle>();
    explicit Tables(int rows)
    {
        std::memset(memory.get(), 0, sizeof(TableHandle));
        std::memset(view.get(), 0, sizeof(TableHandle));
        memory->kind = TABLE_KIND_MEMORY;
        // One int32 per row, the size of the v that the append below and the reads in the tests
        // pass by address.
        memory->rowBufferWidth = 4;
        for (std::int32_t v = 1; v <= rows; ++v)
            EXPECT_EQ(AppendMemoryRow(memory.get(), &v), 0);
        view->kind = TABLE_KIND_VIEW;
        view->baseTable = memory.get();
        view->rowBufferWidth = 4;
        view->resultsRowWidth = 4;
        view->rowIdSet = AllocRowIdRangeSet(4);
    }
    ~Tables()
    {
        FreeRowIdRangeSet(view->rowIdSet);
        // Each slot points to a row buffer allocated on its own, so the rows go before the array
        // that lists them. A slot that a test has set to null does no harm, as free accepts null.
        for (std::int32_t i = 0; memory->rowList && i < memory->rowList->count; ++i)
            std::free(*static_cast<void **>(DynArrayItem(memory->rowList, i)));
        FreeDynArray(memory->rowList);
    }
    // The row is a one-based position in the view, not an id. A failed read is recorded but does
    // not end the test.
    std::int32_t viewRow(std::int32_t row)
    {
        std::int32_t v = 0;
        EXPECT_EQ(ReadTableRow(view.get(), row, &v), 0) << row;
        return v;
    }
    // Copies the ranges in stored order, which is also the order of the view's rows and need not
    // ascend.
    std::vector<RowIdRange> ranges()
    {
        std::vector<RowIdRange> out;
        for (std::int32_t i = 0; i < view->rowIdSet->ranges->count; ++i)
            out.push_back(*static_cast<RowIdRange *>(DynArrayItem(view->rowIdSet->ranges, i)));
        return out;
    }
};

// Starts from 99, a count no test expects, so a query that succeeds without writing its result is
// noticed.
std::uint32_t count(TableHandle *t)
{
    std::uint32_t n = 99;
    EXPECT_EQ(QueryTableRowCount(t, &n), 0);
    return n;
}

} // namespace

TEST(MemoryTable, ReadDeleteAndGaps)
{
    Tables t(3);
    std::int32_t v = 0;
    // Rows count from 1, so 0 and 4 are the nearest misses on either side of a table of three.
    EXPECT_EQ(ReadTableRow(t.memory.get(), 0, &v), DBERR_RECORD_RANGE);
    EXPECT_EQ(ReadTableRow(t.memory.get(), 4, &v), DBERR_RECORD_RANGE);
    ASSERT_EQ(ReadTableRow(t.memory.get(), 2, &v), 0);
    EXPECT_EQ(v, 2);
    // A freed row reads as no data until the gap is closed.
    void **slot = static_cast<void **>(DynArrayItem(t.memory->rowList, 1));
    // Item 1 of the zero-based list is row 2. The slot must become null after the free, because
    // null is what marks the gap and the pointer would otherwise dangle.
    std::free(*slot);
    *slot = nullptr;
    EXPECT_EQ(ReadTableRow(t.memory.get(), 2, &v), DBERR_NO_DATA);
    // Deleting a row whose buffer is already gone still succeeds and takes out the slot, leaving
    // the values 1 and 3.
    EXPECT_EQ(DeleteTableRow(t.memory.get(), 2), 0);
    ASSERT_EQ(ReadTableRow(t.memory.get(), 2, &v), 0);
    EXPECT_EQ(v, 3); // the next row moved up
    EXPECT_EQ(count(t.memory.get()), 2u);
    EXPECT_EQ(DeleteTableRow(t.memory.get(), 5), DBERR_RECORD_RANGE);
    // Appends and writes of engine tables do nothing.
    std::uint32_t n = 7;
    EXPECT_EQ(AppendTableRecord(t.memory.get(), &v, &n), 0);
    EXPECT_EQ(WriteTableRecord(t.view.get(), 1, &v), 0);
    EXPECT_EQ(PackTableFile(t.view.get(), 0), 0);
    EXPECT_EQ(count(t.memory.get()), 2u);
}

TEST(ResultsView, DeleteSplitsRanges)
{
    Tables t(40);
    AddRowIdRange(t.view->rowIdSet, 1, 10);
    EXPECT_EQ(count(t.view.get()), 10u);
    ASSERT_EQ(DeleteTableRow(t.view.get(), 5), 0); // row 5 is id 5
    auto r = t.ranges();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, 1);
    EXPECT_EQ(r[0].last, 4);
    EXPECT_EQ(r[1].first, 6);
    EXPECT_EQ(r[1].last, 10);
    EXPECT_EQ(count(t.view.get()), 9u);
    // The first range covers view rows 1 to 4, so row 5 is now the first id of 6..10.
    EXPECT_EQ(t.viewRow(5), 6);
}

// The tail of a split range is appended after the existing ranges, not put beside its head.
// Deleting id 7 from 1..10, 20..30 gives 1..6, 20..30, 8..10, so view order no longer follows id
// order.
TEST(ResultsView, SplitRangeGoesToTheEnd)
{
    Tables t(40);
    AddRowIdRange(t.view->rowIdSet, 1, 10);
    AddRowIdRange(t.view->rowIdSet, 20, 30);
    ASSERT_EQ(DeleteTableRow(t.view.get(), 7), 0);
    auto r = t.ranges();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].last, 6);
    EXPECT_EQ(r[1].first, 20);
    EXPECT_EQ(r[2].first, 8);
    EXPECT_EQ(r[2].last, 10);
    // The ranges hold 6, 11 and 3 ids: view rows 1 to 6, 7 to 17 and 18 to 20. Row 21 is therefore
    // the first one out of range.
    EXPECT_EQ(t.viewRow(6), 6);
    EXPECT_EQ(t.viewRow(7), 20);
    EXPECT_EQ(t.viewRow(20), 10);
    std::int32_t v;
    EXPECT_EQ(ReadTableRow(t.view.get(), 21, &v), DBERR_RECORD_RANGE);
    EXPECT_EQ(ReadTableRow(t.view.get(), 0, &v), DBERR_RECORD_RANGE);
}

TEST(ResultsView, SingleIdRangeIsRemoved)
{
    Tables t(40);
    AddRowIdRange(t.view->rowIdSet, 3, 3);
    AddRowIdRange(t.view->rowIdSet, 8, 9);
    // Row 1 is id 3, the only id of its range, so the range is dropped instead of staying behind
    // empty. Ids 8 and 9 become rows 1 and 2.
    ASSERT_EQ(DeleteTableRow(t.view.get(), 1), 0);
    ASSERT_EQ(t.ranges().size(), 1u);
    EXPECT_EQ(t.viewRow(1), 8);
    EXPECT_EQ(DeleteTableRow(t.view.get(), 3), DBERR_RECORD_RANGE);
}

TEST(ResultsView, ExplicitListDefinesTheRows)
{
    Tables t(40);
    AddRowIdRange(t.view->rowIdSet, 1, 30);
    t.view->rowIdSet->rowIds = AllocDynArray(4, 4, 4);
    for (std::int32_t id : {12, 4, 30})
        AppendDynArrayItem(t.view->rowIdSet->rowIds, &id);
    // Three listed ids win over the thirty in the ranges, and the list's own order numbers the
    // rows.
    EXPECT_EQ(count(t.view.get()), 3u);
    EXPECT_EQ(t.viewRow(2), 4);
    // Row 1 is id 12, the first in the list and not the lowest. The ranges 1..30 must lose it too,
    // which splits them into 1..11 and 13..30.
    ASSERT_EQ(DeleteTableRow(t.view.get(), 1), 0);
    EXPECT_EQ(count(t.view.get()), 2u);
    EXPECT_EQ(t.viewRow(1), 4);
    // The id also left the ranges.
    auto r = t.ranges();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].last, 11);
    EXPECT_EQ(r[1].first, 13);
    EXPECT_EQ(DeleteTableRow(t.view.get(), 3), DBERR_RECORD_RANGE);
}

TEST(RowIdWalk, StepsThroughRangesAndLists)
{
    RowIdRangeSet *set = AllocRowIdRangeSet(2);
    AddRowIdRange(set, 5, 6);
    AddRowIdRange(set, 9, 9);
    std::vector<std::int32_t> seen;
    std::int32_t id;
    // The result is the id itself, or -1 at the end. The set remembers the position, so a finished
    // walk keeps giving -1 until it is reset.
    while (NextRowIdInSet(set, &id) >= 0)
        seen.push_back(id);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{5, 6, 9}));
    EXPECT_EQ(NextRowIdInSet(set, &id), -1);
    ResetRowIdWalk(set);
    EXPECT_EQ(NextRowIdInSet(set, &id), 5);
    FreeRowIdRangeSet(set);

    RowIdRangeSet *empty = AllocRowIdRangeSet(1);
    EXPECT_EQ(NextRowIdInSet(empty, &id), -1);
    EXPECT_EQ(RowIdSetCount(empty), 0);
    FreeRowIdRangeSet(empty);
    EXPECT_EQ(NextRowIdInSet(nullptr, &id), -1);
}

// The explicit list a set gave back is the next one made of its room, and
// it comes back as a new one: empty, zeroed, with the growth asked for; a
// list that grew, or one asked for with another room, is never reused.
TEST(RowIdWalk, KeptListsComeBackAsNew)
{
    // Hands a list to a set so that freeing the set gives the list back by the route under test.
    auto setWithList = [](DynArray *list) {
        RowIdRangeSet *set = AllocRowIdRangeSet(2);
        set->rowIds = list;
        return set;
    };
    DynArray *first = NewRowIdList(16, 512);
    ASSERT_NE(first, nullptr);
    for (std::int32_t id = 1; id <= 5; ++id)
        ASSERT_EQ(AppendDynArrayItem(first, &id), 0);
    FreeRowIdRangeSet(setWithList(first));

    DynArray *again = NewRowIdList(16, 3);
    ASSERT_NE(again, nullptr);
    // Only the state of the list is checked, not whether it is the same block as the first one.
    EXPECT_EQ(again->count, 0);
    EXPECT_EQ(again->growth, 3);
    EXPECT_EQ(again->capacity, 16);
    EXPECT_EQ(again->elementSize, static_cast<std::int32_t>(sizeof(std::int32_t)));
    // Compares all 16 slots and not just the used ones, since the five ids appended earlier would
    // show up here.
    const std::vector<std::int32_t> zeros(16, 0);
    EXPECT_EQ(std::memcmp(again->items, zeros.data(), 16 * sizeof(std::int32_t)), 0);
    // While it is out, the next list is another one.
    DynArray *other = NewRowIdList(16, 512);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, again);
    FreeDynArray(other);

    // Grown past its room, it goes when its set does.
    for (std::int32_t id = 1; id <= 40; ++id)
        ASSERT_EQ(AppendDynArrayItem(again, &id), 0);
    // Confirms that 40 ids really outgrew the room of 16; without that the next check would prove
    // nothing.
    ASSERT_GT(again->capacity, 16);
    FreeRowIdRangeSet(setWithList(again));
    DynArray *fresh = NewRowIdList(16, 512);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->capacity, 16);
    EXPECT_EQ(fresh->count, 0);

    // Another room is made apart, the kept one waits.
    FreeRowIdRangeSet(setWithList(fresh));
    DynArray *small = NewRowIdList(4, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->capacity, 4);
    EXPECT_NE(small, fresh);
    DynArray *kept = NewRowIdList(16, 16);
    EXPECT_EQ(kept->capacity, 16);
    FreeDynArray(small);
    FreeDynArray(kept);
}

TEST(TableFinders, LinksAndKinds)
{
    lockfixture::Fixture f;
    Tables t(1);
    // Builds the chain view, memory table, physical table. One finder follows it to the end, the
    // other stops at the memory table.
    t.memory->baseTable = f.table.get();
    EXPECT_EQ(FindPhysicalTable(t.view.get()), f.table.get());
    EXPECT_EQ(FindStorageTable(t.view.get()), t.memory.get());
    EXPECT_EQ(FindStorageTable(t.memory.get()), t.memory.get());
    // With this kind in the middle both finders give null, although the links themselves are
    // unchanged.
    t.memory->kind = 7;
    EXPECT_EQ(FindPhysicalTable(t.view.get()), nullptr);
    EXPECT_EQ(FindStorageTable(t.memory.get()), nullptr);
    t.memory->kind = TABLE_KIND_MEMORY;
    // A cycle of links ends instead of looping.
    t.memory->baseTable = t.view.get();
    EXPECT_EQ(FindPhysicalTable(t.view.get()), nullptr);
}

TEST(TableLocksByKind, ViewsLockTheirBaseForReading)
{
    lockfixture::Fixture f;
    Tables t(1);
    t.view->baseTable = f.table.get();
    // Write access is asked for through the view, yet the base table records R and carries the
    // count.
    ASSERT_EQ(AcquireTableLock(t.view.get(), u'W', u'N'), 0);
    EXPECT_EQ(f.table->lockCount, 1);
    EXPECT_EQ(f.table->accessLetter, u'R');
    EXPECT_EQ(CloseIdleTableFiles(t.view.get()), 1); // still locked: the count
    EXPECT_EQ(ReleaseTableLock(t.view.get()), 0);
    EXPECT_EQ(f.table->lockCount, 0);
    EXPECT_EQ(CloseIdleTableFiles(t.view.get()), 0);
}

TEST(WidestColumn, ByTableHandle)
{
    lockfixture::Fixture f;
    TableColumn cols[3]{};
    cols[0].byteWidth = 4;
    cols[1].byteWidth = 60;
    cols[2].byteWidth = 8;
    f.table->columns = cols;
    f.table->columnCount = 3;
    std::int32_t w = -1;
    EXPECT_EQ(QueryWidestColumn(f.htable, &w), 0);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(QueryWidestColumn(0, &w), DBERR_NULL_HTABLE);
    EXPECT_EQ(QueryWidestColumn(f.htable, nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(QueryWidestColumn(f.hdb, &w), DBERR_INVALID_HTABLE);
    f.table->columnCount = 0;
    EXPECT_EQ(QueryWidestColumnWidth(f.table.get()), 0);
    // cols is destroyed before the fixture, which was declared first, so the borrowed pointer is
    // taken back here.
    f.table->columns = nullptr;
}

// The step is the smaller of natural and align: 5 with 8 and 4 rounds to a multiple of 4, giving
// 8, while 5 with 2 and 8 rounds to a multiple of 2, giving 6.
TEST(Alignment, AlignUp)
{
    const struct {
        std::uint32_t value, natural, align, want;
    } cases[] = {{5, 8, 4, 8}, {5, 2, 8, 6}, {0, 8, 8, 0}, {7, 1, 8, 7}, {8, 8, 8, 8}, {9, 4, 1, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(AlignUp(c.value, c.natural, c.align), c.want);
}
