/*
 * Checks helpers for names, value tokens, quoting, number text, file names, growing arrays and
 * zeroed memory against exact expected results. Tests share no state, but within a test one buffer
 * often passes through several calls, so each expected text depends on the call before it. Length
 * arguments go in as a capacity and come back as a length, so they are set again before the next
 * read. Where a field has a fixed width, a sentinel character just past it shows that nothing was
 * written there. The file tests work in a temporary directory, where files made by earlier calls
 * change the names given to later ones.
 */
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace karstx;

namespace {
// Widens byte by byte with no UTF-8 decoding, so the result is right for ASCII paths alone.
std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
} // namespace

TEST(ColumnTypeNames, MapTypeString)
{
    // The length in parentheses takes no part in the match; the last case shows that a blank
    // before the parenthesis is accepted too.
    EXPECT_EQ(MapTypeString(u"char(20)"), 1);
    EXPECT_EQ(MapTypeString(u"INTEGER "), 9);
    // A trailing blank is accepted above, but a leading one makes the name unknown, so callers
    // must trim the front themselves.
    EXPECT_EQ(MapTypeString(u" char"), -1);
    EXPECT_EQ(MapTypeString(u"ulonglong"), 23);
    EXPECT_EQ(MapTypeString(u"memo"), 2);
    EXPECT_EQ(MapTypeString(u"nosuch"), -1);
    EXPECT_EQ(MapTypeString(u"numeric (10, 2)"), 3);
}

TEST(ColumnTypeNames, CanonicalNames)
{
    char16_t out[32];
    EXPECT_EQ(MapColumnType(22, out), 0);
    EXPECT_EQ(std::u16string(out), u"longint");
    EXPECT_EQ(MapColumnType(9, out), 0);
    EXPECT_EQ(std::u16string(out), u"integer");
    // Code 24 lies one past the last known code: the call fails, yet it still replaces the earlier
    // "integer" with a printable text.
    EXPECT_EQ(MapColumnType(24, out), -1);
    EXPECT_EQ(std::u16string(out), u"<Unknown>");
    // Every code 1 to 23 round-trips through its canonical name.
    for (int code = 1; code <= 23; ++code)
        EXPECT_EQ(MapTypeString(GetColumnTypeName(code)), code);
}

TEST(ColumnTypeNames, ParseWidths)
{
    // The outputs start unset, so the calls whose outputs are read use ASSERT_EQ: a failed parse
    // ends the test before they are compared.
    std::int32_t code, text, byteWidth, width;
    ASSERT_EQ(ParseColumnTypeName(u"date", &code, &text, &byteWidth, &width), 0);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(text, 1);
    // Eight characters of two bytes each make up the 16 bytes checked next.
    EXPECT_EQ(width, 8);
    EXPECT_EQ(byteWidth, 16);
    ASSERT_EQ(ParseColumnTypeName(u"int64", &code, &text, &byteWidth, &width), 0);
    EXPECT_EQ(code, 22);
    EXPECT_EQ(text, 0);
    EXPECT_EQ(byteWidth, 8);
    EXPECT_EQ(ParseColumnTypeName(u"str", &code, &text, &byteWidth, &width), DBERR_INVALID_COLTYPE);
}

TEST(UpdateActionNames, Map)
{
    // Words and operator signs map into one range of codes, and a sign that merely looks like an
    // update operator, such as "%=", gives -1.
    EXPECT_EQ(MapAction(u"FMUL"), 55);
    EXPECT_EQ(MapAction(u"+="), 51);
    EXPECT_EQ(MapAction(u"/="), 54);
    EXPECT_EQ(MapAction(u"current"), 62);
    EXPECT_EQ(MapAction(u"rbit"), 61);
    EXPECT_EQ(MapAction(u"%="), -1);
}

TEST(ValueTokens, Read)
{
    char16_t out[64];
    std::int32_t len = 64;
    const char16_t *text = u"'it''s', x";
    // The token 'it''s' takes seven characters with its quotes, so the returned pointer stands on
    // the comma; the copy loses the outer quotes and folds the doubled one.
    const char16_t *next = ReadValueToken(text, out, &len);
    EXPECT_EQ(std::u16string(out), u"it's");
    EXPECT_EQ(next, text + 7);
    len = 64;
    // The raw form stops at the same kind of boundary but keeps every quote, so its text can be
    // put back into a statement as it stands.
    next = ReadRawValueToken(text, out, &len);
    EXPECT_EQ(std::u16string(out), u"'it''s'");
    len = 64;
    text = u"{d '2024-01-01'} rest";
    // A brace token ends before its closing brace: the copy lacks it, and the caller finds it at
    // the returned pointer and must step over it.
    next = ReadValueToken(text, out, &len);
    EXPECT_EQ(std::u16string(out), u"{d '2024-01-01'");
    EXPECT_EQ(*next, u'}');
    len = 64;
    next = ReadValueToken(u"abc,def", out, &len);
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(*next, u',');
    // A small capacity cuts the copy but reports the full length.
    len = 3;
    ReadValueToken(u"abcdef", out, &len);
    // The capacity of 3 includes the terminator, so two characters are copied, while a returned
    // length of 6 tells the caller that the text was cut.
    EXPECT_EQ(std::u16string(out), u"ab");
    EXPECT_EQ(len, 6);
}

TEST(ValueTokens, ListAndUnescape)
{
    char16_t out[64];
    std::int32_t len = 64;
    // White space around the commas is dropped and quoted values stay raw. The list ends at x
    // because no comma follows it, which leaves y for the caller.
    const char16_t *next = ReadValueList(u"1,\t'a,''b' ,\r\n x y", out, &len);
    EXPECT_EQ(std::u16string(out), u"1,'a,''b',x");
    EXPECT_EQ(std::u16string(next), u"y"); // white space after a value is skipped
    char16_t t[] = u"it''s ''";
    UnescapeQuotes(t);
    EXPECT_EQ(std::u16string(t), u"it's '");
}

TEST(Quoting, Forms)
{
    char16_t out[64];
    // The escape character is itself escaped, so a backslash in the text cannot be taken for the
    // start of an escaped quote.
    QuoteString(out, u"a'b\\c", u'\\', u'\'');
    EXPECT_EQ(std::u16string(out), u"'a\\'b\\\\c'");
    // The text grows where it lies, from 8 characters to 12 with two outer quotes and two
    // backslashes, so the array needs spare room.
    char16_t in[64] = u"say \"hi\"";
    QuoteInPlace(in, u'"');
    EXPECT_EQ(std::u16string(in), u"\"say \\\"hi\\\"\"");

    char16_t list[128];
    // Each call returns the new end, which the next call continues from; the last argument asks
    // for a comma in front. A null item is written as <nullp> and an empty one as a pair of
    // quotes, so the two remain distinct in the list.
    char16_t *end = AppendQuotedListItem(list, nullptr, false);
    end = AppendQuotedListItem(end, u"", true);
    end = AppendQuotedListItem(end, u"a,\"b", true);
    end = AppendQuotedListItem(end, u"plain", true);
    EXPECT_EQ(std::u16string(list), u"<nullp>,\"\",\"a,\\\"b\",plain");
    EXPECT_EQ(*end, 0);
}

TEST(FixedNumbers, CutAndPad)
{
    char16_t out[64];
    // "12345.5" has seven characters; the leading two are cut to fit width 5 and the result 1
    // reports it. Text that fits is padded on the left and gives 0.
    EXPECT_EQ(FormatDoubleF(out, 12345.5, 5, 1, true), 1);
    EXPECT_EQ(std::u16string(out), u"345.5");
    EXPECT_EQ(FormatDoubleF(out, 2.5, 6, 2, true), 0);
    EXPECT_EQ(std::u16string(out), u"  2.50");
    char16_t field[8] = u"xxxxxxx";
    EXPECT_EQ(FormatDoubleG(field, 0.5, 4, false), 0);
    EXPECT_EQ(std::u16string(field, 5), u" 0.5x"); // exactly width characters, no terminator
    char16_t num[32] = u" 3.14159";
    EXPECT_EQ(NormalizeNumericText(num, 6, 2), 0);
    EXPECT_EQ(std::u16string(num), u"  3.14");

    // One digit after the point survives, so 2.000 becomes 2.0, and the zeros of 400 stay because
    // they are not decimals.
    const struct {
        const char16_t *in, *out;
    } strip[] = {{u"1.500", u"1.5"}, {u"2.000", u"2.0"}, {u"3.0", u"3.0"}, {u"400", u"400"}};
    for (const auto &c : strip) {
        char16_t t[16];
        CopyWideBounded(t, c.in, 16);
        StripTrailingZeros(t);
        EXPECT_EQ(std::u16string(t), c.out);
    }
}

// Fixed notation against the C library's printf, the reference of "%w.df":
// halfway cases, negative zero, huge and tiny values, texts cut to width.
TEST(FixedNumbers, SameTextAsPrintf)
{
    // 0.125 and 0.375 are exact in binary and so are true ties at two decimals, whereas 1.005 is
    // stored slightly below its written value and must round down.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-7, -1e-7, 123456789.987654321,
                                  1e15, 1e22, 1.7976931348623157e308, 4.9e-324, -99999.995, 0.045, 1.005};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, 8);
        // Random bit patterns reach every exponent, but also infinities and NaNs, which have no
        // digits to compare.
        if (std::isfinite(v))
            values.push_back(v);
        // The cast to a signed type comes before the subtraction, which would otherwise wrap; the
        // values run from -1000 to 1000 in thousandths.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0);
    }
    for (double v : values) {
        for (int decimals : {0, 1, 2, 4, 9}) {
            for (int width : {0, 1, 5, 10, 24}) {
                // The longest text is a sign, 309 digits, a point and 9 decimals, 320 characters
                // in all, so 400 leaves room.
                char reference[400];
                std::snprintf(reference, sizeof reference, "%*.*f", width, decimals, v);
                std::u16string expected(reference, reference + std::strlen(reference));
                const bool cut = expected.size() > static_cast<std::size_t>(width);
                // printf widens a field but does not cut it, so the reference is cut here by
                // keeping its last characters: "123456789.99" at width 5 becomes "89.99". At width
                // 0 every text counts as cut and nothing remains.
                if (cut)
                    expected = expected.substr(expected.size() - static_cast<std::size_t>(width));
                char16_t out[400];
                ASSERT_EQ(FormatDoubleF(out, v, width, decimals, true), cut ? 1 : 0) << reference;
                ASSERT_EQ(std::u16string(out), expected) << reference;
                // Without a terminator exactly width characters may change, so the character after
                // them must still be the filler.
                std::fill(std::begin(out), std::end(out), u'#');
                ASSERT_EQ(FormatDoubleF(out, v, width, decimals, false), cut ? 1 : 0) << reference;
                ASSERT_EQ(std::u16string(out, static_cast<std::size_t>(width)), expected) << reference;
                ASSERT_EQ(out[width], u'#');
            }
        }
    }
}

TEST(WideTextHelpers, BoundsAndPadding)
{
    char16_t t[16];
    CopyWideBounded(t, u"abcdefgh", 4);
    EXPECT_EQ(std::u16string(t), u"abc");
    // The bound of 6 covers the whole text with its terminator, not the added part: abc leaves
    // room for X and Y.
    AppendBounded(t, u"XYZ", 6);
    EXPECT_EQ(std::u16string(t), u"abcXY");
    TruncateString(t, 2);
    EXPECT_EQ(std::u16string(t), u"ab");
    TruncateString(t, 0);
    EXPECT_EQ(std::u16string(t), u"");
    CopyWideBounded(t, u"ab", 16);
    PadWideString(t, 5, u'.');
    EXPECT_EQ(std::u16string(t), u"ab...");
    CopyWideBounded(t, u"ab", 16);
    RightJustify(t, 5, u'0');
    EXPECT_EQ(std::u16string(t), u"000ab");
    // The field is full at 5 characters and gets no terminator, so the # behind it must survive.
    char16_t field[6] = {u'a', u'b', 0, 0, 0, u'#'};
    PadField(field, 5, u'-');
    EXPECT_EQ(std::u16string(field, 6), u"ab---#");
    char16_t f2[5] = {u'a', u'b', u' ', u' ', u' '};
    RightJustifyField(f2, 5, u' ');
    EXPECT_EQ(std::u16string(f2, 5), u"   ab");
    CopyWideBounded(t, u"  x y  ", 16);
    EXPECT_EQ(TrimBlanks(t), 3);
    EXPECT_EQ(std::u16string(t), u"x y");
    UpperCaseField(t, 1);
    EXPECT_EQ(std::u16string(t), u"X y");
}

TEST(WideTextHelpers, Searching)
{
    // An empty pattern is found in an empty text alone; the last argument asks for an exact match
    // of case.
    EXPECT_EQ(FindSubstring(u"", u"", false), 0);
    EXPECT_EQ(FindSubstring(u"abc", u"", false), -1);
    EXPECT_EQ(FindSubstring(u"", u"a", false), -1);
    EXPECT_EQ(FindSubstring(u"Hello World", u"WORLD", false), 6);
    EXPECT_EQ(FindSubstring(u"Hello World", u"WORLD", true), -1);
    // This form returns the text's length when nothing is found, so the result can serve directly
    // as a cut position.
    EXPECT_EQ(FindSubstringOrEnd(u"abc", u"z", true), 3);
    char16_t out[16];
    CopyUntilSubstring(out, u"key=value", u"=", true);
    EXPECT_EQ(std::u16string(out), u"key");
    CopyUntilChar(out, u"a.b", u'.');
    EXPECT_EQ(std::u16string(out), u"a");
    EXPECT_EQ(CountChar(u"a,b,,c", u','), 3);
    EXPECT_EQ(FindChar(u"abc", u'z'), 3);
    const char16_t field[6] = {u'a', u'b', u'c', u' ', u' ', u'Z'};
    EXPECT_EQ(FindInField(field, u"c", 5, true), 2);
    EXPECT_EQ(FindInField(field, u"Z", 5, true), -1); // beyond the width
    // A field of blanks counts as empty, so the empty pattern is found at its start.
    EXPECT_EQ(FindInField(u"   ", u"", 3, true), 0);
    char16_t name[32];
    BareName(u"[my table] x", name, 32);
    EXPECT_EQ(std::u16string(name), u"my table");
}

TEST(FileNames, Compose)
{
    char16_t out[64];
    JoinPath(u"/data", u"a.pjd", out);
    EXPECT_EQ(std::u16string(out), u"/data/a.pjd");
    JoinPath(u"/data/", u"a.pjd", out);
    EXPECT_EQ(std::u16string(out), u"/data/a.pjd");
    char16_t path[64] = u"/x.y/averyveryverylongname.pjd";
    // The limit of 12 covers name and extension: eight letters plus ".dbd". The dot in the folder
    // x.y is not taken for the start of an extension.
    MakeFileName(path, u".dbd", 12);
    EXPECT_EQ(std::u16string(path), u"/x.y/averyver.dbd");
    SanitizeFileName(u"my file.v1:*", out, 64, false);
    EXPECT_EQ(std::u16string(out), u"myfilev1");
    SanitizeFileName(u"my file.v1", out, 64, true);
    EXPECT_EQ(std::u16string(out), u"my filev1");
    SanitizeFileName(u"abcdef", out, 4, true);
    EXPECT_EQ(std::u16string(out), u"abc");
    // Every punctuation a file name cannot hold goes, controls too; other
    // characters stay, and under a multi-byte code page only controls and
    // blanks go.
    const char16_t mixed[] = u"a\"&*+,./:;<=>?[\\]|b\x01" u"c d-_!#$%'()@^`{}~\u00e9\u4e2d";
    // The literal is split after \x01 because the letter c is a hexadecimal digit and would
    // otherwise become part of the escape.
    SanitizeFileNameFor(mixed, out, 64, false, false);
    EXPECT_EQ(std::u16string(out), u"abcd-_!#$%'()@^`{}~\u00e9\u4e2d");
    SanitizeFileNameFor(mixed, out, 64, true, true);
    EXPECT_EQ(std::u16string(out), u"a\"&*+,./:;<=>?[\\]|bc d-_!#$%'()@^`{}~\u00e9\u4e2d");
}

TEST(FileNames, UniqueFiles)
{
    TempDir dir;
    std::u16string folder = u16(dir.path().string()) + u"/";
    char16_t path[512], name[64];
    // What follows the last slash of the folder argument is dropped, and the given extension
    // replaces .txt.
    ASSERT_EQ(MakeUniqueFileName((folder + u"ignored").c_str(), u"Export.txt", u".qvd", path, name, 31), 0);
    EXPECT_EQ(std::u16string(name), u"Export.qvd");
    // The call before created its file, so the same base name now gets the number 2.
    ASSERT_EQ(MakeUniqueFileName(folder.c_str(), u"Export", u".qvd", path, name, 31), 0);
    EXPECT_EQ(std::u16string(name), u"Export2.qvd");
    // Here a limit of 12 yields 11 characters, seven letters and the extension; on the next call
    // the digit takes the place of the last letter, so the length stays the same.
    ASSERT_EQ(MakeUniqueFileName(folder.c_str(), u"averylongbasename", u".qvd", path, name, 12), 0);
    EXPECT_EQ(std::u16string(name), u"averylo.qvd");
    ASSERT_EQ(MakeUniqueFileName(folder.c_str(), u"averylongbasename", u".qvd", path, name, 12), 0);
    EXPECT_EQ(std::u16string(name), u"averyl2.qvd");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "averyl2.qvd"));
    EXPECT_EQ(MakeUniqueFileName((folder + u"missing/").c_str(), u"x", u".t", path, name, 31),
              DBERR_COMPOSING_FNAME);
}

TEST(FileProbes, WritableAndStagger)
{
    TempDir dir;
    std::u16string folder = u16(dir.path().string());
    EXPECT_EQ(TestFolderWritable(folder.c_str()), 1);
    // The write test must leave no file of this name behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "_____a1c.a1b"));
    EXPECT_EQ(TestFolderWritable((folder + u"/none").c_str()), 0);

    const unsigned char marker[32] = {0xfa, 0x12, 0x1a, 0x67, 0x22, 0x01, 0x00, 0x90, 0x65, 0x56, 0x33,
                                      0x11, 0x02, 0xd1, 0xdd, 0x32, 0xfd, 0x47, 0x71, 0x99, 0x37, 0x88,
                                      0x86, 0xac, 0xc2, 0xb6, 0xed, 0xbb, 0x51, 0xde, 0x44, 0x06};
    std::string plain = dir.file("plain.bin"), staggered = dir.file("stag.bin"), offblock = dir.file("off.bin");
    {
        // The inner braces close the streams, so the bytes are on file before the probes open
        // them.
        std::ofstream(plain, std::ios::binary) << std::string(2048, 'x');
        std::ofstream s(staggered, std::ios::binary);
        s << std::string(1024, 'x');
        s.write(reinterpret_cast<const char *>(marker), 32);
        std::ofstream o(offblock, std::ios::binary);
        o << std::string(100, 'x');
        o.write(reinterpret_cast<const char *>(marker), 32);
    }
    EXPECT_EQ(FileHasStaggerMarker(u16(plain).c_str()), 0);
    // Both files hold the same 32 bytes; at offset 1024 they count as a marker, at offset 100 they
    // do not.
    EXPECT_EQ(FileHasStaggerMarker(u16(staggered).c_str()), 1);
    EXPECT_EQ(FileHasStaggerMarker(u16(offblock).c_str()), 0); // not at a block start
    EXPECT_EQ(FileHasStaggerMarker(u16(dir.file("none")).c_str()), 0);
}

TEST(DynArrayTest, GrowAndRemove)
{
    // Items of 4 bytes, room for one, growth by four: the second append raises the capacity from 1
    // to 5.
    DynArray *a = AllocDynArray(4, 1, 4);
    ASSERT_NE(a, nullptr);
    for (std::int32_t v = 10; v < 12; ++v)
        ASSERT_EQ(AppendDynArrayItem(a, &v), 0);
    EXPECT_EQ(a->capacity, 5);
    EXPECT_EQ(a->count, 2);
    for (std::int32_t v = 12; v < 15; ++v)
        AppendDynArrayItem(a, &v);
    // Removing 11 moves the later items down, so 12 takes index 1; index 99 is out of range and
    // changes nothing.
    RemoveDynArrayItem(a, 1);
    RemoveDynArrayItem(a, 99);
    EXPECT_EQ(a->count, 4);
    EXPECT_EQ(*static_cast<std::int32_t *>(DynArrayItem(a, 1)), 12);
    FreeDynArray(a);
    FreeDynArray(nullptr);
    // A starting room of 0 still gives one slot.
    DynArray *z = AllocDynArray(8, 0, 1);
    EXPECT_EQ(z->capacity, 1);
    FreeDynArray(z);
}

TEST(Buffers, LargestBuffer)
{
    std::size_t size = 0;
    void *p = AllocLargestBuffer(100, 4096, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 4096u);
    std::free(p);
    size = 7;
    // With both bounds equal no buffer is given, and size keeps its old value, so callers must
    // test the pointer rather than the size.
    EXPECT_EQ(AllocLargestBuffer(4096, 4096, &size), nullptr);
    EXPECT_EQ(size, 7u);
}

// Zeroed blocks of every size class, including blocks taken again right
// after a block of the same size was dirtied and given back; a count whose
// product overflows gives nothing.
TEST(ZeroedBlocks, AreZeroWhateverTheAllocatorHandsBack)
{
    for (std::size_t size : {std::size_t(1), std::size_t(24), std::size_t(1000), std::size_t(2048),
                             std::size_t(16 * 1024), std::size_t(16 * 1024 + 1), std::size_t(300000)}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            auto *p = static_cast<unsigned char *>(ZeroedAlloc(1, size));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(std::all_of(p, p + size, [](unsigned char c) { return c == 0; }));
            // The block is dirtied before it is freed, so a next round that gets the same memory
            // back fails unless it is cleared again.
            std::memset(p, 0xA5, size);
            std::free(p);
        }
        auto *q = static_cast<std::uint32_t *>(ZeroedAlloc(size, sizeof(std::uint32_t)));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(std::all_of(q, q + size, [](std::uint32_t v) { return v == 0; }));
        std::free(q);
    }
    EXPECT_EQ(ZeroedAlloc(SIZE_MAX / 2, 4), nullptr);
    // A count of zero still gives a block that can be freed, which keeps it distinct from the null
    // of a refused request.
    void *none = ZeroedAlloc(0, 8);
    EXPECT_NE(none, nullptr);
    std::free(none);
}
