// Damaged or hostile project files, and handles used after their owner has
// gone: each answers its code at once, and no file outside the database's
// folder changes.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../rows/RowsFixture.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/txn/KarstTransactions.h"
#include "karstx/core/txn/KarstTxnInternal.h"

namespace fs = std::filesystem;
using namespace rowsfixture;

namespace {

// Every file under a folder with its bytes (other kinds of file by name).
using Snapshot = std::map<std::string, std::vector<unsigned char>>;
Snapshot snapshot(const fs::path &dir)
{
    Snapshot s;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        s[e.path().string()] = e.is_regular_file() ? dbfixture::fileBytes(e.path().string())
                                                   : std::vector<unsigned char>{'?'};
    return s;
}

std::vector<std::u16string> gTexts;
std::int32_t recordTexts(std::int32_t message, void *info)
{
    if (message == DBM_USERTEXT && info)
        gTexts.emplace_back(static_cast<const char16_t *>(info));
    return DBR_NO;
}

class HostileFiles : public RowsTest {
protected:
    TempDir outside; // what a hostile file would reach for
    Snapshot baseline;

    void SetUp() override
    {
        RowsTest::SetUp();
        for (const char *name : {"tr.tlg", "tru.tlg", "tr.ipt", "victim.bin"})
            std::ofstream(outside.file(name)) << "keep me";
        baseline = snapshot(outside.path());
        gTexts.clear();
    }
    void TearDown() override
    {
        RowsTest::TearDown();
        EXPECT_EQ(snapshot(outside.path()), baseline) << "a file outside the database's folder changed";
    }

    DatabaseHandle *db() { return record(hdb); }
    void closeDb()
    {
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        hdb = 0;
    }
    std::int32_t openWithEvents()
    {
        return ops::OpenDb(hinst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"",
                           reinterpret_cast<ops::EventProc>(&recordTexts), &hdb);
    }
    std::u16string outsidePath(const char *name) { return dbfixture::u16(outside.file(name)); }

    // A file inside the container, whole.
    std::vector<unsigned char> readInside(const char16_t *path)
    {
        auto open = DriverProc<decltype(&qfs_openW)>(db(), QFS_OPEN);
        auto read = DriverProc<decltype(&qfs_read)>(db(), QFS_READ);
        auto close = DriverProc<decltype(&qfs_close)>(db(), QFS_CLOSE);
        std::vector<unsigned char> bytes;
        QfsFile *f = open(db()->volume, path, QFS_O_RDONLY, 0);
        EXPECT_NE(f, QFS_BAD_FILE);
        if (f == QFS_BAD_FILE)
            return bytes;
        unsigned char buf[4096];
        for (std::int32_t n; (n = read(f, buf, sizeof buf)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        close(f);
        return bytes;
    }
    void writeInside(const char16_t *path, const std::vector<unsigned char> &bytes, std::int32_t mode = 6)
    {
        auto open = DriverProc<decltype(&qfs_openW)>(db(), QFS_OPEN);
        auto write = DriverProc<decltype(&qfs_write)>(db(), QFS_WRITE);
        auto close = DriverProc<decltype(&qfs_close)>(db(), QFS_CLOSE);
        QfsFile *f = open(db()->volume, path, QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, mode);
        ASSERT_NE(f, QFS_BAD_FILE);
        if (!bytes.empty())
            EXPECT_EQ(write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                      static_cast<std::int32_t>(bytes.size()));
        close(f);
    }
    void insertRow(std::int32_t k)
    {
        std::int32_t hds = 0;
        ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
        ASSERT_EQ(ops::SetDSColumnString(hds, u"K", dbfixture::u16(std::to_string(k)).c_str()), 0);
        ASSERT_EQ(ops::SetDSColumnString(hds, u"S", u"text"), 0);
        ASSERT_EQ(ops::InsertRow(hds), 0);
        ops::FreeDS(hds);
    }
    std::int32_t selectCount(const char16_t *condition, std::int32_t *rows)
    {
        std::int32_t hexp = 0, hsel = 0;
        *rows = -1;
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        std::int32_t rc = ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &hsel, 0);
        if (rc == DBSUCCESS)
            rc = ops::QuerySelectCount(hsel, rows, nullptr);
        if (hsel)
            ops::FreeSelect(hsel);
        ops::FreeExpression(hexp);
        return rc;
    }
};

// A commit marker inside the container names host files: the opening never
// follows it. Names of the commit's own shape are looked for in the
// database's folder only; any other name leaves the marker ignored and
// reported.
TEST_F(HostileFiles, CommitMarkerNamingHostFilesIsNeverFollowed)
{
    makeTable(u"K integer, S char(8)");
    insertRow(1);
    struct Case {
        const char *journal, *undo;
        bool done;
        std::int32_t code;
        bool reported;
    } cases[] = {
        // A finished commit would only remove its files: those outside stay.
        {"tr.tlg", "tru.tlg", true, DBSUCCESS, false},
        // An unfinished one whose undo file is not in the database's folder
        // cannot be undone; the file outside is not read.
        {"tr.tlg", "tru.tlg", false, DBERR_CRT_IO, false},
        // Names the commit never gives.
        {"victim.bin", "tru.tlg", true, DBSUCCESS, true},
        {"tr.tlg", "victim.bin", false, DBSUCCESS, true},
        {"tr.tlg", "../tru.tlg/..", false, DBSUCCESS, true},
    };
    for (const Case &c : cases) {
        txn::Marker m;
        m.journalPath = outsidePath(c.journal);
        m.undoPath = outsidePath(c.undo);
        m.tables = {u"T1"};
        m.done = c.done;
        ASSERT_EQ(txn::writeMarker(db(), m), 0);
        closeDb();
        gTexts.clear();
        EXPECT_EQ(openWithEvents(), c.code) << c.journal << " " << c.undo;
        EXPECT_EQ(!gTexts.empty(), c.reported) << c.journal << " " << c.undo;
        if (c.code != DBSUCCESS) {
            // With its undo file (empty: no row had changed) beside the
            // database, the same marker is undone and cleared.
            std::ofstream(dir.file("tru.tlg")).close();
            ASSERT_EQ(openWithEvents(), 0);
            EXPECT_FALSE(fs::exists(dir.path() / "tru.tlg"));
        }
        ASSERT_NE(hdb, 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        EXPECT_EQ(count(), 1);
        txn::removeMarker(db());
    }
}

// Column records whose widths do not follow from their type, or file names
// that lead out of the database, make the catalog damaged: the opening
// refuses it at once and nothing is sized by the bad values.
TEST_F(HostileFiles, DamagedCatalogColumnsAndFileNamesAreRefused)
{
    makeTable(u"K integer, S char(8)");
    insertRow(1);
    closeDb();
    const std::vector<unsigned char> pristine = dbfixture::fileBytes(path("Home.pjd"));
    struct Case {
        const char *what;
        void (*damage)(TableHandle *t);
    } cases[] = {
        {"declared width 65536", [](TableHandle *t) { t->columns[1].width = 65536; }},
        {"byte width 0xFFFFFFFF", [](TableHandle *t) { t->columns[1].byteWidth = 0xFFFFFFFFu; }},
        {"buffer width beyond the value", [](TableHandle *t) { t->columns[0].bufferWidth = 4096; }},
        {"text length beyond the width", [](TableHandle *t) { t->columns[1].textLength = 5000; }},
        {"unknown type", [](TableHandle *t) { t->columns[0].type = 99; }},
        {"data file outside", [](TableHandle *t) { SetText(t->dataFileName, 32, u"../../victim.bin"); }},
        {"data file in a folder", [](TableHandle *t) { SetText(t->dataFileName, 32, u"x/T1.qtb"); }},
    };
    for (const Case &c : cases) {
        {
            std::ofstream out(path("Home.pjd"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(pristine.data()), static_cast<std::streamsize>(pristine.size()));
        }
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        c.damage(table());
        db()->flags |= DBF_CATALOG_CHANGED; // written so at the close
        closeDb();
        EXPECT_EQ(open(project, dbfixture::kAppOpen, &hdb), DBERR_RDDBDFILE) << c.what;
        EXPECT_EQ(hdb, 0) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "eome.daf")) << c.what;
    }
}

// A container whose files claim one cluster twice would lose one file's
// data at the next write: it is refused with 1279, the event procedure is
// told what the mount found, and its bytes stay as they were.
TEST_F(HostileFiles, AContainerWhoseFilesShareAClusterIsRefused)
{
    makeTable(u"K integer, S char(8)");
    insertRow(1);
    closeDb();
    std::vector<unsigned char> img = dbfixture::fileBytes(path("Home.pjd"));
    constexpr std::size_t kBase = 512, kBlock = 16384;
    auto get32 = [&](std::size_t at) {
        return std::uint32_t(img[at]) | std::uint32_t(img[at + 1]) << 8 | std::uint32_t(img[at + 2]) << 16 |
               std::uint32_t(img[at + 3]) << 24;
    };
    const std::size_t bitmaps = std::size_t(img[kBase + kBlock + 8]) + img[kBase + kBlock + 10];
    const std::size_t inodes = kBase + (2 + bitmaps) * kBlock;
    std::vector<std::size_t> withData; // the first direct pointers of files that have one
    for (std::uint32_t n = 2; n < 40 && withData.size() < 2; ++n)
        if (get32(inodes + (n - 1) * 64 + 24) != 0)
            withData.push_back(inodes + (n - 1) * 64 + 24);
    ASSERT_EQ(withData.size(), 2u);
    std::copy_n(img.begin() + long(withData[0]), 4, img.begin() + long(withData[1]));
    {
        std::ofstream out(path("Home.pjd"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    EXPECT_EQ(openWithEvents(), DBERR_BAD_DB_SIGNATURE);
    EXPECT_EQ(hdb, 0);
    ASSERT_EQ(gTexts.size(), 1u);
    EXPECT_NE(gTexts[0].find(u"is damaged: cluster"), std::u16string::npos);
    EXPECT_EQ(dbfixture::fileBytes(path("Home.pjd")), img);
}

// Devices and FIFOs are never opened as databases or access files: the
// opening answers at once instead of waiting for a writer or reading
// without end.
TEST_F(HostileFiles, DevicesAndFifosAreNotOpened)
{
    closeDb();
    ASSERT_EQ(::mkfifo(path("Fifo.pjd").c_str(), 0600), 0);
    std::int32_t h = 0;
    EXPECT_NE(open(dbfixture::u16(path("Fifo.pjd")), dbfixture::kAppOpen, &h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_NE(open(u"/dev/zero", dbfixture::kAppOpen, &h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(FileHasStaggerMarker(u"/dev/zero"), 0);
    // A FIFO where the access file of the database would be.
    ASSERT_EQ(::mkfifo(path("eome.daf").c_str(), 0600), 0);
    EXPECT_EQ(open(project, dbfixture::kAppOpen, &h), DBERR_ACCESS_DENIED);
    EXPECT_EQ(h, 0);
    fs::remove(dir.path() / "eome.daf");
    ASSERT_EQ(::mkfifo(path("s1234.daf").c_str(), 0600), 0);
    EXPECT_EQ(open(project, dbfixture::kAppOpen, &h), DBERR_ACCESS_DENIED);
    fs::remove(dir.path() / "s1234.daf");
    // A link in its place is neither followed into the FIFO nor removed.
    ASSERT_EQ(::mkfifo(path("Target").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "Target", dir.path() / "s5678.daf");
    EXPECT_EQ(open(project, dbfixture::kAppOpen, &h), DBERR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "s5678.daf"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "Target"));
    fs::remove(dir.path() / "s5678.daf");
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    // Creating a database removes left access files of its name, but a
    // FIFO of that name is no access file: it stays.
    ASSERT_EQ(::mkfifo(path("eew.daf").c_str(), 0600), 0);
    makeProject("New.pjd");
    EXPECT_TRUE(fs::is_fifo(dir.path() / "eew.daf"));
    fs::remove(dir.path() / "eew.daf");
}

// A table file inside the container that cannot be opened is damaged, not
// busy: the lock fails after one attempt instead of the retries.
TEST_F(HostileFiles, UnopenableTableInsideTheContainerFailsAtOnce)
{
    makeTable(u"K integer, S char(8)");
    insertRow(1);
    ASSERT_EQ(ops::SetRetryParameters(hdb, 5, 10), 0);
    std::u16string file = Text(table()->dataFilePath, 256);
    auto remove = DriverProc<decltype(&qfs_removeW)>(db(), QFS_REMOVE);
    ASSERT_EQ(remove(db()->volume, file.c_str()), 0);
    writeInside(file.c_str(), {}, 0); // a file without read or write permission
    std::int32_t n = -1;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &n), DBERR_CANT_LOCK_TABLE);
    EXPECT_EQ(LastLockAttempts(), 1u);
}

// The same for the catalog: the close that cannot lock it answers at once
// and leaves the database open; shutting the instance down frees it all
// the same, and a later opening fails at once too.
TEST_F(HostileFiles, UnopenableCatalogFailsAtOnceAndShutdownStillFrees)
{
    makeTable(u"K integer, S char(8)");
    std::u16string catalog = u"/" + Text(db()->fileName, 32);
    auto remove = DriverProc<decltype(&qfs_removeW)>(db(), QFS_REMOVE);
    ASSERT_EQ(remove(db()->volume, catalog.c_str()), 0);
    writeInside(catalog.c_str(), {}, 0);
    EXPECT_EQ(ops::CloseDb(hdb), DBERR_OPNDBDFILE);
    ASSERT_NE(handleRecord(hdb), nullptr);
    ASSERT_EQ(ShutdownInstance(hinst), 0);
    EXPECT_EQ(handleRecord(hdb), nullptr);
    EXPECT_EQ(handleRecord(ht), nullptr);
    hdb = 0;
    ASSERT_EQ(CreateInstance(&hinst), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "eome.daf"));
    EXPECT_EQ(open(project, dbfixture::kAppOpen, &hdb), DBERR_OPNDBDFILE);
    EXPECT_EQ(hdb, 0);
}

// Every handle a database owns is refused once the database is closed or
// its instance shut down, through the engine operations and the interface.
TEST_F(HostileFiles, HandlesOfAClosedDatabaseAreRefused)
{
    for (bool shutdown : {false, true}) {
        makeTable(u"K integer, S char(8)");
        insertRow(1);
        std::int32_t hds = 0, hexp = 0, hub = 0, hsel = 0, hcr = 0;
        ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
        ASSERT_EQ(ops::QuickExpression(ht, u"K = 1", &hexp), 0);
        ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        ASSERT_EQ(ops::SelectRows(ht, u"*", 0, 0, 0, -1, &hsel, 0), 0);
        ASSERT_EQ(ops::StartTableCreation(hdb, u"T9", 0, &hcr), 0);
        if (shutdown) {
            ASSERT_EQ(ShutdownInstance(hinst), 0);
            ASSERT_EQ(CreateInstance(&hinst), 0);
        } else {
            ASSERT_EQ(ops::CloseDb(hdb), 0);
        }
        hdb = 0;
        Variant v;
        char16_t *text = nullptr;
        std::int32_t n = 0;
        EXPECT_EQ(ops::InsertRow(hds), DBERR_INVALID_HDS);
        EXPECT_EQ(ops::SetDSColumnString(hds, u"K", u"2"), DBERR_INVALID_HDS);
        EXPECT_EQ(ops::GetResultsString(hsel, 0, 0, &text), DBERR_INVALID_HSELECT);
        EXPECT_EQ(ops::GetSelectColumn(hsel, 0, u"K", &v), DBERR_INVALID_HSELECT);
        EXPECT_EQ(ops::FreeSelect(hsel), DBERR_INVALID_HSELECT);
        EXPECT_EQ(ops::FreeExpression(hexp), DBERR_INVALID_HEXP);
        EXPECT_EQ(ops::FreeUpdateBlk(hub), DBERR_INVALID_HUB);
        EXPECT_EQ(ops::GetTableRowCount(ht, 0, &n), DBERR_INVALID_HTABLE);
        EXPECT_EQ(ops::CancelTableCreation(hcr), DBERR_INVALID_HTABLE);
        EXPECT_EQ(ops::FreeDS(hds), DBERR_INVALID_HDS);
        // The next round works on a fresh database.
        fs::remove(dir.path() / "Home.pjd");
        project = makeProject();
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    }
}

// An index page whose entries are out of order is refused as it is read,
// so an index-driven select answers an error instead of other rows than a
// full scan finds; ReindexTable builds the index again.
TEST_F(HostileFiles, DamagedIndexPageIsRefusedAndReindexRepairs)
{
    makeTable(u"K integer, S char(8)");
    ASSERT_EQ(ops::CreateIndex(ht, u"ByK", u"K", 0), 0);
    for (std::int32_t k = 1; k <= 5; ++k)
        insertRow(k);
    std::int32_t rows = 0;
    ASSERT_EQ(selectCount(u"K = 3", &rows), 0);
    ASSERT_EQ(rows, 1);

    IndexRecord *x = FindIndex(db(), u"ByK");
    ASSERT_NE(x, nullptr);
    std::vector<unsigned char> bytes = readInside(x->filePath);
    auto word = [&](std::size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    const std::size_t pageSize = word(4), root = word(2 * pageSize + 20);
    ASSERT_GT(root, 2u);
    ASSERT_EQ(word(root * pageSize + 4), 5u); // a single leaf of five entries
    // The first entry (key and row number) becomes a copy of the second.
    const std::size_t first = root * pageSize + 8, entry = 8;
    std::copy(bytes.begin() + first + entry, bytes.begin() + first + 2 * entry, bytes.begin() + first);
    writeInside(x->filePath, bytes);

    EXPECT_NE(selectCount(u"K = 3", &rows), 0);
    EXPECT_EQ(count(), 5); // the rows themselves are whole
    ASSERT_EQ(ops::ReindexTable(ht), 0);
    EXPECT_EQ(selectCount(u"K = 3", &rows), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(selectCount(u"K > 1", &rows), 0);
    EXPECT_EQ(rows, 4);
}

// Names with a path separator or ".." are refused for tables, columns and
// indexes, so none can lead a file name astray.
TEST_F(HostileFiles, NamesWithPathSeparatorsAreRefused)
{
    makeTable(u"K integer");
    std::int32_t h = 0;
    for (const char16_t *name : {u"../../evil", u"a/b", u"a\\b", u"..", u"x..y"}) {
        EXPECT_EQ(ops::CreateTable(hdb, name, u"K integer", 0, &h), DBERR_INVALID_TABLE_NAME);
        EXPECT_EQ(ops::StartTableCreation(hdb, name, 0, &h), DBERR_INVALID_TABLE_NAME);
        EXPECT_EQ(ops::RenameTable(ht, name), DBERR_INVALID_TABLE_NAME);
        EXPECT_EQ(ops::CreateIndex(ht, name, u"K", 0), DBERR_INVALID_INDEX_NAME_CHAR);
    }
    EXPECT_EQ(ops::CreateTable(hdb, u"T2", u"[../c] integer", 0, &h), DBERR_INVALID_COL_NAME);
    EXPECT_EQ(ops::CreateTable(hdb, u"T2", u"[a/b] integer", 0, &h), DBERR_INVALID_COL_NAME);
    ASSERT_EQ(ops::StartTableCreation(hdb, u"T3", 0, &h), 0);
    EXPECT_EQ(ops::DefineTableColumn(h, u"..\\x", 9, 4, 0), DBERR_INVALID_COL_NAME);
    ops::CancelTableCreation(h);
    // Ordinary names with dots and blanks stay good.
    EXPECT_EQ(ops::CreateTable(hdb, u"T.4 x", u"[a.b c] integer", 0, &h), 0);
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // The open project's write-ahead log sits beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"Home.pjd", "Home.pjd-qfw", "eome.daf"}));
}

} // namespace
