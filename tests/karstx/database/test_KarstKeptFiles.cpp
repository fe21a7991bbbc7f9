// A project opened exclusively keeps its tables and indexes open from one
// call to the next; each call still leaves all its changes in the project
// file and the write-ahead log beside it, and closing (or sharing) the
// database closes them.
#include "DbFixture.h"
#include "karst2nt/volume/QfsVolume.h"
#include "karstx/core/interface/KarstTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace karstx;
using namespace dbfixture;

namespace {

class KeptFiles : public DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0, ht = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
    }
    void TearDown() override
    {
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    // The project file and the log beside it, as another program copying
    // them would find them.
    void copyProject(const std::string &copy)
    {
        const auto over = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(path("Home.pjd"), copy, over);
        std::filesystem::remove(copy + "-qfw");
        if (std::filesystem::exists(path("Home.pjd-qfw")))
            std::filesystem::copy_file(path("Home.pjd-qfw"), copy + "-qfw", over);
    }

    // Opens the project and makes T1 with an index on D (its counter K has
    // one of its own) and a text V kept with the table's variable data.
    void openWithTable(std::int32_t mode)
    {
        ASSERT_EQ(open(project, mode, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"K counter, D dword, C char(12), V varchar(30)", 0, &ht), 0);
        ASSERT_EQ(ops::CreateIndex(ht, u"T1D", u"D", 0), 0);
    }
    std::size_t parked() const
    {
        auto *v = static_cast<qfs::Volume *>(record(hdb)->volume);
        return v ? v->parked.size() : 0;
    }
};

// Rows whose condition holds, read through the table's indexes; text, when
// given, receives V of the first of them.
std::int32_t countWhere(std::int32_t ht, const std::u16string &condition, std::u16string *text = nullptr)
{
    std::int32_t hexp = 0, hs = 0, n = -1, columns = 0;
    if (ops::QuickExpression(ht, condition.c_str(), &hexp) != 0)
        return -2;
    if (ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &hs, 0) == 0)
        ops::QuerySelectCount(hs, &n, &columns);
    char16_t buffer[64] = {};
    if (text && n > 0 && ops::GetSelectColumnString(hs, 0, u"V", 0, buffer, 64) == 0)
        *text = buffer;
    if (hs)
        ops::FreeSelect(hs);
    ops::FreeExpression(hexp);
    return n;
}

// Opens a database in its own instance and counts rows of T1: all of them,
// and those with D = d.
struct Counts {
    std::int32_t all = -1, withD = -1, open = -1;
    std::u16string text; // V of the row with D = d
};
Counts countIn(const std::u16string &path, std::int32_t d, std::int32_t mode = kAppOpen)
{
    Counts c;
    std::int32_t inst = 0, db = 0, table = 0;
    if (CreateInstance(&inst) != 0)
        return c;
    c.open = ops::OpenDb(inst, path.c_str(), mode, u"Other", u"", u"", nullptr, &db);
    if (c.open == 0 && ops::GetTableHandle(db, u"T1", &table) == 0) {
        ops::GetTableRowCount(table, 0, &c.all);
        c.withD = countWhere(table, u"D = " + u16(std::to_string(d)), &c.text);
    }
    if (db)
        ops::CloseDb(db);
    ShutdownInstance(inst);
    return c;
}

// The same from a child process: the parent's files as another process
// finds them. 0 when the counts are the expected ones.
int countInChild(const std::u16string &path, std::int32_t d, std::int32_t all, std::int32_t withD)
{
    pid_t child = fork();
    if (child == 0) {
        Counts c = countIn(path, d);
        _exit(c.open == 0 && c.all == all && c.withD == withD ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(KeptFiles, EveryCallLeavesItsChangesInTheProjectFile)
{
    openWithTable(kAppOpen);
    const std::string copy = path("Copy.pjd");
    // Around row 341 the indexes' first leaves split and their files grow.
    for (int i = 1; i <= 400; ++i) {
        std::string row = "0, " + std::to_string(1000 + i) + ", 'r', 'text " + std::to_string(i) + "'";
        ASSERT_EQ(ops::k_insert(ht, u16(row).c_str()), 0);
        if (i % 97 != 0 && (i < 339 || i > 344))
            continue;
        // A copy of the file and its write-ahead log as the call left them is
        // a complete database.
        copyProject(copy);
        Counts c = countIn(u16(copy), 1000 + i);
        EXPECT_EQ(c.open, 0) << i;
        EXPECT_EQ(c.all, i) << i;
        EXPECT_EQ(c.withD, 1) << i;
        EXPECT_EQ(c.text, u16("text " + std::to_string(i))) << i;
    }
    EXPECT_GT(parked(), 0u);
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"D < 1011", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    EXPECT_EQ(n, 10);
    copyProject(copy);
    Counts c = countIn(u16(copy), 1005);
    EXPECT_EQ(c.all, 390);
    EXPECT_EQ(c.withD, 0);
    EXPECT_EQ(countIn(u16(copy), 1020).withD, 1);
}

TEST_F(KeptFiles, ExclusiveOpenSeesItsRowsAfterCloseAndReopenAndCloseDbLetsOthersIn)
{
    openWithTable(kAppOpen);
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(ops::k_insert(ht, u16("0, " + std::to_string(i % 5) + ", 'x', 'v'").c_str()), 0);
    EXPECT_EQ(countWhere(ht, u"D = 3"), 5);
    EXPECT_GT(parked(), 0u);
    // While this process holds the project, another cannot open it.
    EXPECT_EQ(countInChild(project, 3, 25, 5), 1);
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    EXPECT_EQ(countInChild(project, 3, 25, 5), 0);

    ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    std::int32_t n = 0;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &n), 0);
    EXPECT_EQ(n, 25);
    EXPECT_EQ(countWhere(ht, u"D = 4"), 5);
    ASSERT_EQ(ops::k_insert(ht, u"0, 4, 'y', 'w'"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 4"), 6);
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    EXPECT_EQ(countInChild(project, 4, 26, 6), 0);
}

TEST_F(KeptFiles, SharedOpenAndChangeOfAccessCloseFilesAtTheLastUnlock)
{
    openWithTable(OPEN_SHARED | OPEN_STAGGER | OPEN_HUGECACHE);
    ASSERT_EQ(ops::k_insert(ht, u"0, 1, 'a', 'a'"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 1"), 1);
    EXPECT_EQ(parked(), 0u);
    ASSERT_EQ(ops::ChangeDbAccess(hdb, OPEN_EXCLUSIVE), 0);
    ASSERT_EQ(ops::k_insert(ht, u"0, 2, 'b', 'b'"), 0);
    EXPECT_GT(parked(), 0u);
    ASSERT_EQ(ops::ChangeDbAccess(hdb, OPEN_SHARED), 0);
    EXPECT_EQ(parked(), 0u);
    ASSERT_EQ(ops::k_insert(ht, u"0, 2, 'c', 'c'"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 2"), 2);
    EXPECT_EQ(parked(), 0u);
}

// Exact lookups (locks for reading, which leave the files kept open as they
// found them) between inserts and updates read what the calls before them
// left, wherever in the table their rows lie; after CloseDb another process
// finds every change, and a change of access still closes the kept files.
TEST_F(KeptFiles, LookupsBetweenWritesSeeEveryChangeAndLeaveItToTheNextOpener)
{
    for (std::int32_t mode : {kAppOpen, kAppOpen | OPEN_LAZYWRITE}) {
        SCOPED_TRACE(mode);
        project = makeProject(mode == kAppOpen ? "Through.pjd" : "Lazy.pjd");
        openWithTable(mode);
        const int rows = 1200;
        std::vector<std::u16string> text(rows + 2);
        for (int d = 1; d <= rows; ++d) {
            text[d] = u16("row " + std::to_string(d));
            ASSERT_EQ(ops::k_insert(ht, u16("0, " + std::to_string(d) + ", 'c', 'row " + std::to_string(d) + "'").c_str()), 0);
        }
        std::mt19937 rng(20261216);
        auto lookups = [&](int count) {
            for (int k = 0; k < count && !HasFailure(); ++k) {
                const int d = 1 + int(rng() % rows);
                std::u16string got;
                ASSERT_EQ(countWhere(ht, u"D = " + u16(std::to_string(d)), &got), 1) << d;
                EXPECT_EQ(got, text[d]) << d;
            }
        };
        for (int round = 0; round < 3; ++round) {
            lookups(150);
            // a run of rows and a single one, each changed by one call
            const int from = 1 + int(rng() % (rows - 100)), single = 1 + int(rng() % rows);
            const std::string now = "new " + std::to_string(round);
            for (auto [lo, hi] : {std::pair{from, from + 100}, std::pair{single, single + 1}}) {
                std::int32_t hub = 0, hexp = 0, n = 0;
                const std::string condition = "D >= " + std::to_string(lo) + " and D < " + std::to_string(hi);
                ASSERT_EQ(ops::QuickUpdateBlk(ht, u16("V set '" + now + "'").c_str(), &hub), 0);
                ASSERT_EQ(ops::QuickExpression(ht, u16(condition).c_str(), &hexp), 0);
                ASSERT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
                ops::FreeExpression(hexp);
                ops::FreeUpdateBlk(hub);
                EXPECT_EQ(n, hi - lo);
                for (int d = lo; d < hi; ++d)
                    text[d] = u16(now);
            }
            lookups(150);
        }
        EXPECT_GT(parked(), 0u);
        ASSERT_EQ(ops::k_insert(ht, u"0, 1201, 'c', 'last'"), 0);
        text[rows + 1] = u"last";
        if (mode == kAppOpen) {
            ASSERT_EQ(ops::ChangeDbAccess(hdb, OPEN_SHARED), 0);
            EXPECT_EQ(parked(), 0u);
            lookups(20);
            EXPECT_EQ(parked(), 0u);
        }
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
        for (int d : {1, rows / 2, rows + 1})
            EXPECT_EQ(countInChild(project, d, rows + 1, 1), 0) << d;
        for (int d = 1; d <= rows + 1; d += 37) {
            Counts c = countIn(project, d);
            EXPECT_EQ(c.all, rows + 1);
            EXPECT_EQ(c.text, text[d]) << d;
        }
    }
}

// Opened for lazy writing, the parked files keep their changed blocks and
// index pages between calls; what the calls see, a pack, and the project
// after CloseDb are the same as with write-through.
TEST_F(KeptFiles, LazyWritingKeepsChangesWithTheParkedFilesUntilCloseDb)
{
    openWithTable(kAppOpen | OPEN_LAZYWRITE);
    for (int i = 1; i <= 400; ++i) {
        std::string row = "0, " + std::to_string(1000 + i) + ", 'r', 'text " + std::to_string(i) + "'";
        ASSERT_EQ(ops::k_insert(ht, u16(row).c_str()), 0);
    }
    EXPECT_GT(parked(), 0u);
    std::u16string text;
    EXPECT_EQ(countWhere(ht, u"D = 1342", &text), 1);
    EXPECT_EQ(text, u"text 342");
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"D < 1101", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    EXPECT_EQ(n, 100);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(countWhere(ht, u"D >= 1101"), 300);
    ASSERT_EQ(ops::k_insert(ht, u"0, 5000, 'n', 'new'"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 5000", &text), 1);
    EXPECT_EQ(text, u"new");
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    EXPECT_EQ(countInChild(project, 5000, 301, 1), 0);
    EXPECT_EQ(countInChild(project, 1400, 301, 1), 0);
    Counts c = countIn(project, 1200);
    EXPECT_EQ(c.all, 301);
    EXPECT_EQ(c.text, u"text 200");
}

// A transaction on a lazily written project takes the parked files with
// the changes they hold; its commit and a rollback leave the rows of both.
TEST_F(KeptFiles, LazyWritingAndTransactionsKeepEveryRow)
{
    openWithTable(kAppOpen | OPEN_LAZYWRITE);
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(ops::k_insert(ht, u16("0, " + std::to_string(i) + ", 'a', 'lazy'").c_str()), 0);
    std::int32_t htrans = 0;
    ASSERT_EQ(ops::StartTransaction(hdb, u"Lazy", &htrans), 0);
    for (int i = 101; i <= 150; ++i)
        ASSERT_EQ(ops::k_insert(ht, u16("0, " + std::to_string(i) + ", 'b', 'txn'").c_str()), 0);
    ASSERT_EQ(ops::Commit(htrans), 0);
    ASSERT_EQ(ops::StartTransaction(hdb, u"Gone", &htrans), 0);
    ASSERT_EQ(ops::k_insert(ht, u"0, 999, 'c', 'never'"), 0);
    ASSERT_EQ(ops::Rollback(htrans), 0);
    EXPECT_EQ(countWhere(ht, u"D = 999"), 0);
    EXPECT_EQ(countWhere(ht, u"D >= 1"), 150);
    ASSERT_EQ(ops::k_insert(ht, u"0, 151, 'd', 'after'"), 0);
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    hdb = 0;
    EXPECT_EQ(countInChild(project, 120, 151, 1), 0);
    EXPECT_EQ(countInChild(project, 999, 151, 0), 0);
    Counts c = countIn(project, 151);
    EXPECT_EQ(c.all, 151);
    EXPECT_EQ(c.text, u"after");
    EXPECT_EQ(countIn(project, 50).text, u"lazy");
}

// A table whose structure changes is reopened from its new files.
TEST_F(KeptFiles, StructureChangesReopenTheChangedFiles)
{
    openWithTable(kAppOpen);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(ops::k_insert(ht, u16("0, " + std::to_string(i) + ", 'z', 'z'").c_str()), 0);
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"D < 10", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(countWhere(ht, u"D = 15"), 1);
    EXPECT_EQ(countWhere(ht, u"D = 5"), 0);
    ASSERT_EQ(ops::DropIndex(ht, u"T1D"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 15"), 1);
    ASSERT_EQ(ops::CreateIndex(ht, u"T1D", u"D", 0), 0);
    ASSERT_EQ(ops::k_insert(ht, u"0, 15, 'w', 'w'"), 0);
    EXPECT_EQ(countWhere(ht, u"D = 15"), 2);
    ASSERT_EQ(ops::GetTableRowCount(ht, 0, &n), 0);
    EXPECT_EQ(n, 21);
}

} // namespace
