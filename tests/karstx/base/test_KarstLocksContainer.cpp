// Two processes on one table of a staggered "karst2" container database.
// A writable mount holds the whole container, so a second process never
// reaches the table's lock: its open is refused at once. Read-only openers
// share the container and read-lock one table side by side. (The retries
// of a busy table file between processes are shown over a host table file
// in test_KarstLocksDriver.cpp.)
#include "../database/DbFixture.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace karstx;

namespace {

constexpr std::int32_t kSharedStagger = OPEN_SHARED | OPEN_STAGGER;
constexpr std::int32_t kReadOnlyStagger = OPEN_READONLY | OPEN_STAGGER;

std::vector<RetryApproveInfo> gAsked;
int gYesAnswers = 0;

// Answers yes to the first gYesAnswers retry questions, then no.
std::int32_t approveSome(std::int32_t message, void *info)
{
    if (message != DBM_RETRY_APPROVE)
        return DefaultEventProc(message, info);
    gAsked.push_back(*static_cast<RetryApproveInfo *>(info));
    return static_cast<int>(gAsked.size()) <= gYesAnswers ? DBR_YES : DBR_NO;
}

class ContainerLocks : public dbfixture::DbTest {
protected:
    std::u16string project;
    int ready[2] = {-1, -1}, done[2] = {-1, -1};
    pid_t child = -1;

    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        std::int32_t hdb = 0, ht = 0;
        ASSERT_EQ(open(project, kSharedStagger, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"N integer, S char(8)", 0, &ht), 0);
        ASSERT_EQ(ops::k_insert(ht, u"1, 'parent'"), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
    }
    void TearDown() override
    {
        if (child > 0) {
            release();
            int status = 0;
            waitpid(child, &status, 0);
        }
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            if (fd >= 0)
                close(fd);
        DbTest::TearDown();
    }
    // A second process opens the database and holds a lock on T1 until
    // told to let go: a writer its explicit write lock (and adds a row under
    // it), a read-only opener a read lock of the engine's own; 'y' when all
    // of that worked.
    char startHolder(bool writer)
    {
        child = fork();
        if (child == 0) {
            std::int32_t inst = 0, hdb = 0, ht = 0;
            std::int32_t mode = writer ? kSharedStagger : kReadOnlyStagger;
            char c = 'n';
            bool opened = CreateInstance(&inst) == 0 &&
                          ops::OpenDb(inst, project.c_str(), mode, u"Other", u"", u"", nullptr, &hdb) == 0 &&
                          ops::GetTableHandle(hdb, u"T1", &ht) == 0;
            auto *t = opened ? static_cast<TableHandle *>(handleRecord(ht)) : nullptr;
            if (opened && writer && karstx::LockTable(ht, u"W") == 0 && ops::k_insert(ht, u"2, 'child'") == 0)
                c = 'y';
            if (opened && !writer && AcquireTableLock(t, u'R', u'R') == 0)
                c = 'y';
            (void)!write(ready[1], &c, 1);
            (void)!read(done[0], &c, 1);
            int rc = !opened ? 1 : writer ? karstx::LockTable(ht, u"U") : ReleaseTableLock(t);
            if (hdb)
                rc |= ops::CloseDb(hdb);
            _exit(rc == 0 ? 0 : 1);
        }
        char c = 0;
        if (child < 0 || read(ready[0], &c, 1) != 1)
            return 0;
        return c;
    }
    // Lets the holder go and tells whether it ended cleanly.
    bool release()
    {
        char c = 'x';
        if (write(done[1], &c, 1) != 1)
            return false;
        int status = 0;
        bool ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child = -1;
        return ok;
    }
};

TEST_F(ContainerLocks, WriterHoldsTheContainerSoASecondOpenerIsRefusedAtOnce)
{
    ASSERT_EQ(startHolder(true), 'y');
    std::int32_t hdb = 7;
    // No retries: the mount itself refuses.
    EXPECT_EQ(open(project, kSharedStagger, &hdb), DBERR_OPENING_COMPOUND_FILE);
    EXPECT_EQ(hdb, 0);
    EXPECT_EQ(open(project, kReadOnlyStagger, &hdb), DBERR_ACCESS_DENIED); // told by the access files

    // Once the holder has let go, its row is there and the table is free.
    ASSERT_TRUE(release());
    ASSERT_EQ(open(project, kSharedStagger, &hdb), 0);
    std::int32_t ht = 0;
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    ASSERT_EQ(ops::SetRetryParameters(hdb, 3, 100), 0);
    // The mount stands for the tables: no host lock of their own.
    EXPECT_TRUE(TableLockFilePath(static_cast<TableHandle *>(handleRecord(ht))).empty());
    ASSERT_EQ(karstx::LockTable(ht, u"W"), 0);
    EXPECT_EQ(LastLockAttempts(), 1u);
    EXPECT_EQ(ops::k_insert(ht, u"3, 'second'"), 0);
    EXPECT_EQ(karstx::LockTable(ht, u"u"), 0);
    std::int32_t n = 0;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

TEST_F(ContainerLocks, ReadOnlyOpenersReadLockOneTableTogether)
{
    ASSERT_EQ(startHolder(false), 'y');
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(project, kReadOnlyStagger, &hdb), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    ASSERT_EQ(ops::SetRetryParameters(hdb, 3, 100), 0);
    record(hdb)->eventProc = &approveSome;
    gAsked.clear();
    gYesAnswers = 0;
    // A count read-locks the table while the other process holds its read lock.
    std::int32_t n = 0;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(LastLockAttempts(), 1u);
    // Locks and rows that write stay refused to a read-only opener.
    EXPECT_EQ(karstx::LockTable(ht, u"W"), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(ops::k_insert(ht, u"4, 'no'"), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_TRUE(gAsked.empty());
    // A writer is kept out while readers hold the container.
    std::int32_t writer = 5;
    EXPECT_EQ(open(project, kSharedStagger, &writer), DBERR_OPENING_COMPOUND_FILE);
    EXPECT_EQ(writer, 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    EXPECT_TRUE(release());
}

} // namespace
