// A commit of many rows makes its work durable with a few syncs, however
// many rows it has, and a crash anywhere in it (a killed process, or a
// power cut that loses every write no sync made durable) leaves the tables
// wholly before or wholly after the transaction.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "PowerCut.h"
#include "TxnFixture.h"
#include "KillAtWrite.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

struct State {
    Picture rows;
    std::map<std::int32_t, std::int32_t> units;
    bool operator==(const State &o) const { return rows == o.rows && units == o.units; }
};

class DurableCommit : public TxnTest {
protected:
    std::vector<unsigned char> pristine;
    int inserts = 300;
    // A smaller transaction committed first in the same opening, so that
    // the commit under test finds the side log of the mount made already.
    bool warmUp = false;
    State before, after;
    TempDir traces;

    void SetUp() override
    {
        TxnTest::SetUp();
        orvo::test::disarmKillAtWrite();
        ::unsetenv("KARST_SYNC_TRACE");
    }
    void TearDown() override
    {
        ::unsetenv("KARST_WAL_WINDOW_MS");
        TxnTest::TearDown();
    }
    // The syncs a commit makes are counted with the log's own timed sync
    // held off: on a slow machine it would fall inside the commit.
    static void holdOffTimedSync() { ::setenv("KARST_WAL_WINDOW_MS", "600000", 1); }

    void build()
    {
        makeTables();
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(insert(row(i % 5, u"r" + number(i), u"text of row " + number(i), {std::uint8_t(i), 1})), 0);
        for (int u = 1; u <= 3; ++u)
            ASSERT_EQ(insertU(u), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(path("Home.pjd"));
    }
    void restore() { powercut::writeFolder(dir.path(), {{"Home.pjd", pristine}}); }
    State state() { return State{picture(), scan(ht2, 0)}; }

    // The transaction: many inserts with long values, then updates of
    // indexed and long columns over old and new rows, and deletes.
    std::int32_t commit()
    {
        std::int32_t htrans = 0;
        if (std::int32_t rc = ops::StartTransaction(hdb, u"many", &htrans))
            return rc;
        for (int i = 0; i < inserts; ++i)
            EXPECT_EQ(insert(row(100 + i % 7, u"n" + number(i), i % 3 ? u"long " + number(i) : u"", {std::uint8_t(i)})),
                      0);
        EXPECT_EQ(update(u"A = 101", 9, u"upd", u" more", true), 0);
        EXPECT_EQ(updateBinary(u"A = 2", std::vector<std::uint8_t>(600, 5)), 0);
        EXPECT_EQ(erase(u"A = 3"), 0);
        EXPECT_EQ(erase(u"A = 102"), 0);
        EXPECT_EQ(insertU(100), 0);
        EXPECT_EQ(erase(u"U = 1", nullptr, ht2), 0);
        return ops::Commit(htrans);
    }

    std::int32_t warmUpCommit()
    {
        std::int32_t htrans = 0;
        if (std::int32_t rc = ops::StartTransaction(hdb, u"first", &htrans))
            return rc;
        EXPECT_EQ(insertU(77), 0);
        EXPECT_EQ(update(u"A = 4", 4, u"warm", u"", false), 0);
        return ops::Commit(htrans);
    }

    // In a child: opens, notes step 1, commits, notes step 2, closes.
    // Reports the writes done before the commit and after it on the pipe.
    int child(int report)
    {
        std::int32_t inst = 0, h = 0;
        if (CreateInstance(&inst) != 0)
            return 10;
        if (ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0)
            return 11;
        hinst = inst;
        hdb = h;
        handles();
        if (warmUp && warmUpCommit() != 0)
            return 16;
        auto writes = [&](char tag) {
            const char *n = std::getenv("KARST_WRITES_DONE");
            std::string line = tag + std::string(n ? n : "0") + "\n";
            if (report >= 0 && ::write(report, line.data(), line.size()) < 0)
                ::_exit(15);
        };
        writes('b');
        powercut::noteStep(1);
        std::int32_t rc = commit();
        powercut::noteStep(2);
        writes('a');
        if (rc != 0 || HasFailure())
            return 12;
        return ops::CloseDb(hdb) == 0 ? 0 : 14;
    }

    // The child killed before its killAt-th write (0: never); the counts
    // of writes before and after the commit when it got that far.
    int runKilled(long killAt, long *beforeCommit = nullptr, long *afterCommit = nullptr)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            orvo::test::armKillAtWrite(killAt);
            ::_exit(child(fds[1]));
        }
        ::close(fds[1]);
        int status = 0;
        const std::string got = txnfixture::readReport(fds[0], pid, &status);
        for (std::size_t at = 0, eol; (eol = got.find('\n', at)) != std::string::npos; at = eol + 1) {
            long n = std::atol(got.substr(at + 1, eol - at - 1).c_str());
            if (got[at] == 'b' && beforeCommit)
                *beforeCommit = n;
            if (got[at] == 'a' && afterCommit)
                *afterCommit = n;
        }
        return status;
    }

    // A run not killed, its syncs traced with the writes done before each.
    void tracedRun(long *first, long *last)
    {
        restore();
        ::setenv("KARST_SYNC_TRACE", traces.path().c_str(), 1);
        const int status = runKilled(0, first, last);
        ::unsetenv("KARST_SYNC_TRACE");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The states before and after the transaction, from a run in this process.
    void prepare()
    {
        build();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        handles();
        if (warmUp)
            ASSERT_EQ(warmUpCommit(), 0);
        before = state();
        ASSERT_EQ(commit(), 0);
        after = state();
        ASSERT_NE(before, after);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
    }

    // A power cut after each event of a traced run of the commit: the cuts
    // tried, how many found the side log to mend from, and the syncs of the
    // undo file the run made.
    struct Cuts {
        int cuts = 0, mended = 0, undoSyncs = 0;
    };
    // Opens the disk of every shards-th cut, from the shard-th on.
    Cuts cutEverywhere(int shard = 0, int shards = 1);
    void killAcrossTheCommit();
    // A side log whose header still names a batch: one to mend from.
    bool logToMend() const
    {
        const std::vector<unsigned char> log = dbfixture::fileBytes((dir.path() / "Home.pjd-qfj").string());
        return log.size() >= 4 && (log[0] | log[1] | log[2] | log[3]) != 0;
    }

    // Opens the database as the crash left it: at once, wholly before or
    // after, indexes agreeing with the rows, nothing else left beside it.
    void expectWhole(const std::string &what, bool mayBeAfter = true)
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".daf")
                fs::remove(e.path()); // as the application does before it opens
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0) << what;
        handles();
        State now = state();
        EXPECT_TRUE(now == before || (mayBeAfter && now == after)) << what << ": neither before nor after";
        expectIndexesAgree(what);
        ASSERT_EQ(ops::CloseDb(hdb), 0) << what;
        hdb = 0;
        for (auto &e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename(), "Home.pjd") << what << ": left in the folder";
    }
};

TEST_F(DurableCommit, ACommitOfManyRowsMakesAFewSyncs)
{
    holdOffTimedSync();
    inserts = 2000;
    build();
    ASSERT_FALSE(HasFatalFailure());
    int status = powercut::runTraced(traces.path(), [&] { return child(-1); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long syncs = powercut::syncsBetween(powercut::readTrace(traces.path()), 1, 2);
    std::cout << "syncs of a commit of " << inserts << " inserted rows: " << syncs << "\n";
    EXPECT_GT(syncs, 0);
    EXPECT_LE(syncs, 8);

    // The same number for a tenth of the rows, but for the sync of the
    // container's new length that the larger commit's growth takes before
    // its log: none is spent per row.
    inserts = 200;
    restore();
    status = powercut::runTraced(traces.path(), [&] { return child(-1); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long fewer = powercut::syncsBetween(powercut::readTrace(traces.path()), 1, 2);
    EXPECT_TRUE(fewer == syncs || fewer + 1 == syncs) << fewer << " against " << syncs;
}

// Killed before a write of the commit (every one near its end, where the
// held changes go out, and a spread of the others), the opening recovers.
TEST_F(DurableCommit, AKillAnywhereInTheCommitLeavesItWhole) { killAcrossTheCommit(); }

// A later commit of the same opening syncs the write-ahead log (the marker
// and every edit before it), the side log it reuses (its name lasts
// already), the container once the blocks are in place and the side log's
// cleared header: four syncs, the first of the opening five with the side
// log's folder. Killed before any of its writes it leaves
// the tables wholly before or after it.
TEST_F(DurableCommit, ALaterCommitSyncsFourTimesAndAKillAnywhereInItLeavesItWhole)
{
    warmUp = true;
    killAcrossTheCommit();
    ASSERT_FALSE(HasFatalFailure());
    holdOffTimedSync();
    restore();
    int status = powercut::runTraced(traces.path(), [&] { return child(-1); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> order;
    bool inside = false;
    for (const powercut::Event &e : powercut::readTrace(traces.path())) {
        if (e.kind == 'M')
            inside = e.step == 1;
        else if (inside && (e.kind == 'S' || e.kind == 'D'))
            order.push_back(e.kind + std::string(" ") + fs::path(e.path).filename().string());
    }
    const std::vector<std::string> expected = {"S Home.pjd-qfw", "S Home.pjd-qfj", "S Home.pjd", "S Home.pjd-qfj"};
    EXPECT_EQ(order, expected);
    // The first commit of an opening names the log in its folder once.
    warmUp = false;
    restore();
    status = powercut::runTraced(traces.path(), [&] { return child(-1); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(powercut::syncsBetween(powercut::readTrace(traces.path()), 1, 2), 5);
}

// The write-ahead log's sync that makes the marker and every earlier edit
// durable runs while the replay's changes are held, and is waited for
// before the side log is written: it is the commit's first sync in the
// trace. Killed before any write of that stretch (the marker, the end
// record, the in-progress file and the replay's own journal and undo
// writes), the opening finds the tables wholly before the transaction.
TEST_F(DurableCommit, AKillWhileTheFirstSyncRunsBehindTheReplayLeavesTheTablesBefore)
{
    inserts = 2000;
    prepare();
    ASSERT_FALSE(HasFatalFailure());
    long first = 0, last = 0;
    tracedRun(&first, &last);
    ASSERT_FALSE(HasFatalFailure());
    // The commit's syncs in order, each with the writes done before it.
    std::vector<std::pair<std::string, long>> syncs;
    long writes = 0;
    bool inside = false;
    for (const powercut::Event &e : powercut::readTrace(traces.path())) {
        if (e.kind == 'M')
            inside = e.step == 1;
        else if (e.kind == 'W')
            writes = e.step;
        else if (inside && (e.kind == 'S' || e.kind == 'D'))
            syncs.emplace_back(fs::path(e.path).filename().string(), writes);
    }
    ASSERT_GE(syncs.size(), 4u);
    EXPECT_EQ(syncs[0].first, "Home.pjd-qfw") << "the write-ahead log's sync comes first";
    // then the side log's, after the container's new length where the
    // replay grew it
    const size_t logAt = syncs[1].first == "Home.pjd" ? 2 : 1;
    EXPECT_EQ(syncs[logAt].first, "Home.pjd-qfj") << "then the side log's";
    const long settled = syncs[0].second;
    ASSERT_GT(settled, first + 5) << "the commit wrote before its first sync was over";
    // Every write near either end of the stretch, and a spread between.
    std::vector<long> points;
    const long stride = std::max<long>(1, (settled - first) / 24);
    for (long n = first + 1; n <= settled; ++n)
        if (n - first <= 6 || settled - n < 6 || (n - first) % stride == 0)
            points.push_back(n);
    int killed = 0;
    for (long n : points) {
        restore();
        const int status = runKilled(n);
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        expectWhole("killed before write " + std::to_string(n - first) + " of the commit", false);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(killed, static_cast<int>(points.size()));
}

void DurableCommit::killAcrossTheCommit()
{
    prepare();
    ASSERT_FALSE(HasFatalFailure());
    long first = 0, last = 0;
    tracedRun(&first, &last);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(last, first + 20);
    // Every write from the last sync before the held changes go out to the
    // sync after them (the side log, the blocks in place, the log's
    // cleared header); a spread of the others.
    std::vector<long> syncs;
    for (const powercut::Event &e : powercut::readTrace(traces.path()))
        if (e.kind == 'W' && e.step > first && e.step <= last)
            syncs.push_back(e.step);
    // The commit's last syncs: the side log (with its folder at the first
    // commit of the opening), the container and the log's cleared header
    // (the marker then goes unsynced).
    ASSERT_GE(syncs.size(), 3u);
    const long batchFrom = syncs[syncs.size() - 3] - 3, batchTo = syncs[syncs.size() - 1] + 2;
    std::vector<long> points;
    const long stride = std::max<long>(1, (last - first) / 30);
    const long batchStride = std::max<long>(1, (batchTo - batchFrom) / 40);
    for (long n = first + 1; n <= last; ++n) {
        bool inBatch = n >= batchFrom && n <= batchTo;
        bool batchEdge = n - batchFrom < 8 || batchTo - n < 8;
        if ((n - first) % stride == 0 || (inBatch && (batchEdge || (n - batchFrom) % batchStride == 0)))
            points.push_back(n);
    }
    int killed = 0, mended = 0;
    for (long n : points) {
        const std::string what = "killed before write " + std::to_string(n - first) + " of the commit";
        restore();
        const int status = runKilled(n);
        if (WIFSIGNALED(status)) {
            ASSERT_EQ(WTERMSIG(status), SIGKILL) << what;
            ++killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": status " << status;
        }
        // Killed while the held changes went to their places: the opening
        // writes them again from the side log.
        if (logToMend())
            ++mended;
        expectWhole(what);
        if (HasFailure())
            return;
    }
    // Nearly every point lies inside the commit's writes, so it must kill.
    EXPECT_GE(points.size(), 30u);
    EXPECT_GE(killed * 4, static_cast<int>(points.size()) * 3) << killed << " of " << points.size();
    EXPECT_GT(mended, 0);
}

// The power cut at every point of the trace of the commit: the writes no
// sync made durable are lost, and what stays opens wholly before or after.
TEST_F(DurableCommit, APowerCutAnywhereInTheCommitLeavesItWhole)
{
    prepare();
    ASSERT_FALSE(HasFatalFailure());
    const Cuts c = cutEverywhere();
    EXPECT_GT(c.cuts, 5);
    EXPECT_GT(c.mended, 0);
}

// The same for a commit whose held changes grow past the limit again and
// again, so that they reach the file early with the undo records covering
// them: a cut then finds the commit half done and undoes it.
// Its cuts go in shards, one test each, which CTest runs side by side; every
// shard counts the whole walk's cuts, syncs and logs.
class DurableCommitShard : public DurableCommit, public ::testing::WithParamInterface<int> {};
constexpr int kCutShards = 3;

TEST_P(DurableCommitShard, APowerCutAnywhereInACommitThatLandsEarlyLeavesItWhole)
{
    prepare();
    ASSERT_FALSE(HasFatalFailure());
    SetHeldChangesLimit(8, 64);
    const Cuts c = cutEverywhere(GetParam(), kCutShards);
    SetHeldChangesLimit(0, 0);
    EXPECT_GT(c.undoSyncs, 2) << "the held changes never landed early";
    EXPECT_GT(c.cuts, 20);
    EXPECT_GT(c.mended, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, DurableCommitShard, ::testing::Range(0, kCutShards));

DurableCommit::Cuts DurableCommit::cutEverywhere(int shard, int shards)
{
    Cuts c;
    restore();
    const powercut::Files start = powercut::readFolder(dir.path());
    int status = powercut::runTraced(traces.path(), [&] { return child(-1); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<powercut::Event> events = powercut::readTrace(traces.path());
    bool committed = false;
    powercut::Copies copies;
    for (std::size_t cut = 0; cut <= events.size(); ++cut) {
        if (cut > 0 && events[cut - 1].kind == 'M' && events[cut - 1].step == 2)
            committed = true;
        if (cut > 0 && events[cut - 1].kind == 'S' && fs::path(events[cut - 1].path).filename() == "tru.tlg")
            ++c.undoSyncs;
        const std::string what = "cut after trace event " + std::to_string(cut);
        powercut::writeFolder(dir.path(), powercut::filesAt(copies, start, events, cut, dir.path()));
        EXPECT_TRUE(fs::exists(dir.path() / "Home.pjd")) << what;
        c.mended += logToMend();
        ++c.cuts;
        if (int(cut % std::size_t(shards)) != shard)
            continue;
        expectWhole(what, true);
        if (committed && !HasFailure()) {
            // A commit that returned is durable.
            EXPECT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
            handles();
            EXPECT_EQ(state(), after) << what << ": the commit had returned";
            EXPECT_EQ(ops::CloseDb(hdb), 0);
            hdb = 0;
        }
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(committed);
    return c;
}

} // namespace
