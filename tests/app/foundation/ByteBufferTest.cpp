/*
 * Exercises CByteArray, a growing byte store whose positions start at 1. Count is the content and
 * Capacity the store behind it, which normally grows to the content plus 128 spare bytes; an
 * estimate can size it in advance. Removing bytes and clearing shrink the store again. Chunks are
 * only a view that cuts the content by the current chunk size. Positions outside the content are
 * handled differently by each method: inserting appends, writing may extend, reading gives 0 and
 * removing returns false.
 */
#include "FoundationFixture.h"

#include "app/foundation/CByteArray.h"

#include <numeric>

namespace {

using ByteBuffer = FoundationTest;

// Without a second argument, position n holds the value n. Values wrap after 255, so in iota(300,
// 0) index 256 is 0 again.
ByteArray iota(int n, int first = 1)
{
    ByteArray b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<std::uint8_t>(first + i);
    return b;
}

TEST_F(ByteBuffer, NewBufferIsEmpty)
{
    CByteArray b;
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Capacity(), 128);
    EXPECT_EQ(b.ChunkSize(), 128);
    EXPECT_EQ(b.EstimatedCount(), 0);
    EXPECT_EQ(b.chunkCount(), 0);
    EXPECT_TRUE(b.ByteArray().empty());
    EXPECT_TRUE(b.GetDataChunk(1).empty());
    // Position 1 lies beyond the content of an empty buffer; reading it gives 0 and no log entry.
    EXPECT_EQ(b.Item(1), 0);
    EXPECT_FALSE(b.Remove(1));
    EXPECT_EQ(entries(), 0);
}

TEST_F(ByteBuffer, InsertItemOutsideTheContentAppends)
{
    for (int p : {0, -5, 9}) {
        SCOPED_TRACE(p);
        CByteArray b;
        b.Add(10);
        b.Add(20);
        // The return value is the position actually used, 3, not the one asked for.
        EXPECT_EQ(b.InsertItem(7, p), 3);
        EXPECT_EQ(b.ByteArray(), (ByteArray{10, 20, 7}));
    }
    CByteArray b;
    b.Add(10);
    b.Add(20);
    EXPECT_EQ(b.InsertItem(5, 1), 1);
    // The buffer is 5, 10, 20 by now, so position 3 puts the 6 before the 20.
    EXPECT_EQ(b.InsertItem(6, 3), 3);
    EXPECT_EQ(b.ByteArray(), (ByteArray{5, 10, 6, 20}));
}

TEST_F(ByteBuffer, InsertIntoAFullStoreGrowsIt)
{
    CByteArray b;
    b.AddBytes(iota(128));
    EXPECT_EQ(b.Capacity(), 128);
    // The full store of 128 grows by another 128 before the bytes move up by one; the last byte,
    // 128, ends at position 129.
    EXPECT_EQ(b.InsertItem(0xEE, 1), 1);
    EXPECT_EQ(b.Count(), 129);
    EXPECT_EQ(b.Capacity(), 256);
    EXPECT_EQ(b.Item(1), 0xEE);
    EXPECT_EQ(b.Item(2), 1);
    EXPECT_EQ(b.Item(129), 128);
}

TEST_F(ByteBuffer, WritingBeyondTheEndFillsTheGapWithZeros)
{
    CByteArray b;
    b.SetItem(5, 9);
    EXPECT_EQ(b.ByteArray(), (ByteArray{0, 0, 0, 0, 9}));
    b.SetItem(2, 4);
    EXPECT_EQ(b.ByteArray(), (ByteArray{0, 4, 0, 0, 9}));
    EXPECT_EQ(entries(), 0);
}

TEST_F(ByteBuffer, WritesBeyondTheGrowthStepAreRefusedAndLogged)
{
    CByteArray b;
    // An empty buffer reaches only to position 128, so 200 is refused and the count stays 0.
    b.SetItem(200, 1);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(logged("TovrinPelvanLunet.CByteArray.m_Add"), 1);
    EXPECT_TRUE(logText().contains("Module: TovrinPelvanLunet.CByteArray\r\n"));
    EXPECT_TRUE(logText().contains("Error No: 9\r\n"));
    b.SetItem(0, 1);
    b.SetItem(-3, 1);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(logged("TovrinPelvanLunet.CByteArray.m_Add"), 3);

    CByteArray one;
    one.Add(1);
    // One byte of content plus the step of 128 makes 129 the last position that can be written,
    // and the store grows to just that.
    one.SetItem(129, 1);
    EXPECT_EQ(one.Count(), 129);
    EXPECT_EQ(one.Capacity(), 129);
}

TEST_F(ByteBuffer, RemoveZeroesTheFreedSlot)
{
    CByteArray b;
    b.AddBytes({1, 2, 3});
    EXPECT_TRUE(b.Remove(3));
    // Writing at 4 takes slot 3 back into the content. Had Remove only lowered the count, the old
    // 3 would show up again here.
    b.SetItem(4, 7);
    EXPECT_EQ(b.ByteArray(), (ByteArray{1, 2, 0, 7}));
    EXPECT_TRUE(b.Remove(1));
    EXPECT_EQ(b.ByteArray(), (ByteArray{2, 0, 7}));
    EXPECT_FALSE(b.Remove(0));
    EXPECT_FALSE(b.Remove(4));
}

TEST_F(ByteBuffer, ChunkViewCutsTheContent)
{
    CByteArray b;
    const ByteArray data = iota(300, 0);
    EXPECT_EQ(b.AddBytes(data), 1);
    // 300 bytes make two chunks of 128 and a last one of 44.
    EXPECT_EQ(b.chunkCount(), 3);
    EXPECT_EQ(b.GetDataChunk(1), ByteArray(data.begin(), data.begin() + 128));
    EXPECT_EQ(b.GetDataChunk(2), ByteArray(data.begin() + 128, data.begin() + 256));
    EXPECT_EQ(b.GetDataChunk(3), ByteArray(data.begin() + 256, data.end()));
    EXPECT_TRUE(b.GetDataChunk(0).empty());
    EXPECT_TRUE(b.GetDataChunk(4).empty());

    CByteArray even;
    even.AddBytes(iota(256));
    // An exact multiple leaves no empty chunk at the end.
    EXPECT_EQ(even.chunkCount(), 2);
    EXPECT_EQ(even.GetDataChunk(2).size(), 128u);

    b.SetChunkSize(100);
    EXPECT_EQ(b.chunkCount(), 3);
    EXPECT_EQ(b.GetDataChunk(3).size(), 100u);
    // A new chunk size applies to content already stored: 42 chunks of 7 cover 294 bytes, and the
    // 43rd holds the remaining 6.
    b.SetChunkSize(7);
    EXPECT_EQ(b.chunkCount(), 43);
    EXPECT_EQ(b.GetDataChunk(43), (ByteArray{data[294], data[295], data[296], data[297], data[298], data[299]}));
}

TEST_F(ByteBuffer, ChunkSizeZeroIsADivisionErrorAndNegativeGivesNoChunks)
{
    CByteArray b;
    b.AddBytes({1, 2, 3});
    // The setter accepts 0; the error comes up only when the chunks are counted, and callers then
    // see 0 chunks.
    b.SetChunkSize(0);
    EXPECT_EQ(b.chunkCount(), 0);
    EXPECT_EQ(logged("ChunkCount"), 1);
    EXPECT_TRUE(logText().contains("Error No: 11\r\n"));
    EXPECT_TRUE(b.GetDataChunk(1).empty());
    b.SetChunkSize(-4);
    EXPECT_EQ(b.chunkCount(), 0);
    EXPECT_TRUE(b.GetDataChunk(1).empty());
    EXPECT_TRUE(b.GetDataChunk(-1).empty());
}

TEST_F(ByteBuffer, EstimatedCountSizesTheStoreOnce)
{
    CByteArray b;
    b.SetEstimatedCount(1000);
    EXPECT_EQ(b.EstimatedCount(), 1000);
    // 1000 estimated bytes plus 128 spare, so the thousand additions below never enlarge the
    // store.
    EXPECT_EQ(b.Capacity(), 1128);
    for (int i = 0; i < 1000; ++i)
        b.Add(static_cast<std::uint8_t>(i));
    EXPECT_EQ(b.Capacity(), 1128);
    // An estimate of 0 acts as a reset: the content goes too, unlike an estimate of 10 over 250
    // bytes, which keeps them.
    b.SetEstimatedCount(0);
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.Capacity(), 128);
    EXPECT_EQ(b.Item(1), 0);
}

TEST_F(ByteBuffer, RemovalCutsAnOversizedStore)
{
    CByteArray b;
    b.SetEstimatedCount(1000);
    b.AddBytes(iota(10));
    EXPECT_TRUE(b.Remove(5));
    // Nine bytes remain, so the store falls from 1128 to 137.
    EXPECT_EQ(b.Capacity(), 9 + 128);
    EXPECT_EQ(b.ByteArray(), (ByteArray{1, 2, 3, 4, 6, 7, 8, 9, 10}));
}

TEST_F(ByteBuffer, EmptyingByRemovalResetsTheStore)
{
    CByteArray b;
    b.SetEstimatedCount(500);
    b.Add(1);
    EXPECT_TRUE(b.Remove(1));
    EXPECT_EQ(b.Count(), 0);
    // Taking out the last byte returns the store to 128, not to the 628 the estimate had asked
    // for.
    EXPECT_EQ(b.Capacity(), 128);
}

TEST_F(ByteBuffer, EstimateBelowTheContentKeepsEveryByte)
{
    CByteArray b;
    b.AddBytes(iota(250));
    b.SetEstimatedCount(10);
    EXPECT_EQ(b.Count(), 250);
    EXPECT_GE(b.Capacity(), 250);
    EXPECT_EQ(b.Item(250), 250);
}

TEST_F(ByteBuffer, AddBytesAppendsInOrderAndReportsTheFirstPosition)
{
    CByteArray b;
    b.AddBytes({9, 9});
    EXPECT_EQ(b.AddBytes({5, 6, 7}), 3);
    EXPECT_EQ(b.ByteArray(), (ByteArray{9, 9, 5, 6, 7}));
    // Empty input is logged and returns 0, which is no valid position.
    EXPECT_EQ(b.AddBytes({}), 0);
    EXPECT_EQ(b.Count(), 5);
    EXPECT_EQ(logged("TovrinPelvanLunet.CByteArray.AddBytes"), 1);
}

TEST_F(ByteBuffer, ClearKeepsChunkSizeAndEstimate)
{
    CByteArray b;
    b.SetChunkSize(16);
    b.SetEstimatedCount(400);
    b.AddBytes(iota(300));
    EXPECT_TRUE(b.Clear());
    EXPECT_EQ(b.Count(), 0);
    // The estimate survives Clear but is not applied to the store again, which starts over at 128.
    EXPECT_EQ(b.Capacity(), 128);
    EXPECT_EQ(b.ChunkSize(), 16);
    EXPECT_EQ(b.EstimatedCount(), 400);
    EXPECT_EQ(b.Item(5), 0);
}

} // namespace
