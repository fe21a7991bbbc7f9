// The block cache's memory pool: blocks of a size that divides its pieces
// come from shared pieces and are taken again once given back; a piece
// whose blocks all came back goes; other sizes come from the heap. A cache
// that goes all at once leaves its memory for the next one, up to a bound.
// The pool outlives the library's statics for volumes unmounted at exit.
#include "karst2nt/volume/QfsBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "VolumeFixture.h"

namespace {

// A program's static that holds a mounted volume and unmounts it when the
// process exits: made before the pool's first use, it is destroyed after
// the library's own statics. An earlier unmount left memory for the next
// mount, as a database's creation does before it is opened.
TEST(BlockPoolDeathTest, AVolumeAStaticUnmountsAtExitGivesItsBlocksBackCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process, the pool untouched
    EXPECT_EXIT(
        {
            struct Held {
                TempDir dir;
                QfsVolume *vol = nullptr;
                ~Held()
                {
                    if (vol && qfs_umount(vol) != 0)
                        std::_Exit(3);
                }
            };
            static Held held;
            const std::u16string path = u16(held.dir.file("vol.pjd"));
            const std::vector<uint8_t> data = pattern(40 * 16384, 7);
            // in a batch, so that the exit's unmount removes the side log too
            const auto mountAndWrite = [&](const char16_t *name, bool batch) {
                QfsFile *f = QFS_BAD_FILE;
                if (qfs_mountW(path.c_str(), nullptr, 0, 0, 64, &held.vol) != 0 ||
                    (batch && qfs_batch(held.vol, QFS_BATCH_BEGIN) != 0) ||
                    (f = qfs_creatW(held.vol, name, 6)) == QFS_BAD_FILE ||
                    qfs_write(f, data.data(), uint32_t(data.size())) != int32_t(data.size()) || qfs_close(f) != 0 ||
                    (batch && qfs_batch(held.vol, QFS_BATCH_END) != 0))
                    std::_Exit(2);
            };
            if (qfs_mkfsW(path.c_str(), nullptr, 8, 1, 8192, 1000, 0) != 0)
                std::_Exit(2);
            mountAndWrite(u"a.bin", false);
            if (qfs_umount(held.vol) != 0)
                std::_Exit(2);
            mountAndWrite(u"b.bin", true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(BlockPool, BlocksOfAPieceAreDistinctReusedAndThePieceGoesWithTheLast)
{
    const size_t piecesBefore = qfs::pooledPieces();
    const uint32_t size = 16384;
    const size_t perPiece = (size_t(2) << 20) / size;
    std::vector<uint8_t *> blocks;
    std::set<uint8_t *> seen;
    for (size_t i = 0; i < perPiece + 3; ++i) {
        uint8_t *b = qfs::takeBlock(size);
        ASSERT_NE(b, nullptr);
        std::memset(b, int(i & 0xFF), size);   // the whole block is ours
        EXPECT_TRUE(seen.insert(b).second);
        blocks.push_back(b);
    }
    // a full piece and a second one
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore + 2);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i][size - 1], uint8_t(i & 0xFF));
    // a block given back is the next one taken
    qfs::giveBlock(blocks[5], size);
    EXPECT_EQ(qfs::takeBlock(size), blocks[5]);
    for (uint8_t *b : blocks)
        qfs::giveBlock(b, size);
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore);
}

TEST(BlockPool, SizesThatDoNotDivideAPieceComeFromTheHeap)
{
    const size_t piecesBefore = qfs::pooledPieces();
    for (uint32_t size : {100u, 4095u, 12288u, 3u << 20}) {
        SCOPED_TRACE(size);
        uint8_t *b = qfs::takeBlock(size);
        ASSERT_NE(b, nullptr);
        std::memset(b, 1, size);
        EXPECT_EQ(qfs::pooledPieces(), piecesBefore);
        qfs::giveBlock(b, size);
    }
    qfs::giveBlock(nullptr, 16384);
    // the heap's blocks and the pool's are told apart when given back
    qfs::PooledBlock heap = qfs::heapBlock(16384), pooled = qfs::pooledBlock(16384);
    ASSERT_TRUE(heap && pooled);
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore + 1);
    heap.reset();
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore + 1);
    pooled.reset();
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore);
}

TEST(BlockPool, ARetiredCacheLeavesItsPiecesAndHeapBlocksForTheNextOne)
{
    qfs::releaseKept();
    const size_t piecesBefore = qfs::pooledPieces();
    const uint32_t size = 16384;
    const size_t perPiece = (size_t(2) << 20) / size;
    // This cache fills a piece and starts a second, which another shares.
    std::vector<uint8_t *> cache, other;
    for (size_t i = 0; i < perPiece + 3; ++i)
        cache.push_back(qfs::takeBlock(size));
    for (int i = 0; i < 2; ++i)
        other.push_back(qfs::takeBlock(size));
    ASSERT_EQ(qfs::pooledPieces(), piecesBefore + 2);
    qfs::retireBlocks(cache.data(), cache.size(), size);
    // the piece it held alone is kept whole; the shared one takes its blocks back
    EXPECT_EQ(qfs::keptBytes(), size_t(2) << 20);
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore + 1);
    std::set<uint8_t *> shared(cache.begin() + std::ptrdiff_t(perPiece), cache.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shared.count(other.emplace_back(qfs::takeBlock(size))));
    while (other.size() < perPiece)
        other.push_back(qfs::takeBlock(size));
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore + 1);
    // the next piece needed is the kept one, mapped already
    std::set<uint8_t *> next;
    for (size_t i = 0; i < perPiece; ++i)
        next.insert(other.emplace_back(qfs::takeBlock(size)));
    EXPECT_EQ(qfs::keptBytes(), 0u);
    EXPECT_EQ(next, std::set<uint8_t *>(cache.begin(), cache.begin() + std::ptrdiff_t(perPiece)));
    for (uint8_t *b : other)
        qfs::giveBlock(b, size);
    EXPECT_EQ(qfs::pooledPieces(), piecesBefore);

    // Heap blocks are kept by size, and no more than a large cache's worth.
    std::vector<uint8_t *> heap;
    for (int i = 0; i < 3; ++i)
        heap.push_back(qfs::takeHeapBlock(size));
    qfs::retireBlocks(heap.data(), heap.size(), size);
    EXPECT_EQ(qfs::keptBytes(), 3 * size_t(size));
    uint8_t *small = qfs::takeHeapBlock(size / 2);
    EXPECT_EQ(std::count(heap.begin(), heap.end(), small), 0);
    EXPECT_EQ(qfs::keptBytes(), 3 * size_t(size));
    delete[] small;
    uint8_t *again = qfs::takeHeapBlock(size);
    EXPECT_EQ(std::count(heap.begin(), heap.end(), again), 1);
    qfs::giveBlock(again, size);
    std::vector<uint8_t *> many(2000);
    for (uint8_t *&b : many)
        b = qfs::takeHeapBlock(size);
    qfs::retireBlocks(many.data(), many.size(), size);
    EXPECT_LE(qfs::keptBytes(), size_t(16) << 20);
    EXPECT_GT(qfs::keptBytes(), size_t(15) << 20);
    qfs::releaseKept();
    EXPECT_EQ(qfs::keptBytes(), 0u);
}

} // namespace
