// Learned codes as mark and space lists, RC-5 and RC-6 frames recognised in
// them, and the toggle pairs rebuilt from the frame's fields.
#include "app/foundation/modVarnet.h"
#include "app/ir/palettes/modIR.h"
#include "IrBytes.h"
#include "tests/app/link/LinkFixture.h"

#include <gtest/gtest.h>

using irtest::hex;
using irtest::hexOf;
using modIR::IrProtocolInfo;
using modIR::Timings;

namespace {

// The toggle is left out because BuildProtocolCode takes it as a separate argument. Extension and
// Customer keep their defaults, and the round trip below compares those too.
IrProtocolInfo rc5(std::uint8_t system, std::uint8_t command)
{
    IrProtocolInfo i;
    i.Protocol = modIR::kRc5;
    i.System = system;
    i.Command = command;
    return i;
}
IrProtocolInfo rc5x(std::uint8_t system, std::uint8_t command, std::uint8_t extension)
{
    IrProtocolInfo i = rc5(system, command);
    i.Protocol = modIR::kRc5Extended;
    i.Extension = extension;
    return i;
}
IrProtocolInfo rc6(std::uint8_t address, std::uint8_t command)
{
    IrProtocolInfo i;
    i.Protocol = modIR::kRc6Mode0;
    i.System = address;
    i.Command = command;
    return i;
}
IrProtocolInfo rc6m6(std::int32_t customer, std::uint8_t address, std::uint8_t command)
{
    IrProtocolInfo i = rc6(address, command);
    i.Protocol = modIR::kRc6Mode6;
    i.Customer = customer;
    return i;
}

// Goes from text to bytes to hex, so a mismatch prints as readable codes and a refused field set
// as an empty string.
std::string built(std::uint8_t toggle, const IrProtocolInfo &info)
{
    return hexOf(irtest::bytes(modIR::BuildProtocolCode(1, toggle, info)));
}

// Durations count half microseconds: 06 F2 is 1778, the 889 us half bit of RC-5. After the unit
// come the lead mark and lead space, then one bit per unit, 1 for mark. In Rc5 the first 1 is the
// second start bit's mark; toggle 0 follows as 10 and toggle 1 as 01, hence D5 against B5. In
// Rc5Extended command 70 is above 63, which makes the second start bit 0 and doubles the lead mark
// to 0D E4, 3556.
TEST(BuildProtocolCode, HandWorkedFrames)
{
    struct Case {
        const char *name;
        IrProtocolInfo info;
        std::uint8_t toggle;
        const char *expected;
    } cases[] = {
        {"Rc5", rc5(0, 12), 0, "42 07 00 00 35 06 F2 06 F2 06 F2 D5 55 2D 02 C6 0C 00 00 00"},
        {"Rc5Toggle", rc5(0, 12), 1, "42 07 00 00 35 06 F2 06 F2 06 F2 B5 55 2D 02 C6 0C 00 00 00"},
        {"Rc6Mode0", rc6(0, 12), 0, "42 0A 00 00 35 03 60 14 40 06 C0 95 C5 55 55 5A 50 02 8E C0 00 00 00"},
        {"Rc6Mode0Toggle", rc6(0, 12), 1, "42 0A 00 00 35 03 60 14 40 06 C0 95 35 55 55 5A 50 02 8E C0 00 00 00"},
        {"Rc5Extended", rc5x(5, 70, 33), 0, "42 09 00 00 35 06 F2 0D E4 06 F2 A9 90 A9 66 A9 02 4F FA 00 00 00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(built(c.toggle, c.info), c.expected) << c.name;
}

TEST(BuildProtocolCode, FieldsOutOfRangeGiveNothing)
{
    // System has five bits, command seven and extension six, so 32, 128 and 64 are the first
    // values that no longer fit.
    EXPECT_TRUE(modIR::BuildProtocolCode(1, 0, rc5(32, 1)).isEmpty());
    EXPECT_TRUE(modIR::BuildProtocolCode(1, 0, rc5(1, 128)).isEmpty());
    EXPECT_TRUE(modIR::BuildProtocolCode(1, 0, rc5x(1, 1, 64)).isEmpty());
    EXPECT_TRUE(modIR::BuildProtocolCode(1, 2, rc5(1, 1)).isEmpty());
    EXPECT_TRUE(modIR::BuildProtocolCode(2, 0, rc5(1, 1)).isEmpty());
    EXPECT_TRUE(modIR::BuildProtocolCode(1, 0, IrProtocolInfo{}).isEmpty());
    // Valid customers form two ranges, 0 to 127 and 32768 to 65535: an eight-bit number with its
    // top bit clear, or a sixteen-bit one with its top bit set. The values here sit on and around
    // those borders.
    for (std::int32_t customer : {-1, 128, 200, 32767, 65536})
        EXPECT_TRUE(modIR::BuildProtocolCode(1, 0, rc6m6(customer, 1, 1)).isEmpty()) << customer;
    for (std::int32_t customer : {0, 127, 32768, 65535})
        EXPECT_FALSE(modIR::BuildProtocolCode(1, 0, rc6m6(customer, 1, 1)).isEmpty()) << customer;
}

TEST(BuildProtocolCode, Mode6IgnoresTheToggle)
{
    EXPECT_EQ(built(0, rc6m6(127, 9, 200)), built(1, rc6m6(127, 9, 200)));
}

// Every valid field set survives the trip code -> timings -> analysis, and
// the timings are those the code was built from.
TEST(LearnedAnalysis, RebuiltFramesAreRecognisedWithTheirFields)
{
    // The sets take fields at their limits and commands on both sides of 64, where the second RC-5
    // start bit changes.
    const IrProtocolInfo sets[] = {
        rc5(0, 12),       rc5(31, 127),      rc5(4, 63),         rc5(21, 64),       rc5(1, 0),
        rc5x(5, 70, 33),  rc5x(4, 32, 1),    rc5x(4, 96, 63),    rc5x(31, 0, 0),    rc5x(0, 127, 42),
        rc6(0, 12),       rc6(255, 255),     rc6(128, 1),        rc6(0, 0),
        rc6m6(127, 3, 4), rc6m6(0, 255, 0),  rc6m6(32768, 1, 2), rc6m6(65535, 170, 85),
    };
    for (const IrProtocolInfo &fields : sets)
        for (std::uint8_t toggle : {0, 1}) {
            const QString code = modIR::BuildProtocolCode(1, toggle, fields);
            ASSERT_FALSE(code.isEmpty()) << fields.Protocol << " " << int(fields.System);
            const Timings list = modIR::CodeToTimings(code);
            ASSERT_FALSE(list.empty());
            // Text equality covers the carrier byte as well: 38000 Hz is 52.6 half microseconds a
            // period, rounded to 53, the 35 in the expected codes above.
            EXPECT_EQ(modIR::TimingsToCode(list, 38000), code);
            const std::int32_t protocol = modIR::DetectProtocol(list);
            // Stops here on a mismatch, since the next line picks the analyser from this value.
            ASSERT_EQ(protocol, fields.Protocol) << int(fields.System) << "/" << int(fields.Command);
            // Relies on the order of the protocol constants: both RC-6 values must lie at or above
            // kRc6Mode0 and both RC-5 values below it.
            const IrProtocolInfo got = protocol >= modIR::kRc6Mode0 ? modIR::AnalyseRc6(list) : modIR::AnalyseRc5(list);
            EXPECT_EQ(got.System, fields.System);
            EXPECT_EQ(got.Command, fields.Command);
            EXPECT_EQ(got.Extension, fields.Extension);
            EXPECT_EQ(got.Customer, fields.Customer);
            // Mode 6 frames carry no toggle, so the analysis reports 0 even when the code was
            // built with 1.
            EXPECT_EQ(got.Toggle, protocol == modIR::kRc6Mode6 ? 0 : toggle);
        }
}

// The extended frame's four-unit space merges with a neighbouring half bit
// of space into five or six units.
TEST(LearnedAnalysis, ExtendedRc5SeparatorOfFiveOrSixUnits)
{
    // System 4 ends in a space half; command 32 begins with one.
    const Timings list = modIR::CodeToTimings(modIR::BuildProtocolCode(1, 0, rc5x(4, 32, 1)));
    EXPECT_TRUE(std::find(list.begin(), list.end(), 6 * 1778) != list.end());
    // Command 0 begins with a mark, so only the space half of system 4 joins the separator: 1 + 4
    // units, 8890.
    const Timings five = modIR::CodeToTimings(modIR::BuildProtocolCode(1, 0, rc5x(4, 0, 1)));
    EXPECT_TRUE(std::find(five.begin(), five.end(), 5 * 1778) != five.end());
    EXPECT_EQ(modIR::AnalyseRc5(list).Protocol, modIR::kRc5Extended);
    EXPECT_EQ(modIR::AnalyseRc5(five).Protocol, modIR::kRc5Extended);
}

TEST(LearnedAnalysis, SecondLongSpaceEndsTheRc5Frame)
{
    Timings list = modIR::CodeToTimings(modIR::BuildProtocolCode(1, 0, rc5x(5, 70, 33)));
    // Checks the untouched frame first, so the refusal below can only come from the edits.
    ASSERT_EQ(modIR::AnalyseRc5(list).Protocol, modIR::kRc5Extended);
    // A second four-unit space inside the extension field.
    Timings broken(list.begin(), list.end() - 1);
    broken.back() = 1778;
    broken.insert(broken.end() - 3, {7112, 1778});
    EXPECT_EQ(modIR::AnalyseRc5(broken).Protocol, modIR::kNotRecognised);
}

// The analysers must refuse by themselves, without DetectProtocol having run first. The last list
// has the right RC-6 unit, 864, but lacks the lead mark of six units, 5184.
TEST(LearnedAnalysis, NoiseIsNotRecognised)
{
    const Timings lists[] = {
        {},
        {1778},
        {1778, 1778, 1778, 1778, 100000},
        {5000, 5000, 5000, 5000},
        Timings(60, 864),
    };
    for (const Timings &l : lists) {
        EXPECT_EQ(modIR::DetectProtocol(l), modIR::kNotRecognised);
        EXPECT_EQ(modIR::AnalyseRc5(l).Protocol, modIR::kNotRecognised);
        EXPECT_EQ(modIR::AnalyseRc6(l).Protocol, modIR::kNotRecognised);
    }
}

// The 04 counts bytes, here two big-endian words: 10 00 is 4096 and 20 00 is 8192. Each becomes a
// space after a mark of 60, and the whole list comes out twice.
TEST(CodeToTimings, SpaceListRepeatsItsWordsWithSixtyTickMarks)
{
    EXPECT_EQ(modIR::CodeToTimings(hex("22 04 10 00 20 00")), (Timings{60, 4096, 60, 8192, 60, 4096, 60, 8192}));
}

// An unsupported first byte, a code cut short after its length and an empty text all return an
// empty list.
TEST(CodeToTimings, RefusedCodesGiveNothing)
{
    EXPECT_TRUE(modIR::CodeToTimings(hex("03 00 00 00 00")).empty());
    EXPECT_TRUE(modIR::CodeToTimings(hex("42 11 00")).empty());
    EXPECT_TRUE(modIR::CodeToTimings(QString()).empty());
}

// The shortest duration, 500, becomes the unit 01 F4, and each part starts with its own lead pair
// of 1000 and 1000. The first part's rest, 1000, 500, 500, gives bits 1101, padded to D0. The four
// padding zeros already last 2000, so the gap is stored as 68000, 01 09 A0. In the second part 80
// has seven padding zeros, 3500, which leaves 66500, 01 03 C4.
TEST(TimingsToCode, TwoGapsMakeARepeatPart)
{
    const Timings list{1000, 1000, 1000, 500, 500, 70000, 1000, 1000, 500, 70000};
    const QString code = modIR::TimingsToCode(list, 38000);
    EXPECT_EQ(hexOf(irtest::bytes(code)), "4E 05 05 00 35 01 F4 03 E8 03 E8 D0 01 09 A0 03 E8 03 E8 80 01 03 C4");
    // Reading back must add the padding zeros to the stored gaps again, or both would fall short
    // of 70000.
    EXPECT_EQ(modIR::CodeToTimings(code), list);
}

TEST(TimingsToCode, ListsWithoutACodeGiveNothing)
{
    EXPECT_TRUE(modIR::TimingsToCode({}, 38000).isEmpty());
    EXPECT_TRUE(modIR::TimingsToCode({1000, 1000, 1000, 70000}, 0).isEmpty());
    // A zero duration leaves no unit.
    EXPECT_TRUE(modIR::TimingsToCode({1000, 0, 1000, 70000}, 38000).isEmpty());
    // Too many bits for a hundred bytes.
    Timings longList{1000, 1000};
    // At one bit per unit, 900 durations of 500 need 113 bytes for the bits alone.
    for (int i = 0; i < 900; ++i)
        longList.push_back(500);
    longList.push_back(70000);
    EXPECT_TRUE(modIR::TimingsToCode(longList, 38000).isEmpty());
}

class SendTestCodeToUnit : public LinkTest {};

TEST_F(SendTestCodeToUnit, SendsTheCodeOnceAsAPaletteTest)
{
    const QString code = modIR::BuildProtocolCode(1, 0, rc5(0, 12));
    modIR::SendTestCode(code);
    ASSERT_EQ(unit->Tests().size(), 1u);
    EXPECT_EQ(unit->Tests()[0].type, 7);
    // The record must equal the code byte for byte, with its trailing padding included.
    EXPECT_EQ(unit->Tests()[0].record, irtest::bytes(code));
    EXPECT_EQ(unit->Sessions(), 1);
    // The send must close the port itself, here after success and in the next test when nothing
    // answers.
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(SendTestCodeToUnit, ASilentPortReportsNothing)
{
    // SendTestCode takes only the code, so the port is changed through the shared settings before
    // the call.
    ProgramSettings::Instance().SerialPort = 2;
    modIR::SendTestCode(modIR::BuildProtocolCode(1, 0, rc5(0, 12)));
    EXPECT_TRUE(unit->Tests().empty());
    EXPECT_FALSE(comm.PortOpen());
}

} // namespace
