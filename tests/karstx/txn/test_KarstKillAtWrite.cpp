// A process doing the application's plain edits and transactions, killed
// just before its n-th file write for every n: the next opening succeeds at
// once, shows every change that had returned and none half done, every row
// and long value reads, and the indexes agree with a full read of the rows.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TxnFixture.h"
#include "KillAtWrite.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

struct State {
    Picture rows;
    std::map<std::int32_t, std::int32_t> units; // T2's U values
    bool operator==(const State &o) const { return rows == o.rows && units == o.units; }
};

class KillAtWrite : public TxnTest {
protected:
    std::vector<unsigned char> pristine;
    // The first transaction also deletes a row of T2 by its unique key.
    bool uniqueDelete = false;

    void SetUp() override
    {
        TxnTest::SetUp();
        orvo::test::disarmKillAtWrite();
    }

    static std::u16string longText(char16_t c, std::size_t n) { return std::u16string(n, c); }
    static std::vector<std::uint8_t> bytes(std::uint8_t v, std::size_t n) { return std::vector<std::uint8_t>(n, v); }

    std::int32_t updateU(const char16_t *condition, std::int32_t u)
    {
        std::int32_t hub = 0, hexp = 0, n = -1;
        EXPECT_EQ(ops::CreateUpdateBlk(ht2, &hub), 0);
        Variant v = Variant::i4(u);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"U", UPDATE_SET, &v), 0);
        EXPECT_EQ(ops::QuickExpression(ht2, condition, &hexp), 0);
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, &n);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc;
    }
    std::int32_t inTransaction(const std::function<void()> &changes)
    {
        std::int32_t htrans = 0;
        if (std::int32_t rc = ops::StartTransaction(hdb, u"edit", &htrans))
            return rc;
        changes();
        return ops::Commit(htrans);
    }

    // The fixed script: each step is one call of the application's kind.
    std::vector<std::function<std::int32_t()>> script()
    {
        return {
            [&] { return insert(row(1, u"n1", longText(u'a', 300), bytes(7, 200))); },
            [&] { return update(u"A = 1", 7, u"moved", u"short", false); },
            [&] { return update(u"A = 2", 2, u"grown", longText(u'g', 700), false); },
            [&] { return updateBinary(u"A = 4", bytes(9, 900)); },
            [&] { return erase(u"A = 3"); },
            [&] { return insertU(50); },
            [&] {
                return inTransaction([&] {
                    EXPECT_EQ(insert(row(11, u"t1", longText(u't', 100), bytes(1, 80))), 0);
                    EXPECT_EQ(update(u"A = 4", 8, u"t2", u" more", true), 0);
                    if (uniqueDelete) {
                        EXPECT_EQ(erase(u"U = 2", nullptr, ht2), 0);
                    }
                    EXPECT_EQ(insertU(60), 0);
                });
            },
            [&] { return updateU(u"U = 1", 70); },
            [&] { return inTransaction([&] { EXPECT_EQ(update(u"A = 0", 9, u"three", u"", false), 0); }); },
            [&] { return erase(u"K = 1"); },
            [&] { return insert(row(0, u"last", u"", bytes(3, 3))); },
        };
    }

    void build()
    {
        makeTables();
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(insert(row(i % 5, u"r" + number(i), u"text of row " + number(i), bytes(std::uint8_t(i), 30))), 0);
        for (int u = 1; u <= 3; ++u)
            ASSERT_EQ(insertU(u), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(path("Home.pjd"));
    }
    void restore()
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        std::ofstream out(path("Home.pjd"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(pristine.data()), static_cast<std::streamsize>(pristine.size()));
    }
    State state() { return State{picture(), scan(ht2, 0)}; }

    // Each index (T1's K and A, T2's unique U) finds by an exact condition
    // the rows a full read finds, for every value present and one absent.
    void expectIndexesMatchRows(const std::string &what)
    {
        for (const Index &x : indexedColumns()) {
            std::map<std::int32_t, std::int32_t> rows = scan(x.table, x.number);
            rows.emplace(-7, 0);
            for (auto [value, expected] : rows) {
                std::u16string condition = std::u16string(x.column) + u" = " + number(value);
                EXPECT_EQ(countIn(x.table, condition.c_str()), expected)
                    << what << ": " << std::string(condition.begin(), condition.end());
            }
            std::u16string all = std::u16string(x.column) + u" >= 0"; // every value of the script is 0 or more
            std::int32_t live = 0;
            for (auto [value, n] : rows)
                live += n;
            EXPECT_EQ(countIn(x.table, all.c_str()), live) << what << ": every row through the index";
        }
    }

    // In a child: the kill armed before its killAt-th write (0: never), an
    // instance made and the database opened; a failure ends the child.
    void openArmed(long killAt)
    {
        orvo::test::armKillAtWrite(killAt);
        std::int32_t inst = 0, h = 0;
        if (CreateInstance(&inst) != 0)
            ::_exit(10);
        if (ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0)
            ::_exit(11);
        hinst = inst;
        hdb = h;
    }

    // The script in a child, killed before its killAt-th write (0: never);
    // the steps it finished, with the count of writes after each, come back
    // through a pipe, and the count of all writes when it was not killed.
    // Returns the wait status.
    int runChild(long killAt, int *finished, long *writes = nullptr, std::vector<long> *stepWrites = nullptr)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            openArmed(killAt);
            handles();
            auto report = [&](char tag) {
                const char *n = std::getenv("KARST_WRITES_DONE");
                std::string line = tag + std::string(n ? n : "0") + "\n";
                if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(13);
            };
            for (auto &step : script()) {
                if (step() != 0 || HasFailure())
                    ::_exit(12);
                report('s');
            }
            if (ops::CloseDb(hdb) != 0)
                ::_exit(14);
            report('e');
            ::_exit(0);
        }
        ::close(fds[1]);
        int status = 0;
        const std::string got = txnfixture::readReport(fds[0], pid, &status);
        *finished = 0;
        for (std::size_t at = 0, eol; (eol = got.find('\n', at)) != std::string::npos; at = eol + 1) {
            long count = std::atol(got.substr(at + 1, eol - at - 1).c_str());
            if (got[at] == 's') {
                ++*finished;
                if (stepWrites)
                    stepWrites->push_back(count);
            } else if (writes) {
                *writes = count;
            }
        }
        return status;
    }

    // Opens the database in a child killed before its killAt-th write (0:
    // never); returns the wait status.
    int openInChild(long killAt)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            openArmed(killAt);
            ::_exit(ops::CloseDb(hdb) == 0 ? 0 : 14);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    std::map<std::string, std::vector<unsigned char>> folderFiles()
    {
        std::map<std::string, std::vector<unsigned char>> files;
        for (auto &e : fs::directory_iterator(dir.path()))
            files[e.path().filename().string()] = dbfixture::fileBytes(e.path().string());
        return files;
    }
    void putFolder(const std::map<std::string, std::vector<unsigned char>> &files)
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (auto &[name, bytes] : files) {
            std::ofstream out(dir.path() / name, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }

    // Killed, or (a kill point near the end) done without it: the count of
    // writes varies a little from run to run (a time stamp that moves on to
    // the next second is written once more).
    bool killedOrFinished(int status, int finished) const
    {
        if (WIFSIGNALED(status))
            return WTERMSIG(status) == SIGKILL;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::size_t(finished) + 1 == states.size();
    }

    std::vector<State> states;
    std::vector<long> stepWrites; // of the run not killed: the writes done after each step
    long prepare();
    void expectWholeAfterKill(const std::string &what, int finished);
    void killAtEveryWrite(int shard, int shards);
};

// The long walks go in shards, one test each, which CTest runs side by side.
class KillAtWriteShard : public KillAtWrite, public ::testing::WithParamInterface<int> {};
constexpr int kKillShards = 4;

// The state after each step, from a run that is not killed; then the
// number of writes of the whole script, from a child that is not killed.
long KillAtWrite::prepare()
{
    build();
    if (HasFatalFailure())
        return 0;
    EXPECT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    states = {state()};
    for (auto &step : script()) {
        EXPECT_EQ(step(), 0);
        states.push_back(state());
    }
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;

    restore();
    int finished = 0;
    long writes = 0;
    int status = runChild(0, &finished, &writes, &stepWrites);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(finished, static_cast<int>(states.size()) - 1);
    EXPECT_GT(writes, 50);
    return HasFailure() ? 0 : writes;
}

// Opens the database after a kill, once the script had finished some steps:
// the opening succeeds, shows the state after those steps or after the next
// one, the indexes agree with the rows, and nothing but the database stays.
void KillAtWrite::expectWholeAfterKill(const std::string &what, int finished)
{
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0) << what;
    handles();
    State now = state();
    bool before = now == states[std::size_t(finished)];
    bool after = std::size_t(finished) + 1 < states.size() && now == states[std::size_t(finished) + 1];
    EXPECT_TRUE(before || after) << what << ": neither the state after step " << finished << " nor the next";
    expectIndexesMatchRows(what);
    ASSERT_EQ(ops::CloseDb(hdb), 0) << what;
    hdb = 0;
    for (auto &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "Home.pjd") << what << ": left in the folder";
}

void KillAtWrite::killAtEveryWrite(int shard, int shards)
{
    const long writes = prepare();
    for (long n = 1 + shard; n <= writes; n += shards) {
        const std::string what = "killed before write " + std::to_string(n);
        restore();
        int finished = 0;
        int status = runChild(n, &finished);
        ASSERT_TRUE(killedOrFinished(status, finished)) << what << ": status " << status;
        expectWholeAfterKill(what, finished);
        if (HasFailure())
            return;
    }
}

TEST_P(KillAtWriteShard, EveryKillLeavesTheDatabaseWholeAndConsistent) { killAtEveryWrite(GetParam(), kKillShards); }

// Killed between the replay's deleted mark and T2's header write, the undo
// at the next opening brings the row back over a header that still counts
// it live: the table must stay readable.
TEST_P(KillAtWriteShard, WithAUniqueKeyDeleteInTheTransaction)
{
    uniqueDelete = true;
    killAtEveryWrite(GetParam(), kKillShards);
}

// A commit cut off half way is undone by the next opening; that opening,
// killed before any of its own writes, leaves the database for the one after
// it to recover just as well. Every recovery write is tried after two kill
// points inside each transaction's commit (all of them would take the
// better part of an hour).
TEST_P(KillAtWriteShard, AKilledRecoveryIsRecoveredByTheNextOpening)
{
    uniqueDelete = true;
    prepare();
    ASSERT_FALSE(HasFailure());
    long recoveries = 0;
    int point = 0; // each shard takes one kill point
    for (std::size_t transaction : {std::size_t(6), std::size_t(8)}) { // the script's two transactions
        ASSERT_LT(transaction, stepWrites.size());
        const long first = stepWrites[transaction - 1] + 1, last = stepWrites[transaction];
        for (long n : {first + (last - first) / 3, first + 2 * (last - first) / 3}) {
            if (point++ % kKillShards != GetParam())
                continue;
            restore();
            int finished = 0;
            int status = runChild(n, &finished);
            ASSERT_TRUE(killedOrFinished(status, finished)) << "killed before write " << n << ": status " << status;
            if (!fs::exists(dir.path() / "tru.tlg"))
                continue; // nothing to undo
            const auto killed = folderFiles();
            for (long m = 1;; ++m) {
                const std::string what = "killed before write " + std::to_string(n) +
                                         ", its recovery before write " + std::to_string(m);
                putFolder(killed);
                status = openInChild(m);
                if (WIFEXITED(status)) {
                    ASSERT_EQ(WEXITSTATUS(status), 0) << what;
                    break;
                }
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << ": status " << status;
                ++recoveries;
                expectWholeAfterKill(what, finished);
                if (HasFailure())
                    return;
            }
        }
    }
    EXPECT_GT(recoveries, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, KillAtWriteShard, ::testing::Range(0, kKillShards));

} // namespace
