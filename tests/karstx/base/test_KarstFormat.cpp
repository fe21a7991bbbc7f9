#include "karstx/core/base/KarstFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace karstx;

namespace {

// For results that fit in 512 units with their terminator. Argument types must match the format,
// since a variadic template passes them on unchanged.
template <typename... Args>
std::u16string fmt(const char16_t *format, Args... args)
{
    char16_t buf[512];
    int n = FormatWide(buf, format, args...);
    EXPECT_EQ(static_cast<std::size_t>(n), WideLength(buf));
    return std::u16string(buf, static_cast<std::size_t>(n));
}

} // namespace

TEST(FormatWide, TextPadding)
{
    EXPECT_EQ(fmt(u"[%5s]", u"ab"), u"[   ab]");
    EXPECT_EQ(fmt(u"[%-5s]", u"ab"), u"[ab   ]");
    EXPECT_EQ(fmt(u"[%05s]", u"ab"), u"[000ab]");
    EXPECT_EQ(fmt(u"[%.1s]", u"abc"), u"[abc]"); // precision unused for text
    EXPECT_EQ(fmt(u"[%s]", static_cast<const char16_t *>(nullptr)), u"[]");
    EXPECT_EQ(fmt(u"[%3c]", int(u'x')), u"[  x]");
    // A zero character adds nothing; writing it would end the text early and break the helper's
    // length check.
    EXPECT_EQ(fmt(u"[%c]", 0), u"[]");
}

TEST(FormatWide, SignedPadding)
{
    // The sign counts toward the width and comes before the zeros: one sign, two zeros and two
    // digits make five.
    EXPECT_EQ(fmt(u"%05d", -42), u"-0042");
    EXPECT_EQ(fmt(u"%5d", -42), u"  -42");
    EXPECT_EQ(fmt(u"%-5d|", -42), u"-42  |");
    EXPECT_EQ(fmt(u"%-05d|", 7), u"7    |"); // a 0 after a flag is a width digit
    EXPECT_EQ(fmt(u"%d", static_cast<std::int32_t>(4294967295u)), u"-1");
    // The l modifier does not widen the argument; 64-bit values need %I.
    EXPECT_EQ(fmt(u"%ld", 12), fmt(u"%d", 12));
    EXPECT_EQ(fmt(u"%i", 3), u"3");
}

TEST(FormatWide, HexAndUnsigned)
{
    EXPECT_EQ(fmt(u"%x", 255u), u"ff");
    EXPECT_EQ(fmt(u"%X", 255u), u"FF");
    EXPECT_EQ(fmt(u"%08X", 255u), u"000000FF");
    EXPECT_EQ(fmt(u"%u", 4294967295u), u"4294967295");
}

TEST(FormatWide, SixtyFourBit)
{
    EXPECT_EQ(fmt(u"%Id", std::int64_t(-1)), u"-1");
    EXPECT_EQ(fmt(u"%Iu", std::uint64_t(~0ull)), u"18446744073709551615");
    EXPECT_EQ(fmt(u"<b>%Id</b>", std::int64_t(1) << 40), u"<b>1099511627776</b>");
    // Mixed slots stay in step: a 64-bit argument between 32-bit ones.
    EXPECT_EQ(fmt(u"%d %Ix %d", 1, std::uint64_t(0x123456789ull), 2), u"1 123456789 2");
}

TEST(FormatWide, Doubles)
{
    EXPECT_EQ(fmt(u"%.2f", 3.14159), u"3.14");
    EXPECT_EQ(fmt(u"%8.3f", 3.14159), u"   3.142");
    EXPECT_EQ(fmt(u"%08.3f", -3.14159), u"-003.142");
    EXPECT_EQ(fmt(u"%g", 0.5), u"0.5");
}

TEST(FormatWide, EscapesAndOddSpecifications)
{
    EXPECT_EQ(fmt(u"100%%"), u"100%");
    // An unknown conversion letter is copied and its percent sign dropped.
    EXPECT_EQ(fmt(u"a%kb"), u"akb");
    // The format holds a backslash and an n. The backslash is dropped and the next character
    // copied as it is, so an escaped percent sign starts no specification.
    EXPECT_EQ(fmt(u"\\n"), u"n");
    EXPECT_EQ(fmt(u"\\%d"), u"%d");
    EXPECT_EQ(fmt(u"\\\\"), u"\\");
    EXPECT_EQ(fmt(u"end\\"), u"end");
    EXPECT_EQ(fmt(u"%5%x"), u"%x"); // a percent sign inside a specification is copied
    // Builds a format text for later use: %% gives the percent sign, and the two numbers become
    // width and precision.
    EXPECT_EQ(fmt(u"%%%d.%df", 12, 3), u"%12.3f");
    EXPECT_EQ(fmt(u"tail%"), u"tail");
}

TEST(FormatWide, EngineFormats)
{
    EXPECT_EQ(fmt(u"{ts '%04d-%02d-%02d %02d:%02d:%02d'}", 2024, 2, 9, 7, 5, 3),
              u"{ts '2024-02-09 07:05:03'}");
    EXPECT_EQ(fmt(u"%d row%s inserted into table [%s]", 2, u"s", u"T1"), u"2 rows inserted into table [T1]");
    EXPECT_EQ(fmt(u"%s//%04d%02d%02d-%02d:%02d:%02d.%03d//%s//%s\r\n", u"a", 2024, 1, 2, 3, 4, 5, 6, u"b", u"c"),
              u"a//20240102-03:04:05.006//b//c\r\n");
}

TEST(FormatWide, LongTextsAreNotCut)
{
    // Longer than the helper's buffer, so this goes through FormatWideString, which returns a
    // string.
    std::u16string big(1000, u'q');
    EXPECT_EQ(FormatWideString(u"<%s>", big.c_str()), u"<" + big + u">");
}

TEST(IntegerText, Radixes)
{
    char16_t buf[80];
    // Only radix 10 shows a sign. In radix 16 the value appears as its 64-bit two's complement,
    // 2^64 - 255.
    FormatInt64Wide(-255, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"ffffffffffffff01");
    FormatInt64Wide(-255, buf, 10);
    EXPECT_EQ(std::u16string(buf), u"-255");
    FormatInt64Wide(0, buf, 10);
    EXPECT_EQ(std::u16string(buf), u"0");
    FormatUInt64Wide(~0ull, buf, 2);
    EXPECT_EQ(std::u16string(buf), std::u16string(64, u'1')); // 64 binary digits fit
    // The smallest value has no positive counterpart in 64 bits, so a plain signed negation would
    // overflow.
    FormatInt64Wide(INT64_MIN, buf, 10);
    EXPECT_EQ(std::u16string(buf), u"-9223372036854775808");
    FormatUInt64Wide(35, buf, 36);
    EXPECT_EQ(std::u16string(buf), u"z");
}

TEST(IntegerText, Parse)
{
    // Leading blanks are skipped, one sign is accepted, and parsing stops at the first character
    // that is not a digit.
    EXPECT_EQ(ParseInt64Wide(u"  -12ab"), -12);
    EXPECT_EQ(ParseInt64Wide(u"+7"), 7);
    EXPECT_EQ(ParseInt64Wide(u"abc"), 0);
    EXPECT_EQ(ParseInt64Wide(u"\t\r\n 9"), 9);
    EXPECT_EQ(ParseInt64Wide(nullptr), 0);
    // Twenty nines wrap modulo 2^64.
    std::uint64_t expect = 0;
    // Repeats the calculation in unsigned arithmetic, where wrapping is well defined.
    for (int i = 0; i < 20; ++i)
        expect = expect * 10 + 9;
    EXPECT_EQ(static_cast<std::uint64_t>(ParseInt64Wide(u"99999999999999999999")), expect);
}

TEST(HexParsers, Binary)
{
    unsigned char b[8];
    // Four bytes are requested. The invalid pair "zz" becomes 0x00 but keeps its place, so "10"
    // still lands in the fourth byte.
    ParseHexBinary(u"0aFFzz10", 4, b, 8);
    const unsigned char want[8] = {0x0A, 0xFF, 0x00, 0x10, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b, want, 8));
    // Short text leaves the rest zero; count beyond the buffer is cut to it.
    ParseHexBinary(u"01020304050607080910", 50, b, 8);
    EXPECT_EQ(b[7], 0x08);
    ParseHexBinary(u"ab", 4, b, 8);
    EXPECT_EQ(b[0], 0xAB);
    // The previous call left 0x02 here, so the zero shows that the rest of the buffer is cleared.
    EXPECT_EQ(b[1], 0);
}

TEST(HexParsers, LongVarBinary)
{
    unsigned char b[260];
    // The first eight hex digits are a four-byte length, low byte first, so 05000000 means five
    // data bytes, stored from offset 4.
    EXPECT_EQ(ParseHexLongVarBinary(u"05000000AABBCCDDEE", b, 260), 0);
    std::uint32_t len;
    memcpy(&len, b, 4);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(b[4], 0xAA);
    EXPECT_EQ(b[8], 0xEE);
    // A declared length beyond the room is cut to it and reported.
    EXPECT_EQ(ParseHexLongVarBinary(u"FFFFFFFF00", b, 260), 1);
    memcpy(&len, b, 4);
    // The 260-byte buffer less the four-byte length leaves room for 256.
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(ParseHexLongVarBinary(u"ff", b, 3), 0); // no room for a length word
}
