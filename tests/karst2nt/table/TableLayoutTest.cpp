// Record layouts: slot rule, file and row offsets, the in-memory layouts.
#include "TableTestSupport.h"
#include "karst2nt/table/TableLayout.h"

using namespace tabletest;
using namespace karst2nt;

namespace {

TEST(SlotRule, SlotsAndBlockSizes)
{
    struct Case {
        std::uint32_t L, slots, block;
    } cases[] = {
        {10, 512, 5632}, {24, 256, 6400}, {520, 4, 2084}, {511, 8, 4096}, {512, 4, 2052},
        {1023, 4, 4096}, {1024, 2, 2050}, {16384, 2, 32770}, {0, 4096, 4096}, {4095, 2, 8192},
    };
    for (const auto &c : cases) {
        std::uint32_t s = slotShift(c.L);
        EXPECT_EQ(c.slots, 1u << s) << "L=" << c.L;
        EXPECT_EQ(c.block, (1u << s) * (c.L + 1)) << "L=" << c.L;
    }
}

TEST(CalcOffsets, FileRecordIsPackedInColumnOrder)
{
    TestDb db(false);
    TableHandle *t = db.define("T", {{"A", CT_COUNTER}, {"B", CT_CHAR, 255}, {"C", CT_LONGVARBINARY},
                                     {"D", CT_SMALLINT}});
    EXPECT_EQ(0, _DrvCalcOffsets(t));
    EXPECT_EQ(520u, t->recordLength);
    const std::uint32_t off[] = {0, 4, 514, 518};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(off[i], t->columns[i].fileOffset);
    EXPECT_EQ(4u + 510 + 4 + 2, t->totalByteWidth);
}

TEST(CalcOffsets, NarrowTextTakesOneBytePerCharacterInFile)
{
    TestDb db(false);
    TableHandle *t = db.define("T", {{"N", CT_NUMERIC, 10}, {"X", CT_TINYINT}});
    _DrvCalcOffsets(t);
    EXPECT_EQ(10u, t->columns[0].fileWidth);
    EXPECT_EQ(20u, t->columns[0].byteWidth);
    EXPECT_EQ(11u, t->recordLength);
}

TEST(CalcOffsets, RowBufferAlignsToClassUpToEight)
{
    TestDb db(false, 4);
    TableHandle *t = db.define("T", {{"A", CT_TINYINT}, {"B", CT_SMALLINT}, {"C", CT_BYTE}, {"D", CT_FLOAT},
                                     {"E", CT_BOOLEAN}, {"F", CT_BINARY, 3}, {"G", CT_INTEGER}});
    _DrvCalcOffsets(t);
    // row: A0 B2 C4 D8 E16 F18 G24 -> 28 -> 32
    const std::uint32_t row[] = {0, 2, 4, 8, 16, 18, 24};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row[i], t->columns[i].rowOffset) << i;
    EXPECT_EQ(32u, t->rowBufferWidth);
    // The database alignment of 4 limits the step of the double.
    EXPECT_EQ(8u, t->columns[3].offsetA);
    EXPECT_EQ(8u, t->columns[3].offsetD);
    // A adds 1 for the boolean; text and binary columns step 1 in A and C.
    EXPECT_EQ(16u, t->columns[4].offsetA);
    EXPECT_EQ(17u, t->columns[5].offsetA);
    EXPECT_EQ(20u, t->columns[6].offsetA);
    EXPECT_EQ(24u, t->columns[6].offsetC);
    EXPECT_EQ(24u, t->widthAUnrounded);
    EXPECT_EQ(24u, t->widthA);
    EXPECT_EQ(28u, t->widthC);
    // B adds the buffer width, D the byte width; both step by class.
    EXPECT_EQ(18u, t->columns[5].offsetB);
    EXPECT_EQ(24u, t->columns[6].offsetB);
    EXPECT_EQ(28u, t->widthB);
    EXPECT_EQ(28u, t->widthD);
}

TEST(CalcOffsets, FinalStepFollowsLargestClass)
{
    TestDb db(false, 8);
    TableHandle *t = db.define("T", {{"A", CT_SMALLINT}, {"B", CT_TINYINT}});
    _DrvCalcOffsets(t);
    EXPECT_EQ(4u, t->widthD); // 3 rounded to the class 2
    EXPECT_EQ(8u, t->rowBufferWidth);
    TableHandle *u = db.define("U", {{"A", CT_TINYINT}, {"B", CT_TINYINT}, {"C", CT_TINYINT}});
    _DrvCalcOffsets(u);
    EXPECT_EQ(8u, u->widthD); // largest class 1: the database alignment stays
}

TEST(CalcOffsets, AlignUpExamples)
{
    EXPECT_EQ(8u, alignUp(5, 8, 4));
    EXPECT_EQ(6u, alignUp(5, 2, 8));
    EXPECT_EQ(0u, alignUp(0, 8, 8));
    EXPECT_EQ(7u, alignUp(7, 1, 8));
}

TEST(CalcOffsets, NoColumnsGivesZeroWidths)
{
    TestDb db(false);
    TableHandle *t = db.define("T", {});
    EXPECT_EQ(0, _DrvCalcOffsets(t));
    EXPECT_EQ(0u, t->recordLength);
    EXPECT_EQ(0u, t->rowBufferWidth);
    std::uint32_t w = 7;
    EXPECT_EQ(0, _DrvWidestTableColumn(t, &w));
    EXPECT_EQ(0u, w);
}

} // namespace
