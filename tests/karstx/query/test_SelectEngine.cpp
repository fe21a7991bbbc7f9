/*
 * Runs the select operations end to end against a real database: limits, deleted rows, result
 * kinds, sorting, joins, row ids and the lifetime of handles. Most tests start from table T1,
 * which the fixture makes anew, fill it, select through the fixture's helpers and compare the
 * results as text. The helper select() adds its handle to the list named selects, so tests that
 * free such a handle, or close the database under it, often take it off that list. The later tests
 * change or remove the table between or under selects and check that nothing outdated is shown or
 * used.
 */
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

using namespace selectfixture;

namespace {

// What a select of the table's columns shows: names, types, index marks,
// rows, and its results table's name and column names.
struct Shown {
    // Runs parallel with types and indexed, one entry for each selected column; the printer below
    // walks the three with one index.
    std::vector<std::string> names;
    std::vector<std::string> resultsColumns;
    std::vector<std::int32_t> types;
    std::vector<std::int32_t> indexed;
    std::vector<std::string> rows;
    std::string resultsName;
    // Lets a test compare a whole select in one expectation, so that a difference in names, types,
    // marks or rows fails together.
    bool operator==(const Shown &) const = default;
};

// Found by the test framework when a comparison fails, so the message shows both sides in readable
// form. An indexed column gets a + after its type.
std::ostream &operator<<(std::ostream &out, const Shown &s)
{
    for (std::size_t i = 0; i < s.names.size(); ++i)
        out << s.names[i] << ":" << s.types[i] << (s.indexed[i] ? "+" : "") << " ";
    for (const std::string &c : s.resultsColumns)
        out << c << " ";
    for (const std::string &r : s.rows)
        out << "[" << r << "] ";
    return out << s.resultsName;
}

class SelectEngine : public SelectTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the table is then made under the default name, T1,
        // which later tests use to find it.
        SelectTest::SetUp();
        makeTable(u"F1 dword, F2 char(10), F3 smallint");
    }
    // Collects what the public calls report and, for the results table's own column names, looks
    // into the select's record. It does not free the select, so the caller can go on using it.
    static Shown shownBy(std::int32_t h)
    {
        Shown s;
        for (const ops::ColumnInfo &c : columnsOf(h)) {
            s.names.push_back(narrow(c.name));
            s.types.push_back(c.type);
            s.indexed.push_back(c.indexed);
        }
        s.rows = rowsOf(h);
        char16_t name[32] = {};
        EXPECT_EQ(ops::QueryResultsTableName(h, name, 32), 0);
        s.resultsName = narrow(name);
        // The column names may differ from those reported above: selecting F3 twice reports F3 for
        // both, while the results table has F3 and F3_1.
        const TableHandle *results = query::SelectOfHandle(h)->resultsTable;
        for (std::uint32_t i = 0; i < results->columnCount; ++i)
            s.resultsColumns.push_back(narrow(results->columns[i].name));
        return s;
    }
};

TEST_F(SelectEngine, DefaultLimitStopsAtAThousandRowsWithoutAnEventProcedure)
{
    insertNumbered(2500);
    // A limit of 0 stands for the default of 1000 rows, and -1 for no limit. Rows are read from
    // position 0, so position 999 holds the thousandth number.
    std::int32_t h = select(u"*", 0, 0);
    EXPECT_EQ(count(h), 1000);
    EXPECT_EQ(text(h, 999, u"F1"), u"1000");
    std::int32_t all = select(u"*", 0, -1);
    EXPECT_EQ(count(all), 2500);
}

TEST_F(SelectEngine, LimitEventsComeEveryLimitRowsAndStopKeepsTheRowsSoFar)
{
    insertNumbered(350);
    installEventProc();
    // Each row must be tested: the events arrive after 100, 200 and 300 rows.
    std::int32_t h = select(u"*", 0, 100, u"F1 > 0");
    EXPECT_EQ(count(h), 350);
    // The event comes when another hundred rows are reached, so the end at 350 raises none.
    EXPECT_EQ(log.limitCounts, (std::vector<std::int32_t>{100, 200, 300}));
    log.limitCounts.clear();
    log.limitAnswer = DBR_STOP;
    h = select(u"*", 0, 100, u"F1 > 0");
    // The first event, after 100 rows, is answered with stop, and those 100 remain a usable
    // result.
    EXPECT_EQ(count(h), 100);
    // Without a condition the select holds the first 100 rows whatever the answer.
    log.limitAnswer = DBR_OK;
    h = select(u"*", 0, 100);
    EXPECT_EQ(count(h), 100);
}

TEST_F(SelectEngine, DeletedRowsAreNeverDeliveredAndTheLimitCountsLiveRows)
{
    insertNumbered(20);
    std::int32_t deleted = 0, hexp = 0;
    // Removes rows 1 to 5, so the live rows start at 6. A limit of 10 must then reach 15; if
    // deleted rows were counted, it would end at 10.
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 <= 5", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &deleted), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(deleted, 5);
    for (std::int32_t flags : {0, 16, 16 | 64, 8}) { // memory, dynamic, dynamic and fast, made table
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"F1", flags, 10);
        EXPECT_EQ(column(h, u"F1"), u"6 7 8 9 10 11 12 13 14 15");
        std::int32_t all = select(u"F1", flags, -1);
        EXPECT_EQ(count(all), 15);
        EXPECT_EQ(text(all, 0, u"F1"), u"6");
    }
}

TEST_F(SelectEngine, AViewWhoseRowsWereDeletedSkipsThem)
{
    insertNumbered(20);
    // The view is made while the twenty rows exist. Seven of them then go, 3 and 15 to 20, and a
    // select over the view has to leave out exactly those.
    std::int32_t view = select(u"F1", SELF_DYNAMIC);
    // The last rows too, which leave the table's end.
    std::int32_t hexp = 0, deleted = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 >= 15 or F1 = 3", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &deleted), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(deleted, 7);
    std::int32_t h = select(u"F1", 0, -1, nullptr, view);
    EXPECT_EQ(column(h, u"F1"), u"1 2 4 5 6 7 8 9 10 11 12 13 14");
}

// A select made after another was freed starts as fresh as the first:
// its columns, names, rows and kind are its own whatever the one before
// held (fewer or more columns, sorted, a view).
TEST_F(SelectEngine, EachOfSelectsMadeOneAfterAnotherHoldsOnlyItsOwnResults)
{
    // Row i holds i, n followed by 7 - i, and 10 times i, so row 2 reads 2|n5|20 and a value in
    // the wrong column is noticed.
    for (std::int32_t i = 1; i <= 6; ++i)
        insert({{u"F1", dbfixture::u16(std::to_string(i))}, {u"F2", u"n" + dbfixture::u16(std::to_string(7 - i))},
                {u"F3", dbfixture::u16(std::to_string(10 * i))}});
    struct Case {
        const char16_t *columns;
        std::int32_t flags;
        const char16_t *condition;
        std::vector<std::string> rows;
    };
    // The order matters: neighbouring cases differ in columns, kind or sorting, so that anything
    // kept from the select before would show in the next one.
    const std::vector<Case> cases = {
        {u"*", 0, u"F1 = 2", {"2|n5|20"}},
        {u"F2", 0, u"F1 = 3", {"n4"}},
        {u"F3, F1, F2", 1, u"F1 >= 5", {"50|5|n2", "60|6|n1"}},
        {u"*", 16, u"F1 < 3", {"1|n6|10", "2|n5|20"}},
        {u"F1", 0, nullptr, {"1", "2", "3", "4", "5", "6"}},
        {u"F2, F3", 2, u"F1 > 4", {"n2|50", "n1|60"}},
        {u"*", 0, u"F1 = 9", {}},
    };
    // The second round puts the first case after the last one, which had no rows.
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(narrow(c.columns));
            std::int32_t h = select(c.columns, c.flags, -1, c.condition);
            EXPECT_EQ(rowsOf(h), c.rows);
            std::vector<ops::ColumnInfo> infos = columnsOf(h);
            ASSERT_FALSE(infos.empty());
            // The first two characters of the column list are the first column's name, so new
            // cases must begin with a two-character name or with *.
            EXPECT_EQ(narrow(infos[0].name), std::string(c.columns[0] == u'*' ? "F1" : narrow(std::u16string(c.columns, 2))));
            EXPECT_EQ(ops::FreeSelect(h), 0);
            // The select has just been freed, so its handle is taken off the fixture's list as
            // well.
            selects.pop_back();
        }
}

TEST_F(SelectEngine, CheckOrderAndCodes)
{
    insertNumbered(3);
    // Starts as 99 so that the 0 after the first refused call shows that the call clears the
    // handle.
    std::int32_t h = 99, code = 0;
    EXPECT_EQ(ops::SelectRows(ht, nullptr, 0, 0, 0, -1, &h, 0), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(h, 0);
    // A handle of 0 and a live handle of the wrong kind have different codes: here nothing, then
    // the database. The next two calls pass the table as expression and as join.
    EXPECT_EQ(ops::SelectRows(0, u"*", 0, 0, 0, -1, &h, 0), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::SelectRows(hdb, u"*", 0, 0, 0, -1, &h, 0), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::SelectRows(ht, u"*", ht, 0, 0, -1, &h, 0), DBERR_INVALID_HEXP);
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, ht, 0, -1, &h, 0), DBERR_INVALID_HJOIN);
    EXPECT_EQ(ops::SelectRows(ht, u"F9", 0, 0, 0, -1, &h, 0), DBERR_INVALID_COLUMN);
    // SELF_CALLBACK without an application event procedure.
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, 0, SELF_CALLBACK, -1, &h, 0), DBERR_INVALID_EVENT_PROC);
    // An expression over another table.
    std::int32_t other = 0, hexp = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"F1 dword", 0, &other), 0);
    ASSERT_EQ(ops::QuickExpression(other, u"F1 = 1", &hexp), 0);
    EXPECT_EQ(ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &h, 0), DBERR_UNMATCHED_TABLES);
    ops::FreeExpression(hexp);
    // Takes the right to view data away directly in the open database's record. It must be put
    // back below, because the select that follows needs it.
    db()->securityFlags &= ~DBSF_VIEW_DATA;
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, 0, 0, -1, &h, 0), DBERR_NOT_PERMITTED);
    db()->securityFlags |= DBSF_VIEW_DATA;
    // SELF_DROPTABLE changes nothing.
    h = select(u"*", SELF_DROPTABLE, -1, nullptr, 0, &code);
    EXPECT_EQ(code, 0);
    std::int32_t options = -1;
    EXPECT_EQ(ops::QuerySelectOptions(h, &options), 0);
    EXPECT_EQ(options, 0);
    EXPECT_EQ(count(h), 3);
}

TEST_F(SelectEngine, AnExpressionWithoutTermsSelectsEveryRow)
{
    insertNumbered(4);
    // Built and registered by hand, without terms and without a validation call. The select must
    // take it to mean no condition and not refuse it.
    query::ExpressionHandle *e = nullptr;
    ASSERT_EQ(query::NewExpressionHandle(static_cast<TableHandle *>(handleRecord(ht)), &e), 0);
    std::int32_t hexp = registerHandle(e);
    std::int32_t h = 0;
    ASSERT_EQ(ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &h, 0), 0);
    selects.push_back(h);
    EXPECT_EQ(count(h), 4);
    ops::FreeExpression(hexp);
}

TEST_F(SelectEngine, DistinctMemoryResultsKeepTheFirstOfEqualRows)
{
    for (const char16_t *v : {u"b", u"a", u"b", u"c", u"a"})
        insert({{u"F1", u"1"}, {u"F2", v}});
    std::int32_t h = select(u"F2", SELF_DISTINCT);
    // A memory result keeps the order of first appearance in b a b c a. The made table and the
    // view below come out in value order, since they are thinned after sorting.
    EXPECT_EQ(column(h, u"F2"), u"b a c");
    // A made table and a view are sorted, then thinned.
    EXPECT_EQ(column(select(u"F2", SELF_DISTINCT | SELF_MAKETABLE), u"F2"), u"a b c");
    EXPECT_EQ(column(select(u"F2", SELF_DISTINCT | SELF_DYNAMIC), u"F2"), u"a b c");
}

TEST_F(SelectEngine, CallbackSelectsHandEachRowAloneAndReturnNoHandle)
{
    insertNumbered(5);
    installEventProc();
    // Starts as 55, so the 0 afterwards shows that a callback select succeeds without handing out
    // a handle to free.
    std::int32_t h = 55;
    ASSERT_EQ(ops::SelectRows(ht, u"F1", 0, 0, SELF_CALLBACK | SELF_SORTD, -1, &h, 3), 0);
    EXPECT_EQ(h, 0);
    // Sorting is cleared for a callback select: rows arrive in table order.
    EXPECT_EQ(log.rowTexts, (std::vector<std::u16string>{u"1/1", u"2/1", u"3/1", u"4/1", u"5/1"}));
    log.rowTexts.clear();
    // The event procedure now cancels after two rows. The select still returns 0: being cancelled
    // is not an error.
    log.rowsBeforeCancel = 2;
    ASSERT_EQ(ops::SelectRows(ht, u"F1", 0, 0, SELF_CALLBACK, -1, &h, 3), 0);
    EXPECT_EQ(log.rowTexts.size(), 2u);
}

TEST_F(SelectEngine, DynamicWithAJoinIsRefusedAndAJoinNeedsATerm)
{
    std::int32_t other = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"F1 dword, F9 char(4)", 0, &other), 0);
    std::int32_t join = 0, empty = 0;
    ASSERT_EQ(ops::QuickJoin(ht, u"F1 joins T2.F1 columns F9", &join), 0);
    // An empty text builds a join without complaint; it is the select that refuses it, with the
    // code for an invalid join.
    ASSERT_EQ(ops::QuickJoin(ht, u"", &empty), 0);
    std::int32_t h = 0;
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, join, SELF_DYNAMIC, -1, &h, 0), DBERR_NO_DYNAMIC_JOINS);
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, empty, 0, -1, &h, 0), DBERR_INVALID_HJOIN);
    // A join belongs to its base table.
    EXPECT_EQ(ops::SelectRows(other, u"*", 0, join, 0, -1, &h, 0), DBERR_UNMATCHED_TABLES);
    // The join refused above is accepted without the dynamic flag, so the earlier refusal came
    // from the combination.
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, join, 0, -1, &h, 0), 0);
    ops::FreeSelect(h);
    EXPECT_EQ(ops::FreeJoin(join), 0);
    EXPECT_EQ(ops::FreeJoin(empty), 0);
    // The handle was freed two lines up, and freeing it again is answered with a code.
    EXPECT_EQ(ops::FreeJoin(join), DBERR_INVALID_HJOIN);
}

TEST_F(SelectEngine, ASelectHasAtMostOneDependent)
{
    insertNumbered(6);
    std::int32_t source = select(u"*", 0);
    std::int32_t first = 0, second = 0;
    ASSERT_EQ(ops::SelectFromResults(source, u"F1", 0, 0, 0, -1, &first), 0);
    // The source is taken as long as first is open, and both ways of selecting from results refuse
    // it. Once first is freed, the same call succeeds.
    EXPECT_EQ(ops::SelectFromResults(source, u"F1", 0, 0, 0, -1, &second), DBERR_RESULTS_IN_USE);
    EXPECT_EQ(ops::SelectRows(source, u"F1", 0, 0, 0, -1, &second, 0), DBERR_RESULTS_IN_USE);
    EXPECT_EQ(count(first), 6);
    EXPECT_EQ(ops::FreeSelect(first), 0);
    ASSERT_EQ(ops::SelectFromResults(source, u"F1", 0, 0, 0, -1, &second), 0);
    EXPECT_EQ(count(second), 6);
    // Freeing the source releases its dependent too.
    EXPECT_EQ(ops::FreeSelect(source), 0);
    // The dependent's handle is dead as soon as its source is freed, so a caller that frees the
    // source must not go on using it.
    EXPECT_EQ(handleRecord(second), nullptr);
    EXPECT_EQ(ops::FreeSelect(second), DBERR_INVALID_HSELECT);
    EXPECT_EQ(ops::FreeSelect(0), DBERR_NULL_HSELECT);
}

TEST_F(SelectEngine, ASelectOnResultsFiltersThem)
{
    insertNumbered(10);
    for (std::int32_t kind : {0, 16, 8}) { // memory table, results view, made table
        SCOPED_TRACE(kind);
        // Sorted downwards, the source holds 10 to 1. The filtered select keeps the source's order
        // and gives 3 2 1, not the table's 1 2 3.
        std::int32_t source = select(u"F1", SELF_SORTD | kind);
        for (std::int32_t flags : {0, 16}) {
            std::int32_t h = select(u"F1", flags, -1, u"F1 < 4", source);
            EXPECT_EQ(column(h, u"F1"), u"3 2 1");
            // Needed before the next pass, since a source accepts no second dependent while one is
            // open.
            EXPECT_EQ(ops::FreeSelect(h), 0);
        }
    }
}

TEST_F(SelectEngine, KSelectReadsLettersUpToTheFirstBlankAndFreesTheExpression)
{
    for (std::int32_t v : {3, 1, 2, 1})
        insert({{u"F1", dbfixture::u16(std::to_string(v))}});
    std::int32_t hexp = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 > 0", &hexp), 0);
    // The letters a and Y set ascending order and the dynamic kind, in either case. Reading ends
    // at the blank, so the u after it adds nothing to the options checked below.
    std::int32_t h = ops::k_select(ht, u"F1", hexp, 0, u"aY u", -1);
    ASSERT_NE(h, 0);
    selects.push_back(h);
    // The call has taken over the expression and freed it, so the caller must not free it again.
    // The failing call further down does the same.
    EXPECT_EQ(handleRecord(hexp), nullptr);
    std::int32_t options = 0;
    ASSERT_EQ(ops::QuerySelectOptions(h, &options), 0);
    EXPECT_EQ(options, SELF_SORTA | SELF_DYNAMIC);
    EXPECT_EQ(column(h, u"F1"), u"1 1 2 3");
    // A failing select still frees its expression and gives 0.
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 > 0", &hexp), 0);
    EXPECT_EQ(ops::k_select(ht, u"F9", hexp, 0, u"", -1), 0);
    EXPECT_EQ(handleRecord(hexp), nullptr);
}

TEST_F(SelectEngine, DynamicSelectKeepsCandidateOrderOverSeveralRanges)
{
    insertNumbered(30);
    // The three ranges are written out of order, with 10 last. The view still lists rows in table
    // order, so 10 comes fourth and position 3 gives row id 10.
    std::int32_t h = select(u"F1", SELF_DYNAMIC, -1, u"F1 < 4 or F1 > 27 or F1 = 10");
    EXPECT_EQ(column(h, u"F1"), u"1 2 3 10 28 29 30");
    std::int32_t id = 0;
    EXPECT_EQ(ops::QuerySelectRowId(h, 3, &id), 0);
    EXPECT_EQ(id, 10);
}

TEST_F(SelectEngine, MadeTablesGetUniqueNamesAndStayAfterTheSelect)
{
    insertNumbered(3);
    std::int32_t a = select(u"*", SELF_MAKETABLE);
    std::int32_t b = select(u"*", SELF_MAKETABLE);
    std::int32_t view = select(u"*", SELF_DYNAMIC);
    char16_t na[32] = {}, nb[32] = {}, nv[32] = {};
    ASSERT_EQ(ops::QueryResultsTableName(a, na, 32), 0);
    ASSERT_EQ(ops::QueryResultsTableName(b, nb, 32), 0);
    ASSERT_EQ(ops::QueryResultsTableName(view, nv, 32), 0);
    // Names are the base table's name and the first free number. The view takes one too, although
    // it is no made table, which is why it ends up with T13.
    EXPECT_EQ(std::u16string(na), u"T11");
    EXPECT_EQ(std::u16string(nb), u"T12");
    EXPECT_EQ(std::u16string(nv), u"T13");
    EXPECT_EQ(count(a), 3);
    EXPECT_EQ(ops::FreeSelect(a), 0);
    std::int32_t made = 0;
    // Freeing the select leaves the made table in the database under its name. DropResultsTable,
    // used on the other one below, removes the table itself.
    EXPECT_EQ(ops::GetTableHandle(hdb, u"T11", &made), 0);
    // Dropping needs a made table.
    EXPECT_EQ(ops::DropResultsTable(view), DBERR_NO_RESULTS_TABLE);
    EXPECT_EQ(ops::DropResultsTable(b), 0);
    EXPECT_EQ(ops::GetTableHandle(hdb, u"T12", &made), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(ops::DropResultsTable(0), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::RenameResultsTable(view, u"Recent"), 0);
    ASSERT_EQ(ops::QueryResultsTableName(view, nv, 32), 0);
    EXPECT_EQ(std::u16string(nv), u"Recent");
}

// The row id of a results row is its base row's, whatever the kind, and
// stays with the row through sorting and the distinct step.
TEST_F(SelectEngine, RowIdsAreTheBaseRowsOfTheResults)
{
    // The rows get ids 1 to 5 in this order. The value 10 is there twice, as rows 2 and 4, for the
    // distinct step at the end.
    for (int v : {30, 10, 20, 10, 40})
        insert({{u"F1", dbfixture::u16(std::to_string(v))}});
    struct Case {
        const char *name;
        std::int32_t flags;
        const char16_t *columns;
        std::vector<std::int32_t> ids; // of the results rows in order
    } cases[] = {
        // F1 > 15 tests every row: rows 1, 3 and 5 match.
        {"memory", 0, u"*", {1, 3, 5}},
        {"view", SELF_DYNAMIC, u"*", {1, 3, 5}},
        {"made table", SELF_MAKETABLE, u"*", {1, 3, 5}},
        {"memory sorted", SELF_SORTA, u"F1", {3, 1, 5}},
        {"made table sorted", SELF_MAKETABLE | SELF_SORTA, u"F1", {3, 1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // F3 was not given a value and reads as 0, so its condition holds for these rows. Sorted
        // upwards, the matches 20, 30 and 40 have the ids 3, 1 and 5.
        std::int32_t h = select(c.columns, c.flags, -1, u"F1 > 15 and F3 = 0");
        ASSERT_EQ(count(h), static_cast<std::int32_t>(c.ids.size()));
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            std::int32_t id = 0;
            EXPECT_EQ(ops::QuerySelectRowId(h, static_cast<std::int32_t>(i), &id), 0);
            EXPECT_EQ(id, c.ids[i]);
        }
        std::int32_t id = 0;
        // The first position past the end is already out of range, and the id is set to -1 so that
        // no earlier id is mistaken for an answer.
        EXPECT_EQ(ops::QuerySelectRowId(h, count(h), &id), DBERR_RECORD_RANGE);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(ops::QuerySelectRowId(h, -1, &id), DBERR_RECORD_RANGE);
    }
    // SortResults moves the ids with their rows.
    std::int32_t h = select(u"*", 0);
    // Downwards the values are 40, 30, 20, 10, 10, which gives the ids 5, 1, 3, 2, 4. The two
    // equal rows stay in table order.
    ASSERT_EQ(ops::SortResults(h, u"F1 desc", 0), 0);
    std::vector<std::int32_t> seen;
    for (std::int32_t i = 0; i < count(h); ++i) {
        std::int32_t id = 0;
        ASSERT_EQ(ops::QuerySelectRowId(h, i, &id), 0);
        seen.push_back(id);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{5, 1, 3, 2, 4}));
    // Distinct made tables keep the first row of each value.
    std::int32_t d = select(u"F1", SELF_MAKETABLE | SELF_DISTINCT);
    seen.clear();
    for (std::int32_t i = 0; i < count(d); ++i) {
        std::int32_t id = 0;
        ASSERT_EQ(ops::QuerySelectRowId(d, i, &id), 0);
        seen.push_back(id);
    }
    EXPECT_EQ(column(d, u"F1"), u"10 20 30 40");
    ASSERT_EQ(seen.size(), 4u);
    // Rows 2 and 4 both hold 10, and the test accepts either as the one that was kept. The other
    // values occur once, so their ids are fixed.
    EXPECT_TRUE(seen[0] == 2 || seen[0] == 4);
    EXPECT_EQ(std::vector<std::int32_t>(seen.begin() + 1, seen.end()), (std::vector<std::int32_t>{3, 1, 5}));
    // The handle is checked before the pointer: with both missing, the code is the one for the
    // handle.
    EXPECT_EQ(ops::QuerySelectRowId(0, 0, nullptr), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::QuerySelectRowId(h, 0, nullptr), DBERR_NULL_PTR_PARAM);
}

// Selects are released whole with their database, and their handles are
// refused afterwards (the sanitizer build reports anything left behind).
TEST_F(SelectEngine, SelectsFreedAfterTheirDatabaseClosedLeaveNothingBehind)
{
    insert({{u"F1", u"1"}, {u"F2", u"one"}});
    insert({{u"F1", u"2"}, {u"F2", u"two"}});
    // One select of each kind, and one more over the first one's results, so that the close has to
    // release a dependent together with its source.
    std::vector<std::int32_t> handles = {select(u"*", 0), select(u"F2", SELF_DYNAMIC), select(u"*", SELF_MAKETABLE),
                                         select(u"*", SELF_SORTD | SELF_DISTINCT)};
    std::int32_t onResults = select(u"F1", 0, -1, nullptr, handles[0]);
    // Reads from the view and the made table before the close, so that they go after use and not
    // just after being made.
    text(handles[1], 0, u"F2");
    text(handles[2], 1, u"F1");
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    // The handle went with the close, so it is cleared to keep later code from using it. The list
    // of selects is emptied below for the same reason.
    hdb = 0;
    // The close took them with it: each is a stale handle now.
    for (std::int32_t h : handles)
        EXPECT_EQ(ops::FreeSelect(h), DBERR_INVALID_HSELECT);
    EXPECT_EQ(ops::FreeSelect(onResults), DBERR_INVALID_HSELECT);
    selects.clear();
}

// Selects made one after another show the table as it is at each select,
// whatever changed in its columns, indexes or name since the last one.
TEST_F(SelectEngine, EachSelectShowsTheTableAsItIsAfterItsColumnsChange)
{
    insert({{u"F1", u"1"}, {u"F2", u"a"}, {u"F3", u"10"}});
    insert({{u"F1", u"2"}, {u"F2", u"b"}, {u"F3", u"20"}});
    // Short names that keep the type lists in the table of steps readable.
    constexpr std::int32_t D = query::CT_DWORD, C = query::CT_CHAR, S = query::CT_SMALLINT;
    struct Step {
        const char *change;
        std::function<std::int32_t()> apply;
        Shown all;       // "*"
        Shown repeated;  // "F3, F3"
    };
    // A column dropped and another added in its stead.
    auto replaced = [this](const char16_t *dropped, const char16_t *added) {
        // The returned function runs after this one has ended, so the two pointers are captured by
        // value; they point to string literals, which outlive both. The column is added only if
        // the drop succeeded, and otherwise the drop's code is returned.
        return [this, dropped, added] {
            std::int32_t rc = ops::DropTableColumns(ht, dropped);
            return rc ? rc : ops::AddTableColumns(ht, added);
        };
    };
    // The steps build on one another: each expects the table as the earlier ones left it. A column
    // added later goes to the end, which is why f3 comes after F4 in the last step. F3 still finds
    // f3 there, and the result shows the name as stored. The results table's name stays T11, since
    // each select is freed before the next, and follows the rename to Other1.
    const std::vector<Step> steps = {
        {"none", [] { return 0; },
         {{"F1", "F2", "F3"}, {"F1", "F2", "F3"}, {D, C, S}, {0, 0, 0}, {"1|a|10", "2|b|20"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "T11"}},
        {"added", [this] { return ops::AddTableColumns(ht, u"F4 char(3)"); },
         {{"F1", "F2", "F3", "F4"}, {"F1", "F2", "F3", "F4"}, {D, C, S, C}, {0, 0, 0, 0}, {"1|a|10|", "2|b|20|"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "T11"}},
        {"dropped", [this] { return ops::DropTableColumns(ht, u"F2"); },
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, C}, {0, 0, 0}, {"1|10|", "2|20|"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "T11"}},
        {"indexed", [this] { return ops::CreateIndex(ht, u"ByF3", u"F3", 0); },
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, C}, {0, 1, 0}, {"1|10|", "2|20|"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {1, 1}, {"10|10", "20|20"}, "T11"}},
        {"reindexed", [this] { return ops::ReindexTable(ht); },
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, C}, {0, 1, 0}, {"1|10|", "2|20|"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {1, 1}, {"10|10", "20|20"}, "T11"}},
        {"index dropped", [this] { return ops::DropIndex(ht, u"ByF3"); },
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, C}, {0, 0, 0}, {"1|10|", "2|20|"}, "T11"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "T11"}},
        {"renamed", [this] { return ops::RenameTable(ht, u"Other"); },
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, C}, {0, 0, 0}, {"1|10|", "2|20|"}, "Other1"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "Other1"}},
        {"retyped", replaced(u"F4", u"F4 dword"),
         {{"F1", "F3", "F4"}, {"F1", "F3", "F4"}, {D, S, D}, {0, 0, 0}, {"1|10|0", "2|20|0"}, "Other1"},
         {{"F3", "F3"}, {"F3", "F3_1"}, {S, S}, {0, 0}, {"10|10", "20|20"}, "Other1"}},
        {"same name in another case", replaced(u"F3", u"f3 char(2)"),
         {{"F1", "F4", "f3"}, {"F1", "F4", "f3"}, {D, D, C}, {0, 0, 0}, {"1|0|", "2|0|"}, "Other1"},
         {{"f3", "f3"}, {"f3", "f3_1"}, {C, C}, {0, 0}, {"|", "|"}, "Other1"}},
    };
    // Each kind of select is made twice after each change on a table of its
    // own, so that the first select after a change follows one of its kind.
    for (const char16_t *columns : {u"*", u"F3, F3"}) {
        SCOPED_TRACE(narrow(columns));
        // The first pass has left the table renamed and with other columns, so the second starts
        // over with the original columns and rows.
        if (columns[0] != u'*') {
            ASSERT_EQ(ops::DropTable(ht, 0), 0);
            makeTable(u"F1 dword, F2 char(10), F3 smallint");
            insert({{u"F1", u"1"}, {u"F2", u"a"}, {u"F3", u"10"}});
            insert({{u"F1", u"2"}, {u"F2", u"b"}, {u"F3", u"20"}});
        }
        for (const Step &step : steps) {
            SCOPED_TRACE(step.change);
            ASSERT_EQ(step.apply(), 0);
            // The first round shows the table right after the change, the second shows that a
            // repeated select gives the same.
            for (int round = 0; round < 2; ++round) {
                std::int32_t h = select(columns, 0);
                EXPECT_EQ(shownBy(h), columns[0] == u'*' ? step.all : step.repeated);
                EXPECT_EQ(ops::FreeSelect(h), 0);
                selects.pop_back();
            }
        }
    }
}

// Selects open at the same time keep their own results tables, whichever of
// them goes first and whatever kind the others are.
TEST_F(SelectEngine, SelectsOpenTogetherKeepTheirOwnResults)
{
    insertNumbered(3);
    for (std::int32_t flags : {0, static_cast<std::int32_t>(SELF_DYNAMIC), static_cast<std::int32_t>(SELF_MAKETABLE)}) {
        SCOPED_TRACE(flags);
        // Stays a memory select while the second one changes its kind, so each kind is open beside
        // it once.
        std::int32_t first = select(u"*", 0, -1, u"F1 = 1");
        std::int32_t second = select(u"F1", flags, -1, u"F1 >= 2");
        Shown one = shownBy(first), two = shownBy(second);
        EXPECT_NE(one.resultsName, two.resultsName);
        EXPECT_EQ(one.rows, (std::vector<std::string>{"1||0"}));
        EXPECT_EQ(two.rows, (std::vector<std::string>{"2", "3"}));
        EXPECT_EQ(ops::FreeSelect(first), 0);
        // Made after the first was freed and while the second is open. It may take over what the
        // first gave up, but not the second's name or rows, and the second is read again below to
        // prove it.
        std::int32_t third = select(u"F3, F1", 0, -1, u"F1 = 3");
        EXPECT_NE(shownBy(third).resultsName, two.resultsName);
        EXPECT_EQ(shownBy(third).rows, (std::vector<std::string>{"0|3"}));
        EXPECT_EQ(shownBy(second), two);
        EXPECT_EQ(ops::FreeSelect(second), 0);
        EXPECT_EQ(ops::FreeSelect(third), 0);
        selects.clear();
    }
}

// A select freed after its table was dropped, and the selects of a table
// made again with the same name and columns, or of the database opened
// again, read what is there now.
TEST_F(SelectEngine, SelectsAfterTheTableWentReadTheTableThatIsThere)
{
    insert({{u"F1", u"1"}, {u"F2", u"old"}});
    std::int32_t h = select(u"*", 0);
    // The table goes while a select on it is still open. Freeing that select must still succeed,
    // although what it was made over is gone.
    ASSERT_EQ(ops::DropTable(ht, 0), 0);
    EXPECT_EQ(ops::FreeSelect(h), 0);
    selects.clear();
    makeTable(u"F1 dword, F2 char(10), F3 smallint");
    insert({{u"F1", u"2"}, {u"F2", u"new"}});
    // The new table has the old one's name and columns, so a row reading "old" would come from
    // something kept from the table before.
    EXPECT_EQ(shownBy(select(u"*", 0)).rows, (std::vector<std::string>{"2|new|0"}));
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    selects.clear();
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    // The close ended the table handle as well, so it is fetched again by name. The row inserted
    // before the close is still there and is expected first below.
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    insert({{u"F1", u"3"}, {u"F2", u"again"}});
    EXPECT_EQ(shownBy(select(u"*", 0)).rows, (std::vector<std::string>{"2|new|0", "3|again|0"}));
}

// Every kind of handle made over a table that then goes (dropped,
// uncataloged, or closed with its database) or has its columns rebuilt is
// refused by each later call with its invalid-handle code, keeps its kind so
// that it can be freed, and is freed without reading the table or columns
// that went. A handle made over the rebuilt table is not refused.
TEST_F(SelectEngine, HandlesOverATableThatWentAreRefusedAndFreedCleanly)
{
    using Call = std::function<std::int32_t(std::int32_t)>;
    // The second table outlives the removals, so there is a live table to join with and to pass to
    // calls that need one.
    std::int32_t other = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"K dword, V char(3)", 0, &other), 0);
    // Gives a function that makes a select with the given flags. The flags are copied into it,
    // since it is called long after this one has returned.
    auto selectOf = [](std::int32_t flags) {
        return [flags](std::int32_t t, std::int32_t *h) { return ops::SelectRows(t, u"*", 0, 0, flags, -1, h, 0); };
    };
    // Each entry returns the code of one operation on the handle, so three kinds of select can
    // share the list.
    std::vector<std::pair<const char *, Call>> selectCalls = {
        {"count", [](std::int32_t h) { std::int32_t n = 0, c = 0; return ops::QuerySelectCount(h, &n, &c); }},
        {"read", [](std::int32_t h) { std::int32_t rc = 0; text(h, 0, u"F1", &rc); return rc; }},
        {"sort", [](std::int32_t h) { return ops::SortResults(h, u"F1", 0); }},
        {"select from", [](std::int32_t h) {
             std::int32_t s = 0;
             return ops::SelectFromResults(h, u"*", 0, 0, 0, -1, &s);
         }},
    };
    // One kind of handle: how it is made over a table, the code its calls must give once that
    // table is gone, those calls, and how it is freed.
    struct Kind {
        const char *name;
        KarstHandleTypes type;
        std::int32_t refused;
        std::function<std::int32_t(std::int32_t, std::int32_t *)> make;
        std::vector<std::pair<const char *, Call>> calls;
        Call free;
    };
    const std::vector<Kind> kinds = {
        {"data set", HT_HDS, DBERR_INVALID_HDS, ops::CreateDS,
         {{"set", [](std::int32_t h) { return ops::SetDSColumnString(h, u"F2", u"x"); }},
          {"insert", ops::InsertRow},
          {"clear", ops::ClearDS}},
         ops::FreeDS},
        {"expression", HT_HEXP, DBERR_INVALID_HEXP,
         [](std::int32_t t, std::int32_t *h) { return ops::QuickExpression(t, u"F1 = 1", h); },
         {{"select", [&other](std::int32_t h) {
               // The other table is captured by reference, because closing the database gives it a
               // new handle between rounds.
               std::int32_t s = 0;
               return ops::SelectRows(other, u"*", h, 0, 0, -1, &s, 0);
           }}},
         ops::FreeExpression},
        {"update block", HT_HEXP, DBERR_INVALID_HUB, ops::CreateUpdateBlk,
         {{"action", [](std::int32_t h) {
               // An update block has the handle type of an expression but its own code for a
               // refusal, so type and code are listed separately for each kind.
               Variant v = Variant::i4(2);
               return ops::AddUpdateAction(h, u"F1", UPDATE_SET, &v);
           }},
          // The block is checked before the expression.
          {"update", [](std::int32_t h) { std::int32_t n = 0; return ops::UpdateRows(h, 1, nullptr, &n); }}},
         ops::FreeUpdateBlk},
        {"join", HT_HJOIN, DBERR_INVALID_HJOIN,
         [](std::int32_t t, std::int32_t *h) { return ops::QuickJoin(t, u"F1 joins T2.K columns V", h); },
         {{"term", [&other](std::int32_t h) { return ops::AddJoinTerm(h, u"F3", other, u"K", u"V"); }}},
         ops::FreeJoin},
        {"select", HT_HSELECT, DBERR_INVALID_HSELECT, selectOf(0), selectCalls, ops::FreeSelect},
        {"dynamic select", HT_HSELECT, DBERR_INVALID_HSELECT, selectOf(SELF_DYNAMIC), selectCalls, ops::FreeSelect},
        {"made-table select", HT_HSELECT, DBERR_INVALID_HSELECT, selectOf(SELF_MAKETABLE), selectCalls,
         ops::FreeSelect},
    };
    struct Way {
        const char *name;
        std::function<std::int32_t()> remove;
        // After a close, the type query finds no handle and freeing it is refused. After the other
        // removals, the handle keeps its type and can still be freed.
        bool handlesGoToo; // the database frees them with itself
        // Set where just the columns were rebuilt. The same table handle is then used once more to
        // make a new handle, which has to be accepted.
        bool tableStays = false;
    };
    const std::vector<Way> ways = {
        {"dropped", [this] { return ops::DropTable(ht, 0); }, false},
        {"uncataloged", [this] { char16_t path[260] = {}; return ops::UncatalogTable(ht, path, 260); }, false},
        {"columns dropped", [this] { return ops::DropTableColumns(ht, u"F3"); }, false, true},
        {"columns added", [this] { return ops::AddTableColumns(ht, u"F4 dword, F5 varchar(8)"); }, false, true},
        {"closed with the database", [&] {
             // The database is opened again at once, since the next round needs it, and T2 gets
             // its new handle. The table of this round is not fetched, because each round makes
             // its own.
             std::int32_t rc = ops::CloseDb(hdb);
             hdb = 0;
             EXPECT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
             EXPECT_EQ(ops::GetTableHandle(hdb, u"T2", &other), 0);
             return rc;
         }, true},
    };
    int round = 0;
    for (const Way &way : ways) {
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(way.name) + " / " + kind.name);
            // Five ways and seven kinds give 35 rounds, on tables D0 to D34. A number that runs on
            // keeps a round clear of tables that earlier rounds left behind.
            makeTable(u"F1 dword, F2 varchar(20), F3 smallint", wide("D" + std::to_string(round++)).c_str());
            insert({{u"F1", u"1"}, {u"F2", u"long value"}});
            insert({{u"K", u"1"}, {u"V", u"x"}}, other);
            std::int32_t h = 0;
            // The handle must exist before the removal, since the test is about handles that lose
            // their table afterwards.
            ASSERT_EQ(kind.make(ht, &h), 0);
            ASSERT_EQ(way.remove(), 0);
            for (const auto &[call, run] : kind.calls) {
                SCOPED_TRACE(call);
                EXPECT_EQ(run(h), kind.refused);
            }
            // Both arms are converted to the same integer type, because the code and the handle
            // type come from different enumerations.
            EXPECT_EQ(QueryHandleType(h), way.handlesGoToo ? std::int32_t(DBERR_NULL_PTR_PARAM) : std::int32_t(kind.type));
            EXPECT_EQ(kind.free(h), way.handlesGoToo ? kind.refused : 0);
            // Whichever way it went, the handle must be unknown by now.
            EXPECT_EQ(QueryHandleType(h), DBERR_NULL_PTR_PARAM);
            if (!way.tableStays)
                continue;
            SCOPED_TRACE("made after");
            ASSERT_EQ(kind.make(ht, &h), 0);
            for (const auto &[call, run] : kind.calls) {
                SCOPED_TRACE(call);
                // Asks just that the handle is not refused, not that the call succeeds. The
                // expression, for example, is used on T2 and so belongs to another table, which
                // has a code of its own.
                EXPECT_NE(run(h), kind.refused);
            }
            EXPECT_EQ(kind.free(h), 0);
        }
    }
}

// A thread's selects see a change another thread made between them.
TEST_F(SelectEngine, AThreadsSelectsSeeAnotherThreadsChangeOfTheColumns)
{
    insert({{u"F1", u"1"}, {u"F2", u"a"}, {u"F3", u"10"}});
    // The two promises fix the order: the reader's first select, then the change, then the
    // reader's second select. Without them the change could come before both or after both.
    std::promise<void> selected, changed;
    std::future<void> done = changed.get_future();
    std::vector<Shown> seen;
    std::thread reader([&] {
        for (int i = 0; i < 2; ++i) {
            std::int32_t h = 0;
            // Calls the operation directly, so the fixture's list of selects is not touched from
            // this thread. EXPECT is used because a fatal check would leave the function before
            // the promise is set, and the main thread would wait forever.
            EXPECT_EQ(ops::SelectRows(ht, u"*", 0, 0, 0, -1, &h, 0), 0);
            seen.push_back(shownBy(h));
            EXPECT_EQ(ops::FreeSelect(h), 0);
            if (i == 0) {
                selected.set_value();
                done.wait();
            }
        }
    });
    selected.get_future().wait();
    // F1 is dropped and added again as text, so it moves to the end and is empty. The second
    // select must show F2, F3, F1 and not the order of the first.
    EXPECT_EQ(ops::DropTableColumns(ht, u"F1"), 0);
    EXPECT_EQ(ops::AddTableColumns(ht, u"F1 char(2)"), 0);
    changed.set_value();
    // The reader alone writes to seen, and after the join it can be read here without a lock.
    reader.join();
    constexpr std::int32_t D = query::CT_DWORD, C = query::CT_CHAR, S = query::CT_SMALLINT;
    // Fatal, because the two lines below read both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Shown{{"F1", "F2", "F3"}, {"F1", "F2", "F3"}, {D, C, S}, {0, 0, 0}, {"1|a|10"}, "T11"}));
    EXPECT_EQ(seen[1], (Shown{{"F2", "F3", "F1"}, {"F2", "F3", "F1"}, {C, S, C}, {0, 0, 0}, {"a|10|"}, "T11"}));
}

} // namespace

namespace {

// In a case-sensitive database a text range takes its ends ordered without
// regard to case and compares rows exactly, with an index on the column and
// without; a numeric range compares numbers, negative ones included.
TEST_F(SelectTest, RangesOnTextsAndNumbers)
{
    ASSERT_EQ(ops::SetCaseSensitivity(hdb, 1), 0);
    // The same rows and conditions run first without and then with an index on the text column,
    // and both must give the same results. Each pass has a table name of its own, as the first
    // table is still there.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        const char16_t *name = indexed ? u"TI" : u"TP";
        makeTable(u"C char(4), N numeric(6:2)", name);
        if (indexed) {
            ASSERT_EQ(ops::CreateIndex(ht, u"ByC", u"C", 0), 0);
        }
        insert({{u"C", u"B"}, {u"N", u"-12.5"}});
        insert({{u"C", u"Z"}, {u"N", u"-3"}});
        insert({{u"C", u"a"}, {u"N", u"4"}});
        // A row would have to be at or above 'a' (0x61) and at or below 'B' (0x42), which no text
        // can be. Writing the ends the other way round gives the same order and the same result.
        EXPECT_EQ(count(select(u"*", 0, -1, u"C between 'a', 'B'")), 0);
        EXPECT_EQ(count(select(u"*", 0, -1, u"C between 'B', 'a'")), 0);
        EXPECT_EQ(column(select(u"C", 0, -1, u"C between 'A', 'b'"), u"C"), u"B Z a");
        // Z (0x5A) lies just above Y (0x59), and a (0x61) further up, so B alone remains.
        EXPECT_EQ(column(select(u"C", 0, -1, u"C between 'A', 'Y'"), u"C"), u"B");
        // Both ends belong to the range, so -3 is found. Below, the ends 5 and -4 are put in order
        // first, which gives -3 and 4.
        EXPECT_EQ(column(select(u"N", 0, -1, u"N between -13, -3"), u"N"), u"-12.50 -3.00");
        EXPECT_EQ(column(select(u"N", 0, -1, u"N between 5, -4"), u"N"), u"-3.00 4.00");
    }
}

} // namespace
