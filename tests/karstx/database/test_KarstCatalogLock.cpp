#include <thread>

#include "DbFixture.h"
#include "karst2nt/index/IndexExports.h"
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
    d->flags &= ~DBF_CATALOG_CURRENT; // nor that this opener wrote the file last
    ASSERT_EQ(LockCatalog(d), 0);
    EXPECT_EQ(d->indexCount, 1u);
    ASSERT_NE(d->indexes, nullptr);
    EXPECT_EQ(d->tables->columns[0].index, d->indexes);
    EXPECT_EQ(UnlockCatalog(d), 0);
}

// A table another opener added arrives as a record of its own: columns,
// defaults, long-column list, semaphore and the index it leads all work
// after the read copy of the catalog is gone.
TEST_F(CatalogLock, TableAddedElsewhereIsTakenOverWhole)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 char(4) default 'ab', F3 varchar(20)", 0, &ht), 0);
    DatabaseHandle *d = db();
    // Forget the table (as if this opener had never seen it) but keep its index.
    TableHandle *t = d->tables;
    ASSERT_NE(t, nullptr);
    if (t->driverTable)
        DriverProc<decltype(&_DrvCloseDbTable)>(d, DRV_CLOSE_DB_TABLE)(t);
    if (t->vardata.file)
        DriverProc<decltype(&_DrvCloseVardata)>(d, DRV_CLOSE_VARDATA)(&t->vardata);
    IndexRecord *x = d->indexes;
    ASSERT_NE(x, nullptr);
    if (x->driverIndex)
        DriverProc<decltype(&_DrvCloseIndex)>(d, DRV_CLOSE_INDEX)(x);
    x->table = nullptr;
    x->keyParts[0].column = nullptr;
    UnlinkTable(d, t);
    FreeTableRecord(t);
    d->catalogModTime = 0;
    d->flags &= ~DBF_CATALOG_CURRENT;

    ASSERT_EQ(LockCatalog(d), 0);
    EXPECT_EQ(UnlockCatalog(d), 0);
    std::int32_t h = 0;
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &h), 0);
    t = static_cast<TableHandle *>(handleRecord(h));
    ASSERT_EQ(t->columnCount, 3u);
    EXPECT_NE(t->semaphore, nullptr);
    EXPECT_EQ(t->counterColumn, &t->columns[0]);
    EXPECT_EQ(t->columns[0].index, x);
    EXPECT_EQ(x->table, t);
    ASSERT_NE(t->columns[1].defaultValue, nullptr);
    EXPECT_EQ(std::u16string(t->columns[1].defaultValue), u"ab");
    ASSERT_EQ(t->vardata.longColumnCount, 1u);
    EXPECT_EQ(t->vardata.longColumns[0], &t->columns[2]);
    EXPECT_EQ(t->vardata.table, t);

    std::int32_t hds = 0;
    ASSERT_EQ(ops::CreateDS(h, &hds), 0);
    ASSERT_EQ(ops::SetDSColumnString(hds, u"F3", u"a long value"), 0);
    EXPECT_EQ(ops::InsertRow(hds), 0);
    ops::FreeDS(hds);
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
    db()->flags &= ~DBF_CATALOG_CURRENT;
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
