// One pass over the forms the SELECT grammar allows: several items with and
// without aggregates, GROUP BY with HAVING, ORDER BY by name, alias and
// aggregate, joins with conditions on either table, BETWEEN, LIKE and
// quoted names. Each statement has its rows or its code; where SQLite gives
// the statement the same meaning, its rows must be the same.
#include <algorithm>
#include <string>
#include <vector>

#include "SqlFixture.h"

using namespace sqlfixture;

namespace {

// Fills four small tables, runs a list of SELECT statements against them and checks the return
// code, the message and the rows of each. The contents and the cases sit in two constant lists;
// SetUp loads the tables into the engine before the test body walks the cases in one loop. When
// ORVO_HAVE_SQLITE is set, the same rows also go into an SQLite reference, whose answers are held
// against the same expected rows. Contents and expected rows depend on each other, so a changed
// table row means working the cases out again.
struct Table {
    // ours is the column list for the engine's CreateTable and theirs the one for SQLite's CREATE
    // TABLE. Both must give the same columns in the same order, because the values are inserted
    // into both without a column list.
    const char *name, *ours, *theirs;
    // Each entry is the text between the brackets of VALUES, so strings carry their own single
    // quotes.
    std::vector<std::string> rows; // values as both engines' INSERT takes them
};

// T holds 1,'a',5 twice, so distinct F2 leaves five of its six values. U has two rows with K 3 and
// none with K 5, so T's 3 joins twice and its 5 drops out of the join. Q shares the column name F3
// with T, which makes a bare F3 ambiguous when both are selected from. The row order counts too:
// 3,'c',5 stands first, so F2 beside count(*) gives c.
const Table kTables[] = {
    {"T", "F1 integer, F2 char(6), F3 integer", "F1 INTEGER, F2 TEXT, F3 INTEGER",
     {"3,'c',5", "1,'a',5", "2,'b',7", "1,'a',5", "4,'bb',-5", "5,'ab',7"}},
    {"U", "K integer, G char(4), W integer", "K INTEGER, G TEXT, W INTEGER",
     {"1,'one',10", "3,'tri',30", "4,'four',40", "3,'trj',31", "2,'two',20"}},
    {"S", "a integer, b integer", "a INTEGER, b INTEGER", {"1,4", "1,6", "2,3"}},
    {"Q", "F3 integer, Z integer", "F3 INTEGER, Z INTEGER", {"5,9"}},
};

// A case with a nonzero code leaves rows empty and theirs null, as the loop stops after the code
// and compares neither.
struct Case {
    const char *statement;
    std::int32_t code;                  // 0: the statement selects rows
    // The values of one row are joined by a bar, as in 4|bb|-5, and compared as text. With code 0
    // an empty list is a real expectation: the statement must succeed and select nothing.
    std::vector<std::string> rows;      // in order, unless unordered
    // A lone = sends the statement itself to SQLite; a null pointer leaves SQLite out of the case.
    const char *theirs;                 // SQLite's form of the same question, or none
    // Both sides are then sorted before they are compared, so only the order is ignored: a missing
    // or doubled row still fails.
    bool unordered = false;             // a join gives its rows in the base table's order
};

// HAVING filters whole groups: F1 adds up to 4 for F3 = -5, to 1 + 1 + 3 = 5 for 5 and to 2 + 5 =
// 7 for 7, so Total > 5 keeps only 7|7. AND binds tighter than OR, so brackets round the OR cut 1,
// 1, 5 down to 5. Groups are expected in order of their columns even without ORDER BY, which
// SQLite's form has to add. Plain items may match nothing, yet count(*) over no rows must return
// DBERR_RECORD_RANGE.
const Case kCases[] = {
    // Plain items, conditions and order.
    {"select F1, F2 from T order by F1, F2", 0, {"1|a", "1|a", "2|b", "3|c", "4|bb", "5|ab"}, "="},
    {"select F1 as N, F3 from T where F3 = 7 order by N desc", 0, {"5|7", "2|7"}, "="},
    {"select F3 as G3, F1 from T order by G3 desc, F1", 0, {"7|2", "7|5", "5|1", "5|1", "5|3", "-5|4"}, "="},
    {"select F1 as N from T where N > 3 order by N", 0, {"4", "5"}, "="},
    {"select [F1], \"F2\" from [T] where [F1] >= 4 order by [F1]", 0, {"4|bb", "5|ab"}, "="},
    {"select F1 from T where F1 between 2, 4 order by F1", 0, {"2", "3", "4"},
     "select F1 from T where F1 between 2 and 4 order by F1"},
    {"select F1 from T where F1 between 2, 4 and F3 = 5", 0, {"3"},
     "select F1 from T where F1 between 2 and 4 and F3 = 5"},
    {"select F2 from T where F2 like 'a*' order by F2", 0, {"a", "a", "ab"},
     "select F2 from T where F2 glob 'a*' order by F2"},
    {"select F2 from T where F2 like '?b' order by F2", 0, {"ab", "bb"},
     "select F2 from T where F2 glob '?b' order by F2"},
    {"select F1 from T where F1 in 1,3 order by F1", 0, {"1", "1", "3"},
     "select F1 from T where F1 in (1,3) order by F1"},
    {"select F1 from T where F1 <> 1 and F3 > 0 order by F1", 0, {"2", "3", "5"}, "="},
    {"select F1 from T where F1 != 1 and F3 == 5 order by F1", 0, {"3"}, "="},
    {"select F1 from T where F1 = 1 or F3 = 7 and F2 = 'ab' order by F1", 0, {"1", "1", "5"}, "="},
    {"select F1 from T where (F1 = 1 or F3 = 7) and F2 = 'ab'", 0, {"5"}, "="},
    {"select distinct F2 from T order by F2", 0, {"a", "ab", "b", "bb", "c"}, "="},
    {"select * from S", 0, {"1|4", "1|6", "2|3"}, "="},
    {"select T.* from T where F1 = 4", 0, {"4|bb|-5"}, "="},
    {"select F1 from T where F1 > 100", 0, {}, "="},
    {"select T.F1 from T where F2 = 'a' or F2 = 'c' order by T.F1 desc", 0, {"3", "1", "1"}, "="},
    {"SELECT F1 FROM T WHERE F1 >= 2 ORDER BY F1 DESC", 0, {"5", "4", "3", "2"}, "="},
    {"select  F1 ,  F2  from  T  where  F1  =  2", 0, {"2|b"}, "="},
    {"select F1 AS N, F2 from T where F1 > 1 order by F2 desc, N asc", 0, {"3|c", "4|bb", "2|b", "5|ab"}, "="},
    {"select F1 from T where (F1 = 1) and F3 = 5 and F2 in 'a', 'c'", 0, {"1", "1"},
     "select F1 from T where (F1 = 1) and F3 = 5 and F2 in ('a', 'c')"},
    {"select F2 from T where F3 between '-5', 5 and F2 like 'b?' or F2 = 'c'", 0, {"c", "bb"},
     "select F2 from T where F3 between -5 and 5 and F2 glob 'b?' or F2 = 'c'"},
    {"select distinct F1, F3 from T order by F1", 0, {"1|5", "2|7", "3|5", "4|-5", "5|7"}, "="},
    {"select F2 from T where F2 like '*b' order by F2", 0, {"ab", "b", "bb"},
     "select F2 from T where F2 glob '*b' order by F2"},
    {"select F1 from T where _RowId_ > 4", 0, {"4", "5"}, "="},
    {"select MaxRows=2 F1 from T order by F1", 0, {"1", "3"}, nullptr}, // the limit comes before the order
    {"select F1 from (select F1, F3 from T where F3 = 7) as N order by F1", 0, {"2", "5"}, "="},
    // Aggregates, alone and beside plain items, with and without groups.
    {"select count(*) from T", 0, {"6"}, "="},
    {"select count(*) from T where F3 = 5", 0, {"3"}, "="},
    {"select count(*), sum(F1), min(F1), max(F1) from T", 0, {"6|16|1|5"}, "="},
    {"select count(distinct F2) from T", 0, {"5"}, "="},
    {"select F3, count(*), sum(F1) from T group by F3", 0, {"-5|1|4", "5|3|5", "7|2|7"},
     "select F3, count(*), sum(F1) from T group by F3 order by F3"},
    {"select F3, F2, count(*) from T group by F3, F2", 0, {"-5|bb|1", "5|a|2", "5|c|1", "7|ab|1", "7|b|1"},
     "select F3, F2, count(*) from T group by F3, F2 order by F3, F2"},
    {"select F2, count(*) from T where F3 > 0 group by F2", 0, {"a|2", "ab|1", "b|1", "c|1"},
     "select F2, count(*) from T where F3 > 0 group by F2 order by F2"},
    {"select a, max(b) from S group by a", 0, {"1|6", "2|3"}, "select a, max(b) from S group by a order by a"},
    {"select a,sum(b) from S group by a", 0, {"1|10", "2|3"}, "select a,sum(b) from S group by a order by a"},
    {"select a, min(b) as m from S group by a", 0, {"1|4", "2|3"}, "select a, min(b) as m from S group by a order by a"},
    {"select sum( F1 ), count( * ), MAX(F3) from T", 0, {"16|6|7"}, "select sum( F1 ), count( * ), MAX(F3) from T"},
    {"select F3, SUM(F1) AS S1 from T GROUP BY F3 HAVING (S1 > 5)", 0, {"7|7"},
     "select F3, SUM(F1) AS S1 from T GROUP BY F3 HAVING (S1 > 5) order by F3"},
    {"select a, avg(b) from S group by a", 0, {"1|5", "2|3"}, nullptr}, // a real here, an SQLite float there
    {"select F3, sum(F1) as Total from T group by F3 having Total > 5", 0, {"7|7"},
     "select F3, sum(F1) as Total from T group by F3 having Total > 5 order by F3"},
    {"select F3, max(F1) from T group by F3 having max(F1) >= 4", 0, {"-5|4", "7|5"},
     "select F3, max(F1) from T group by F3 having max(F1) >= 4 order by F3"},
    {"select F3, count(*) from T group by F3 having count(*) > 1 and F3 > 5", 0, {"7|2"},
     "select F3, count(*) from T group by F3 having count(*) > 1 and F3 > 5 order by F3"},
    {"select F3, count(*) from T order by F3 desc group by F3", 0, {"7|2", "5|3", "-5|1"},
     "select F3, count(*) from T group by F3 order by F3 desc"},
    {"select F3 as G3, count(*) from T group by G3", 0, {"-5|1", "5|3", "7|2"},
     "select F3 as G3, count(*) from T group by G3 order by G3"},
    {"select F3, count(*) from T group by F3 having F3 < 0 or count(*) = 3", 0, {"-5|1", "5|3"},
     "select F3, count(*) from T group by F3 having F3 < 0 or count(*) = 3 order by F3"},
    {"select F3, count(*) from T group by F3 having (F3 < 0 or count(*) = 3)", 0, {"-5|1", "5|3"},
     "select F3, count(*) from T group by F3 having (F3 < 0 or count(*) = 3) order by F3"},
    {"select max(F3), F3 from T order by F3 desc group by F3", 0, {"7|7", "5|5", "-5|-5"},
     "select max(F3), F3 from T group by F3 order by F3 desc"},
    // Without groups a plain item takes the first row's value.
    {"select F2, count(*) from T", 0, {"c|6"}, nullptr},
    // Joins, their operands either way round, with conditions on either table.
    {"select T.F1, U.G from T, U where T.F1 = U.K", 0, {"1|one", "1|one", "2|two", "3|tri", "3|trj", "4|four"}, "=",
     true},
    {"select T.F1, U.W from T, U where T.F1 = U.K and U.W > 20 and T.F3 = 5", 0, {"3|30", "3|31"}, "=", true},
    {"select T.F2, U.G from T, U where U.K = T.F1 and T.F2 like 'b*'", 0, {"b|two", "bb|four"},
     "select T.F2, U.G from T, U where U.K = T.F1 and T.F2 glob 'b*'", true},
    {"select T.F1, U.W from T, U where T.F1 = U.K and U.W between 20, 31", 0, {"2|20", "3|30", "3|31"},
     "select T.F1, U.W from T, U where T.F1 = U.K and U.W between 20 and 31", true},
    {"select [T].[F1], \"U\".\"G\" from [T], [U] where [T].[F1] = [U].[K] and [U].[W] = 40", 0, {"4|four"}, "=",
     true},
    {"select F1, G from T, U where F1 = K and (F3 < 0 or W = 31)", 0, {"3|trj", "4|four"}, "=", true},
    {"select T.F1, U.G from T, U where T.F1 = U.K order by G", 0, {"4|four", "1|one", "1|one", "3|tri", "3|trj", "2|two"},
     "select T.F1, U.G from T, U where T.F1 = U.K order by U.G"},
    {"select count(*) from T, U where T.F1 = U.K", karstx::DBERR_SQL_NO_JOIN_COLUMNS, {}, nullptr},
    // What the grammar refuses, and where the engines part.
    {"select count(*) from T where F1 > 100", karstx::DBERR_RECORD_RANGE, {}, nullptr},
    {"select max(F1) from T order by F1", karstx::DBERR_SQL_AGGR_IN_ORDER_BY, {}, nullptr},
    {"select F3, sum(F1) from T order by F1 group by F3", karstx::DBERR_SQL_AGGR_IN_ORDER_BY, {}, nullptr},
    {"select F3, sum(F1) as S1 from T order by S1 group by F3", karstx::DBERR_SQL_AGGR_IN_ORDER_BY, {}, nullptr},
    {"select F1 from T order by F3", karstx::DBERR_SQL_SYNTAX_ERROR, {}, nullptr},
    {"select F9 from T", karstx::DBERR_SQL_COLUMN_NOT_IN_TABLES, {}, nullptr},
    {"select U.G from T, U where T.F1 = U.K", karstx::DBERR_INVALID_TABLE, {}, nullptr},
    {"select T.F2, Q.Z from T, Q where F3 = 5 and T.F1 = Q.Z", karstx::DBERR_SQL_AMBIGUOUS_COLUMN, {}, nullptr},
    {"select F3, count(*) from T group by F1", karstx::DBERR_SQL_INVALID_GROUP_COLUMN, {}, nullptr},
    {"select sum(F2) from T", karstx::DBERR_INVALID_COL_FUNCTION, {}, nullptr},
    {"select F1, count(distinct F2), F3 from T", karstx::DBERR_SQL_COUNT_AS, {}, nullptr},
};

// gtest builds a fixture object and calls SetUp for each test, so a test added here has the tables
// loaded for it again.
class SqlSweep : public SqlTest {
protected:
    // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so the cases never
    // run against half-filled tables.
    void SetUp() override
    {
        // Runs first, because the lines below rely on the base fixture's state, such as hdb.
        SqlTest::SetUp();
        for (const Table &t : kTables) {
            std::int32_t h = 0;
            ASSERT_EQ(ops::CreateTable(hdb, wide(t.name).c_str(), wide(t.ours).c_str(), 0, &h), 0);
            // One INSERT per row, in list order, since some cases rest on position: MaxRows=2
            // takes 3 and 1 and then sorts them to 1, 3, and _RowId_ > 4 finds the fifth and sixth
            // rows, with F1 4 and 5.
            for (const std::string &row : t.rows)
                ASSERT_EQ(sql(u"insert into " + wide(t.name) + u" values (" + wide(row) + u")"), 0) << narrow(message);
        }
    }
};

// Takes the rows by value, so the caller's list keeps its order. Sorting as text is enough, since
// both sides of a comparison go through it alike.
std::vector<std::string> sortedIf(bool sort, std::vector<std::string> rows)
{
    if (sort)
        std::sort(rows.begin(), rows.end());
    return rows;
}

// The loop uses EXPECT, so one failing statement doesn't hide those after it. Loading the
// reference uses ASSERT, since comparing with missing data would tell nothing.
TEST_F(SqlSweep, EachFormGivesItsRowsOrItsCode)
{
#if ORVO_HAVE_SQLITE
    // One reference serves all cases, which works because they only select and leave the tables as
    // they were.
    sqliteref::Reference reference;
    for (const Table &t : kTables) {
        // Collects the whole table into one VALUES list, such as (1,4),(1,6),(2,3) for S. The text
        // is still empty only at the first row, which is how that row goes without a comma.
        std::string values;
        for (const std::string &row : t.rows)
            values += (values.empty() ? "(" : ",(") + row + ")";
        // The list order is kept here too, so select * from S can be compared without sorting.
        ASSERT_EQ(reference.exec(std::string("CREATE TABLE ") + t.name + " (" + t.theirs + ");INSERT INTO " + t.name +
                                 " VALUES " + values),
                  "");
    }
#endif
    for (const Case &c : kCases) {
        // Adds the statement to each failure reported in this pass; the checks alone wouldn't name
        // it.
        SCOPED_TRACE(c.statement);
        const std::int32_t code = sql(wide(c.statement));
        EXPECT_EQ(code, c.code) << narrow(message);
        // A case that expects an error ends here whatever sql returned. One that expects success
        // goes on even after a wrong code, so its message and rows are reported as well.
        if (c.code)
            continue;
        // The singular is for exactly one row: 1 row selected, but 0 rows selected and 6 rows
        // selected.
        EXPECT_EQ(message, wide(std::to_string(c.rows.size()) + (c.rows.size() == 1 ? " row" : " rows") + " selected"));
        const std::vector<std::string> expected = sortedIf(c.unordered, c.rows);
        // rowsOf is called only for an out above zero; otherwise the result counts as empty, which
        // passes only where no rows are expected.
        EXPECT_EQ(sortedIf(c.unordered, out > 0 ? rowsOf(out) : std::vector<std::string>{}), expected);
#if ORVO_HAVE_SQLITE
        // SQLite is measured against the expected rows, not the engine's, so a wrong entry in the
        // list shows up too. theirs becomes a std::string for the test against =, since comparing
        // two char pointers would compare addresses.
        if (c.theirs)
            EXPECT_EQ(sortedIf(c.unordered, referenceRows(reference, std::string(c.theirs) == "=" ? c.statement
                                                                                               : c.theirs)),
                      expected);
#endif
    }
}

} // namespace
