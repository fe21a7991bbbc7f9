/*
 * Joins are built from a text by QuickJoin or one term at a time by AddJoinTerm, handed to
 * SelectRows with the base table or a base select, and the delivered rows are compared with
 * literal lists or with a nested loop run over the same data. The fixture keeps the handles: joins
 * made by quickJoin go into joins, selects made by joinSelect into the inherited selects, and the
 * inherited ht is the base table unless a helper is told otherwise. Tables must exist before a
 * join names them, and a join must exist before a select uses it. One term gives a row for each
 * match, while several terms give at most one row per base row.
 */
#include <map>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

using namespace selectfixture;

namespace {

// The two handle members are filled only by tests that need a second or third table. Handles to be
// released are recorded as soon as they are obtained, so a test that stops at an ASSERT still has
// them freed.
class Joins : public SelectTest {
protected:
    std::int32_t hb = 0, hc = 0;
    std::vector<std::int32_t> joins;

    // Joins are freed before the base class runs its own teardown. A test may already have freed
    // one itself, as the dropped-table test does, so only handles that still have a record are
    // passed to FreeJoin.
    void TearDown() override
    {
        for (std::int32_t j : joins)
            if (handleRecord(j))
                ops::FreeJoin(j);
        SelectTest::TearDown();
    }
    // Creates a further table and leaves ht alone, so inserts and joins without an explicit handle
    // still go to the base table. It expects rather than asserts because a gtest ASSERT cannot be
    // used in a function that returns a value.
    std::int32_t table(const char16_t *name, const char16_t *spec)
    {
        std::int32_t h = 0;
        EXPECT_EQ(ops::CreateTable(hdb, name, spec, 0, &h), 0);
        return h;
    }
    // A zero on stands for ht. With code given, the result code goes to the caller and any value
    // is accepted; without it, anything but 0 is a test failure.
    std::int32_t quickJoin(const char16_t *spec, std::int32_t on = 0, std::int32_t *code = nullptr)
    {
        std::int32_t j = 0;
        std::int32_t rc = ops::QuickJoin(on ? on : ht, spec, &j);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0);
        // The handle is kept whatever the result code was, because a text that fails partway can
        // still leave a join behind that has to be freed.
        if (j)
            joins.push_back(j);
        return j;
    }
    // Follows the same convention as quickJoin for on and code. When the join was made over
    // another select's results, on must name that same select, as the test with selects on both
    // sides does.
    std::int32_t joinSelect(const char16_t *columns, std::int32_t join, std::int32_t flags = 0, std::int32_t limit = -1,
                            std::int32_t *code = nullptr, std::int32_t on = 0)
    {
        std::int32_t h = 0;
        std::int32_t rc = ops::SelectRows(on ? on : ht, columns, 0, join, flags, limit, &h, 0);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0);
        if (h)
            selects.push_back(h);
        return h;
    }
    // Gives the names in the order of the results' columns, which shows both where joined columns
    // land and how they were renamed.
    static std::vector<std::string> columnNames(std::int32_t h)
    {
        std::vector<std::string> names;
        for (const ops::ColumnInfo &i : columnsOf(h))
            names.push_back(narrow(i.name));
        return names;
    }
};

// Base rows A(F1, F2) and joined rows B(F7, F8, F9): F1 = 1 has three
// matches, 2 one, 3 none.
class OneTermJoins : public Joins {
protected:
    void SetUp() override
    {
        Joins::SetUp();
        makeTable(u"F1 integer, F2 char(4)", u"A");
        hb = table(u"B", u"F7 integer, F8 char(4), F9 smallint");
        for (auto [f1, f2] : {std::pair{u"1", u"a"}, {u"2", u"b"}, {u"3", u"c"}})
            insert({{u"F1", f1}, {u"F2", f2}});
        // The three rows with F7 = 1 are not adjacent: the row for 2 lies between x and z. A
        // select that merely walked this table would therefore give another order than one that
        // walks the base rows.
        const char16_t *b[][3] = {{u"1", u"x", u"10"}, {u"2", u"y", u"20"}, {u"1", u"z", u"30"}, {u"1", u"w", u"40"}};
        for (auto &r : b)
            insert({{u"F7", r[0]}, {u"F8", r[1]}, {u"F9", r[2]}}, hb);
    }
};

TEST_F(OneTermJoins, EachMatchOfABaseRowIsAResultsRowAndBaseRowsWithoutOneGiveNone)
{
    // Base order comes first, then the joined table's order within each base row: 1 gives x, z and
    // w, 2 gives y, and 3 has no partner and vanishes.
    std::vector<std::string> expected{"1|a|x|10", "1|a|z|30", "1|a|w|40", "2|b|y|20"};
    // Four spellings of one term: the word joins, an arrow, both keywords left out, and bracketed
    // names with upper-case keywords and the singular COLUMN.
    for (const char16_t *spec : {u"F1 joins B.F7 columns F8, F9", u"F1 -> B.F7 columns F8, F9", u"F1 B.F7 F8, F9",
                                 u"[F1] JOINS B.[F7] COLUMN F8,F9"}) {
        SCOPED_TRACE(narrow(spec));
        std::int32_t j = quickJoin(spec);
        std::int32_t h = joinSelect(u"*", j);
        EXPECT_EQ(rowsOf(h), expected);
        EXPECT_EQ(columnNames(h), (std::vector<std::string>{"F1", "F2", "F8", "F9"}));
    }
    // Term by term, the same.
    std::int32_t j = quickJoin(u"");
    // An empty text gives a valid join without terms, which is what AddJoinTerm needs to start
    // from. The joined columns come from the term, so the select itself lists only base columns.
    ASSERT_EQ(ops::AddJoinTerm(j, u"F1", hb, u"F7", u"F8, F9"), 0);
    EXPECT_EQ(rowsOf(joinSelect(u"F1, F2", j)), expected);
}

TEST_F(OneTermJoins, TheLimitCountsJoinedRows)
{
    std::int32_t j = quickJoin(u"F1 joins B.F7 columns F8");
    // No application event procedure: the first base row's three matches are cut at two.
    std::int32_t h = joinSelect(u"F1", j, 0, 2);
    // Had the limit counted base rows, two of them would have given four rows: x, z and w for 1,
    // then y for 2.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|x", "1|z"}));
}

TEST_F(OneTermJoins, DeletedRowsOnEitherSideAreNeverDelivered)
{
    std::int32_t hexp = 0, deleted = 0;
    ASSERT_EQ(ops::QuickExpression(hb, u"F8 = 'z'", &hexp), 0);
    // Removes z from the joined side, leaving x and w for base row 1. Deleting base row 2 below
    // then takes y out of the results too, though y itself is still in its table.
    ASSERT_EQ(ops::DeleteRows(hb, hexp, &deleted), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 = 2", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &deleted), 0);
    ops::FreeExpression(hexp);
    // The star takes every column of the joined table, the joining column F7 included, hence the 1
    // between a and x in the expected rows.
    std::int32_t j = quickJoin(u"F1 joins B.F7 columns *");
    for (std::int32_t flags : {0, 8, 4}) { // memory, made table, distinct
        SCOPED_TRACE(flags);
        EXPECT_EQ(rowsOf(joinSelect(u"F2", j, flags)), (std::vector<std::string>{"a|1|x|10", "a|1|w|40"}));
    }
}

TEST_F(OneTermJoins, NamesSharedWithTheBaseTableTakeTheirPosition)
{
    // Both column names are the same as in the base table, so each joined column needs a new name
    // in the results.
    std::int32_t hd = table(u"D", u"F1 integer, F2 char(4)");
    insert({{u"F1", u"2"}, {u"F2", u"q"}}, hd);
    std::int32_t j = quickJoin(u"F1 joins D.F1 columns F2, F1");
    for (std::int32_t flags : {0, 8}) {
        std::int32_t h = joinSelect(u"F1, F2", j, flags);
        // The suffix is the column's position counted from zero: F1 and F2 hold 0 and 1, the
        // joined F2 is at 2 and becomes F2_2, and the joined F1 at 3 becomes F1_3.
        EXPECT_EQ(columnNames(h), (std::vector<std::string>{"F1", "F2", "F2_2", "F1_3"}));
        EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"2|b|q|2"}));
        EXPECT_EQ(text(h, 0, u"F2_2"), u"q");
        // The shared name itself is ambiguous while the results keep the
        // base columns' names; a made table's own names are unique.
        std::int32_t code = 0;
        std::u16string base = text(h, 0, u"F2", &code);
        EXPECT_EQ(code, flags ? 0 : DBERR_AMBIGUOUS_COL_NAME);
        EXPECT_EQ(base, flags ? u"b" : u"");
    }
}

TEST_F(OneTermJoins, SelectsOnBothSidesAndEachRowAloneToTheEventProcedure)
{
    // The base a select's results, the joined table another select's.
    std::int32_t base = select(u"F1, F2", 0, -1, u"F1 >= 2");
    std::int32_t joined = select(u"*", SELF_DYNAMIC, -1, u"F9 > 10", hb);
    std::int32_t j = quickJoin(u"", base);
    ASSERT_EQ(ops::AddJoinTerm(j, u"F1", joined, u"F7", u"F9"), 0);
    std::int32_t h = joinSelect(u"*", j, 0, -1, nullptr, base);
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"2|b|20"}));
    installEventProc();
    log.column = u"F8";
    std::int32_t k = quickJoin(u"F1 joins B.F7 columns F8");
    ASSERT_EQ(ops::SelectRows(ht, u"F1", 0, k, SELF_CALLBACK, -1, &h, 0), 0);
    // Each entry ends in /1: the three matches of base row 1 arrive in separate calls, not as one
    // group. The order is again base row by base row, so y comes last.
    EXPECT_EQ(log.rowTexts, (std::vector<std::u16string>{u"x/1", u"z/1", u"w/1", u"y/1"}));
}

TEST_F(OneTermJoins, BuildingCodes)
{
    std::int32_t code = 0;
    // A text that ends after the joined column; the join holds the terms read before.
    std::int32_t j = quickJoin(u"F1 joins B.F7 columns F8 and F1 joins B.F7", 0, &code);
    EXPECT_EQ(code, DBERR_SQL_NO_JOIN_COLUMNS);
    ASSERT_NE(j, 0);
    // Three matches for F1 = 1 and one for F1 = 2, which proves that the first term survived the
    // failed second one.
    EXPECT_EQ(rowsOf(joinSelect(u"F1", j)).size(), 4u);
    // "or" is no separator: the rest joins the column list.
    quickJoin(u"F1 joins B.F7 columns F8 or F2 joins B.F8 columns F9", 0, &code);
    EXPECT_EQ(code, DBERR_INVALID_JCOLS);
    // Each text breaks one part of the term, and the code tells which: joining column, table,
    // joined column, type match, column list. Without a dot, F7 has no table name and is reported
    // as a bad table. F9 is a smallint against the integer F1, and the last text joins the base
    // table to itself.
    struct Case {
        const char16_t *spec;
        std::int32_t code;
    } cases[] = {
        {u"F5 joins B.F7 columns F8", DBERR_INVALID_COLUMN},
        {u"F1 joins Z.F7 columns F8", DBERR_INVALID_TABLE},
        {u"F1 joins F7 columns F8", DBERR_INVALID_TABLE},
        {u"F1 joins B.F5 columns F8", DBERR_INVALID_JCOLUMN},
        {u"F1 joins B.F9 columns F8", DBERR_COLUMNS_MUST_MATCH},
        {u"F1 joins B.F7 columns F8, F5", DBERR_INVALID_JCOLS},
        {u"F1 joins A.F1 columns F2", DBERR_TABLES_COLLIDE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.spec));
        quickJoin(c.spec, 0, &code);
        EXPECT_EQ(code, c.code);
    }
    // Starts at a value that is no result, so the zero expected after the refused calls shows that
    // the output was cleared.
    std::int32_t out = 7;
    EXPECT_EQ(ops::QuickJoin(0, u"", &out), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::QuickJoin(ht, u"", nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::QuickJoin(hdb, u"", &out), DBERR_INVALID_HTABLE);
    EXPECT_EQ(out, 0);
    std::int32_t e = quickJoin(u"");
    // A zero handle and a live handle of the wrong kind give different codes, so tables stand in
    // for joins here and the database for a table.
    EXPECT_EQ(ops::AddJoinTerm(0, u"F1", hb, u"F7", u"*"), DBERR_NULL_HJOIN);
    EXPECT_EQ(ops::AddJoinTerm(e, nullptr, hb, u"F7", u"*"), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::AddJoinTerm(hb, u"F1", hb, u"F7", u"*"), DBERR_INVALID_HJOIN);
    EXPECT_EQ(ops::AddJoinTerm(e, u"F1", 0, u"F7", u"*"), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::AddJoinTerm(e, u"F1", hdb, u"F7", u"*"), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::AddJoinTerm(e, u"F1", ht, u"F1", u"*"), DBERR_TABLES_COLLIDE);
    EXPECT_EQ(ops::FreeJoin(0), DBERR_NULL_HJOIN);
    EXPECT_EQ(ops::FreeJoin(ht), DBERR_INVALID_HJOIN);
}

TEST_F(Joins, ColumnsMatchByTypeAndWidthWithCountersAsDwords)
{
    // The pairs differ in one respect at a time: integer and dword in sign, char(4) and char(5) in
    // width. A counter goes with a dword and an updatecount with a word.
    makeTable(u"C counter, I integer, S char(4), W word", u"A");
    hb = table(u"B", u"D dword, S char(4), T char(5), U updatecount");
    struct Case {
        const char16_t *joining, *joined;
        std::int32_t code;
    } cases[] = {
        {u"C", u"D", 0},
        {u"I", u"D", DBERR_COLUMNS_MUST_MATCH},
        {u"S", u"S", 0},
        {u"S", u"T", DBERR_COLUMNS_MUST_MATCH},
        {u"W", u"U", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.joining));
        std::int32_t j = quickJoin(u"");
        EXPECT_EQ(ops::AddJoinTerm(j, c.joining, hb, c.joined, u"*"), c.code);
    }
}

// Joins over keys of each type: the base row's stored value finds the
// joined rows that hold the same value, checked against a nested loop.
TEST_F(Joins, KeysOfEachTypeFindTheirMatches)
{
    // The values are near misses on purpose: texts differing only in case or by a longer tail, and
    // whole numbers one apart near the end of their range. 9000000000000000001 and
    // 9000000000000000000 become equal as doubles, so a key compared that way would find false
    // matches.
    struct Case {
        const char16_t *type;
        std::vector<const char16_t *> values;
    } cases[] = {
        {u"char(6)", {u"ab", u"Ab", u"ab c", u"", u"zz"}},
        {u"date", {u"20240229", u"19991231", u"20240301"}},
        {u"time", {u"235959", u"000000", u"120000"}},
        {u"numeric(7:2)", {u"1.50", u"-2.25", u"100.00"}},
        {u"decimal(8)", {u"1.5", u"2.25", u"-7"}},
        {u"float", {u"0.1", u"-2.5", u"1e300"}},
        {u"real", {u"0.5", u"-2.5"}},
        {u"tinyint", {u"-5", u"7"}},
        {u"longint", {u"-9000000000000000000", u"9000000000000000001", u"9000000000000000000"}},
        {u"qword", {u"18446744073709551615", u"18446744073709551614"}},
        {u"binary(3)", {u"0A0B0C", u"000000", u"0A0B0D"}},
        {u"boolean", {u"Y", u"N"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.type));
        std::u16string a = u"Base", b = u"Joined";
        // Both tables of a type get the same letter, because n is advanced only at the second use.
        // The first type gives Basea and Joineda.
        a += static_cast<char16_t>(u'a' + n);
        b += static_cast<char16_t>(u'a' + n++);
        std::int32_t ha = table(a.c_str(), (u"K " + std::u16string(c.type) + u", X integer").c_str());
        std::int32_t hj = table(b.c_str(), (u"K " + std::u16string(c.type) + u", Y integer").c_str());
        // Base rows take every value once, joined rows the values from the
        // second on twice: the first value has no match.
        std::vector<std::pair<std::size_t, int>> joinedRows;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            insert({{u"K", c.values[i]}, {u"X", dbfixture::u16(std::to_string(i))}}, ha);
        int y = 0;
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 1; i < c.values.size(); ++i) {
                insert({{u"K", c.values[i]}, {u"Y", dbfixture::u16(std::to_string(y))}}, hj);
                joinedRows.push_back({i, y++});
            }
        // The reference compares positions in the value list, not the values, so it does not
        // depend on any type's conversion. With three values the joined rows are (1,0), (2,1),
        // (1,2), (2,3), and the expected rows are 1|0, 1|2, 2|1 and 2|3. The values of one type
        // must be distinct for this to hold.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            for (auto [value, row] : joinedRows)
                if (value == i)
                    expected.push_back(std::to_string(i) + "|" + std::to_string(row));
        std::int32_t j = quickJoin((u"K joins " + b + u".K columns Y").c_str(), ha);
        EXPECT_EQ(rowsOf(joinSelect(u"X", j, 0, -1, nullptr, ha)), expected);
    }
}

// Base A(F1, F2), B(K, V) and C(K, W): a results row takes the first match
// in each joined table; a base row that a table does not match is left out.
TEST_F(Joins, SeveralTermsGiveOneRowPerFullyMatchedBaseRow)
{
    makeTable(u"F1 integer, F2 char(3)", u"A");
    hb = table(u"B", u"K integer, V char(3)");
    hc = table(u"C", u"K char(3), W smallint");
    struct BaseRow {
        int f1;
        std::string f2;
    };
    // Only three base rows pass both terms: 1/p with b1 and 7, 3/p with b3 and 7, and 1/s with b1
    // and 6. 2/q has no partner in B, and 4/r has none in C.
    std::vector<BaseRow> base{{1, "p"}, {2, "q"}, {3, "p"}, {4, "r"}, {1, "s"}};
    std::vector<std::pair<int, std::string>> b{{1, "b1"}, {3, "b3"}, {1, "b1x"}, {4, "b4"}};
    std::vector<std::pair<std::string, int>> c{{"p", 7}, {"q", 8}, {"p", 9}, {"s", 6}};
    for (const BaseRow &r : base)
        insert({{u"F1", dbfixture::u16(std::to_string(r.f1))}, {u"F2", wide(r.f2)}});
    for (auto &[k, v] : b)
        insert({{u"K", dbfixture::u16(std::to_string(k))}, {u"V", wide(v)}}, hb);
    for (auto &[k, w] : c)
        insert({{u"K", wide(k)}, {u"W", dbfixture::u16(std::to_string(w))}}, hc);
    std::vector<std::string> expected;
    for (const BaseRow &r : base) {
        const std::string *v = nullptr;
        const int *w = nullptr;
        // The element is bound by reference because its address is kept after the loop; a copy
        // would leave v dangling. The !v test keeps the first match, b1 rather than b1x.
        for (auto &[k, value] : b)
            if (!v && k == r.f1)
                v = &value;
        for (auto &[k, value] : c)
            if (!w && k == r.f2)
                w = &value;
        if (v && w)
            expected.push_back(std::to_string(r.f1) + "|" + r.f2 + "|" + *v + "|" + std::to_string(*w));
    }
    // Stops the test if the reference itself is off, since otherwise two equally wrong lists could
    // agree.
    ASSERT_EQ(expected.size(), 3u);
    std::int32_t j = quickJoin(u"F1 joins B.K columns V AND F2 joins C.K columns W");
    for (std::int32_t flags : {0, 8, 4}) { // memory, made table, distinct
        SCOPED_TRACE(flags);
        EXPECT_EQ(rowsOf(joinSelect(u"*", j, flags)), expected);
    }
    // Without any match at all the select is empty, not failed.
    table(u"E", u"K integer, Z smallint");
    // The new table has no rows, so its term matches nothing. joinSelect is called without code,
    // which makes it check that the select still succeeds.
    std::int32_t none = quickJoin(u"F1 joins B.K columns V and F1 joins E.K columns Z");
    EXPECT_EQ(rowsOf(joinSelect(u"*", none)).size(), 0u);
}

TEST_F(Joins, MadeTablesKeepCountersOnlyWhereEachValueComesOnce)
{
    makeTable(u"C counter, F1 integer", u"A");
    hb = table(u"B", u"K integer, V counter");
    hc = table(u"C", u"K integer, W smallint");
    for (int i = 1; i <= 3; ++i) {
        insert({{u"F1", dbfixture::u16(std::to_string(i))}});
        insert({{u"K", dbfixture::u16(std::to_string(i))}}, hb);
        insert({{u"K", dbfixture::u16(std::to_string(i))}, {u"W", u"5"}}, hc);
    }
    // A second row for key 1, whose counter becomes 4. Base row 1 now has two matches, so its own
    // counter value 1 appears twice in a one-term join.
    insert({{u"K", u"1"}}, hb);
    auto typesOf = [](std::int32_t h) {
        std::vector<std::int32_t> types;
        for (const ops::ColumnInfo &i : columnsOf(h))
            types.push_back(i.type);
        return types;
    };
    std::int32_t one = quickJoin(u"F1 joins B.K columns V");
    std::int32_t h = joinSelect(u"C", one, SELF_MAKETABLE);
    // Neither column can stay a counter: base values repeat for each match, and a joined value may
    // be reached from several base rows. Both become plain dwords.
    EXPECT_EQ(typesOf(h), (std::vector<std::int32_t>{query::CT_DWORD, query::CT_DWORD}));
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|1", "1|4", "2|2", "3|3"}));
    std::int32_t two = quickJoin(u"F1 joins B.K columns V and F1 joins C.K columns W");
    h = joinSelect(u"C", two, SELF_MAKETABLE);
    // With two terms a base row gives at most one row, so its counter stays a counter. The joined
    // counter still turns into a dword.
    EXPECT_EQ(typesOf(h), (std::vector<std::int32_t>{query::CT_COUNTER, query::CT_DWORD, query::CT_SMALLINT}));
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|1|5", "2|2|5", "3|3|5"}));
}

TEST_F(Joins, AJoinWhoseTableWasDroppedIsRefused)
{
    makeTable(u"F1 integer", u"A");
    hb = table(u"B", u"K integer, V char(3)");
    insert({{u"F1", u"1"}});
    insert({{u"K", u"1"}, {u"V", u"x"}}, hb);
    std::int32_t j = quickJoin(u"F1 joins B.K columns V");
    // Shows that the join worked before the drop, so the refusal below is due to the missing table
    // alone.
    EXPECT_EQ(rowsOf(joinSelect(u"*", j)), (std::vector<std::string>{"1|x"}));
    ASSERT_EQ(ops::DropTable(hb, 0), 0);
    std::int32_t code = 0;
    EXPECT_EQ(joinSelect(u"*", j, 0, -1, &code), 0);
    EXPECT_EQ(code, DBERR_INVALID_HJOIN);
    // The join's handle outlives the table it refers to and still has to be freed. TearDown then
    // finds no record for it and skips it.
    EXPECT_EQ(ops::FreeJoin(j), 0);
}

} // namespace
