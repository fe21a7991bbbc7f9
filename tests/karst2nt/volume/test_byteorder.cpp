// A volume in the other byte order: a helper swaps every field of a volume
// made here, which must then mount, read and write, and stay in its order.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <set>

namespace {

// Swaps every multi-byte field of a plain volume, using the geometry and
// pointers as read in the order `native` says they are stored.
std::vector<uint8_t> swapVolume(std::vector<uint8_t> f, bool fromNative)
{
    // Both readers capture f by reference, so they see any swap already made. Each field must
    // therefore be read before it is swapped, or it decodes in the wrong order.
    auto rd16 = [&](size_t o) {
        uint16_t v = le16(f, o);
        return fromNative ? v : uint16_t(v >> 8 | v << 8);
    };
    auto rd32 = [&](size_t o) {
        uint32_t v = le32(f, o);
        return fromNative ? v : __builtin_bswap32(v);
    };
    auto sw16 = [&](size_t o) { std::swap(f[o], f[o + 1]); };
    auto sw32 = [&](size_t o) {
        std::swap(f[o], f[o + 3]);
        std::swap(f[o + 1], f[o + 2]);
    };
    size_t B = 0;
    // The block size is found by looking for 0x2468 at byte 24 of the second block, for each power
    // of two from 128 to 16384. With no match the result is an empty vector.
    for (size_t b = 128; b <= 16384 && !B; b *= 2)
        if (b + 26 <= f.size() && rd16(b + 24) == 0x2468)
            B = b;
    if (!B)
        return {};
    const uint32_t ic = rd32(B), ib = rd16(B + 8), cb = rd16(B + 10), s = rd32(B + 16);
    // Two blocks, then ib and cb blocks, lie ahead of the inode table; inode n starts 64 * (n - 1)
    // bytes into it.
    const size_t itStart = (2 + ib + cb) * B;
    std::set<uint32_t> dirClusters, indirect;
    for (uint32_t n = 1; n < ic; ++n) {
        const size_t at = itStart + (n - 1) * 64;
        const uint16_t mode = rd16(at);
        if (!mode)
            continue;
        std::vector<uint32_t> data;
        for (int i = 0; i < 7; ++i)
            if (uint32_t p = rd32(at + 24 + 4 * i))
                data.push_back(p);
        // Follows a pointer cluster while its entries are still in the source order, and only
        // notes it in `indirect` for a later swap. Data clusters found join `data`, so a directory
        // with more than seven clusters is covered too. Zero entries are skipped.
        auto entries = [&](uint32_t c, bool deeper) {
            indirect.insert(c);
            for (size_t i = 0; i < B / 4; ++i) {
                uint32_t p = rd32((size_t(c) << s) * B + 4 * i);
                if (!p)
                    continue;
                if (deeper) {
                    indirect.insert(p);
                    for (size_t k = 0; k < B / 4; ++k)
                        if (uint32_t q = rd32((size_t(p) << s) * B + 4 * k))
                            data.push_back(q);
                } else {
                    data.push_back(p);
                }
            }
        };
        if (uint32_t p = rd32(at + 52))
            entries(p, false);
        if (uint32_t p = rd32(at + 56))
            entries(p, true);
        // Only directory contents hold fields to swap; a regular file's bytes stay as they are.
        if ((mode & 0xF000) == 0x4000)
            dirClusters.insert(data.begin(), data.end());
        for (int i = 0; i < 4; ++i)
            sw16(at + 2 * i);
        for (size_t o = 8; o < 64; o += 4)
            sw32(at + o);
    }
    // The set holds each cluster once; a second swap would undo the first.
    for (uint32_t c : dirClusters)
        for (size_t e = 0; e < (B << s) / 128; ++e) {
            const size_t at = (size_t(c) << s) * B + e * 128;
            sw32(at);
            // 4 bytes plus 62 units of 2 bytes fill the 128-byte entry.
            for (size_t k = 0; k < 62; ++k)
                sw16(at + 4 + 2 * k);
        }
    for (uint32_t c : indirect)
        for (size_t i = 0; i < B / 4; ++i)
            sw32((size_t(c) << s) * B + 4 * i);
    for (size_t o = 2 * B; o < itStart; o += 2)
        sw16(o);
    for (size_t o : {0u, 4u, 12u, 16u, 20u})
        sw32(B + o);
    for (size_t o : {8u, 10u, 24u, 164u})
        sw16(B + o);
    // Two runs of 34 values cover bytes 28 to 95 and 96 to 163, ending just before the field at
    // 164.
    for (size_t k = 0; k < 34; ++k) {
        sw16(B + 28 + 2 * k);
        sw16(B + 96 + 2 * k);
    }
    sw32(8);
    sw32(24);
    return f;
}

class ByteOrderTest : public VolumeTest {};

TEST_F(ByteOrderTest, OtherOrderMountsReadsAndWrites)
{
    make(3, 2, 4000, 20);   // 512-byte blocks, two per cluster
    mount();
    ASSERT_EQ(qfs_mkdirW(vol, u"/d", 7), 0);
    // Seven direct and 128 single-indirect clusters of 1024 bytes hold 138240 bytes, so the rest
    // needs the double-indirect one.
    const auto big = pattern(300000, 1);   // reaches the double-indirect cluster
    putFile("big", big);
    putFile("/d/small", {1, 2, 3});
    unmount();
    const auto native = readHost(host);
    auto other = swapVolume(native, true);
    ASSERT_FALSE(other.empty());
    // 0x2468 is stored as 68 24 in a native volume, so the swapped one has 24 first.
    EXPECT_EQ(other[512 + 24], 0x24);
    EXPECT_EQ(other[512 + 25], 0x68);
    writeHost(host, other);

    mount(QFS_CACHE_LAZY, 16);
    EXPECT_TRUE(vol->swap);
    EXPECT_EQ(getFile("big"), big);
    EXPECT_EQ(getFile("/d/small"), (std::vector<uint8_t>{1, 2, 3}));
    QfsFile *f = open("big", QFS_O_RDWR);
    // The append starts at the old end, so it must extend pointer clusters that are stored
    // swapped.
    ASSERT_EQ(qfs_lseek(f, 0, QFS_SEEK_END), 300000);
    const auto more = pattern(50000, 2);
    ASSERT_EQ(qfs_write(f, more.data(), uint32_t(more.size())), 50000);
    qfs_close(f);
    putFile("/d/new", pattern(5000, 3));
    ASSERT_EQ(qfs_renameW(vol, u"/d/small", u"/moved"), 0);
    unmount();

    // written in the order it was found: swapping back gives a native volume
    const auto back = swapVolume(readHost(host), false);
    // Had the mount rewritten the superblock in native order, 0x2468 would read as 0x6824 here and
    // the result would be empty.
    ASSERT_FALSE(back.empty());
    writeHost(host, back);
    mount();
    EXPECT_FALSE(vol->swap);
    auto want = big;
    want.insert(want.end(), more.begin(), more.end());
    EXPECT_EQ(getFile("big"), want);
    EXPECT_EQ(getFile("/d/new"), pattern(5000, 3));
    EXPECT_EQ(getFile("/moved"), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
