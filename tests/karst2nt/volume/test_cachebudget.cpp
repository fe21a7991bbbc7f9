// The cache of a budgeted mount grows with its container, never past what
// the process's cache budget leaves it (nor past three quarters of it), and
// gives its share back at the unmount; a mount without the budget keeps the
// count it was given.
#include <cstdlib>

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

} // namespace
