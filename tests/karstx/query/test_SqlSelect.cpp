/*
 * Runs SELECT statements, and a few UPDATE and DELETE ones, through the engine against a small
 * table T and compares rows, messages, option bits and error codes with fixed expectations. sql()
 * gives the result code and leaves a handle or count in out and the text in message; query() gives
 * the rows as texts with their columns joined by "|". Both overwrite out and message, so a test
 * reads them before its next statement. Further down the same statements run in SQLite over the
 * same rows, sorted first where the order of a join is not compared. The fixture for several
 * tables adds U, V and X to both engines from one description.
 */
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "SqlFixture.h"

using namespace selectfixture;

namespace {

// The five rows made here are the base of the tests below. The join tests repeat them as literal
// INSERT texts for SQLite, so a change of a row here needs the same change there, or the two
// engines compare different data.
class SqlSelect : public sqlfixture::SqlTest {
protected:
    void SetUp() override
    {
        SelectTest::SetUp();
        makeTable(u"F1 integer, F2 char(6), F3 integer", u"T");
        // Row four repeats row two, F2 mixes upper and lower case, and F3 has one negative value,
        // so that duplicates, case and sign each show in some result. The order matters too:
        // without an "order by" the expected rows stand as inserted, 3 before 1.
        const char16_t *rows[][3] = {{u"3", u"c", u"5"}, {u"1", u"a", u"5"}, {u"2", u"B", u"7"},
                                     {u"1", u"a", u"5"}, {u"4", u"b", u"-5"}};
        for (auto &r : rows)
            insert({{u"F1", r[0]}, {u"F2", r[1]}, {u"F3", r[2]}});
    }
};

TEST_F(SqlSelect, AllColumnsAsASnapshotWithItsCount)
{
    EXPECT_EQ(query(u"select * from T").size(), 5u);
    EXPECT_EQ(message, u"5 rows selected");
    // Neither bit may be set: without option words the select is no dynaset and no made table.
    EXPECT_EQ(options() & (SELF_DYNAMIC | SELF_MAKETABLE), 0);
    EXPECT_EQ(query(u"select F2 from T where F1 = 4"), (std::vector<std::string>{"b"}));
    EXPECT_EQ(message, u"1 row selected");
}

TEST_F(SqlSelect, OptionsDistinctDynasetAndOrder)
{
    // F3 = 5 keeps 3|c and twice 1|a; Distinct leaves one 1|a, and "desc" puts 3 first. The two
    // option words stand together before the column list.
    EXPECT_EQ(query(u"select Distinct Dynaset F1, F2 from T where F3 = 5 order by F1 desc"),
              (std::vector<std::string>{"3|c", "1|a"}));
    // Comparing with both bits, not with nonzero, makes the check fail when one of the two options
    // is lost.
    EXPECT_EQ(options() & (SELF_DISTINCT | SELF_DYNAMIC), SELF_DISTINCT | SELF_DYNAMIC);
    // The limit takes the first two rows in row order, 3 and 1, not the two smallest values.
    EXPECT_EQ(query(u"select MaxRows=2 F1 from T"), (std::vector<std::string>{"3", "1"}));
    // With blanks around the equal sign the option is not accepted. The check asks for some error,
    // not for a certain code.
    EXPECT_NE(sql(u"select MaxRows = 2 F1 from T"), 0);
    EXPECT_EQ(query(u"select F1, F2 from T order by F1 desc, F2"),
              (std::vector<std::string>{"4|b", "3|c", "2|B", "1|a", "1|a"}));
    // Without regard to case "B" and "b" are equal keys, and both stand between "a" and "c". In a
    // case-sensitive order "B" would come before "a".
    EXPECT_EQ(query(u"select F2 from T order by Insensitive F2"),
              (std::vector<std::string>{"a", "a", "B", "b", "c"}));
    EXPECT_EQ(options() & query::SELF_NOCASE_FLAG, query::SELF_NOCASE_FLAG);
    // The alias N serves in the condition and in the order as well as in the column list.
    EXPECT_EQ(query(u"select F1 as N from T where N > 2 order by N"), (std::vector<std::string>{"3", "4"}));
}

TEST_F(SqlSelect, ConditionsAndTheirOperands)
{
    // An unquoted -5 reads as a column.
    EXPECT_EQ(sql(u"select F1 from T where F3 = -5"), DBERR_SQL_INVALID_COLUMN);
    // The quoted constant is converted to the column's type, so the text '-5' finds the integer -5
    // in the last row.
    EXPECT_EQ(query(u"select F1 from T where F3 = '-5'"), (std::vector<std::string>{"4"}));
    // The list after "in" needs no parentheses. The rows keep the table's order, 3, 1, 1, whatever
    // the order of the list.
    EXPECT_EQ(query(u"select F1 from T where F1 in 1,3"), (std::vector<std::string>{"3", "1", "1"}));
    // The row with F1 3 meets the "and" pair and the row with F1 4 meets the "or". The row with F1
    // 2 has F3 7 and meets neither.
    EXPECT_EQ(query(u"select F1 from T where F1 > 1 and F3 = 5 or F1 = 4"), (std::vector<std::string>{"3", "4"}));
    // Row ids count from 1, so 2 is the second row inserted, whose F1 is 1.
    EXPECT_EQ(query(u"select F1 from T where _RowId_ = 2"), (std::vector<std::string>{"1"}));
}

TEST_F(SqlSelect, AggregatesAndGroups)
{
    EXPECT_EQ(query(u"select count(*) from T"), (std::vector<std::string>{"5"}));
    // The heading has the engine's own spelling, with a capital C, although the statement writes
    // count in lower case.
    EXPECT_EQ(columnsOf(out)[0].name, std::u16string(u"Count(*)"));
    // A short first item ends at its comma, before the aggregate's parenthesis.
    makeTable(u"a integer, b integer, aa integer", u"U");
    // Without a handle the insert goes to the table made last, here U. Tests that keep several
    // tables at hand pass the handle instead.
    insert({{u"a", u"1"}, {u"b", u"4"}, {u"aa", u"1"}});
    insert({{u"a", u"1"}, {u"b", u"6"}, {u"aa", u"1"}});
    EXPECT_EQ(query(u"select a, max(b) from U group by a"), (std::vector<std::string>{"1|6"}));
    EXPECT_EQ(query(u"select a,sum(b) from U group by a"), (std::vector<std::string>{"1|10"}));
    EXPECT_EQ(query(u"select aa, min(b) from U group by aa"), (std::vector<std::string>{"1|4"}));
    // A name directly before a parenthesis is taken as a function, so a column name there is an
    // invalid aggregate and not a missing column.
    EXPECT_EQ(sql(u"select a(b) from U"), DBERR_SQL_INVALID_AGGREGATE_FN);
    // The groups come in ascending order of F3. For F3 5 there are three rows, with F1 3, 1 and 1,
    // hence a count of 3 and a sum of 5.
    EXPECT_EQ(query(u"select F3, count(*), sum(F1) from T group by F3"),
              (std::vector<std::string>{"-5|1|4", "5|3|5", "7|1|2"}));
    // The largest F1 of the groups -5, 5 and 7 is 4, 3 and 2, so M > 3 leaves the first group. The
    // next statement repeats the aggregate in place of an alias: the sums are 4, 5 and 2, and two
    // groups stay.
    EXPECT_EQ(query(u"select F3, max(F1) as M from T group by F3 having M > 3"), (std::vector<std::string>{"-5|4"}));
    EXPECT_EQ(query(u"select F3, sum(F1) from T group by F3 having sum(F1) >= 4"),
              (std::vector<std::string>{"-5|4", "5|5"}));
    // This dialect takes "order by" before "group by". The opposite order, usual elsewhere, is
    // refused as an unexpected token in the test of misplaced clauses.
    EXPECT_EQ(query(u"select F3, count(*) from T order by F3 desc group by F3"),
              (std::vector<std::string>{"7|1", "5|3", "-5|1"}));
    EXPECT_EQ(query(u"select count(distinct F1) from T"), (std::vector<std::string>{"4"}));
    // Sorting by a column fails when the column is met only inside an aggregate, directly or under
    // an alias, and also when it is not selected at all. The forms of count and the number of
    // distinct aggregates have codes of their own, so a changed check in the parser shows as a
    // changed code.
    struct Case {
        const char16_t *statement;
        std::int32_t code;
    } cases[] = {
        {u"select max(F1) from T order by F1", DBERR_SQL_AGGR_IN_ORDER_BY},
        {u"select F3, sum(F1) from T order by F1 group by F3", DBERR_SQL_AGGR_IN_ORDER_BY},
        {u"select F3 from T order by F1", DBERR_SQL_SYNTAX_ERROR},
        {u"select max(F1) as M from T order by M", DBERR_SQL_AGGR_IN_ORDER_BY},
        {u"select count(F1) from T", DBERR_SQL_COUNT_FORM},
        {u"select count(distinct *) from T", DBERR_SQL_DISTINCT_ASTERISK},
        {u"select sum(distinct F1), count(distinct F3) from T", DBERR_SQL_MULTIPLE_DISTINCT_AGGFN},
        {u"select F3, count(*) from T group by F3 having count(*) # 1", DBERR_INVALID_OP},
        {u"select F3, count(*) from T group by F3 having F3 > 1 nor", DBERR_SQL_LOGOP_EXPECTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code) << narrow(message);
    }
}

TEST_F(SqlSelect, ClausesOutOfPlaceFailAtTheirPosition)
{
    // Positions count characters from 0. In the first case "select F1 from T order by F1 " has 29
    // characters, so the misplaced "where" starts at 29.
    struct Case {
        const char16_t *statement;
        std::int32_t code;
        std::int32_t position;
    } cases[] = {
        {u"select F1 from T order by F1 where F1 = 2", DBERR_SQL_UNEXPECTED_TOKEN, 29},
        {u"select F1 from T order by F1 extra", DBERR_SQL_UNEXPECTED_TOKEN, 29},
        {u"select F1, count(*) from T group by F1 order by F1", DBERR_SQL_UNEXPECTED_TOKEN, 39},
        {u"select F1 from T where F1 = 2 where F1 = 3", DBERR_SQL_SYNTAX_ERROR, 30},
        {u"select F1 from T where F1 = 2 then", DBERR_SQL_SYNTAX_ERROR, 30},
        {u"select F1 T", DBERR_SQL_MISSING_FROM, 10},
        {u"select F1 from Nope", DBERR_INVALID_TABLE_NAME, 15},
        {u"select F1, F9 from T", DBERR_SQL_COLUMN_NOT_IN_TABLES, 11},
        {u"select F1 from T group F1", DBERR_SQL_BY_EXPECTED, 23},
        {u"select F1 from T for all", DBERR_SQL_UPDATE_EXPECTED, 21},
        {u"select F1 from T where F1 # 2", DBERR_INVALID_OP, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code) << narrow(message);
        // The full stop belongs to the searched text: it keeps an expected position 2 from
        // matching a message that says 29.
        EXPECT_NE(message.find(u"position " + wide(std::to_string(c.position)) + u"."), std::u16string::npos)
            << narrow(message);
    }
}

TEST_F(SqlSelect, IntoMakesATableAndGivesNoSelect)
{
    EXPECT_EQ(sql(u"select F1 into T2 from T where F1 > 2"), 0);
    // The rows went into a table, so there is no select to hand out and the handle output is 0.
    // The message still counts them.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(message, u"2 rows selected");
    std::int32_t h = 0;
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T2", &h), 0);
    EXPECT_EQ(column(select(u"F1", 0, -1, nullptr, h), u"F1"), u"3 4");
    // An existing target is refused, not replaced or added to; T2 was made by the first statement
    // of this test.
    EXPECT_EQ(sql(u"select F1 into T2 from T"), DBERR_SQL_INTO_TABLE_EXISTS);
    EXPECT_EQ(sql(u"select F3, count(*) into T3 from T group by F3"), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T3", &h), 0);
    EXPECT_EQ(column(select(u"F3", 0, -1, nullptr, h), u"F3"), u"-5 5 7");
}

TEST_F(SqlSelect, SeveralTablesJoinAndEachKeepsItsConditions)
{
    std::int32_t hu = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"U", u"K integer, G char(4), W integer", 0, &hu), 0);
    // The first element names std::tuple and so fixes the type, three character pointers; the
    // braced ones after it convert to that. K 3 stands twice and K 2 not at all, so a join repeats
    // the base row 3 and drops the base row 2.
    for (auto [k, g, w] : {std::tuple{u"1", u"one", u"10"}, {u"3", u"tri", u"30"}, {u"4", u"four", u"40"}, {u"3", u"trj", u"31"}})
        insert({{u"K", k}, {u"G", g}, {u"W", w}}, hu);
    // Operands are exchanged so that the join runs from the first table.
    EXPECT_EQ(query(u"select T.F1, U.G from T, U where U.K = T.F1"),
              (std::vector<std::string>{"3|tri", "3|trj", "1|one", "1|one", "4|four"}));
    // A condition on the joined table applies to its rows.
    EXPECT_EQ(query(u"select T.F1, U.G from T, U where U.K = T.F1 and U.W > 30 and T.F3 = 5"),
              (std::vector<std::string>{"3|trj"}));
    // T.* expands to the three columns of T, and the unqualified G and F3 are found in the one
    // table that has them.
    EXPECT_EQ(query(u"select T.*, G from T, U where T.F1 = U.K and F3 < 0"), (std::vector<std::string>{"4|b|-5|four"}));
    // T.* as the sole item of a join is refused, though it is taken beside a column of the other
    // table just above.
    EXPECT_EQ(sql(u"select T.* from T, U where T.F1 = U.K"), DBERR_INVALID_TABLE);
    // Two tables with no condition between them are a syntax error; the engine does not give every
    // pair of rows.
    EXPECT_EQ(sql(u"select F1, G from T, U"), DBERR_SQL_SYNTAX_ERROR);
    // An "or" across the two tables applies to each joined row.
    EXPECT_EQ(query(u"select T.F1, U.G from T, U where T.F1 = U.K and (T.F3 < 0 or U.W = 31)"),
              (std::vector<std::string>{"3|trj", "4|four"}));
    // A join link inside an "or" is one more condition on every pair of rows.
    for (const char16_t *statement : {u"select F1, G from T, U where F1 = K or W > 35",
                                      u"select F1, G from T, U where W > 35 or F1 = K"}) {
        SCOPED_TRACE(narrow(statement));
        // W > 35 holds for "four" alone, which pairs with all five rows of T. F1 = K adds 1|one
        // twice, 3|tri and 3|trj, while 4|four is already among the five: nine rows. They are
        // sorted because the two spellings need not give the same order.
        std::vector<std::string> rows = query(statement);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"1|four", "1|four", "1|one", "1|one", "2|four", "3|four", "3|tri",
                                                  "3|trj", "4|four"}));
    }
    EXPECT_EQ(sql(u"select F1, G from T, U where F1 = K for update"), DBERR_SQL_NESTED_FOR_UPDATE);
}

// On one table a comparison of two columns is refused at its place, never
// left out: leaving it out would select, change or delete every row.
TEST_F(SqlSelect, ColumnComparisonsOnOneTableAreRefusedNotDropped)
{
    // The rows as they stand before any refused statement. They are compared again after each
    // case, so an UPDATE or DELETE that did its work before failing is caught.
    const std::vector<std::string> before = rowsOf(select(u"*", 0));
    struct Case {
        const char16_t *statement;
        const char16_t *comparison; // where it is blamed
    } cases[] = {
        {u"select * from T where F1 = F3", u"F1 = F3"},
        {u"select * from T where F1 <> F3", u"F1 <> F3"},
        {u"select F1 from T where F1 < F3", u"F1 < F3"},
        {u"select F1 from T where T.F1 > T.F3", u"T.F1 > T.F3"},
        {u"select F1 from T where F1 = F3 or F1 = 2", u"F1 = F3"},
        {u"select F1 from T where F1 = 2 or F1 = F3", u"F1 = F3"},
        {u"select F1 from T where F2 = 'a' and F1 < F3", u"F1 < F3"},
        {u"select F1 from T where (F1 > 1 and F3 > F1) or F2 = 'b'", u"F3 > F1"},
        {u"update T set F2 = 'z' where F1 = F3", u"F1 = F3"},
        {u"update T set F2 = 'z' where F1 > 1 and F1 < F3", u"F1 < F3"},
        {u"update T set F2 = 'z' where F2 = 'a' or T.F1 <> F3", u"T.F1 <> F3"},
        {u"delete from T where F1 = F3", u"F1 = F3"},
        {u"delete from T where F1 > 2 or F3 > F1", u"F3 > F1"},
        {u"delete from T where (F2 = 'b') and _RowId_ < F1", u"_RowId_ < F1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        std::u16string text = c.statement;
        EXPECT_EQ(sql(text), DBERR_SQL_UNSUPPORTED_SYNTAX) << narrow(message);
        // The expected position is looked up in the statement itself. The comparison has to be its
        // first match: in "where F1 = 2 or F1 = F3" the text "F1 = F3" is found at 33, past the
        // "F1 = 2" at 23.
        std::size_t at = text.find(c.comparison);
        EXPECT_NE(message.find(u"position " + wide(std::to_string(at)) + u"."), std::u16string::npos) << narrow(message);
        EXPECT_EQ(rowsOf(select(u"*", 0)), before);
    }
    // Constant conditions still choose the rows.
    EXPECT_EQ(sql(u"update T set F2 = 'z' where F1 > 2 and F3 = 5"), 0) << narrow(message);
    // For UPDATE and DELETE out is the number of rows changed, not a handle. Here F1 > 2 and F3 =
    // 5 hold for the row with F1 3 alone; the delete below takes the rows with F1 2 and F1 4.
    EXPECT_EQ(out, 1);
    EXPECT_EQ(sql(u"delete from T where F1 = 2 or F3 = -5"), 0) << narrow(message);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(query(u"select F1, F2 from T where F1 >= 1"), (std::vector<std::string>{"3|z", "1|a", "1|a"}));
}

TEST_F(SqlSelect, NestedSelectsAreSelectedFrom)
{
    // The inner select leaves 3, 1, 2, 1 and the outer condition then keeps 3 and 2. A nested
    // select has to stand in parentheses, start with "select", be named with "as" and have no
    // "group by"; the four statements below break one rule each.
    EXPECT_EQ(query(u"select F1 from (select F1, F3 from T where F3 > 3) as N where F1 > 1"),
              (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(sql(u"select F1 from (select F1 from T"), DBERR_SQL_CLOSE_PAREN_EXPECTED);
    EXPECT_EQ(sql(u"select F1 from (F1 from T) as N"), DBERR_SQL_NESTED_SELECT_EXPECTED);
    EXPECT_EQ(sql(u"select F1 from (select F1 from T) N"), DBERR_SQL_AS_EXPECTED);
    EXPECT_EQ(sql(u"select F1 from (select F1 from T group by F1) as N"), DBERR_SQL_NESTED_GROUP_BY);
}

#if ORVO_HAVE_SQLITE

// The same SELECT statements on the same rows in both engines.
TEST_F(SqlSelect, ResultsMatchSqlite)
{
    sqliteref::Reference reference;
    ASSERT_EQ(reference.exec("CREATE TABLE T (F1 INTEGER, F2 TEXT, F3 INTEGER)"), "");
    for (const std::string &row : rowsOf(select(u"*", 0))) {
        // Turns "3|c|5" into "3,c,5" and quotes what lies between the first and the last comma,
        // giving 3,'c',5. A quote inside F2 would end the text early, so the rows of T must have
        // none.
        std::string v = row;
        std::replace(v.begin(), v.end(), '|', ',');
        std::size_t a = v.find(','), b = v.rfind(',');
        ASSERT_EQ(reference.exec("INSERT INTO T VALUES (" + v.substr(0, a) + ",'" + v.substr(a + 1, b - a - 1) + "'," +
                                 v.substr(b + 1) + ")"),
                  "");
    }
    // SQLite promises no row order of its own, so the statements sort, give a single row, or get
    // an order added below. For "order by F2" both engines must compare by character code, as
    // SQLite does by default: "B" comes before "a".
    const char *statements[] = {
        "select F1, F2 from T where F3 = 5 order by F1, F2",
        "select F1 from T where F1 > 1 and F3 < 7 order by F1 desc",
        "select distinct F2 from T order by F2",
        "select F3, count(*), sum(F1), min(F1), max(F2) from T group by F3",
        "select F2, F3 from T where F2 = 'a' or F3 = 7 order by F3",
        "select count(*) from T",
        "select F1 from T where F1 >= 2 and F1 <= 3 order by F1",
    };
    for (const char *s : statements) {
        SCOPED_TRACE(s);
        std::string theirsQuery = s;
        // The order is added to SQLite's text alone. The engine gives its groups sorted by the key
        // already, and it would refuse an "order by" after the "group by".
        if (theirsQuery.find("group by") != std::string::npos)
            theirsQuery += " order by F3";
        EXPECT_EQ(query(wide(s)), referenceRows(reference, theirsQuery));
    }
}

// Conditions on both tables of a join, joined by "and", by "or" and in
// parentheses, against SQLite's inner join of the same rows.
TEST_F(SqlSelect, JoinConditionsOnEitherTableMatchSqlite)
{
    sqliteref::Reference reference;
    ASSERT_EQ(reference.exec("CREATE TABLE T (F1 INTEGER, F2 TEXT, F3 INTEGER);"
                             "INSERT INTO T VALUES (3,'c',5),(1,'a',5),(2,'B',7),(1,'a',5),(4,'b',-5);"
                             "CREATE TABLE U (K INTEGER, G TEXT, W INTEGER);"
                             "INSERT INTO U VALUES (1,'one',10),(3,'tri',30),(4,'four',40),(3,'trj',31),(2,'two',20)"),
              "");
    std::int32_t hu = 0;
    // U has a row with K 2 here, so each row of T finds a partner and a row missing from a result
    // was removed by the condition, not by the link.
    ASSERT_EQ(ops::CreateTable(hdb, u"U", u"K integer, G char(4), W integer", 0, &hu), 0);
    for (auto [k, g, w] : {std::tuple{u"1", u"one", u"10"}, {u"3", u"tri", u"30"}, {u"4", u"four", u"40"},
                           {u"3", u"trj", u"31"}, {u"2", u"two", u"20"}})
        insert({{u"K", k}, {u"G", g}, {u"W", w}}, hu);
    // These mix the join link with conditions on either table. In the sixth, T.F3 = 5 and U.W < 31
    // keeps 3|30 and twice 1|10, and T.F1 = 4 adds 4|40; 3|31 fails on its W. The last two use one
    // table, to check the parentheses without a join.
    const char *statements[] = {
        "select T.F1, U.G from T, U where T.F1 = U.K and (T.F3 < 0 or U.W = 31)",
        "select T.F1, U.G from T, U where T.F1 = U.K and (U.W = 10 or T.F2 = 'B')",
        "select T.F1, U.G from T, U where T.F1 = U.K and (U.W = 10 or U.W = 31) and T.F3 = 5",
        "select T.F1, T.F3, U.G from T, U where T.F1 = U.K and (T.F3 = 7 or U.W >= 40 or T.F2 = 'c')",
        "select T.F1, U.W from T, U where T.F1 = U.K and T.F3 = 5 and U.W > 10",
        "select T.F1, U.W from T, U where (T.F3 = 5 and U.W < 31 or T.F1 = 4) and T.F1 = U.K",
        "select F1 from T where (F1 = 1 or F1 = 2) and F3 = 7",
        "select F1 from T where F1 = 3 or (F1 = 1 and F3 = 7) or F2 = 'b'",
    };
    for (const char *s : statements) {
        SCOPED_TRACE(s);
        // The join gives its rows in the base table's order; compare as sets.
        std::vector<std::string> ours = query(wide(s)), theirs = referenceRows(reference, s);
        // Sorted lists still hold their duplicates, so a row given once where SQLite gives it
        // twice fails the comparison.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
    }
}

// Three and four tables whose middle tables match a base row more than
// once: an "or" across the tables, a join link inside an "or" and groups in
// parentheses, against SQLite's rows of the same statements.
class SqlJoinsOfSeveralTables : public SqlSelect {
protected:
    // One table for both engines: ours is its column list in this engine's types, theirs in
    // SQLite's. The rows are kept as SQL literals, ready to be pasted into an INSERT of either
    // one.
    struct Table {
        const char *name, *ours, *theirs;
        std::vector<std::vector<std::string>> rows; // texts quoted by quotes
    };
    // K 1 and K 3 stand twice in both U and V, so one base row with F1 3 meets four combinations.
    // A join that stops at the first match of a middle table loses rows here. X is matched by
    // T.F3, with 5 twice.
    std::vector<Table> tables{
        {"U", "K integer, G char(4), W integer", "K INTEGER, G TEXT, W INTEGER",
         {{"1", "'one'", "10"}, {"3", "'tri'", "30"}, {"4", "'four'", "40"}, {"3", "'trj'", "31"}, {"2", "'two'", "20"},
          {"1", "'uno'", "11"}}},
        {"V", "K integer, H char(3), Z integer", "K INTEGER, H TEXT, Z INTEGER",
         {{"3", "'v3a'", "1"}, {"3", "'v3b'", "2"}, {"1", "'v1a'", "1"}, {"1", "'v1b'", "9"}, {"2", "'v2'", "2"},
          {"4", "'v4'", "40"}}},
        {"X", "K integer, N char(3)", "K INTEGER, N TEXT",
         {{"5", "'x5'"}, {"7", "'x7'"}, {"-5", "'xm'"}, {"5", "'x5b'"}}},
    };
#if ORVO_HAVE_SQLITE
    sqliteref::Reference reference;
#endif

    void SetUp() override
    {
        // Makes T first; the loop below then adds the joined tables to the same database.
        SqlSelect::SetUp();
#if ORVO_HAVE_SQLITE
        ASSERT_EQ(reference.exec("CREATE TABLE T (F1 INTEGER, F2 TEXT, F3 INTEGER);"
                                 "INSERT INTO T VALUES (3,'c',5),(1,'a',5),(2,'B',7),(1,'a',5),(4,'b',-5)"),
                  "");
#endif
        for (const Table &t : tables) {
            std::int32_t h = 0;
            ASSERT_EQ(ops::CreateTable(hdb, wide(t.name).c_str(), wide(t.ours).c_str(), 0, &h), 0);
            std::string values;
            for (const auto &row : t.rows) {
                std::string list;
                for (const std::string &v : row)
                    list += (list.empty() ? "" : ",") + v;
                values += (values.empty() ? "(" : ",(") + list + ")";
                // This engine gets one INSERT for each row, while the same list is gathered in
                // values, as in "(1,'one',10),(3,'tri',30)", for a single INSERT in SQLite.
                // Stopping at the first failure keeps the two from being compared on different
                // rows.
                ASSERT_EQ(sql(u"insert into " + wide(t.name) + u" values (" + wide(list) + u")"), 0) << narrow(message);
            }
#if ORVO_HAVE_SQLITE
            ASSERT_EQ(reference.exec(std::string("CREATE TABLE ") + t.name + " (" + t.theirs + ");INSERT INTO " + t.name +
                                     " VALUES " + values),
                      "");
#endif
        }
    }
    std::vector<std::string> sorted(const std::u16string &statement)
    {
        std::vector<std::string> rows = query(statement);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

#if ORVO_HAVE_SQLITE

TEST_F(SqlJoinsOfSeveralTables, OrAcrossTablesAndLinksInsideOrMatchSqlite)
{
    // In the first statement U.W = 31 gives 3|trj with both rows of V for K 3, and V.Z = 9 gives
    // "one" and "uno" with v1b for each of the two base rows with F1 1: six rows. U.W = V.Z holds
    // for 4|four|v4 alone.
    const char *statements[] = {
        // "or" across the tables, met only by a later match of the middle table
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and (U.W = 31 or V.Z = 9)",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and (U.W > 30 or T.F3 = 7)",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and (U.W = 11 and V.Z = 1 or U.W = 31)",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and "
        "((U.W = 30 and V.Z = 2) or (U.W = 10 and (V.Z = 9 or T.F2 = 'x')))",
        "select T.F2, U.W, V.Z from T, U, V where (U.W = 31 or V.Z = 9 or T.F3 < 0) and T.F1 = V.K and T.F1 = U.K",
        // a second condition between two tables, and one between two joined tables
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and U.W = V.Z",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K and (U.W = V.Z or V.Z = 2)",
        // join links inside an "or": the combinations filtered by the whole condition
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and (T.F1 = V.K or V.Z = 40)",
        "select T.F1, U.G, V.H from T, U, V where (T.F1 = U.K or U.W = 40) and (T.F1 = V.K and V.Z = 2 or V.Z = 9)",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and T.F1 = V.K or U.W = 20 and V.Z = 40",
        "select T.F1, U.G from T, U where (T.F1 = U.K and T.F3 = 5) or U.W = 40",
        "select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and (U.K = V.K and U.W > 20 or V.Z = 9)",
        "select T.F1, U.G from T, U where T.F1 = U.K and T.F3 = 7 or T.F1 = U.K and U.W = 30",
        "select T.F1, U.G from T, U where T.F1 = U.K or T.F1 > U.K and U.W = 40",
        // duplicates left out, and a nested select as a joined table
        "select distinct T.F2, U.K, V.Z from T, U, V where T.F1 = U.K and (T.F1 = V.K or V.Z = 9)",
        "select T.F1, U.G, N.K from T, U, (select K, Z from V where Z > 1) as N where T.F1 = U.K and "
        "(T.F1 = N.K or U.W = 40)",
        // four tables
        "select T.F1, U.G, V.H, X.N from T, U, V, X where T.F1 = U.K and T.F1 = V.K and T.F3 = X.K and "
        "(U.W = 31 or V.Z = 9 or X.N = 'x5b')",
        "select T.F1, U.G, V.H, X.N from T, U, V, X where T.F1 = U.K and T.F1 = V.K and "
        "(T.F3 = X.K and X.N = 'x5b' or X.N = 'xm') and (U.W > 30 or V.Z < 2)",
        "select T.F1, U.G, V.H, X.N from T, U, V, X where T.F1 = U.K and T.F3 = X.K and "
        "(T.F1 = V.K and V.Z = 1 or V.H = 'v4' and U.W = 40)",
    };
    for (const char *s : statements) {
        SCOPED_TRACE(s);
        std::vector<std::string> theirs = referenceRows(reference, s);
        std::sort(theirs.begin(), theirs.end());
        // Two empty results would be equal and prove nothing, so a statement has to find some row
        // in SQLite.
        EXPECT_FALSE(theirs.empty());
        EXPECT_EQ(sorted(wide(s)), theirs);
    }
}

#endif

TEST_F(SqlJoinsOfSeveralTables, FilteredCombinationsKeepTheLimitAndCountersRepeat)
{
    // Six combinations meet; without an event procedure the limit holds.
    const char16_t *statement = u"select MaxRows=4 T.F1, U.G, V.H from T, U, V where T.F1 = U.K and (T.F1 = V.K or V.Z = 9)";
    // The limit counts the joined rows left after filtering, not base rows: the base row with F1 3
    // alone gives six, two rows of U with three of V.
    EXPECT_EQ(query(statement).size(), 4u);
    // A counter of the first table repeats with its combinations: no
    // longer a counter in a made table.
    std::int32_t ha = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"A", u"C counter, K integer", 0, &ha), 0);
    for (const char16_t *k : {u"1", u"3"})
        insert({{u"K", k}}, ha);
    std::int32_t h = 0;
    for (const char16_t *s : {u"select Tableset A.C, U.G, V.H from A, U, V where A.K = U.K and A.K = V.K",
                              u"select Tableset A.C, U.G, V.H from A, U, V where A.K = U.K and (A.K = V.K or V.Z = 9)"}) {
        SCOPED_TRACE(narrow(s));
        ASSERT_EQ(sql(s), 0) << narrow(message);
        h = out;
        // The "or" decides what is expected. With plain links each row of A comes once, 2 rows,
        // and C stays a counter. With the "or", K 1 gives four combinations and K 3 gives six, 10
        // rows, and C repeats, so its column is a plain number.
        bool filtered = std::u16string(s).find(u" or ") != std::u16string::npos;
        EXPECT_EQ(columnsOf(h)[0].type, filtered ? query::CT_DWORD : query::CT_COUNTER);
        EXPECT_EQ(rowsOf(h).size(), filtered ? 10u : 2u);
    }
}

TEST_F(SqlJoinsOfSeveralTables, ConditionsThatCannotJoinAreRefused)
{
    std::int32_t hq = 0;
    // Q exists in the database but stands in no FROM list below, so the cases that name it are
    // refused for that and not for an unknown table.
    ASSERT_EQ(ops::CreateTable(hdb, u"Q", u"K integer", 0, &hq), 0);
    struct Case {
        const char16_t *statement;
        std::int32_t code;
    } cases[] = {
        // a joined table without any link
        {u"select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and V.Z = 2", DBERR_SQL_SYNTAX_ERROR},
        // linked only to another joined table, outside any "or"
        {u"select T.F1, U.G, V.H from T, U, V where T.F1 = U.K and U.K = V.K", DBERR_SQL_SYNTAX_ERROR},
        // columns of different types compared inside an "or"
        {u"select T.F1, U.G from T, U where T.F1 = U.K or T.F2 = U.W", DBERR_COLUMNS_MUST_MATCH},
        // a column of a table outside the FROM list
        {u"select T.F1, U.G from T, U where T.F1 = U.K and T.F1 = Q.K", DBERR_SQL_COLUMN_NOT_IN_TABLES},
        {u"select T.F1, U.G from T, U where T.F1 = U.K or Q.K = 1", DBERR_SQL_COLUMN_NOT_IN_TABLES},
        // a pattern operator between two columns
        {u"select T.F1, U.G from T, U where T.F1 = U.K or T.F1 like U.K", DBERR_INVALID_OP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code) << narrow(message);
    }
}

#endif

} // namespace
