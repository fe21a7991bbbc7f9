// Transactions: start, commit and rollback through the interface, the rows
// the tables hold before and after, and the undoing of a failed replay.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "TxnFixture.h"

using namespace txnfixture;
namespace fs = std::filesystem;

namespace {

class Transactions : public TxnTest {
protected:
    void SetUp() override
    {
        TxnTest::SetUp();
        makeTables();
    }
    std::vector<std::string> filesLike(const std::string &prefix, const std::string &ext)
    {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            if (n.rfind(prefix, 0) == 0 && e.path().extension() == ext)
                out.push_back(n);
        }
        return out;
    }
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(insert(row(i % 12, u"r" + number(i), u"long text of row " + number(i),
                                 {std::uint8_t(i), std::uint8_t(i * 7), 3})),
                      0);
    }
};

TEST_F(Transactions, ChangesReachTheTablesOnlyAtCommit)
{
    fill(6);
    Picture before = picture();
    std::int32_t htrans = 0, n = -1;
    ASSERT_EQ(ops::StartTransaction(hdb, u"work", &htrans), 0);
    ASSERT_NE(htrans, 0);
    EXPECT_EQ(insert(row(11, u"new", u"fresh", {9})), 0);
    EXPECT_EQ(update(u"A = 1", 5, u"upd", u" more", true, &n), 0);
    EXPECT_EQ(n, 0); // counted only when the rows change
    EXPECT_EQ(erase(u"A = 2", &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(picture(), before) << "the tables are untouched while the transaction runs";
    ASSERT_EQ(ops::Commit(htrans), 0);

    Picture after = before;
    for (auto &[k, r] : after)
        if (r.a == 1) {
            r.a = 5;
            r.s = u"upd";
            r.t += u" more";
        }
    std::erase_if(after, [](auto &kv) { return kv.second.a == 2; });
    after[7] = row(11, u"new", u"fresh", {9});
    EXPECT_EQ(picture(), after);
    expectIndexAgrees(after);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    EXPECT_TRUE(filesLike("tr", ".ipt").empty());
    reopen();
    EXPECT_EQ(picture(), after);
}

TEST_F(Transactions, RollbackLeavesEverythingAsItWas)
{
    fill(6);
    Picture before = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"undo me", &htrans), 0);
    EXPECT_EQ(filesLike("tr", ".tlg"), std::vector<std::string>{"tr.tlg"});
    EXPECT_EQ(insert(row(3, u"x", u"y", {1})), 0);
    EXPECT_EQ(erase(u"A = 0"), 0);
    ASSERT_EQ(ops::Rollback(htrans), 0);
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    // The handle is spent.
    EXPECT_EQ(ops::Commit(htrans), DBERR_INVALID_HTRANS);
    EXPECT_EQ(ops::Rollback(htrans), DBERR_INVALID_HTRANS);
    // The database takes a new transaction.
    ASSERT_EQ(ops::StartTransaction(hdb, u"again", &htrans), 0);
    EXPECT_EQ(ops::Commit(htrans), 0);
}

TEST_F(Transactions, ArgumentAndStateChecks)
{
    std::int32_t htrans = 0, other = 0;
    EXPECT_EQ(ops::StartTransaction(hdb, u"t", nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::StartTransaction(0, u"t", &htrans), DBERR_NULL_HDB);
    EXPECT_EQ(ops::StartTransaction(hdb, nullptr, &htrans), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::StartTransaction(ht, u"t", &htrans), DBERR_INVALID_HDB);
    EXPECT_EQ(ops::Commit(0), DBERR_INVALID_HTRANS);
    EXPECT_EQ(ops::Rollback(hdb), DBERR_INVALID_HTRANS);
    ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
    EXPECT_EQ(ops::StartTransaction(hdb, u"t2", &other), DBERR_NESTED_TRANS);
    EXPECT_EQ(other, 0);
    // Rollback needs the update right; the transaction stays open.
    db()->securityFlags &= ~DBSF_UPDATE_DATA;
    EXPECT_EQ(ops::Rollback(htrans), DBERR_NOT_PERMITTED);
    std::int32_t active = 0;
    EXPECT_EQ(ops::ActiveTransaction(hdb, &active), 0);
    EXPECT_EQ(active, htrans);
    db()->securityFlags |= DBSF_UPDATE_DATA;
    EXPECT_EQ(ops::Rollback(htrans), 0);
    EXPECT_EQ(ops::ActiveTransaction(hdb, &active), 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(ops::ActiveTransaction(0, &active), DBERR_NULL_HDB);
    EXPECT_EQ(ops::ActiveTransaction(hdb, nullptr), DBERR_NULL_PTR_PARAM);
    db()->securityFlags &= ~(DBSF_INSERT_DATA | DBSF_UPDATE_DATA | DBSF_DELETE_DATA);
    EXPECT_EQ(ops::StartTransaction(hdb, u"t", &htrans), DBERR_NOT_PERMITTED);
}

TEST_F(Transactions, ReadOnlyDatabaseRefusesTransactions)
{
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    ASSERT_EQ(open(project, 0x2000 | OPEN_READONLY, &hdb), 0);
    std::int32_t htrans = -1;
    EXPECT_EQ(ops::StartTransaction(hdb, u"t", &htrans), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(htrans, 0);
}

TEST_F(Transactions, CloseDbRollsBackThenCloses)
{
    fill(4);
    Picture before = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
    EXPECT_EQ(insert(row(1, u"gone", u"", {})), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    EXPECT_NE(ops::CloseDb(hdb), 0) << "the handle is closed";
    EXPECT_EQ(ops::Commit(htrans), DBERR_INVALID_HTRANS);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    EXPECT_EQ(picture(), before);
}

TEST_F(Transactions, ShutdownRollsBackOpenTransactions)
{
    fill(2);
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
    EXPECT_EQ(insert(row(1, u"gone", u"", {})), 0);
    EXPECT_EQ(ShutdownInstance(hinst), 0);
    hdb = 0;
    ASSERT_EQ(CreateInstance(&hinst), 0);
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    handles();
    EXPECT_EQ(picture().size(), 2u);
}

TEST_F(Transactions, SecondDatabaseInTheSameFolderGetsTheNextJournalName)
{
    std::u16string second = makeProject("Dome.pjd");
    std::int32_t hdb2 = 0, t1 = 0, t2 = 0;
    ASSERT_EQ(open(second, dbfixture::kAppOpen, &hdb2), 0);
    ASSERT_EQ(ops::StartTransaction(hdb, u"one", &t1), 0);
    ASSERT_EQ(ops::StartTransaction(hdb2, u"two", &t2), 0);
    auto *t = static_cast<TransactionHandle *>(handleRecord(t2));
    EXPECT_EQ(fs::path(std::u16string(t->journalPath)).filename().string(), "tr2.tlg");
    static fs::path seen, looked;
    seen.clear();
    looked = dir.path();
    SetCommitStepHook([](std::uint32_t) {
        for (auto &e : fs::directory_iterator(looked))
            if (e.path().extension() == ".ipt")
                seen = e.path().filename();
    });
    EXPECT_EQ(ops::Commit(t2), 0);
    SetCommitStepHook(nullptr);
    EXPECT_EQ(seen.string(), "tr2.ipt");
    EXPECT_EQ(ops::Commit(t1), 0);
    ops::CloseDb(hdb2);
}

// A replay that fails at a later record leaves the earlier ones reversed:
// inserted rows deleted, deleted rows back with their long values, updated
// rows with their before values and keys.
TEST_F(Transactions, FailedReplayIsUndone)
{
    fill(8);
    ASSERT_EQ(insertU(1), 0);
    Picture before = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"fails", &htrans), 0);
    EXPECT_EQ(update(u"A = 1", 4, u"u", u"changed", false), 0);
    EXPECT_EQ(updateBinary(u"A = 4", {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
    EXPECT_EQ(erase(u"A = 3"), 0);
    EXPECT_EQ(erase(u"K = 8"), 0); // the last record: its slot is given up
    EXPECT_EQ(insert(row(6, u"i1", u"inserted", {7})), 0);
    EXPECT_EQ(insert(row(7, u"i2", u"", {})), 0);
    EXPECT_EQ(insertU(2), 0);
    EXPECT_EQ(insertU(1), 0); // the unique key is taken: the replay fails here
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    Picture now = picture();
    EXPECT_EQ(now, before);
    expectIndexAgrees(before);
    EXPECT_EQ(countU(), 1);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    EXPECT_TRUE(filesLike("tr", ".ipt").empty());
    // The same changes without the failing row commit.
    ASSERT_EQ(ops::StartTransaction(hdb, u"works", &htrans), 0);
    EXPECT_EQ(erase(u"A = 3"), 0);
    EXPECT_EQ(ops::Commit(htrans), 0);
    std::erase_if(before, [](auto &kv) { return kv.second.a == 3; });
    EXPECT_EQ(picture(), before);
    reopen();
    EXPECT_EQ(picture(), before);
}

// An undo record that cannot be written fails the replay before its row is
// rewritten: the row keeps its values, and every index still finds it.
TEST_F(Transactions, UnwritableUndoRecordLeavesTheRowAndItsKeys)
{
    fill(6);
    Picture before = picture();
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
    EXPECT_EQ(update(u"A = 1", 5, u"u", u"x", false), 0);
    static TransactionHandle *running;
    running = static_cast<TransactionHandle *>(handleRecord(htrans));
    SetCommitStepHook([](std::uint32_t) {
        // Once the journal is closed for the replay, the undo file turns read-only.
        if (!running || running->journalFile >= 0 || running->undoFile < 0)
            return;
        std::u16string undo = running->undoPath;
        int readOnly = ::open(std::string(undo.begin(), undo.end()).c_str(), O_RDONLY);
        ASSERT_GE(readOnly, 0);
        ::dup2(readOnly, running->undoFile);
        ::close(readOnly);
        running = nullptr;
    });
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    EXPECT_EQ(running, nullptr) << "the undo file was made read-only";
    EXPECT_EQ(picture(), before);
    expectIndexAgrees(before);
    expectIndexesAgree("after the failed commit");
}

TEST_F(Transactions, UndoCoversHundredsOfRecords)
{
    fill(600);
    Picture before = picture();
    std::int32_t htrans = 0, n = -1;
    ASSERT_EQ(ops::StartTransaction(hdb, u"big", &htrans), 0);
    EXPECT_EQ(update(u"K > 0", 2, u"all", u"+", true, &n), 0);
    EXPECT_EQ(erase(u"K > 300"), 0);
    EXPECT_EQ(insertU(5), 0);
    EXPECT_EQ(insertU(5), 0);
    EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
    EXPECT_EQ(picture(), before);
    expectIndexAgrees(before);
    EXPECT_EQ(countU(), 0);
}

TEST_F(Transactions, CommitWithoutChangesWritesNothingAndSucceeds)
{
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"empty", &htrans), 0);
    EXPECT_EQ(ops::Commit(htrans), 0);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    EXPECT_TRUE(filesLike("tr", ".ipt").empty());
}

// The engine's own all-or-nothing insertion: a transaction that is not the
// database's, its rows journaled and the journal replayed or thrown away.
TEST_F(Transactions, InternalTransactionInsertsAllRowsOrNone)
{
    ASSERT_EQ(insertU(1), 0);
    auto *t2 = static_cast<TableHandle *>(handleRecord(ht2));
    auto batch = [&](std::vector<std::int32_t> values, bool commit) {
        TransactionHandle *t = nullptr;
        EXPECT_EQ(LockPhysicalTable(t2, u'W', u'N'), 0);
        EXPECT_EQ(CreateTransaction(db(), u"", &t), 0);
        EXPECT_EQ(db()->transaction, nullptr) << "not the database's transaction";
        for (std::int32_t v : values) {
            std::int32_t h = 0;
            EXPECT_EQ(ops::CreateDS(ht2, &h), 0);
            Variant u = Variant::r8(v);
            EXPECT_EQ(ops::SetDSColumn(h, u"U", &u), 0);
            EXPECT_EQ(JournalRowInsert(t, dsOf(h)), 0);
            ops::FreeDS(h);
        }
        EXPECT_EQ(t->tableCount, 1u);
        EXPECT_EQ(t->tables[0], t2) << "the locked table is table 0";
        UnlockPhysicalTable(t2);
        return commit ? ExecuteCommit(t) : DiscardTransaction(t);
    };
    EXPECT_EQ(batch({2, 3, 4}, true), 0);
    EXPECT_EQ(countU(), 4);
    EXPECT_EQ(batch({5, 6}, false), 0);
    EXPECT_EQ(countU(), 4);
    EXPECT_EQ(batch({7, 8, 1}, true), DBERR_INTERNAL_ROLLBACK) << "the unique key 1 is taken";
    EXPECT_EQ(countU(), 4);
    EXPECT_EQ(countIn(ht2, u"U = 7"), 0);
    EXPECT_EQ(t2->lockCount, 0) << "every level given back";
    EXPECT_FALSE(t2->flags & TF_IN_TRANSACTION);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    expectIndexesAgree("after the batches");
}

// A condition whose column is not one of the table's is refused before it
// is journaled: its number could not find the column again at the commit.
TEST_F(Transactions, ConditionOnAForeignColumnIsNotJournaled)
{
    fill(3);
    Picture before = picture();
    std::int32_t htrans = 0, hexp = 0, n = -1;
    ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
    ASSERT_EQ(ops::QuickExpression(ht, u"A = 1", &hexp), 0);
    auto *e = static_cast<query::ExpressionHandle *>(handleRecord(hexp));
    ASSERT_EQ(e->termCount, 1);
    TableColumn *own = e->terms[0].column;
    e->terms[0].column = &static_cast<TableHandle *>(handleRecord(ht2))->columns[0];
    EXPECT_EQ(ops::DeleteRows(ht, hexp, &n), DBERR_INVALID_HEXP);
    e->terms[0].column = own;
    ops::FreeExpression(hexp);
    auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
    EXPECT_FALSE(t->flags & TRF_INTERNAL_ROLLBACK) << "nothing was written";
    EXPECT_EQ(ops::Commit(htrans), 0);
    EXPECT_EQ(picture(), before);
}

// A journal write that fails marks the transaction: its commit discards it.
// A journal write that fails fails the call that made it with 1131 and
// marks the transaction, which stays open and can then only be discarded:
// a record written at once, held records written when they reach the
// bound, and held records written by the commit.
TEST_F(Transactions, FailedJournalWriteOnlyDiscards)
{
    fill(3);
    const Picture before = picture();
    enum class Where { AtOnce, AtTheBound, AtCommit };
    for (Where where : {Where::AtOnce, Where::AtTheBound, Where::AtCommit}) {
        SCOPED_TRACE(static_cast<int>(where));
        SetJournalHeldBound(where == Where::AtOnce ? 1 : 4096);
        std::int32_t htrans = 0;
        ASSERT_EQ(ops::StartTransaction(hdb, u"t", &htrans), 0);
        auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
        ASSERT_EQ(insert(row(1, u"a", u"first", {})), 0);
        // The journal's descriptor turns read-only: every write to it fails.
        std::u16string journal = t->journalPath;
        const int fd = t->journalFile, saved = ::dup(fd);
        const int readOnly = ::open(std::string(journal.begin(), journal.end()).c_str(), O_RDONLY);
        ASSERT_GE(readOnly, 0);
        ASSERT_GE(::dup2(readOnly, fd), 0);
        ::close(readOnly);
        const std::u16string text(300, u'x');
        if (where == Where::AtOnce) {
            EXPECT_EQ(insert(row(1, u"a", text, {})), DBERR_WRFILE);
        } else if (where == Where::AtTheBound) {
            int calls = 0;
            std::int32_t rc = 0;
            while (rc == 0 && calls < 100) {
                rc = insert(row(1, u"a", text, {}));
                ++calls;
            }
            EXPECT_EQ(rc, DBERR_WRFILE);
            EXPECT_GT(calls, 1) << "the calls before the bound were held";
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(insert(row(1, u"a", text, {})), 0) << "held";
            EXPECT_FALSE(t->flags & TRF_INTERNAL_ROLLBACK);
        }
        if (where == Where::AtCommit) {
            EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK); // it closes the descriptor
            ::close(saved);
        } else {
            ASSERT_GE(::dup2(saved, fd), 0);
            ::close(saved);
            EXPECT_TRUE(t->flags & TRF_INTERNAL_ROLLBACK);
            EXPECT_EQ(insert(row(1, u"a", u"b", {})), 0) << "the transaction stays open";
            EXPECT_EQ(ops::Commit(htrans), DBERR_INTERNAL_ROLLBACK);
        }
        EXPECT_EQ(picture(), before);
        EXPECT_TRUE(filesLike("tr", ".tlg").empty());
    }
}

// A process whose file size limit the journal reaches: the call whose
// record would cross the limit fails with 1131 (those before it were held
// in memory, its own is written and refused), and the commit discards the
// transaction with 1172, the tables as before.
TEST_F(Transactions, JournalPastTheFileSizeLimitFailsTheCallThatCrossesIt)
{
    fill(3);
    const Picture before = picture();
    const std::uint64_t limit = fs::file_size(path("Home.pjd")) + 50000;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit low{};
        ::getrlimit(RLIMIT_FSIZE, &low);
        low.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &low) != 0)
            ::_exit(2);
        std::string report;
        std::int32_t htrans = 0;
        if (ops::StartTransaction(hdb, u"limit", &htrans) != 0)
            ::_exit(3);
        auto *t = static_cast<TransactionHandle *>(handleRecord(htrans));
        const Row big = row(4, u"big", std::u16string(1000, u'z'), {1, 2, 3});
        std::uint32_t size = 0; // of one record, the same for each
        for (int call = 0; call < 1000; ++call) {
            const std::uint32_t end = t->journalEnd;
            const std::int32_t rc = insert(big);
            if (rc != 0) {
                report += "failed " + std::to_string(rc) + " crossing " +
                          std::to_string(size && end + size > limit && end <= limit) + "\n";
                break;
            }
            size = t->journalEnd - end;
            if (t->journalEnd > limit)
                report += "past the limit\n";
        }
        report += "marked " + std::to_string((t->flags & TRF_INTERNAL_ROLLBACK) != 0) + "\n";
        report += "commit " + std::to_string(ops::Commit(htrans)) + "\n";
        report += "same " + std::to_string(picture() == before) + "\n";
        if (::write(fds[1], report.data(), report.size()) < 0)
            ::_exit(4);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    const std::string got = readReport(fds[0], pid, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(got, "failed 1131 crossing 1\nmarked 1\ncommit 1172\nsame 1\n");
    reopen();
    EXPECT_EQ(picture(), before);
    EXPECT_TRUE(filesLike("tr", ".tlg").empty());
}

// Random inserts, updates and deletes in transactions that commit or roll
// back, against a model of the rows.
TEST_F(Transactions, RandomTransactionsMatchTheModel)
{
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto word = [&](int max) {
        std::u16string w;
        for (int i = pick(max + 1); i > 0; --i)
            w += static_cast<char16_t>(u'a' + pick(26));
        return w;
    };
    Picture model;
    // The replay gives each new row the counter after the largest one left
    // at that point, in journal order: the model follows the same order.
    auto nextKey = [](const Picture &p) { return p.empty() ? 1u : p.rbegin()->first + 1; };
    for (int round = 0; round < 12; ++round) {
        Picture pending = model;
        std::int32_t htrans = 0;
        ASSERT_EQ(ops::StartTransaction(hdb, u"round", &htrans), 0);
        for (int step = 0; step < 25; ++step) {
            int what = pick(10);
            if (what < 5) {
                Row r = row(pick(12), word(8), word(300), {});
                for (int i = pick(30); i > 0; --i)
                    r.y.push_back(static_cast<std::uint8_t>(pick(256)));
                ASSERT_EQ(insert(r), 0);
                pending[nextKey(pending)] = r;
            } else if (what < 8) {
                std::int32_t target = pick(12), a = pick(12);
                std::u16string s = word(8), t = word(40);
                bool append = pick(2) == 0;
                ASSERT_EQ(update(u"A = " + number(target), a, s, t, append), 0);
                for (auto &[k, r] : pending)
                    if (r.a == target) {
                        r.a = a;
                        r.s = s;
                        r.t = append ? r.t + t : t;
                    }
            } else {
                std::int32_t target = pick(12);
                ASSERT_EQ(erase(u"A = " + number(target)), 0);
                std::erase_if(pending, [target](auto &kv) { return kv.second.a == target; });
            }
        }
        EXPECT_EQ(picture(), model) << "round " << round << ": unchanged until the end";
        if (pick(4) != 0) {
            ASSERT_EQ(ops::Commit(htrans), 0);
            model = pending;
        } else {
            ASSERT_EQ(ops::Rollback(htrans), 0);
        }
        EXPECT_EQ(picture(), model) << "round " << round;
        expectIndexAgrees(model);
        if (HasFailure())
            return;
    }
    reopen();
    EXPECT_EQ(picture(), model);
}

// The database's semaphore stays with the thread that started the
// transaction until it ends.
TEST_F(Transactions, DatabaseSemaphoreIsHeldForTheWholeTransaction)
{
    auto tryFromAnotherThread = [this] {
        std::int32_t got = 0;
        std::thread other([&] {
            got = WaitSemaphoreMutex(db()->semaphore, 0);
            if (got == 0)
                ReleaseSemaphoreMutex(db()->semaphore);
        });
        other.join();
        return got;
    };
    EXPECT_EQ(tryFromAnotherThread(), 0);
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"held", &htrans), 0);
    EXPECT_EQ(tryFromAnotherThread(), -1);
    EXPECT_EQ(insert(Row{}), 0) << "the owning thread's calls nest";
    EXPECT_EQ(tryFromAnotherThread(), -1);
    ASSERT_EQ(ops::Commit(htrans), 0);
    EXPECT_EQ(tryFromAnotherThread(), 0);
    ASSERT_EQ(ops::StartTransaction(hdb, u"held", &htrans), 0);
    ASSERT_EQ(ops::Rollback(htrans), 0);
    EXPECT_EQ(tryFromAnotherThread(), 0);
}

// A thread that ends another's transaction waits for the semaphore; by
// then the owner has ended it, and the late call only reports so.
TEST_F(Transactions, EndingFromAnotherThreadFindsTheTransactionGone)
{
    for (bool commit : {true, false}) {
        std::int32_t htrans = 0;
        ASSERT_EQ(ops::StartTransaction(hdb, u"owned", &htrans), 0);
        ASSERT_EQ(insert(row(1, u"a", u"b", {})), 0);
        std::atomic<bool> calling{false};
        std::int32_t late = 0;
        std::thread other([&] {
            calling = true;
            late = commit ? ops::Commit(htrans) : ops::Rollback(htrans);
        });
        while (!calling)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // mostly waiting by now
        EXPECT_EQ(commit ? ops::Commit(htrans) : ops::Rollback(htrans), 0);
        other.join();
        // 1159 when it waited, 1156 when it came after the end.
        EXPECT_TRUE(late == DBERR_TRANS_NOT_ACTIVE || late == DBERR_INVALID_HTRANS) << late;
        EXPECT_EQ(count(u"A = 1"), commit ? 1 : 0);
        if (commit) {
            ASSERT_EQ(erase(u"A = 1"), 0);
        }
    }
}

} // namespace
