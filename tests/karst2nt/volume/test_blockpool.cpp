// The block cache's memory pool: blocks of a size that divides its pieces
// come from shared pieces and are taken again once given back; a piece
// whose blocks all came back goes; other sizes come from the heap.
#include "karst2nt/volume/QfsBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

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

} // namespace
