// The application's plain edits and transactions, cut by a power failure
// at every point where what the disk holds can change: every write that no
// sync of its file made durable is lost. The next opening succeeds at once,
// shows the state after some step no earlier than the last commit that had
// returned, every row and long value reads, and the indexes agree with a
// full read of the rows.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "PowerCut.h"
#include "TxnFixture.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

struct State {
    Picture rows;
    std::map<std::int32_t, std::int32_t> units;
    bool operator==(const State &o) const { return rows == o.rows && units == o.units; }
};

struct Step {
    bool commits; // a transaction: durable once it returns
    std::function<std::int32_t()> run;
};

class PowerCut : public powercut::TracedTest<TxnTest> {
protected:
    std::int32_t inTransaction(const std::function<void()> &changes)
    {
        std::int32_t htrans = 0;
        if (std::int32_t rc = ops::StartTransaction(hdb, u"edit", &htrans))
            return rc;
        changes();
        return ops::Commit(htrans);
    }
    static std::vector<std::uint8_t> bytes(std::uint8_t v, std::size_t n) { return std::vector<std::uint8_t>(n, v); }

    std::vector<Step> script()
    {
        return {
            {false, [&] { return insert(row(1, u"n1", std::u16string(300, u'a'), bytes(7, 200))); }},
            {false, [&] { return update(u"A = 2", 2, u"grown", std::u16string(700, u'g'), false); }},
            {true, [&] {
                 return inTransaction([&] {
                     EXPECT_EQ(insert(row(11, u"t1", u"in a transaction", bytes(1, 80))), 0);
                     EXPECT_EQ(update(u"A = 4", 8, u"t2", u" more", true), 0);
                     EXPECT_EQ(erase(u"U = 2", nullptr, ht2), 0);
                     EXPECT_EQ(insertU(60), 0);
                 });
             }},
            {false, [&] { return updateBinary(u"A = 1", bytes(9, 900)); }},
            {false, [&] { return erase(u"A = 3"); }},
            {true, [&] { return inTransaction([&] { EXPECT_EQ(update(u"A = 0", 9, u"three", u"", false), 0); }); }},
            {false, [&] { return insert(row(0, u"last", u"", bytes(3, 3))); }},
        };
    }

    int builtRows = 10;
    void build()
    {
        makeTables();
        for (int i = 0; i < builtRows; ++i)
            ASSERT_EQ(insert(row(i % 5, u"r" + number(i), u"text of row " + number(i), bytes(std::uint8_t(i), 30))), 0);
        for (int u = 1; u <= 3; ++u)
            ASSERT_EQ(insertU(u), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(path("Home.pjd"));
    }
    State state() { return State{picture(), scan(ht2, 0)}; }
    // Builds the database, takes the state after each step from a run in
    // this process, then runs the steps again from the built file in a
    // traced child (which with noteFiles notes its files after each step
    // and at the end) and reads its trace. start holds the child's folder.
    // With a window, the child waits for the log's sync window to pass
    // after each step: each step is then durable before its mark.
    powercut::Files start;
    // With restartKb, the log's syncer starts the log again once it is that long.
    void run(const std::vector<Step> &steps, bool noteFiles, std::vector<State> &states,
             std::vector<powercut::Event> &events, std::chrono::milliseconds window = {}, int restartKb = 0)
    {
        build();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        handles();
        states = {state()};
        for (const Step &step : steps) {
            ASSERT_EQ(step.run(), 0);
            states.push_back(state());
        }
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;

        powercut::writeFolder(dir.path(), {{"Home.pjd", pristine}});
        start = powercut::readFolder(dir.path());
        int status = powercut::runTraced(traces.path(), [&] {
            if (window.count())
                ::setenv("KARST_WAL_WINDOW_MS", std::to_string(window.count()).c_str(), 1);
            if (restartKb)
                ::setenv("KARST_WAL_RESTART_KB", std::to_string(restartKb).c_str(), 1);
            if (!openInChild())
                return 10;
            long n = 0;
            for (const Step &step : steps) {
                if (step.run() != 0 || HasFailure())
                    return 12;
                if (window.count())
                    std::this_thread::sleep_for(window * 3);
                powercut::noteStep(++n);
                if (noteFiles)
                    powercut::noteCurrent(dir.path());
            }
            std::int32_t rc = ops::CloseDb(hdb);
            if (noteFiles)
                powercut::noteCurrent(dir.path());
            return rc == 0 ? 0 : 14;
        });
        ::unsetenv("KARST_WAL_WINDOW_MS");
        ::unsetenv("KARST_WAL_RESTART_KB");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        events = powercut::readTrace(traces.path());
    }
    // Each point of the trace where the disk may change (after any event but
    // a step's mark or a write count), with the steps finished by then and
    // the last durable one: a commit's (with everyStep any step's), or with
    // syncsMakeDurable also the last before a sync of the database's files.
    // check returns false to stop.
    template <class Check>
    void forEachCut(const std::vector<powercut::Event> &events, const std::vector<Step> &steps, bool syncsMakeDurable,
                    bool everyStep, Check check)
    {
        std::size_t finished = 0, durable = 0;
        const std::string folder = fs::weakly_canonical(dir.path()).string() + "/";
        for (std::size_t cut = 0; cut <= events.size(); ++cut) {
            if (cut > 0) {
                const powercut::Event &e = events[cut - 1];
                if (e.kind == 'M') {
                    finished = std::size_t(e.step);
                    if (steps[finished - 1].commits || everyStep)
                        durable = finished;
                    continue; // the disk is as it was a cut before
                }
                if (e.kind == 'W')
                    continue;
                if (syncsMakeDurable && e.kind == 'S' && e.path.rfind(folder, 0) == 0)
                    durable = finished;
            }
            if (!check(cut, finished, durable))
                return;
        }
    }
    // In the traced child: an instance and the database as the application opens it.
    bool openInChild()
    {
        if (!powercut::openAsApplication(project, hinst, hdb))
            return false;
        handles();
        return !HasFatalFailure();
    }
    // Opens the cuts of one shard (cut numbers equal to shard modulo shards).
    void cutEverywhere(std::chrono::milliseconds window, std::size_t shard = 0, std::size_t shards = 1);
};

// The script run in a traced child and cut at every trace event. With a
// window, the child waits for the log's sync window to pass after each
// step: each step is then durable before its mark, commit or not.
void PowerCut::cutEverywhere(std::chrono::milliseconds window, std::size_t shard, std::size_t shards)
{
    std::vector<State> states;
    std::vector<powercut::Event> events;
    const std::vector<Step> steps = script();
    run(steps, false, states, events, window);
    ASSERT_FALSE(HasFatalFailure());

    int syncsSeen = 0;
    powercut::Copies copies;
    forEachCut(events, steps, false, window.count() != 0, [&](std::size_t cut, std::size_t finished, std::size_t durable) {
        syncsSeen += cut > 0 && events[cut - 1].kind == 'S';
        if (cut % shards != shard)
            return true;
        const std::string what = "cut after trace event " + std::to_string(cut) + " (step " +
                                 std::to_string(finished) + " done)";
        powercut::writeFolder(dir.path(), powercut::filesAt(copies, start, events, cut, dir.path()));
        std::int32_t rc = open(project, dbfixture::kAppOpen, &hdb);
        EXPECT_EQ(rc, 0) << what;
        if (rc != 0)
            return false;
        handles();
        State now = state();
        EXPECT_TRUE(afterAStep(now, states, durable, finished)) << what << ": not the state after any step since the last durable one";
        expectIndexesAgree(what);
        EXPECT_EQ(ops::CloseDb(hdb), 0) << what;
        hdb = 0;
        for (auto &e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename(), "Home.pjd") << what << ": left in the folder";
        return !HasFailure();
    });
    if (HasFailure())
        return;
    // The trace saw both commits: each syncs the container before its side
    // log, the log, and the container once the blocks are in place.
    EXPECT_GE(syncsSeen, 6);
}

TEST_F(PowerCut, EveryCutLeavesTheDatabaseWholeAndConsistent)
{
    cutEverywhere(std::chrono::milliseconds(0));
}

// Plain edits too are durable once their sync window passed: a cut after
// that keeps each of them, whole.
TEST_F(PowerCut, EveryEditLastsOnceItsSyncWindowPassedEvenCuts)
{
    cutEverywhere(std::chrono::milliseconds(40), 0, 2);
}
TEST_F(PowerCut, EveryEditLastsOnceItsSyncWindowPassedOddCuts)
{
    cutEverywhere(std::chrono::milliseconds(40), 1, 2);
}

// A cut with partial write-back: at each cut point several disks, each
// made of what the syncs made durable plus a random subset (fixed seeds)
// of the 4 KB pages written since. Every one opens at once, reads whole
// (every row and long value), its indexes agree with a scan, takes an
// insert and a delete, and shows the state after some step no older than
// the last one made durable. The walk is split into shards, one test each.
constexpr int kShards = 4;
constexpr int kSamplesPerCut = 3;

class PowerCutPartial : public PowerCut, public ::testing::WithParamInterface<int> {
protected:
    // The same edits, each plain one in a transaction of its own: every step
    // is durable when its commit returns.
    std::vector<Step> transactionScript()
    {
        std::vector<Step> steps = script();
        for (Step &step : steps)
            if (!step.commits)
                step = {true, [this, edit = step.run] {
                            return inTransaction([&] { EXPECT_EQ(edit(), 0); });
                        }};
        return steps;
    }

    // Runs the script in a traced child that notes its files after each
    // step, then opens and checks the disks of this shard's cut points.
    void walk(const std::vector<Step> &steps, std::chrono::milliseconds window = {}, int restartKb = 0)
    {
        std::vector<State> states;
        std::vector<powercut::Event> events;
        run(steps, true, states, events, window, restartKb);
        ASSERT_FALSE(HasFatalFailure());

        int point = 0, checked = 0, failed = 0;
        powercut::Copies copies;
        forEachCut(events, steps, true, false, [&](std::size_t cut, std::size_t finished, std::size_t durable) {
            if (point++ % kShards != GetParam())
                return true;
            failed += powercut::checkPartialDisks(copies, start, events, cut, finished, dir.path(), kSamplesPerCut,
                                                  [&](const std::string &what) {
                                                      ++checked;
                                                      return checkDisk(states, durable, finished, what);
                                                  });
            return failed < 3;
        });
        EXPECT_GT(checked, 0);
    }

    bool checkDisk(const std::vector<State> &states, std::size_t durable, std::size_t finished, const std::string &what)
    {
        const int before = powercut::failuresSoFar();
        if (!openCut(what))
            return false;
        handles();
        const State now = state();
        EXPECT_TRUE(afterAStep(now, states, durable, finished)) << what << ": not the state after any step since the last durable one";
        expectIndexesAgree(what);
        EXPECT_EQ(insert(row(77, u"probe", std::u16string(2000, u'p'), bytes(5, 3000))), 0) << what;
        std::int32_t erased = 0;
        EXPECT_EQ(erase(u"A = 77", &erased), 0) << what;
        EXPECT_EQ(erased, 1) << what;
        EXPECT_EQ(ops::CloseDb(hdb), 0) << what;
        hdb = 0;
        return powercut::failuresSoFar() == before;
    }
};

TEST_P(PowerCutPartial, TransactionsSurvivePartialWriteBack) { walk(transactionScript()); }

// Plain edits reach the disk whole through the container's write-ahead log:
// a cut keeps each call's changes whole or not at all, in order.
TEST_P(PowerCutPartial, PlainEditsSurvivePartialWriteBack) { walk(script()); }

// The same with the log's syncer at work between the steps: it puts the
// logged blocks in place and starts the log again behind the calls (the
// container synced, a new generation whose first group holds the blocks
// not yet in place).
TEST_P(PowerCutPartial, PlainEditsSurvivePartialWriteBackWhileTheSyncerStartsTheLogAgain)
{
    walk(script(), std::chrono::milliseconds(5), 1);
}

// A call that changes many rows (an update that writes a long value for
// each, a delete by a condition) reaches the log as one group, even with
// the log synced between its driver calls: a cut leaves all its rows or none.
TEST_P(PowerCutPartial, AManyRowUpdateOrDeleteIsWholeOrAbsent)
{
    builtRows = 1000;
    walk({{false, [&] { return update(u"A = 2", 2, u"grown", std::u16string(700, u'g'), false); }},
          {false, [&] { return erase(u"A = 3"); }}},
         std::chrono::milliseconds(1));
}

INSTANTIATE_TEST_SUITE_P(Shards, PowerCutPartial, ::testing::Range(0, kShards));

// Closing a database makes every edit made before it durable: a cut at
// once after CloseDb returned keeps them all, and no log is left.
TEST_F(PowerCut, ClosingMakesEveryEditDurable)
{
    build();
    ASSERT_FALSE(HasFatalFailure());
    int status = powercut::runTraced(traces.path(), [&] {
        if (!openInChild())
            return 10;
        if (insert(row(7, u"late", std::u16string(500, u'z'), bytes(4, 60))) != 0 ||
            update(u"A = 2", 3, u"closed", u" too", true) != 0 || erase(u"U = 3", nullptr, ht2) != 0)
            return 12;
        powercut::noteStep(1);
        std::int32_t rc = ops::CloseDb(hdb);
        powercut::noteStep(2);
        return rc == 0 ? 0 : 14;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<powercut::Event> events = powercut::readTrace(traces.path());
    EXPECT_GT(powercut::syncsBetween(events, 1, 2), 0);

    // the disk as the last sync before the close's end left it
    std::size_t closed = 0;
    while (closed < events.size() && !(events[closed].kind == 'M' && events[closed].step == 2))
        ++closed;
    powercut::Copies copies;
    powercut::writeFolder(dir.path(), powercut::filesAt(copies, {{"Home.pjd", pristine}}, events, closed, dir.path()));
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    const Picture rows = picture();
    bool late = false, updated = false;
    for (const auto &[counter, r] : rows) {
        late = late || (r.s == u"late" && r.t == std::u16string(500, u'z') && r.y == bytes(4, 60));
        updated = updated || (r.a == 3 && r.s == u"closed");
    }
    EXPECT_TRUE(late);
    EXPECT_TRUE(updated);
    EXPECT_EQ(scan(ht2, 0).count(3), 0u);
    expectIndexesAgree("after a cut once the close returned");
}

} // namespace
