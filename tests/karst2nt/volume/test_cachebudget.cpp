// The cache of a budgeted mount grows with its container, never past what
// the process's cache budget leaves it (nor past three quarters of it), and
// gives its share back at the unmount; a mount without the budget keeps the
// count it was given.
#include <cstdlib>
#include <random>
#include <set>

#include "VolumeFixture.h"

#include "karst2nt/volume/CacheBudget.h"
#include "karst2nt/volume/QfsVolume.h"

namespace {

constexpr uint64_t kMb = uint64_t(1) << 20;
constexpr uint32_t kBlock = 16384;

class CacheBudget : public VolumeTest {
protected:
    uint64_t takenBefore = 0;
    void SetUp() override
    {
        ::setenv("KARST_CACHE_MB", "4", 1);
        takenBefore = qfs::cacheTaken();
        make();
    }
    void TearDown() override { ::unsetenv("KARST_CACHE_MB"); }
    // The cache's memory as the budget sees it.
    static uint64_t cacheBytes(const QfsVolume *v) { return uint64_t(v->bufferLimit) * kBlock; }
};

TEST_F(CacheBudget, TheBudgetComesFromTheSetting)
{
    EXPECT_EQ(qfs::cacheBudgetBytes(), 4 * kMb);
    ::unsetenv("KARST_CACHE_MB");
    const uint64_t fallback = qfs::cacheBudgetBytes();
    EXPECT_GE(fallback, 16 * kMb);
    EXPECT_LE(fallback, 256 * kMb);
    // a setting that is no number leaves the default
    ::setenv("KARST_CACHE_MB", "lots", 1);
    EXPECT_EQ(qfs::cacheBudgetBytes(), fallback);
}

TEST_F(CacheBudget, GrowsWithTheContainerUpToTheBudgetAndGivesItBack)
{
    mount(QFS_MOUNT_BUDGETED, 16);
    // an almost empty container: the least a budgeted cache holds
    EXPECT_EQ(vol->bufferLimit, size_t(qfs::kInitialBuffers));
    const uint64_t small = qfs::cacheTaken() - takenBefore;
    EXPECT_LE(small, cacheBytes(vol));

    // 2 MB of data: the cache may hold all of it
    const std::vector<uint8_t> a = pattern(2 * kMb, 1);
    putFile("a.bin", a);
    EXPECT_GE(cacheBytes(vol), 2 * kMb);
    EXPECT_LE(qfs::cacheTaken() - takenBefore, 4 * kMb);

    // 6 MB more: the budget stops it at three quarters, the rest stays for
    // the page caches of kept indexes
    const std::vector<uint8_t> b = pattern(6 * kMb, 2);
    putFile("b.bin", b);
    EXPECT_EQ(cacheBytes(vol), 3 * kMb);
    EXPECT_EQ(qfs::cacheTaken() - takenBefore, 3 * kMb);
    EXPECT_EQ(qfs::takeCache(2 * kMb), 1 * kMb);
    qfs::giveCache(1 * kMb);
    EXPECT_LE(vol->buffers.size(), vol->bufferLimit);
    // what the grown cache (and its wider hash) holds reads back right
    EXPECT_EQ(getFile("a.bin"), a);
    EXPECT_EQ(getFile("b.bin"), b);
    EXPECT_LE(vol->buffers.size(), vol->bufferLimit);

    unmount();
    EXPECT_EQ(qfs::cacheTaken(), takenBefore);
    // the data is in the container
    mount(QFS_MOUNT_BUDGETED, 16);
    EXPECT_EQ(getFile("b.bin"), b);
    unmount();
    EXPECT_EQ(qfs::cacheTaken(), takenBefore);
}

TEST_F(CacheBudget, OpenContainersShareTheBudget)
{
    mount(QFS_MOUNT_BUDGETED, 16);
    putFile("a.bin", pattern(3 * kMb, 1));
    const uint64_t first = qfs::cacheTaken() - takenBefore;
    EXPECT_GE(first, 3 * kMb);

    TempDir other;
    const std::u16string otherPath = u16(other.file("other.pjd"));
    ASSERT_EQ(qfs_mkfsW(otherPath.c_str(), nullptr, 8, 1, 8192, 1000, 0), 0);
    QfsVolume *second = nullptr;
    ASSERT_EQ(qfs_mountW(otherPath.c_str(), nullptr, 0, QFS_MOUNT_BUDGETED, 16, &second), 0);
    QfsFile *f = qfs_openW(second, u"b.bin", QFS_O_RDWR | QFS_O_CREAT, 6);
    ASSERT_NE(f, QFS_BAD_FILE);
    const std::vector<uint8_t> b = pattern(3 * kMb, 2);
    ASSERT_EQ(qfs_write(f, b.data(), uint32_t(b.size())), int32_t(b.size()));
    ASSERT_EQ(qfs_close(f), 0);
    // together they hold no more than the budget
    EXPECT_LE(qfs::cacheTaken() - takenBefore, 4 * kMb);
    EXPECT_LT(cacheBytes(second), 3 * kMb);

    // the first one's share comes back when it closes
    unmount();
    EXPECT_EQ(qfs::cacheTaken() - takenBefore, second->cacheShare);
    EXPECT_EQ(qfs_umount(second), 0);
    EXPECT_EQ(qfs::cacheTaken(), takenBefore);
}

TEST_F(CacheBudget, AMountWithoutTheBudgetKeepsItsCount)
{
    mount(0, 16);
    putFile("a.bin", pattern(2 * kMb, 1));
    EXPECT_EQ(vol->bufferLimit, 16u);
    EXPECT_EQ(qfs::cacheTaken(), takenBefore);
    unmount();
}

// Small reads at random places of a file larger than a full budgeted cache
// read what the file holds in every mode of writing, also while changes are
// held, logged or lazily kept.
TEST_F(CacheBudget, SmallReadsPastAFullCacheReadWhatTheFileHolds)
{
    struct Case {
        const char *name;
        int make;
        int mode;
        bool batch;
    };
    const Case cases[] = {
        {"write-through", 0, 0, false},
        {"logged", 0, QFS_MOUNT_LOGGED, false},
        {"lazy", 0, QFS_CACHE_LAZY, false},
        {"held in a batch", 0, 0, true},
        {"scrambled", QFS_MKFS_SCRAMBLE, QFS_MOUNT_LOGGED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        const std::u16string at = u16(own.file("big.pjd"));
        ASSERT_EQ(qfs_mkfsW(at.c_str(), nullptr, 8, 1, 8192, 1000, c.make), 0);
        QfsVolume *v = nullptr;
        ASSERT_EQ(qfs_mountW(at.c_str(), nullptr, 0, c.mode | QFS_MOUNT_BUDGETED, 16, &v), 0);
        std::vector<uint8_t> model = pattern(8 * kMb, 3);
        QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR | QFS_O_CREAT, 6);
        ASSERT_NE(f, QFS_BAD_FILE);
        // in calls of 64 KB: a logged call's blocks stay cached till its group
        for (size_t at2 = 0; at2 < model.size(); at2 += 65536) {
            ASSERT_EQ(qfs_write(f, model.data() + at2, 65536), 65536);
        }
        if (c.batch) {
            ASSERT_EQ(qfs_batch(v, QFS_BATCH_BEGIN), 0);
        }
        // changes spread over the file, some across a block's end
        const std::vector<uint8_t> fresh = pattern(100, 9);
        for (uint32_t at2 = 5000; at2 + 100 < model.size(); at2 += 131071) {
            ASSERT_EQ(qfs_lseek(f, int32_t(at2), QFS_SEEK_SET), int32_t(at2));
            ASSERT_EQ(qfs_write(f, fresh.data(), 100), 100);
            std::copy(fresh.begin(), fresh.end(), model.begin() + at2);
        }
        std::mt19937 pick(7);
        uint8_t got[67];
        std::vector<uint32_t> places;
        for (uint32_t at2 = 5000; at2 + 100 < model.size(); at2 += 131071)
            places.insert(places.end(), {at2 - 20, at2 + 60});
        for (int k = 0; k < 3000; ++k)
            places.push_back(uint32_t(pick() % (model.size() - sizeof got)));
        for (const uint32_t pos : places) {
            ASSERT_EQ(qfs_lseek(f, int32_t(pos), QFS_SEEK_SET), int32_t(pos));
            ASSERT_EQ(qfs_read(f, got, sizeof got), int32_t(sizeof got));
            ASSERT_TRUE(std::equal(got, got + sizeof got, model.begin() + pos)) << "at " << pos;
        }
        if (c.batch) {
            ASSERT_EQ(qfs_batch(v, QFS_BATCH_END), 0);
        }
        ASSERT_EQ(qfs_close(f), 0);
        ASSERT_EQ(qfs_umount(v), 0);
        ASSERT_EQ(qfs_mountW(at.c_str(), nullptr, 0, QFS_MOUNT_BUDGETED, 16, &v), 0);
        EXPECT_EQ(readWhole(v, "a.bin"), model);
        ASSERT_EQ(qfs_umount(v), 0);
    }
}

// At a full cache a small read of a block the cache does not hold leaves
// the cache as it was; the block is taken in when it is read again soon or
// follows the block read before, and a read of a whole block still comes
// through the cache.
TEST_F(CacheBudget, AFullCacheTakesInABlockOnlyWhenItIsReadAgain)
{
    mount(QFS_MOUNT_BUDGETED, 16);
    const std::vector<uint8_t> data = pattern(8 * kMb, 4);
    putFile("a.bin", data);
    auto cached = [&] {
        std::set<uint64_t> in;
        for (const auto &b : vol->buffers)
            if (b.volumeId)
                in.insert(b.block);
        return in;
    };
    QfsFile *f = open("a.bin", QFS_O_RDONLY);
    ASSERT_NE(f, QFS_BAD_FILE);
    uint8_t got[kBlock];
    auto readAt = [&](uint32_t pos, uint32_t n) {
        ASSERT_EQ(qfs_lseek(f, int32_t(pos), QFS_SEEK_SET), int32_t(pos));
        ASSERT_EQ(qfs_read(f, got, n), int32_t(n));
        EXPECT_TRUE(std::equal(got, got + n, data.begin() + pos));
    };
    // the file's first blocks left the cache while the rest was written
    const std::set<uint64_t> before = cached();
    readAt(100, 67);
    EXPECT_EQ(cached(), before);
    readAt(300, 67);
    const std::set<uint64_t> after = cached();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.size(), before.size());
    // now a hit: nothing changes
    readAt(200, 67);
    EXPECT_EQ(cached(), after);
    // a whole block's read takes its block in at once
    readAt(3 * kBlock, kBlock);
    const std::set<uint64_t> whole = cached();
    EXPECT_NE(whole, after);
    // so does a walk from one block to the next
    readAt(10 * kBlock + 5, 67);
    EXPECT_EQ(cached(), whole);
    readAt(11 * kBlock + 5, 67);
    EXPECT_NE(cached(), whole);
    ASSERT_EQ(qfs_close(f), 0);
    unmount();
}

} // namespace
