// Many random file operations checked against a model kept in memory, across
// unmounting and mounting with every cache mode.
#include "VolumeFixture.h"

#include <map>
#include <random>

namespace {

// A block is 64 << bsCode bytes and a cluster 1 << (clCode - 1) blocks, so {3, 2} gives 512-byte
// blocks in 1024-byte clusters. No file in the model grows past maxFile.
struct ModelCase {
    int bsCode, clCode;
    uint32_t maxFile;   // large enough to reach double-indirect clusters
    uint32_t seed;
};

class ModelTest : public VolumeTest, public ::testing::WithParamInterface<ModelCase> {};

// Each operation is done on the volume and on the model alike, so any difference in a result, a
// length or the bytes read back shows up against the model.
TEST_P(ModelTest, RandomOperationsMatchModel)
{
    const ModelCase c = GetParam();
    // Room for the largest model: 24 names of at most 600000 bytes need 14.4 MB, and 60000 blocks
    // of 1 KiB hold 61 MB, so no write should run out of space.
    make(c.bsCode, c.clCode, 60000, 60);
    std::mt19937 rng(c.seed);
    // Gives 0 to n - 1. n must not be 0, which is why callers add to a size that may be 0.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    std::map<std::string, std::vector<uint8_t>> model;
    const int modes[] = {QFS_CACHE_WRITE_THROUGH, QFS_CACHE_SINGLE, QFS_CACHE_LAZY};
    const int bufferCounts[] = {1, 7, 64};
    auto verifyAll = [&] {
        for (auto &[name, data] : model)
            ASSERT_EQ(getFile(name), data) << name;
        int count = 0;
        QfsFindData d{};
        QfsFind *h = qfs_findfirstW(vol, u"*.*", &d);
        ASSERT_NE(h, QFS_BAD_FIND);
        do
            ++count;
        while (qfs_findnextW(h, &d) == 0);
        qfs_findclose(h);
        // The listing holds two entries besides the files, so an empty model still counts 2.
        EXPECT_EQ(count, int(model.size()) + 2);
    };
    mount(QFS_CACHE_LAZY, 64);
    for (int op = 0; op < 1500; ++op) {
        std::string name = "f" + std::to_string(pick(24));
        auto it = model.find(name);
        switch (pick(10)) {
        case 0:
        case 1: {   // create or truncate, and write
            auto data = pattern(pick(3) == 0 ? pick(c.maxFile) : pick(5000), rng());
            putFile(name, data);
            model[name] = data;
            break;
        }
        case 2:
        case 3:
        case 4: {   // write at a random place, maybe past the end
            if (it == model.end())
                break;
            auto &m = it->second;
            // The start may lie up to 2999 bytes past the end, which leaves a gap in the file.
            uint32_t pos = pick(uint32_t(std::min<size_t>(m.size() + 3000, c.maxFile)));
            auto piece = pattern(pick(30000) + 1, rng());
            if (pos + piece.size() > c.maxFile)
                break;
            QfsFile *f = open(name, QFS_O_RDWR);
            ASSERT_NE(f, QFS_BAD_FILE);
            ASSERT_EQ(qfs_lseek(f, int32_t(pos), QFS_SEEK_SET), int32_t(pos));
            ASSERT_EQ(qfs_write(f, piece.data(), uint32_t(piece.size())), int32_t(piece.size()))
                << qfs_geterrno(vol);
            ASSERT_EQ(qfs_close(f), 0);
            // The gap must read as zeros: 500 bytes written at 2000 into a 100-byte file make it
            // 2500 long, with 100 to 1999 zero.
            if (m.size() < pos + piece.size())
                m.resize(pos + piece.size(), 0);
            std::copy(piece.begin(), piece.end(), m.begin() + pos);
            break;
        }
        case 5: {   // read a random range
            if (it == model.end())
                break;
            auto &m = it->second;
            uint32_t pos = pick(uint32_t(m.size()) + 100);
            uint32_t len = pick(40000);
            QfsFile *f = open(name, QFS_O_RDONLY);
            ASSERT_EQ(qfs_lseek(f, int32_t(pos), QFS_SEEK_SET), int32_t(pos));
            std::vector<uint8_t> got(len);
            // A read stops at the end of the file: 500 bytes asked at 900 of 1000 give 100.
            // Testing pos first keeps the unsigned subtraction from wrapping.
            int32_t want = pos >= m.size() ? 0 : int32_t(std::min<size_t>(len, m.size() - pos));
            ASSERT_EQ(qfs_read(f, got.data(), len), want);
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + want, m.begin() + pos));
            qfs_close(f);
            break;
        }
        case 6: {   // change the length
            if (it == model.end())
                break;
            // One time in three the file may grow or shrink to any length below maxFile; otherwise
            // it keeps its length or shrinks, perhaps to 0.
            uint32_t size = pick(3) == 0 ? pick(c.maxFile) : pick(uint32_t(it->second.size()) + 1);
            QfsFile *f = open(name, QFS_O_RDWR);
            ASSERT_EQ(qfs_chsize(f, size), 0);
            ASSERT_EQ(qfs_filelength(f), int32_t(size));
            qfs_close(f);
            it->second.resize(size, 0);
            break;
        }
        case 7: {   // rename, perhaps over another file
            if (it == model.end())
                break;
            std::string to = "f" + std::to_string(pick(24));
            ASSERT_EQ(qfs_renameW(vol, u16(name).c_str(), u16(to).c_str()), 0);
            if (to != name) {
                // Copied before the erase, which ends the entry it refers to. A file already at
                // the new name is replaced.
                auto data = it->second;
                model.erase(it);
                model[to] = data;
            }
            break;
        }
        case 8: {   // remove
            // Called even when the model lacks the name, so that the error for a missing file is
            // tested too.
            int rc = qfs_removeW(vol, u16(name).c_str());
            if (it == model.end()) {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(qfs_geterrno(vol), QFS_ENOENT);
            } else {
                EXPECT_EQ(rc, 0);
                model.erase(it);
            }
            break;
        }
        case 9:
            // About one operation in 80 remounts, some 19 times in a run. Checking after the new
            // mount compares what went through the container, not what the old cache held.
            if (pick(8) == 0) {
                unmount();
                mount(modes[pick(3)], bufferCounts[pick(3)]);
                verifyAll();
            }
            break;
        }
        // A fatal assertion inside verifyAll leaves only that lambda, so the test itself has to
        // stop here.
        if (HasFatalFailure())
            return;
    }
    unmount();
    mount(QFS_CACHE_WRITE_THROUGH, 16);
    verifyAll();
    // with every file gone the bitmaps hold only the metadata again
    for (auto &[name, data] : model)
        ASSERT_EQ(qfs_removeW(vol, u16(name).c_str()), 0);
    unmount();
    const auto f = readHost(host);
    const size_t B = size_t(64) << c.bsCode;
    EXPECT_EQ(le16(f, 2 * B), 0x0003);
    // the cluster bitmap holds bit 0 and the root directory's clusters only
    const size_t cbStart = (2 + size_t(le16(f, B + 8))) * B;
    // The inode table follows the superblock's block, the inode bitmap and the cluster bitmap,
    // whose lengths in blocks are at B + 8 and B + 10.
    const size_t rootInode = (2 + size_t(le16(f, B + 8)) + size_t(le16(f, B + 10))) * B;
    size_t rootClusters = 0;
    // The root may keep clusters it gained while it held more names, so they are counted from its
    // seven direct pointers instead of assumed.
    for (int i = 0; i < 7; ++i)
        rootClusters += le32(f, rootInode + 24 + 4 * i) != 0;
    // The single-indirect cluster takes a bit itself, besides those it points to.
    if (uint32_t single = le32(f, rootInode + 52)) {
        ++rootClusters;
        const size_t at = size_t(single) << (c.clCode - 1);   // first block of the cluster
        for (size_t i = 0; i < B / 4; ++i)
            rootClusters += le32(f, at * B + 4 * i) != 0;
    }
    // The count above does not follow a double-indirect cluster, so the root must have none.
    EXPECT_EQ(le32(f, rootInode + 56), 0u);
    size_t bits = 0;
    for (size_t i = 0; i < size_t(le16(f, B + 10)) * B; ++i)
        bits += size_t(__builtin_popcount(f[cbStart + i]));
    // A cluster not given back makes the left side larger; one freed while the root still uses it
    // makes it smaller. A root with two direct clusters gives 3.
    EXPECT_EQ(bits, 1 + rootClusters);
}

// With 256-byte clusters, 7 direct and 64 single-indirect pointers cover 71 * 256 = 18176 bytes,
// far below that case's 160000.
INSTANTIATE_TEST_SUITE_P(Geometries, ModelTest,
                         ::testing::Values(ModelCase{3, 2, 400000, 11},    // 512-byte blocks, 2 per cluster
                                           ModelCase{4, 1, 600000, 12},    // 1 KiB blocks
                                           ModelCase{2, 1, 160000, 13}));  // 256-byte blocks

} // namespace
