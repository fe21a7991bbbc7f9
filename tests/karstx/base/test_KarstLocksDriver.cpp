// Table locks over the real karst2 driver and a table file on the host.
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace karstx;

namespace {

// An instance, a database and a one-column table record filled in by hand and bound to the karst2
// driver, so that locks open an actual file. The table points at the column member and the records
// point at each other, so the object has to stay where it was built.
struct DriverTable {
    std::int32_t hinst = 0;
    EngineInstance *inst = nullptr;
    std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
    std::unique_ptr<TableHandle> table = std::make_unique<TableHandle>();
    TableColumn column{};
    std::int32_t hdb = 0;

    explicit DriverTable(const std::string &file)
    {
        // Fields not set below must read as zero or null, such as lockCount and driverTable.
        std::memset(db.get(), 0, sizeof(DatabaseHandle));
        std::memset(table.get(), 0, sizeof(TableHandle));
        EXPECT_EQ(CreateInstance(&hinst), 0);
        EXPECT_EQ(checkInstance(hinst, inst), 0);
        db->signature = kDatabaseSignature;
        db->instance = inst;
        db->alignment = 4;
        // A high count for a lock that is expected to fail; the test that provokes a refusal
        // lowers it through SetRetryParameters first.
        db->retryCount = 120;
        db->retrySleep = 1000;
        db->securityFlags = 0x1FFFF;
        CreateDbSemaphore(db.get());
        // The driver must be bound before create(), which looks up its procedure through the
        // database record.
        EXPECT_EQ(BindDriver(db.get(), LibraryForClass(u"karst2")), 0);
        hdb = registerHandle(db.get());

        table->signature = kTableSignature;
        table->database = db.get();
        table->kind = TABLE_KIND_DRIVER;
        // Sizes are in bytes: two UTF-16 units and the terminator make 6, and the one-letter
        // column names below take 4.
        std::memcpy(table->name, u"T1", 6);
        std::u16string path(file.begin(), file.end());
        std::memcpy(table->dataFilePath, path.c_str(), (path.size() + 1) * 2);
        std::memcpy(column.name, u"N", 4);
        std::memcpy(column.driverName, u"N", 4);
        column.type = 9; // integer
        // All widths are 4, the size of one std::int32_t, so a whole row is a single integer and
        // the tests can pass its address as the row buffer.
        column.width = 4;
        column.byteWidth = 4;
        column.bufferWidth = 4;
        column.bufferWidthBool = 4;
        column.textLength = 4;
        column.table = table.get();
        table->columns = &column;
        table->columnCount = 1;
        table->columnCapacity = 1;
        CreateTableSemaphore(table.get());
    }
    ~DriverTable()
    {
        // A failed ASSERT can leave a test with levels still held. They are given back before the
        // semaphores close, and the loop stops at the first unlock that fails, so it cannot run
        // forever.
        while (table->lockCount > 0 && UnlockPhysicalTable(table.get()) == 0) {
        }
        CloseTableSemaphore(table.get());
        releaseHandle(hdb);
        CloseDbSemaphore(db.get());
        ShutdownInstance(hinst);
    }
    // Takes the procedure from the bound driver by its slot number, with decltype supplying the
    // signature. A driver without that procedure gives -1, which the callers' ASSERT catches.
    std::int32_t create()
    {
        auto create = DriverProc<decltype(&_DrvCreateDbTable)>(db.get(), DRV_CREATE_DB_TABLE);
        return create ? create(table.get()) : -1;
    }
};

} // namespace

TEST(TableLockWithDriver, SecondProcessRetriesThenGets1142)
{
    TempDir dir;
    std::string file = dir.file("T1.qtb");
    DriverTable t(file);
    ASSERT_EQ(t.create(), 0);

    // Rows written under a lock are there for the next lock.
    ASSERT_EQ(LockPhysicalTable(t.table.get(), u'W', u'N'), 0);
    EXPECT_NE(t.table->driverTable, nullptr);
    std::int32_t v = 42;
    // Receives the number of the new record; records count from 1, so the first row of an empty
    // table is 1.
    std::uint32_t n = 0;
    ASSERT_EQ(AppendTableRecord(t.table.get(), &v, &n), 0);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(UnlockPhysicalTable(t.table.get()), 0);
    EXPECT_EQ(t.table->driverTable, nullptr); // the last level closed the file

    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The last unlock has closed the table file, so the child inherits no open driver table and
    // must open and lock the file itself.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = LockPhysicalTable(t.table.get(), u'W', u'N') == 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        UnlockPhysicalTable(t.table.get());
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    // Set after the fork, so only the parent's copy of the database record gets the shorter
    // series.
    ASSERT_EQ(SetRetryParameters(t.hdb, 3, 100), 0);
    EXPECT_EQ(LockPhysicalTable(t.table.get(), u'R', u'R'), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(LastLockAttempts(), 3u);
    // A failed series has to leave the record as it was before, with no level and no open file, or
    // the later lock would start from a wrong state.
    EXPECT_EQ(t.table->lockCount, 0);
    EXPECT_EQ(t.table->driverTable, nullptr);

    c = 'x';
    ASSERT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));

    ASSERT_EQ(LockPhysicalTable(t.table.get(), u'R', u'R'), 0);
    std::uint32_t rows = 0;
    EXPECT_EQ(QueryTableRowCount(t.table.get(), &rows), 0);
    EXPECT_EQ(rows, 1u);
    // Cleared so that the 42 checked below can only come from the file.
    v = 0;
    EXPECT_EQ(ReadTableRow(t.table.get(), 1, &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(UnlockPhysicalTable(t.table.get()), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

// Two processes that share a database each see the rows the other wrote as
// soon as its lock is given back: a table's file is closed at the last
// unlock of a shared open, so nothing of it stays cached across locks.
TEST(TableLockWithDriver, SharedOpenersSeeEachOthersRowsAfterEveryUnlock)
{
    TempDir dir;
    std::string file = dir.file("T1.qtb");
    DriverTable t(file);
    t.db->openMode = 0x2; // shared
    ASSERT_EQ(t.create(), 0);
    // True only when lock, append and unlock all worked, so by then the row has been given back to
    // the other process as well.
    auto append = [&](std::int32_t v) {
        std::uint32_t n = 0;
        return LockPhysicalTable(t.table.get(), u'W', u'N') == 0 && AppendTableRecord(t.table.get(), &v, &n) == 0 &&
               UnlockPhysicalTable(t.table.get()) == 0;
    };
    // The rows as a fresh read lock finds them, or {-1} when it fails.
    auto rows = [&] {
        std::vector<std::int32_t> out;
        std::uint32_t count = 0;
        if (LockPhysicalTable(t.table.get(), u'R', u'R') != 0 || QueryTableRowCount(t.table.get(), &count) != 0)
            return std::vector<std::int32_t>{-1};
        // Row numbers start at 1 and include count itself. A row that cannot be read becomes -1 in
        // its place, so the comparison fails at that position.
        for (std::uint32_t r = 1; r <= count; ++r) {
            std::int32_t v = 0;
            out.push_back(ReadTableRow(t.table.get(), static_cast<std::int32_t>(r), &v) == 0 ? v : -1);
        }
        UnlockPhysicalTable(t.table.get());
        // Checked on every call, because a file left open here could hide a row that the other
        // process adds later.
        EXPECT_EQ(t.table->driverTable, nullptr);
        return out;
    };
    ASSERT_TRUE(append(42));
    ASSERT_EQ(rows(), (std::vector<std::int32_t>{42}));

    // The pipes make the processes take turns: 42 is written before the fork, then the child adds
    // 7 and reports, then the parent adds 99 and reports back.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reads the parent's row, adds its own, then waits for the parent's
        // next row and reads it too.
        char c = rows() == std::vector<std::int32_t>{42} && append(7) ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // The order matters as much as the values: rows come back in the order in which the two
        // processes appended them.
        c = rows() == std::vector<std::int32_t>{42, 7, 99} ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    // The child reported only after its append had unlocked, so its 7 must be visible to the next
    // lock taken here.
    EXPECT_EQ(rows(), (std::vector<std::int32_t>{42, 7}));
    ASSERT_TRUE(append(99));
    c = 'x';
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    // A second answer on the same pipe, sent after the child has looked for 99.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        close(fd);
}
