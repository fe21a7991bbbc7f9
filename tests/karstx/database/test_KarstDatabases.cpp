/*
 * Checks the life of a database from creation through opening, changes of access and closing to
 * dropping, largely by what is left on disk. The tests work in the fixture's folder, where .daf
 * access files show how a database is in use: their names start with e for exclusive, s for shared
 * and v for view. Tests plant such files, held or abandoned, or fork a second process, then
 * compare return codes and folder contents. Helpers read the catalog back as raw bytes so that its
 * header can be checked at fixed offsets.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "DbFixture.h"
#include "karstx/core/database/KarstAccessFiles.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstDatabases.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;
namespace fs = std::filesystem;

namespace {

// The helpers look past return codes: one at the folder, where a leftover access file would show
// up, the other at the stored catalog.
class Databases : public DbTest {
protected:
    // Sorted because directory_iterator gives entries in no specified order, and callers compare
    // the whole list with ==.
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The catalog file's bytes as the open database sees them.
    std::vector<unsigned char> catalogBytes(std::int32_t hdb)
    {
        // The file is read under the catalog lock, so each way out has to pass the unlock. The
        // checks are EXPECT for that reason too: gtest's ASSERT returns without a value and does
        // not compile in a function that returns one.
        DatabaseHandle *db = record(hdb);
        EXPECT_EQ(LockCatalog(db), 0);
        // Seeking 0 bytes from the end (origin 2) returns the file size; the later seek goes back
        // to the start, or the read would begin at the end.
        std::int32_t size = CatalogSeek(db, 0, 2);
        // A negative seek result gives an empty buffer instead of being converted to a huge
        // size_t.
        std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
        CatalogSeek(db, 0, 0);
        EXPECT_EQ(CatalogRead(db, bytes.data(), static_cast<std::uint32_t>(bytes.size())), size);
        EXPECT_EQ(UnlockCatalog(db), 0);
        return bytes;
    }
};

// Little-endian 32-bit value at a byte offset: bytes 10 65 10 43 give 0x43106510. There is no
// bounds check, so callers assert the catalog's size first.
std::uint32_t word(const std::vector<unsigned char> &b, std::size_t at)
{
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Reads UTF-16LE text from a fixed-width field. The width counts bytes, so 64 means at most 32
// characters; the text ends at the first zero character or at the field's end, whichever comes
// first.
std::u16string field(const std::vector<unsigned char> &b, std::size_t at, std::size_t width)
{
    std::u16string s;
    for (std::size_t i = 0; i + 1 < width; i += 2) {
        char16_t c = static_cast<char16_t>(b[at + i] | b[at + i + 1] << 8);
        if (!c)
            break;
        s += c;
    }
    return s;
}

// One full round with an application project: the state of the open record, the header of an empty
// catalog, the exclusive access file, and a folder that is back to the container alone after
// closing.
TEST_F(Databases, ApplicationProjectFileCreatesOpensAndCloses)
{
    std::u16string p = makeProject();
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"}); // nothing beside the container

    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    DatabaseHandle *db = record(hdb);
    // Masking with both flags and comparing with both requires the two together; a plain non-zero
    // test would pass with just one.
    EXPECT_EQ(db->flags & (DBF_IN_CONTAINER | DBF_STAGGERED), DBF_IN_CONTAINER | DBF_STAGGERED);
    EXPECT_EQ(Text(db->fileName, 32), u"Home.dbd");
    EXPECT_EQ(Text(db->name, 32), u"Home");
    EXPECT_EQ(db->openMode, 0x2401u);
    EXPECT_EQ(db->securityFlags, 0x1FFFFu);

    char16_t one[4] = {}, many[4] = {};
    EXPECT_EQ(ops::GetWildcards(hdb, one, 4, many, 4), 0);
    EXPECT_EQ(std::u16string(one), u"?");
    EXPECT_EQ(std::u16string(many), u"*");

    std::vector<unsigned char> cat = catalogBytes(hdb);
    // An empty catalog is exactly its 448-byte header, and the word at offset 4 repeats that
    // length. The size is asserted because the offsets below are read unchecked.
    ASSERT_EQ(cat.size(), 448u);
    EXPECT_EQ(word(cat, 0), 0x43106510u);
    EXPECT_EQ(word(cat, 4), 448u);
    EXPECT_EQ(word(cat, 376), 0x34015601u);
    EXPECT_EQ(field(cat, 104, 64), u"Home");
    EXPECT_EQ(field(cat, 168, 48), u"V4.3");
    EXPECT_EQ(field(cat, 216, 128), u"2");
    EXPECT_EQ(field(cat, 344, 32), u"karst2");
    EXPECT_EQ(field(cat, 380, 16), u".qtb");
    EXPECT_EQ(field(cat, 396, 16), u".qdx");
    EXPECT_EQ(field(cat, 412, 16), u".vld");
    // The offset is streamed into the message, since the failing line alone would not tell which
    // of the words was not zero.
    for (std::size_t at : {40u, 44u, 48u, 52u, 68u, 428u})
        EXPECT_EQ(word(cat, at), 0u) << at;

    // The exclusive access file and its text.
    std::vector<unsigned char> daf = fileBytes(path("eome.daf"));
    std::u16string text = utf16le(daf);
    // rfind with position 0 is a starts-with test. What follows "on " is left out of the
    // comparison; only the closing line break is checked further down.
    EXPECT_EQ(text.rfind(u"Database \"Home\" opened for \"EXCLUSIVE\" access by\r\n   application \"Orvo\" on ", 0), 0u);
    // Without this, size() - 2 would wrap around on a shorter text and substr would throw instead
    // of the test failing cleanly.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
    char16_t daf16[300] = {};
    EXPECT_EQ(ops::QueryDAFPath(hdb, daf16, 300), 0);
    EXPECT_EQ(std::u16string(daf16), u16(path("eome.daf")));

    EXPECT_EQ(ops::CloseDb(hdb), 0);
    EXPECT_FALSE(fs::exists(path("eome.daf")));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"});
    // The first close made the handle invalid, so a second one is refused with an error code.
    EXPECT_EQ(ops::CloseDb(hdb), DBERR_INVALID_HDB);
}

TEST_F(Databases, DriverClassOfProjectAndMissingFile)
{
    std::u16string p = makeProject();
    char16_t cls[32] = {};
    EXPECT_EQ(ops::QueryDbDrvClass(p.c_str(), cls, 32), 0);
    EXPECT_EQ(std::u16string(cls), u"karst2");
    EXPECT_EQ(ops::QueryDbDrvClass(u16(path("none.pjd")).c_str(), cls, 32), DBERR_OPNDBDFILE);
    EXPECT_EQ(ops::QueryDbDrvClass(nullptr, cls, 32), DBERR_NULL_PTR_PARAM);
}

// Dots and brackets in local folder names are common; only the server form
// with its protocol part names a server.
TEST_F(Databases, OnlyTheServerFormIsAServerPath)
{
    // The accepted form is a non-empty name, a dot, an optional second part, then a bracket
    // holding a non-empty protocol, "::" and a host. Leading blanks are allowed, and no slash is
    // needed after the bracket. Each false case breaks one piece: a slash ahead of the bracket, an
    // empty name, an empty protocol, or a single colon where two are needed.
    struct Case {
        const char16_t *path;
        bool server;
    } cases[] = {
        {u"/home/j.smith/Projects [old]/a.pjd", false},
        {u"/data/v1.2/[draft]/Home.pjd", false},
        {u"Projects [old].bak/x.pjd", false},
        {u"/a.b/c[tcp::host]/x.pjd", false},
        {u"u.p[]/x", false},
        {u"u.p[tcp]/x", false},
        {u".p[tcp::host]/x", false},
        {u"u.p[::host]/x", false},
        {u"u.p[tcp:host]x", false},
        {u"jsmith.secret[tcp::10.0.0.5]/db/Home.pjd", true},
        {u"  jsmith.secret[tcp::server;fast]Home", true},
        {u"a.[karstnet::host:99]c:/x", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsRemotePath(c.path), c.server) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));

    // A project in such a folder is made, opened and closed like any other.
    fs::create_directories(path("j.smith/Projects [old]"));
    std::u16string p = makeProject("j.smith/Projects [old]/a.pjd");
    char16_t cls[32] = {};
    EXPECT_EQ(ops::QueryDbDrvClass(p.c_str(), cls, 32), 0);
    EXPECT_EQ(std::u16string(cls), u"karst2");
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    // The driver class query turns a server path away with its own code, not as a file that cannot
    // be opened.
    EXPECT_EQ(ops::QueryDbDrvClass(u"jsmith.secret[tcp::10.0.0.5]/Home.pjd", cls, 32), DBERR_NOT_SUPPORTED_CS);
}

TEST_F(Databases, ArgumentChecks)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 1;
    EXPECT_EQ(open(p, 0x10, &hdb), DBERR_INVALID_OPENMODE);
    EXPECT_EQ(ops::OpenDb(0, p.c_str(), kAppOpen, u"a", u"", u"", nullptr, &hdb), DBERR_NULL_HINSTANCE);
    EXPECT_EQ(ops::OpenDb(hinst, p.c_str(), kAppOpen, nullptr, u"", u"", nullptr, &hdb), DBERR_NULL_PTR_PARAM);
    // The slash plus 260 letters makes 261 characters, which is refused as a path before anything
    // is created.
    std::u16string longPath = u"/" + std::u16string(260, u'a');
    EXPECT_EQ(ops::CreateDb(hinst, longPath.c_str(), u"", u"karst2", kAppCreate), DBERR_INVALID_DBPATH);
    EXPECT_EQ(ops::CreateDb(0, p.c_str(), u"", u"karst2", kAppCreate), DBERR_NULL_HDBINST);
    // The project already exists here, and CRDB_EXISTFAIL makes that an error.
    EXPECT_EQ(ops::CreateDb(hinst, p.c_str(), u"", u"karst2", kAppCreate | CRDB_EXISTFAIL), DBERR_ALREADY_EXISTS);
    EXPECT_EQ(ops::CloseDb(0), DBERR_NULL_HDB);
    // An instance handle is live but of another kind: it gets the invalid-handle code, while 0 has
    // a code of its own.
    EXPECT_EQ(ops::CloseDb(hinst), DBERR_INVALID_HDB);
}

// Creating Base.dbd puts a Base.qfs container on disk; the .dbd name serves only to address the
// database and never appears as a file. The upper-case driver class is accepted as well.
TEST_F(Databases, PlainContainerBesideCatalogName)
{
    std::u16string p = u16(path("Base.dbd"));
    ASSERT_EQ(ops::CreateDb(hinst, p.c_str(), u"plain", u"KARST2", CRDB_MAX_128MB), 0);
    EXPECT_TRUE(fs::exists(path("Base.qfs")));
    EXPECT_FALSE(fs::exists(path("Base.dbd")));
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, OPEN_SHARED, &hdb), 0);
    EXPECT_EQ(record(hdb)->flags & DBF_STAGGERED, 0u);
    char16_t daf[300] = {};
    EXPECT_EQ(ops::QueryDAFPath(hdb, daf, 300), 0);
    // Only the folder and the leading s are compared, as the rest of a shared opener's file name
    // is not fixed by the test.
    EXPECT_EQ(std::u16string(daf).rfind(u16(path("s")), 0), 0u);
    // A shared opener may not drop this database. The refusal leaves the handle open, which the
    // successful close after it confirms.
    EXPECT_EQ(ops::DropDb(hdb, DBSF_DROP_DB), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    ASSERT_EQ(open(p, OPEN_EXCLUSIVE, &hdb), 0);
    EXPECT_EQ(ops::DropDb(hdb, 0), 0);
    EXPECT_FALSE(fs::exists(path("Base.qfs")));
}

// An exclusive access file that is still held blocks exclusive and shared openers alike, and the
// refused open must not delete it.
TEST_F(Databases, LiveExclusiveFileRefusesOpenAndStays)
{
    std::u16string p = makeProject();
    HeldFile holder(path("eome.daf"), u"Database \"Home\" opened for \"EXCLUSIVE\" access by\r\n");
    // Starts at 1 so that the later comparison with 0 proves that a failed open clears the handle.
    std::int32_t hdb = 1;
    EXPECT_EQ(open(p, kAppOpen, &hdb), DBERR_ACCESS_DENIED);
    EXPECT_EQ(hdb, 0);
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    EXPECT_EQ(open(p, OPEN_SHARED | OPEN_STAGGER, &hdb), DBERR_ACCESS_DENIED);
}

// Access files that no process holds any more were left by openers that
// are gone: they are removed and the database opens.
TEST_F(Databases, LeftAccessFilesOfGoneOpenersAreReplaced)
{
    std::u16string p = makeProject();
    struct Case {
        const char *file;
        std::int32_t mode;
    };
    for (const Case &c : {Case{"eome.daf", kAppOpen}, Case{"eome.daf", OPEN_SHARED | OPEN_STAGGER},
                          Case{"s1a2b.daf", kAppOpen}, Case{"v77.daf", kAppOpen}}) {
        SCOPED_TRACE(c.file);
        {
            std::ofstream f(path(c.file), std::ios::binary);
            std::u16string t = u"Database \"Home\" opened for \"EXCLUSIVE\" access by\r\n";
            f.write(reinterpret_cast<const char *>(t.data()), static_cast<std::streamsize>(t.size() * 2));
        }
        std::int32_t hdb = 0;
        ASSERT_EQ(open(p, c.mode, &hdb), 0);
        // In the first case the new opener's own exclusive file has the very name of the stale
        // one, so its presence proves nothing. In the other cases the stale file must be gone.
        if (std::string(c.file) != "eome.daf" || c.mode != kAppOpen) {
            EXPECT_FALSE(fs::exists(path(c.file)));
        }
        // Our own file is held: a second opener is refused.
        std::int32_t again = 0;
        EXPECT_EQ(open(p, kAppOpen, &again), DBERR_ACCESS_DENIED);
        EXPECT_EQ(ops::CloseDb(hdb), 0);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"});
    }
}

// A process killed with the database open leaves its access file, which the
// next opener replaces.
TEST_F(Databases, AccessFileOfAKilledProcessDoesNotBlock)
{
    std::u16string p = makeProject();
    // The pipe orders the two processes: the child sends one byte after its open has returned, so
    // the parent does not try its own open before the database is really in use.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::int32_t inst = 0, h = 0;
        CreateInstance(&inst);
        // The byte carries the result, 1 for a successful open. The child cannot use gtest checks,
        // whose failures would stay in its own copy of the process.
        char c = ops::OpenDb(inst, p.c_str(), kAppOpen, u"Other", u"", u"", nullptr, &h) == 0 ? 1 : 0;
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(2);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    std::int32_t hdb = 0;
    EXPECT_EQ(open(p, kAppOpen, &hdb), DBERR_ACCESS_DENIED); // the holder lives
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child makes sure that it has ended, and its hold on the file with it, before the
    // database is opened again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    // SIGKILL gives the child no chance to clean up, so the file is still there and the next open
    // has to deal with it.
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"});
}

TEST_F(Databases, SecondExclusiveOpenFromAnotherProcessFails)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child inherits the parent's open database but makes an instance of its own. It reports
    // through its exit status, 0 only when the open was denied and the handle stayed 0, and leaves
    // by _exit so that no inherited destructors or exit handlers run.
    if (child == 0) {
        std::int32_t inst = 0, h = 0;
        CreateInstance(&inst);
        std::int32_t rc = ops::OpenDb(inst, p.c_str(), kAppOpen, u"Other", u"", u"", nullptr, &h);
        ::_exit(rc == DBERR_ACCESS_DENIED && h == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, hence the fatal check first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

// The exclusive file's name is e plus the database name without its first letter, so Home and Dome
// both map to eome.daf. The database named in the file's text tells them apart.
TEST_F(Databases, NamesDifferingInFirstLetterDoNotBlockEachOther)
{
    std::u16string home = makeProject("Home.pjd");
    std::u16string dome = makeProject("Dome.pjd");
    std::int32_t hd = 0, hh = 0;
    ASSERT_EQ(open(dome, kAppOpen, &hd), 0);
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    ASSERT_EQ(open(home, kAppOpen, &hh), 0);
    // Home may not be opened a second time, Dome's file notwithstanding.
    std::int32_t again = 0;
    EXPECT_EQ(open(home, kAppOpen, &again), DBERR_ACCESS_DENIED);
    EXPECT_EQ(AccessFileDatabaseName(u16(path("eome.daf"))), u"Dome");
    EXPECT_EQ(ops::CloseDb(hh), 0);
    // The file belongs to Dome, which is still open, so closing Home must leave it in place.
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    EXPECT_EQ(ops::CloseDb(hd), 0);
    EXPECT_FALSE(fs::exists(path("eome.daf")));
}

// Walks one handle from shared to exclusive to view. The refused changes in between leave it as it
// was, and each successful change swaps the access file of the old kind for what the new one
// needs.
TEST_F(Databases, ChangeAccessBetweenKinds)
{
    std::u16string p = makeProject();
    std::int32_t a = 0;
    ASSERT_EQ(open(p, OPEN_SHARED | OPEN_STAGGER, &a), 0);
    char16_t pa[300] = {};
    ASSERT_EQ(ops::QueryDAFPath(a, pa, 300), 0);
    std::string own(pa, pa + std::char_traits<char16_t>::length(pa));
    EXPECT_TRUE(fs::exists(own));
    // A second shared user (another opener's file) blocks the promotion.
    auto other = std::make_unique<HeldFile>(path("s9f8e.daf"));
    EXPECT_EQ(ops::ChangeDbAccess(a, OPEN_EXCLUSIVE), DBERR_CANT_PROMOTE);
    EXPECT_EQ(ops::ChangeDbAccess(a, 3), DBERR_INVALID_OPENMODE);
    EXPECT_EQ(ops::ChangeDbAccess(a, OPEN_READONLY), DBERR_INSUFFICIENT_ACCESS);
    other.reset();
    fs::remove(path("s9f8e.daf"));
    // With the other user's file gone the same request succeeds: the exclusive file appears and
    // the shared one is removed.
    EXPECT_EQ(ops::ChangeDbAccess(a, OPEN_EXCLUSIVE), 0);
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    EXPECT_FALSE(fs::exists(own));
    // Asking for the kind already held succeeds and changes nothing; the opener's own file does
    // not count against it.
    EXPECT_EQ(ops::ChangeDbAccess(a, OPEN_EXCLUSIVE), 0);
    // The access kind sits in the low four bits of openMode, so the mask leaves the other mode
    // bits out.
    EXPECT_EQ(record(a)->openMode & 0xF, std::uint32_t(OPEN_EXCLUSIVE));
    EXPECT_EQ(ops::ChangeDbAccess(a, OPEN_VIEW), 0);
    EXPECT_FALSE(fs::exists(path("eome.daf")));
    EXPECT_EQ(ops::CloseDb(a), 0);
    // The distance between the iterators counts the folder's entries; just the project file may
    // remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(Databases, ReadOnlyOpenWritesNoAccessFile)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, OPEN_READONLY | OPEN_STAGGER, &hdb), 0);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"});
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

// The read-only bit opens read-only whatever access kind comes with it: the
// catalog is read at once from the read-only mount, no access file is
// written, nothing may change and the file is left as it was.
TEST_F(Databases, ReadOnlyBitWithAnotherKindOpensReadOnly)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"A integer", 0, &ht), 0);
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    // Taken after the close, so that the table is already in the file and later differences can
    // only come from the read-only opens.
    const std::vector<unsigned char> bytes = fileBytes(path("Home.pjd"));
    // The catalog lock of such a database, with one attempt: refused at
    // once (1004) if it asked the read-only mount for writing.
    ASSERT_EQ(open(p, OPEN_READONLY | OPEN_STAGGER, &hdb), 0);
    DatabaseHandle *db = record(hdb);
    db->openMode = OPEN_SHARED | OPEN_READONLY | OPEN_STAGGER;
    db->retryCount = 1;
    // The result is kept and asserted only after the mode is put back and the database closed. A
    // fatal check here would leave the test with the altered record still open.
    std::int32_t locked = LockCatalog(db);
    if (locked == 0) {
        EXPECT_EQ(UnlockCatalog(db), 0);
    }
    db->openMode = OPEN_READONLY | OPEN_STAGGER;
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    ASSERT_EQ(locked, 0);

    for (std::int32_t kind : {std::int32_t(OPEN_SHARED), std::int32_t(OPEN_EXCLUSIVE), std::int32_t(OPEN_VIEW),
                              std::int32_t(OPEN_SHARED | OPEN_VIEW)}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(open(p, kind | OPEN_READONLY | OPEN_STAGGER, &hdb), 0);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Home.pjd"});
        EXPECT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        std::int32_t other = 0, htrans = 0;
        EXPECT_EQ(ops::CreateTable(hdb, u"T2", u"B integer", 0, &other), DBERR_INSUFFICIENT_ACCESS);
        EXPECT_EQ(ops::StartTransaction(hdb, u"t", &htrans), DBERR_INSUFFICIENT_ACCESS);
        EXPECT_EQ(ops::CloseDb(hdb), 0);
        // Compared after every round: neither the open, the refused table and transaction, nor the
        // close may change a byte.
        EXPECT_EQ(fileBytes(path("Home.pjd")), bytes);
    }
}

// Any held file starting with s counts as a shared user, even one whose name has nothing to do
// with this database. It keeps an exclusive opener out but lets another shared one in.
TEST_F(Databases, SharedFileOfAnyDatabaseCountsAsUser)
{
    std::u16string p = makeProject();
    HeldFile stock(path("stock.daf"));
    std::int32_t hdb = 0;
    EXPECT_EQ(open(p, kAppOpen, &hdb), DBERR_ACCESS_DENIED);
    EXPECT_EQ(open(p, OPEN_SHARED | OPEN_STAGGER, &hdb), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

// A fresh open compares case-sensitively; both settings are changed on the open record and read
// back from it.
TEST_F(Databases, CaseAndWildcardSettings)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    EXPECT_NE(record(hdb)->flags & DBF_CASE_SENSITIVE, 0u);
    EXPECT_EQ(ops::SetCaseSensitivity(hdb, 0), 0);
    EXPECT_EQ(record(hdb)->flags & DBF_CASE_SENSITIVE, 0u);
    EXPECT_EQ(ops::SetWildcards(hdb, u'_', u'%'), 0);
    char16_t one[4] = {}, many[4] = {};
    EXPECT_EQ(ops::GetWildcards(hdb, one, 4, many, 4), 0);
    EXPECT_EQ(one[0], u'_');
    EXPECT_EQ(many[0], u'%');
    EXPECT_EQ(ops::GetWildcards(hdb, nullptr, 4, many, 4), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

// Global because the callback receives just a message and a pointer, with no argument through
// which a test could pass its own list.
std::vector<std::u16string> gUserTexts;
std::int32_t recordingProc(std::int32_t message, void *info)
{
    // The text is copied into a string of its own, so the list does not depend on the caller's
    // buffer after the callback returns. Requests to approve a retry are answered with no.
    if (message == DBM_USERTEXT)
        gUserTexts.push_back(static_cast<const char16_t *>(info));
    return message == DBM_RETRY_APPROVE ? DBR_NO : DBR_OK;
}

// An index with an unsuitable file name does not stop the open: the call returns an error code and
// yet a usable handle, sends one text to the callback, and the table can still be found.
TEST_F(Databases, IncompatibleIndexIsReportedNotShown)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 dword", 0, &ht), 0);
    // Make the only index look like one of an older driver.
    DatabaseHandle *db = record(hdb);
    ASSERT_EQ(LockCatalog(db), 0);
    ASSERT_NE(db->indexes, nullptr);
    SetText(db->indexes->fileName, 32, u"$T1qtbF11$.ndx");
    // The record was edited directly, so the catalog has to be marked as changed; the unlock
    // writes it only when this flag is set.
    db->flags |= DBF_CATALOG_CHANGED;
    ASSERT_EQ(UnlockCatalog(db), 0);
    ASSERT_EQ(ops::CloseDb(hdb), 0);

    // The list outlives a single test, so it is emptied before the messages are counted.
    gUserTexts.clear();
    ASSERT_EQ(OpenDatabase(hinst, p.c_str(), kAppOpen | 0x4000, u"Orvo", u"", u"", &recordingProc, &hdb),
              DBERR_ENGINE_INTERNAL);
    // The handle is valid in spite of the error code and must be closed like any other.
    ASSERT_NE(hdb, 0);
    ASSERT_EQ(gUserTexts.size(), 1u);
    EXPECT_EQ(gUserTexts[0], kIncompatibleIndexText);
    std::int32_t found = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"T1", &found), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

} // namespace

namespace {

// A held viewer's file makes the drop fail with the database still open. Once it is gone, the drop
// deletes container and access file and ends the handle, so no close follows.
TEST_F(Databases, DropRemovesTheProjectFileAndRespectsOtherUsers)
{
    std::u16string p = makeProject();
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(p, kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter", 0, &ht), 0);
    auto viewer = std::make_unique<HeldFile>(path("v12ab.daf")); // a viewer of some database here
    EXPECT_EQ(ops::DropDb(hdb, DBSF_DROP_DB), DBERR_MULTIPLE_USERS);
    viewer.reset();
    fs::remove(path("v12ab.daf"));
    EXPECT_EQ(ops::DropDb(hdb, 0), 0);
    EXPECT_FALSE(fs::exists(path("Home.pjd")));
    EXPECT_FALSE(fs::exists(path("eome.daf")));
    EXPECT_EQ(ops::CloseDb(hdb), DBERR_INVALID_HDB);
}

// The mark given at creation is found twice, as a flag on the open record and as 2 in the catalog
// word at offset 428, which is 0 in an ordinary project. Such a database may be dropped by a
// shared opener.
TEST_F(Databases, TemporaryDatabaseIsMarkedAndDroppableWhenShared)
{
    std::ofstream(path("Tmp.pjd")).close();
    std::u16string p = u16(path("Tmp.pjd"));
    ASSERT_EQ(ops::CreateDb(hinst, p.c_str(), u"", u"karst2", kAppCreate | CRDB_TEMPORARY), 0);
    std::int32_t hdb = 0;
    ASSERT_EQ(open(p, OPEN_SHARED | OPEN_STAGGER, &hdb), 0);
    EXPECT_NE(record(hdb)->flags & DBF_TEMPORARY, 0u);
    std::vector<unsigned char> cat = catalogBytes(hdb);
    ASSERT_GE(cat.size(), 448u);
    EXPECT_EQ(word(cat, 428), 0x2u);
    EXPECT_EQ(ops::DropDb(hdb, 0), 0);
    EXPECT_FALSE(fs::exists(path("Tmp.pjd")));
}

} // namespace

namespace {

// Writes the start of an exclusive access file without holding it afterwards, two bytes per
// character as in the real one. The quoted database name is the part that says whose file it is.
void writeAccessText(const std::string &file, const std::u16string &dbName)
{
    std::ofstream f(file, std::ios::binary);
    std::u16string t = u"Database \"" + dbName + u"\" opened for \"EXCLUSIVE\" access by\r\n";
    f.write(reinterpret_cast<const char *>(t.data()), static_cast<std::streamsize>(t.size() * 2));
}

// Creation goes by the name inside the file, not by the file name alone: eome.daf is removed when
// its text names Home and kept when it names Dome, although nobody holds it in either case. A
// shared opener's file is left alone too.
TEST_F(Databases, CreateRemovesOnlyItsOwnStaleAccessFiles)
{
    writeAccessText(path("eome.daf"), u"Home");
    makeProject("Home.pjd");
    EXPECT_FALSE(fs::exists(path("eome.daf"))); // left by an earlier Home

    writeAccessText(path("eome.daf"), u"Dome"); // Dome is open
    std::ofstream(path("s1234.daf")).close();
    makeProject("Home2.pjd");
    std::ofstream(path("Home.pjd")).close();
    // Home is created again over an empty project file, this time with the file that names Dome in
    // place.
    ASSERT_EQ(ops::CreateDb(hinst, u16(path("Home.pjd")).c_str(), u"2", u"karst2", kAppCreate), 0);
    EXPECT_TRUE(fs::exists(path("eome.daf")));
    EXPECT_TRUE(fs::exists(path("s1234.daf")));
}

} // namespace
