/*
 * Checks how 1-bit icon bitmaps become two 256-byte blocks of icon data. A bitmap file built by
 * the helpers is assigned to a source number, its pixels are unpacked column by column into one
 * byte each (0 black, 1 white), and these are packed with black as a set bit: rows 0 to 7 into the
 * top block, row 8 into the bottom one. A block has 31 bytes for each of eight sources and ends in
 * a two-byte CRC. The last test expects the same bytes from the download class, which takes its
 * icons from the object model.
 */
#include "tests/app/compiler/IconFiles.h"
#include "tests/app/compiler/SarvelFixture.h"

#include "app/compiler/CTesselPrepIcons.h"
#include "app/compiler/kvDownLoad.h"
#include "app/model/CBitmap.h"
#include "app/model/kvSource.h"

namespace {

using namespace sarveltest;
using compilertest::putLE;
using orvo::compiler::kvDownLoad;

// A 1-bit 31 x 9 bitmap file of these pixel bytes (rows of 4, bottom first).
ByteArray sarvelIconFile(const ByteArray &pixels)
{
    // 62 bytes come before the pixels: a 14-byte file header, a 40-byte info header and two
    // palette entries of 4 bytes.
    ByteArray b(62, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLE(b, 2, static_cast<std::uint32_t>(62 + pixels.size()), 4);
    putLE(b, 10, 62, 4);
    putLE(b, 14, 40, 4);
    // The dimensions are fixed while the size fields follow the bytes passed in, so a test can
    // build a file with too few pixels: 9 rows of 4 bytes need 36.
    putLE(b, 18, 31, 4);
    putLE(b, 22, 9, 4);
    putLE(b, 26, 1, 2);
    putLE(b, 28, 1, 2);
    putLE(b, 34, static_cast<std::uint32_t>(pixels.size()), 4);
    // Palette entry 0 stays zero, so a clear bit is black and a set bit white.
    b[58] = b[59] = b[60] = 0xFF; // black, white
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

ByteArray slice(const ByteArray &block, int source)
{
    // Sources count from 1, so source 3 owns bytes 62 to 92. The number must be 1 to 8.
    return ByteArray(block.begin() + 31 * (source - 1), block.begin() + 31 * source);
}

ByteArray blockOf(std::initializer_list<std::pair<int, ByteArray>> slices, std::uint8_t crcLo, std::uint8_t crcHi)
{
    // Eight slices fill 248 bytes; the six after them stay zero, and the CRC follows low byte
    // first.
    ByteArray b(254, 0);
    for (const auto &[s, bytes] : slices)
        std::copy(bytes.begin(), bytes.end(), b.begin() + 31 * (s - 1));
    b.push_back(crcLo);
    b.push_back(crcHi);
    return b;
}

class TesselPrepIcons : public FoundationTest {};

TEST_F(TesselPrepIcons, NoSourceGivesZeroBlocks)
{
    CTesselPrepIcons icons;
    // The CRC bytes of an empty block are expected to be zero too, which lets later tests compare
    // a blank block with 256 zeros.
    EXPECT_EQ(icons.TopIconData(), ByteArray(256, 0));
    EXPECT_EQ(icons.BottomIconData(), ByteArray(256, 0));
    EXPECT_TRUE(icons.FailedSources().empty());
}

TEST_F(TesselPrepIcons, ABlackIconAndItsCrcs)
{
    CTesselPrepIcons icons;
    icons.SetSource(1, sarvelIconFile(ByteArray(36, 0)));
    // A top byte is one column of eight rows, so black gives 0xFF. The ninth row leaves one pixel
    // per column, in bit 0 of the bottom byte, hence 1.
    EXPECT_EQ(icons.TopIconData(), blockOf({{1, ByteArray(31, 0xFF)}}, 0x8C, 0x16));
    EXPECT_EQ(icons.BottomIconData(), blockOf({{1, ByteArray(31, 1)}}, 0x02, 0x53));
}

TEST_F(TesselPrepIcons, TopLeftPixelAndThePaddingColumn)
{
    // Every pixel white but the top row's first: index 0 black.
    ByteArray pixels(36, 0xFF);
    // The top row is stored last, at 8 * 4 = 32, and its leftmost pixel is the high bit, which
    // 0x7F clears.
    pixels[32] = 0x7F;
    const ByteArray image = CBmpToTesselIcon().ConvertBmpToTessel(pixels);
    ASSERT_EQ(image.size(), 288u);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), 1);
    CTesselPrepIcons icons;
    icons.SetSource(3, sarvelIconFile(pixels));
    ByteArray top(31, 0);
    top[0] = 0x01;
    EXPECT_EQ(slice(icons.TopIconData(), 3), top);
    EXPECT_EQ(slice(icons.BottomIconData(), 3), ByteArray(31, 0));

    // Column 31, the rows' padding bit, black in every row: never packed.
    ByteArray padded(36, 0xFF);
    for (int r = 0; r < 9; ++r)
        padded[4 * r + 3] = 0xFE;
    const ByteArray withPad = CBmpToTesselIcon().ConvertBmpToTessel(padded);
    // The image runs down the columns, nine pixels each, so column 31 begins at 31 * 9 = 279 and
    // ends the 288 bytes.
    EXPECT_EQ(std::count(withPad.begin() + 279, withPad.end(), 0), 9);
    icons.SetSource(3, sarvelIconFile(padded));
    EXPECT_EQ(icons.TopIconData(), ByteArray(256, 0));
    EXPECT_EQ(icons.BottomIconData(), ByteArray(256, 0));
}

TEST_F(TesselPrepIcons, SourcesOutsideOneToEightAndReassignment)
{
    CTesselPrepIcons icons;
    icons.SetSource(0, sarvelIconFile(ByteArray(36, 0)));
    icons.SetSource(9, sarvelIconFile(ByteArray(36, 0)));
    EXPECT_EQ(icons.TopIconData(), ByteArray(256, 0));
    icons.SetSource(8, sarvelIconFile(ByteArray(36, 0)));
    // The white icon has to replace the black one, not merge with it: one bit left over would keep
    // the block from being all zeros.
    icons.SetSource(8, sarvelIconFile(ByteArray(36, 0xFF)));
    EXPECT_EQ(icons.TopIconData(), ByteArray(256, 0));
    icons.SetSource(8, sarvelIconFile(ByteArray(36, 0)));
    EXPECT_EQ(slice(icons.TopIconData(), 8), ByteArray(31, 0xFF));
    EXPECT_EQ(slice(icons.TopIconData(), 7), ByteArray(31, 0));
}

TEST_F(TesselPrepIcons, AFourZoneBitmapGivesItsLowerNineRows)
{
    // Only the top row (the tenth stored) is black.
    std::array<std::array<std::uint8_t, 4>, 10> rows;
    for (auto &r : rows)
        r = {0xFF, 0xFF, 0xFF, 0xFF};
    rows[9] = {0, 0, 0, 0};
    CTesselPrepIcons icons;
    icons.SetSource(2, compilertest::iconFile(rows));
    EXPECT_EQ(icons.TopIconData(), ByteArray(256, 0));
    // The bottom stored row black instead: row 8 of the image.
    rows[9] = {0xFF, 0xFF, 0xFF, 0xFF};
    rows[0] = {0, 0, 0, 0};
    icons.SetSource(2, compilertest::iconFile(rows));
    EXPECT_EQ(slice(icons.BottomIconData(), 2), ByteArray(31, 1));
    EXPECT_EQ(slice(icons.TopIconData(), 2), ByteArray(31, 0));
}

TEST_F(TesselPrepIcons, BothConvertersAgreeAndShortInputFails)
{
    ByteArray pixels(36);
    // The product wraps at 256 (i = 7 gives 259, stored as 3) and all 36 bytes differ, so a
    // converter that swapped rows or bytes would show.
    for (int i = 0; i < 36; ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37);
    EXPECT_EQ(MBmpToSarvelIcon::BmpToSarvelIcon(pixels), CBmpToTesselIcon().ConvertBmpToTessel(pixels));
    EXPECT_EQ(MBmpToSarvelIcon::GetBlankSarvelIcon(), ByteArray(288, 1));
    EXPECT_EQ(CBmpToTesselIcon().GetBlankTesselIcon(), ByteArray(288, 1));

    const int before = entries();
    EXPECT_TRUE(CBmpToTesselIcon().ConvertBmpToTessel(ByteArray(35, 0xFF)).empty());
    EXPECT_TRUE(MBmpToSarvelIcon::BmpToSarvelIcon({}).empty());
    EXPECT_EQ(entries(), before + 2);

    // Assigned as a source, a short icon packs black and is reported.
    CTesselPrepIcons icons;
    icons.SetSource(4, sarvelIconFile(ByteArray(35, 0xFF)));
    // One missing byte makes the conversion yield nothing, and the slice comes out black although
    // the given pixels are white. FailedSources is what tells this from an icon that is really
    // black.
    EXPECT_EQ(slice(icons.TopIconData(), 4), ByteArray(31, 0xFF));
    EXPECT_EQ(slice(icons.BottomIconData(), 4), ByteArray(31, 1));
    EXPECT_EQ(icons.FailedSources(), (std::vector<std::int32_t>{4}));
}

// The eight-zone half of the compiler's icon preparation.
class SarvelIcons : public ModelTest {
protected:
    void source(std::int32_t n, const ByteArray &file)
    {
        auto bitmap = std::make_shared<CBitmap>();
        bitmap->GetBmpFromData(file);
        const std::int32_t iconId = P().IconList().LastID() + 1;
        P().IconList().Add(bitmap, iconId);
        auto s = std::make_shared<kvSource>();
        s->f_Initialize(SourceRecord{n, iconId, QStringLiteral("S")});
        // Whatever source had this number goes first, so a test can set a number that is already
        // taken.
        P().SourceList().Remove(n);
        P().SourceList().Add(s);
    }
};

TEST_F(SarvelIcons, PrepareIconsOfTheEightZoneModel)
{
    source(2, sarvelIconFile(ByteArray(36, 0)));
    // A source whose icon is missing is left out.
    auto dangling = std::make_shared<kvSource>();
    dangling->f_Initialize(SourceRecord{6, 999, QStringLiteral("Gone")});
    P().SourceList().Remove(6);
    P().SourceList().Add(dangling);
    kvDownLoad dl;
    // 512 is both blocks together, 2 * 256; the dangling source 6 neither lowers it nor fails the
    // call.
    ASSERT_EQ(dl.PrepareIcons(), 512) << dl.LastError().toStdString();
    EXPECT_EQ(slice(dl.TopIconData(), 2), ByteArray(31, 0xFF));
    EXPECT_EQ(slice(dl.BottomIconData(), 2), ByteArray(31, 1));
    EXPECT_EQ(slice(dl.TopIconData(), 6), ByteArray(31, 0));

    // A damaged icon is refused rather than sent black.
    source(5, sarvelIconFile(ByteArray(10, 0)));
    // The same object has just prepared good blocks. The failure must empty both, or stale icons
    // could pass for new ones.
    EXPECT_EQ(dl.PrepareIcons(), 0);
    EXPECT_TRUE(dl.TopIconData().empty());
    EXPECT_TRUE(dl.BottomIconData().empty());
    EXPECT_TRUE(dl.LastError().contains(QLatin1String("source 5")));
}

} // namespace
