#pragma once
// The keypad icon font ("KESTRAL"): the program's own bitmap font for the
// text of keypad icons, so that four capitals fit a 31 x 9 or 31 x 10 icon
// whatever fonts the machine has. Glyphs are 5 x 7 pixels on the baseline
// with one descender row, one blank column between characters.
#include <QChar>
#include <QImage>
#include <QString>

#include <cstdint>

namespace orvo::icons {

class KeypadFont {
public:
    static QString Family() { return QStringLiteral("KESTRAL"); }

    static constexpr int kGlyphWidth = 5;
    static constexpr int kAdvance = 6;
    // Rows of a drawing: 7 above the baseline and 1 descender.
    static constexpr int kGlyphRows = 8;
    // The text cell: two blank rows above the glyphs, the descender below.
    static constexpr int kGlyphTop = 2;
    static constexpr int kAscent = 9;
    static constexpr int kDescent = 1;
    static constexpr int kHeight = kAscent + kDescent;

    // Printable ASCII (blank to tilde) has glyphs; any other character
    // leaves its place blank.
    static bool HasGlyph(QChar ch);
    // Whether the pixel (column, row) of the character's drawing is ink.
    static bool Ink(QChar ch, int column, int row);
    // The inked width of the text: the last character's blank column is not
    // counted, so centring is by what shows.
    static int TextWidth(const QString &text);
    // Draws the text with its cell's top edge at `top`; pixels outside the
    // image are dropped.
    static void Draw(QImage &image, int left, int top, const QString &text, QRgb ink);
};

} // namespace orvo::icons
