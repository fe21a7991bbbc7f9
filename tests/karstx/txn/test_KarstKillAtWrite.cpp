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
        ::unsetenv("KARST_KILL_AT_WRITE");
        ::unsetenv("KARST_WRITES_DONE");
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

    // The script in a child, killed before its killAt-th write (0: never);
    // the steps it finished come back through a pipe. Returns the wait status.
    int runChild(long killAt, int *finished, long *writes = nullptr)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            ::setenv("KARST_KILL_AT_WRITE", std::to_string(killAt).c_str(), 1);
            ::setenv("KARST_WRITES_DONE", "0", 1);
            std::int32_t inst = 0, h = 0;
            if (CreateInstance(&inst) != 0)
                ::_exit(10);
            if (ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0)
                ::_exit(11);
            hinst = inst;
            hdb = h;
            handles();
            char done = 1;
            for (auto &step : script()) {
                if (step() != 0 || HasFailure())
                    ::_exit(12);
                if (::write(fds[1], &done, 1) != 1)
                    ::_exit(13);
            }
            if (ops::CloseDb(hdb) != 0)
                ::_exit(14);
            const char *n = std::getenv("KARST_WRITES_DONE");
            std::string text = n ? n : "0";
            if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                ::_exit(13);
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string got;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::size_t steps = 0;
        while (steps < got.size() && got[steps] == 1)
            ++steps;
        *finished = static_cast<int>(steps);
        if (writes)
            *writes = std::atol(got.substr(steps).c_str());
        return status;
    }

    void killAtEveryWrite();
};

void KillAtWrite::killAtEveryWrite()
{
    build();
    // The state after each step, from a run that is not killed.
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    std::vector<State> states{state()};
    for (auto &step : script()) {
        ASSERT_EQ(step(), 0);
        states.push_back(state());
    }
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;

    restore();
    int finished = 0;
    long writes = 0;
    int status = runChild(0, &finished, &writes);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(finished, static_cast<int>(states.size()) - 1);
    ASSERT_GT(writes, 50);

    for (long n = 1; n <= writes; ++n) {
        const std::string what = "killed before write " + std::to_string(n);
        restore();
        status = runChild(n, &finished);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << ": status " << status;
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
        if (HasFailure())
            return;
    }
}

TEST_F(KillAtWrite, EveryKillLeavesTheDatabaseWholeAndConsistent) { killAtEveryWrite(); }

// Still open: killed while the commit's replay writes T2 back after the
// unique-key delete (two kill points), the next opening leaves T1's
// variable-data file unreadable (1277, so every lock of T1 answers 1142).
TEST_F(KillAtWrite, DISABLED_WithAUniqueKeyDeleteInTheTransaction)
{
    uniqueDelete = true;
    killAtEveryWrite();
}

} // namespace
