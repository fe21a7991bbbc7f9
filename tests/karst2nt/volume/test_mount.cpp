// Making and mounting volumes: arguments, markers, passwords, scrambling,
// cache modes, read-only and memory volumes, sharing and failed writes.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <fcntl.h>
#include <future>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class MountTest : public VolumeTest {};

struct MakeArgs {
    int bs, cl, blocks, files, flags;
    const char16_t *password;
    int32_t expected;
};

TEST_F(MountTest, MakeArgumentChecks)
{
    const MakeArgs cases[] = {
        {0, 1, 100, 10, 0, nullptr, QFS_EINVAL},   {9, 1, 100, 10, 0, nullptr, QFS_EINVAL},
        {3, 0, 100, 10, 0, nullptr, QFS_EINVAL},   {3, 6, 100, 10, 0, nullptr, QFS_EINVAL},
        {3, 1, 4, 10, 0, nullptr, QFS_EINVAL},     {3, 1, 1048577, 10, 0, nullptr, QFS_EINVAL},
        {3, 1, 100, 0, 0, nullptr, QFS_EINVAL},    {3, 1, 100, 65534, 0, nullptr, QFS_EINVAL},
        {3, 1, 100, 10, 2, nullptr, QFS_EINVAL},   {3, 1, 100, 10, 2, u"short", QFS_EINVAL},
        {3, 1, 100, 10, 2, u"123456789012345678901234567890123", QFS_EINVAL},
        {3, 1, 5, 10, 0, nullptr, QFS_E_NOSIZE},   {8, 1, 8, 1000, 0, nullptr, QFS_E_NOSIZE},
        {3, 1, 100, 10, 2, u"secret", 0},          {3, 1, 5, 1, 0, nullptr, QFS_E_NOSIZE},
        {3, 1, 6, 1, 0, nullptr, 0},
    };
    for (const MakeArgs &c : cases)
        EXPECT_EQ(qfs_mkfsW(path.c_str(), c.password, c.bs, c.cl, c.blocks, c.files, c.flags), c.expected)
            << c.bs << " " << c.cl << " " << c.blocks << " " << c.files;
}

TEST_F(MountTest, StaggeredNeedsExistingFileWithoutQfsInPath)
{
    EXPECT_EQ(qfs_mkfsW(path.c_str(), nullptr, 3, 1, 100, 10, QFS_MKFS_STAGGER), QFS_E_CREATE);
    const std::string bad = dir.file("x.QfS.pjd");
    writeHost(bad, {});
    EXPECT_EQ(qfs_mkfsW(u16(bad).c_str(), nullptr, 3, 1, 100, 10, QFS_MKFS_STAGGER), QFS_E_CREATE);
    EXPECT_EQ(qfs_mkfsW(u16(dir.file("none/x")).c_str(), nullptr, 3, 1, 100, 10, 0), QFS_E_CREATE);
}

TEST_F(MountTest, MountArgumentsCheckedBeforeTheFile)
{
    const std::u16string missing = u16(dir.file("missing"));
    EXPECT_EQ(qfs_mountW(missing.c_str(), nullptr, 0, 3, 16, &vol), QFS_EINVAL);
    EXPECT_EQ(qfs_mountW(missing.c_str(), nullptr, 0, 0, 0, &vol), QFS_EINVAL);
    EXPECT_EQ(qfs_mountW(nullptr, nullptr, 0, 0, 16, &vol), QFS_EINVAL);
    EXPECT_EQ(qfs_mountW(missing.c_str(), nullptr, 0, 0, 16, nullptr), QFS_EINVAL);
    EXPECT_EQ(qfs_mountW(missing.c_str(), nullptr, 0, 0, 16, &vol), QFS_E_OPEN);
    EXPECT_EQ(vol, nullptr);
    EXPECT_EQ(qfs_geterrno(nullptr), -1);
    EXPECT_EQ(qfs_umount(nullptr), -1);
    EXPECT_EQ(qfs_sync(nullptr), -1);
}

TEST_F(MountTest, NotAVolumeAndBadSuperblock)
{
    writeHost(host, std::vector<uint8_t>(40000, 0x11));
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_E_NOFS);
    make(3, 1, 100, 10);
    auto f = readHost(host);
    f[512 + 8] = 0;   // inode-bitmap blocks 0
    f[512 + 9] = 0;
    writeHost(host, f);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_EINVAL);
    make(3, 1, 100, 10);
    f = readHost(host);
    f[512 + 16] = 5;   // cluster shift above 4
    writeHost(host, f);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_EINVAL);
    EXPECT_EQ(vol, nullptr);
}

TEST_F(MountTest, StaggerMarkerSearch)
{
    make(8, 1, 8192, 1000, QFS_MKFS_STAGGER);
    mount(0, 64, -1);
    EXPECT_EQ(vol->base, 512u);
    EXPECT_EQ(vol->blockSize, 16384u);
    unmount();
    // only 15 good copies: no marker
    auto f = readHost(host);
    f[15 * 32] ^= 0xFF;
    writeHost(host, f);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, -1, 0, 16, &vol), QFS_E_OPEN);
    // the volume itself is still there at its known base
    mount(0, 16, 512);
}

TEST_F(MountTest, HashChainsAndBatch)
{
    make(3, 1, 200, 10);
    struct { int buffers; size_t chains; int batch; } cases[] = {{100, 64, 64}, {1000, 512, 64}, {10, 64, 10}, {600, 512, 64}, {300, 256, 64}};
    for (auto c : cases) {
        mount(0, c.buffers);
        EXPECT_EQ(vol->hash.size(), c.chains) << c.buffers;
        EXPECT_EQ(vol->batch, c.batch) << c.buffers;
        unmount();
    }
}

TEST_F(MountTest, PasswordProtected)
{
    ASSERT_EQ(qfs_mkfsW(path.c_str(), u"secret1", 4, 1, 200, 10, QFS_MKFS_PASSWORD), 0);
    const auto f = readHost(host);
    EXPECT_EQ(f[1024 + 26], 7);
    EXPECT_EQ(le16(f, 1024 + 164), QFS_MKFS_PASSWORD);
    // the field is masked, not plain
    EXPECT_NE(le16(f, 1024 + 28), u'1');
    EXPECT_NE(le16(f, 1024 + 28), u's');
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_E_PASSWORD);
    EXPECT_EQ(qfs_mountW(path.c_str(), u"Secret1", 0, 0, 16, &vol), QFS_E_PASSWORD);
    EXPECT_EQ(vol, nullptr);
    ASSERT_EQ(qfs_mountW(path.c_str(), u"secret1", 0, 0, 16, &vol), 0);
}

TEST_F(MountTest, MaskingRoundTrip)
{
    uint16_t field[34];
    const std::u16string key = u"abcdefghijklmnopqrstuvwxyz012345";
    qfs::maskField(key.data(), key.size(), field);
    EXPECT_EQ(field[0], uint16_t(u'5' ^ qfs::kMaskTable[0]));
    EXPECT_EQ(qfs::unmaskField(field, key.size()), key);
    std::vector<uint8_t> x(64);
    qfs::deriveXorBlock(u"AB", x.data(), x.size());
    // passes over the key, each adding one, with a zero after each pass
    EXPECT_EQ((std::vector<uint8_t>(x.begin(), x.begin() + 7)), (std::vector<uint8_t>{'B', 'C', 0, 'C', 'D', 0, 'D'}));
}

TEST_F(MountTest, ScrambledDataBlocks)
{
    ASSERT_EQ(qfs_mkfsW(path.c_str(), nullptr, 4, 1, 300, 10, QFS_MKFS_SCRAMBLE), 0);
    auto f = readHost(host);
    EXPECT_EQ(le16(f, 1024 + 164), 0x1001);
    EXPECT_EQ(f[1024 + 27], 32);
    const size_t fdc = le32(f, 1024 + 12);
    EXPECT_NE(le32(f, fdc * 1024), 1u);   // the root's "." entry is not plain
    mount();
    std::vector<uint8_t> text(5000, 'A');
    putFile("plain.txt", text);
    unmount();
    f = readHost(host);
    EXPECT_EQ(std::search(f.begin(), f.end(), text.begin(), text.begin() + 64), f.end());
    mount(QFS_CACHE_LAZY);
    EXPECT_EQ(getFile("plain.txt"), text);
}

TEST_F(MountTest, ReadOnlyVolume)
{
    make(4, 1, 300, 10);
    mount();
    putFile("a", {1, 2, 3});
    unmount();
    const auto before = readHost(host);
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(open("a", QFS_O_RDWR), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EROFS);
    EXPECT_EQ(qfs_creatW(vol, u"b", 6), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EROFS);
    EXPECT_EQ(qfs_removeW(vol, u"a"), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EROFS);
    EXPECT_EQ(qfs_sync(vol), 0);
    unmount();
    EXPECT_EQ(readHost(host), before);
}

TEST_F(MountTest, MemoryVolumeLeavesHostAlone)
{
    make(4, 1, 300, 10);
    const auto before = readHost(host);
    mount(QFS_MOUNT_MEMORY | QFS_CACHE_LAZY);
    putFile("a", pattern(3000, 1));
    EXPECT_EQ(getFile("a"), pattern(3000, 1));
    EXPECT_EQ(qfs_sync(vol), 0);
    unmount();
    EXPECT_EQ(readHost(host), before);
    // the image grows only to twice the host file
    mount(QFS_MOUNT_MEMORY);
    QfsFile *f = qfs_creatW(vol, u"big", 6);
    std::vector<uint8_t> big(before.size() * 2, 1);
    EXPECT_EQ(qfs_write(f, big.data(), uint32_t(big.size())), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOSPC);
    qfs_close(f);
}

TEST_F(MountTest, LazyAndWriteThroughReachTheContainer)
{
    make(8, 1, 8192, 1000, QFS_MKFS_STAGGER);
    const auto data = pattern(16384, 9);
    mount(QFS_CACHE_LAZY, 64, -1);
    putFile("lazy", data);
    unmount();
    mount(QFS_CACHE_WRITE_THROUGH, 64, -1);
    EXPECT_EQ(getFile("lazy"), data);
    QfsFile *f = qfs_creatW(vol, u"wt", 6);
    ASSERT_EQ(qfs_write(f, data.data(), uint32_t(data.size())), 16384);
    // already in the container while still mounted and open
    const auto host1 = readHost(host);
    EXPECT_NE(std::search(host1.begin(), host1.end(), data.begin(), data.end()), host1.end());
    qfs_close(f);
}

TEST_F(MountTest, HostFileGrowsSixteenClustersAtATime)
{
    make(8, 1, 8192, 1000, QFS_MKFS_STAGGER);
    mount(0, 64, -1);
    QfsFile *f = qfs_creatW(vol, u"g", 6);
    const std::vector<uint8_t> block(16384, 3);
    // past seven clusters the file also holds its single-indirect cluster
    const size_t expect[] = {25, 41, 57, 57};
    const int writes[] = {1, 15, 16, 14};   // last cluster 9, 25, 41, 55
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < writes[i]; ++k)
            ASSERT_EQ(qfs_write(f, block.data(), 16384), 16384);
        EXPECT_EQ(readHost(host).size(), 512 + expect[i] * 16384) << i;
    }
    qfs_close(f);
}

// Sizes whose cluster bitmap is exactly full: the engine's default 2 GB
// database is 131,072 blocks of 16 KB.
TEST_F(MountTest, FullClusterBitmapMounts)
{
    struct Case { int bsCode, blocks, files; size_t size; } cases[] = {
        {8, 131072, 1000, 100000}, {1, 1024, 10, 20000}, {3, 4096, 100, 100000}};
    for (const auto &c : cases) {
        make(c.bsCode, 1, c.blocks, c.files, QFS_MKFS_STAGGER);
        mount(0, 64, -1);
        putFile("T1.qtb", pattern(c.size, 3));
        unmount();
        mount(0, 64, -1);
        EXPECT_EQ(getFile("T1.qtb"), pattern(c.size, 3)) << c.blocks;
        unmount();
    }
}

TEST_F(MountTest, SecondWritableMountRefused)
{
    make(4, 1, 300, 10);
    mount();
    QfsVolume *other = nullptr;
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &other), QFS_E_OPEN);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_READONLY, 16, &other), QFS_E_OPEN);
    EXPECT_EQ(qfs_destroyW(path.c_str()), QFS_E_DELETE);
    // after a flush others may read, but not write
    ASSERT_EQ(qfs_sync(vol), 0);
    ASSERT_EQ(qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_READONLY, 16, &other), 0);
    EXPECT_EQ(qfs_umount(other), 0);
    EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &other), QFS_E_OPEN);
    unmount();
    EXPECT_EQ(qfs_destroyW(path.c_str()), 0);
    EXPECT_EQ(qfs_destroyW(path.c_str()), QFS_E_DELETE);
    EXPECT_EQ(qfs_destroyW(nullptr), QFS_EINVAL);
}

TEST_F(MountTest, GeterrnoAfterFailedOpen)
{
    make(4, 1, 300, 10);
    mount();
    EXPECT_EQ(open("missing", QFS_O_RDONLY), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOENT);
}

// A block write that fails must fail the call and keep the changed block, so
// a later flush still writes it.
class FailedWriteTest : public VolumeTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailedWriteTest, KeepsChangedBlockAndFails)
{
    make(4, 1, 300, 10);
    mount(GetParam(), 16);
    putFile("a", pattern(3000, 1));
    // A fresh mount: pages written again and again take stores into a
    // mapping of the host file, which no failing call can stand in for.
    unmount();
    mount(GetParam(), 16);
    QfsFile *f = open("a", QFS_O_RDWR);
    const int good = dup(vol->fd);
    const int bad = ::open(host.c_str(), O_RDONLY);
    ASSERT_GE(bad, 0);
    dup2(bad, vol->fd);   // writes to the container now fail
    const auto piece = pattern(500, 2);   // within one block
    ASSERT_EQ(qfs_lseek(f, 100, QFS_SEEK_SET), 100);
    int32_t n = qfs_write(f, piece.data(), uint32_t(piece.size()));
    int32_t synced = qfs_sync(vol);
    if (GetParam() == QFS_CACHE_LAZY) {
        // data blocks wait in the cache; the flush reports the failure
        EXPECT_EQ(n, 500);
    } else {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(qfs_geterrno(vol), QFS_ENOSPC);
    }
    EXPECT_EQ(synced, -1);
    dup2(good, vol->fd);
    ::close(good);
    ::close(bad);
    EXPECT_EQ(qfs_sync(vol), 0);
    qfs_close(f);
    unmount();
    mount();
    auto want = pattern(3000, 1);
    std::copy(piece.begin(), piece.end(), want.begin() + 100);
    EXPECT_EQ(getFile("a"), want);
}

INSTANTIATE_TEST_SUITE_P(CacheModes, FailedWriteTest,
                         ::testing::Values(QFS_CACHE_WRITE_THROUGH, QFS_CACHE_SINGLE, QFS_CACHE_LAZY));

TEST_F(MountTest, BusyVolumeGivesLockError)
{
    make(4, 1, 300, 10);
    mount();
    putFile("a", {1});
    vol->lockTimeout = std::chrono::milliseconds(1);   // instead of a minute
    std::promise<void> held, done;
    std::thread other([&] {
        vol->mutex.lock();
        held.set_value();
        done.get_future().wait();
        vol->mutex.unlock();
    });
    held.get_future().wait();
    EXPECT_EQ(qfs_openW(vol, u"a", QFS_O_RDONLY, 0), QFS_BAD_FILE);
    EXPECT_EQ(vol->lastError, QFS_E_LOCK);
    EXPECT_EQ(qfs_geterrno(vol), -1);
    EXPECT_EQ(qfs_sync(vol), -1);
    EXPECT_EQ(qfs_umount(vol), -1);   // busy: the handle stays valid
    done.set_value();
    other.join();
    EXPECT_EQ(qfs_geterrno(vol), QFS_E_LOCK);
    // the owning thread may take it again inside a call
    qfs::Guard outer(vol), inner(vol);
    EXPECT_TRUE(bool(outer) && bool(inner));
}

// The volume lock under contention: one holder at a time with its levels
// nested, a waiter woken by the release long before its time runs out, and
// a thread that holds no level never let in by another's levels.
TEST(VolumeMutexTest, OneHolderAtATime)
{
    qfs::VolumeMutex m;
    long counter = 0;   // plain: only a holder touches it
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_TRUE(m.try_lock() || m.try_lock_for(std::chrono::milliseconds(60000)));
                ASSERT_TRUE(m.try_lock());   // a second level for the holder
                if (++inside != 1)
                    overlapped = true;
                ++counter;
                --inside;
                m.unlock();
                m.unlock();
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 6 * 2000);

    // held with two levels: another thread waits until both are given back
    m.lock();
    m.lock();
    std::promise<bool> gotIt;
    std::promise<void> tried;
    std::thread waiter([&] {
        const bool first = m.try_lock();
        tried.set_value();
        if (first) {
            gotIt.set_value(false);
            return;
        }
        const bool got = m.try_lock_for(std::chrono::milliseconds(60000));
        gotIt.set_value(got);
        if (got)
            m.unlock();
    });
    tried.get_future().wait();
    m.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.unlock();   // the last level wakes the waiter
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(gotIt.get_future().get());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    waiter.join();

    // a timed wait on a lock that stays held gives up
    m.lock();
    std::thread late([&] { EXPECT_FALSE(m.try_lock_for(std::chrono::milliseconds(5))); });
    late.join();
    m.unlock();
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// A waiter is let in while another thread takes the lock again and again
// with no pause between (the log's syncer among a stream of calls): the
// stream stands back once the waiter has waited long, and it is the stream
// that would otherwise run out first.
TEST(VolumeMutexTest, AStreamOfHoldersLetsAWaiterIn)
{
    qfs::VolumeMutex m;
    std::atomic<bool> waited{false}, streaming{true};
    std::atomic<long> rounds{0};
    std::thread stream([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waited && std::chrono::steady_clock::now() < until) {
            ASSERT_TRUE(m.try_lock() || m.try_lock_for(std::chrono::milliseconds(60000)));
            // a call's work, then the next call at once
            const auto busy = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < busy) {
            }
            ++rounds;
            m.unlock();
        }
        streaming = false;
    });
    while (rounds < 1000)
        std::this_thread::yield();
    ASSERT_TRUE(m.try_lock_for(std::chrono::milliseconds(60000)));
    const bool whileStreaming = streaming;
    m.unlock();
    waited = true;
    stream.join();
    EXPECT_TRUE(whileStreaming);
    // the lock works as before once the waiter had its turn
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

} // namespace
