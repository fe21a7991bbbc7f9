// Building IR codes from bit texts, the Pirro key codes, the model
// defaults and the palette-window test.
#include "PalettesFixture.h"

#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/modVarnetIR.h"

namespace {

using namespace modVarnet;

// These tests compare the code builder's results with fixed texts: first the small steps on
// strings of "0" and "1", then whole key codes as hex text. Key codes are also turned into bytes
// and given to VerifyPenhalloFormat, which must return their full length, so a change in the
// builder has to satisfy both the text and the checker. The model and palette name lookups are
// tested on their own.
ByteArray bytesOf(const QString &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return ByteArray(raw.begin(), raw.end());
}

class IrCodeBuilder : public PalettesTest {};

TEST_F(IrCodeBuilder, BitTexts)
{
    EXPECT_EQ(ByteToBits(0x00), "00000000");
    // The highest bit comes first: 0x68 is 64 + 32 + 8, hence 01101000.
    EXPECT_EQ(ByteToBits(0x68), "01101000");
    EXPECT_EQ(ByteToBits(0xFF), "11111111");

    // Only the first eight characters turn; anything not "1" becomes "1".
    EXPECT_EQ(InvertBits("01101000"), "10010111");
    // The first eight characters, "0x1 0000", become "11011111"; the last three, "101", stay as
    // they are.
    EXPECT_EQ(InvertBits("0x1 0000101"), "11011111101");

    QString group = "abcdefgh";
    // The function rewrites its argument, so it needs a variable; distinct letters show where each
    // place ends up.
    EXPECT_EQ(PermuteGroupBits(group), "bdcagfhe");
    EXPECT_EQ(group, "bdcagfhe") << "the argument is rewritten in place";

    EXPECT_EQ(BitsToHex(""), "");
    EXPECT_EQ(BitsToHex("10001010"), "8A");
    // "1111" and "0000" give F0; the remaining "11" is filled to "11000000", which gives C0.
    EXPECT_EQ(BitsToHex("1111000011"), "F0C0") << "a short last group is filled with zero bits";
    // A character other than "1" counts as 0 here, so "0000101x" reads as 00001010.
    EXPECT_EQ(BitsToHex("0000101x"), "0A");

    EXPECT_EQ(PulseEncodeBits("10"), "100010");
    EXPECT_EQ(PulseEncodeBits(""), "");
}

TEST_F(IrCodeBuilder, PirroKeyCodes)
{
    struct Case {
        int group, key;
        bool repeat;
        const char *hex;
    };
    // Both codes share a layout of 27 bytes up to 6C. With repeat, 8 more bytes follow, 35 in all;
    // without it, three 2B bytes follow, 30 in all. The first and third bytes differ as well, 4A
    // and 05 against 42 and 00.
    const Case cases[] = {
        {0x68, 0, true, "4A110500350460465023288AA8A28888A28AAAA888888880011F6C465011948002F160"},
        {0x68, 15, false, "42110000350460465023288AA8A28888A2AA2AA222888880011F6C2B2B2B"},
    };
    for (const Case &c : cases) {
        const QString built = BuildPirroKeyCode(std::uint8_t(c.group), std::uint8_t(c.key), c.repeat);
        EXPECT_EQ(built, QString::fromLatin1(c.hex)) << c.key;
        const ByteArray code = bytesOf(built);
        EXPECT_EQ(code.size(), c.repeat ? 35u : 30u);
        EXPECT_EQ(VerifyPenhalloFormat(code), code.size()) << "every key code passes the checker";
        // The caller's way from text to bytes gives the same bytes.
        EXPECT_EQ(VerifyPenhalloFormat(modGeneral::HexToChars(built)), code.size());
    }
    // Runs through the whole key table with the lowest and highest group bytes and two between;
    // the first failure ends the test and names its key and group.
    for (int key = 0; key < kPirroKeyCount; ++key)
        for (int group : {0x00, 0x48, 0xD1, 0xFF})
            ASSERT_EQ(VerifyPenhalloFormat(bytesOf(BuildPirroKeyCode(std::uint8_t(group), std::uint8_t(key), true))),
                      35)
                << key << " " << group;

    EXPECT_EQ(QString::fromLatin1(kPirroKeyCodes).size(), 2 * kPirroKeyCount);
    EXPECT_EQ(PirroKeyCode(0), 0x01);
    EXPECT_EQ(PirroKeyCode(1), 0x14);
    EXPECT_EQ(PirroKeyCode(4), 0x40);
    // 0x00 is a real key code, so a zero result cannot be used to mean "no such key".
    EXPECT_EQ(PirroKeyCode(5), 0x00);
    EXPECT_EQ(PirroKeyCode(54), 0x5F);
    EXPECT_EQ(PirroKeyCode(55), 0xD0);
    EXPECT_EQ(PirroKeyCode(70), 0xDF);

    // A key past the table gives no code and is logged.
    EXPECT_EQ(BuildPirroKeyCode(0x68, 71, true), "");
    EXPECT_TRUE(logText().contains("Proc: BuildPirroKeyCode"));
}

TEST_F(IrCodeBuilder, ModelDefaults)
{
    EXPECT_EQ(GetModelDefaults("quillon-10"), "A,68");
    EXPECT_EQ(GetModelDefaults("NPV7"), "C,58");
    EXPECT_EQ(GetModelDefaults("npv7"), "C,58");
    EXPECT_EQ(GetModelDefaults("Lunet"), "A,48");
    for (const char *sameGroup : {"kt1", "nf1", "nh11"})
        EXPECT_EQ(GetModelDefaults(sameGroup), "A,30");
    EXPECT_EQ(GetModelDefaults("bd-330"), "D,98");
    EXPECT_EQ(GetModelDefaults("ir-vb4"), "F,D1");
    EXPECT_EQ(GetModelDefaults("TV"), "");
    EXPECT_EQ(GetModelDefaults(""), "");
    EXPECT_EQ(GetModelDefaults(" npv7"), "") << "the name is not trimmed";
}

TEST_F(IrCodeBuilder, PaletteNames)
{
    EXPECT_TRUE(IsPaletteName("PALETTE 3"));
    EXPECT_TRUE(IsPaletteName("PALETTE,3"));
    EXPECT_TRUE(IsPaletteName("KITCHEN.PAL"));
    EXPECT_TRUE(IsPaletteName("den.pal"));
    // The "PALETTE" beginning must be in capitals, while ".pal" is accepted in either case but
    // only at the very end of the name.
    EXPECT_FALSE(IsPaletteName("palette 3"));
    EXPECT_FALSE(IsPaletteName("brands.lst"));
    EXPECT_FALSE(IsPaletteName("den.pal.bak"));
    EXPECT_FALSE(IsPaletteName(""));
}

} // namespace
