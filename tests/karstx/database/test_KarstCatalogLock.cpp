#include <thread>

#include "DbFixture.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

class CatalogLock : public DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
    }
    void TearDown() override
    {
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    DatabaseHandle *db() { return record(hdb); }
    std::int32_t catalogSize()
    {
        EXPECT_EQ(LockCatalog(db()), 0);
        std::int32_t n = CatalogSeek(db(), 0, 2);
        EXPECT_EQ(UnlockCatalog(db()), 0);
        return n;
    }
};

TEST_F(CatalogLock, NestedLockWritesOnceAtTheLastUnlock)
{
    std::int32_t ht = 0;
    ASSERT_EQ(LockCatalog(db()), 0);
    ASSERT_EQ(LockCatalog(db()), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 dword", 0, &ht), 0); // nests once more
    EXPECT_NE(db()->flags & DBF_CATALOG_CHANGED, 0u);
    ASSERT_EQ(UnlockCatalog(db()), 0);
    EXPECT_NE(db()->flags & DBF_CATALOG_CHANGED, 0u); // still held: not written yet
    ASSERT_EQ(UnlockCatalog(db()), 0);
    EXPECT_EQ(db()->flags & DBF_CATALOG_CHANGED, 0u);
    EXPECT_EQ(db()->catalogFile, -1);
    EXPECT_GT(catalogSize(), 448);
}

TEST_F(CatalogLock, OnlyTheOwnerUnlocks)
{
    ASSERT_EQ(LockCatalog(db()), 0);
    std::int32_t other = 0;
    std::thread([&] { other = UnlockCatalog(db()); }).join();
    EXPECT_EQ(other, DBERR_CROSS_THREAD_UNLOCK);
    EXPECT_EQ(db()->catalogLockCount, 1u);
    EXPECT_EQ(UnlockCatalog(db()), 0);
    EXPECT_EQ(UnlockCatalog(db()), DBERR_CROSS_THREAD_UNLOCK);
}

TEST_F(CatalogLock, FailedWriteIsReportedAndKeepsTheMark)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 dword", 0, &ht), 0);
    ASSERT_EQ(LockCatalog(db()), 0);
    // Swap the catalog file for a read-only open of it: the write must fail.
    auto open = DriverProc<decltype(&qfs_openW)>(db(), QFS_OPEN);
    CatalogClose(db());
    QfsFile *readOnly = open(db()->volume, db()->fileName, QFS_O_RDONLY, 0);
    ASSERT_NE(readOnly, QFS_BAD_FILE);
    db()->catalogFile = reinterpret_cast<std::intptr_t>(readOnly);
    db()->flags |= DBF_CATALOG_CHANGED;
    EXPECT_EQ(UnlockCatalog(db()), DBERR_WRDBDFILE);
    EXPECT_NE(db()->flags & DBF_CATALOG_CHANGED, 0u);
    // The next unlock writes it.
    ASSERT_EQ(LockCatalog(db()), 0);
    EXPECT_EQ(UnlockCatalog(db()), 0);
    EXPECT_EQ(db()->flags & DBF_CATALOG_CHANGED, 0u);
}

TEST_F(CatalogLock, AnotherProcessChangeIsMergedAtTheNextLock)
{
    // A second record of the same database stands for another opener.
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter", 0, &ht), 0);
    DatabaseHandle *d = db();
    std::int64_t seen = d->catalogModTime;
    // Forget the index and the time seen: the lock reads the file again.
    IndexRecord *x = d->indexes;
    ASSERT_NE(x, nullptr);
    UnlinkIndex(d, x);
    d->tables->columns[0].index = nullptr;
    FreeIndexRecord(x);
    d->catalogModTime = seen - 1;
    ASSERT_EQ(LockCatalog(d), 0);
    EXPECT_EQ(d->indexCount, 1u);
    ASSERT_NE(d->indexes, nullptr);
    EXPECT_EQ(d->tables->columns[0].index, d->indexes);
    EXPECT_EQ(UnlockCatalog(d), 0);
}

TEST_F(CatalogLock, DetachedTableAndItsIndexStayOutOfTheFile)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"D", u"K counter", TBLF_DETTACHED, &ht), 0);
    EXPECT_EQ(db()->tempTableCount, 1u);
    EXPECT_EQ(db()->tableCount, 0u);
    ASSERT_EQ(db()->indexCount, 1u);
    EXPECT_EQ(catalogSize(), 448); // nothing cataloged
    db()->catalogModTime = 0;      // read the file again
    ASSERT_EQ(LockCatalog(db()), 0);
    EXPECT_EQ(UnlockCatalog(db()), 0);
    EXPECT_EQ(db()->indexCount, 1u);
    std::int32_t found = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"D", &found), 0);
    EXPECT_EQ(ops::DropTable(found, 0), 0);
    EXPECT_EQ(db()->indexCount, 0u);
}

bool alwaysActive(const TransactionHandle *) { return true; }

TEST_F(CatalogLock, CloseDuringTransactionRollsBackFirst)
{
    LockHooks saved = GetLockHooks();
    LockHooks h = saved;
    h.transactionActive = &alwaysActive;
    SetLockHooks(h);
    db()->transaction = reinterpret_cast<TransactionHandle *>(db()); // any record: not a transaction handle
    std::int32_t rc = ops::CloseDb(hdb);
    SetLockHooks(saved);
    // The rollback failed: the database stays open and the failure is returned.
    EXPECT_NE(rc, 0);
    ASSERT_EQ(record(hdb), db());
    db()->transaction = nullptr;
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
}

} // namespace
