/*
 * Checks what the structure queries report about a database, its tables, columns and indexes, and
 * how they refuse a wrong handle or a missing permission. The fixture opens an empty project, and
 * tests that need content call makeTables before they query. Information is read in three ways:
 * directly by handle, through an enumeration handle read by offset and then freed, or into an
 * array supplied by the caller. The expected counts and positions depend on the tables and the
 * order in which makeTables creates them.
 */
#include "DbFixture.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

class Structure : public DbTest {
protected:
    std::int32_t hdb = 0, t1 = 0, t2 = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(open(makeProject(), kAppOpen, &hdb), 0);
    }
    void TearDown() override
    {
        ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    // Kept out of SetUp so that a test can look at the empty database first. T2 must come after
    // T1, because the enumeration test expects the most recent table at offset 0. Counting
    // indexes, the counter F1 brings its own and ByG2 adds a second.
    void makeTables()
    {
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 char(8), F3 boolean", 0, &t1), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"G1 numeric(6:2), G2 integer", 0, &t2), 0);
        ASSERT_EQ(ops::CreateIndex(t2, u"ByG2", u"G2", 1), 0);
    }
};

TEST_F(Structure, DatabaseInfoOfAProjectFile)
{
    makeTables();
    ops::DbInfo info{};
    ASSERT_EQ(ops::QueryDbInfo(hdb, &info), 0);
    EXPECT_EQ(std::u16string(info.name), u"Home");
    EXPECT_EQ(std::u16string(info.driverClass), u"karst2");
    EXPECT_EQ(std::u16string(info.catalogFile), u"Home.dbd");
    EXPECT_EQ(std::u16string(info.folder), u16(dir.path().string() + "/"));
    EXPECT_EQ(std::u16string(info.indexExt), u".qdx");
    EXPECT_EQ(info.tableCount, 2);
    // One index belongs to the counter F1, which gets it without a CreateIndex call, and the other
    // is ByG2.
    EXPECT_EQ(info.indexCount, 2);
    EXPECT_EQ(ops::QueryDbInfo(0, &info), DBERR_NULL_HDB);
    EXPECT_EQ(ops::QueryDbInfo(hdb, nullptr), DBERR_NULL_PTR_PARAM);
}

TEST_F(Structure, TableAndColumnInfo)
{
    makeTables();
    ops::TableInfo ti{};
    ASSERT_EQ(ops::QueryTableInfo(t1, &ti), 0);
    EXPECT_EQ(std::u16string(ti.name), u"T1");
    EXPECT_EQ(std::u16string(ti.dataFile), u"T1.qtb");
    EXPECT_EQ(ti.columnCount, 3);
    // The counter F1 is the indexed column.
    EXPECT_EQ(ti.indexedCount, 1);
    EXPECT_GT(ti.recWidth, 0);
    ops::ColumnInfo ci{};
    ASSERT_EQ(ops::QueryColumnInfo(t1, u"f2", &ci), 0);
    EXPECT_EQ(std::u16string(ci.name), u"F2");
    EXPECT_EQ(std::u16string(ci.name2), u"F2"); // as the driver keeps it in the file
    EXPECT_EQ(ci.type, coltype::CT_CHAR);
    EXPECT_EQ(ci.width, 8);
    EXPECT_EQ(ci.hTable, t1);
    EXPECT_EQ(ci.aggregateFunctions, 19);
    EXPECT_EQ(ci.indexed, 0);
    ASSERT_EQ(ops::QueryColumnInfo(t1, u"F1", &ci), 0);
    EXPECT_EQ(ci.indexed, 1);
    ASSERT_EQ(ops::QueryColumnInfo(t1, u"F3", &ci), 0);
    // A boolean column offers no aggregates, so the mask is zero and the query still succeeds.
    EXPECT_EQ(ci.aggregateFunctions, 0);
    ASSERT_EQ(ops::QueryColumnInfo(t2, u"G2", &ci), 0);
    EXPECT_EQ(ci.aggregateFunctions, 31);
    EXPECT_EQ(ops::QueryColumnInfo(t1, u"nope", &ci), DBERR_INVALID_COLUMN);
    EXPECT_EQ(ops::QueryTableInfo(hdb, &ti), DBERR_INVALID_HTABLE);
}

// Maps column type codes to aggregate masks. The codes 0 and 24 lie just outside the listed range
// of 1 to 23 and are refused with -1, while a type without aggregates succeeds with a mask of 0.
TEST_F(Structure, AggregateBitsByType)
{
    std::int32_t bits = -5;
    EXPECT_EQ(AggregateFunctionsForType(0, &bits), -1);
    EXPECT_EQ(AggregateFunctionsForType(24, &bits), -1);
    struct {
        std::int32_t type, bits;
    } cases[] = {{1, 19}, {4, 19}, {6, 19}, {3, 31}, {9, 31}, {14, 31}, {22, 31}, {23, 31},
                 {2, 0},  {12, 0}, {13, 0}, {18, 0}, {19, 0}, {20, 0}};
    for (auto c : cases) {
        EXPECT_EQ(AggregateFunctionsForType(c.type, &bits), 0);
        EXPECT_EQ(bits, c.bits) << c.type;
    }
}

// An enumeration copies its records when it is made. The test therefore drops T1 while the handles
// are open and still reads it from the earlier list.
TEST_F(Structure, EnumerationsAreSnapshots)
{
    std::int32_t count = -1, henum = 0;
    ASSERT_EQ(ops::EnumDbTables(hdb, &count, &henum), 0);
    EXPECT_EQ(count, 0);
    // An empty list still gets a real handle, which has to be freed like the others.
    EXPECT_NE(henum, 0);
    ops::TableInfo ti{};
    EXPECT_NE(ops::GetEnumTable(henum, 0, &ti), 0);
    EXPECT_EQ(ops::FreeEnumHandle(henum), 0);

    makeTables();
    ASSERT_EQ(ops::EnumDbTables(hdb, &count, &henum), 0);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(ops::GetEnumTable(henum, 0, &ti), 0);
    EXPECT_EQ(std::u16string(ti.name), u"T2"); // most recent first
    ops::ColumnInfo ci{};
    EXPECT_NE(ops::GetEnumColumn(henum, 0, &ci), 0); // another kind's handle
    // Offsets run from 0 to count - 1, so with two tables both 2 and -1 are out of range.
    EXPECT_NE(ops::GetEnumTable(henum, 2, &ti), 0);
    EXPECT_NE(ops::GetEnumTable(henum, -1, &ti), 0);
    std::int32_t cols = 0, hcols = 0;
    ASSERT_EQ(ops::EnumTableColumns(t1, &cols, &hcols), 0);
    ASSERT_EQ(cols, 3);
    ASSERT_EQ(ops::GetEnumColumn(hcols, 2, &ci), 0);
    EXPECT_EQ(std::u16string(ci.name), u"F3");
    std::int32_t idx = 0, hidx = 0;
    ASSERT_EQ(ops::EnumDbIndices(hdb, &idx, &hidx), 0);
    EXPECT_EQ(idx, 2);
    std::int32_t tidx = 0, htidx = 0;
    ASSERT_EQ(ops::EnumTableIndices(t2, &tidx, &htidx), 0);
    ASSERT_EQ(tidx, 1);
    ops::IndexInfo ii{};
    ASSERT_EQ(ops::GetEnumIndex(htidx, 0, &ii), 0);
    EXPECT_EQ(std::u16string(ii.name), u"ByG2");
    EXPECT_EQ(std::u16string(ii.expression), u"G2");
    EXPECT_EQ(std::u16string(ii.tableName), u"T2");
    // The index was created with 1 as its last argument, but the record reports 2.
    EXPECT_EQ(ii.unique, 2);
    // Later changes do not reach the snapshot.
    ASSERT_EQ(ops::DropTable(t1, 0), 0);
    // T2 sits at offset 0, so T1 is at offset 1, and it can be read although the table no longer
    // exists.
    ASSERT_EQ(ops::GetEnumTable(henum, 1, &ti), 0);
    EXPECT_EQ(std::u16string(ti.name), u"T1");
    for (std::int32_t h : {henum, hcols, hidx, htidx})
        EXPECT_EQ(ops::FreeEnumHandle(h), 0);
    EXPECT_EQ(ops::FreeEnumHandle(0), 0);
    EXPECT_EQ(ops::FreeEnumHandle(hdb), 0); // not an enumeration: ignored
    ops::DbInfo info{};
    // The database still answers, so passing its handle to FreeEnumHandle did not close it.
    EXPECT_EQ(ops::QueryDbInfo(hdb, &info), 0);
}

// On entry n is the room in the array and on return the number of records written. A negative room
// is an error, and a room that is too small cuts the list short without one.
TEST_F(Structure, ArraysHonourCapacityAndSecurity)
{
    makeTables();
    ops::TableInfo two[2]{};
    std::int32_t n = -1;
    EXPECT_EQ(EnumDbTableRecords(hdb, two, &n), DBERR_INVALID_TABLE_COUNT);
    // Two tables exist, but there is room for one: the call succeeds, writes one record and leaves
    // n at 1.
    n = 1;
    ASSERT_EQ(EnumDbTableRecords(hdb, two, &n), 0);
    EXPECT_EQ(n, 1);
    ops::IndexInfo ii[1]{};
    n = -1;
    EXPECT_EQ(EnumDbIndexRecords(hdb, ii, &n), DBERR_INVALID_INDEX_COUNT);
    n = 0;
    EXPECT_EQ(EnumTableIndexRecords(t2, ii, &n), 0);
    EXPECT_EQ(n, 0);
    record(hdb)->securityFlags &= ~static_cast<std::uint32_t>(DBSF_VIEW_STRUCTURE);
    ops::DbInfo info{};
    EXPECT_EQ(ops::QueryDbInfo(hdb, &info), DBERR_NOT_PERMITTED);
    // With a null array the incoming n is not treated as room, so 0 comes back as 2. This also
    // works without the permission to view structure.
    n = 0;
    EXPECT_EQ(EnumDbTableRecords(hdb, nullptr, &n), 0); // a count alone is allowed
    EXPECT_EQ(n, 2);
    n = 2;
    EXPECT_EQ(EnumDbTableRecords(hdb, two, &n), DBERR_NOT_PERMITTED);
    ops::ColumnInfo ci{};
    EXPECT_EQ(ops::QueryColumnInfo(t1, u"F1", &ci), 0); // not checked here
}

} // namespace
