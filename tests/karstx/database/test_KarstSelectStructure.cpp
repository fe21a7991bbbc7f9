// Structure queries, enumerations and renaming given a select handle: the
// select stands for its results table, whatever kind that table is.
#include "DbFixture.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/query/SelectEngine.h"

using namespace karstx;
using namespace dbfixture;

namespace {

// Fixture that leaves each test with an open project and a table T1 of three rows. F1 is left to
// the counter, so the loop fills F2 and F3. ByF3 is created before the rows go in, and the tests
// later use it to tell the base table's indexes from those of a results table.
class SelectStructure : public DbTest {
protected:
    std::int32_t hdb = 0, ht = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(open(makeProject(), kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 char(8), F3 integer", 0, &ht), 0);
        ASSERT_EQ(ops::CreateIndex(ht, u"ByF3", u"F3", 0), 0);
        for (const char16_t *v : {u"10", u"20", u"30"}) {
            std::int32_t hds = 0;
            ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
            ASSERT_EQ(ops::SetDSColumnString(hds, u"F2", u"abc"), 0);
            // F3 is an integer column, yet its value is handed over as text, so the data set has
            // to convert it.
            ASSERT_EQ(ops::SetDSColumnString(hds, u"F3", v), 0);
            ASSERT_EQ(ops::InsertRow(hds), 0);
            ops::FreeDS(hds);
        }
    }
    void TearDown() override
    {
        ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    // Runs a select on T1 and hands the caller a handle it must give back with FreeSelect. ASSERT
    // cannot be used in a function that returns a value, so a failure is recorded with EXPECT and
    // the function still returns.
    std::int32_t select(std::int32_t flags, const char16_t *columns = u"F2,F3")
    {
        std::int32_t hs = 0;
        EXPECT_EQ(ops::SelectRows(ht, columns, 0, 0, flags, -1, &hs, 0), 0);
        return hs;
    }
};

// One way of holding the results: the flags passed to SelectRows, and a label that names the pass
// in failure messages.
struct Kind {
    const char *what;
    std::int32_t flags;
};
const Kind kKinds[] = {{"memory table", 0}, {"results view", 16}, {"made table", 8}};

// Puts the same checks to the three kinds of results table. Each pass renames its table to Picked,
// so that name must be free again before the next pass starts; the last check of the loop body
// makes sure of it.
TEST_F(SelectStructure, EachResultsKindAnswersForTheSelect)
{
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.what);
        std::int32_t hs = select(k.flags);
        ASSERT_NE(hs, 0);
        ops::TableInfo ti{};
        ASSERT_EQ(ops::QueryTableInfo(hs, &ti), 0);
        std::u16string results = ti.name;
        EXPECT_NE(results, u"T1");
        // T1 has three columns, but the select took F2 and F3, so two shows that the results table
        // was described.
        EXPECT_EQ(ti.columnCount, 2);

        ops::ColumnInfo ci{};
        // Column names match without regard to case, and the answer carries the stored spelling.
        ASSERT_EQ(ops::QueryColumnInfo(hs, u"f3", &ci), 0);
        EXPECT_EQ(std::u16string(ci.name), u"F3");
        EXPECT_EQ(ci.type, coltype::CT_INTEGER);
        EXPECT_EQ(ci.hTable, hs); // the handle given, not the results table's
        EXPECT_EQ(ci.aggregateFunctions, 31);
        // F1 exists in T1 but was not selected, so finding it here would mean the lookup had gone
        // to the base table.
        EXPECT_EQ(ops::QueryColumnInfo(hs, u"F1", &ci), DBERR_INVALID_COLUMN);

        std::int32_t count = 0, henum = 0;
        ASSERT_EQ(ops::EnumTableColumns(hs, &count, &henum), 0);
        ASSERT_EQ(count, 2);
        ASSERT_EQ(ops::GetEnumColumn(henum, 0, &ci), 0);
        EXPECT_EQ(std::u16string(ci.name), u"F2");
        EXPECT_EQ(ci.hTable, hs);
        // Freed at once because the next enumeration overwrites henum, and the old handle would
        // then be lost.
        ops::FreeEnumHandle(henum);

        // The base table's index is not the results table's.
        ASSERT_EQ(ops::EnumTableIndices(hs, &count, &henum), 0);
        EXPECT_EQ(count, 0);
        ops::FreeEnumHandle(henum);

        ASSERT_EQ(ops::RenameTable(hs, u"Picked"), 0);
        ASSERT_EQ(ops::QueryTableInfo(hs, &ti), 0);
        EXPECT_EQ(std::u16string(ti.name), u"Picked");
        std::int32_t found = 0;
        // Looking the new name up in the database shows that the rename reached the table itself,
        // not just the select. The lower-case spelling finds it too.
        EXPECT_EQ(ops::GetTableHandle(hdb, u"picked", &found), 0);
        // The base table T1 still holds this name, and case does not make it a different one.
        EXPECT_EQ(ops::RenameTable(hs, u"t1"), DBERR_DUPLICATE_TABLE);
        if (k.flags == 8) { // a made table outlives its select unless dropped
            EXPECT_EQ(ops::DropResultsTable(hs), 0);
        }
        EXPECT_EQ(ops::FreeSelect(hs), 0);
        EXPECT_EQ(ops::GetTableHandle(hdb, u"Picked", &found), DBERR_INVALID_TABLE_NAME);
    }
}

// Takes a select through two stages: first its table is dropped while the select lives on, then
// the select is freed. The error codes differ, so a caller can tell a missing table from a dead
// handle.
TEST_F(SelectStructure, DroppedResultsTableAndBadHandles)
{
    std::int32_t hs = select(8);
    ASSERT_EQ(ops::DropResultsTable(hs), 0);
    ops::TableInfo ti{};
    ops::ColumnInfo ci{};
    std::int32_t count = 0, henum = 0;
    EXPECT_EQ(ops::QueryTableInfo(hs, &ti), DBERR_NO_RESULTS_TABLE);
    EXPECT_EQ(ops::QueryColumnInfo(hs, u"F2", &ci), DBERR_NO_RESULTS_TABLE);
    EXPECT_EQ(ops::EnumTableColumns(hs, &count, &henum), DBERR_NO_RESULTS_TABLE);
    // A refused enumeration leaves zero here, so there is no handle to free.
    EXPECT_EQ(henum, 0);
    EXPECT_EQ(ops::EnumTableIndices(hs, &count, &henum), DBERR_NO_RESULTS_TABLE);
    EXPECT_EQ(ops::EnumSelectColumns(hs, &count, &henum), DBERR_NO_RESULTS_TABLE);
    EXPECT_EQ(ops::RenameTable(hs, u"X"), DBERR_NO_RESULTS_TABLE);
    // Dropping the results table does not end the select, which still has to be freed.
    EXPECT_EQ(ops::FreeSelect(hs), 0);
    // A freed select is a stale token: refused, not read.
    EXPECT_EQ(ops::QueryTableInfo(hs, &ti), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::RenameTable(hs, u"X"), DBERR_INVALID_HTABLE);
    // The code names the kind of handle the call expects: this one takes a select, while the two
    // calls above also accept a table.
    EXPECT_EQ(ops::EnumSelectColumns(hs, &count, &henum), DBERR_INVALID_HSELECT);
}

// Selects the columns in the reverse of their table order, so offset 0 being F3 shows that the
// enumeration follows the select list.
TEST_F(SelectStructure, SelectColumnsCarryAliasOwnerAndAggregates)
{
    std::int32_t hs = select(0, u"F3,F2");
    query::SelectHandle *s = query::SelectOfHandle(hs);
    ASSERT_NE(s, nullptr);
    DataSetHandle *ds = query::ResultsDataSetOf(s);
    ASSERT_NE(ds, nullptr);
    CopyWideBounded(ds->columns[0].alias, u"Amount", 32); // as a select item "F3 as Amount" leaves it

    std::int32_t count = -1, henum = 0;
    ASSERT_EQ(ops::EnumSelectColumns(hs, &count, &henum), 0);
    ASSERT_EQ(count, 2);
    ops::ColumnInfo ci{};
    ASSERT_EQ(ops::GetEnumColumn(henum, 0, &ci), 0);
    EXPECT_EQ(std::u16string(ci.name), u"Amount");
    // With an alias set, name holds the alias and name2 keeps the column's real name.
    EXPECT_EQ(std::u16string(ci.name2), u"F3");
    EXPECT_EQ(ci.type, coltype::CT_INTEGER);
    // QueryColumnInfo on a select reports the select's own handle instead.
    EXPECT_EQ(ci.hTable, ht); // the table that owns the column
    // The index ByF3 belongs to T1, so indexed describes the owning table's column and not the
    // results table.
    EXPECT_EQ(ci.indexed, 1);
    EXPECT_EQ(ci.aggregateFunctions, 31);
    ASSERT_EQ(ops::GetEnumColumn(henum, 1, &ci), 0);
    EXPECT_EQ(std::u16string(ci.name), u"F2");
    EXPECT_EQ(ci.width, 8);
    EXPECT_EQ(ci.indexed, 0);
    EXPECT_EQ(ci.aggregateFunctions, 19);
    ops::IndexInfo ii{};
    EXPECT_NE(ops::GetEnumIndex(henum, 0, &ii), 0); // a column handle is no index handle
    ops::FreeEnumHandle(henum);

    // The engine operation wants room for every column.
    ops::ColumnInfo two[2]{};
    std::int32_t n = 0;
    // A null array asks for the count alone.
    EXPECT_EQ(EnumSelectColumnRecords(hs, nullptr, &n), 0);
    EXPECT_EQ(n, 2);
    // Two columns need room for two records, so -1, 0 and 1 are all refused. EnumDbTableRecords
    // differs: it fills as many records as fit.
    for (std::int32_t capacity : {-1, 0, 1}) {
        n = capacity;
        EXPECT_EQ(EnumSelectColumnRecords(hs, two, &n), DBERR_INVALID_COLCOUNT) << capacity;
    }
    n = 2;
    ASSERT_EQ(EnumSelectColumnRecords(hs, two, &n), 0);
    EXPECT_EQ(std::u16string(two[1].name), u"F2");
    EXPECT_EQ(GetSelectColumnInfos(nullptr, two, &n, 0), DBERR_NULL_HSELECT);

    EXPECT_EQ(ops::EnumSelectColumns(0, &count, &henum), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::EnumSelectColumns(ht, &count, &henum), DBERR_INVALID_HSELECT);
    EXPECT_EQ(ops::EnumSelectColumns(hs, nullptr, &henum), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::FreeSelect(hs), 0);
}

// The permission is withdrawn after the select has run, so what is tested is the structure calls
// and not the select.
TEST_F(SelectStructure, StructureViewingIsCheckedForTheResultsDatabase)
{
    std::int32_t hs = select(0);
    // Clears one bit in the open database's record and leaves its other permissions as they were.
    record(hdb)->securityFlags &= ~static_cast<std::uint32_t>(DBSF_VIEW_STRUCTURE);
    ops::TableInfo ti{};
    ops::ColumnInfo ci{};
    std::int32_t count = 0, henum = 0;
    EXPECT_EQ(ops::QueryTableInfo(hs, &ti), DBERR_NOT_PERMITTED);
    EXPECT_EQ(ops::EnumTableColumns(hs, &count, &henum), DBERR_NOT_PERMITTED);
    // Column info and the select's own columns are not checked.
    EXPECT_EQ(ops::QueryColumnInfo(hs, u"F2", &ci), 0);
    EXPECT_EQ(ops::EnumSelectColumns(hs, &count, &henum), 0);
    EXPECT_EQ(count, 2);
    ops::FreeEnumHandle(henum);
    EXPECT_EQ(ops::FreeSelect(hs), 0);
}

} // namespace
