// What the block cache keeps and when changes reach the host file: deferred
// contents go out whole when the call ends, a flush lets others read without
// waiting for the disk, blocks nobody reads again give their memory back yet
// read right when they are needed, and read-ahead keeps to the file it reads.
#include <algorithm>
#include <functional>

#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

namespace {

class CachePolicy : public VolumeTest {
protected:
    const uint32_t B = 16384;
    // More blocks than the cache starts with, so that it grows for them.
    std::vector<uint8_t> first = pattern(80 * 16384, 1), second = pattern(80 * 16384, 2);

    void SetUp() override
    {
        make();
        mount(0, 1024);
        putFile("a.bin", first);
    }
    // True when the host file holds these bytes somewhere.
    bool hostHolds(const std::vector<uint8_t> &bytes, size_t length = 256)
    {
        const std::vector<uint8_t> h = readHost(host);
        const std::boyer_moore_horspool_searcher find(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        return std::search(h.begin(), h.end(), find) != h.end();
    }
    void rewrite(const std::string &name, const std::vector<uint8_t> &data)
    {
        QfsFile *f = open(name, QFS_O_RDWR);
        ASSERT_NE(f, QFS_BAD_FILE);
        ASSERT_EQ(qfs_write(f, data.data(), uint32_t(data.size())), int32_t(data.size()));
        ASSERT_EQ(qfs_close(f), 0);
    }
    // Buffers that hold a block, and those that hold memory at all.
    size_t validBuffers() const
    {
        return size_t(std::count_if(vol->bufferAt.begin(), vol->bufferAt.end(),
                                    [](const qfs::Buffer *b) { return b->volumeId != 0; }));
    }
    size_t buffersWithMemory() const
    {
        return size_t(std::count_if(vol->bufferAt.begin(), vol->bufferAt.end(),
                                    [](const qfs::Buffer *b) { return b->data != nullptr; }));
    }
};

TEST_F(CachePolicy, DeferredContentsReachTheHostFileWhenTheCallEnds)
{
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_DEFER), 0);
    rewrite("a.bin", second);
    EXPECT_FALSE(hostHolds(second));
    EXPECT_EQ(getFile("a.bin"), second); // the cache answers meanwhile
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_WRITE), 0);
    EXPECT_TRUE(hostHolds(second));
    EXPECT_TRUE(hostHolds(std::vector<uint8_t>(second.end() - 256, second.end())));
    // Written through again afterwards.
    rewrite("a.bin", first);
    EXPECT_TRUE(hostHolds(first));
    unmount();
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.bin"), first);
}

TEST_F(CachePolicy, ALazyMountKeepsItsOwnPolicy)
{
    unmount();
    mount(QFS_CACHE_LAZY, 1024);
    const std::vector<uint8_t> part(second.begin(), second.begin() + 3 * B);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_DEFER), 0);
    rewrite("a.bin", part);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_WRITE), 0);
    EXPECT_FALSE(hostHolds(part)); // lazily written: at the flush or the end
    unmount();
    EXPECT_TRUE(hostHolds(part));
}

// An unmount writes what a lazy mount kept and waits for no disk: its
// trace of syncs stays empty, yet the host file holds every change.
TEST_F(CachePolicy, AnUnmountWritesEverythingAndSyncsNothing)
{
    unmount();
    TempDir traces;
    for (int mode : {0, QFS_CACHE_LAZY}) {
        mount(mode, 1024);
        const std::vector<uint8_t> &data = mode ? first : second;
        rewrite("a.bin", data);
        ::setenv("KARST_SYNC_TRACE", traces.path().c_str(), 1);
        karstx::writehook::detail::forgetState();
        EXPECT_EQ(qfs_umount(vol), 0);
        vol = nullptr;
        ::unsetenv("KARST_SYNC_TRACE");
        karstx::writehook::detail::forgetState();
        EXPECT_TRUE(readHost(traces.file("trace")).empty()) << "mode " << mode;
        EXPECT_TRUE(hostHolds(data)) << "mode " << mode;
        EXPECT_TRUE(hostHolds(std::vector<uint8_t>(data.end() - 256, data.end()))) << "mode " << mode;
        mount(QFS_MOUNT_READONLY);
        EXPECT_EQ(getFile("a.bin"), data) << "mode " << mode;
        unmount();
    }
}

TEST_F(CachePolicy, AFlushLetsOthersReadEveryChange)
{
    putFile("b.bin", second);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_FLUSH), 0);
    QfsVolume *reader = nullptr;
    ASSERT_EQ(qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_READONLY, 64, &reader), 0);
    QfsFile *f = qfs_openW(reader, u"b.bin", QFS_O_RDONLY, 6);
    ASSERT_NE(f, QFS_BAD_FILE);
    std::vector<uint8_t> got(second.size());
    EXPECT_EQ(qfs_read(f, got.data(), uint32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, second);
    EXPECT_EQ(qfs_close(f), 0);
    EXPECT_EQ(qfs_umount(reader), 0);
}

// A file whose opener keeps its own copy is not held by the cache as well:
// what it writes goes to the host file at once, and blocks it passes leave.
TEST_F(CachePolicy, ASelfCachedFileIsNotHeldTwiceAndReadsRight)
{
    const size_t held = buffersWithMemory(); // a.bin's blocks among them
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    ASSERT_EQ(qfs_selfcached(f), 0);
    ASSERT_EQ(qfs_write(f, second.data(), uint32_t(second.size())), int32_t(second.size()));
    EXPECT_LE(buffersWithMemory() + 80, held);
    EXPECT_TRUE(hostHolds(second));
    EXPECT_TRUE(hostHolds(std::vector<uint8_t>(second.end() - 256, second.end())));
    ASSERT_EQ(qfs_lseek(f, 0, 0), 0);
    std::vector<uint8_t> got(second.size());
    EXPECT_EQ(qfs_read(f, got.data(), uint32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, second);
    EXPECT_LE(buffersWithMemory() + 80, held);
    ASSERT_EQ(qfs_close(f), 0);
    // Opened without the mark, the file is cached as any other.
    EXPECT_EQ(getFile("a.bin"), second);
    EXPECT_GE(validBuffers(), 80u);
    unmount();
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.bin"), second);
}

// New blocks of a self-cached file go to the host file whole without a
// cache buffer: zeros around what was written, also in clusters another
// file's data filled before, on a plain and on a scrambled volume.
TEST_F(CachePolicy, NewBlocksOfASelfCachedFileReadAsZerosAroundWhatWasWritten)
{
    for (int flags : {0, int(QFS_MKFS_SCRAMBLE)}) {
        unmount();
        make(8, 1, 8192, 1000, flags);
        mount(0, 1024);
        putFile("old.bin", first);
        ASSERT_EQ(qfs_removeW(vol, u"old.bin"), 0);   // its clusters come back to the next file
        const size_t held = buffersWithMemory();
        QfsFile *f = qfs_openW(vol, u"new.bin", QFS_O_RDWR | QFS_O_CREAT | QFS_O_EXCL, 6);
        ASSERT_NE(f, QFS_BAD_FILE);
        ASSERT_EQ(qfs_selfcached(f), 0);
        const std::vector<uint8_t> piece(second.begin(), second.begin() + 300);
        struct At {
            int32_t pos;
            uint32_t len;
        } writes[] = {{0, 24}, {int32_t(B) + 4096, 300}, {int32_t(3 * B) - 10, 20}, {int32_t(5 * B), B}};
        std::vector<uint8_t> expected;
        for (const At &w : writes) {
            ASSERT_EQ(qfs_lseek(f, w.pos, 0), w.pos);
            const uint8_t *src = w.len == B ? second.data() : piece.data();
            ASSERT_EQ(qfs_write(f, src, w.len), int32_t(w.len)) << w.pos;
            expected.resize(std::max(expected.size(), size_t(w.pos) + w.len), 0);
            std::copy(src, src + w.len, expected.begin() + w.pos);
        }
        if (!flags) {
            EXPECT_LE(buffersWithMemory(), held + 4) << "the new blocks are not cached";
        }
        ASSERT_EQ(qfs_close(f), 0);
        EXPECT_EQ(getFile("new.bin"), expected) << flags;
        unmount();
        mount(QFS_MOUNT_READONLY);
        EXPECT_EQ(getFile("new.bin"), expected) << flags;
    }
}

// On a lazy mount a self-cached file's changes wait in the cache; once the
// file is closed for good the sync that writes them gives their memory back.
TEST_F(CachePolicy, ALazySelfCachedFileGivesItsBlocksBackAtTheSyncAfterItsClose)
{
    unmount();
    mount(QFS_CACHE_LAZY, 1024);
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    ASSERT_EQ(qfs_selfcached(f), 0);
    ASSERT_EQ(qfs_write(f, second.data(), uint32_t(second.size())), int32_t(second.size()));
    ASSERT_EQ(qfs_close(f), 0);
    const size_t held = buffersWithMemory();
    EXPECT_GE(held, 80u);              // changed, so kept until written
    EXPECT_FALSE(hostHolds(second));
    ASSERT_EQ(qfs_sync(vol), 0);
    EXPECT_TRUE(hostHolds(second));
    EXPECT_TRUE(hostHolds(std::vector<uint8_t>(second.end() - 256, second.end())));
    EXPECT_LE(buffersWithMemory() + 80, held);
    EXPECT_EQ(getFile("a.bin"), second);
    unmount();
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.bin"), second);
}

// An unmount leaves its cache's memory to the process (a lazy mount's
// pieces whole, other mounts' heap blocks); the next mount's cache takes it
// and what the stale bytes held never shows through.
TEST_F(CachePolicy, TheNextMountTakesTheMemoryAnUnmountLeftAndReadsRight)
{
    unmount();
    qfs::releaseKept();
    const size_t pieces = qfs::pooledPieces();
    for (int mode : {int(QFS_CACHE_LAZY), 0}) {
        SCOPED_TRACE(mode);
        const std::vector<uint8_t> &data = mode ? second : first;
        mount(mode, 1024);
        rewrite("a.bin", data);
        EXPECT_EQ(getFile("a.bin"), data);
        const size_t cached = buffersWithMemory();
        EXPECT_GE(cached, 80u);
        unmount();
        EXPECT_EQ(qfs::pooledPieces(), pieces);
        EXPECT_GE(qfs::keptBytes(), (mode ? 80 : cached) * size_t(B));
        // another file's bytes, so that the kept blocks hold stale ones
        mount(mode, 1024);
        putFile("b.bin", mode ? first : second);
        unmount();
        const size_t kept = qfs::keptBytes();
        mount(mode, 1024);
        EXPECT_EQ(getFile("a.bin"), data);
        EXPECT_LT(qfs::keptBytes(), kept);
        unmount();
        mount(QFS_MOUNT_READONLY);
        EXPECT_EQ(getFile("a.bin"), data);
        EXPECT_EQ(getFile("b.bin"), mode ? first : second);
        unmount();
    }
    qfs::releaseKept();
    EXPECT_EQ(qfs::keptBytes(), 0u);
    mount(0, 1024);
}

// Past the cache on a scrambled volume: the bytes are scrambled on their
// way out and back exactly as the cache's blocks are.
TEST_F(CachePolicy, ASelfCachedFileOnAScrambledVolumeReadsBackWhole)
{
    unmount();
    make(8, 1, 8192, 1000, QFS_MKFS_SCRAMBLE);
    mount(0, 1024);
    putFile("a.bin", first);
    unmount();
    mount(0, 1024);
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    ASSERT_EQ(qfs_selfcached(f), 0);
    std::vector<uint8_t> got(first.size());
    EXPECT_EQ(qfs_read(f, got.data(), uint32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, first);
    // a rewrite inside blocks the cache does not hold
    ASSERT_EQ(qfs_lseek(f, 100, 0), 100);
    ASSERT_EQ(qfs_write(f, second.data(), 3 * B), int32_t(3 * B));
    ASSERT_EQ(qfs_close(f), 0);
    EXPECT_FALSE(hostHolds(std::vector<uint8_t>(second.begin() + 1000, second.end()), 64));
    std::vector<uint8_t> expected = first;
    std::copy(second.begin(), second.begin() + 3 * B, expected.begin() + 100);
    unmount();
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.bin"), expected);
}

TEST_F(CachePolicy, FreedBlocksGoFirstAndTheirNextFileReadsItsOwnBytes)
{
    const size_t grown = vol->buffers.size();
    ASSERT_GT(grown, size_t(qfs::kInitialBuffers));
    ASSERT_EQ(qfs_removeW(vol, u"a.bin"), 0);
    putFile("c.bin", second); // on the freed clusters
    EXPECT_EQ(vol->buffers.size(), grown);
    EXPECT_EQ(getFile("c.bin"), second);
    unmount();
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("c.bin"), second);
}

TEST_F(CachePolicy, ReadAheadKeepsToTheFileItReads)
{
    // Two files grown a block at a time lie interleaved in the container.
    QfsFile *x = qfs_creatW(vol, u"x.bin", 6), *y = qfs_creatW(vol, u"y.bin", 6);
    ASSERT_NE(x, QFS_BAD_FILE);
    ASSERT_NE(y, QFS_BAD_FILE);
    const std::vector<uint8_t> xs = pattern(8 * B, 3), ys = pattern(8 * B, 4);
    for (uint32_t k = 0; k < 8; ++k) {
        ASSERT_EQ(qfs_write(x, xs.data() + k * B, B), int32_t(B));
        ASSERT_EQ(qfs_write(y, ys.data() + k * B, B), int32_t(B));
    }
    ASSERT_EQ(qfs_close(x), 0);
    ASSERT_EQ(qfs_close(y), 0);
    unmount();
    mount(0, 1024);
    const size_t before = validBuffers();
    EXPECT_EQ(getFile("x.bin"), xs);
    // x's eight blocks, its inode and its directory: none of y's.
    EXPECT_LE(validBuffers(), before + 8 + 3);
    EXPECT_EQ(getFile("y.bin"), ys);
}

} // namespace
