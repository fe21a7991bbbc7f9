// A commit killed at any of its steps: when the database is opened again,
// every row is either wholly as before the transaction or wholly as after.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TxnFixture.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/txn/KarstTxnInternal.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

std::uint32_t gKillAt = 0;
std::uint32_t gSteps = 0;
TableHandle *gDamaged = nullptr;

// The keys of T1's fifth row (K 5, A 4, a row no change touches) leave
// their indexes while the row stays, and that reaches the file: what a
// crash between a row write and its key writes leaves behind.
void damageIndexes(TableHandle *t)
{
    ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    std::vector<unsigned char> row(std::size_t(t->rowBufferWidth) + 16);
    EXPECT_EQ(ReadTableRow(t, 5, row.data()), 0);
    for (std::uint32_t c : {0u, 1u})
        EXPECT_EQ(RemoveColumnKey(t, &t->columns[c], row.data(), 5), 0);
    EXPECT_EQ(txn::flushTable(t), 0);
    EXPECT_EQ(txn::syncDatabase(t->database), 0);
    UnlockPhysicalTable(t);
}

void killAtStep(std::uint32_t step)
{
    gSteps = step;
    if (gKillAt && step == gKillAt) {
        if (gDamaged)
            damageIndexes(gDamaged);
        ::raise(SIGKILL);
    }
}

class CommitCrash : public TxnTest {
protected:
    std::vector<unsigned char> pristine;
    Picture before, after;
    std::int32_t uBefore = 0, uAfter = 0;

    // The transaction every run commits: inserts, updates of long and
    // indexed columns, deletes, the last record deleted and its slot
    // taken again, and a row changed after its insertion.
    void changes()
    {
        ASSERT_EQ(update(u"A = 1", 9, u"one", u" appended", true), 0);
        ASSERT_EQ(updateBinary(u"A = 2", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}), 0);
        ASSERT_EQ(erase(u"A = 3"), 0);
        ASSERT_EQ(erase(u"K = 10"), 0);
        ASSERT_EQ(insert(row(5, u"new1", u"inserted text", {1, 2})), 0);
        ASSERT_EQ(insert(row(6, u"new2", u"", {})), 0);
        ASSERT_EQ(update(u"A = 6", 7, u"new2b", u"set later", false), 0);
        ASSERT_EQ(insertU(100), 0);
        ASSERT_EQ(erase(u"U = 1", nullptr, ht2), 0);
    }

    void build()
    {
        makeTables();
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(insert(row(i % 5, u"r" + number(i), u"text of row " + number(i), {std::uint8_t(i), 0, 1})), 0);
        for (int u = 1; u <= 3; ++u)
            ASSERT_EQ(insertU(u), 0);
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        pristine = dbfixture::fileBytes(dbfixture::DbTest::path("Home.pjd"));
    }

    // Back to the state before the transaction, with nothing else in the folder.
    void restore()
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        std::ofstream out(DbTest::path("Home.pjd"), std::ios::binary);
        out.write(reinterpret_cast<const char *>(pristine.data()), static_cast<std::streamsize>(pristine.size()));
    }

    // As the application does before it opens a project: access files of
    // a process that is gone are removed.
    void removeAccessFiles()
    {
        for (auto &e : fs::directory_iterator(dir.path()))
            if (e.path().extension() == ".daf")
                fs::remove(e.path());
    }
    void openAgain()
    {
        removeAccessFiles();
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        handles();
    }
    void closeDb()
    {
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
    }

    // In a child process: open, journal the changes, commit (killed at step
    // killAt of the commit, or at step killAt of the opening's recovery when
    // inRecovery is set). Returns the child's wait status.
    int runChild(std::uint32_t killAt, bool inRecovery, bool damage = false)
    {
        removeAccessFiles();
        pid_t pid = ::fork();
        if (pid == 0) {
            std::int32_t inst = 0, h = 0, htrans = 0;
            if (CreateInstance(&inst) != 0)
                ::_exit(10);
            gKillAt = killAt;
            if (inRecovery)
                SetCommitStepHook(&killAtStep);
            if (ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0)
                ::_exit(11);
            if (inRecovery)
                ::_exit(0);
            hinst = inst;
            hdb = h;
            handles();
            if (damage)
                gDamaged = table();
            if (ops::StartTransaction(hdb, u"crash", &htrans) != 0)
                ::_exit(12);
            changes();
            if (HasFailure())
                ::_exit(13);
            SetCommitStepHook(&killAtStep);
            std::int32_t rc = ops::Commit(htrans);
            ::_exit(rc == 0 ? 0 : 14);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    void expectWhole(const std::string &what)
    {
        openAgain();
        Picture now = picture();
        std::int32_t u = countU();
        bool isBefore = now == before && u == uBefore, isAfter = now == after && u == uAfter;
        EXPECT_TRUE(isBefore || isAfter) << what << ": the rows are neither all before nor all after";
        expectIndexesAgree(what);
        EXPECT_EQ(countIn(ht2, u"U = 100"), isAfter ? 1 : 0) << what;
        for (auto &e : fs::directory_iterator(dir.path())) {
            std::string ext = e.path().extension().string();
            EXPECT_TRUE(ext != ".tlg" && ext != ".ipt") << what << ": " << e.path().filename() << " is left";
        }
        EXPECT_EQ(DbFileExists(db(), CommitMarkerPath(db()).c_str(), 0), -1) << what;
        closeDb();
    }
};

TEST_F(CommitCrash, EveryRowIsWhollyBeforeOrAfter)
{
    build();
    // The pictures before and after, and the number of steps, from a run
    // that is not killed.
    openAgain();
    before = picture();
    uBefore = countU();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"crash", &htrans), 0);
    changes();
    gKillAt = 0;
    SetCommitStepHook(&killAtStep);
    ASSERT_EQ(ops::Commit(htrans), 0);
    SetCommitStepHook(nullptr);
    const std::uint32_t steps = gSteps;
    after = picture();
    uAfter = countU();
    ASSERT_NE(after, before);
    closeDb();
    ASSERT_GT(steps, 10u);

    for (std::uint32_t k = 1; k <= steps; ++k) {
        restore();
        int status = runChild(k, false);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << k << " status " << status;
        expectWhole("killed at step " + std::to_string(k));
        if (HasFailure())
            return;
    }
    restore();
    ASSERT_EQ(runChild(0, false), 0);
    expectWhole("not killed");
}

// The undoing at the opening is itself killed at each of its steps: the
// next opening finishes it.
TEST_F(CommitCrash, InterruptedRecoveryIsFinishedLater)
{
    build();
    openAgain();
    before = picture();
    uBefore = countU();
    closeDb();
    after = before; // never reached here: every commit below is killed mid-way
    uAfter = -1;
    // Killed while the replay runs: each later opening has rows to put back.
    const std::uint32_t commitSteps[] = {12, 20};
    for (std::uint32_t k : commitSteps) {
        bool finished = false;
        for (std::uint32_t j = 1; j < 40 && !finished; ++j) {
            restore();
            int status = runChild(k, false);
            ASSERT_TRUE(WIFSIGNALED(status)) << k;
            status = runChild(j, true);
            finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
            expectWhole("commit killed at " + std::to_string(k) + ", recovery at " + std::to_string(j));
            if (HasFailure())
                return;
        }
        EXPECT_TRUE(finished) << "a recovery after the commit killed at " << k << " outlasts every kill";
    }
}

// The undo file moves with the project: an opening in the new folder finds
// it beside the database. Without it the database is not opened at all.
TEST_F(CommitCrash, UndoFileIsLookedForBesideTheDatabase)
{
    build();
    openAgain();
    before = picture();
    uBefore = countU();
    closeDb();
    after = before;
    uAfter = -1;
    restore();
    int status = runChild(14, false);
    ASSERT_TRUE(WIFSIGNALED(status));
    TempDir moved;
    for (auto &e : fs::directory_iterator(dir.path()))
        if (e.path().extension() != ".daf")
            fs::copy_file(e.path(), moved.path() / e.path().filename());
    fs::remove(dir.path() / "tru.tlg"); // only the moved copy has it now
    std::u16string original = project;
    project = dbfixture::u16((moved.path() / "Home.pjd").string());
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    EXPECT_EQ(picture(), before);
    expectIndexesAgree();
    closeDb();

    // Back in the first folder, the same crash without its undo file: the
    // commit's changes were all held when it stopped, so nothing of it is
    // in the file and there is nothing to undo.
    project = original;
    removeAccessFiles();
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    EXPECT_EQ(picture(), before);
    expectIndexesAgree();
    closeDb();
}

// Keys lost from two indexes of a touched table while a commit's replay
// runs are there again once the opening has undone the commit. The same
// damage without a commit to undo stays, which shows the check sees it.
TEST_F(CommitCrash, RecoveryRebuildsTheIndexesOfTheTouchedTables)
{
    build();
    openAgain();
    before = picture();
    closeDb();

    restore();
    openAgain();
    damageIndexes(table());
    closeDb();
    openAgain();
    EXPECT_EQ(count(u"K = 5"), 0);
    EXPECT_EQ(count(u"A = 4"), 1);
    closeDb();

    // Killed early and late in the replay (from the run of the first test).
    for (std::uint32_t k : {8u, 20u}) {
        restore();
        int status = runChild(k, false, true);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << k;
        openAgain();
        EXPECT_EQ(picture(), before) << "killed at step " << k << ": the commit is undone";
        expectIndexesAgree("killed at step " + std::to_string(k));
        EXPECT_EQ(count(u"K = 5"), 1);
        EXPECT_EQ(count(u"A = 4"), 2);
        closeDb();
    }
}

} // namespace
