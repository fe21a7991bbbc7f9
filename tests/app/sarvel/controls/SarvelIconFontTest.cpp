// Eight-zone icon text drawn in the keypad font: the default source texts
// land whole inside the 31 x 9 icon, pixel for pixel the font's glyphs.
#include <gtest/gtest.h>

#include "app/model/CBitmap.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"
#include "app/widgets/icons/KeypadFont.h"

namespace {

using orvo::icons::KeypadFont;
using orvo::sarvel::kvSarvelIconTxt;

// Black pixels of the stored bitmap file (1 bit, rows of 4 bytes from offset
// 62, bottom row first, white set).
std::vector<QPoint> inkOfFile(const ByteArray &file)
{
    std::vector<QPoint> ink;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 31; ++column) {
            const std::size_t at = 62 + static_cast<std::size_t>(8 - row) * 4 + static_cast<std::size_t>(column / 8);
            if (!(file.at(at) & (0x80u >> (column % 8))))
                ink.emplace_back(column, row);
        }
    return ink;
}

// Where the glyphs must land: centred by inked width, the cell raised by the
// font's descent.
std::vector<QPoint> expectedInk(const QString &text)
{
    std::vector<QPoint> ink;
    const int left = kvSarvelIconTxt::TextLeft(KeypadFont::TextWidth(text));
    const int top = -KeypadFont::kDescent + KeypadFont::kGlyphTop;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 31; ++column) {
            const int k = (column - left) / KeypadFont::kAdvance;
            if (column < left || k >= text.size())
                continue;
            if (KeypadFont::Ink(text.at(k), (column - left) % KeypadFont::kAdvance, row - top))
                ink.emplace_back(column, row);
        }
    return ink;
}

int glyphPixels(const QString &text)
{
    int n = 0;
    for (QChar c : text)
        for (int row = 0; row < KeypadFont::kGlyphRows; ++row)
            for (int column = 0; column < KeypadFont::kGlyphWidth; ++column)
                n += KeypadFont::Ink(c, column, row) ? 1 : 0;
    return n;
}

} // namespace

TEST(SarvelIconFont, DefaultSourceTextsShowEveryPixelOfTheirGlyphs)
{
    for (const char *t : {"SRC1", "SRC4", "TV", "W", "MMMM", "A-Z!"}) {
        SCOPED_TRACE(t);
        const QString text = QString::fromLatin1(t);
        kvSarvelIconTxt box;
        box.SetEnabled(true);
        box.setText(text);
        const ByteArray file = box.GetBitmapData();
        ASSERT_EQ(file.size(), 98u);
        const std::vector<QPoint> got = inkOfFile(file);
        EXPECT_EQ(got, expectedInk(text));
        // Nothing of the capitals is cut: every inked pixel of the glyphs is
        // in the icon.
        EXPECT_EQ(static_cast<int>(got.size()), glyphPixels(text));
        EXPECT_GT(got.size(), 0u);
    }
}
