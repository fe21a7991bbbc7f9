/*
 * Checks locking from the bottom up: a mutex that nests for its owning thread, the semaphores of
 * database and table records, then table locks with their retries. An owner's second request
 * simply nests, so exclusion is tested from another thread, a forked child or a second fixture.
 * The fixture feeds scripted results to the driver's open and counts opens and closes, which shows
 * how often a lock tried and when the file was let go. A forked child answers through its exit
 * code or a byte in a pipe, since its own gtest failures would not reach the parent.
 */
#include "LockFixture.h"

#include "karstx/core/base/KarstEvents.h"
#include "records/KarstResultCodes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace karstx;
using lockfixture::Fixture;
using lockfixture::closeCalls;
using lockfixture::openCalls;
using lockfixture::openScript;

TEST(SemaphoreMutex, HelpersNestAndRefuseForeignRelease)
{
    SemaphoreMutex *m = CreateSemaphoreMutex();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitSemaphoreMutex(m, 10), 0);
    EXPECT_EQ(WaitSemaphoreMutex(m, 10), 0); // nests for its owner
    // Plain integers are enough here, because join() ends the thread before either result is read.
    std::int32_t other = 0, otherRelease = 0;
    std::thread([&] {
        other = WaitSemaphoreMutex(m, 20);
        otherRelease = ReleaseSemaphoreMutex(m);
    }).join();
    EXPECT_EQ(other, -1);        // time-out
    EXPECT_EQ(otherRelease, -1); // not its mutex to release
    EXPECT_EQ(ReleaseSemaphoreMutex(m), 0);
    EXPECT_EQ(ReleaseSemaphoreMutex(m), 0);
    // Two waits took two levels and the two releases above gave them back, so a third finds
    // nothing to release even on the former owner's thread.
    EXPECT_EQ(ReleaseSemaphoreMutex(m), -1);
    EXPECT_EQ(CloseSemaphoreMutex(m), 0);
    // A null mutex counts as success in all three helpers, so callers may pass one without a check
    // of their own.
    EXPECT_EQ(WaitSemaphoreMutex(nullptr, 1), 0);
    EXPECT_EQ(ReleaseSemaphoreMutex(nullptr), 0);
    EXPECT_EQ(CloseSemaphoreMutex(nullptr), 0);
}

TEST(SemaphoreMutex, CloseLetsGoItsOwnLevelsAndRefusesAnotherHolder)
{
    SemaphoreMutex *mine = CreateSemaphoreMutex();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(WaitSemaphoreMutex(mine, 10), 0);
    ASSERT_EQ(WaitSemaphoreMutex(mine, 10), 0);
    // Both levels are still held here: the holder may close without releasing first.
    EXPECT_EQ(CloseSemaphoreMutex(mine), 0);

    SemaphoreMutex *theirs = CreateSemaphoreMutex();
    ASSERT_NE(theirs, nullptr);
    // The promises fix the order: the close below must run after the holder has the mutex and
    // before it lets go, or it would succeed.
    std::promise<void> held, done;
    std::thread holder([&] {
        // EXPECT rather than ASSERT, because an early return from the lambda would leave held
        // unset and the main thread waiting forever.
        EXPECT_EQ(WaitSemaphoreMutex(theirs, 10), 0);
        held.set_value();
        done.get_future().wait();
        EXPECT_EQ(ReleaseSemaphoreMutex(theirs), 0);
    });
    held.get_future().wait();
    EXPECT_EQ(CloseSemaphoreMutex(theirs), -1);
    EXPECT_EQ(ReleaseSemaphoreMutex(theirs), -1); // the refused close took nothing over
    done.set_value();
    holder.join();
    // The refused close must also have left the mutex usable, so the same call succeeds once the
    // holder has released.
    EXPECT_EQ(CloseSemaphoreMutex(theirs), 0);
}

// A waiter asleep on a held mutex is woken by the release, not by its
// time-out; waiters queue and each one gets the mutex in turn.
TEST(SemaphoreMutex, ReleaseWakesTheWaitersInTurn)
{
    SemaphoreMutex *m = CreateSemaphoreMutex();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(WaitSemaphoreMutex(m, 10), 0);
    constexpr int kWaiters = 3;
    std::atomic<int> got{0}, holders{0}, overlaps{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            // Far longer than the test: a lost wake fails it.
            if (WaitSemaphoreMutex(m, 60000) != 0)
                return;
            // fetch_add returns the count before the addition, so anything but 0 means another
            // waiter is inside at the same moment.
            if (holders.fetch_add(1) != 0)
                ++overlaps;
            // Staying inside for a while gives a wrongly admitted second waiter time to show up as
            // an overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The count must drop before the release; otherwise the next waiter could enter first
            // and record an overlap that never happened.
            holders.fetch_sub(1);
            ++got;
            EXPECT_EQ(ReleaseSemaphoreMutex(m), 0);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the waiters are asleep by now
    EXPECT_EQ(got.load(), 0);
    EXPECT_EQ(ReleaseSemaphoreMutex(m), 0);
    for (auto &w : waiters)
        w.join();
    EXPECT_EQ(got.load(), kWaiters);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(CloseSemaphoreMutex(m), 0);
}

// Threads taking nested levels of one mutex in a tight loop: every
// increment made under it counts, and it is free at the end.
TEST(SemaphoreMutex, NestedLevelsUnderContentionKeepOneHolder)
{
    SemaphoreMutex *m = CreateSemaphoreMutex();
    ASSERT_NE(m, nullptr);
    constexpr int kThreads = 4, kRounds = 20000;
    // Deliberately not atomic: the mutex is its only guard, so two holders at once could lose
    // increments and leave the total below 4 * 20000 = 80000.
    long counter = 0;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The second wait has a time-out of 0 and can succeed under contention only
                // because the thread already owns the mutex.
                if (WaitSemaphoreMutex(m, 60000) != 0 || WaitSemaphoreMutex(m, 0) != 0) {
                    ++failures;
                    return;
                }
                ++counter;
                if (ReleaseSemaphoreMutex(m) != 0 || ReleaseSemaphoreMutex(m) != 0)
                    ++failures;
            }
            if (ReleaseSemaphoreMutex(m) != -1) // no level left
                ++failures;
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    // Starts at a value that is neither success nor time-out, so the check passes only if the
    // thread stored a result.
    std::int32_t taken = -2;
    std::thread([&] {
        // A new thread with no patience gets the mutex only if no worker left a level behind.
        taken = WaitSemaphoreMutex(m, 0);
        ReleaseSemaphoreMutex(m);
    }).join();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(CloseSemaphoreMutex(m), 0);
}

// A lock level is its thread's: each thread, a forked child's included,
// has its own id, the same at every ask.
TEST(SemaphoreMutex, ThreadIdsAreEachThreadsOwn)
{
    const std::uint32_t mine = CurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(CurrentThreadId(), mine);
    std::uint32_t first = 0, again = 0;
    std::thread([&] {
        first = CurrentThreadId();
        again = CurrentThreadId();
    }).join();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, mine);
    EXPECT_EQ(again, first);

    // The child's level is not the parent's: a mutex the parent held when
    // it forked is not the child's to give back.
    SemaphoreMutex *m = CreateSemaphoreMutex();
    ASSERT_EQ(WaitSemaphoreMutex(m, 10), 0);
    // The child is a copy of the calling thread alone, with its own copy of the mutex as it stood
    // while held.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // On Linux the first thread of a process has the process id as its thread id. The id was
        // already asked for before the fork, so a value remembered from the parent would be caught
        // here.
        bool own = CurrentThreadId() == static_cast<std::uint32_t>(::getpid()) && CurrentThreadId() != mine;
        bool refused = ReleaseSemaphoreMutex(m) == -1 && WaitSemaphoreMutex(m, 0) == -1;
        // _exit skips the exit handlers and static destructors copied from the parent; the exit
        // status carries the verdict.
        _exit(own && refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReleaseSemaphoreMutex(m), 0);
    EXPECT_EQ(CloseSemaphoreMutex(m), 0);
}

TEST(SemaphoreMutex, RecordCodes)
{
    Fixture f;
    // Neither semaphore is held yet, and each kind of record reports the failed release with its
    // own code.
    EXPECT_EQ(UnlockTableSemaphore(f.table.get()), DBERR_RELEASE_TABLE_SEM);
    EXPECT_EQ(UnlockDbSemaphore(f.db.get()), DBERR_RELEASE_DB_SEM);
    ASSERT_EQ(LockDbSemaphore(f.db.get()), 0);
    EXPECT_EQ(UnlockDbSemaphore(f.db.get()), 0);
}

TEST(TableLock, NestsOpensOnceAndClosesAtLastLevel)
{
    Fixture f;
    ASSERT_EQ(LockPhysicalTable(f.table.get(), u'W', u'N'), 0);
    ASSERT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), 0); // write then read nests
    EXPECT_EQ(f.table->lockCount, 2);
    EXPECT_EQ(openCalls(), 1);
    EXPECT_NE(f.table->lockTime, 0u);
    // Only the level count drops here; the driver's table stays open for the outer write lock.
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
    EXPECT_EQ(closeCalls(), 0);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
    EXPECT_EQ(closeCalls(), 1);
    EXPECT_EQ(f.table->lockOwnerThread, 0u);
    EXPECT_EQ(f.table->driverTable, nullptr);
    // A table nobody holds answers with the same code as one held by another thread.
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), DBERR_CROSS_THREAD_UNLOCK);
}

TEST(TableLock, ReadThenWriteIsRefused)
{
    Fixture f;
    ASSERT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), 0);
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'W', u'N'), DBERR_TABLE_READ_ONLY_IN_USE);
    EXPECT_EQ(f.table->lockCount, 1);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
    // The refused level left no semaphore level behind.
    std::int32_t rc = -1;
    // Asked from another thread because a leftover level would simply nest for this one and go
    // unnoticed.
    std::thread([&] {
        rc = LockTableSemaphore(f.table.get());
        UnlockTableSemaphore(f.table.get());
    }).join();
    EXPECT_EQ(rc, 0);
}

TEST(TableLock, OtherThreadCannotRelease)
{
    Fixture f;
    ASSERT_EQ(LockPhysicalTable(f.table.get(), u'W', u'N'), 0);
    std::int32_t rc = 0;
    std::thread([&] { rc = UnlockPhysicalTable(f.table.get()); }).join();
    EXPECT_EQ(rc, DBERR_CROSS_THREAD_UNLOCK);
    EXPECT_EQ(f.table->lockCount, 1);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
}

TEST(TableLock, BusyFileRetriesThenAsksTheDefaultProcedure)
{
    Fixture f;
    // More busy answers than will be used, so the retry count ends the attempts and not the end of
    // the script.
    for (int i = 0; i < 10; ++i)
        openScript().push_back(DBERR_CRT_EACCES);
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'W', u'N'), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(openCalls(), 3); // the retry count, then the default answer refuses
    EXPECT_EQ(LastLockAttempts(), 3u);
    EXPECT_EQ(f.table->lockCount, 0);
    EXPECT_EQ(f.table->lockTime, 0u);
}

TEST(TableLock, TooManyFilesCountsAsBusyAndOtherFailuresStop)
{
    Fixture f;
    // The two busy codes cost one attempt each and the third attempt opens, which makes three
    // opens in all.
    openScript() = {DBERR_CRT_EMFILE, DBERR_CRT_EACCES, 0};
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), 0);
    EXPECT_EQ(openCalls(), 3);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);

    openCalls() = 0;
    openScript() = {DBERR_BAD_DRIVER_SIGNATURE};
    // Any code that does not mean busy ends the lock after one open, yet the caller sees the
    // general lock failure and not the driver's code.
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(openCalls(), 1);
}

namespace {
// Kept at namespace scope because the event procedure is a plain function pointer and can capture
// nothing; the test clears it before use.
std::vector<RetryApproveInfo> asked;
std::int32_t approveTwice(std::int32_t message, void *info)
{
    if (message != DBM_RETRY_APPROVE)
        return DBR_OK;
    // The record is copied, so the checks made after the lock returns do not depend on how long
    // the pointer stays valid. The size is read after the push: 1 and 2 give yes, 3 gives no.
    asked.push_back(*static_cast<RetryApproveInfo *>(info));
    return asked.size() < 3 ? DBR_YES : DBR_NO;
}
} // namespace

TEST(TableLock, ApprovedSeriesGoOnWithGrowingCount)
{
    Fixture f;
    f.db->eventProc = &approveTwice;
    asked.clear();
    for (int i = 0; i < 50; ++i)
        openScript().push_back(DBERR_CRT_EACCES);
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'W', u'N'), DBERR_CANT_LOCK_TABLE);
    ASSERT_EQ(asked.size(), 3u);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].kind, kRetryTable);
        EXPECT_EQ(asked[i].table, f.htable);
        EXPECT_EQ(asked[i].series, static_cast<std::int32_t>(i + 1));
    }
    // Three attempts in the first series, one fewer in each later one.
    EXPECT_EQ(openCalls(), 3 + 2 + 2);
}

TEST(LockTableMethod, ModesAndChecks)
{
    Fixture f;
    EXPECT_EQ(LockTable(0, u"W"), DBERR_NULL_HTABLE);
    EXPECT_EQ(LockTable(f.hdb, u"W"), DBERR_INVALID_HTABLE);
    // A lower-case w is refused, while a lower-case u below gets as far as finding that there is
    // no lock to give back.
    EXPECT_EQ(LockTable(f.htable, u"w"), DBERR_INVALID_LOCK_MODE);
    EXPECT_EQ(LockTable(f.htable, u"u"), DBERR_TABLE_NOT_LOCKED);
    ASSERT_EQ(LockTable(f.htable, u"Write"), 0);
    EXPECT_EQ(f.table->accessLetter, u'W');
    EXPECT_EQ(f.table->shareLetter, u'N');
    EXPECT_TRUE(f.table->flags & TF_EXPLICIT_LOCK);
    // Explicit locks do not nest, unlike LockPhysicalTable, even when the caller already holds the
    // table.
    EXPECT_EQ(LockTable(f.htable, u"R"), DBERR_NESTED_LOCK);
    EXPECT_EQ(LockTable(f.htable, u"unlock"), 0);
    EXPECT_FALSE(f.table->flags & TF_EXPLICIT_LOCK);
    EXPECT_EQ(f.table->lockCount, 0);

    f.db->openMode = OPEN_READONLY;
    EXPECT_EQ(LockTable(f.htable, u"R"), DBERR_INSUFFICIENT_ACCESS);
    // Each condition is restored before the next one is broken, so every refusal has a single
    // cause.
    f.db->openMode = 0;
    f.db->securityFlags = 0;
    EXPECT_EQ(LockTable(f.htable, u"R"), DBERR_NOT_PERMITTED);
    f.db->securityFlags = 0x1FFFF;
    f.table->kind = TABLE_KIND_MEMORY;
    EXPECT_EQ(LockTable(f.htable, u"R"), DBERR_INVALID_HTABLE);
}

TEST(RetryParameters, Clamped)
{
    Fixture f;
    // Retries are kept within 1 to 1000 and the pause within 100 to 30000. Negative input has to
    // be clamped while still signed: -3 read as unsigned is 4294967293 and would end up at 1000
    // instead of 1.
    const struct {
        std::int32_t retries, sleep;
        std::uint32_t wantRetries, wantSleep;
    } cases[] = {{0, 50, 1, 100}, {5000, 60000, 1000, 30000}, {-3, -1, 1, 100}, {7, 250, 7, 250}};
    for (const auto &c : cases) {
        ASSERT_EQ(SetRetryParameters(f.hdb, c.retries, c.sleep), 0);
        EXPECT_EQ(f.db->retryCount, c.wantRetries);
        EXPECT_EQ(f.db->retrySleep, c.wantSleep);
    }
    EXPECT_EQ(SetRetryParameters(0, 1, 100), DBERR_NULL_HDB);
    EXPECT_EQ(SetRetryParameters(f.htable, 1, 100), DBERR_INVALID_HDB);
}

// Two processes on one table file: while one holds a write lock, the other
// retries with the database's count and pause and then gets 1142; once the
// first lets go, the second gets the lock.
TEST(TableLockBetweenProcesses, SecondWaitsRetriesThenFails)
{
    TempDir dir;
    std::string file = dir.file("T1.qtb");
    std::ofstream(file) << "table";
    // Each byte becomes one UTF-16 unit, which is right only for an ASCII path.
    std::u16string path(file.begin(), file.end());
    Fixture f(path);

    // One pipe for each direction: ready tells the parent that the child has the lock, done tells
    // the child to give it back.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child holds the table until told to let go.
        char c = LockPhysicalTable(f.table.get(), u'W', u'N') == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        UnlockPhysicalTable(f.table.get());
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    ASSERT_EQ(SetRetryParameters(f.hdb, 4, 100), 0);
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(LastLockAttempts(), 4u);
    // The counter belongs to this process after the fork, so the child's own open does not show in
    // it.
    EXPECT_EQ(openCalls(), 0); // the driver was never asked to open a held file

    c = 'x';
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    // The child unlocks before it exits, so once it has been reaped the lock is known to be free.
    waitpid(child, &status, 0);
    EXPECT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), 0);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

TEST(TableLockBetweenProcesses, ReadersShare)
{
    TempDir dir;
    std::string file = dir.file("T2.qtb");
    std::ofstream(file) << "table";
    std::u16string path(file.begin(), file.end());
    Fixture f(path);
    Fixture g(path); // a second open of the same file stands for another process
    ASSERT_EQ(LockPhysicalTable(f.table.get(), u'R', u'R'), 0);
    EXPECT_EQ(LockPhysicalTable(g.table.get(), u'R', u'R'), 0);
    // The read level has to go first; asking for a write lock on top of it would fail with
    // DBERR_TABLE_READ_ONLY_IN_USE and say nothing about the other reader.
    EXPECT_EQ(UnlockPhysicalTable(g.table.get()), 0);
    EXPECT_EQ(LockPhysicalTable(g.table.get(), u'W', u'N'), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(UnlockPhysicalTable(f.table.get()), 0);
    EXPECT_EQ(LockPhysicalTable(g.table.get(), u'W', u'N'), 0);
    EXPECT_EQ(UnlockPhysicalTable(g.table.get()), 0);
}
