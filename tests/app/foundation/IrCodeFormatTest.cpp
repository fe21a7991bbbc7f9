// The IR code format's checker: the length each kind's header gives, the
// rules that refuse a code, and the usable lengths.
#include "FoundationFixture.h"

#include "platform/ui/Cp1252.h"

#include <QString>

namespace {

using modVarnet::IsValidCodeLength;
using modVarnet::VerifyPenhalloFormat;

// A unit-time code of n bytes: type, N1, N2, the first part's first bit
// string byte at 11, and the repeat part's at N1 + 14.
ByteArray unitTime(std::size_t n, std::uint8_t type, std::uint8_t n1, std::uint8_t n2, std::uint8_t first,
                   std::uint8_t repeat = 0x80)
{
    // The filler is neither zero nor a blank, so what a case refuses comes from the bytes set
    // below.
    ByteArray b(n, 0x11);
    b[0] = type;
    b[1] = n1;
    b[2] = n2;
    if (n > 11)
        b[11] = first;
    // With N1 = 17 the repeat starts at 31. The bound lets a case build a text shorter than its
    // header claims, and without N2 there is no repeat part to mark.
    if (std::size_t at = std::size_t(n1) + 14; at < n && n2 != 0)
        b[at] = repeat;
    return b;
}

class IrCodeFormat : public FoundationTest {};

TEST_F(IrCodeFormat, LengthsByKind)
{
    struct Case {
        const char *name;
        ByteArray code;
        int length;
    };
    // The accepted lengths equal N1 + 13 for one part, 17 + 13 = 30, and N1 + N2 + 13 for two, 17
    // + 5 + 13 = 35. A part must start with the top bit set: 0x8A passes, 0x0A and 0x7F do not. A
    // space list is its count plus two bytes, 4 + 2 = 6, and the count must be even because each
    // word takes two bytes.
    const Case cases[] = {
        {"empty", {}, 0},
        {"blanks only", ByteArray(6, ' '), 0},
        {"one-byte kind 1, whatever follows", {0x03, 0x00, 0x00}, 1},
        {"one-byte kind 16", {0x12, 0x44, 0x55, 0x66, 0x77, 0x88}, 1},
        {"kind 68 is none", {0x44, 0x11, 0x00}, 0},
        {"one part", unitTime(30, 0x42, 0x11, 0, 0x8A), 30},
        {"one part as half of a toggle pair", unitTime(30, 0x40, 0x11, 0, 0x8A), 30},
        {"one part with a repeat length", unitTime(30, 0x42, 0x11, 5, 0x8A), 0},
        {"one part starting with a space", unitTime(30, 0x42, 0x11, 0, 0x0A), 0},
        {"one part of 242", unitTime(30, 0x42, 242, 0, 0x8A), 0},
        {"one part too short a first part", unitTime(30, 0x42, 4, 0, 0x8A), 0},
        {"two parts", unitTime(35, 0x4A, 0x11, 5, 0x8A), 35},
        {"two parts, long repeat", unitTime(35, 0x4E, 0x11, 5, 0x8A), 35},
        {"two parts of 242", unitTime(35, 0x4A, 242, 5, 0x8A), 0},
        {"repeat starting with a space", unitTime(35, 0x4A, 0x11, 5, 0x8A, 0x7F), 0},
        {"repeat part too short", unitTime(35, 0x4A, 0x11, 4, 0x8A), 0},
        {"two parts longer than 100", unitTime(120, 0x4A, 90, 10, 0x8A), 0},
        {"repeat beyond the text", unitTime(25, 0x4A, 0x11, 5, 0x8A), 0},
        {"header beyond the text", {0x42, 0x11}, 0},
        {"space list", {0x20, 4, 0x10, 0x00, 0x20, 0x00}, 6},
        {"space list, odd count", {0x20, 4, 0x10, 0x00, 0x20, 0x00, 0x20}, 0},
        {"space list with a zero word", {0x22, 4, 0x10, 0x00, 0x00, 0x00}, 0},
        {"space list without words", {0x20, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VerifyPenhalloFormat(c.code), c.length);
    }
}

// The text form carries each byte as one character, the code page's upper
// half included.
TEST_F(IrCodeFormat, TheTextFormReadsEveryByteAsItsCharacter)
{
    ByteArray code = unitTime(30, 0x42, 0x11, 0, 0x8A);
    // These two bytes lie where the code page differs from Latin-1: 0x80 becomes U+20AC, a
    // character above 255. The check must turn characters back through the code page to see the
    // same bytes; taking their values directly would not.
    code[20] = 0x80;
    code[21] = 0x9F;
    const QString text = orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(code.data()), static_cast<qsizetype>(code.size())));
    EXPECT_EQ(text.size(), 30);
    EXPECT_EQ(VerifyPenhalloFormat(text), 30);
    EXPECT_EQ(VerifyPenhalloFormat(QStringLiteral("   ")), 0);
}

TEST_F(IrCodeFormat, UsableLengths)
{
    // Both ends of 5 to 100 are usable. A code can thus pass VerifyPenhalloFormat and still fail
    // here, as the one-byte kinds with length 1 do.
    for (const auto &[length, usable] :
         std::initializer_list<std::pair<int, bool>>{{0, false}, {1, false}, {4, false}, {5, true}, {100, true},
                                                     {101, false}, {256, false}, {300, false}})
        EXPECT_EQ(IsValidCodeLength(length), usable) << length;
}

} // namespace
