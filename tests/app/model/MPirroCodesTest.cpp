// The Pirro key vocabulary and the group-code text transform.
#include <gtest/gtest.h>

#include <set>

#include "LogFixture.h"
#include "app/model/MPirroCodes.h"

namespace {

// The log folder is set up before Initialize() runs, so whatever the codes log lands in the folder
// of this test.
class PirroCodes : public listtest::LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        MPirroCodes::Initialize();
    }
};

} // namespace

// Keys 1 to 55 have 55 different codes. Keys 0 and 56 give 0, but so does key 6, whose real code
// is 0, so a result of 0 does not by itself mean a bad key.
TEST_F(PirroCodes, KeysCodesAndTexts)
{
    EXPECT_EQ(MPirroCodes::FirstKeyIndex(), 1);
    EXPECT_EQ(MPirroCodes::LastKeyIndex(), 55);
    struct Case {
        std::int32_t key;
        std::uint8_t code;
    } cases[] = {{1, 1}, {2, 20}, {5, 64}, {6, 0}, {20, 76}, {41, 77}, {55, 95}, {0, 0}, {56, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(MPirroCodes::PirroCode(c.key), c.code) << c.key;
    std::set<int> codes;
    for (std::int32_t k = 1; k <= 55; ++k) {
        const std::uint8_t code = MPirroCodes::PirroCode(k);
        codes.insert(code);
        // Every key text is the transform of its code.
        EXPECT_EQ(MPirroCodes::PirroTxtFromCode(code), MPirroCodes::GetTextFromCode(code)) << k;
    }
    EXPECT_EQ(codes.size(), 55u);
    EXPECT_EQ(MPirroCodes::PirroTxtFromCode(0), QStringLiteral("00"));
    // No key has code 32 or 96, so there is no key text, although GetTextFromCode() has two digits
    // for every byte.
    EXPECT_EQ(MPirroCodes::PirroTxtFromCode(32), QString());
    EXPECT_EQ(MPirroCodes::PirroTxtFromCode(96), QString());
}

// Position 1 gives key 6, which has the lowest code, 0, and position 21 gives key 2 with code 20.
// Positions outside 1 to 55 give 0, which is no key.
TEST_F(PirroCodes, SortedKeysAreInCodeOrder)
{
    EXPECT_EQ(MPirroCodes::SortedCmdCodeKey(1), 6);
    EXPECT_EQ(MPirroCodes::SortedCmdCodeKey(21), 2);
    EXPECT_EQ(MPirroCodes::SortedCmdCodeKey(55), 55);
    EXPECT_EQ(MPirroCodes::SortedCmdCodeKey(0), 0);
    EXPECT_EQ(MPirroCodes::SortedCmdCodeKey(56), 0);
    std::set<int> keys;
    for (std::int32_t p = 1; p <= 55; ++p) {
        keys.insert(MPirroCodes::SortedCmdCodeKey(p));
        if (p > 1) {
            EXPECT_LT(MPirroCodes::PirroCode(MPirroCodes::SortedCmdCodeKey(p - 1)),
                      MPirroCodes::PirroCode(MPirroCodes::SortedCmdCodeKey(p)))
                << p;
        }
    }
    EXPECT_EQ(keys.size(), 55u);
}

// The transform moves bits to other places and writes the result in hex. Code 1, bit 0, becomes
// 80, bit 7; code 2, bit 1, becomes 10, bit 4; code 128, bit 7, becomes 04, bit 2.
TEST_F(PirroCodes, GroupCodeTexts)
{
    struct Case {
        std::uint8_t code;
        const char *text;
    } cases[] = {{1, "80"}, {0, "00"}, {64, "01"}, {255, "FF"}, {2, "10"}, {128, "04"}};
    for (const Case &c : cases) {
        EXPECT_EQ(MPirroCodes::GetTextFromCode(c.code), QLatin1String(c.text)) << int(c.code);
        EXPECT_EQ(MPirroCodes::GetGroupCodeFromText(QLatin1String(c.text)), c.code) << c.text;
    }
    EXPECT_EQ(MPirroCodes::GetGroupCodeFromText(QStringLiteral("ff")), 255);
    EXPECT_EQ(MPirroCodes::GetGroupCodeFromText(QStringLiteral("8")), 16); // one digit: text bit 3, code bit 4
}

TEST_F(PirroCodes, TransformRoundTripsOverEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        const QString t = MPirroCodes::GetTextFromCode(static_cast<std::uint8_t>(b));
        ASSERT_EQ(t.size(), 2) << b;
        EXPECT_EQ(MPirroCodes::GetGroupCodeFromText(t), b) << b;
    }
}

// A refused text gives 0, the same as the valid text "00", so only the log entry tells them apart.
TEST_F(PirroCodes, OnlyOneOrTwoHexDigitsRead)
{
    for (const char *bad : {"", "G1", "-1", "1 ", "&H1", "0x1", "100", "001", "12345"}) {
        EXPECT_EQ(MPirroCodes::GetGroupCodeFromText(QLatin1String(bad)), 0) << bad;
    }
    EXPECT_TRUE(log().contains(QStringLiteral("GetGroupCodeFromText")));
}
