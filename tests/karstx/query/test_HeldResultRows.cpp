// Selects whose rows held in memory pass the memory bound: the rows past it
// lie in a file of the results, and every reading, sort, distinct step, join
// and later change of the table gives what the same select all in memory gives.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

using namespace selectfixture;

namespace {

std::u16string num(long long v) { return dbfixture::u16(std::to_string(v)); }

// A few kilobytes of rows in memory, the rest in the results' file.
constexpr std::size_t kSmallBound = 2048;
// Every row in memory.
constexpr std::size_t kLargeBound = std::size_t(1) << 30;

class HeldResultRows : public SelectTest {
protected:
    std::size_t boundBefore = 0;
    std::string tmpBefore;
    bool hadTmp = false;

    void SetUp() override
    {
        SelectTest::SetUp();
        boundBefore = SetHeldRowMemoryBound(0);
        SetHeldRowMemoryBound(boundBefore);
        if (const char *t = std::getenv("TMPDIR")) {
            hadTmp = true;
            tmpBefore = t;
        }
    }
    void TearDown() override
    {
        SetHeldRowMemoryBound(boundBefore);
        if (hadTmp)
            setenv("TMPDIR", tmpBefore.c_str(), 1);
        else
            unsetenv("TMPDIR");
        SelectTest::TearDown();
    }

    // Rows of texts that share their first characters, numbers with many
    // repeats, reals and a running number F6.
    void makeRows(int n, const char16_t *name = u"T1")
    {
        makeTable(u"F1 char(10), F2 dword, F3 float, F4 smallint, F6 dword", name);
        std::mt19937 rng(20261218);
        const char16_t *stems[] = {u"abcd", u"abcD", u"ABCD", u"abce", u"abc", u"b"};
        for (int i = 0; i < n; ++i)
            insert({{u"F1", stems[rng() % 6] + num(rng() % 9)},
                    {u"F2", num(rng() % 5)},
                    {u"F3", num(static_cast<long long>(rng() % 7)) + u".5"},
                    {u"F4", num(static_cast<long long>(rng() % 11) - 5)},
                    {u"F6", num(i + 1)}});
    }
    // The select with the rows past the small bound in a file, and the same
    // select all in memory.
    std::pair<std::int32_t, std::int32_t> bothWays(const char16_t *columns, std::int32_t flags,
                                                   const char16_t *condition = nullptr, std::int32_t from = 0)
    {
        SetHeldRowMemoryBound(kSmallBound);
        std::int32_t held = select(columns, flags, -1, condition, from);
        SetHeldRowMemoryBound(kLargeBound);
        std::int32_t plain = select(columns, flags, -1, condition, from);
        SetHeldRowMemoryBound(boundBefore);
        return {held, plain};
    }
    static bool inFile(std::int32_t h)
    {
        query::SelectHandle *s = query::SelectOfHandle(h);
        return s && s->resultsTable && ListHoldsFileRows(s->resultsTable->rowList);
    }
    static std::vector<std::int32_t> rowIds(std::int32_t h)
    {
        std::vector<std::int32_t> ids;
        for (std::int32_t r = 0, n = count(h); r < n; ++r) {
            std::int32_t id = -1;
            EXPECT_EQ(ops::QuerySelectRowId(h, r, &id), 0);
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(HeldResultRows, RowsPastTheBoundReadAsRowsInMemory)
{
    makeRows(600);
    for (std::int32_t flags : {0, std::int32_t(SELF_SORTA), std::int32_t(SELF_SORTD)}) {
        SCOPED_TRACE(flags);
        auto [held, plain] = bothWays(u"*", flags);
        EXPECT_TRUE(inFile(held));
        EXPECT_FALSE(inFile(plain));
        ASSERT_EQ(count(held), 600);
        EXPECT_EQ(rowsOf(held), rowsOf(plain));
        EXPECT_EQ(rowIds(held), rowIds(plain));
        // Backwards, and the values as variants through the fast path.
        for (std::int32_t r = 599; r >= 0; r -= 37)
            EXPECT_EQ(text(held, r, u"F1"), text(plain, r, u"F1"));
        Variant a, b;
        ASSERT_EQ(ops::GetSelectColumn(held, 433, u"F6", &a), 0);
        ASSERT_EQ(ops::GetSelectColumn(plain, 433, u"F6", &b), 0);
        EXPECT_EQ(a.intValue(), b.intValue());
    }
    // Unsorted, the rows come in table order.
    auto [held, plain] = bothWays(u"F6", 0);
    std::u16string want;
    for (int i = 1; i <= 600; ++i)
        want += (i > 1 ? u" " : u"") + num(i);
    EXPECT_EQ(column(held, u"F6"), want);
}

// Each sort of the rows in the file gives the order of the same sort in
// memory, equal rows in their row order; sorted again, again the same.
TEST_F(HeldResultRows, SortsGiveTheOrderOfRowsInMemory)
{
    makeRows(700);
    struct Case {
        const char16_t *keys;
        std::int32_t options;
    } cases[] = {
        {u"F1", 0},         {u"F1", 2},          {u"F1 desc", 0},        {u"F1 desc, F6", 2}, {u"F2 desc", 0},
        {u"F2, F1 desc", 0}, {u"F3, F2 desc", 0}, {u"F4, F3 desc, F1", 0}, {u"F3 desc", 1},     {u"F6 desc", 0},
    };
    auto [held, plain] = bothWays(u"*", 0);
    ASSERT_TRUE(inFile(held));
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.keys) + " " + std::to_string(c.options));
        ASSERT_EQ(ops::SortResults(held, c.keys, c.options), 0);
        ASSERT_EQ(ops::SortResults(plain, c.keys, c.options), 0);
        EXPECT_TRUE(inFile(held));
        EXPECT_EQ(rowsOf(held), rowsOf(plain));
        EXPECT_EQ(rowIds(held), rowIds(plain));
    }
    // Texts that share their first four characters, then equal texts, in
    // the order the rows had (here that of F6).
    ASSERT_EQ(ops::SortResults(held, u"F6", 0), 0);
    ASSERT_EQ(ops::SortResults(held, u"F1", 0), 0);
    std::vector<std::string> rows = rowsOf(held);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::string a = rows[i - 1].substr(0, rows[i - 1].find('|'));
        std::string b = rows[i].substr(0, rows[i].find('|'));
        ASSERT_LE(a, b) << i;
        if (a == b)
            EXPECT_LT(std::stoi(rows[i - 1].substr(rows[i - 1].rfind('|') + 1)),
                      std::stoi(rows[i].substr(rows[i].rfind('|') + 1)))
                << i;
    }
}

TEST_F(HeldResultRows, DistinctKeepsTheFirstOfEqualRows)
{
    makeRows(500);
    for (std::int32_t flags : {std::int32_t(SELF_DISTINCT), std::int32_t(SELF_DISTINCT | SELF_SORTA)}) {
        SCOPED_TRACE(flags);
        auto [held, plain] = bothWays(u"F1, F2", flags);
        EXPECT_TRUE(inFile(held));
        EXPECT_EQ(count(held), count(plain));
        EXPECT_LT(count(held), 270);
        EXPECT_GT(count(held), 150);
        EXPECT_EQ(rowsOf(held), rowsOf(plain));
        EXPECT_EQ(rowIds(held), rowIds(plain));
    }
}

// A join whose inner selects and results both pass the bound.
TEST_F(HeldResultRows, JoinsReadInnerRowsFromTheFile)
{
    makeTable(u"F1 integer, F2 char(4)", u"A");
    std::int32_t base = ht;
    for (int i = 1; i <= 3; ++i)
        insert({{u"F1", num(i)}, {u"F2", u"r" + num(i)}});
    std::int32_t hb = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"B", u"F7 integer, F8 char(12), F9 dword", 0, &hb), 0);
    for (int i = 0; i < 400; ++i)
        insert({{u"F7", num(i % 3 == 0 ? 1 : 2)}, {u"F8", u"joined" + num(i)}, {u"F9", num(i)}}, hb);
    std::int32_t j = 0;
    ASSERT_EQ(ops::QuickJoin(base, u"F1 joins B.F7 columns F8, F9", &j), 0);
    std::vector<std::string> results[2];
    for (int k = 0; k < 2; ++k) {
        SetHeldRowMemoryBound(k == 0 ? kSmallBound : kLargeBound);
        std::int32_t h = 0;
        ASSERT_EQ(ops::SelectRows(base, u"*", 0, j, 0, -1, &h, 0), 0);
        selects.push_back(h);
        EXPECT_EQ(inFile(h), k == 0);
        ASSERT_EQ(ops::SortResults(h, u"F9 desc", 0), 0);
        results[k] = rowsOf(h);
    }
    SetHeldRowMemoryBound(boundBefore);
    ops::FreeJoin(j);
    EXPECT_EQ(results[0].size(), 400u);
    EXPECT_EQ(results[0].front(), "1|r1|joined399|399");
    EXPECT_EQ(results[0], results[1]);
}

// A select made on a select, rows deleted from the results and a sort.
TEST_F(HeldResultRows, SelectsOnHeldResultsAndDeletedRows)
{
    makeRows(500);
    auto [held, plain] = bothWays(u"*", 0);
    ASSERT_TRUE(inFile(held));
    auto [onHeld, onPlain] = std::pair{select(u"F1, F6", 0, -1, u"F2 = 3", held), select(u"F1, F6", 0, -1, u"F2 = 3", plain)};
    EXPECT_GT(count(onHeld), 50);
    EXPECT_EQ(rowsOf(onHeld), rowsOf(onPlain));
    ops::FreeSelect(onHeld);
    ops::FreeSelect(onPlain);
    for (std::int32_t h : {held, plain}) {
        TableHandle *results = query::SelectOfHandle(h)->resultsTable;
        for (std::int32_t row : {1, 250, 498, 300, 100})
            ASSERT_EQ(DeleteTableRow(results, row), 0);
        EXPECT_EQ(DeleteTableRow(results, 496), DBERR_RECORD_RANGE);
    }
    EXPECT_EQ(count(held), 495);
    EXPECT_EQ(rowsOf(held), rowsOf(plain));
    ASSERT_EQ(ops::SortResults(held, u"F2, F1 desc", 0), 0);
    ASSERT_EQ(ops::SortResults(plain, u"F2, F1 desc", 0), 0);
    EXPECT_EQ(rowsOf(held), rowsOf(plain));
    EXPECT_EQ(rowIds(held), rowIds(plain));
}

TEST_F(HeldResultRows, RowsInTheFileKeepTheirValuesWhenTheTableChanges)
{
    makeRows(600);
    auto [held, plain] = bothWays(u"*", SELF_SORTA);
    ASSERT_TRUE(inFile(held));
    std::vector<std::string> before = rowsOf(plain);
    EXPECT_EQ(updateWhere(u"F6 < 300", {{u"F1", Variant::text(orvo::com::BStr(u"changed"))}, {u"F2", Variant::i4(0)}}),
              299);
    EXPECT_EQ(deleteWhere(u"F6 > 450"), 150);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(rowsOf(held), before);
    ASSERT_EQ(ops::SortResults(held, u"F2 desc, F6", 0), 0);
    ASSERT_EQ(ops::SortResults(plain, u"F2 desc, F6", 0), 0);
    EXPECT_EQ(rowsOf(held), rowsOf(plain));
}

// Without a temporary folder to write to, every row stays in memory; rows
// already in a file are brought into memory when the sort cannot write.
TEST_F(HeldResultRows, WithoutATemporaryFileTheRowsStayInMemory)
{
    makeRows(500);
    setenv("TMPDIR", "/nonexistent-folder-of-held-rows", 1);
    auto [none, plain] = bothWays(u"*", SELF_SORTD);
    EXPECT_FALSE(inFile(none));
    EXPECT_EQ(rowsOf(none), rowsOf(plain));

    unsetenv("TMPDIR");
    SetHeldRowMemoryBound(kSmallBound);
    std::int32_t held = select(u"*", 0);
    SetHeldRowMemoryBound(kLargeBound);
    std::int32_t unsorted = select(u"*", 0);
    SetHeldRowMemoryBound(boundBefore);
    ASSERT_TRUE(inFile(held));
    setenv("TMPDIR", "/nonexistent-folder-of-held-rows", 1);
    ASSERT_EQ(ops::SortResults(held, u"F1 desc, F3", 0), 0);
    ASSERT_EQ(ops::SortResults(unsorted, u"F1 desc, F3", 0), 0);
    EXPECT_FALSE(inFile(held));
    EXPECT_EQ(rowsOf(held), rowsOf(unsorted));
    EXPECT_EQ(rowIds(held), rowIds(unsorted));
}

} // namespace
