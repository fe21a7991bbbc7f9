// Memory tables: chunks of row images with a deleted mark.
#include "TableTestSupport.h"
#include "karst2nt/table/TableFile.h"
#include "records/KarstResultCodes.h"

using namespace tabletest;
using namespace karst2nt;

namespace {

// Exercises tables held in memory through the same _Drv calls that serve table files. The
// fixture's make defines a table with TF_INMEMORY and creates it, and the tests then append, read,
// delete and recall rows while looking at the chunk figures in memTable. The helpers row and value
// put a number into the first column and take it out again, so that column must be four bytes
// wide.
class MemTableTest : public ::testing::Test {
protected:
    TableHandle *make(const std::vector<ColSpec> &cols)
    {
        TableHandle *t = db.define("M", cols, TF_INMEMORY);
        // A googletest ASSERT needs a void function, so a failed create is only recorded and the
        // handle still returned.
        EXPECT_EQ(0, _DrvCreateDbTable(t));
        return t;
    }
    std::vector<std::uint8_t> row(const TableHandle *t, std::uint32_t v)
    {
        // Bytes outside the first column stay zero.
        std::vector<std::uint8_t> r(t->rowBufferWidth, 0);
        std::memcpy(&r[t->columns[0].rowOffset], &v, 4);
        return r;
    }
    std::uint32_t value(const TableHandle *t, const std::vector<std::uint8_t> &r)
    {
        std::uint32_t v;
        std::memcpy(&v, &r[t->columns[0].rowOffset], 4);
        return v;
    }
    TestDb db{false};
};

TEST_F(MemTableTest, RefusesLongAndCounterColumns)
{
    TableHandle *a = db.define("A", {{"X", CT_DWORD}, {"Memo", CT_LONGVARCHAR}}, TF_INMEMORY);
    EXPECT_EQ(DBERR_NOVDATA_INMEMORY, _DrvCreateDbTable(a));
    TableHandle *b = db.define("B", {{"Id", CT_COUNTER}}, TF_INMEMORY);
    EXPECT_EQ(DBERR_NOCOUNTER_INMEMORY, _DrvCreateDbTable(b));
    // The refusal leaves no half-built table on the handle.
    EXPECT_EQ(nullptr, b->memTable);
}

TEST_F(MemTableTest, LayoutOfSlotsAndChunks)
{
    TableHandle *t = make({{"X", CT_DWORD}, {"Name", CT_CHAR, 10}});
    ASSERT_NE(nullptr, t->memTable);
    EXPECT_EQ(24u, t->rowBufferWidth);
    // The row takes 4 + 20 = 24 bytes and its slot 32; 512 slots of 32 bytes make a chunk of
    // 16384.
    EXPECT_EQ(32u, t->memTable->slotSize);
    EXPECT_EQ(512u, t->memTable->slotsPerChunk);
    EXPECT_EQ(1u, t->memTable->chunksInUse);
    EXPECT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    // Open, flush and close succeed without any file state behind them.
    EXPECT_EQ(nullptr, t->driverTable);
    EXPECT_EQ(0, _DrvFlushDbTable(t));
    EXPECT_EQ(0, _DrvCloseDbTable(t));
    EXPECT_EQ(0u, db.fileSize("M.qtb"));
}

TEST_F(MemTableTest, RowsAcrossManyChunks)
{
    TableHandle *t = make({{"X", CT_DWORD}});
    const std::uint32_t count = 2 * 2048 + 7; // slots of 16 bytes, 1024 per chunk
    for (std::uint32_t i = 1; i <= count; ++i) {
        auto r = row(t, i * 7);
        // The 99 must be overwritten: a memory table reports 0, not the new record's number.
        std::uint32_t n = 99;
        ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), &n));
        ASSERT_EQ(0u, n);
    }
    // Four full chunks hold 4096 rows, and the last 7 need a fifth.
    EXPECT_EQ(5u, t->memTable->chunksInUse);
    std::uint32_t size = 0;
    ASSERT_EQ(0, _DrvQueryTableSize(t, &size));
    EXPECT_EQ(count, size);
    std::vector<std::uint8_t> back(t->rowBufferWidth);
    // Both sides of the first chunk border, and the ends of the table.
    for (std::uint32_t n : {1u, 1024u, 1025u, count}) {
        ASSERT_EQ(0, _DrvReadRecord(t, n, back.data()));
        EXPECT_EQ(n * 7, value(t, back));
    }
}

TEST_F(MemTableTest, DeleteRecallWriteAndRange)
{
    TableHandle *t = make({{"X", CT_DWORD}});
    for (std::uint32_t i = 1; i <= 3; ++i) {
        auto r = row(t, i);
        ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), nullptr));
    }
    std::vector<std::uint8_t> back(t->rowBufferWidth, 0xEE);
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    // A repeated delete succeeds but lowers liveCount only once, from 3 to 2.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    EXPECT_EQ(2u, t->memTable->liveCount);
    EXPECT_EQ(DBERR_RECORD_DELETED, _DrvReadRecord(t, 2, back.data()));
    EXPECT_EQ(0xEE, back[0]); // nothing copied
    ASSERT_EQ(0, _DrvRecallRecord(t, 2));
    EXPECT_EQ(3u, t->memTable->liveCount);
    auto r = row(t, 42);
    ASSERT_EQ(0, _DrvWriteRecord(t, 2, r.data()));
    ASSERT_EQ(0, _DrvReadRecord(t, 2, back.data()));
    EXPECT_EQ(42u, value(t, back));
    // Records count from 1, so with three rows 0 and 4 are the nearest bad numbers.
    for (std::uint32_t bad : {0u, 4u}) {
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, bad, back.data()));
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvWriteRecord(t, bad, r.data()));
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvDeleteRecord(t, bad));
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvRecallRecord(t, bad));
    }
    EXPECT_EQ(0, _DrvPackTable(t, 0));
    EXPECT_EQ(0, _DrvFreeMemTable(t));
    EXPECT_EQ(nullptr, t->memTable);
}

TEST_F(MemTableTest, RowWiderThanAChunkStillFits)
{
    TableHandle *t = make({{"Wide", CT_NUMERIC, 9000}});
    ASSERT_NE(nullptr, t->memTable);
    // The row takes 18000 bytes, more than 16384, so a plain division would give no slot at all.
    EXPECT_EQ(1u, t->memTable->slotsPerChunk);
    std::vector<std::uint8_t> r(t->rowBufferWidth, 0x31), back(t->rowBufferWidth);
    ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), nullptr));
    ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), nullptr));
    ASSERT_EQ(0, _DrvReadRecord(t, 2, back.data()));
    EXPECT_EQ(r, back);
}

} // namespace
