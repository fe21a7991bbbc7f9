// The on-disk layout of a newly made volume, byte for byte.
#include "VolumeFixture.h"

#include <ctime>

namespace {

class LayoutTest : public VolumeTest {};

TEST_F(LayoutTest, StaggeredProjectVolumeInEmptyFile)
{
    make(8, 1, 8192, 1000, QFS_MKFS_STAGGER);
    const auto f = readHost(host);
    const size_t B = 16384, base = 512;
    // The host file ends after the root directory's cluster instead of taking the full 8192 blocks
    // at once. The volume itself starts at byte 512, behind one sector of a repeated 32-byte
    // pattern.
    ASSERT_EQ(f.size(), base + 9 * B);   // blocks 0 to 8
    static const uint8_t pat[32] = {0xfa, 0x12, 0x1a, 0x67, 0x22, 0x01, 0x00, 0x90, 0x65, 0x56, 0x33,
                                    0x11, 0x02, 0xd1, 0xdd, 0x32, 0xfd, 0x47, 0x71, 0x99, 0x37, 0x88,
                                    0x86, 0xac, 0xc2, 0xb6, 0xed, 0xbb, 0x51, 0xde, 0x44, 0x06};
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ(f[i], pat[i % 32]) << i;

    // mark block
    for (size_t i = 0; i < B; ++i) {
        if (i >= 8 && i < 12) continue;
        if (i >= 24 && i < 28) continue;
        ASSERT_EQ(f[base + i], 0x80) << i;
    }
    EXPECT_EQ(le32(f, base + 8), 0x82A30D69u);
    EXPECT_EQ(le32(f, base + 24), 0x93B41E7Au);

    // superblock
    const size_t sb = base + B;
    // Two inodes more than the files asked for: 1000 + 2.
    EXPECT_EQ(le32(f, sb + 0), 1002u);
    EXPECT_EQ(le32(f, sb + 4), 8192u);
    EXPECT_EQ(le16(f, sb + 8), 1);
    EXPECT_EQ(le16(f, sb + 10), 1);
    EXPECT_EQ(le32(f, sb + 12), 8u);
    EXPECT_EQ(le32(f, sb + 16), 0u);
    // The pointers of 16384-byte blocks would reach far beyond 4 GiB, so the limit stops at the
    // largest 32-bit value.
    EXPECT_EQ(le32(f, sb + 20), 0xFFFFFFFFu);
    EXPECT_EQ(le16(f, sb + 24), 0x2468);
    EXPECT_EQ(f[sb + 26], 0);
    EXPECT_EQ(f[sb + 27], 0);
    for (size_t i = 28; i < 164; ++i)
        ASSERT_EQ(f[sb + i], 0) << i;
    EXPECT_EQ(le16(f, sb + 164), 0x0004);
    for (size_t i = 166; i < B; ++i)
        ASSERT_EQ(f[sb + i], 0) << i;

    // bitmaps: bit 0 and the root in each
    EXPECT_EQ(le16(f, base + 2 * B), 0x0003);
    EXPECT_EQ(le16(f, base + 3 * B), 0x0003);
    for (size_t blk = 2; blk <= 3; ++blk)
        for (size_t i = 2; i < B; ++i)
            ASSERT_EQ(f[base + blk * B + i], 0) << blk << ":" << i;

    // inode table: blocks 4 to 7, root in slot 0
    const size_t ino = base + 4 * B;
    EXPECT_EQ(le16(f, ino + 0), 0x41FF);
    EXPECT_EQ(le16(f, ino + 2), 3);
    EXPECT_EQ(le32(f, ino + 4), 0u);
    EXPECT_EQ(le32(f, ino + 8), 256u);
    uint32_t mtime = le32(f, ino + 16);
    // The subtraction is unsigned, so a time in the future would wrap to a huge number and fail as
    // well.
    EXPECT_LE(uint32_t(std::time(nullptr)) - mtime, 5u);
    EXPECT_EQ(le32(f, ino + 24), 8u);
    for (size_t i = 28; i < 64; ++i)
        ASSERT_EQ(f[ino + i], 0) << i;
    for (size_t i = 64; i < 4 * B; ++i)
        ASSERT_EQ(f[ino + i], 0) << i;

    // root directory in cluster 8
    const size_t root = base + 8 * B;
    std::vector<uint8_t> want(B, 0);
    // Both entries name inode 1, because the root is its own parent. Names use two bytes a
    // character, which puts the second dot of ".." at 134.
    want[0] = 1; want[4] = '.';
    want[128] = 1; want[132] = '.'; want[134] = '.';
    EXPECT_TRUE(std::equal(want.begin(), want.end(), f.begin() + long(root)));
}

// The 1000 bytes are padded with zeros to the next multiple of 512, 1024. The pattern sector
// follows, so the volume starts at 1536 and its superblock one 512-byte block later.
TEST_F(LayoutTest, StaggeredVolumeBehindOtherContent)
{
    writeHost(host, std::vector<uint8_t>(1000, 0x55));
    ASSERT_EQ(qfs_mkfsW(path.c_str(), nullptr, 3, 1, 64, 10, QFS_MKFS_STAGGER), 0);
    const auto f = readHost(host);
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(f[i], 0x55);
    for (size_t i = 1000; i < 1024; ++i)
        ASSERT_EQ(f[i], 0);
    EXPECT_EQ(f[1024], 0xfa);
    EXPECT_EQ(f[1535], 0x06);
    EXPECT_EQ(le16(f, 1536 + 512 + 24), 0x2468);
    mount(0, 16, -1);
    putFile("a", {1, 2, 3});
    EXPECT_EQ(getFile("a"), (std::vector<uint8_t>{1, 2, 3}));
}

// The inputs of a volume and the superblock fields expected from them. A block has 64 << bsCode
// bytes, a cluster 1 << (clCode - 1) blocks; firstData counts clusters, ib and cb count blocks.
struct Geometry {
    int bsCode, clCode, blocks, files;
    uint32_t inodeCount, clusterCount, ib, cb, firstData, maxSize;
};

class GeometryTest : public VolumeTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(GeometryTest, SuperblockFields)
{
    const Geometry g = GetParam();
    make(g.bsCode, g.clCode, g.blocks, g.files);
    const auto f = readHost(host);
    const size_t B = size_t(64) << g.bsCode;
    EXPECT_EQ(le32(f, B + 0), g.inodeCount);
    EXPECT_EQ(le32(f, B + 4), g.clusterCount);
    EXPECT_EQ(le16(f, B + 8), g.ib);
    EXPECT_EQ(le16(f, B + 10), g.cb);
    EXPECT_EQ(le32(f, B + 12), g.firstData);
    EXPECT_EQ(le32(f, B + 16), uint32_t(g.clCode - 1));
    // The root directory's 256 bytes need two clusters when a cluster has only 128 bytes,
    // otherwise one.
    EXPECT_EQ(le32(f, B + 20), g.maxSize);
    // the host file ends with the root directory's cluster
    EXPECT_EQ(f.size(), (size_t(g.firstData) + (B == 128 && g.clCode == 1 ? 2 : 1)) * (B << (g.clCode - 1)));
    mount();
    putFile("x", pattern(3 * B + 5, 1));
    EXPECT_EQ(getFile("x"), pattern(3 * B + 5, 1));
}

// Counts round up. In the fourth case 5001 blocks in clusters of four give 1251 clusters, whose
// bits need two blocks of 1024 bits. Two blocks, 1 + 2 for bitmaps and 16 for 32 inodes make 21,
// so data starts at cluster 6. The size limit follows the block size, not the cluster size.
INSTANTIATE_TEST_SUITE_P(Sizes, GeometryTest,
                         ::testing::Values(Geometry{8, 1, 8192, 1000, 1002, 8192, 1, 1, 8, 0xFFFFFFFFu},
                                           Geometry{5, 1, 1000, 10, 12, 1000, 1, 1, 5, 537933824u},
                                           Geometry{1, 1, 5000, 100, 102, 5000, 1, 5, 59, 136064u},
                                           Geometry{1, 3, 5001, 30, 32, 1251, 1, 2, 6, 136064u},
                                           Geometry{4, 5, 100, 200, 202, 7, 1, 1, 2, 67378176u}));

} // namespace
