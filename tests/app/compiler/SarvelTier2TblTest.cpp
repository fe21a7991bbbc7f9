/*
 * Checks the tier-2 key map (type 73), in which a key with a command sets one bit. A unit's copy
 * has 192 bytes: eight zones of 24 bytes, three bytes per page.
 */
#include "tests/app/compiler/SarvelFixture.h"

#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"

namespace {

using namespace sarveltest;

class SarvelTier2Tbl : public SarvelBuild {
protected:
    CXferSarvelTier2Tbl tbl;

    void command(kvPage &page, std::int32_t position)
    {
        addCommand(*page.CreateGTL(position)->CreateTier1Macro(), commandData(3, {1}));
    }
    ByteArray copy(std::int32_t unit) const
    {
        const auto t = tbl.Tier2XferTbl(unit);
        EXPECT_EQ(t->XferTblType, 73);
        return t->XferTblData();
    }
};

TEST_F(SarvelTier2Tbl, ClearedCopiesAreZero)
{
    for (std::int32_t unit : {0, 1, 2, 5})
        EXPECT_EQ(copy(unit), ByteArray(192, 0)) << unit;
}

TEST_F(SarvelTier2Tbl, KeyBitsByPosition)
{
    auto page1 = P().CreateZone(1)->CreateKeypad(1)->CreatePage(1);
    // The bit is position - 32, so 35 gives bit 3 of byte 0 and 47 gives bit 7 of byte 1. Position
    // 5 is below that range and sets nothing.
    for (std::int32_t position : {5, 35, 40, 47, 48, 52})
        command(*page1, position);
    page1->CreateGTL(33); // no command: no bit
    auto page2 = P().CreateZone(9)->CreateKeypad(1)->CreatePage(2);
    command(*page2, 33);
    auto z3 = P().CreateZone(3);
    command(*z3->CreateKeypad(2)->CreatePage(1), 35); // not the first keypad
    tbl.CreateXferTbl();

    ByteArray one(192, 0);
    one[0] = 8;
    one[1] = 1 | 128;
    one[2] = 1 | 16;
    EXPECT_EQ(copy(1), one);
    ByteArray two(192, 0);
    // Zone 9 is the second unit's first zone. Page 2 starts at byte 3, and position 33 is bit 1.
    two[3] = 2;
    EXPECT_EQ(copy(2), two);
    // Unit 0 gets the same copy as unit 2.
    EXPECT_EQ(copy(0), two);
}

} // namespace
