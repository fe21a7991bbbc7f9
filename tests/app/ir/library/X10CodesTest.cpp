// X10 commands as IR codes: whole codes against bytes worked out by hand
// from the frame, and the data and command bytes of the extended codes.
#include <gtest/gtest.h>

#include "app/foundation/modVarnet.h"
#include "app/ir/library/X10Codes.h"
#include "app/ir/library/MarrekFile.h"
#include "platform/ui/Cp1252.h"

namespace irtest {
namespace {

using namespace orvo::ir;

// Each character of a code stands for one byte, so the text goes through Windows-1252 to get those
// bytes back. Every byte gives two digits: a code of 42 characters compares against 84 hex digits.
QString hexOf(const QString &code) { return QString::fromLatin1(orvo::platform::toCp1252(code).toHex().toUpper()); }

TEST(X10CodesTest, WholeCodes)
{
    struct Case {
        const char *what;
        std::uint8_t house, unit, function, data, command;
        const char *hex;
    };
    // House and unit are the X10 codes, not positions: 6 stands for A and also for 1, 12 for P and
    // also for 16. The hex is split as 11 bytes shared by all rows, 24 that vary with the command,
    // and 7 at the end, 42 in total. In the last row 0xBF is 0x80 for scene 3 with the full level
    // 63 in the low bits.
    const Case cases[] = {
        {"A1 On", 6, 6, x10fn::On, 0, 0,
         "421D00003408C023281194" "A88A2288A8A8A2A88A2888A8AAAA88888888AAAA88888888" "800493E00493E0"},
        {"A1 preset level 100%", 6, 6, x10fn::Extended, 63, 0x31,
         "421D00003408C023281194" "AAA2288888A8888A88AA88A8888888AAAA888AA22A888A88" "80091D40091D40"},
        {"A All Units Off: function only", 6, kX10None, x10fn::AllUnitsOff, 0, 0,
         "421D00003408C023281194" "A8A88A2288A8AA88888888AAAAAA88888888AAAA88888888" "80013880013880"},
        {"A1 address only", 6, 6, kX10None, 0, 0,
         "421D00003408C023281194" "AA288A2228A88888A22AA8A8AAAA88888888AAAA88888888" "80013880013880"},
        {"P16 Off", 12, 12, x10fn::Off, 0, 0,
         "421D00003408C023281194" "A88A8888A88A88AA88A8888AAAAA88888888AAAA88888888" "800493E00493E0"},
        {"A scene 3 command: unit code 0", 6, 0, x10fn::Extended, 0x80, 0x36,
         "421D00003408C023281194" "AAA2288888A8888AAAA88888AAAA22222222A2288A8A8A88" "80091D40091D40"},
        {"B2 lamp in scene 3 at 100%", 14, 2, x10fn::Extended, 0xBF, 0x32,
         "421D00003408C023281194" "AAA22222222A888A8AAA2288888888A2AAA2A2A22A288A88" "80091D40091D40"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString code = CreateIRCmd(c.house, c.unit, c.function, c.data, c.command);
        // A wrong length stops the test here, before the bytes and the format are compared.
        ASSERT_EQ(code.size(), 42);
        EXPECT_EQ(hexOf(code), QString::fromLatin1(c.hex));
        // A usable one-part code of the program's own format.
        EXPECT_EQ(modVarnet::VerifyPenhalloFormat(code), 42);
    }
}

TEST(X10CodesTest, NothingIsBuiltForAHouseBeyondPOrAnExtendedCodeWithoutAUnit)
{
    // House codes run from 0 to 15, so 16 is the first one refused. A refused code comes back as
    // an empty string.
    EXPECT_TRUE(CreateIRCmd(16, 6, x10fn::On, 0, 0).isEmpty());
    EXPECT_TRUE(CreateIRCmd(255, 6, x10fn::On, 0, 0).isEmpty());
    EXPECT_TRUE(CreateIRCmd(6, 17, x10fn::Extended, 0, 0).isEmpty());
    EXPECT_TRUE(CreateIRCmd(6, kX10None, x10fn::Extended, 0, 0).isEmpty());
    // Unit code 16 is the highest an extended code accepts, one below the 17 refused above. A
    // missing unit is refused here for an extended code, though the plain All Units Off in the
    // table above is built without one.
    EXPECT_EQ(CreateIRCmd(6, 16, x10fn::Extended, 0, 0).size(), 42);
}

TEST(X10CodesTest, TogglePartsClearTheSingleFlag)
{
    // A whole code starts with 0x42 and a toggle part with 0x40, so one bit of the first character
    // changes and the other 41 characters must stay equal. An empty code has no first character to
    // change and must come back empty.
    const QString code = CreateIRCmd(6, 6, x10fn::On, 0, 0);
    const QString part = AsTogglePart(code);
    EXPECT_EQ(part[0].unicode(), 0x40);
    EXPECT_EQ(part.mid(1), code.mid(1));
    EXPECT_TRUE(AsTogglePart(QString()).isEmpty());
}

TEST(X10CodesTest, HouseAndUnitCodes)
{
    // The index is the position counted from 0, for houses A to P as well as for units 1 to 16.
    // Position 0 gives 6 and position 15 gives 12, which is why A1 is 6, 6 and P16 is 12, 12 in
    // the tests above.
    const std::uint8_t expected[16] = {6, 14, 2, 10, 1, 9, 5, 13, 7, 15, 3, 11, 0, 8, 4, 12};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(X10CodeOf(i), expected[i]) << i;
}

TEST(X10CodesTest, PresetLevels)
{
    struct Case {
        int percent;
        bool shutter;
        std::uint8_t data, command;
    };
    // Lamps spread 0 to 100 % over 0 to 63, shutters over 0 to 25, rounded to the nearest step. 55
    // % of 63 is 34.65 and gives 35. Halves go to the even neighbour: 12.5 gives 12 for a shutter
    // at 50 %, 7.5 gives 8 at 30 %.
    const Case cases[] = {
        {0, false, 0, 0x31},  {100, false, 63, 0x31}, {50, false, 32, 0x31}, {55, false, 35, 0x31},
        {0, true, 0, 3},      {100, true, 25, 3},     {50, true, 12, 3},     {30, true, 8, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.shutter ? " shutter" : " lamp"));
        // Starting from 1 makes the rows that expect data 0 prove that the function really writes
        // it.
        std::uint8_t data = 1, command = 1;
        PresetLevelBytes(c.percent, c.shutter, data, command);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(command, c.command);
    }
}

TEST(X10CodesTest, SceneCommandsAndSetUps)
{
    // The scene number sits in the top bits of the data byte: (n - 1) * 64 for lights and (n - 1)
    // * 32 for shutters, so scene 3 gives 128 or 64.
    const std::uint8_t lightData[] = {0, 64, 128, 192}, shutterData[] = {0, 32, 64, 96};
    for (int n = 1; n <= 4; ++n) {
        std::uint8_t data = 0, command = 0;
        ASSERT_TRUE(SceneCommandBytes(x10kind::LightScene, n, data, command));
        EXPECT_EQ(data, lightData[n - 1]);
        EXPECT_EQ(command, 0x36);
        ASSERT_TRUE(SceneCommandBytes(x10kind::ShutterScene, n, data, command));
        EXPECT_EQ(data, shutterData[n - 1]);
        EXPECT_EQ(command, 8);
    }
    std::uint8_t data = 0, command = 0;
    // A module kind has no scene command, and scene numbers end at 4; both are reported by the
    // return value.
    EXPECT_FALSE(SceneCommandBytes(x10kind::Lamp, 1, data, command));
    EXPECT_FALSE(SceneCommandBytes(x10kind::LightScene, 5, data, command));

    struct Setup {
        std::uint8_t kind;
        int scene, percent;
        std::uint8_t data, command;
    };
    // The scene bits are joined with the level. Shutter scene 4 at 40 % is 3 * 32 = 0x60 plus 40 %
    // of 25 = 10, which makes 0x6A. Percentages above 100 count as 100, so that 150 and 250 cannot
    // spill into the scene bits.
    const Setup setups[] = {
        {x10kind::Lamp, 3, 100, 0xBF, 0x32},      {x10kind::Shutter, 4, 40, 0x6A, 7},
        {x10kind::Appliance, 1, 0, 0x00, 0x32},   {x10kind::Lamp, 2, 50, 0x40 | 32, 0x32},
        {x10kind::Lamp, 4, 150, 0xC0 | 63, 0x32}, {x10kind::Shutter, 2, 250, 0x20 | 25, 7},
    };
    for (const Setup &s : setups) {
        SCOPED_TRACE(testing::Message() << int(s.kind) << " scene " << s.scene << " at " << s.percent);
        SceneSetupBytes(s.kind, s.scene, s.percent, data, command);
        EXPECT_EQ(data, s.data);
        EXPECT_EQ(command, s.command);
    }
}

} // namespace
} // namespace irtest
