/*
 * Checks grouping by comparing the rows that ops::GroupBy produces with known answers and, where
 * SQLite is built in, with SQLite's own answers. Tests fill a table through the inherited fixture,
 * call the group helper on that table or on another select, and read the result back as strings
 * with a bar between columns. The helper shares the fixture's list of selects, to which it adds
 * the handles it gets. A source select serves one dependent at a time, so a grouping must be freed
 * before the same source is grouped again. In the SQLite half, values go into the engine first,
 * are read back from it and only then copied to SQLite, so both sides aggregate the same data.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#if ORVO_HAVE_SQLITE
#include "SqliteReference.h"
#endif

using namespace selectfixture;

namespace {

class Grouping : public SelectTest {
protected:
    // A from of 0 groups the fixture's current table ht; another handle is grouped as it stands.
    // With code left null the call must succeed and the helper checks that itself. With code
    // given, the helper makes no check and the caller must compare the result code.
    std::int32_t group(const char16_t *functions, const char16_t *groups, std::int32_t flags = 0,
                       std::int32_t from = 0, std::int32_t *code = nullptr)
    {
        std::int32_t h = 0;
        std::int32_t rc = ops::GroupBy(from ? from : ht, functions, groups, flags, &h);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0);
        // A refused grouping leaves 0 here, which is no select and must not enter the list. The
        // same 0 goes back to the caller, and tests of refusals rely on it.
        if (h)
            selects.push_back(h);
        return h;
    }
};

TEST_F(Grouping, CountOfAllRowsIsOneIntegerColumnNamedByItsAlias)
{
    makeTable(u"F1 integer, F2 integer");
    insertNumbered(10);
    std::int32_t h = group(u"count(*)", u"");
    ASSERT_EQ(count(h), 1);
    // Without an alias the column is named Count(*), with a capital, although the list spells it
    // in lower case.
    EXPECT_EQ(text(h, 0, u"Count(*)"), u"10");
    std::vector<ops::ColumnInfo> infos = columnsOf(h);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].type, query::CT_INTEGER);
    // Null group columns mean the same as an empty string: all rows form one group.
    h = group(u"count(*) as N", nullptr);
    EXPECT_EQ(text(h, 0, u"N"), u"10");
    // A plain column without group columns takes the first row's value.
    h = group(u"F1, count(*)", u"");
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|10"}));
}

TEST_F(Grouping, SumPerGroupOfIntegers)
{
    makeTable(u"F1 integer, F2 integer");
    for (auto [a, b] : {std::pair{u"1", u"5"}, {u"2", u"1"}, {u"1", u"7"}})
        insert({{u"F1", a}, {u"F2", b}});
    std::int32_t h = group(u"F1, sum(F2)", u"F1");
    // Group 1 has 5 and 7, giving 12; group 2 has the single value 1. The groups come out in the
    // order of F1.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|12", "2|1"}));
    EXPECT_EQ(columnsOf(h)[1].type, query::CT_INTEGER);
}

TEST_F(Grouping, ResultTypesFollowTheFunctionAndTheColumn)
{
    // K is left out of both inserts because a counter numbers the rows itself, which is why max(K)
    // below is 2.
    makeTable(u"S smallint, N numeric(8:2), F float, R real, B byte, L longint, C char(6), X decimal(10), K counter");
    insert({{u"S", u"3"}, {u"N", u"1.25"}, {u"F", u"0.5"}, {u"R", u"1.5"}, {u"B", u"200"}, {u"L", u"7"}, {u"C", u"ab"},
            {u"X", u"2.5"}});
    insert({{u"S", u"4"}, {u"N", u"2.50"}, {u"F", u"0.25"}, {u"R", u"2.5"}, {u"B", u"100"}, {u"L", u"8"}, {u"C", u"cd"},
            {u"X", u"1.25"}});
    // A width or decimals of -1 means that the property is not checked. The average of N shows
    // rounding to the column's own decimals: (1.25 + 2.50) / 2 is 1.875 and is kept as 1.88. The
    // sum of B shows why small types widen: 200 + 100 is 300, more than a byte holds, so the
    // result is a dword.
    struct Case {
        const char16_t *item;
        std::int32_t type, width, decimals;
        const char *value;
    } cases[] = {
        {u"avg(S)", query::CT_REAL, -1, -1, "3.5"},
        {u"sum(S)", query::CT_INTEGER, -1, -1, "7"},
        {u"avg(N)", query::CT_NUMERIC, 8, 2, "1.88"},
        {u"sum(N)", query::CT_NUMERIC, 8, 2, "3.75"},
        {u"sum(F)", query::CT_FLOAT, -1, -1, "0.75"}, // a float sum is no narrower than its values
        {u"avg(F)", query::CT_FLOAT, -1, -1, "0.375"},
        {u"sum(R)", query::CT_REAL, -1, -1, "4"},
        {u"sum(B)", query::CT_DWORD, -1, -1, "300"},
        {u"max(B)", query::CT_BYTE, -1, -1, "200"},
        {u"sum(L)", query::CT_LONGINT, -1, -1, "15"},
        {u"avg(L)", query::CT_REAL, -1, -1, "7.5"},
        {u"max(C)", query::CT_CHAR, 6, -1, "cd"},
        {u"sum(X)", query::CT_DECIMAL, 10, -1, "3.75"},
        {u"max(K)", query::CT_DWORD, -1, -1, "2"},
        {u"count(distinct S)", query::CT_INTEGER, -1, -1, "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.item));
        std::int32_t h = group(c.item, u"");
        std::vector<ops::ColumnInfo> infos = columnsOf(h);
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].type, c.type);
        if (c.width >= 0)
            EXPECT_EQ(infos[0].width, c.width);
        if (c.decimals >= 0)
            EXPECT_EQ(infos[0].dec, c.decimals);
        // The cases name their columns differently, so the value is read by position.
        std::string value = trimmed(narrow(text(h, 0, u"#1")));
        // Reals and floats are compared as numbers, so that the way they are printed does not
        // matter; other types must match as text.
        if (c.type == query::CT_REAL || c.type == query::CT_FLOAT)
            EXPECT_DOUBLE_EQ(std::strtod(value.c_str(), nullptr), std::strtod(c.value, nullptr));
        else
            EXPECT_EQ(value, c.value);
    }
}

TEST_F(Grouping, RefusedListsAndTheirCodes)
{
    makeTable(u"F1 integer, F2 integer, B boolean, Y binary(4), V longvarchar");
    insertNumbered(3);
    std::int32_t other = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"F1 integer", 0, &other), 0);
    // In each case the group columns and the plain items must agree both ways, or the grouping is
    // refused; the other cases break the syntax, the function or its column.
    struct Case {
        const char16_t *functions;
        const char16_t *groups;
        std::int32_t code;
    } cases[] = {
        {u"", u"", DBERR_NO_DATA},
        {u"count(distinct F1), F2", u"", DBERR_SQL_COUNT_AS},
        {u"F2, sum(distinct F1)", u"F2", DBERR_SQL_COUNT_AS},
        {u"count(F1)", u"", DBERR_SQL_UNSUPPORTED_SYNTAX},
        {u"count(distinct *)", u"", DBERR_SQL_UNSUPPORTED_SYNTAX},
        {u"sum(B)", u"", DBERR_INVALID_COL_FUNCTION},
        {u"max(Y)", u"", DBERR_INVALID_COL_FUNCTION},
        {u"avg(V)", u"", DBERR_INVALID_COL_FUNCTION},
        {u"median(F1)", u"", DBERR_SQL_INVALID_AGGREGATE_FN},
        {u"sum(F1", u"", DBERR_SQL_INVALID_AGGREGATE_FN},
        {u"sum(*)", u"", DBERR_SQL_INVALID_AGGREGATE_FN},
        {u"sum(F9)", u"", DBERR_INVALID_COLUMN},
        {u"F9", u"", DBERR_INVALID_COLUMN},
        {u"F1, sum(F2)", u"F2", DBERR_SQL_INVALID_GROUP_COLUMN},     // a group column that is no plain item
        {u"F1, F2, sum(F2)", u"F1", DBERR_SQL_INVALID_GROUP_COLUMN}, // a plain item that is no group column
        {u"count(*)", u"F1", DBERR_SQL_INVALID_GROUP_COLUMN},        // a lone count has no group column to show
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.functions));
        std::int32_t code = 0;
        std::int32_t h = group(c.functions, c.groups, 0, 0, &code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(h, 0);
    }
    // Starts at a value other than 0, so that the final check shows a failing call clears the
    // caller's handle rather than leaving it alone.
    std::int32_t h = 5;
    EXPECT_EQ(ops::GroupBy(ht, nullptr, u"", 0, &h), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::GroupBy(ht, u"count(*)", u"", 0, nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::GroupBy(0, u"count(*)", u"", 0, &h), DBERR_NULL_HSELECT);
    // A database handle is valid in itself but is no source of rows, so it gets a different code
    // than a handle of 0.
    EXPECT_EQ(ops::GroupBy(hdb, u"count(*)", u"", 0, &h), DBERR_INVALID_HTABLE);
    EXPECT_EQ(h, 0);
    // A source select that already has a dependent.
    std::int32_t s = select(u"*", 0);
    // This grouping now depends on s, so the next one on s is refused until g is freed.
    std::int32_t g = group(u"count(*)", u"", 0, s);
    ASSERT_NE(g, 0);
    std::int32_t code = 0;
    EXPECT_EQ(group(u"count(*)", u"", 0, s, &code), 0);
    EXPECT_EQ(code, DBERR_RESULTS_IN_USE);
    ASSERT_EQ(ops::FreeSelect(g), 0);
    // Freeing the dependent is enough; s itself does not have to be selected again.
    EXPECT_NE(group(u"count(*)", u"", 0, s), 0);
}

// A source without rows has no first row to read: grouping it fails with
// 1118 and gives no select, with or without group columns.
TEST_F(Grouping, AnEmptySourceFailsForWantOfAFirstRow)
{
    makeTable(u"G integer, V integer, F float, C char(5), N numeric(6:1)");
    const struct {
        const char16_t *functions, *groups;
    } lists[] = {
        {u"count(*)", u""},
        {u"count(*), sum(V), max(V), avg(F), min(C), sum(N)", u""},
        {u"G, count(*), sum(V)", u"G"},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(narrow(l.functions));
        std::int32_t code = 0;
        EXPECT_EQ(group(l.functions, l.groups, 0, 0, &code), 0);
        EXPECT_EQ(code, DBERR_RECORD_RANGE);
    }
    // The same through a select that found nothing; one row is enough.
    insert({{u"G", u"1"}, {u"V", u"5"}});
    // The table now has one row, with V = 5, so the condition leaves the select empty while its
    // table is not.
    std::int32_t none = select(u"*", SELF_DYNAMIC, -1, u"V > 100");
    std::int32_t code = 0;
    EXPECT_EQ(group(u"count(distinct V)", u"", 0, none, &code), 0);
    EXPECT_EQ(code, DBERR_RECORD_RANGE);
    EXPECT_EQ(rowsOf(group(u"G, count(*), sum(V)", u"G")), (std::vector<std::string>{"1|1|5"}));
}

TEST_F(Grouping, SumsThatDoNotFitTheirTypeFailInsteadOfWrapping)
{
    // Each type gets two values that fit alone but not added up. For I, 2,000,000,000 twice is
    // 4,000,000,000, above 2,147,483,647. For N, 900.00 twice is 1800.00, one character more than
    // a width of 6 allows.
    makeTable(u"I integer, W dword, L longint, Q qword, N numeric(6:2), F float");
    insert({{u"I", u"2000000000"}, {u"W", u"4000000000"}, {u"L", u"9000000000000000000"},
            {u"Q", u"18446744073709551615"}, {u"N", u"900.00"}, {u"F", u"0.1"}});
    insert({{u"I", u"2000000000"}, {u"W", u"4000000000"}, {u"L", u"9000000000000000000"}, {u"Q", u"1"},
            {u"N", u"900.00"}, {u"F", u"10000000000"}});
    for (const char16_t *item : {u"sum(I)", u"sum(W)", u"sum(L)", u"sum(Q)", u"sum(N)"}) {
        SCOPED_TRACE(narrow(item));
        std::int32_t code = 0;
        EXPECT_EQ(group(item, u"", 0, 0, &code), 0);
        EXPECT_EQ(code, DBERR_NUMERIC_OUT_OF_RANGE);
    }
    // What fits is exact: 64-bit values never pass through a double.
    std::int32_t h = group(u"max(Q), min(Q), max(L), avg(N)", u"");
    // The average of N is 900.00 although its sum was refused just before: the range applies to
    // the value that is stored, not to the total on the way to it.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"18446744073709551615|1|9000000000000000000|900.00"}));
    // The third L brings the sum back into range: 9,000,000,000,000,000,000 twice less
    // 9,000,000,000,000,000,001 is 8,999,999,999,999,999,999. After the first two rows the running
    // total is beyond 64 signed bits, so it must be held wider and checked at the end.
    insert({{u"L", u"-9000000000000000001"}, {u"Q", u"0"}});
    h = group(u"sum(L)", u"");
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"8999999999999999999"}));
    h = group(u"sum(F)", u"");
    double sum = std::strtod(narrow(text(h, 0, u"F")).c_str(), nullptr);
    // Compared without tolerance: the text of a float must carry enough digits to give back the
    // same double.
    EXPECT_EQ(sum, 0.1 + 10000000000.0);
}

TEST_F(Grouping, GroupsByTwoColumnsInTheirOrder)
{
    // The rows are inserted out of order, so groups that come out in order must have been put in
    // order by the grouping.
    makeTable(u"A char(4), B smallint, V integer");
    const char16_t *rows[][3] = {{u"x", u"2", u"1"}, {u"y", u"1", u"2"}, {u"x", u"1", u"3"}, {u"x", u"2", u"4"},
                                 {u"y", u"1", u"5"}, {u"x", u"1", u"6"}};
    for (auto &r : rows)
        insert({{u"A", r[0]}, {u"B", r[1]}, {u"V", r[2]}});
    std::int32_t h = group(u"A, B, count(*) as N, sum(V) as S, max(V) as M", u"A, B");
    // For x and 1 the values are 3 and 6, giving a count of 2, a sum of 9 and a maximum of 6. A
    // leads the order here, so both x groups come before y.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"x|1|2|9|6", "x|2|2|5|4", "y|1|2|7|5"}));
    // Plain items take the group's values.
    h = group(u"B, A, min(V)", u"B, A");
    // With B named first the order turns round: both groups of 1 come before 2, and A only decides
    // between equal values of B.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|x|3", "1|y|2", "2|x|1"}));
}

TEST_F(Grouping, TextsCompareWithoutCaseForMaxAndByTheFlagForGroups)
{
    makeTable(u"C char(6), V integer");
    for (const char16_t *c : {u"abc", u"ABC", u"b", u"Abc", u"C", u"a"})
        insert({{u"C", c}, {u"V", u"1"}});
    std::int32_t h = group(u"max(C), min(C)", u"");
    // By character code the maximum would be b and the minimum ABC, since capitals come before
    // small letters. Without case, C is above b and a is below every abc.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"C|a"}));
    h = group(u"C, count(*)", u"C");
    // Without the flag, abc, ABC and Abc are three groups, so all six rows stay apart.
    EXPECT_EQ(count(h), 6);
    h = group(u"C, count(*)", u"C", query::SELF_NOCASE_FLAG);
    ASSERT_EQ(count(h), 4);
    EXPECT_EQ(text(h, 1, u"Count(*)"), u"3");
    // The flag joins the three spellings of abc, leaving the groups a, abc, b and C in that order.
    EXPECT_EQ(column(h, u"Count(*)"), u"1 3 1 1");
}

TEST_F(Grouping, DistinctAggregatesCountEachValueOnce)
{
    makeTable(u"V integer, C char(4)");
    // V holds three 1s and 3s mixed with a 2, so that repeats are not next to each other. The
    // different values are 1, 2 and 3, which gives a count of 3 and a sum of 6, where a plain sum
    // gives 13.
    for (int v : {3, 1, 3, 2, 1, 3})
        insert({{u"V", dbfixture::u16(std::to_string(v))}, {u"C", v == 1 ? u"a" : u"b"}});
    EXPECT_EQ(rowsOf(group(u"count(distinct V)", u"")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(rowsOf(group(u"sum(distinct V) as S", u"")), (std::vector<std::string>{"6"}));
    EXPECT_EQ(rowsOf(group(u"count(distinct C)", u"")), (std::vector<std::string>{"2"}));
    EXPECT_EQ(rowsOf(group(u"count(*)", u"")), (std::vector<std::string>{"6"}));
}

TEST_F(Grouping, DeletedRowsAreNeverCounted)
{
    makeTable(u"F1 integer, F2 integer");
    for (int i = 1; i <= 10; ++i)
        insert({{u"F1", dbfixture::u16(std::to_string(i % 2))}, {u"F2", dbfixture::u16(std::to_string(i))}});
    // A view taken before the rows go still names them.
    std::int32_t view = select(u"*", SELF_DYNAMIC);
    std::int32_t hexp = 0, deleted = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F2 <= 4", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &deleted), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(deleted, 4);
    // Rows 5 to 10 remain. The even ones, 6, 8 and 10, add up to 24 and the odd ones, 5, 7 and 9,
    // to 21.
    std::vector<std::string> expected{"0|3|24", "1|3|21"};
    EXPECT_EQ(rowsOf(group(u"F1, count(*), sum(F2)", u"F1")), expected);
    std::int32_t grouped = group(u"F1, count(*), sum(F2)", u"F1", 0, view);
    EXPECT_EQ(rowsOf(grouped), expected);
    // The view must lose this dependent before it can be grouped again on the next line.
    ASSERT_EQ(ops::FreeSelect(grouped), 0);
    EXPECT_EQ(rowsOf(group(u"count(*)", u"", 0, view)), (std::vector<std::string>{"6"}));
    EXPECT_EQ(rowsOf(group(u"count(distinct F2)", u"")), (std::vector<std::string>{"6"}));
}

// 1,500 rows of two group columns with an index over both: a view of every
// row is grouped in the index's order, which must give what sorting gives,
// however the view itself was ordered and whichever rows went since.
TEST_F(Grouping, IndexOrderGivesTheGroupsSortingGives)
{
    makeTable(u"G smallint, H char(3), V integer");
    // Five texts with case but only three without it, because a and A fall together, as do b and
    // B.
    const char16_t *letters[] = {u"a", u"B", u"c", u"A", u"b"};
    // The last digit of i decides G and the tens decide H. As 7 and 10 share no factor, G takes
    // all ten values within ten rows, so each of the 50 pairs of G and H gets 30 of the 1,500
    // rows.
    for (int i = 0; i < 1500; ++i)
        insert({{u"G", dbfixture::u16(std::to_string((i * 7) % 10))},
                {u"H", letters[(i / 10) % 5]},
                {u"V", dbfixture::u16(std::to_string(i))}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByGH", u"G+H", 0), 0);
    const char16_t *items = u"G, H, count(*) as N, sum(V) as S, min(V) as M";
    for (std::int32_t flags : {0, static_cast<std::int32_t>(query::SELF_NOCASE_FLAG)}) {
        SCOPED_TRACE(flags);
        std::int32_t view = select(u"*", SELF_DYNAMIC);
        // Puts the view in an order that has nothing to do with G and H, so grouping it in the
        // order found would split the groups.
        ASSERT_EQ(ops::SortResults(view, u"V", RESSORT_DESCENDING), 0);
        // Without case a group shows the text of its last row, which the order decides.
        auto folded = [flags](std::vector<std::string> rows) {
            // Only the pass without case folds capitals to small letters; with flags of 0 the rows
            // are compared as they are.
            for (std::string &r : rows)
                for (char &c : r)
                    c = flags && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
            return rows;
        };
        std::vector<std::string> sorted = folded(rowsOf(group(items, u"G, H", flags)));
        // Ten values of G with three letters give 30 groups, with five letters 50. The second pass
        // still finds all of its groups, as the 100 rows deleted by the first leave 28 rows for
        // each pair.
        EXPECT_EQ(sorted.size(), flags ? 30u : 50u);
        std::int32_t grouped = group(items, u"G, H", flags, view);
        EXPECT_EQ(folded(rowsOf(grouped)), sorted);
        // Frees the view for the grouping after the deletion.
        ASSERT_EQ(ops::FreeSelect(grouped), 0);
        std::int32_t hexp = 0, deleted = 0;
        // The passes share one table, so each deletes at a different end. Repeating V < 100 would
        // find nothing the second time, and the count of 100 would fail.
        ASSERT_EQ(ops::QuickExpression(ht, flags ? u"V >= 1400" : u"V < 100", &hexp), 0);
        ASSERT_EQ(ops::DeleteRows(ht, hexp, &deleted), 0);
        ops::FreeExpression(hexp);
        ASSERT_EQ(deleted, 100);
        // The view was made before the deletion and still names the deleted rows, while the
        // table's own grouping does not see them; both must give the same groups.
        EXPECT_EQ(folded(rowsOf(group(items, u"G, H", flags, view))), folded(rowsOf(group(items, u"G, H", flags))));
    }
}

TEST_F(Grouping, MadeTableResultsStayUntilDropped)
{
    makeTable(u"F1 integer, F2 integer, C counter");
    for (auto [a, b] : {std::pair{u"1", u"5"}, {u"2", u"1"}, {u"1", u"7"}})
        insert({{u"F1", a}, {u"F2", b}});
    std::int32_t h = group(u"F1, sum(F2) as S, count(*), max(C)", u"F1", SELF_MAKETABLE);
    ASSERT_NE(h, 0);
    // Group 1 holds the first and third rows: 5 + 7 is 12, two rows, and a highest counter of 3.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"1|12|2|3", "2|1|1|2"}));
    std::vector<ops::ColumnInfo> infos = columnsOf(h);
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_EQ(narrow(infos[2].name), "Count(*)");
    EXPECT_EQ(infos[3].type, query::CT_DWORD);
    EXPECT_EQ(ops::DropResultsTable(h), 0);
    // Groups made without SELF_MAKETABLE have no results table to drop, so the call is refused
    // with its own code.
    EXPECT_EQ(ops::DropResultsTable(group(u"count(*)", u"")), DBERR_NO_RESULTS_TABLE);
    // Long values cannot leave their table through a made table of groups.
    makeTable(u"L longvarchar, K integer", u"T2");
    std::int32_t code = 0;
    EXPECT_EQ(group(u"L, count(*)", u"L", SELF_MAKETABLE, 0, &code), 0);
    EXPECT_EQ(code, DBERR_INVALID_COL_FUNCTION);
}

TEST_F(Grouping, GroupedResultsAreSortedAndSelectedLikeAnyResults)
{
    makeTable(u"F1 integer, F2 integer");
    for (int i = 1; i <= 9; ++i)
        insert({{u"F1", dbfixture::u16(std::to_string(i % 3))}, {u"F2", dbfixture::u16(std::to_string(i))}});
    std::int32_t h = group(u"F1, sum(F2) as S", u"F1");
    // The values 3, 6 and 9 add up to 18, 1, 4 and 7 to 12, and 2, 5 and 8 to 15.
    EXPECT_EQ(rowsOf(h), (std::vector<std::string>{"0|18", "1|12", "2|15"}));
    ASSERT_EQ(ops::SortResults(h, u"S", RESSORT_DESCENDING), 0);
    EXPECT_EQ(column(h, u"S"), u"18 15 12");
    std::int32_t on = select(u"F1", 0, -1, u"S > 12", h);
    EXPECT_EQ(column(on, u"F1"), u"0 2");
    // The select made on h counts as its dependent, so it has to go before h can be grouped.
    ASSERT_EQ(ops::FreeSelect(on), 0);
    // Groups of groups.
    std::int32_t again = group(u"count(*), max(S) as M", u"", 0, h);
    EXPECT_EQ(rowsOf(again), (std::vector<std::string>{"3|18"}));
}

// Kept outside the callback so that a test can reset it; the count would otherwise carry over from
// an earlier run.
std::int32_t gHeartbeats = 0;
// Lets four heartbeats pass and answers cancel from the fifth on. Other messages are answered with
// OK and are not counted.
std::int32_t StopAtSecondHeartbeat(std::int32_t message, void *)
{
    if (message != DBM_HEARTBEAT)
        return DBR_OK;
    return ++gHeartbeats >= 5 ? DBR_CANCEL : DBR_OK;
}

TEST_F(Grouping, AStopAnswerToTheProgressEndsTheGrouping)
{
    makeTable(u"F1 integer");
    insertNumbered(20);
    db()->eventProc = &StopAtSecondHeartbeat;
    // Must be 0 before the grouping starts, as the callback counts on from whatever it finds here.
    gHeartbeats = 0;
    std::int32_t code = 0;
    EXPECT_EQ(group(u"F1, count(*)", u"F1", 0, 0, &code), 0);
    EXPECT_EQ(code, DBERR_STOPPED_BY_USER);
}

#if ORVO_HAVE_SQLITE

// How a results value is compared with SQLite's.
enum class Match { Exact, Double, Single, Cents };

// Exact compares the texts themselves; the other kinds read both as numbers and allow a difference
// that depends on the kind.
bool sameValue(const std::string &ours, const std::string &theirs, Match how)
{
    if (how == Match::Exact)
        return ours == theirs;
    double a = std::strtod(ours.c_str(), nullptr), b = std::strtod(theirs.c_str(), nullptr);
    // The floor of 1 keeps the tolerance from shrinking to nothing near 0. For values of about
    // 1,000,000, Double allows a difference of about 0.000001 and Single about 1.
    double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    switch (how) {
    case Match::Double: return std::fabs(a - b) <= 1e-12 * scale;
    case Match::Single: return std::fabs(a - b) <= 1e-6 * scale;
    // Rounding to two decimals moves a value by up to half a cent, 0.005; the rest is room for the
    // error of the doubles themselves.
    default: return std::fabs(a - b) <= 0.0051;
    }
}

// One column type, the values it holds and how its aggregates compare.
struct TypeCase {
    const char *engineType;
    const char *sqliteType;
    bool text;           // max and min only, compared without case
    Match values;        // max, min and sums
    // Kept apart from values because an integer column has exact sums but averages that are reals.
    Match averages;
    // Makes the text of a value from a random number. Null means that the table fills the column
    // itself, as a counter does.
    std::string (*value)(std::uint32_t n);
};

// Spreads n evenly over -span to span. With a span of 120 there are 241 values: n = 0 gives -120,
// n = 240 gives 120 and n = 241 starts again at -120.
std::string signedIn(std::uint32_t n, long long span) { return std::to_string(static_cast<long long>(n % (2 * span + 1)) - span); }

// The ranges keep sums of 41 rows within their types, as a sum that does not fit is refused. For
// integer, 41 times 50,000,000 is 2,050,000,000, below 2,147,483,647; for dword, 41 times
// 100,000,000 is 4,100,000,000, below 4,294,967,295. Widen a range or add rows only with this in
// mind.
const TypeCase kTypes[] = {
    {"tinyint", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return signedIn(n, 120); }},
    {"smallint", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return signedIn(n, 30000); }},
    {"integer", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return signedIn(n, 50000000); }},
    {"longint", "INTEGER", false, Match::Exact, Match::Single,
     [](std::uint32_t n) { return std::to_string((static_cast<long long>(n) << 20) * (n % 2 ? -1 : 1) + n % 7); }},
    {"byte", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return std::to_string(n % 256); }},
    {"word", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return std::to_string(n % 65536); }},
    {"dword", "INTEGER", false, Match::Exact, Match::Single, [](std::uint32_t n) { return std::to_string(n % 100000000); }},
    {"qword", "INTEGER", false, Match::Exact, Match::Single,
     [](std::uint32_t n) { return std::to_string((static_cast<unsigned long long>(n) << 24) + n % 5); }},
    {"float", "REAL", false, Match::Double, Match::Double,
     [](std::uint32_t n) { return std::to_string((static_cast<double>(n % 2000001) - 1000000.0) / 7.0) + "1"; }},
    {"real", "REAL", false, Match::Single, Match::Single,
     [](std::uint32_t n) { return std::to_string((static_cast<int>(n % 4001) - 2000) / 8.0); }},
    {"numeric(10:2)", "REAL", false, Match::Cents, Match::Cents,
     [](std::uint32_t n) { return signedIn(n, 99999) + "." + std::to_string(10 + n % 90); }},
    {"decimal(14)", "REAL", false, Match::Double, Match::Double,
     [](std::uint32_t n) { return signedIn(n, 9999) + "." + std::to_string(100 + n % 900); }},
    {"counter", "INTEGER", false, Match::Exact, Match::Single, nullptr},
    {"char(10)", "TEXT", true, Match::Exact, Match::Exact,
     [](std::uint32_t n) {
         std::string s;
         // Writes one to eight letters of mixed case, and the number after them has at most two
         // digits, so the text fits char(10). For n = 9 there are two letters: k = 9 gives e, k =
         // 1 gives a, and the result is ea9.
         for (std::uint32_t k = n; s.size() < 1 + n % 8; k /= 5)
             s += static_cast<char>((k % 2 ? 'a' : 'A') + (k / 2) % 26);
         return s + std::to_string(n % 97);
     }},
    {"date", "TEXT", true, Match::Exact, Match::Exact,
     [](std::uint32_t n) {
         char t[16];
         // Days stop at 28 so that the date exists in every month. The fixed width with leading
         // zeros makes the order of the texts the order of the dates.
         std::snprintf(t, sizeof t, "%04u%02u%02u", 1990 + n % 40, 1 + n % 12, 1 + n % 28);
         return std::string(t);
     }},
    {"time", "TEXT", true, Match::Exact, Match::Exact,
     [](std::uint32_t n) {
         char t[16];
         std::snprintf(t, sizeof t, "%02u%02u%02u", n % 24, n % 60, (n / 7) % 60);
         return std::string(t);
     }},
    {"timestamp", "TEXT", true, Match::Exact, Match::Exact,
     [](std::uint32_t n) {
         char t[32];
         std::snprintf(t, sizeof t, "%04u%02u%02u%02u%02u%02u", 2000 + n % 20, 1 + n % 12, 1 + n % 28, n % 24, n % 60,
                       (n / 3) % 60);
         return std::string(t);
     }},
};

class GroupingAgainstSqlite : public Grouping {
protected:
    // A member of the fixture, so each test gets its own object.
    sqliteref::Reference sql;

    // The engine's rows of a select and SQLite's rows of a query, value by value.
    void expectSame(std::int32_t h, const std::string &query, const std::vector<Match> &how)
    {
        std::string error;
        auto theirs = sql.rows(query, &error);
        ASSERT_EQ(error, "") << query;
        std::vector<std::string> ours = rowsOf(h);
        // Rows are compared by position, so the counts must agree first. A failed assertion leaves
        // only this helper; the calling test goes on.
        ASSERT_EQ(ours.size(), theirs.size()) << query;
        for (std::size_t r = 0; r < ours.size(); ++r) {
            std::vector<std::string> values;
            std::string rest = ours[r];
            // Cuts off the part before each bar until none is left; the last column has no bar
            // after it and is added below. It works only while no value contains a bar itself.
            for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
                values.push_back(rest.substr(0, bar));
            values.push_back(rest);
            ASSERT_EQ(values.size(), theirs[r].size()) << query;
            // The list in how needs an entry for each column, since it is indexed without a check.
            for (std::size_t c = 0; c < values.size(); ++c)
                EXPECT_TRUE(sameValue(values[c], theirs[r][c], how[c]))
                    << query << " row " << r << " column " << c << ": " << values[c] << " against " << theirs[r][c];
        }
    }
};

TEST_F(GroupingAgainstSqlite, EachAggregateOverEachColumnType)
{
    std::uint32_t seed = 12345;
    // The fixed seed makes every run use the same values. The low bits of such a generator repeat
    // after short cycles, so they are shifted out and the next 24 are used.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    int t = 0;
    for (const TypeCase &type : kTypes) {
        SCOPED_TRACE(type.engineType);
        // Letters only: results tables take the base name and a number.
        std::u16string name = u"Source";
        name += static_cast<char16_t>(u'a' + t++);
        makeTable((u"G integer, H smallint, V " + wide(type.engineType)).c_str(), name.c_str());
        std::string table = narrow(name);
        ASSERT_EQ(sql.exec("CREATE TABLE " + table + "(G INTEGER, H INTEGER, V " + type.sqliteType + ")"), "");
        // G runs through four values and H through three, so the pairs repeat every 12 rows and
        // each of the 12 pairs gets at least three of the 41 rows.
        for (int i = 0; i < 41; ++i) {
            Row row{{u"G", dbfixture::u16(std::to_string(1 + i % 4))}, {u"H", dbfixture::u16(std::to_string(i % 3))}};
            std::u16string value = type.value ? wide(type.value(next())) : u"";
            if (type.value)
                row.push_back({u"V", value});
            insert(row);
        }
        // SQLite gets the values as the engine keeps them.
        std::int32_t all = select(u"*", 0);
        for (std::int32_t r = 0; r < count(all); ++r) {
            // V is the third column of the table, and its type decides how the value is turned
            // into text.
            std::string v = valueOf(all, r, u"V", columnsOf(all)[2].type);
            // The quotes need no escaping because the generated values contain none.
            std::string literal = type.text ? "'" + v + "'" : v;
            ASSERT_EQ(sql.exec("INSERT INTO " + table + " VALUES(" + narrow(text(all, r, u"G")) + "," +
                               narrow(text(all, r, u"H")) + "," + literal + ")"),
                      "");
        }
        std::vector<std::string> functions{"max", "min"};
        if (!type.text)
            functions.insert(functions.end(), {"sum", "avg"});
        for (const std::string &f : functions) {
            SCOPED_TRACE(f);
            std::int32_t h = group(wide("G, " + f + "(V) as R").c_str(), u"G");
            // The engine compares texts without case for max and min, so SQLite must be told to do
            // the same; by default it compares by bytes.
            std::string argument = type.text ? "V COLLATE NOCASE" : "V";
            Match how = f == "avg" ? type.averages : type.values;
            // SQLite promises no order without ORDER BY, while the engine's groups come in the
            // order of G and rows are matched by position.
            expectSame(h, "SELECT G, " + f + "(" + argument + ") FROM " + table + " GROUP BY G ORDER BY G",
                       {Match::Exact, how});
            h = group(wide(f + "(V) as R").c_str(), u"");
            expectSame(h, "SELECT " + f + "(" + argument + ") FROM " + table, {how});
        }
        std::string second = type.text ? "max" : "sum";
        std::int32_t h = group(wide("G, H, count(*) as N, " + second + "(V) as R").c_str(), u"G, H");
        expectSame(h,
                   "SELECT G, H, count(*), " + second + "(V" + (type.text ? " COLLATE NOCASE" : "") + ") FROM " +
                       table + " GROUP BY G, H ORDER BY G, H",
                   {Match::Exact, Match::Exact, Match::Exact, type.values});
        // No COLLATE here: without the flag the engine counts texts that differ only in case as
        // different, as SQLite does by default.
        h = group(u"count(distinct V)", u"");
        expectSame(h, "SELECT count(DISTINCT V) FROM " + table, {Match::Exact});
        if (!type.text) {
            h = group(u"sum(distinct V) as R", u"");
            expectSame(h, "SELECT sum(DISTINCT V) FROM " + table, {type.values});
        }
    }
}

#endif

} // namespace
