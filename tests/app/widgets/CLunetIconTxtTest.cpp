// The four-zone icon text: the glyphs rendered into the pixel flags, the
// 102-byte bitmap made of them, the keys filtered in the hooked box, and the
// icon stored as the active source's on Enter or a double-click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/model/CSarvelSource.h"
#include "app/model/CSourceList.h"
#include "app/model/kvSource.h"
#include "app/widgets/icons/CLunetIconTxt.h"
#include "tests/app/model/BmpFiles.h"
#include "tests/app/model/LogFixture.h"
#include "tests/app/model/ModelFixture.h"

namespace {

// The 4 bytes of icon row r (0 the top row) in a 102-byte image.
ByteArray iconRow(const ByteArray &bmp, int r)
{
    // A bitmap keeps its bottom row first, after 62 bytes of headers and palette: row 9 starts at
    // 62 and row 0 at 62 + 36 = 98.
    const auto at = static_cast<std::ptrdiff_t>(62 + 4 * (9 - r));
    return ByteArray(bmp.begin() + at, bmp.begin() + at + 4);
}

// sendEvent delivers before it returns, passing any event filter on the box first, so the effects
// can be checked on the next line. It takes no ownership, which is why the event can live on the
// stack.
void typeKey(QLineEdit &box, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&box, &press);
}

// The lambdas hold this object's address, so it must stay where it was built while events are
// being sent.
struct Signals {
    explicit Signals(CLunetIconTxt &icon)
    {
        QObject::connect(&icon, &CLunetIconTxt::UpdateScreen, [this] { ++updates; });
        QObject::connect(&icon, &CLunetIconTxt::Escape, [this] { ++escapes; });
    }
    int updates = 0;
    int escapes = 0;
};

// Members are destroyed in reverse order, so the icon goes first, while the box it is hooked to
// still exists.
class LunetIconText : public listtest::LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        icon.SetTxtBox(&box);
    }
    // The text reaches the icon only through the hooked box. DrawAlpha turns it into pixel flags
    // and GetBmpBytes packs the flags as they stand then, so the order of the three steps matters.
    ByteArray draw(const QString &text)
    {
        box.setText(text);
        icon.DrawAlpha();
        return icon.GetBmpBytes();
    }

    QLineEdit box;
    CLunetIconTxt icon;
};

// 31 white pixels are set bits; the 32nd bit only pads the row to four bytes and stays clear,
// hence 0xFE at the end.
const ByteArray kWhiteRow{0xFF, 0xFF, 0xFF, 0xFE};

} // namespace

TEST_F(LunetIconText, ANewIconIsABlackBitmapWithTheFourZoneHeader)
{
    CLunetIconTxt fresh;
    const ByteArray b = fresh.GetBmpBytes();
    ASSERT_EQ(b.size(), 102u);
    // Little-endian fields: 102 bytes in all, pixels from offset 62, 31 columns by 10 rows at one
    // bit per pixel. Ten rows of four bytes give the 40 bytes of image data, and 62 + 40 = 102.
    const ByteArray head{'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 31, 0, 0, 0, 10, 0, 0, 0,
                         1,   0,   1,   0, 0, 0, 0, 0, 40, 0, 0, 0, 196, 14, 0, 0, 196, 14, 0, 0};
    EXPECT_EQ(ByteArray(b.begin(), b.begin() + 46), head);
    // After two zero counts comes the palette: entry 0 is black, entry 1 white. The all-zero pixel
    // data checked next is therefore a black picture.
    EXPECT_EQ(ByteArray(b.begin() + 46, b.begin() + 62),
              (ByteArray{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(ByteArray(b.begin() + 62, b.end()), ByteArray(40, 0));
}

TEST_F(LunetIconText, TextIsRenderedCentredFromTheGlyphTable)
{
    struct Case {
        const char *text;
        int row;
        ByteArray bytes;
    };
    // The highest bit is the leftmost pixel. In "A" row 0, 0xFC clears columns 14 and 15 and 0x7F
    // clears column 16: three black pixels around the middle column 15. In "0000" the glyphs start
    // at columns 0, 8, 16 and 24, filling the width exactly.
    const Case cases[] = {
        {"", 0, kWhiteRow},
        {"", 9, kWhiteRow},
        {"A", 0, {0xFF, 0xFC, 0x7F, 0xFE}},
        {"A", 9, {0xFF, 0xF3, 0x9F, 0xFE}},
        {"A", 5, {0xFF, 0xF0, 0x1F, 0xFE}},
        {"0000", 0, {0x83, 0x83, 0x83, 0x82}},
        {"a", 0, kWhiteRow}, // no glyph for a lower-case letter
    };
    for (const auto &c : cases) {
        const ByteArray b = draw(QLatin1String(c.text));
        EXPECT_EQ(iconRow(b, c.row), c.bytes) << c.text << " row " << c.row;
    }
    EXPECT_EQ(draw(QStringLiteral("0000")), draw(QStringLiteral("OOOO")));
    draw(QStringLiteral("AB"));
    // Flags run column by column, ten to a column, so the index is column * 10 + row; 0 is black
    // and -1 white. Two seven-column glyphs and their gap take 15 of 31 columns, leaving 8 on each
    // side.
    EXPECT_EQ(icon.BoxFlag(8 * 10 + 5), 0);   // the first glyph starts at column 8
    EXPECT_EQ(icon.BoxFlag(7 * 10 + 5), -1);  // with white before it
    EXPECT_EQ(icon.BoxFlag(15 * 10 + 5), -1); // and one white column between the glyphs
}

TEST_F(LunetIconText, MoreThanFourCharactersLeaveTheFlagsAsTheyWere)
{
    const ByteArray before = draw(QStringLiteral("AB"));
    // Five seven-column glyphs with gaps would need 39 columns where there are 31.
    EXPECT_EQ(draw(QStringLiteral("ABCDE")), before);
}

TEST_F(LunetIconText, ThePaddingColumnIsTheLastBitOfEachRow)
{
    // Empty text makes columns 0 to 30 white, so only column 31, flags 310 to 319, is left to turn
    // each closing 0xFE into 0xFF.
    draw(QString());
    for (int row = 0; row < 10; ++row)
        icon.SetBoxFlag(310 + row, -1);
    const ByteArray b = icon.GetBmpBytes();
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(iconRow(b, row), ByteArray(4, 0xFF)) << row;
    icon.CleanSlate(); // keeps them
    EXPECT_EQ(icon.BoxFlag(315), -1);
}

TEST_F(LunetIconText, StoresOutsideTheirBoundsReadZeroAndLog)
{
    // Index 500 is still accepted although the picture uses only flags 0 to 319; 501 is the first
    // one refused.
    icon.SetBoxFlag(500, -1);
    EXPECT_EQ(icon.BoxFlag(500), -1);
    EXPECT_EQ(icon.BoxFlag(501), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetIconTxt.BoxFlag")));
    icon.SetBitOfByte(8, -1);
    EXPECT_EQ(icon.BitOfByte(8), -1);
    EXPECT_EQ(icon.BitOfByte(9), 0);
    icon.SetBoxLeft(-1, 5);
    EXPECT_EQ(icon.BoxLeft(-1), 0);
    icon.SetBoxTop(3, 7);
    EXPECT_EQ(icon.BoxTop(3), 7);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetIconTxt.BitOfByte")));
    EXPECT_TRUE(log().contains(QStringLiteral("Error No: 9")));
}

TEST_F(LunetIconText, TheBoxTakesLettersDigitsSpaceAndFullStopOnly)
{
    // The letter arrives as a capital, which matters because the glyph table has no lower-case
    // letters.
    typeKey(box, Qt::Key_A, QStringLiteral("a"));
    typeKey(box, Qt::Key_BraceLeft, QStringLiteral("{"));
    typeKey(box, Qt::Key_Period, QStringLiteral("."));
    typeKey(box, Qt::Key_Space, QStringLiteral(" "));
    typeKey(box, Qt::Key_7, QStringLiteral("7"));
    EXPECT_EQ(box.text(), QStringLiteral("A. 7"));
    typeKey(box, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(box.text(), QStringLiteral("A. "));
    typeKey(box, Qt::Key_V, QStringLiteral("\x16")); // Ctrl+V types code 22
    EXPECT_EQ(box.text(), QStringLiteral("A. "));
}

TEST_F(LunetIconText, EscapeLostFocusAndAnEmptyConfirmationEndWithoutStoring)
{
    Signals s(icon);
    typeKey(box, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_EQ(s.escapes, 1);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&box, &out);
    EXPECT_EQ(s.escapes, 2);
    typeKey(box, Qt::Key_Return, QStringLiteral("\r")); // empty text
    EXPECT_EQ(s.escapes, 3);
    EXPECT_EQ(s.updates, 0);
    // With text but no four-zone editor to name the source: logged, not stored.
    box.setText(QStringLiteral("TV"));
    // The confirmation fails but still ends the editing, so Escape is emitted here too.
    typeKey(box, Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_EQ(s.escapes, 4);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CLunetIconTxt.m_UpdateSrcIcons")));
    // An unhooked box no longer reaches the object.
    icon.SetTxtBox(nullptr);
    typeKey(box, Qt::Key_Escape, QString(QChar(27)));
    EXPECT_EQ(s.escapes, 4);
}

namespace {

class LunetIconTextStore : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before the project is used.
        if (HasFatalFailure())
            return;
        // Source 1 with an icon row to replace.
        orvo::model::CSarvelSource eight(P().SourceList(), P().IconList());
        ASSERT_TRUE(eight.ModifyIconFromData(1, bmptest::bmp(31, 9, 1, 0xFF)));
        // The provider is static and reads the member at each call, so a test changes the active
        // source just by assigning to it.
        CLunetIconTxt::SetActiveSourceProvider([this] { return source; });
        icon.SetTxtBox(&box);
    }
    void TearDown() override
    {
        // The provider captures this fixture; left in place, it would point to a destroyed object
        // in later tests.
        CLunetIconTxt::SetActiveSourceProvider({});
        ModelTest::TearDown();
    }
    // Reads source 1 whichever source is active, so it also shows when a store went elsewhere or
    // failed.
    ByteArray stored() { return P().SourceList().Item(1)->Bitmap()->FileData(); }

    std::int32_t source = 1;
    QLineEdit box;
    CLunetIconTxt icon;
};

} // namespace

TEST_F(LunetIconTextStore, EnterStoresTheFlagsAsTheyStandForTheActiveSource)
{
    Signals s(icon);
    box.setText(QStringLiteral("DVD"));
    icon.DrawAlpha();
    // With seven-column glyphs "DVD" takes 23 columns and starts at column 4, so this pixel was
    // white. If Enter drew the text again, the change would be lost and the comparison below would
    // fail.
    icon.SetBoxFlag(0, 0); // a pixel changed after the text was drawn
    const ByteArray expected = icon.GetBmpBytes();
    typeKey(box, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(s.updates, 1);
    EXPECT_EQ(s.escapes, 0);
    EXPECT_EQ(stored(), expected);
    reload();
    EXPECT_EQ(stored(), expected);
}

TEST_F(LunetIconTextStore, ADoubleClickStoresAndASourceTheProjectLacksEscapes)
{
    Signals s(icon);
    box.setText(QStringLiteral("CD"));
    icon.DrawAlpha();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&box, &dbl);
    EXPECT_EQ(s.updates, 1);
    EXPECT_EQ(stored(), icon.GetBmpBytes());

    source = 5;
    box.setText(QStringLiteral("X"));
    icon.DrawAlpha();
    QApplication::sendEvent(&box, &dbl);
    EXPECT_EQ(s.updates, 1);
    EXPECT_EQ(s.escapes, 1);
    // Source 1 still holds the "CD" picture while the flags now show "X", so the failed store did
    // not fall back to another source.
    EXPECT_NE(stored(), icon.GetBmpBytes());
}
