// A plain edit whose changes the host file refuses (here: beyond the
// process's file size limit) fails with the host's error instead of
// answering success, and the edits before it stay in the file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "RowsFixture.h"
#include "records/KarstResultCodes.h"

namespace {

using namespace rowsfixture;

class WriteFailure : public RowsTest {
protected:
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"A integer, S char(8)");
        ASSERT_EQ(ops::CreateIndex(ht, u"A", u"A", 0), 0);
        for (int i = 1; i <= 20; ++i) {
            const std::string spec = std::to_string(i) + ", 'r'";
            ASSERT_EQ(ops::k_insert(ht, std::u16string(spec.begin(), spec.end()).c_str()), 0);
        }
    }

    std::int32_t updateA(const char16_t *condition, std::int32_t a)
    {
        std::int32_t hub = 0, hexp = 0, n = -1;
        EXPECT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        Variant v = Variant::i4(a);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"A", UPDATE_SET, &v), 0);
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, &n);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc;
    }
    std::int32_t erase(const char16_t *condition)
    {
        std::int32_t hexp = 0, n = -1;
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        std::int32_t rc = ops::DeleteRows(ht, hexp, &n);
        ops::FreeExpression(hexp);
        return rc;
    }

    // Inserts of long values into a fresh indexed table "L" in a child that
    // first applies limit, until an insert fails (with expected, unless 0)
    // or most rows are in; then the child ends without closing. Answers how
    // many inserts were answered, or -1 when the child did not get so far.
    int fillThenCrash(const std::function<void()> &limit, int most, std::int32_t expected)
    {
        std::int32_t hl = 0;
        EXPECT_EQ(ops::CreateTable(hdb, u"L", u"K integer, V longvarchar", 0, &hl), 0);
        EXPECT_EQ(ops::CreateIndex(hl, u"K", u"K", 0), 0);
        EXPECT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        const std::string noted = dir.file("answered");
        pid_t pid = ::fork();
        if (pid == 0) {
            std::int32_t h = 0, hc = 0;
            if (open(project, dbfixture::kAppOpen, &h) != 0 || ops::GetTableHandle(h, u"L", &hc) != 0)
                ::_exit(1);
            limit();
            const std::string value(3000, 'v');
            int answered = 0;
            for (int k = 1; k <= most; ++k) {
                const std::string spec = std::to_string(k) + ", '" + value + "'";
                if (int rc = ops::k_insert(hc, std::u16string(spec.begin(), spec.end()).c_str()); rc != 0) {
                    if (expected != 0 && rc != expected)
                        ::_exit(3);
                    break;
                }
                answered = k;
            }
            std::FILE *f = std::fopen(noted.c_str(), "w");
            std::fprintf(f, "%d", answered);
            std::fclose(f);
            ::_exit(answered < most ? 0 : 2);   // a crash: no close
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        int answered = -1;
        if (std::FILE *f = std::fopen(noted.c_str(), "r")) {
            if (std::fscanf(f, "%d", &answered) != 1)
                answered = -1;
            std::fclose(f);
        }
        return answered;
    }

    // The next opening after such a crash finds every row that was answered
    // inserted and not the one that failed, its index agreeing, and takes new
    // rows.
    void expectAnsweredRowsOnly(int answered)
    {
        ASSERT_GT(answered, 0);
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"L", &ht), 0);
        EXPECT_EQ(count(), answered);
        const std::string all = "K >= 1", failed = "K = " + std::to_string(answered + 1);
        EXPECT_EQ(count(std::u16string(all.begin(), all.end()).c_str()), answered);
        EXPECT_EQ(count(std::u16string(failed.begin(), failed.end()).c_str()), 0);
        EXPECT_EQ(ops::k_insert(ht, u"99999, 'after'"), 0);
        EXPECT_EQ(count(u"K = 99999"), 1);
    }

    // The edit in a child whose file size limit lies below the container's
    // data; the child's exit code is the edit's result (255 when it
    // answered success).
    int refused(const std::function<std::int32_t()> &edit)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit low{};
            ::getrlimit(RLIMIT_FSIZE, &low);
            low.rlim_cur = 16384;
            if (::setrlimit(RLIMIT_FSIZE, &low) != 0)
                ::_exit(254);
            std::int32_t rc = edit();
            ::_exit(rc == 0 ? 255 : rc - 1000);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        return WIFEXITED(status) ? WEXITSTATUS(status) + 1000 : 0;
    }
};

TEST_F(WriteFailure, ARefusedEditFailsWithTheHostsError)
{
    // Some rows on, the parent's log goes through its mapping: the child's
    // edits must still meet the child's own limit.
    for (int extra : {0, 200}) {
        for (int i = 0; i < extra; ++i) {
            const std::string spec = std::to_string(1000 + i) + ", 'm'";
            ASSERT_EQ(ops::k_insert(ht, std::u16string(spec.begin(), spec.end()).c_str()), 0);
        }
        const struct {
            const char *what;
            std::function<std::int32_t()> edit;
        } cases[] = {
            {"insert", [&] { return ops::k_insert(ht, u"99, 'new'"); }},
            {"update", [&] { return updateA(u"A = 3", 33); }},
            {"delete", [&] { return erase(u"A = 4"); }},
        };
        for (const auto &c : cases)
            EXPECT_EQ(refused(c.edit), DBERR_CRT_ENOSPC) << c.what << " after " << extra << " more rows";
    }
    // The parent never lost its own changes: they were in the file already.
    reopen();
    EXPECT_EQ(count(), 220);
    EXPECT_EQ(count(u"A = 3"), 1);
}

// A close whose last writes or syncs fail (a failing disk, a full one)
// says so with its own code instead of success, and the project opens
// whole again afterwards with every edit that returned.
TEST_F(WriteFailure, ACloseThatCannotReachTheDiskSaysSoAndTheProjectOpensWhole)
{
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    // A full disk may already refuse the catalog's last write (once the
    // clock has passed a second, a file's time stamp changes with it): the
    // close then answers the disk's own code and leaves the database open.
    const struct {
        const char *what;
        std::function<void()> fail;
        std::int32_t orElse;
    } cases[] = {
        {"every sync fails", [] { ::setenv("KARST_FAIL_SYNCS", "1", 1); }, DBERR_CLOSE_NOT_DURABLE},
        {"the disk is full", [] {
             ::signal(SIGXFSZ, SIG_IGN);
             rlimit low{};
             ::getrlimit(RLIMIT_FSIZE, &low);
             low.rlim_cur = 16384;
             ::setrlimit(RLIMIT_FSIZE, &low);
         }, DBERR_CRT_ENOSPC},
    };
    int rows = 20, next = 500;
    for (const auto &c : cases) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::int32_t h = 0, t = 0;
            if (open(project, dbfixture::kAppOpen, &h) != 0 || ops::GetTableHandle(h, u"T1", &t) != 0)
                ::_exit(250);
            for (int i = 0; i < 5; ++i) {
                const std::string spec = std::to_string(next + i) + ", 'c'";
                if (ops::k_insert(t, std::u16string(spec.begin(), spec.end()).c_str()) != 0)
                    ::_exit(251);
            }
            c.fail();
            const std::int32_t rc = ops::CloseDb(h);
            ::_exit(rc == 0 ? 255 : rc - 1000);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        const std::int32_t rc = WEXITSTATUS(status) + 1000;
        EXPECT_TRUE(rc == DBERR_CLOSE_NOT_DURABLE || rc == c.orElse) << c.what << ": " << rc;
        rows += 5;
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0) << c.what;
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        EXPECT_EQ(count(), rows) << c.what;
        // the index agrees with the rows
        const std::string probe = "A = " + std::to_string(next + 4);
        EXPECT_EQ(count(std::u16string(probe.begin(), probe.end()).c_str()), 1) << c.what;
        EXPECT_EQ(ops::k_insert(ht, u"900, 'after'"), 0) << c.what;
        ++rows;
        ASSERT_EQ(ops::CloseDb(hdb), 0) << c.what;
        hdb = 0;
        next += 100;
    }
}

// An index made or rebuilt whose pages cannot all reach the file (the
// container may grow no more) fails with a code, and leaves no index that
// disagrees with the rows.
TEST_F(WriteFailure, AnIndexWhosePagesCannotReachTheFileIsNotMade)
{
    for (int i = 0; i < 6000; ++i) {
        const std::string spec = std::to_string(5000 + i) + ", 'w" + std::to_string(i % 997) + "'";
        ASSERT_EQ(ops::k_insert(ht, std::u16string(spec.begin(), spec.end()).c_str()), 0);
    }
    reopen();
    // the file may not grow past its length now: what the index needs beyond
    // the free room inside it cannot be had
    const auto length = std::filesystem::file_size(std::string(project.begin(), project.end()));
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit low{};
        ::getrlimit(RLIMIT_FSIZE, &low);
        low.rlim_cur = length;
        ::setrlimit(RLIMIT_FSIZE, &low);
        ::_exit(ops::CreateIndex(ht, u"S", u"S", 0) == 0 ? 255 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the index was answered made: " << status;
    reopen();
    EXPECT_EQ(count(), 6020);
    EXPECT_EQ(count(u"S = 'w5'"), 7);
    EXPECT_EQ(count(u"A = 9000"), 1);
}

// Until the host lets the file grow no more.
TEST_F(WriteFailure, InsertsUntilTheFileIsFullThenACrashLeaveEveryAnsweredRowAndNoOther)
{
    const int answered = fillThenCrash([this] {
        const auto length = std::filesystem::file_size(std::string(project.begin(), project.end()));
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit low{};
        ::getrlimit(RLIMIT_FSIZE, &low);
        low.rlim_cur = length + (256 << 10);
        ::setrlimit(RLIMIT_FSIZE, &low);
    }, 2000, 0);
    expectAnsweredRowsOnly(answered);
}

// Until the container reaches its own size cap (about 134 MB), with no
// limit of the host's: the index marked while the failed insert ran is
// rebuilt whole at the next writable opening.
TEST_F(WriteFailure, AtTheContainersSizeCapAFailedInsertThenACrashLeaveEveryAnsweredRowAndNoOther)
{
    expectAnsweredRowsOnly(fillThenCrash([] {}, 100000, 1297));
}

} // namespace
