// Pasted Pronto codes into our IR code bytes: presets, learned codes of one
// and two parts, the unmodulated pulse list, and the codes refused.
#include "app/foundation/modVarnet.h"
#include "app/ir/ccf/modCCF.h"
#include "IrBytes.h"
#include "platform/ui/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>

using irtest::hex;
using irtest::hexOf;

namespace {

struct ProntoCase {
    const char *name;
    const char *pronto;
    const char *expected; // the code's bytes; the rest of the 100 is padding
};

// Expected bytes worked out by hand from the Pronto words (frequency word
// 0x6D: 37,801 Hz, 52.9086 ticks a period; 16 periods are 847 ticks).
const ProntoCase kConverted[] = {
    {"Rc5Preset", "5000 0073 0000 0001 0000 000C",
     "42 07 00 00 37 06 F2 06 F2 06 F2 B5 55 2D 02 BF 0A FF FF FF"},
    {"Rc5xPresetThreeValues", "5001 0073 0000 0002 0005 0006 0006",
     "42 09 00 00 37 06 F2 06 F2 06 F2 B4 CD 4B 54 B0 02 B8 18 FF FF FF"},
    {"Rc6Preset", "6000 0073 0000 0001 0000 000C",
     "42 0A 00 00 37 03 50 14 1E 06 40 95 C5 55 55 5A 50 02 B8 18 FF FF FF"},
    // Three copies of the bit string, the later two with the lead pair.
    {"LearnedOnePart", "0000 006D 0001 0001 0010 0010 0020 0100",
     "42 0A 00 00 35 03 4F 03 4F 03 4F C0 00 2C 00 02 C0 00 33 E0 FF FF FF"},
    {"LearnedRepeatOnlyIsOnePart", "0000 006D 0000 0002 0010 0010 0020 0100",
     "42 0A 00 00 35 03 4F 03 4F 03 4F C0 00 2C 00 02 C0 00 33 E0 FF FF FF"},
    // A long gap ends the once pairs: both parts from the same pairs, the
    // gap corrected twice.
    {"LearnedGapMakesTwoParts", "0000 006D 0002 0000 0010 0010 0020 0600",
     "4E 05 05 00 35 03 4F 03 4F 03 4F C0 01 3C 6B 03 4F 03 4F C0 01 3B 63"},
    // One long gap with both counts set stays one part; the space that
    // closes a copy before the last is sent as 25 ms.
    {"LearnedCopyGapIs25ms", "0000 006D 0001 0001 0010 0010 0020 05DC",
     "42 14 00 00 35 03 4F 03 4F 03 4F C0 00 00 00 00 00 00 05 80 00 00 00 00 00 00 0B 01 34 91 FF FF FF"},
    {"Unmodulated", "0100 006D 0000 0002 0010 0010 0020 0100", "22 04 03 4F 34 E9"},
};

class PastedPronto : public ::testing::TestWithParam<ProntoCase> {};

TEST_P(PastedPronto, GivesTheHandWorkedBytes)
{
    orvo::ui::ScriptedDialogs dialogs;
    const ProntoCase &c = GetParam();
    const QString area = modCCF::cnvDiscreteCode(irtest::text(hex(c.pronto)));
    ASSERT_EQ(area.size(), 100);
    const ByteArray bytes = irtest::bytes(area);
    const ByteArray expected = hex(c.expected);
    EXPECT_EQ(hexOf(ByteArray(bytes.begin(), bytes.begin() + static_cast<long>(expected.size()))), hexOf(expected));
    EXPECT_EQ(modVarnet::VerifyPenhalloFormat(bytes), expected.size());
    EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, PastedPronto, ::testing::ValuesIn(kConverted),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PastedPronto, PresetPaddingIsBlanks)
{
    const ByteArray bytes = irtest::bytes(modCCF::cnvDiscreteCode(irtest::text(hex("5000 0073 0000 0001 0000 000C"))));
    ASSERT_EQ(bytes.size(), 100u);
    for (std::size_t i = 20; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0x20) << i;
}

struct RefusedCase {
    const char *name;
    const char *pronto;
};

const RefusedCase kRefused[] = {
    {"Rc6Mode6Preset", "6001 0073 0000 0001 0000 000C"},
    {"UnknownType", "7000 0073 0000 0001 0000 000C"},
    {"TooShort", "5000 0073 0000"},
    {"FrequencyZero", "0000 0000 0001 0001 0010 0010 0020 0100"},
    {"CountsOneAndZero", "0000 006D 0001 0000 0010 0010"},
    {"CountsZeroAndOne", "0000 006D 0000 0001 0010 0010"},
    {"CountsNoPairs", "0000 006D 0000 0000 0010 0010"},
    {"CountsDisagreeWithPairs", "0000 006D 0002 0002 0010 0010 0020 0100"},
    // One once pair left after the gap analysis: no command.
    {"OneOncePairAfterGaps", "0000 006D 0001 0002 0010 0600 0010 0010 0020 0600"},
    {"AllDurationsZero", "0000 006D 0002 0000 0000 0000 0000 0000"},
    // The pulse list has no repeat part.
    {"UnmodulatedWithGap", "0100 006D 0002 0000 0010 0010 0020 0600"},
    // One gap with both counts set keeps a single part; its space does not
    // fit a pulse-list word.
    {"UnmodulatedSpaceTooLong", "0100 006D 0001 0001 0010 0010 0020 FFFF"},
};

class RefusedPronto : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPronto, GivesAnEmptyTextWithoutAMessage)
{
    orvo::ui::ScriptedDialogs dialogs;
    EXPECT_TRUE(modCCF::cnvDiscreteCode(irtest::text(hex(GetParam().pronto))).isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedPronto, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PastedPronto, OddByteCountIsTold)
{
    orvo::ui::ScriptedDialogs dialogs;
    ByteArray eleven = hex("5000 0073 0000 0001 0000 00");
    ASSERT_EQ(eleven.size(), 11u);
    EXPECT_TRUE(modCCF::cnvDiscreteCode(irtest::text(eleven)).isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Invalid Pronto Code!"));
    EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::OkOnly);
}

TEST(PastedPronto, PulseListHoldsAtMost49Pairs)
{
    auto pulses = [](int pairs) {
        char head[32];
        std::snprintf(head, sizeof head, "0100 006D %04X 0000", pairs);
        std::string pronto = head;
        for (int i = 0; i < pairs; ++i)
            pronto += " 0010 0010";
        return modCCF::cnvDiscreteCode(irtest::text(hex(pronto)));
    };
    const ByteArray most = irtest::bytes(pulses(49));
    ASSERT_EQ(most.size(), 100u);
    EXPECT_EQ(most[1], 98);
    EXPECT_EQ(modVarnet::VerifyPenhalloFormat(most), 100);
    EXPECT_TRUE(pulses(50).isEmpty());
}

TEST(PastedPronto, LongLearnedCodeKeepsFewerCopies)
{
    // Twenty pairs of varied lengths cannot be sent three times within the
    // code; the code still converts, with fewer copies, and checks.
    std::string pronto = "0000 006D 0014 0000";
    for (int i = 0; i < 20; ++i)
        pronto += i % 2 ? " 0010 0030" : " 0010 0010";
    const ByteArray bytes = irtest::bytes(modCCF::cnvDiscreteCode(irtest::text(hex(pronto))));
    ASSERT_EQ(bytes.size(), 100u);
    const int n = modVarnet::VerifyPenhalloFormat(bytes);
    EXPECT_GT(n, 20);
    EXPECT_EQ(bytes[0], 0x42);
    EXPECT_LE(n, 100);
}

TEST(PastedPronto, ArbitraryBytesNeverCrash)
{
    orvo::ui::ScriptedDialogs dialogs;
    // Every type word with counts that make the encoders run over their
    // edges; only the absence of a crash (and a checked result) matters.
    for (std::uint32_t seed = 1; seed < 400; ++seed) {
        ByteArray b;
        std::uint32_t x = seed * 2654435761u;
        const int n = 8 + 2 * static_cast<int>(seed % 40);
        for (int i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b.push_back(static_cast<std::uint8_t>(x));
        }
        b[0] = static_cast<std::uint8_t>(seed % 3 == 0 ? 0x00 : seed % 3 == 1 ? 0x01 : 0x50);
        b[1] = 0;
        const QString area = modCCF::cnvDiscreteCode(irtest::text(b));
        EXPECT_TRUE(area.isEmpty() || area.size() == 100);
    }
}

} // namespace
