/*
 * Creates, replaces, drops, rebuilds and packs indexes on one small table, checking both the
 * catalog records in memory and what lookups through the driver return. Each test starts with a
 * new project whose table T1 has a counter column, which brings an index of its own, and two dword
 * columns. Rows are appended and entered in the indexes by direct driver calls under a write lock,
 * and lookups build a key from a scratch row under a read lock. The helpers fetch table and index
 * records from the current handles on each call, so they still work after a test has closed and
 * reopened the project.
 */
#include <cstring>

#include "DbFixture.h"
#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

class Indexes : public DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0, ht = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 dword, F3 dword", 0, &ht), 0);
    }
    void TearDown() override
    {
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    DatabaseHandle *db() { return record(hdb); }
    TableHandle *table() { return static_cast<TableHandle *>(handleRecord(ht)); }

    // What follows works from the definitions stored in the project. Both handles are replaced, so
    // index and table pointers taken earlier must be fetched again.
    void reopen()
    {
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    }

    // Appends rows (F2, F3) through the driver, counter numbered as record.
    void append(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows)
    {
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
        std::vector<unsigned char> row(t->rowBufferWidth + 8);
        // Counters go on from the current row count: with three rows present, the next one gets 4.
        std::uint32_t n = 0;
        QueryTableRowCount(t, &n);
        for (auto [f2, f3] : rows) {
            std::fill(row.begin(), row.end(), 0);
            std::uint32_t counter = ++n;
            std::memcpy(&row[t->columns[0].rowOffset], &counter, 4);
            std::memcpy(&row[t->columns[1].rowOffset], &f2, 4);
            std::memcpy(&row[t->columns[2].rowOffset], &f3, 4);
            std::uint32_t rec = 0;
            ASSERT_EQ(AppendTableRecord(t, row.data(), &rec), 0);
            // Storing the row and indexing it are separate steps; this one needs the record number
            // the append returned.
            auto index = DriverProc<decltype(&_DrvIndexRecord)>(db(), DRV_INDEX_RECORD);
            ASSERT_EQ(index(t, row.data(), rec), 0);
        }
        UnlockPhysicalTable(t);
    }

    // The record the index finds for an F2 value (0 when none).
    std::uint32_t find(const char16_t *indexName, std::uint32_t f2)
    {
        IndexRecord *x = FindIndex(db(), indexName);
        EXPECT_NE(x, nullptr);
        if (!x)
            return 0;
        TableHandle *t = table();
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        // Only F2 is set, so the key suits an index on F2 alone; on F2+F3 it would look for F3 =
        // 0.
        std::vector<unsigned char> row(t->rowBufferWidth + 8, 0);
        std::memcpy(&row[t->columns[1].rowOffset], &f2, 4);
        void *key = nullptr;
        EXPECT_EQ(DriverProc<decltype(&_DrvAllocKey)>(db(), DRV_ALLOC_KEY)(x, &key), 0);
        EXPECT_EQ(DriverProc<decltype(&_DrvBuildKey)>(db(), DRV_BUILD_KEY)(x, row.data(), key), 0);
        std::uint32_t rec = 0;
        std::int32_t rc = DriverProc<decltype(&_DrvFindRecord)>(db(), DRV_FIND_RECORD)(x, key, &rec);
        DriverProc<decltype(&_DrvFreeKey)>(db(), DRV_FREE_KEY)(key);
        DriverProc<decltype(&_DrvCloseIndex)>(db(), DRV_CLOSE_INDEX)(x);
        UnlockPhysicalTable(t);
        // Record numbers start at 1, so 0 is free to mean no match, but a driver error gives 0 as
        // well.
        return rc == 0 ? rec : 0;
    }
};

// Every call here must be refused. The counter column cannot be indexed alone, since it has its
// own index, yet it may lead a compound key, as the next test shows.
TEST_F(Indexes, CreationChecks)
{
    EXPECT_EQ(ops::CreateIndex(ht, u"$X", u"F2", 0), DBERR_INVALID_INDEX_NAME_CHAR);
    EXPECT_EQ(ops::CreateIndex(ht, u"X", std::u16string(104, u'F').c_str(), 0), DBERR_INVALID_KEYEXP_LENGTH);
    EXPECT_EQ(ops::CreateIndex(ht, std::u16string(32, u'I').c_str(), u"F2", 0), DBERR_INVALID_NDX_NAME_LENGTH);
    EXPECT_EQ(ops::CreateIndex(ht, u"X", u"F1", 0), DBERR_NOT_INDEXABLE);
    EXPECT_EQ(ops::CreateIndex(ht, u"X", u"F9", 0), DBERR_INVALID_COLUMN);
    EXPECT_EQ(ops::CreateIndex(0, u"X", u"F2", 0), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::CreateIndex(ht, nullptr, u"F2", 0), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::DropIndex(ht, u"nothing"), DBERR_INVALID_INDEX);
    EXPECT_EQ(db()->indexCount, 1u); // only the counter index
}

TEST_F(Indexes, CompoundKeyOnCounterDisplacesTheCounterIndex)
{
    ASSERT_NE(FindIndex(db(), u"$T1qtbF11$"), nullptr);
    EXPECT_EQ(ops::CreateIndex(ht, u"K", u"F1+F2", 0), 0);
    EXPECT_EQ(FindIndex(db(), u"$T1qtbF11$"), nullptr);
    // The column now points at the compound index it leads, in place of the counter's own.
    EXPECT_EQ(table()->columns[0].index, FindIndex(db(), u"K"));
    EXPECT_EQ(FindIndex(db(), u"K")->keyPartCount, 2u);
}

TEST_F(Indexes, LeadingColumnAndNameReplacement)
{
    ASSERT_EQ(ops::CreateIndex(ht, u"A", u"F2", 0), 0);
    ASSERT_EQ(ops::CreateIndex(ht, u"B", u"[F2] + F3", 0), 0);
    EXPECT_EQ(FindIndex(db(), u"A"), nullptr); // F2 leads one index only
    // Names match without regard to case, so this replaces B on the same table: its key goes from
    // two parts to one, and F3 becomes its leading column.
    ASSERT_EQ(ops::CreateIndex(ht, u"b", u"F3", 1), 0);
    EXPECT_EQ(FindIndex(db(), u"B")->keyPartCount, 1u);
    std::int32_t other = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"G dword", 0, &other), 0);
    // Replacing by name works only within one table; a name held by another table's index is
    // refused.
    EXPECT_EQ(ops::CreateIndex(other, u"B", u"G", 0), DBERR_DUPLICATE_INDEX_NAME);
    EXPECT_EQ(ops::DropIndex(ht, u"B"), 0);
    EXPECT_EQ(FindIndex(db(), u"B"), nullptr);
    EXPECT_EQ(table()->columns[2].index, nullptr);
}

TEST_F(Indexes, UniqueIndexOverDuplicatesLeavesNothing)
{
    append({{5, 1}, {5, 2}});
    std::size_t before = db()->indexCount;
    EXPECT_EQ(ops::CreateIndex(ht, u"U", u"F2", 1), DBERR_DUP_UNIQUE_KEY);
    EXPECT_EQ(db()->indexCount, before);
    // A nonzero result means the file is absent, so the failed fill must have removed what it
    // wrote.
    EXPECT_NE(DbFileExists(db(), u"/U.qdx", 0), 0);
    // The same name is accepted without the unique flag, which shows that the failure left it
    // free.
    EXPECT_EQ(ops::CreateIndex(ht, u"U", u"F2", 0), 0);
}

TEST_F(Indexes, SurviveReopenAndServeLookups)
{
    append({{10, 1}, {20, 2}, {30, 3}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByF2", u"F2", 1), 0);
    EXPECT_EQ(find(u"ByF2", 20), 2u);
    reopen();
    IndexRecord *x = FindIndex(db(), u"ByF2");
    ASSERT_NE(x, nullptr);
    EXPECT_NE(x->flags & INDEXF_UNIQUE, 0u);
    EXPECT_EQ(table()->columns[1].index, x);
    EXPECT_EQ(find(u"ByF2", 30), 3u);
    EXPECT_EQ(find(u"ByF2", 10), 1u);
    // An index read back at open must also take new entries, not just serve the old ones.
    append({{40, 4}});
    EXPECT_EQ(find(u"ByF2", 40), 4u);
}

TEST_F(Indexes, ReindexAndRebuildKeepDefinitions)
{
    append({{7, 1}, {8, 2}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByF2", u"F2", 1), 0);
    ASSERT_EQ(ops::ReindexTable(ht), 0);
    // Looked up again because reindexing may have made a new record; its expression, unique flag
    // and contents must match the old definition.
    IndexRecord *x = FindIndex(db(), u"ByF2");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(Text(x->keyExpression, 104), u"F2");
    EXPECT_NE(x->flags & INDEXF_UNIQUE, 0u);
    EXPECT_NE(FindIndex(db(), u"$T1qtbF11$"), nullptr);
    EXPECT_EQ(find(u"ByF2", 8), 2u);
    EXPECT_EQ(ops::RebuildIndex(hdb, u"ByF2"), 0);
    EXPECT_EQ(find(u"ByF2", 7), 1u);
    EXPECT_EQ(ops::RebuildIndex(hdb, u"none"), DBERR_INVALID_INDEX);
}

TEST_F(Indexes, MissingIndexFileIsRemadeAtOpen)
{
    append({{3, 1}, {4, 2}});
    ASSERT_EQ(ops::CreateIndex(ht, u"ByF2", u"F2", 0), 0);
    IndexRecord *x = FindIndex(db(), u"ByF2");
    // Only the file goes; the definition stays in the catalog, so the open meets an index without
    // its file and must fill it from the rows.
    ASSERT_EQ(DbRemoveFile(db(), x->filePath), 0);
    reopen();
    EXPECT_EQ(find(u"ByF2", 4), 2u);
}

TEST_F(Indexes, PackDropsDeletedRecordsAndRemakesTheCounterIndex)
{
    append({{1, 1}, {2, 2}, {3, 3}});
    TableHandle *t = table();
    ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    ASSERT_EQ(DeleteTableRow(t, 2), 0);
    // The write lock covers just the deletion and is released before the pack is called.
    UnlockPhysicalTable(t);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    std::uint32_t rows = 0;
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    QueryTableRowCount(t, &rows);
    UnlockPhysicalTable(t);
    EXPECT_EQ(rows, 2u);
    ASSERT_NE(FindIndex(db(), u"$T1qtbF11$"), nullptr);
    // Since t was taken before the pack, this also shows that the same table record now points at
    // the remade index.
    EXPECT_EQ(FindIndex(db(), u"$T1qtbF11$"), t->columns[0].index);
}

} // namespace
