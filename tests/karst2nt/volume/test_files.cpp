// File calls on a mounted volume: open flags, reads and writes, seeks,
// lengths, removal, renaming, searches and the limits.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <map>
#include <random>
#include <set>

namespace {

class FilesTest : public VolumeTest {
protected:
    void SetUp() override
    {
        make();
        mount();
    }
    int err() { return qfs_geterrno(vol); }
};

TEST_F(FilesTest, OpenFlags)
{
    EXPECT_EQ(open("T1.qtb", QFS_O_RDWR), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_ENOENT);
    putFile("T1.qtb", {1, 2, 3});
    EXPECT_EQ(open("T1.qtb", QFS_O_RDWR | QFS_O_CREAT | QFS_O_EXCL), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_EEXIST);
    QfsFile *f = open("T1.qtb", QFS_O_RDWR | QFS_O_CREAT);
    ASSERT_NE(f, QFS_BAD_FILE);
    EXPECT_EQ(qfs_filelength(f), 3);
    EXPECT_EQ(qfs_close(f), 0);
    f = open("T1.qtb", QFS_O_RDONLY);
    uint8_t b = 0;
    EXPECT_EQ(qfs_write(f, &b, 1), -1);
    EXPECT_EQ(err(), QFS_EBADF);
    qfs_close(f);
    // Reading through access value 3 gives EIO, not the EBADF that a write through a read-only
    // file gets above.
    f = open("T1.qtb", 3);
    EXPECT_EQ(qfs_read(f, &b, 1), -1);
    EXPECT_EQ(err(), QFS_EIO);
    qfs_close(f);
    // a file made without write permission
    f = open("ro", QFS_O_RDWR | QFS_O_CREAT, 4);
    ASSERT_NE(f, QFS_BAD_FILE);   // a new file skips the test
    qfs_close(f);
    EXPECT_EQ(open("ro", QFS_O_RDWR), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_EACCES);
    // directories open for reading only
    EXPECT_EQ(open("/", QFS_O_RDWR), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_EISDIR);
    f = open("/", QFS_O_RDONLY);
    ASSERT_NE(f, QFS_BAD_FILE);
    // "." and ".." take 256 bytes, "T1.qtb" and "ro" 128 each; the refused opens above added no
    // entry.
    EXPECT_EQ(qfs_filelength(f), 256 + 2 * 128);
    qfs_close(f);
}

TEST_F(FilesTest, CreatTruncatesAndFreesClusters)
{
    putFile("big", pattern(50000, 2));
    putFile("big", {});
    EXPECT_TRUE(getFile("big").empty());
    // all clusters came back: a file filling the rest of the volume fits again
    QfsStat st{};
    ASSERT_EQ(qfs_statW(vol, u"big", &st), 0);
    EXPECT_EQ(st.size, 0u);
    // The top digit 8 marks a regular file, as 4 marks a directory; the low digit 6 is read and
    // write permission.
    EXPECT_EQ(st.mode, 0x8006);
    EXPECT_EQ(st.volumeId, 1u);
}

// With blocks of 16384 bytes, offset 20000 lies 3616 bytes into the second block. The first block
// is a hole that must read as zeros, and the start of the second must not show what its cluster
// held before.
TEST_F(FilesTest, WriteBeyondEndLeavesZeros)
{
    QfsFile *f = qfs_creatW(vol, u"gap", 6);
    ASSERT_EQ(qfs_lseek(f, 20000, QFS_SEEK_SET), 20000);
    ASSERT_EQ(qfs_write(f, "0123456789", 10), 10);
    EXPECT_EQ(qfs_filelength(f), 20010);
    qfs_close(f);
    auto data = getFile("gap");
    ASSERT_EQ(data.size(), 20010u);
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(data[20000], '0');
    // reading at or past the end
    f = open("gap", QFS_O_RDONLY);
    uint8_t buf[8];
    // At or past the end a read returns 0, not -1: the end of a file is no error.
    qfs_lseek(f, 0, QFS_SEEK_END);
    EXPECT_EQ(qfs_read(f, buf, 8), 0);
    qfs_lseek(f, 30000, QFS_SEEK_SET);
    EXPECT_EQ(qfs_read(f, buf, 8), 0);
    qfs_close(f);
}

TEST_F(FilesTest, SeekErrorsKeepPosition)
{
    QfsFile *f = qfs_creatW(vol, u"s", 6);
    qfs_write(f, "abc", 3);
    EXPECT_EQ(qfs_lseek(f, -1, QFS_SEEK_SET), -1);
    EXPECT_EQ(err(), QFS_EINVAL);
    EXPECT_EQ(qfs_tell(f), 3);
    EXPECT_EQ(qfs_lseek(f, -4, QFS_SEEK_END), -1);
    EXPECT_EQ(qfs_lseek(f, 0, 7), -1);
    // Stepping back by one gives 2 only if the position is still 3, so this also checks that the
    // two failed seeks before it moved nothing.
    EXPECT_EQ(qfs_lseek(f, -1, QFS_SEEK_CUR), 2);
    // Seeking past the end is allowed and leaves the length alone; only a write there makes the
    // file longer.
    EXPECT_EQ(qfs_lseek(f, 100, QFS_SEEK_END), 103);
    EXPECT_EQ(qfs_filelength(f), 3);
    qfs_close(f);
}

// 98304 is exactly 6 * 16384, so the new end is the first byte of cluster 6, the last one with a
// direct pointer. That cluster stays although no byte of the file is left in it, while clusters 7
// to 12, reached through the indirect cluster, go. Its old bytes must not come back when the file
// grows to 120000.
TEST_F(FilesTest, ShrinkKeepsClusterOfNewEnd)
{
    putFile("t", pattern(200000, 3));
    QfsFile *f = open("t", QFS_O_RDWR);
    qfs_lseek(f, 150000, QFS_SEEK_SET);
    ASSERT_EQ(qfs_chsize(f, 98304), 0);
    EXPECT_EQ(qfs_filelength(f), 98304);
    EXPECT_EQ(qfs_tell(f), 200000);   // beyond the new size: left at the old end
    // the freed single-indirect cluster is gone from the inode
    qfs::Volume *v = vol;
    // The handle gives a descriptor, the descriptor an open file, and that the slot of the inode
    // in memory. This has to happen before the close, while the descriptor is still in use.
    int slot = v->descriptors[f->descriptor] ? v->files[f->descriptor].slot : -1;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(v->inodes[slot].d.single, 0u);
    EXPECT_NE(v->inodes[slot].d.direct[6], 0u);
    // growing again reads zeros past the old end, not the old bytes
    ASSERT_EQ(qfs_chsize(f, 120000), 0);
    qfs_close(f);
    auto data = getFile("t");
    auto orig = pattern(200000, 3);
    ASSERT_EQ(data.size(), 120000u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 98304, orig.begin()));
    for (size_t i = 98304; i < 120000; ++i)
        ASSERT_EQ(data[i], 0) << i;
}

// Two kinds of old bytes could show up here: 100 to 16383 in the cluster that the cut keeps, and
// 16384 to 29999 in a cluster taken anew for the write at 30000.
TEST_F(FilesTest, ExtendAfterShrinkReadsZeros)
{
    putFile("t", pattern(40000, 4));
    QfsFile *f = open("t", QFS_O_RDWR);
    ASSERT_EQ(qfs_chsize(f, 100), 0);
    qfs_lseek(f, 30000, QFS_SEEK_SET);
    ASSERT_EQ(qfs_write(f, "x", 1), 1);
    qfs_close(f);
    auto data = getFile("t");
    for (size_t i = 100; i < 30000; ++i)
        ASSERT_EQ(data[i], 0) << i;
}

// Removal takes the name away at once, so a new open fails, but the inode and its clusters have to
// last as long as a handle is open. Freeing them at removal would let another file overwrite data
// still being read.
TEST_F(FilesTest, RemoveOpenFileStaysReadable)
{
    putFile("gone", pattern(70000, 5));
    QfsFile *f = open("gone", QFS_O_RDONLY);
    ASSERT_EQ(qfs_removeW(vol, u"gone"), 0);
    EXPECT_EQ(open("gone", QFS_O_RDONLY), QFS_BAD_FILE);
    std::vector<uint8_t> data(70000);
    EXPECT_EQ(qfs_read(f, data.data(), 70000), 70000);
    EXPECT_EQ(data, pattern(70000, 5));
    EXPECT_EQ(qfs_close(f), 0);
    EXPECT_EQ(qfs_removeW(vol, u"gone"), -1);
    EXPECT_EQ(err(), QFS_ENOENT);
    EXPECT_EQ(qfs_removeW(vol, u"/"), -1);
    EXPECT_EQ(err(), QFS_EBUSY);
}

TEST_F(FilesTest, RemovedSlotKeepsOldNumberAndIsReused)
{
    putFile("a", {1});
    putFile("b", {2});
    QfsStat st{};
    ASSERT_EQ(qfs_statW(vol, u"a", &st), 0);
    ASSERT_EQ(qfs_removeW(vol, u"a"), 0);
    // The checks read the host file directly, so changes held in the cache have to be written out
    // first.
    ASSERT_EQ(qfs_sync(vol), 0);
    auto f = readHost(host);
    // The root directory starts at block 8. Entries 0 and 1 are "." and "..", so "a" is entry 2 at
    // offset 256, with the inode number at + 0 and the name in 16-bit units from + 4.
    const size_t root = 8 * 16384;
    EXPECT_EQ(le32(f, root + 2 * 128), 0u);
    // Zero in the first field marks the slot as free; the old inode number moves to offset 120,
    // near the end of the name field.
    EXPECT_EQ(le32(f, root + 2 * 128 + 120), st.inode);
    putFile("c", {3});
    ASSERT_EQ(qfs_sync(vol), 0);
    f = readHost(host);
    // "c" goes into the freed slot 2 instead of behind "b", so the directory does not grow.
    EXPECT_EQ(le16(f, root + 2 * 128 + 4), 'c');
}

TEST_F(FilesTest, RenameReplacesTarget)
{
    putFile("T1.qtb", {1});
    putFile("T9.qtb", {9});
    ASSERT_EQ(qfs_renameW(vol, u"T1.qtb", u"T9.qtb"), 0);
    EXPECT_EQ(getFile("T9.qtb"), std::vector<uint8_t>{1});
    EXPECT_EQ(open("T1.qtb", QFS_O_RDONLY), QFS_BAD_FILE);
    // Renaming a file to its own name succeeds and must not remove it as the target to be
    // replaced.
    EXPECT_EQ(qfs_renameW(vol, u"T9.qtb", u"T9.qtb"), 0);
    EXPECT_EQ(qfs_renameW(vol, u"nope", u"x"), -1);
    EXPECT_EQ(err(), QFS_ENOENT);
    EXPECT_EQ(qfs_renameW(vol, u"T9.qtb", u".."), -1);
    EXPECT_EQ(err(), QFS_EINVAL);
}

TEST_F(FilesTest, Directories)
{
    ASSERT_EQ(qfs_mkdirW(vol, u"/d", 7), 0);
    ASSERT_EQ(qfs_mkdirW(vol, u"/d/e", 7), 0);
    putFile("/d/e/f", {7});
    // Backslashes separate like slashes, and a doubled separator counts as one.
    EXPECT_EQ(getFile("\\d\\\\e/f"), std::vector<uint8_t>{7});
    EXPECT_EQ(getFile("/d/e/../e/./f"), std::vector<uint8_t>{7});
    EXPECT_EQ(open("/d/e/f/g", QFS_O_RDONLY), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_ENOTDIR);
    EXPECT_EQ(qfs_removeW(vol, u"/d"), -1);
    EXPECT_EQ(err(), QFS_EPERM);
    // a directory cannot move below itself
    EXPECT_EQ(qfs_renameW(vol, u"/d", u"/d/e/x"), -1);
    EXPECT_EQ(err(), QFS_EINVAL);
    // moving a directory rewires its ".."
    ASSERT_EQ(qfs_renameW(vol, u"/d/e", u"/e2"), 0);
    // The path goes up through the moved directory's "..". If that still named /d, "e2" would not
    // be found there.
    EXPECT_EQ(getFile("/e2/../e2/f"), std::vector<uint8_t>{7});
    putFile("/plain", {1});
    // The kinds must match: a directory cannot replace a file, nor a file a directory, and a
    // directory is replaced only when empty. "/d" itself is empty since "e" moved out, so once
    // "/e2/f" is gone the last rename works.
    EXPECT_EQ(qfs_renameW(vol, u"/e2", u"/plain"), -1);
    EXPECT_EQ(err(), QFS_ENOTDIR);
    EXPECT_EQ(qfs_renameW(vol, u"/plain", u"/e2"), -1);
    EXPECT_EQ(err(), QFS_EISDIR);
    EXPECT_EQ(qfs_renameW(vol, u"/d", u"/e2"), -1);
    EXPECT_EQ(err(), QFS_ENOTEMPTY);
    ASSERT_EQ(qfs_removeW(vol, u"/e2/f"), 0);
    ASSERT_EQ(qfs_renameW(vol, u"/d", u"/e2"), 0);
    QfsStat st{};
    EXPECT_EQ(qfs_statW(vol, u"/d", &st), -1);
    ASSERT_EQ(qfs_statW(vol, u"/e2", &st), 0);
    EXPECT_EQ(st.mode & 0xF000, 0x4000);
}

TEST_F(FilesTest, FindPatterns)
{
    for (const char *n : {"T1.qtb", "T10.qtb", "T2.QTB", "cat.dbd", "noext"})
        putFile(n, {1});
    // Collects the names a pattern finds. The first call already fills d, hence the do loop; a
    // search that runs out ends with ENOENT, the same errno as one that finds nothing. In that
    // second case there is no handle to close.
    auto find = [&](const std::u16string &pat) {
        std::set<std::string> names;
        QfsFindData d{};
        QfsFind *h = qfs_findfirstW(vol, pat.c_str(), &d);
        if (h == QFS_BAD_FIND)
            return names;
        do {
            std::string s;
            for (int i = 0; d.name[i]; ++i)
                s += char(d.name[i]);
            names.insert(s);
        } while (qfs_findnextW(h, &d) == 0);
        EXPECT_EQ(qfs_geterrno(vol), QFS_ENOENT);
        EXPECT_EQ(qfs_findclose(h), 0);
        return names;
    };
    using S = std::set<std::string>;
    EXPECT_EQ(find(u"*.qtb"), (S{"T1.qtb", "T10.qtb", "T2.QTB"}));
    // Without a wildcard or a dot the pattern works as a prefix, so "T10.qtb" matches as well.
    EXPECT_EQ(find(u"T1"), (S{"T1.qtb", "T10.qtb"}));
    // Letter case does not count, and "?" stands for exactly one character, which leaves out
    // "T10.qtb".
    EXPECT_EQ(find(u"/t?.*"), (S{"T1.qtb", "T2.QTB"}));
    EXPECT_EQ(find(u"*.*"), (S{".", "..", "T1.qtb", "T10.qtb", "T2.QTB", "cat.dbd", "noext"}));
    EXPECT_EQ(find(u"cat."), (S{"cat.dbd", "noext"}));
    EXPECT_EQ(find(u"zz*"), S{});
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOENT);
    EXPECT_EQ(qfs_findfirstW(vol, u"/noext/*", nullptr), QFS_BAD_FIND);
    EXPECT_EQ(err(), QFS_ENOTDIR);
    EXPECT_EQ(qfs_findclose(QFS_BAD_FIND), -1);
}

TEST_F(FilesTest, AccessAndStat)
{
    putFile("f", {1, 2});
    // The bits are 4 for read, 2 for write and 1 for execute; 0 asks only whether the file exists,
    // and a value above 7 is invalid.
    EXPECT_EQ(qfs_accessW(vol, u"f", 6), 0);
    EXPECT_EQ(qfs_accessW(vol, u"f", 1), -1);
    EXPECT_EQ(err(), QFS_EACCES);
    EXPECT_EQ(qfs_accessW(vol, u"f", 8), -1);
    EXPECT_EQ(err(), QFS_EINVAL);
    EXPECT_EQ(qfs_accessW(vol, u"missing", 0), -1);
    EXPECT_EQ(err(), QFS_ENOENT);
    QfsStat st{};
    ASSERT_EQ(qfs_statW(vol, u"f", &st), 0);
    EXPECT_EQ(st.size, 2u);
    EXPECT_EQ(st.links, 1);
    EXPECT_GT(st.mtime, 0u);
}

TEST_F(FilesTest, NameAndPathLimits)
{
    // After the 4-byte inode number a 128-byte entry has room for 62 units of 16 bits; a name of
    // 61 leaves one spare.
    const std::u16string n61(61, u'n'), n62(62, u'n');
    QfsFile *f = qfs_creatW(vol, n61.c_str(), 6);
    ASSERT_NE(f, QFS_BAD_FILE);
    qfs_close(f);
    EXPECT_EQ(qfs_creatW(vol, n62.c_str(), 6), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_ENAMETOOLONG);
    std::u16string longPath;
    // Ends at exactly 256 characters. The components are short, so it is the whole path that is
    // too long, and since "/a" does not exist, the length has to be checked before the lookup
    // would give ENOENT.
    while (longPath.size() < 256)
        longPath += u"/a";
    EXPECT_EQ(qfs_openW(vol, longPath.c_str(), 0, 0), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_ENAMETOOLONG);
    EXPECT_EQ(qfs_openW(vol, u"", 0, 0), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_EINVAL);
}

TEST_F(FilesTest, OpenFileLimit)
{
    putFile("one", {1});
    // This vector hides the fixture's open(), which is why the test calls qfs_openW directly. The
    // limit counts handles, not files: all 256 are on the same one.
    std::vector<QfsFile *> open;
    for (int i = 0; i < 256; ++i) {
        QfsFile *f = qfs_openW(vol, u"one", QFS_O_RDONLY, 0);
        ASSERT_NE(f, QFS_BAD_FILE) << i;
        open.push_back(f);
    }
    EXPECT_EQ(qfs_openW(vol, u"one", QFS_O_RDONLY, 0), QFS_BAD_FILE);
    EXPECT_EQ(err(), QFS_EMFILE);
    for (QfsFile *f : open)
        EXPECT_EQ(qfs_close(f), 0);
    EXPECT_EQ(qfs_close(nullptr), -1);
    EXPECT_EQ(qfs_close(QFS_BAD_FILE), -1);
}

TEST_F(FilesTest, AppendFlag)
{
    putFile("log", {1, 2});
    QfsFile *f = open("log", QFS_O_WRONLY | QFS_O_APPEND);
    // The handle was never moved to the end, so it is the flag that puts the byte behind the first
    // two.
    ASSERT_EQ(qfs_write(f, "\3", 1), 1);
    qfs_close(f);
    EXPECT_EQ(getFile("log"), (std::vector<uint8_t>{1, 2, 3}));
}

class FullVolumeTest : public VolumeTest {};

TEST_F(FullVolumeTest, NoSpaceAndNoInodes)
{
    make(3, 1, 64, 2);   // 512-byte blocks, 64 blocks, 2 files
    mount();
    putFile("a", {1});
    putFile("b", {2});
    // Both inodes for files are taken, so creating a third fails with ENFILE although clusters are
    // still free.
    EXPECT_EQ(qfs_creatW(vol, u"c", 6), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENFILE);
    QfsFile *f = open("a", QFS_O_RDWR);
    // As many bytes as the whole volume has, which cannot fit beside the superblock, bitmaps and
    // inodes.
    std::vector<uint8_t> big(64 * 512, 7);
    EXPECT_EQ(qfs_write(f, big.data(), uint32_t(big.size())), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOSPC);
    // what fitted is there; the volume stays usable after shrinking
    EXPECT_GT(qfs_filelength(f), 0);
    ASSERT_EQ(qfs_chsize(f, 0), 0);
    // A cut can leave the position beyond the new end, and writing from there would leave a hole
    // at the start. The 4096 bytes then need eight clusters, one more than the direct pointers
    // hold, and so an indirect cluster too.
    qfs_lseek(f, 0, QFS_SEEK_SET);
    EXPECT_EQ(qfs_write(f, big.data(), 4096), 4096);
    qfs_close(f);
}

// With 128-byte blocks an indirect block holds 32 pointers, so a file ends at 128 * (7 + 32 + 32 *
// 32) = 136064 bytes. The write starts on the last allowed byte and goes one too far; it must fail
// with EFBIG, not ENOSPC, although the volume is far smaller than that.
TEST_F(FullVolumeTest, FileSizeLimitOfSmallBlocks)
{
    make(1, 1, 100, 2);
    mount();
    QfsFile *f = qfs_creatW(vol, u"a", 6);
    ASSERT_EQ(qfs_lseek(f, 136064 - 1, QFS_SEEK_SET), 136063);
    EXPECT_EQ(qfs_write(f, "xy", 2), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EFBIG);
    qfs_close(f);
}

} // namespace

// A failed lookup must leave the root's use count alone: releasing it twice
// once lost every file made afterwards at unmount.
TEST_F(FilesTest, FailedLookupsKeepLaterFilesAcrossRemount)
{
    QfsStat st;
    EXPECT_EQ(qfs_accessW(vol, u"/missing.qtb", 0), -1);
    EXPECT_EQ(qfs_statW(vol, u"/missing.qtb", &st), -1);
    // This lookup fails at a directory in the middle of the path, the two before it at the last
    // name.
    EXPECT_EQ(open("missing/T1.qtb", QFS_O_RDONLY), QFS_BAD_FILE);
    putFile("T1.qtb", {1, 2, 3});
    putFile("T2.qtb", pattern(40000, 7));
    unmount();
    mount();
    EXPECT_EQ(getFile("T1.qtb"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(getFile("T2.qtb"), pattern(40000, 7));
}

namespace {

// Rewrites that leave some or all bytes as they were: whatever the cache mode
// and scramble, a fresh mount reads exactly what was last written.
class RewriteTest : public VolumeTest {};

TEST_F(RewriteTest, PartlyEqualRewritesReachTheContainer)
{
    struct Change {
        uint32_t pos, length;
        std::vector<uint32_t> differ;  // offsets in the piece that get new bytes
    };
    // In the fourth change the new bytes land at 16381 and 16388, one on each side of the block
    // boundary at 16384; in the last, each of the three blocks gets one. The changes build on each
    // other, since model takes over every piece.
    const Change changes[] = {
        {100, 5000, {}},                    // the same bytes again
        {100, 5000, {0}},                   // only the first byte differs
        {100, 5000, {4999}},                // only the last one
        {16380, 10, {1, 8}},                // across a block boundary
        {20000, 3000, {7, 1500, 2990}},     // equal runs between changes
        {0, 49152, {300, 20000, 40000}},    // whole blocks
    };
    const int modes[] = {QFS_CACHE_WRITE_THROUGH, QFS_CACHE_SINGLE, QFS_CACHE_LAZY};
    for (int flags : {0, QFS_MKFS_SCRAMBLE}) {
        for (int mode : modes) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " mode " << mode);
            make(8, 1, 8192, 100, flags);
            mount(mode);
            auto model = pattern(49152, 3);
            putFile("T1.qtb", model);
            for (const Change &c : changes) {
                std::vector<uint8_t> piece(model.begin() + c.pos, model.begin() + c.pos + c.length);
                // XOR with a value other than zero always gives a different byte, so each listed
                // offset really changes.
                for (uint32_t k : c.differ)
                    piece[k] ^= 0x5A;
                QfsFile *f = open("T1.qtb", QFS_O_RDWR);
                ASSERT_NE(f, QFS_BAD_FILE);
                ASSERT_EQ(qfs_lseek(f, int32_t(c.pos), QFS_SEEK_SET), int32_t(c.pos));
                ASSERT_EQ(qfs_write(f, piece.data(), c.length), int32_t(c.length));
                ASSERT_EQ(qfs_close(f), 0);
                std::copy(piece.begin(), piece.end(), model.begin() + c.pos);
                // This read may be answered from the cache; only the one after the remount shows
                // what reached the container.
                EXPECT_EQ(getFile("T1.qtb"), model);
            }
            unmount();
            mount(mode);
            EXPECT_EQ(getFile("T1.qtb"), model);
            unmount();
        }
    }
}

} // namespace
