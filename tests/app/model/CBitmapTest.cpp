// The bitmap loader: keypad icon checks, the colour table, the pixel bytes,
// the inverted picture and the refusal of damaged bitmap files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "BmpFiles.h"
#include "LogFixture.h"
#include "app/model/CBitmap.h"

using bmptest::bmp;
using orvo::model::CBitmap;

namespace {
using BitmapTest = listtest::LogTest;
} // namespace

// The accepted icons are 1-bit, 31 x 9 for the Tessel check and 31 x 10 for the Lunet check. The
// 32 x 10 case matters because its rows are as long as those of 31 x 10, (32 + 31) / 32 * 4 = 4
// bytes, so the width itself has to be checked and not the row length.
TEST_F(BitmapTest, KeypadIconChecks)
{
    struct Case {
        const char *what;
        ByteArray file;
        bool lunet, tessel;
    } cases[] = {
        {"1-bit 31 x 9", bmp(31, 9, 1), false, true},
        {"1-bit 31 x 10", bmp(31, 10, 1), true, false},
        {"4-bit 31 x 9", bmp(31, 9, 4), false, false},
        {"4-bit 31 x 10", bmp(31, 10, 4), false, false},
        {"1-bit 32 x 10", bmp(32, 10, 1), false, false},
        {"24-bit 31 x 10", bmp(31, 10, 24), false, false},
    };
    for (const Case &c : cases) {
        CBitmap b;
        ASSERT_TRUE(b.GetBmpFromData(c.file)) << c.what;
        EXPECT_EQ(b.IsBmpLunetReady(), c.lunet) << c.what;
        EXPECT_EQ(b.IsBmpTesselReady(), c.tessel) << c.what;
    }
}

TEST_F(BitmapTest, EightZoneIconFile)
{
    CBitmap b;
    ASSERT_TRUE(b.GetBmpFromData(bmp(31, 9, 1)));
    EXPECT_EQ(b.Width(), 31);
    EXPECT_EQ(b.Height(), 9);
    EXPECT_EQ(b.BitsPerPixel(), 1);
    // 62 bytes precede the pixels (54 of headers and 2 table entries of 4), and 9 rows of 4 bytes
    // give 36, so 62 + 36 = 98. With 10 rows it is 62 + 40 = 102.
    EXPECT_EQ(b.FileData().size(), 98u);
    EXPECT_EQ(b.DataBytes().size(), 36u);
    EXPECT_EQ(b.ColourTable().size(), 2u);
    EXPECT_TRUE(b.FileName().isEmpty());
    EXPECT_FALSE(b.Picture().isNull());
    CBitmap four;
    ASSERT_TRUE(four.GetBmpFromData(bmp(31, 10, 1)));
    EXPECT_EQ(four.FileData().size(), 102u);
    EXPECT_EQ(four.DataBytes().size(), 40u);
}

// A colour count of 0 stands for 2^bits entries: 2 at 1 bit and 256 at 8 bits. At 24 bits the
// pixels hold their own colours, so 0 then means no table.
TEST_F(BitmapTest, ColourCountZeroMeansTheFullTable)
{
    CBitmap one, eight;
    ASSERT_TRUE(one.GetBmpFromData(bmp(8, 2, 1)));
    EXPECT_EQ(one.ColourTable().size(), 2u);
    ASSERT_TRUE(eight.GetBmpFromData(bmp(8, 2, 8)));
    EXPECT_EQ(eight.ColourTable().size(), 256u);
    CBitmap none;
    ASSERT_TRUE(none.GetBmpFromData(bmp(8, 2, 24)));
    EXPECT_TRUE(none.ColourTable().empty());
}

TEST_F(BitmapTest, PixelBytesIncludeWhatFollowsTheLastRow)
{
    CBitmap b;
    ASSERT_TRUE(b.GetBmpFromData(bmp(31, 9, 1, 0, 0, 5)));
    const ByteArray data = b.DataBytes();
    // 36 bytes of rows and 5 trailing ones: DataBytes runs from the pixel offset to the end of the
    // file and does not stop after height * row bytes.
    ASSERT_EQ(data.size(), 41u);
    EXPECT_EQ(data.back(), 0xAA);
}

TEST_F(BitmapTest, InvertedPictureSwapsTheColoursAndLeavesTheBitmap)
{
    CBitmap b;
    ASSERT_TRUE(b.GetBmpFromData(bmp(31, 9, 1, 0x00))); // every pixel colour 0, black
    const ByteArray before = b.FileData();
    // Inverting twice tells a copy from a change in place: had the first call altered the stored
    // table, the second would turn the picture black again and the two would differ.
    const QImage first = b.InvertPic();
    const QImage second = b.InvertPic();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, second);
    EXPECT_EQ(qGray(b.Picture().pixel(0, 0)), 0);
    EXPECT_EQ(qGray(first.pixel(0, 0)), 255);
    EXPECT_EQ(b.FileData(), before);
    EXPECT_EQ(b.ColourTable()[0], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // Without a table every pixel byte is inverted.
    CBitmap rgb;
    ASSERT_TRUE(rgb.GetBmpFromData(bmp(4, 2, 24, 0x10)));
    // 0xFF - 0x10 = 0xEF. The fill gives all three channels the same value, so red can stand for
    // the others.
    EXPECT_EQ(qRed(rgb.InvertPic().pixel(1, 1)), 0xEF);
    EXPECT_TRUE(CBitmap().InvertPic().isNull());
}

TEST_F(BitmapTest, DamagedFilesAreRefusedBeforeTheirFieldsAreRead)
{
    const ByteArray good = bmp(31, 9, 1);
    auto cut = [&](std::size_t n) { return ByteArray(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Changes one byte of the 98-byte file. Byte 3 turns the declared size 98 (0x62) into 0x1062 =
    // 4194, byte 11 the pixel offset 62 (0x3E) into 0x403E = 16446, and byte 15 the info header
    // size 40 (0x28) into 0x1028 = 4136, all past the end of the file.
    auto with = [&](std::size_t at, std::uint8_t v) {
        ByteArray b = good;
        b[at] = v;
        return b;
    };
    // Width, height and bits at their largest: rows whose size passes 64 bits.
    auto widest = [&] {
        // 0x7f in the top byte keeps width and height positive at 2147483647. With 65535 bits per
        // pixel a row takes about 2^44 bytes and all rows about 2^75, so a 64-bit product would
        // wrap and could seem to fit the file.
        ByteArray b = good;
        for (std::size_t at : {18, 19, 20, 22, 23, 24, 28, 29})
            b[at] = 0xff;
        b[21] = 0x7f;
        b[25] = 0x7f;
        return b;
    };
    struct Case {
        const char *what;
        ByteArray bytes;
    } cases[] = {
        {"signature only", ByteArray{'B', 'M'}},
        {"file header only", cut(14)},
        {"info header cut", cut(40)},
        {"rows missing", cut(80)},
        {"pixel offset past the end", with(11, 0x40)},
        {"pixel offset inside the header", with(10, 20)},
        {"info header too short", with(14, 12)},
        {"info header beyond the file", with(15, 0x10)},
        {"declared size beyond the file", with(3, 0x10)},
        {"no image", ByteArray{1, 2, 3, 4}},
        {"rows too large to count", widest()},
    };
    for (const Case &c : cases) {
        CBitmap b;
        EXPECT_FALSE(b.GetBmpFromData(c.bytes)) << c.what;
        EXPECT_TRUE(b.Picture().isNull()) << c.what;
        EXPECT_FALSE(b.IsBmpTesselReady()) << c.what;
        EXPECT_TRUE(b.ColourTable().empty()) << c.what;
        EXPECT_EQ(b.FileData(), c.bytes) << c.what; // the bytes stay
        (void)b.DataBytes();                        // never reads outside them
    }
}

TEST_F(BitmapTest, ATableLongerThanTheFileIsNeverReadPastItsEnd)
{
    // The header claims 100000 colours but only 2 are written. The 98 bytes have room for at most
    // (98 - 54) / 4 = 11 entries after the headers. The load may succeed or fail here; what counts
    // is that the table stays within the file.
    ByteArray b = bmp(31, 9, 1, 0, 100000);
    CBitmap bitmap;
    bitmap.GetBmpFromData(b);
    EXPECT_LE(bitmap.ColourTable().size(), (b.size() - 54) / 4);
    (void)bitmap.InvertPic();
}

TEST_F(BitmapTest, EmptyBytesEmptyTheObject)
{
    CBitmap b;
    ASSERT_TRUE(b.GetBmpFromData(bmp(31, 9, 1)));
    // The object already holds a picture, so this shows that a load of no bytes clears the old
    // state as well as failing.
    EXPECT_FALSE(b.GetBmpFromData({}));
    EXPECT_TRUE(b.FileData().empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_TRUE(b.DataBytes().empty());
}

TEST_F(BitmapTest, FilesLoadByPathAndAMissingOneChangesNothing)
{
    const QString path = QString::fromStdString(dir.file("icon.bmp"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const ByteArray bytes = bmp(31, 10, 1);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    f.close();
    CBitmap b;
    ASSERT_TRUE(b.GetBmpInfo(path));
    EXPECT_EQ(b.FileName(), path);
    EXPECT_TRUE(b.IsBmpLunetReady());
    EXPECT_FALSE(b.GetBmpInfo(path + QStringLiteral(".missing")));
    EXPECT_EQ(b.FileName(), path);
    EXPECT_EQ(b.FileData(), bytes);
    // An empty file fails and keeps its name.
    const QString empty = QString::fromStdString(dir.file("empty.bmp"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.close();
    EXPECT_FALSE(b.GetBmpInfo(empty));
    EXPECT_EQ(b.FileName(), empty);
    EXPECT_TRUE(b.FileData().empty());
    EXPECT_TRUE(log().contains(QStringLiteral("TovrinPelvanLunet.CBitmap.GetBmpInfo")));
}

// Only a plain, bottom-up BMP gives the rows an icon table takes: a 1-bit
// PNG or a top-down BMP of the icon size loads as a picture but is no icon.
TEST_F(BitmapTest, AnIconIsTakenOnlyFromABmpOfTheIconLayout)
{
    ByteArray topDown = bmp(31, 9, 1);
    const std::int32_t up = -9;
    // Writes -9 into the height field at bytes 22 to 25 as little-endian two's complement, F7 FF
    // FF FF. A negative height marks rows stored from the top.
    for (int i = 0; i < 4; ++i)
        topDown[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(up) >> (8 * i));
    struct Case {
        const char *what;
        ByteArray file;
    } cases[] = {{"top-down BMP", topDown}, {"PNG", {}}};
    // The PNG is tried at both icon heights, and its bytes are filled in here on each round; the
    // top-down BMP stays at 9 rows.
    for (int height : {9, 10}) {
        QImage mono(31, height, QImage::Format_Mono);
        mono.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(mono.save(&buffer, "PNG"));
        cases[1].file.assign(png.begin(), png.end());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            CBitmap b;
            ASSERT_TRUE(b.GetBmpFromData(c.file));
            // The right width shows that the picture was decoded, so the two refusals below come
            // from the layout and not from a failed load.
            EXPECT_EQ(b.Width(), 31);
            EXPECT_FALSE(b.IsBmpLunetReady());
            EXPECT_FALSE(b.IsBmpTesselReady());
        }
    }
}

// A picture file larger than any the program reads whole is refused by its
// size and logged; nothing of it is read.
TEST_F(BitmapTest, AnOversizedFileIsRefusedByItsSize)
{
    const QString path = QString::fromStdString(dir.file("huge.bmp"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts as a valid 31 x 10 icon, so its size after the resize, 67108864 bytes, is
    // what has to get it refused.
    const ByteArray head = bmp(31, 10, 1);
    f.write(reinterpret_cast<const char *>(head.data()), static_cast<qint64>(head.size()));
    ASSERT_TRUE(f.resize(qint64{64} * 1024 * 1024)); // sparse
    f.close();
    CBitmap b;
    EXPECT_FALSE(b.GetBmpInfo(path));
    EXPECT_TRUE(b.FileData().empty());
    EXPECT_FALSE(b.IsBmpLunetReady());
    EXPECT_TRUE(log().contains(QStringLiteral("larger than a picture file can be")));
}
