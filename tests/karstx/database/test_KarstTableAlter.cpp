/*
 * Checks that adding or dropping columns keeps a table's name, defaults, rows and indexes. Rows
 * are written and read through the driver's record and key functions, under a table lock, so the
 * tests see the stored bytes and the index entries themselves. A typical test appends rows,
 * creates an index on C, alters the table, then fetches the table record again and looks for the
 * old values with rows and findByC. The order matters: row offsets, file name and record numbers
 * can differ after an alteration.
 */
#include <cstring>

#include "DbFixture.h"
#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

// Fixture with one table T1 whose columns cover the delicate cases: a counter, a name with a
// space, and defaults given as a number and as quoted text.
class Alter : public DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0, ht = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"A counter, [B b] dword default 7, C dword, D char(4) default 'zz'", 0, &ht), 0);
    }
    void TearDown() override
    {
        // The handle is zero if opening failed in SetUp, and then there is nothing to close.
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    DatabaseHandle *db() { return record(hdb); }
    // Looks the record up from the handle on each call. Tests call it again after an alteration
    // instead of relying on a pointer taken before.
    TableHandle *table() { return static_cast<TableHandle *>(handleRecord(ht)); }

    // Reads a four-byte column out of a raw row. The bytes are copied because rowOffset need not
    // be aligned for a 32-bit read. The column must exist in t, and the row must have been read
    // with the same layout.
    std::uint32_t value(TableHandle *t, const char16_t *col, const std::vector<unsigned char> &row)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, &row[FindTableColumn(t, col)->rowOffset], 4);
        return v;
    }
    // Rows of (A, B, C): A is the counter.
    void append(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows)
    {
        // The write lock is held over the whole batch, so the row count read once stays right as
        // the base for the counter.
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
        std::uint32_t n = 0;
        QueryTableRowCount(t, &n);
        std::vector<unsigned char> row(t->rowBufferWidth + 8);
        for (auto [b, c] : rows) {
            std::fill(row.begin(), row.end(), 0);
            // Counter values carry on from the current row count: in an empty table the first row
            // gets 1, and with two rows present it would get 3.
            std::uint32_t a = ++n;
            std::memcpy(&row[FindTableColumn(t, u"A")->rowOffset], &a, 4);
            std::memcpy(&row[FindTableColumn(t, u"B b")->rowOffset], &b, 4);
            std::memcpy(&row[FindTableColumn(t, u"C")->rowOffset], &c, 4);
            std::uint32_t rec = 0;
            ASSERT_EQ(AppendTableRecord(t, row.data(), &rec), 0);
            // Appending stores the record, and entering it in the indexes is a separate step that
            // needs the record number the append returned.
            ASSERT_EQ(DriverProc<decltype(&_DrvIndexRecord)>(db(), DRV_INDEX_RECORD)(t, row.data(), rec), 0);
        }
        UnlockPhysicalTable(t);
    }
    // Returns the rows in record order. A record whose read fails is left out, so the result can
    // be shorter than the row count.
    std::vector<std::vector<unsigned char>> rows()
    {
        TableHandle *t = table();
        std::vector<std::vector<unsigned char>> out;
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t n = 0;
        QueryTableRowCount(t, &n);
        for (std::uint32_t i = 1; i <= n; ++i) {
            std::vector<unsigned char> row(t->rowBufferWidth + 8);
            if (ReadTableRow(t, static_cast<std::int32_t>(i), row.data()) == 0)
                out.push_back(row);
        }
        UnlockPhysicalTable(t);
        return out;
    }
    // Finds a record through the index on C, which shows that the index was rebuilt and not just
    // listed. The key is built from a row that is zero except for C. The result is the record
    // number, counted from 1, or 0 if there is no index or no match.
    std::uint32_t findByC(std::uint32_t c)
    {
        TableHandle *t = table();
        IndexRecord *x = FindTableColumn(t, u"C")->index;
        EXPECT_NE(x, nullptr);
        if (!x)
            return 0;
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::vector<unsigned char> row(t->rowBufferWidth + 8, 0);
        std::memcpy(&row[FindTableColumn(t, u"C")->rowOffset], &c, 4);
        void *key = nullptr;
        DriverProc<decltype(&_DrvAllocKey)>(db(), DRV_ALLOC_KEY)(x, &key);
        DriverProc<decltype(&_DrvBuildKey)>(db(), DRV_BUILD_KEY)(x, row.data(), key);
        std::uint32_t rec = 0;
        std::int32_t rc = DriverProc<decltype(&_DrvFindRecord)>(db(), DRV_FIND_RECORD)(x, key, &rec);
        // The key and the index are released while the table is still locked.
        DriverProc<decltype(&_DrvFreeKey)>(db(), DRV_FREE_KEY)(key);
        DriverProc<decltype(&_DrvCloseIndex)>(db(), DRV_CLOSE_INDEX)(x);
        UnlockPhysicalTable(t);
        return rc == 0 ? rec : 0;
    }
};

// Each call must be refused. A table needs at least one column, and a column cannot leave a
// compound key while the other part stays.
TEST_F(Alter, DropChecks)
{
    EXPECT_EQ(ops::DropTableColumns(ht, u"A, [B b], C, D"), DBERR_NO_COLUMNS_LEFT);
    EXPECT_EQ(ops::DropTableColumns(ht, u"Nope"), DBERR_INVALID_COL_NAME);
    ASSERT_EQ(ops::CreateIndex(ht, u"BC", u"[B b]+C", 0), 0);
    // BC is built on both B b and C, so dropping C alone would leave half a key.
    EXPECT_EQ(ops::DropTableColumns(ht, u"C"), DBERR_UNBAL_COMPOUND_KEY);
    EXPECT_EQ(ops::DropTableColumns(ht, nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::DropTableColumns(0, u"C"), DBERR_NULL_HTABLE);
}

TEST_F(Alter, DropKeepsNamesDefaultsDataAndIndexes)
{
    append({{10, 100}, {20, 200}, {30, 300}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByC", u"C", 1), 0);
    // A deleted record: the pack renumbers the rest.
    TableHandle *t = table();
    ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    // Removes record 1, the row (10, 100). The alteration packs the table, so the row with 200
    // becomes record 1 and the one with 300 becomes record 2.
    ASSERT_EQ(DeleteTableRow(t, 1), 0);
    UnlockPhysicalTable(t);
    std::u16string oldFile = Text(t->dataFileName, 32);

    // A column may be written with its table's name in front.
    ASSERT_EQ(ops::DropTableColumns(ht, u"T1.D"), 0);
    t = table();
    EXPECT_EQ(Text(t->name, 32), u"T1");
    // The rows now live in a different data file, although the table's name is unchanged.
    EXPECT_NE(Text(t->dataFileName, 32), oldFile);
    ASSERT_EQ(t->columnCount, 3u);
    EXPECT_EQ(Text(t->columns[1].name, 32), u"B b");
    ASSERT_NE(t->columns[1].defaultValue, nullptr);
    EXPECT_EQ(std::u16string(t->columns[1].defaultValue), u"7");
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(value(t, u"C", r[0]), 200u);
    EXPECT_EQ(value(t, u"B b", r[1]), 30u);
    EXPECT_EQ(findByC(300), 2u);
    ASSERT_NE(FindIndex(db(), u"$T1qtbA1$"), nullptr);
    // The counter index keeps its name, and the column record must point to the entry now in the
    // database's list.
    EXPECT_EQ(t->counterColumn->index, FindIndex(db(), u"$T1qtbA1$"));
    // No second table is left over from the rebuild.
    EXPECT_EQ(db()->tableCount, 1u);

    // Reopening shows that the change was stored. Handles from before the close are no longer
    // usable, so ht is looked up again by name.
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    EXPECT_EQ(findByC(200), 1u);
    EXPECT_EQ(std::u16string(table()->columns[1].defaultValue), u"7");
}

TEST_F(Alter, AddKeepsEverythingAndAppends)
{
    append({{1, 11}, {2, 22}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByC", u"C", 0), 0);
    // The blanks after the last default are accepted and do not become part of it.
    ASSERT_EQ(ops::AddTableColumns(ht, u"E smallint, F char(3) default 'ab'  "), 0);
    TableHandle *t = table();
    EXPECT_EQ(Text(t->name, 32), u"T1");
    ASSERT_EQ(t->columnCount, 6u);
    EXPECT_EQ(Text(t->columns[1].name, 32), u"B b");
    // Offset 3 is the old column D and offset 5 the new F. Defaults are kept without their quotes.
    EXPECT_EQ(std::u16string(t->columns[3].defaultValue), u"zz");
    EXPECT_EQ(std::u16string(t->columns[5].defaultValue), u"ab");
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(value(t, u"C", r[1]), 22u);
    EXPECT_EQ(findByC(11), 1u);
    EXPECT_NE(FindIndex(db(), u"$T1qtbA1$"), nullptr);
    EXPECT_EQ(db()->tableCount, 1u);
    EXPECT_EQ(ops::AddTableColumns(ht, u"E word"), DBERR_DUPLICATE_COLNAME);
    // The refused addition leaves the table with its six columns.
    EXPECT_EQ(table()->columnCount, 6u);
}

// Starts with three records in a table without a counter. Adding one has to number the existing
// records, so record 3 must hold 3, and the counter must have its index.
TEST_F(Alter, AddedCounterNumbersTheRecords)
{
    std::int32_t h2 = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"V dword", 0, &h2), 0);
    TableHandle *t = static_cast<TableHandle *>(handleRecord(h2));
    ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    std::vector<unsigned char> row(t->rowBufferWidth + 8, 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AppendTableRecord(t, row.data(), nullptr), 0);
    UnlockPhysicalTable(t);
    ASSERT_EQ(ops::AddTableColumns(h2, u"N counter"), 0);
    t = static_cast<TableHandle *>(handleRecord(h2));
    ASSERT_NE(t->counterColumn, nullptr);
    ASSERT_NE(t->counterColumn->index, nullptr);
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    std::vector<unsigned char> r(t->rowBufferWidth + 8, 0);
    ASSERT_EQ(ReadTableRow(t, 3, r.data()), 0);
    std::uint32_t n = 0;
    std::memcpy(&n, &r[t->counterColumn->rowOffset], 4);
    EXPECT_EQ(n, 3u);
    UnlockPhysicalTable(t);
}

} // namespace
