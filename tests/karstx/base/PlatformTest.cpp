/*
 * Checks the platform layer's path, time, file, folder search, memory and library calls against
 * fixed results. Paths are built as UTF-8 in a temporary folder and converted by w, because the
 * calls under test take UTF-16 strings. Failures are judged by the return value together with
 * errno or an error out parameter. Each test makes its own files and depends on no other.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "TempDir.h"
#include "karstx/core/base/KarstPlatform.h"
#include "platform/com/BStr.h"

using namespace karstx;
using orvo::com::utf16ToUtf8;
using orvo::com::utf8ToUtf16;

namespace {

// Returns a temporary, so w(...).c_str() is valid only within the full expression that contains
// it, such as a single call.
std::u16string w(const std::string &s) { return utf8ToUtf16(s); }

void writeFile(const std::string &path, const std::string &text)
{
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the caller uses it.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// The folder keeps its trailing separator, and the extension starts at the last dot after that
// separator. The dot in "/data/proj.v1/file" thus gives no extension, "file.tar.pjd" gives ".pjd",
// and ".hidden" is all extension.
TEST(SplitPath, Parts)
{
    struct Case {
        std::u16string path, drive, folder, base, ext;
    } cases[] = {
        {u"C:", u"C:", u"", u"", u""},
        {u"/data/proj.v1/file", u"", u"/data/proj.v1/", u"file", u""},
        {u"/data/proj/file.tar.pjd", u"", u"/data/proj/", u"file.tar", u".pjd"},
        {u"C:\\dir\\name.qtb", u"C:", u"\\dir\\", u"name", u".qtb"},
        {u"name", u"", u"", u"name", u""},
        {u"", u"", u"", u"", u""},
        {u".hidden", u"", u"", u"", u".hidden"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.path));
        char16_t d[3], f[260], b[256], e[256];
        SplitPath(c.path.c_str(), d, f, b, e);
        EXPECT_EQ(std::u16string(d), c.drive);
        EXPECT_EQ(std::u16string(f), c.folder);
        EXPECT_EQ(std::u16string(b), c.base);
        EXPECT_EQ(std::u16string(e), c.ext);
    }
    // Any part that is not wanted may be null; the call only has to get through.
    SplitPath(u"/a/b.c", nullptr, nullptr, nullptr, nullptr);

    std::u16string longName(400, u'x');
    char16_t b[256], f[260];
    // The folder is 302 characters and the name 400. They are cut to 259 and 255, which leaves
    // room for the terminator in buffers of 260 and 256.
    std::u16string longDir = u"/" + std::u16string(300, u'd') + u"/";
    SplitPath((longDir + longName).c_str(), nullptr, f, b, nullptr);
    EXPECT_EQ(std::u16string(b).size(), 255u);
    EXPECT_EQ(std::u16string(f).size(), 259u);
}

TEST(MakeTimeT, Values)
{
    EXPECT_EQ(MakeTimeT(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(MakeTimeT(2038, 1, 19, 3, 14, 7), 2147483647);
    EXPECT_EQ(MakeTimeT(1969, 12, 31, 23, 59, 59), -1);
    EXPECT_EQ(MakeTimeT(2039, 1, 1, 0, 0, 0), -1);
    // 30 years make 10957 days, and January and a 29-day February add 60. 11017 * 86400 is
    // 951868800.
    EXPECT_EQ(MakeTimeT(2000, 3, 1, 0, 0, 0), 951868800); // after a leap February
    EXPECT_EQ(MakeTimeT(2002, 1, 5, 9, 4, 3), 1010221443);
    // A month out of range is refused, not carried over into January of the next year.
    EXPECT_EQ(MakeTimeT(2002, 13, 1, 0, 0, 0), -1);
}

// Years count from 1900 and months from 0, so 102 prints as 2002 and month 0 as Jan. The day and
// the time are padded to two digits.
TEST(FormatCtimeWide, Text)
{
    TimeParts t;
    t.wday = 6;
    t.mon = 0;
    t.mday = 5;
    t.hour = 9;
    t.min = 4;
    t.sec = 3;
    t.year = 102;
    char16_t out[32];
    FormatCtimeWide(t, out);
    EXPECT_EQ(std::u16string(out), u"Sat Jan 05 09:04:03 2002\n");
    t.year = 99;
    t.wday = 42; // out of range fields stay inside the name tables
    FormatCtimeWide(t, out);
    EXPECT_EQ(std::u16string(out), u"Sun Jan 05 09:04:03 1999\n");
}

TEST(LocalTimeParts, RoundTripThroughMakeTimeT)
{
    TimeParts p;
    LocalTimeParts(1010221443, &p);
    // MakeTimeT reads the local fields as if they were UTC, so the result is off by exactly the
    // zone offset. timezone counts seconds west of UTC: one hour east it is -3600, and back comes
    // out 3600 larger.
    std::int64_t back = MakeTimeT(p.year + 1900, p.mon + 1, p.mday, p.hour, p.min, p.sec);
    EXPECT_EQ(back - 1010221443, -static_cast<std::int64_t>(timezone) + (p.isdst ? 3600 : 0));
}

TEST(FileCalls, AccessRenameRemoveStat)
{
    TempDir dir;
    std::string ro = dir.file("ro.dat"), rw = dir.file("rw.dat");
    writeFile(ro, "abc");
    writeFile(rw, "hello");
    ::chmod(ro.c_str(), 0444);
    EXPECT_EQ(CheckFileAccess(w(ro).c_str(), 0), 0);
    EXPECT_EQ(CheckFileAccess(w(ro).c_str(), 2), -1);
    EXPECT_EQ(CheckFileAccess(w(rw).c_str(), 2), 0);
    EXPECT_EQ(CheckFileAccess(w(dir.file("none")).c_str(), 0), -1);

    KarstStat st;
    ASSERT_EQ(StatFile(w(rw).c_str(), &st), 0);
    // 0x1B6 is octal 666 and 0x124 below is octal 444, so the permissions are reported alike for
    // owner, group and others.
    EXPECT_EQ(st.mode, 0x8000 | 0x1B6);
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.nlink, 1);
    ASSERT_EQ(StatFile(w(ro).c_str(), &st), 0);
    EXPECT_EQ(st.mode, 0x8000 | 0x124);
    EXPECT_EQ(StatFile(w(dir.path().string()).c_str(), &st), -1); // not a disk file

    EXPECT_EQ(RenameFile(w(rw).c_str(), w(ro).c_str()), -1); // never replaces
    EXPECT_EQ(RenameFile(w(rw).c_str(), w(dir.file("moved.dat")).c_str()), 0);
    EXPECT_EQ(RemoveFile(w(dir.file("moved.dat")).c_str()), 0);
    EXPECT_EQ(RemoveFile(w(dir.file("moved.dat")).c_str()), -1);
    // Reads the errno left by the failed removal just above, so no other file call may come
    // between them.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(MapWin32Error(), ENOENT);
}

TEST(OpenFileHandle, FlagsAndCreation)
{
    TempDir dir;
    std::u16string f = w(dir.file("t.dat"));
    int err = 12345;
    // An unknown access value, like the unknown share value 99 below, is refused before the error
    // output is touched, so err keeps its preset 12345.
    EXPECT_EQ(OpenFileHandle(f.c_str(), 3, kShareDenyNone, &err), -1);
    EXPECT_EQ(err, 12345);
    EXPECT_EQ(OpenFileHandle(f.c_str(), kOpenRead, 99, &err), -1);
    EXPECT_EQ(err, 12345);

    EXPECT_EQ(OpenFileHandle(f.c_str(), kOpenRead, kShareDenyNone, &err), -1); // existing only
    EXPECT_EQ(err, ENOENT);
    int fd = OpenFileHandle(f.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive, kShareDenyNone, &err);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "data", 4), 4);
    CloseFileHandle(fd);
    // The file exists by now, so asking for exclusive creation has to fail with EEXIST.
    EXPECT_EQ(OpenFileHandle(f.c_str(), kOpenWrite | kOpenCreate | kOpenExclusive, kShareDenyNone, &err), -1);
    EXPECT_EQ(err, EEXIST);

    fd = OpenFileHandle(f.c_str(), kOpenWrite | kOpenCreate, kShareDenyNone, &err); // opens always, keeps data
    ASSERT_GE(fd, 0);
    CloseFileHandle(fd);
    EXPECT_EQ(std::filesystem::file_size(dir.file("t.dat")), 4u);
    fd = OpenFileHandle(f.c_str(), kOpenWrite | kOpenTruncate, kShareDenyNone, &err);
    ASSERT_GE(fd, 0);
    CloseFileHandle(fd);
    EXPECT_EQ(std::filesystem::file_size(dir.file("t.dat")), 0u);
}

// Sharing is checked in both directions: the second open's access against what the first denies,
// and the second's denials against the access the first already has.
TEST(OpenFileHandle, ShareModesBetweenOpens)
{
    TempDir dir;
    std::u16string f = w(dir.file("s.dat"));
    writeFile(dir.file("s.dat"), "0123456789");
    struct Case {
        int firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {kOpenRead, kShareDenyNone, kOpenReadWrite, kShareDenyNone, true},
        {kOpenRead, kShareDenyWrite, kOpenRead, kShareDenyWrite, true},
        {kOpenRead, kShareDenyWrite, kOpenWrite, kShareDenyNone, false},
        {kOpenReadWrite, kShareDenyBoth, kOpenRead, kShareDenyNone, false},
        {kOpenWrite, kShareDenyRead, kOpenRead, kShareDenyNone, false},
        {kOpenWrite, kShareDenyRead, kOpenWrite, kShareDenyNone, true},
        {kOpenWrite, kShareDenyNone, kOpenRead, kShareDenyWrite, false}, // a writer is already there
        {kOpenRead, kShareDenyNone, kOpenRead, kShareDenyRead, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstShare * 100 + c.secondShare);
        int err = 0;
        int a = OpenFileHandle(f.c_str(), c.firstAccess, c.firstShare, &err);
        ASSERT_GE(a, 0);
        int b = OpenFileHandle(f.c_str(), c.secondAccess, c.secondShare, &err);
        EXPECT_EQ(b >= 0, c.secondOpens);
        if (b >= 0)
            CloseFileHandle(b);
        else
            EXPECT_EQ(err, EACCES);
        CloseFileHandle(a);
        // Closing the first lifts its modes.
        b = OpenFileHandle(f.c_str(), c.secondAccess, c.secondShare, &err);
        // The same second open now succeeds even in the rows where it was refused, which shows
        // that only the first handle stood in its way.
        EXPECT_GE(b, 0);
        CloseFileHandle(b);
    }
    // A refused truncating open leaves the data alone.
    int err = 0;
    // The share check has to come before the truncation, or the refused open would already have
    // emptied the 10-byte file.
    int a = OpenFileHandle(f.c_str(), kOpenRead, kShareDenyWrite, &err);
    EXPECT_EQ(OpenFileHandle(f.c_str(), kOpenWrite | kOpenTruncate, kShareDenyNone, &err), -1);
    EXPECT_EQ(std::filesystem::file_size(dir.file("s.dat")), 10u);
    CloseFileHandle(a);
}

TEST(FindFiles, WildcardsWithoutCase)
{
    TempDir dir;
    for (const char *n : {"a.QTB", "b.qtb", "c.qdx", "noext"})
        writeFile(dir.file(n), "x");
    auto collect = [&](const std::string &pattern) {
        std::set<std::string> names;
        FindRecord rec;
        std::intptr_t h = FindFirst(w(dir.file(pattern)).c_str(), &rec);
        // Without a match there is no search handle, so there is nothing to step through or close.
        if (h == -1)
            return names;
        // FindFirst already fills rec with the first match, so the name is taken before FindNext
        // is asked for another.
        do
            names.insert(utf16ToUtf8(rec.name));
        while (FindNext(h, &rec) == 0);
        EXPECT_EQ(FindClose(h), 0);
        return names;
    };
    EXPECT_EQ(collect("*.qtb"), (std::set<std::string>{"a.QTB", "b.qtb"}));
    EXPECT_EQ(collect("?.Q*"), (std::set<std::string>{"a.QTB", "b.qtb", "c.qdx"}));
    // As in Windows wildcards, "*.*" also matches a name without a dot.
    EXPECT_EQ(collect("*.*").count("noext"), 1u);
    EXPECT_TRUE(collect("*.none").empty());
    // Closing the failed handle value is accepted and returns 0, while stepping with it returns
    // -1.
    EXPECT_EQ(FindClose(-1), 0);
    FindRecord rec;
    EXPECT_EQ(FindNext(-1, &rec), -1);
    EXPECT_EQ(FindFirst(u"/no/such/folder/*", &rec), -1);
}

TEST(IsValidPtr, MappedMemoryOnly)
{
    int local[4] = {};
    EXPECT_EQ(IsValidPtr(local, sizeof local), 1);
    EXPECT_EQ(IsValidPtr(nullptr, 1), 0);
    long page = ::sysconf(_SC_PAGESIZE);
    void *ro = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(ro, MAP_FAILED);
    // The page is mapped and readable but still refused, so the check also demands write access.
    EXPECT_EQ(IsValidPtr(ro, 1), 0);
    ::munmap(ro, static_cast<std::size_t>(page));
    EXPECT_EQ(IsValidPtr(reinterpret_cast<void *>(16), 4), 0);
}

TEST(Libraries, LoadAndFind)
{
    EXPECT_EQ(LoadLibraryWide(u"/no/such/library.so"), nullptr);
    EXPECT_EQ(LoadLibraryWide(nullptr), nullptr);
    void *m = LoadLibraryWide(u"libc.so.6");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(GetProcedure(m, u"strlen"), nullptr);
    EXPECT_EQ(GetProcedure(m, u"no_such_procedure_here"), nullptr);
    // Success is a nonzero result here, unlike most calls in these tests, where it is 0.
    EXPECT_NE(FreeLibraryWide(m), 0);
    char16_t buf[260];
    EXPECT_NE(GetCurrentDir(buf, 260), nullptr);
    // One character leaves no room for a path besides the terminator, so the call gives null.
    EXPECT_EQ(GetCurrentDir(buf, 1), nullptr);
    EXPECT_EQ(std::u16string(GetFullPath(buf, u"/a/b/../c", 260)), u"/a/c");
}
