/*
 * Checks the bytes of the Pirro record table (type 71) and of its jump table (type 70), both made
 * by one builder from the project model. The tests add zones and keys, call build() and compare
 * with bytes worked out by hand. The macro table has to be built first because the records hold
 * offsets into it; the jump table in turn holds offsets into the record table.
 */
#include "tests/app/compiler/SarvelFixture.h"

#include "app/model/MPirroCodes.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"

namespace {

using namespace sarveltest;

// Searches the key range upwards, so the lowest index with the code wins. If there is none, the
// failure is non-fatal and the caller goes on with 0.
std::int32_t keyWithCode(std::uint8_t code)
{
    for (std::int32_t k = MPirroCodes::FirstKeyIndex(); k <= MPirroCodes::LastKeyIndex(); ++k)
        if (MPirroCodes::PirroCode(k) == code)
            return k;
    ADD_FAILURE() << "no key with code " << int(code);
    return 0;
}

class SarvelPirroTbl : public SarvelBuild {
protected:
    std::shared_ptr<CXferTesselPirroTbl> pirro;

    void SetUp() override
    {
        SarvelBuild::SetUp();
        pirro = MSarvelXferGlobals::XferPirroTBl();
    }
    void TearDown() override
    {
        pirro.reset();
        SarvelBuild::TearDown();
    }

    // A Pirro key of the zone with one delay command of that many seconds.
    std::shared_ptr<kvMacro> key(kvZone &zone, std::int32_t keyIndex, std::uint8_t seconds)
    {
        auto e = zone.CreatePirro(keyIndex);
        EXPECT_TRUE(e);
        auto m = e->CreateMacro();
        addCommand(*m, commandData(3, {seconds}));
        return m;
    }

    void build()
    {
        buildMacros();
        pirro->Clear();
        pirro->CreateXferTbl();
    }
    ByteArray pirroBytes() const
    {
        const auto t = pirro->XferPirroTBl();
        EXPECT_EQ(t->XferTblType, 71);
        return t->XferTblData();
    }
    ByteArray jumpBytes() const
    {
        const auto t = pirro->XferJumpTbl();
        EXPECT_EQ(t->XferTblType, 70);
        return t->XferTblData();
    }
};

ByteArray emptyJump()
{
    // Three header bytes and a two-byte offset for each of eight zones make 3 + 16 = 19; offset 0
    // stands for a zone without a record.
    ByteArray b{1, 0, 8};
    b.resize(19, 0);
    return b;
}

TEST_F(SarvelPirroTbl, NoPirroCommands)
{
    auto zone = P().CreateZone(2);
    zone->CreatePirro(3)->CreateMacro(); // a key whose macro is empty
    build();
    EXPECT_EQ(pirroBytes(), (ByteArray{1, 0, 0}));
    EXPECT_EQ(jumpBytes(), emptyJump());
}

TEST_F(SarvelPirroTbl, KeysInCodeOrderWithTheirMacroOffsets)
{
    auto zone = P().CreateZone(3);
    // The higher code is created first, so creation order would give the wrong bytes.
    const auto late = key(*zone, keyWithCode(64), 2);
    const auto early = key(*zone, keyWithCode(5), 1);
    build();
    const std::uint16_t a = macros->GetXferMacroNdx(early->ID());
    const std::uint16_t b = macros->GetXferMacroNdx(late->ID());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(pirroBytes(), (ByteArray{1, 0, 1, 2, 5, 64, hi(a), lo(a), hi(b), lo(b)}));
    ByteArray jump = emptyJump();
    // The slot of zone z starts at 3 + 2 * (z - 1), which is 7 for zone 3; its record starts at 3,
    // right after the header.
    jump[7] = 0;
    jump[8] = 3;
    EXPECT_EQ(jumpBytes(), jump);
}

TEST_F(SarvelPirroTbl, CodeZeroComesBeforeCodeOne)
{
    ASSERT_EQ(MPirroCodes::PirroCode(6), 0);
    ASSERT_EQ(MPirroCodes::PirroCode(1), 1);
    auto zone = P().CreateZone(1);
    key(*zone, 1, 1);
    key(*zone, 6, 2);
    build();
    const ByteArray b = pirroBytes();
    ASSERT_EQ(b.size(), 3u + 1u + 6u);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(b[5], 1);
}

TEST_F(SarvelPirroTbl, TwoZonesAndAZoneBeyondEight)
{
    auto z1 = P().CreateZone(1);
    key(*z1, 1, 1);
    key(*z1, 2, 2);
    auto z12 = P().CreateZone(12);
    key(*z12, 3, 3);
    build();
    const ByteArray b = pirroBytes();
    EXPECT_EQ(b[2], 2);
    // The second record follows the first's 1 + 3n bytes.
    EXPECT_EQ(b[3 + 7], 1);
    const ByteArray j = jumpBytes();
    // Zone 12 stretches the table to 3 + 2 * 12 = 27 bytes, while the count byte is still expected
    // to be 8.
    ASSERT_EQ(j.size(), 27u);
    EXPECT_EQ(j[2], 8);
    EXPECT_EQ(j[3], 0);
    EXPECT_EQ(j[4], 3);
    for (std::size_t i = 19; i < 25; ++i)
        EXPECT_EQ(j[i], 0) << i;
    // Zone 12's slot is at 3 + 2 * 11 = 25, and its record at 3 + 7 = 10.
    EXPECT_EQ(j[25], 0);
    EXPECT_EQ(j[26], 10);
}

} // namespace
