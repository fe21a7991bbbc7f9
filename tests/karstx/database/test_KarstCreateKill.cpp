// A process making a table and its index in a freshly opened project, then
// closing it, killed just before its n-th file write for every n: the next
// opening succeeds, the table is there whole (with its index once the
// index's call had returned) or not at all, and a table that is missing
// can be made again; a table that is there takes rows and finds them
// through its index.
#include "DbFixture.h"
#include "KillAtWrite.h"
#include "karstx/core/interface/KarstTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace karstx;
using namespace dbfixture;
namespace fs = std::filesystem;

namespace {

class CreateKill : public DbTest {
protected:
    std::u16string project;
    std::map<std::string, std::vector<unsigned char>> pristine;

    void SetUp() override
    {
        DbTest::SetUp();
        orvo::test::disarmKillAtWrite();
        project = makeProject();
        for (auto &e : fs::directory_iterator(dir.path()))
            pristine[e.path().filename().string()] = fileBytes(e.path().string());
    }
    void TearDown() override
    {
        orvo::test::disarmKillAtWrite();
        DbTest::TearDown();
    }
    void restore()
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (auto &[name, bytes] : pristine) {
            std::ofstream out(dir.path() / name, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }

    static std::int32_t makeTable(std::int32_t hdb, std::int32_t *ht)
    {
        return ops::CreateTable(hdb, u"T1", u"K counter, D dword, C char(20), N numeric(10:2), T date", 0, ht);
    }
    static std::int32_t insertD(std::int32_t ht, std::int32_t d)
    {
        std::int32_t hds = 0;
        if (std::int32_t rc = ops::CreateDS(ht, &hds))
            return rc;
        orvo::com::Variant v = orvo::com::Variant::i4(d);
        std::int32_t rc = ops::SetDSColumn(hds, u"D", &v);
        if (!rc)
            rc = ops::InsertRow(hds);
        ops::FreeDS(hds);
        return rc;
    }
    static std::int32_t countWhere(std::int32_t ht, const char16_t *condition)
    {
        std::int32_t hexp = 0, n = -1;
        if (ops::QuickExpression(ht, condition, &hexp) != 0)
            return -1;
        if (ops::GetTableRowCount(ht, hexp, &n) != 0)
            n = -1;
        ops::FreeExpression(hexp);
        return n;
    }
    static bool hasIndexD(std::int32_t ht)
    {
        std::int32_t count = 0, henum = 0;
        if (ops::EnumTableIndices(ht, &count, &henum) != 0)
            return false;
        bool found = false;
        for (std::int32_t i = 0; i < count; ++i) {
            ops::IndexInfo info{};
            if (ops::GetEnumIndex(henum, i, &info) == 0 && std::u16string(info.name) == u"T1D")
                found = true;
        }
        ops::FreeEnumHandle(henum);
        return found;
    }

    // The work in a child killed before its killAt-th write (0: never); the
    // count of writes after each call comes back through a pipe. Returns
    // the wait status.
    int runChild(long killAt, std::vector<long> *after)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            orvo::test::armKillAtWrite(killAt);
            auto report = [&] {
                const char *n = std::getenv("KARST_WRITES_DONE");
                std::string line = std::string(n ? n : "0") + "\n";
                if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    ::_exit(13);
            };
            std::int32_t inst = 0, hdb = 0, ht = 0;
            if (CreateInstance(&inst) != 0 ||
                ops::OpenDb(inst, project.c_str(), kAppOpen, u"Orvo", u"", u"", nullptr, &hdb) != 0)
                ::_exit(10);
            report();
            if (makeTable(hdb, &ht) != 0)
                ::_exit(11);
            report();
            if (ops::CreateIndex(ht, u"T1D", u"D", 0) != 0)
                ::_exit(12);
            report();
            if (ops::CloseDb(hdb) != 0)
                ::_exit(14);
            report();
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
        after->clear();
        for (std::size_t at = 0, eol; (eol = got.find('\n', at)) != std::string::npos; at = eol + 1)
            after->push_back(std::atol(got.substr(at, eol - at).c_str()));
        return status;
    }

    // What a kill before write n left, after `returned` of the child's calls
    // had returned (each reports before its next write, so the count is
    // exact however the time stamps fell): opened, T1 whole or absent
    // (present once its call had returned, with its index once that call
    // had), rows found through the index, and the project still sound when
    // reopened.
    void expectSound(long n, std::size_t returned)
    {
        const std::string what = "killed before write " + std::to_string(n);
        std::int32_t hdb = 0, ht = 0;
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0) << what;
        const bool present = ops::GetTableHandle(hdb, u"T1", &ht) == 0;
        if (returned >= 2)
            EXPECT_TRUE(present) << what << ": the table's call had returned";
        if (!present) {
            EXPECT_EQ(makeTable(hdb, &ht), 0) << what << ": made again";
        }
        const bool indexed = hasIndexD(ht);
        if (returned >= 3)
            EXPECT_TRUE(indexed) << what << ": the index's call had returned";
        if (!indexed) {
            EXPECT_EQ(ops::CreateIndex(ht, u"T1D", u"D", 0), 0) << what << ": index made again";
        }
        EXPECT_EQ(countWhere(ht, u"D >= 0"), 0) << what;
        for (std::int32_t d : {7, 3, 7})
            EXPECT_EQ(insertD(ht, d), 0) << what;
        EXPECT_EQ(countWhere(ht, u"D = 7"), 2) << what;
        EXPECT_EQ(countWhere(ht, u"D = 3"), 1) << what;
        EXPECT_EQ(countWhere(ht, u"K >= 0"), 3) << what;
        EXPECT_EQ(ops::CloseDb(hdb), 0) << what;
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0) << what << ": opened again";
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0) << what;
        EXPECT_EQ(countWhere(ht, u"D = 7"), 2) << what << ": opened again";
        EXPECT_EQ(countWhere(ht, u"K >= 0"), 3) << what << ": opened again";
        EXPECT_EQ(ops::CloseDb(hdb), 0) << what;
    }
};

TEST_F(CreateKill, KillBeforeAnyWriteOfCreateAndCloseLeavesTheProjectSound)
{
    std::vector<long> calls;
    int status = runChild(0, &calls);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(calls.size(), 4u);
    // the open, the table, its index and the close each write something
    ASSERT_LT(calls[0], calls[1]);
    ASSERT_LT(calls[1], calls[2]);
    ASSERT_LE(calls[2], calls[3]);
    const long from = calls[0] + 1, to = calls[3];
    for (long n = from; n <= to; ++n) {
        restore();
        std::vector<long> got;
        status = runChild(n, &got);
        // a time stamp that moves on to the next second is written once
        // more or less, so a kill point near the end may find the work done
        SCOPED_TRACE("writes after open, table, index, close: " + std::to_string(calls[0]) + " " +
                     std::to_string(calls[1]) + " " + std::to_string(calls[2]) + " " + std::to_string(calls[3]));
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got.size() == 4;
        ASSERT_TRUE(killed || (finished && n + 2 >= to)) << "write " << n << ": " << status;
        expectSound(killed ? n : to + 1, killed ? got.size() : 4);
        if (HasFatalFailure())
            return;
    }
    // and the work done whole
    restore();
    status = runChild(0, &calls);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectSound(calls[3] + 1, calls.size());
}

} // namespace
