// Damaged or crafted containers: every call fails with an errno, never
// reaches outside the volume, hangs or crashes.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <unistd.h>

namespace {

constexpr size_t B = 1024;

// Every test starts with the volume unmounted and holding one file "f", so it can patch the host
// file first and mount the damaged result afterwards.
class DamagedTest : public VolumeTest {
protected:
    uint32_t fileInode = 0;
    size_t inodeTable = 0, firstData = 0;

    void SetUp() override
    {
        make(4, 1, 2000, 20);
        mount();
        // 40000 bytes take 40 clusters of 1024: the inode names seven itself, the single-indirect
        // cluster the other 33.
        putFile("f", pattern(40000, 1));   // direct and single-indirect clusters
        QfsStat st{};
        ASSERT_EQ(qfs_statW(vol, u"f", &st), 0);
        fileInode = st.inode;
        unmount();
        const auto img = readHost(host);
        inodeTable = (2 + le16(img, B + 8) + le16(img, B + 10)) * B;
        firstData = le32(img, B + 12);
    }
    // Inode numbers start at 1 and an inode takes 64 bytes: the root lies at the table's start,
    // inode 3 at 128 bytes in.
    size_t inodeAt(uint32_t n) const { return inodeTable + (n - 1) * 64; }
    void patch32(size_t off, uint32_t v)
    {
        auto img = readHost(host);
        for (int i = 0; i < 4; ++i)
            img[off + i] = uint8_t(v >> (8 * i));
        writeHost(host, img);
    }
    int readAll(const char16_t *name)
    {
        QfsFile *f = qfs_openW(vol, name, QFS_O_RDONLY, 0);
        if (f == QFS_BAD_FILE)
            return -1;
        std::vector<uint8_t> buf(65536);
        int32_t n = qfs_read(f, buf.data(), uint32_t(buf.size()));
        qfs_close(f);
        return n;
    }
};

TEST_F(DamagedTest, TruncatedContainer)
{
    auto img = readHost(host);
    img.resize(img.size() - 20 * B);   // the end of the file's clusters is gone
    writeHost(host, img);
    mount();
    EXPECT_EQ(readAll(u"f"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    unmount();
    img.resize(B + 100);   // not even a whole superblock
    writeHost(host, img);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_E_NOFS);
}

// The first direct pointer is at inode offset 24, so + 4 is the one for bytes 1024 to 2047. The
// value lies far beyond the 2000 clusters, and multiplying it by the block size in 32 bits would
// wrap.
TEST_F(DamagedTest, DirectPointerOutOfRange)
{
    patch32(inodeAt(fileInode) + 24 + 4, 0x7FFFFFF0u);
    mount();
    EXPECT_EQ(readAll(u"f"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    // removing it frees what can be freed and leaves the volume usable
    EXPECT_EQ(qfs_removeW(vol, u"f"), 0);
    putFile("g", pattern(40000, 2));
    EXPECT_EQ(getFile("g"), pattern(40000, 2));
}

// The last block of the inode table is still inside the volume, so an upper bound alone would
// accept it; a pointer below the data area has to fail too.
TEST_F(DamagedTest, PointerIntoMetadata)
{
    patch32(inodeAt(fileInode) + 24, firstData - 1);
    mount();
    EXPECT_EQ(readAll(u"f"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
}

TEST_F(DamagedTest, IndirectEntryOutOfRange)
{
    const auto img = readHost(host);
    const uint32_t single = le32(img, inodeAt(fileInode) + 52);
    ASSERT_NE(single, 0u);
    // Entry 1 of the indirect cluster serves file cluster 7 + 1 = 8, the one the write at 8 * B
    // below runs into.
    patch32(size_t(single) * B + 4, 0xFFFFFFFFu);
    mount();
    QfsFile *f = qfs_openW(vol, u"f", QFS_O_RDWR, 0);
    ASSERT_NE(f, QFS_BAD_FILE);
    std::vector<uint8_t> buf(40000);
    EXPECT_EQ(qfs_read(f, buf.data(), 40000), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    qfs_lseek(f, 8 * int32_t(B), QFS_SEEK_SET);
    EXPECT_EQ(qfs_write(f, buf.data(), 10), -1);
    // The cut has to drop the damaged entry on its way to 100 bytes, and still succeeds.
    EXPECT_EQ(qfs_chsize(f, 100), 0);
    qfs_close(f);
}

// An entry takes 128 bytes and starts with its inode number. With 22 inodes there is no number
// 5000, so even removal fails, unlike with a bad cluster pointer.
TEST_F(DamagedTest, EntryInodeOutOfRange)
{
    // the third root entry is "f"
    patch32(firstData * B + 2 * 128, 5000);
    mount();
    EXPECT_EQ(readAll(u"f"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    QfsStat st;
    EXPECT_EQ(qfs_statW(vol, u"f", &st), -1);
    EXPECT_EQ(qfs_removeW(vol, u"f"), -1);
}

TEST_F(DamagedTest, RootNotADirectory)
{
    auto img = readHost(host);
    img[inodeAt(1) + 1] = 0x80;   // root mode 0x81FF
    writeHost(host, img);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_EINVAL);
}

// The size becomes the largest multiple of 128 in 32 bits, 33554431 entries, nearly all in holes.
// A search for a missing name has to get past them and still end with ENOENT.
TEST_F(DamagedTest, HugeDirectorySizeOfHoles)
{
    patch32(inodeAt(1) + 8, 0xFFFFFF80u);
    mount();
    EXPECT_EQ(readAll(u"f"), 40000);
    EXPECT_EQ(readAll(u"missing"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOENT);
}

TEST_F(DamagedTest, DirectoryLoopDoesNotHang)
{
    mount();
    ASSERT_EQ(qfs_mkdirW(vol, u"/a", 7), 0);
    ASSERT_EQ(qfs_mkdirW(vol, u"/a/b", 7), 0);
    ASSERT_EQ(qfs_mkdirW(vol, u"/z", 7), 0);
    QfsStat a{}, b{};
    ASSERT_EQ(qfs_statW(vol, u"/a", &a), 0);
    ASSERT_EQ(qfs_statW(vol, u"/a/b", &b), 0);
    unmount();
    // "/a/.." now names "/a/b": walking up never reaches the root
    auto img = readHost(host);
    const uint32_t aData = le32(img, inodeAt(a.inode) + 24);
    patch32(size_t(aData) * B + 128, b.inode);
    mount();
    // A directory may not move below itself, which takes a walk up from the new parent. Here that
    // walk goes from /a/b to /a and back to /a/b, so it needs an end of its own.
    EXPECT_EQ(qfs_renameW(vol, u"/z", u"/a/b/z"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    EXPECT_EQ(readAll(u"/a/../../../../../../../f"), -1);
}

TEST_F(DamagedTest, LyingBitmapsAreRebuiltAtMount)
{
    auto img = readHost(host);
    const size_t cbm = (2 + le16(img, B + 8)) * B;
    std::fill(img.begin() + long(cbm), img.begin() + long(cbm + B), 0);   // every cluster "free"
    std::fill(img.begin() + 2 * long(B), img.begin() + 3 * long(B), 0xFF);   // every inode "used"
    writeHost(host, img);
    mount();
    // the mount rebuilt both bitmaps from the inodes: a new file neither
    // fails for want of inodes nor takes the clusters of "f"
    putFile("new", pattern(200000, 3));
    QfsFile *f = qfs_openW(vol, u"f", QFS_O_RDWR, 0);
    ASSERT_NE(f, QFS_BAD_FILE);
    std::vector<uint8_t> big(200000, 1);
    qfs_lseek(f, 0, QFS_SEEK_END);
    EXPECT_EQ(qfs_write(f, big.data(), uint32_t(big.size())), int32_t(big.size()));
    qfs_close(f);
    unmount();
    EXPECT_LE(readHost(host).size(), 2000 * B);
    mount();
    std::vector<uint8_t> want = pattern(40000, 1);
    want.insert(want.end(), big.begin(), big.end());
    EXPECT_EQ(getFile("f"), want);
    EXPECT_EQ(getFile("new"), pattern(200000, 3));
}

} // namespace
