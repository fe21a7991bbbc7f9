/*
 * Tests the sets of row id ranges and the step that turns a condition into candidate rows by
 * reading indexes. The set tests call the range functions directly through SetHolder, which owns a
 * set and reads it back as ranges, as a walk or as an explicit list. The selection tests fill a
 * fake table, index some columns and let Collect parse a condition and gather its rows into one
 * set that is used again from call to call. The mode that comes back matters as much as the
 * ranges: CANDIDATES_EXACT means they are the answer, CANDIDATES_TO_TEST that they may hold rows
 * the condition rejects. The last test compares this path with matching every row under random
 * conditions.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FakeTable.h"
#include "RandomConditions.h"
#include "karstx/query/ConditionExpression.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/RowMatching.h"

using namespace karstx::query;
using querytest::FakeIndex;
using querytest::FakeTable;

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Owns one set for the length of a scope: made in the constructor, given back in the destructor,
// even when an assertion leaves the test early.
struct SetHolder {
    SetHolder() : set(NewRowIdRangeSet()) {}
    // Delegates first so that the set exists before ranges are appended.
    explicit SetHolder(const Ranges &r) : SetHolder()
    {
        for (auto [a, b] : r)
            AppendRowIdRange(set, a, b);
    }
    ~SetHolder() { FreeRowIdRangeSet(set); }
    // Copies the ranges in stored order without sorting, so expectations also check where an
    // operation puts its results.
    Ranges Get() const
    {
        Ranges r;
        for (std::int32_t i = 0; i < RangeCount(set); ++i)
            r.emplace_back(RangesOf(set)[i].first, RangesOf(set)[i].last);
        return r;
    }
    // Both cursors go back to -1, the state before the first row, since a walk otherwise goes on
    // where the last one stopped. The id -1 marks the end, and row ids start at 1.
    std::vector<int> Walk()
    {
        std::vector<int> ids;
        set->cursorRange = set->cursorRow = -1;
        for (std::int32_t id; (id = NextRowIdInSet(set)) != -1;)
            ids.push_back(id);
        return ids;
    }
    // Gives the explicit list in its own order, or nothing when the set has none. The array stores
    // raw bytes, so the items are read as 32-bit ids.
    std::vector<int> Explicit() const
    {
        std::vector<int> ids;
        if (set->rowIds)
            for (std::int32_t i = 0; i < set->rowIds->count; ++i)
                ids.push_back(reinterpret_cast<std::int32_t *>(set->rowIds->items)[i]);
        return ids;
    }
    RowIdRangeSet *set;
};

TEST(RowIdRangeSet, Normalizing)
{
    // Sorted, these are 1-3, 2-2, 4-4, 5-9 and 8-12. Overlapping ranges merge, and so do
    // neighbours such as 3 and 4, leaving 1-12.
    SetHolder a({{5, 9}, {1, 3}, {4, 4}, {8, 12}, {2, 2}});
    NormalizeRowIdRanges(a.set);
    EXPECT_EQ(a.Get(), (Ranges{{1, 12}}));
    // Row 3 is missing between the two, so they are put in order but stay apart.
    SetHolder b({{4, 5}, {1, 2}});
    NormalizeRowIdRanges(b.set);
    EXPECT_EQ(b.Get(), (Ranges{{1, 2}, {4, 5}}));
    // 3-4 lies inside 1-10 and must not pull the end back to 4; 11 and 12 then extend the range
    // one after the other.
    SetHolder c({{1, 10}, {3, 4}, {12, 12}, {11, 11}});
    NormalizeRowIdRanges(c.set);
    EXPECT_EQ(c.Get(), (Ranges{{1, 12}}));
    // ranges of one start ordered by their end; input already in order
    SetHolder d({{7, 9}, {1, 3}, {7, 7}, {1, 2}});
    NormalizeRowIdRanges(d.set);
    EXPECT_EQ(d.Get(), (Ranges{{1, 3}, {7, 9}}));
    SetHolder e({{1, 2}, {4, 5}, {4, 7}, {9, 9}, {9, 9}});
    NormalizeRowIdRanges(e.set);
    EXPECT_EQ(e.Get(), (Ranges{{1, 2}, {4, 7}, {9, 9}}));
}

TEST(RowIdRangeSet, RemovingAndComplement)
{
    SetHolder a({{1, 9}});
    // Returns 0 when the id was found and taken out, and 1 when no range holds it, as the second
    // removal of 5 shows.
    EXPECT_EQ(RemoveRowIdFromRanges(a.set, 5), 0);
    EXPECT_EQ(a.Get(), (Ranges{{1, 4}, {6, 9}}));
    EXPECT_EQ(RemoveRowIdFromRanges(a.set, 5), 1);
    SetHolder b({{1, 1}});
    // A range of one row disappears rather than staying as an empty range.
    RemoveRowIdFromRanges(b.set, 1);
    EXPECT_EQ(b.Get(), Ranges{});
    SetHolder c({{1, 10}, {20, 30}});
    RemoveRowIdFromRanges(c.set, 7);
    // After a split the upper part goes to the end of the list and not beside the lower one, so
    // the ranges are no longer sorted.
    EXPECT_EQ(c.Get(), (Ranges{{1, 6}, {20, 30}, {8, 10}}));

    SetHolder whole({{1, 6}}), removed({{2, 3}}), out;
    ComplementRowIdRanges(whole.set, removed.set, out.set);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {4, 6}}));
    // The removed ranges are unsorted and 6-9 runs past the whole, yet just 3 and 5 remain. The
    // output set still held the result of the call before, which is replaced and not added to.
    SetHolder removed2({{1, 2}, {6, 9}, {4, 4}});
    ComplementRowIdRanges(whole.set, removed2.set, out.set);
    EXPECT_EQ(out.Get(), (Ranges{{3, 3}, {5, 5}}));

    SetHolder d({{1, 20}});
    RemoveRangeFromRanges(d.set, {5, 7});
    EXPECT_EQ(d.Get(), (Ranges{{1, 4}, {8, 20}}));
}

TEST(RowIdRangeSet, PairOperations)
{
    RowIdRange out{};
    // These functions return 1 and fill the output when the operation applies to the two ranges,
    // and 0 when it does not.
    EXPECT_EQ(IntersectRowIdRanges({5, 9}, {1, 6}, &out), 1);
    EXPECT_EQ(out.first, 5);
    EXPECT_EQ(out.last, 6);
    EXPECT_EQ(IntersectRowIdRanges({1, 4}, {5, 9}, &out), 0);
    // The higher range may come first; 4 and 5 are neighbours, so the result is 1-9.
    EXPECT_EQ(JoinAdjacentRowIdRanges({5, 9}, {1, 4}, &out), 1);
    EXPECT_EQ(out.first, 1);
    EXPECT_EQ(out.last, 9);
    EXPECT_EQ(MergeOverlappingRowIdRanges({1, 5}, {3, 8}, &out), 1);
    EXPECT_EQ(out.last, 8);
    EXPECT_EQ(ContainsRowIdRange({1, 9}, {2, 3}), 1);
    // With equal starts the ends decide, the order that sorting relies on.
    EXPECT_EQ(CompareRowIdRanges({1, 3}, {1, 2}), 1);
}

TEST(RowIdRangeSet, WalkingAndExpanding)
{
    SetHolder a({{2, 3}, {7, 7}});
    EXPECT_EQ(a.Walk(), (std::vector<int>{2, 3, 7}));
    // A finished walk stays finished until the cursors are reset.
    EXPECT_EQ(NextRowIdInSet(a.set), -1);
    // Counts rows and not ranges: two in 2-3 and one in 7-7.
    EXPECT_EQ(RowIdSetCount(a.set), 3);
    ExpandRowIdRanges(a.set);
    EXPECT_EQ(a.Explicit(), (std::vector<int>{2, 3, 7}));
    EXPECT_EQ(a.Walk(), (std::vector<int>{2, 3, 7}));
    SetHolder empty;
    EXPECT_EQ(NextRowIdInSet(empty.set), -1);

    SetHolder s;
    // 5, 7 and 6 end up as the one range 5-7 although 6 comes last. 1 and 2 form a second range
    // after it, so scanned ids are joined but not sorted.
    for (int id : {5, 7, 6, 1, 2})
        AddScannedRowId(s.set, id);
    EXPECT_EQ(s.Get(), (Ranges{{5, 7}, {1, 2}}));
}

// Sets given back are taken again for new ones: a new set is empty, walks
// nothing, has no list and grows as a first one does, whatever the set
// given back held (ranges, a walk under way, an explicit list, grown room).
TEST(RowIdRangeSet, ASetTakenAgainIsAsNew)
{
    const Ranges shapes[] = {{}, {{4, 9}}, {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}, {{2, 3}, {8, 8}}};
    // The first round gives back sets without a list; the later rounds expand them first, so a
    // leftover list would show as well.
    for (int round = 0; round < 3; ++round)
        for (const Ranges &shape : shapes) {
            SCOPED_TRACE(shape.size());
            {
                // The inner scope gives the old set back before the fresh one is made. The single
                // step below leaves its walk under way.
                SetHolder old(shape);
                if (round > 0)
                    ExpandRowIdRanges(old.set);
                NextRowIdInSet(old.set);
            }
            SetHolder fresh;
            EXPECT_EQ(RangeCount(fresh.set), 0);
            EXPECT_EQ(fresh.set->rowIds, nullptr);
            EXPECT_EQ(fresh.set->cursorRange, -1);
            EXPECT_EQ(fresh.set->cursorRow, -1);
            EXPECT_EQ(NextRowIdInSet(fresh.set), -1);
            // Looks at the whole reserved room and not just the used part, so old ranges left
            // beyond the count are noticed.
            for (std::int32_t i = 0; i < fresh.set->ranges->capacity; ++i)
                EXPECT_EQ(RangesOf(fresh.set)[i].first, 0);
            // Odd ids are not neighbours, so seven separate ranges are stored and the array has to
            // hold them all.
            for (int id = 1; id <= 2 * 7; id += 2)
                AppendRowIdRange(fresh.set, id, id);
            EXPECT_EQ(fresh.Walk(), (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
        }
}

TEST(RowIdRangeSet, HoldsBytes)
{
    const std::uint8_t r1[] = {1, 2, 3}, r2[] = {1, 2, 4};
    // The items are pointers, and the search compares the bytes they point to: r2 differs from r1
    // in the third byte, so it is found at length 2 but not at length 3.
    DynArray *a = AllocDynArray(sizeof(void *), 2, 2);
    const void *p = r1;
    AppendDynArrayItem(a, &p);
    EXPECT_EQ(DynArrayHoldsBytes(a, r1, 3), 1);
    EXPECT_EQ(DynArrayHoldsBytes(a, r2, 3), 0);
    EXPECT_EQ(DynArrayHoldsBytes(a, r2, 2), 1);
    FreeDynArray(a);
}

// A table of three integer columns, F1 and F2 indexed, and one char column.
class SelectionTest : public ::testing::Test {
protected:
    // No index is made here. Each test indexes the columns it needs, partway through if it
    // compares the answer with and without one.
    explicit SelectionTest(bool cs = false) : t(cs)
    {
        t.AddColumn(u"F1", CT_INTEGER);
        t.AddColumn(u"F2", CT_INTEGER);
        t.AddColumn(u"F3", CT_INTEGER);
        t.AddColumn(u"F4", CT_CHAR, 4);
    }
    // Sets F1 to F3 and leaves F4 alone. The first row added to an empty table has row id 1 in the
    // expected ranges.
    void Rows(const std::vector<std::array<int, 3>> &values)
    {
        for (auto &v : values) {
            std::size_t r = t.AddRow();
            for (int c = 0; c < 3; ++c)
                t.SetNumber(r, t.Col(static_cast<std::size_t>(c)), v[static_cast<std::size_t>(c)]);
        }
    }
    // Parses the text, collects into out and mode, and returns the collector's code; a null text
    // means no condition and a limit of -1 no limit. If parsing fails it returns -1 before the
    // collector runs, and out and mode keep what the call before left, so check the return value
    // first.
    int Collect(const char16_t *text, std::int32_t limit = -1)
    {
        ExpressionHandle *h = nullptr;
        if (text && QuickExpressionImpl(&t.table, text, &h) != 0)
            return -1;
        int rc = CollectIndexedRowIdRanges(&t.table, h, limit, out.set, &mode);
        if (h)
            FreeExpressionImpl(h);
        return rc;
    }
    FakeTable t;
    SetHolder out;
    int mode = 0;
};

TEST_F(SelectionTest, WithoutRowsOrExpression)
{
    EXPECT_EQ(Collect(u"F1 = 5"), 0);
    EXPECT_EQ(out.Get(), Ranges{});
    EXPECT_EQ(mode, CANDIDATES_EXACT);
    Rows({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    // Without a condition the rows are the whole table, cut at the limit; no index is needed for
    // that.
    EXPECT_EQ(Collect(nullptr, 3), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 3}}));
    EXPECT_EQ(mode, CANDIDATES_EXACT);
    EXPECT_EQ(Collect(u"all"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 5}}));
}

TEST_F(SelectionTest, ClassificationOfTerms)
{
    Rows({{5, 7, 9}, {1, 7, 0}, {5, 0, 9}, {5, 2, 0}, {0, 0, 0}, {5, 7, 0}});
    t.Index(t.Col(0));

    EXPECT_EQ(Collect(u"F1 = 5"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {3, 4}, {6, 6}}));
    EXPECT_EQ(mode, CANDIDATES_EXACT);

    // F2 has no index yet, so every row is a candidate and has to be tested.
    EXPECT_EQ(Collect(u"F2 = 7"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);

    // The F2 side could accept any row, so the index on F1 cannot narrow an or.
    EXPECT_EQ(Collect(u"F1 = 5 or F2 = 7"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);

    // In an and the indexed side does narrow: rows 1, 3, 4 and 6. Rows 3 and 4 fail on F2, so the
    // result is still to be tested.
    EXPECT_EQ(Collect(u"F1 = 5 and F2 = 7"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {3, 4}, {6, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);

    // No row has F1 = 8, and an indexed side that finds nothing does not narrow: the whole table
    // is returned to be tested.
    EXPECT_EQ(Collect(u"F1 = 8 and F2 = 7"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);

    t.Index(t.Col(1));
    // With both sides indexed the result is the union of 1, 3, 4, 6 and 1, 2, 6, and nothing is
    // left to test. The and below is their intersection, 1 and 6.
    EXPECT_EQ(Collect(u"F1 = 5 or F2 = 7"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 4}, {6, 6}}));
    EXPECT_EQ(mode, CANDIDATES_EXACT);

    EXPECT_EQ(Collect(u"F1 = 5 and ( F2 = 7 )"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {6, 6}}));
    EXPECT_EQ(mode, CANDIDATES_EXACT);

    t.Index(t.Col(2));
    // And mixed with or, without parentheses, gives the whole table to test, even though all three
    // columns are now indexed.
    EXPECT_EQ(Collect(u"F1 = 5 or F2 = 7 and F3 = 9"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);

    // A comparison on the row id is not answered from an index either.
    EXPECT_EQ(Collect(u"_RowID_ < 4"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    EXPECT_EQ(mode, CANDIDATES_TO_TEST);
}

TEST_F(SelectionTest, LimitedSingleScanKeepsIndexOrder)
{
    Rows({{5, 0, 0}, {3, 0, 0}, {5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    t.Index(t.Col(0));
    EXPECT_EQ(Collect(u"F1 = 5", 2), 0);
    EXPECT_EQ(out.Explicit(), (std::vector<int>{1, 3}));
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {3, 3}}));
    EXPECT_EQ(out.Walk(), (std::vector<int>{1, 3}));

    // Keys below 4 come in the order 1, 2, 3 from rows 4, 6 and 2. The limit takes the first two
    // keys, so row 2 is left out although its id is the lowest.
    EXPECT_EQ(Collect(u"F1 < 4", 2), 0);
    EXPECT_EQ(out.Explicit(), (std::vector<int>{4, 6}));

    EXPECT_EQ(Collect(u"F1 < 99", 3), 0);
    // The explicit list keeps the key order 4, 6, 2, which sorted ranges would lose.
    EXPECT_EQ(out.Explicit(), (std::vector<int>{4, 6, 2}));

    // A later unlimited collection over the same set walks its ranges again.
    EXPECT_EQ(Collect(u"F1 <> 5"), 0);
    EXPECT_EQ(out.Explicit(), std::vector<int>{});
    EXPECT_EQ(out.Walk(), (std::vector<int>{2, 4, 6, 7}));
}

// A damaged index that names rows past the table's end: a lone comparison
// keeps only the table's rows, as an intersection with the whole table did.
TEST_F(SelectionTest, LoneComparisonKeepsToTheTable)
{
    Rows({{5, 0, 0}, {1, 0, 0}, {5, 0, 0}, {7, 0, 0}});
    FakeIndex &ix = t.Index(t.Col(0));
    // The table has four rows, so the entries of rows 3 and 4 now name rows 9 and 5, both past its
    // end.
    for (auto &e : ix.entries)
        if (e.rowId == 3)
            e.rowId = 9;
        else if (e.rowId == 4)
            e.rowId = 5;
    // F1 = 5 finds rows 1 and 9 and keeps 1. F1 <> 5 is the table without those ids, which gives
    // 2-4: reading the unequal entries instead would find rows 2 and 5 and miss 3 and 4.
    const struct {
        const char16_t *text;
        Ranges ranges;
    } cases[] = {
        {u"F1 = 5", {{1, 1}}},
        {u"F1 >= 5", {{1, 1}}},
        {u"F1 > 4", {{1, 1}}},
        {u"F1 = 7", {}},
        {u"F1 <> 5", {{2, 4}}},
        {u"F1 < 6", {{1, 2}}},
    };
    for (const auto &k : cases) {
        // Copies the text character by character for the trace, which works because the conditions
        // are plain ASCII.
        SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
        ASSERT_EQ(Collect(k.text), 0);
        EXPECT_EQ(out.Get(), k.ranges);
        EXPECT_EQ(mode, CANDIDATES_EXACT);
    }
}

TEST_F(SelectionTest, OperatorScans)
{
    Rows({{5, 0, 0}, {12, 0, 0}, {15, 0, 0}, {3, 0, 0}, {5, 0, 0}, {21, 0, 0}, {7, 0, 0}});
    t.Index(t.Col(0));
    // For the bit operators, 15, 3 and 7 have bit 2 set, which are rows 3, 4 and 7. is_set 5 wants
    // both bits of 5, so 15, 21 and 7 pass with the two fives, while 12 lacks bit 1 and 3 lacks
    // bit 4. A listed value without a row, such as 99, adds nothing.
    const struct { const char16_t *text; Ranges rows; } cases[] = {
        {u"F1 > 5", {{2, 3}, {6, 7}}},
        {u"F1 <= 5", {{1, 1}, {4, 5}}},
        {u"F1 >= 12", {{2, 3}, {6, 6}}},
        {u"F1 <> 5", {{2, 4}, {6, 7}}},
        {u"F1 between 10, 20", {{2, 3}}},
        {u"F1 notwithin 10, 20", {{1, 1}, {4, 7}}},
        {u"F1 in 3, 21, 99", {{4, 4}, {6, 6}}},
        {u"F1 !in 3, 21", {{1, 3}, {5, 5}, {7, 7}}},
        {u"F1 & 2", {{3, 4}, {7, 7}}},
        {u"F1 is_set 5", {{1, 1}, {3, 3}, {5, 7}}},
        {u"F1 < 100", {{1, 7}}},
        {u"F1 > 100", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ASSERT_EQ(Collect(c.text), 0);
        EXPECT_EQ(out.Get(), c.rows);
        EXPECT_EQ(mode, CANDIDATES_EXACT);
    }
}

TEST_F(SelectionTest, CharKeysEqualButForCaseAreFoundWherever)
{
    // The case variants of abc lie in rows 1, 3 and 5 with other keys between them, so a search
    // that stopped at the first equal key would miss some.
    for (const char16_t *v : {u"abc", u"Abd", u"ABC", u"B", u"aBc", u"abd", u"Z"}) {
        std::size_t r = t.AddRow();
        t.SetText(r, t.Col(3), v);
    }
    t.Index(t.Col(3));
    ASSERT_EQ(Collect(u"F4 = 'abc'"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {3, 3}, {5, 5}}));
    ASSERT_EQ(Collect(u"F4 like 'ab*'"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 3}, {5, 6}}));
    // Key order would begin with rows 1, 3 and 5. The expected 1-4 shows that a pattern accepting
    // every text takes the first rows of the table instead.
    ASSERT_EQ(Collect(u"F4 like '*'", 4), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 4}}));
    // Unlike the comparisons around it, matches respects case here, so just Abd and ABC qualify.
    ASSERT_EQ(Collect(u"F4 matches 'A*'"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{2, 3}}));
    ASSERT_EQ(Collect(u"F4 has 'B'"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 6}}));
    ASSERT_EQ(Collect(u"F4 sounds 'abc'"), 0);
    EXPECT_EQ(out.Get(), (Ranges{{1, 1}, {3, 3}, {5, 5}}));
}

// Rows chosen by the index-driven path and by matching every row agree, for
// random conditions over random tables of every indexable kind. Some searches
// stop on the last of several equal keys.
class Differential : public ::testing::TestWithParam<bool> {};

TEST_P(Differential, IndexPathAgreesWithMatchingEveryRow)
{
    const bool cs = GetParam();
    // The seeds are fixed, so a failure comes back on the next run. One generator serves all
    // rounds, so an extra draw anywhere changes the conditions after it.
    querytest::RandomConditions gen(cs ? 4242u : 1717u);
    int built = 0, exact = 0;
    for (int round = 0; round < 40; ++round) {
        FakeTable t(cs);
        std::vector<TableColumn *> cols = gen.AddColumns(t, true);
        int rows = 1 + gen.Pick(60);
        for (int r = 0; r < rows; ++r)
            gen.FillRow(t, cols);
        // Some columns may stay without an index, so that conditions also mix indexed terms with
        // terms that must be tested.
        for (TableColumn *c : cols)
            if (gen.Pick(4) != 0)
                t.Index(*c).landOnLastEqual = gen.Pick(2) == 0;
        for (int q = 0; q < 30; ++q) {
            int mode = 0;
            // Counts the conditions the comparison accepted, out of 40 * 30 = 1200 tries, and how
            // many of them were answered exactly.
            if (querytest::CompareBothPaths(t, gen.Condition(cols), &mode)) {
                ++built;
                exact += mode == CANDIDATES_EXACT;
            }
        }
    }
    // The conditions reach the index scans, not only the safe whole-table answer.
    EXPECT_GT(built, 400);
    EXPECT_GT(exact, 100);
}

// Runs the test once for each case setting; the value goes to the table and also picks the seed.
INSTANTIATE_TEST_SUITE_P(CaseSetting, Differential, ::testing::Values(false, true));

} // namespace
