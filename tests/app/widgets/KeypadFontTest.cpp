// The keypad font: every printable character has a glyph inside its cell,
// capitals and digits stand on the baseline, and drawing clips to the image.
#include <gtest/gtest.h>

#include <QImage>

#include "app/widgets/icons/KeypadFont.h"

using orvo::icons::KeypadFont;

TEST(KeypadFont, PrintableAsciiHasGlyphsAndCapitalsSitOnTheBaseline)
{
    for (char16_t c = 0x21; c <= 0x7E; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        ASSERT_TRUE(KeypadFont::HasGlyph(QChar(c)));
        bool any = false;
        for (int row = 0; row < KeypadFont::kGlyphRows; ++row)
            for (int column = 0; column < KeypadFont::kGlyphWidth; ++column)
                any = any || KeypadFont::Ink(QChar(c), column, row);
        EXPECT_TRUE(any) << "a printable character without ink";
    }
    EXPECT_FALSE(KeypadFont::HasGlyph(QChar(0x1F)));
    EXPECT_FALSE(KeypadFont::HasGlyph(QChar(0xE9)));
    // Capitals and digits reach the top glyph row and the baseline, and none
    // uses the descender row.
    for (const QChar c : QStringLiteral("ABEHMSTWZ0123456789")) {
        SCOPED_TRACE(c.toLatin1());
        bool top = false, base = false, descender = false;
        for (int column = 0; column < KeypadFont::kGlyphWidth; ++column) {
            top = top || KeypadFont::Ink(c, column, 0);
            base = base || KeypadFont::Ink(c, column, 6);
            descender = descender || KeypadFont::Ink(c, column, 7);
        }
        EXPECT_TRUE(top && base);
        EXPECT_FALSE(descender);
    }
}

TEST(KeypadFont, FourCapitalsFitBothIconSizes)
{
    EXPECT_EQ(KeypadFont::TextWidth(QString()), 0);
    EXPECT_EQ(KeypadFont::TextWidth(QStringLiteral("W")), KeypadFont::kGlyphWidth);
    EXPECT_LE(KeypadFont::TextWidth(QStringLiteral("WWWW")), 31);
    // Raised by the descent, the glyph rows (descender included) stay inside
    // nine rows.
    EXPECT_LE(-KeypadFont::kDescent + KeypadFont::kGlyphTop, 9 - KeypadFont::kGlyphRows);
    EXPECT_GE(-KeypadFont::kDescent + KeypadFont::kGlyphTop, 0);
}

TEST(KeypadFont, DrawingClipsToTheImage)
{
    QImage image(7, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The first glyph row above the image and the second character past its
    // right edge: rows 1 to 4 of "H" show, at columns 1 to 5.
    KeypadFont::Draw(image, 1, -1 - KeypadFont::kGlyphTop, QStringLiteral("HH"), qRgb(0, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool ink = image.pixel(x, y) == qRgb(0, 0, 0);
            EXPECT_EQ(ink, x == 1 || x == 5 || (y == 2 && x >= 1 && x <= 5)) << x << "," << y;
        }
}
