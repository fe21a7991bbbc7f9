/*
 * Checks how icon bitmaps for sources 1 to 8 are packed into two 256-byte dot tables, one for the
 * upper three picture rows and one for the lower seven. A test hands files to Sources, calls
 * CreateIcons, and only then reads TopIcons and BtmIcons, which are empty before that. In both
 * tables a source owns 31 bytes, one per column, followed by zero fill and a CRC. A set pixel bit
 * is dark, while a set table bit is lit.
 */
#include <gtest/gtest.h>

#include "IconFiles.h"
#include "app/compiler/CLunetIcons.h"
#include "app/foundation/MCRC16.h"

namespace orvo::compiler {
namespace {
using compilertest::darkIcon;
using compilertest::iconFile;

// Sources count from 1, so source 8 covers bytes 217 to 247, just before the zero fill.
ByteArray slice(const ByteArray &t, int source)
{
    return ByteArray(t.begin() + 31 * (source - 1), t.begin() + 31 * source);
}

TEST(CLunetIcons, TablesBeforeCreateAreEmpty)
{
    CLunetIcons icons;
    EXPECT_TRUE(icons.TopIcons().empty());
    EXPECT_TRUE(icons.BtmIcons().empty());
}

TEST(CLunetIcons, FrameAndCrcLowByteFirst)
{
    CLunetIcons icons;
    ASSERT_TRUE(icons.Sources(2, darkIcon()));
    ASSERT_TRUE(icons.CreateIcons());
    for (const ByteArray &t : {icons.TopIcons(), icons.BtmIcons()}) {
        ASSERT_EQ(t.size(), 256u);
        for (int i = 248; i <= 253; ++i)
            EXPECT_EQ(t[i], 0) << i;
        // The CRC covers the zero fill too, but not the two bytes that hold it.
        const auto crc = MCRC16::CRC16(ByteArray(t.begin(), t.begin() + 254));
        ASSERT_TRUE(crc);
        EXPECT_EQ(t[254], crc->Lo());
        EXPECT_EQ(t[255], crc->Hi());
    }
}

TEST(CLunetIcons, SourcesWithoutAndWithIcons)
{
    CLunetIcons icons;
    ASSERT_TRUE(icons.Sources(3, darkIcon()));
    ASSERT_TRUE(icons.CreateIcons());
    // A source without an icon: every dot lit.
    EXPECT_EQ(slice(icons.TopIcons(), 1), ByteArray(31, 0xE0));
    EXPECT_EQ(slice(icons.BtmIcons(), 1), ByteArray(31, 0x7F));
    // All pixel bits set: every dot dark.
    EXPECT_EQ(slice(icons.TopIcons(), 3), ByteArray(31, 0));
    EXPECT_EQ(slice(icons.BtmIcons(), 3), ByteArray(31, 0));
}

TEST(CLunetIcons, RowsAndColumnsLandOnTheirBits)
{
    std::array<std::array<std::uint8_t, 4>, 10> rows;
    for (auto &r : rows)
        r = {0xFF, 0xFF, 0xFF, 0xFF};
    rows[9][0] = 0x7F;  // top picture row, column 1 lit
    rows[0][1] = 0xBF;  // bottom picture row, column 10 lit
    // This is padding after the 31 columns, so the cleared bit must leave no trace.
    rows[4][3] = 0xFE;  // column 32 lit: never used
    CLunetIcons icons;
    ASSERT_TRUE(icons.Sources(1, iconFile(rows)));
    ASSERT_TRUE(icons.CreateIcons());
    ByteArray top(31, 0), bottom(31, 0);
    top[0] = 0x20;
    // 0xBF clears the second bit of the second pixel byte, column 8 + 2 = 10, which is byte 9
    // here.
    bottom[9] = 0x40;
    EXPECT_EQ(slice(icons.TopIcons(), 1), top);
    EXPECT_EQ(slice(icons.BtmIcons(), 1), bottom);

    // The same picture stored top-down reads the same.
    std::array<std::array<std::uint8_t, 4>, 10> flipped;
    for (int r = 0; r < 10; ++r)
        flipped[r] = rows[9 - r];
    CLunetIcons again;
    // The negative height tells the reader that the first stored row is the top one.
    ASSERT_TRUE(again.Sources(1, iconFile(flipped, -10)));
    ASSERT_TRUE(again.CreateIcons());
    EXPECT_EQ(again.TopIcons(), icons.TopIcons());
}

TEST(CLunetIcons, SourceNumbersAndTheLastIconGiven)
{
    CLunetIcons icons;
    // Numbers outside 1 to 8 are accepted with true, yet must leave no dots behind.
    EXPECT_TRUE(icons.Sources(0, darkIcon()));
    EXPECT_TRUE(icons.Sources(9, darkIcon()));
    std::array<std::array<std::uint8_t, 4>, 10> lit{};
    ASSERT_TRUE(icons.Sources(8, darkIcon()));
    ASSERT_TRUE(icons.Sources(8, iconFile(lit)));
    ASSERT_TRUE(icons.CreateIcons());
    EXPECT_EQ(slice(icons.TopIcons(), 8), ByteArray(31, 0xE0));
    for (int s = 1; s <= 7; ++s)
        EXPECT_EQ(slice(icons.BtmIcons(), s), ByteArray(31, 0x7F));
}

TEST(CLunetIcons, ForeignOrShortFilesRefused)
{
    ByteArray shortFile = darkIcon();
    shortFile.resize(80);
    ByteArray notBmp = darkIcon();
    notBmp[0] = 'X';
    ByteArray wide = darkIcon();
    wide[18] = 32;
    ByteArray deep = darkIcon();
    deep[28] = 4;
    ByteArray offsetOut = darkIcon();
    // The 40 pixel bytes would end at 70 + 40 = 110, past the 102-byte file.
    offsetOut[10] = 70;
    struct Case {
        const char *what;
        ByteArray file;
    } cases[] = {{"empty", {}}, {"short", shortFile}, {"not a bitmap", notBmp}, {"32 wide", wide},
                 {"4 bits", deep},  {"pixels past the end", offsetOut}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CLunetIcons icons;
        ASSERT_TRUE(icons.Sources(1, darkIcon()));
        EXPECT_FALSE(icons.Sources(1, c.file));
        EXPECT_FALSE(icons.LastRefusal().isEmpty());
        // The earlier icon stays.
        ASSERT_TRUE(icons.CreateIcons());
        EXPECT_EQ(slice(icons.TopIcons(), 1), ByteArray(31, 0));
    }
}

TEST(CLunetIcons, LargerInfoHeaderReadAtItsPixelOffset)
{
    ByteArray file = darkIcon();
    // A 108-byte information header moves the pixels to 130.
    ByteArray bigger(file.begin(), file.begin() + 14);
    ByteArray info(file.begin() + 14, file.begin() + 54);
    info.resize(108, 0);
    compilertest::putLE(info, 0, 108, 4);
    bigger.insert(bigger.end(), info.begin(), info.end());
    // The 8-byte colour table and the pixels follow, hence 14 + 108 + 8 = 130. The size field at
    // byte 2 keeps 102 although the file now has 170 bytes.
    bigger.insert(bigger.end(), file.begin() + 54, file.end());
    compilertest::putLE(bigger, 10, 130, 4);
    CLunetIcons icons;
    ASSERT_TRUE(icons.Sources(1, bigger));
    ASSERT_TRUE(icons.CreateIcons());
    EXPECT_EQ(slice(icons.TopIcons(), 1), ByteArray(31, 0));
}

} // namespace
} // namespace orvo::compiler
