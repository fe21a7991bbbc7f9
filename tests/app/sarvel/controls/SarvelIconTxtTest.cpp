// The keypad icon text control: what typing leaves in the field, the
// events of the keys, and the bitmap file the host gets.
#include <gtest/gtest.h>


#include "tests/app/sarvel/controls/UserInput.h"
#include "app/model/CBitmap.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"

namespace {

using orvo::sarvel::kvSarvelIconTxt;
using namespace sarveltest;

// How often a signal without arguments came.
struct Count {
    // The template accepts a pointer to any of the control's signals. The lambda holds this
    // counter's address, so a Count must not be copied or moved once connected.
    template <typename S>
    Count(kvSarvelIconTxt *box, S signal)
    {
        QObject::connect(box, signal, [this] { ++n; });
    }
    int count() const { return n; }
    void clear() { n = 0; }
    int n = 0;
};

// The box is declared before its counters because their initialisers connect to it. Members are
// built in order of declaration.
class IconText : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new control starts disabled, and its field is then read-only, so typing would leave
        // nothing.
        box.SetEnabled(true);
        box.show();
    }
    kvSarvelIconTxt box;
    Count changes{&box, &kvSarvelIconTxt::Change};
    Count saves{&box, &kvSarvelIconTxt::Save};
    Count escapes{&box, &kvSarvelIconTxt::Escape};
};

TEST_F(IconText, TypingUpperCasesLettersAndDropsWhatTheKeypadCannotShow)
{
    typeText(box.txtIcon(), QStringLiteral("a1$b"));
    EXPECT_EQ(box.text(), QStringLiteral("A1B"));
    // Four keys give four changes although the dollar sign is dropped: Change follows the typing,
    // not the filtered result.
    EXPECT_EQ(changes.count(), 4);
    // A1B has room for one more character, so c is taken as C and d is lost.
    typeText(box.txtIcon(), QStringLiteral("cd"));
    EXPECT_EQ(box.text(), QStringLiteral("A1BC")) << "at most four characters";
}

TEST_F(IconText, FilterKeepsOnlyTheKeypadCharacters)
{
    // The rows walk along the edges of the allowed set: ! to #, then * to Z, with lower case
    // letters raised first. Space, $ to ), everything from [ that is not a letter, control
    // characters and accented letters fall out.
    const struct {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"", u""},
        {u"abz", u"ABZ"},
        {u"!\"#", u"!\"#"},
        {u"*+,-./09:;<=>?@", u"*+,-./09:;<=>?@"},
        {u" $%&'()", u""},
        {u"[\\]^_`{|}~\x7f", u""},
        {u"\u00e9\u00c4x", u"X"},
        {u"\t\r1", u"1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kvSarvelIconTxt::m_GetValidChars(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST_F(IconText, TextSetByTheHostIsFilteredWithOneChange)
{
    box.setText(QStringLiteral("ab"));
    EXPECT_EQ(box.text(), QStringLiteral("AB"));
    // Both letters had to be raised, yet the host sees a single change for the whole text.
    EXPECT_EQ(changes.count(), 1);
    // All four characters are filtered out, and an empty text has neither a picture nor file
    // bytes. Callers must expect an empty array.
    box.setText(QStringLiteral("  ()"));
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_TRUE(box.Picture().isNull());
    EXPECT_TRUE(box.GetBitmapData().empty());
    box.setText(QStringLiteral("X"));
    // The earlier texts raised changes of their own, so the count restarts to isolate the one from
    // Cls.
    changes.clear();
    box.Cls();
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(box.Picture().isNull());
}

TEST_F(IconText, KeysAndDoubleClickReportSaveOrEscape)
{
    pressKey(box.txtIcon(), Qt::Key_Return);
    EXPECT_EQ(escapes.count(), 1) << "Enter on an empty field abandons";
    EXPECT_EQ(saves.count(), 0);
    mouse(box.txtIcon(), QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(saves.count(), 1) << "a double click saves even an empty field";
    typeText(box.txtIcon(), QStringLiteral("x"));
    pressKey(box.txtIcon(), Qt::Key_Return);
    // One save came from the double click and one from Enter, which saves now that the field holds
    // text.
    EXPECT_EQ(saves.count(), 2);
    pressKey(box.txtIcon(), Qt::Key_Escape);
    EXPECT_EQ(escapes.count(), 2);
    EXPECT_EQ(box.text(), QStringLiteral("X")) << "Escape leaves the text to the host";
}

TEST_F(IconText, BitmapIsAWholeOneBitFileOfTheDrawnText)
{
    box.setText(QStringLiteral("AB"));
    const ByteArray b = box.GetBitmapData();
    // The size is asserted first because the checks below index into the bytes.
    ASSERT_EQ(b.size(), kvSarvelIconTxt::kFileBytes);
    // Reads four bytes with the lowest first, as bitmap files store numbers: 98, 0, 0, 0 gives 98.
    const auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(2), 98);
    // The pixels begin after the 14 byte file header, the 40 byte info header and two colours of 4
    // bytes: 14 + 40 + 8 = 62. The 36 pixel bytes bring the file to 98.
    EXPECT_EQ(u32(10), 62);
    EXPECT_EQ(u32(14), 40);
    EXPECT_EQ(u32(18), 31);
    // A positive height means the bottom row is stored first, which is why the pixel loop below
    // reads row 8 - row.
    EXPECT_EQ(u32(22), 9);
    EXPECT_EQ(b[28], 1);
    // 31 pixels at one bit each pad out to 4 bytes a row, and 9 rows make 36.
    EXPECT_EQ(u32(34), 36);
    EXPECT_EQ(u32(38), 3780);
    EXPECT_EQ(u32(54), 0) << "colour 0 black";
    EXPECT_EQ(u32(58), 0xFFFFFF) << "colour 1 white";
    orvo::model::CBitmap bmp;
    ASSERT_TRUE(bmp.GetBmpFromData(b));
    EXPECT_TRUE(bmp.IsBmpTesselReady());

    // The pixel rows are the surface's: white background bits 1, ink 0.
    const QImage drawn = box.Picture();
    ASSERT_FALSE(drawn.isNull());
    bool ink = false;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 31; ++column) {
            // Row 0, column 10 is in byte 62 + 8 * 4 + 1 = 95 under mask 0x80 >> 2 = 0x20, because
            // the leftmost pixel has the highest bit.
            const std::size_t at = 62 + static_cast<std::size_t>(8 - row) * 4 + static_cast<std::size_t>(column / 8);
            const bool white = (b[at] & (0x80 >> (column % 8))) != 0;
            // The surface may hold greys, so the test splits at the middle: 128 and above must be
            // stored as white.
            EXPECT_EQ(white, qGray(drawn.pixel(column, row)) >= 128) << column << "," << row;
            ink = ink || !white;
        }
    // An entirely white icon would also pass the comparison above, so at least one ink pixel is
    // required.
    EXPECT_TRUE(ink) << "the text left ink on the icon";
}

TEST_F(IconText, FileImageNeedsExactlyThirtySixPixelBytes)
{
    // One byte too few and one too many both give an empty result, not a padded or shortened file.
    EXPECT_TRUE(kvSarvelIconTxt::m_GetBmpData(ByteArray(35, 0)).empty());
    EXPECT_TRUE(kvSarvelIconTxt::m_GetBmpData(ByteArray(37, 0)).empty());
    ByteArray bits(36, 0);
    bits[0] = 0xA5; // bottom row, first byte
    const ByteArray file = kvSarvelIconTxt::m_GetBmpData(bits);
    ASSERT_EQ(file.size(), 98u);
    // The first pixel byte lands at offset 62, directly after the headers, so the caller must pass
    // the rows already in file order.
    EXPECT_EQ(file[62], 0xA5);
}

TEST_F(IconText, TextIsCentredWithTheSparePixelOnTheRight)
{
    // Half of the spare width goes to the left, rounded toward zero: (31 - 20) / 2 = 5 leaves 6 on
    // the right, and (31 - 21) / 2 = 5 leaves 5.
    EXPECT_EQ(kvSarvelIconTxt::TextLeft(20), 5);
    EXPECT_EQ(kvSarvelIconTxt::TextLeft(21), 5);
    EXPECT_EQ(kvSarvelIconTxt::TextLeft(31), 0);
    // (31 - 40) / 2 is -4.5 and becomes -4, so 4 columns are lost on the left and 5 on the right.
    EXPECT_EQ(kvSarvelIconTxt::TextLeft(40), -4) << "a wide text is clipped on both sides";
}

TEST_F(IconText, FontChangesOnlyTheFieldNotTheIcon)
{
    box.setText(QStringLiteral("A1"));
    const ByteArray before = box.GetBitmapData();
    QFont big(QStringLiteral("Serif"));
    big.setPointSize(20);
    box.SetFont(big);
    // The text is set again so that the comparison covers text given under the new field font.
    box.setText(QStringLiteral("A1"));
    EXPECT_EQ(box.GetBitmapData(), before);
    EXPECT_EQ(box.SurfaceFont().family(), QStringLiteral("KESTRAL"));
    EXPECT_EQ(box.SurfaceFont().pointSize(), 9);
}

TEST_F(IconText, DisabledFieldIsReadOnlyAndStoredSettingsComeBack)
{
    box.SetEnabled(false);
    EXPECT_TRUE(box.txtIcon()->isReadOnly());
    // Enabled drives the widget's own state too, not just the field's read-only flag.
    EXPECT_FALSE(box.isEnabled());
    orvo::widgets::PropertyBag bag;
    // Read-only stops typing, but the host can still set the text.
    box.setText(QStringLiteral("Q"));
    box.WriteProperties(bag);
    EXPECT_FALSE(bag.Contains(QStringLiteral("Enabled"))) << "the default is not stored";
    kvSarvelIconTxt loaded;
    // Connected before the load so that the change raised by the restored text is counted.
    Count loadedChanges(&loaded, &kvSarvelIconTxt::Change);
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.text(), QStringLiteral("Q"));
    EXPECT_EQ(loadedChanges.count(), 1);
    // No entry was stored, so false comes from the default.
    EXPECT_FALSE(loaded.Enabled());
}

TEST_F(IconText, TheFieldsFontIsStoredUnlessItIsTheHostsOwn)
{
    QWidget host;
    QFont hostFont(QStringLiteral("DejaVu Sans"));
    hostFont.setPointSize(11);
    // The host gets its font before the control is created on it, so the control starts out with
    // that font.
    host.setFont(hostFont);
    kvSarvelIconTxt onHost(&host);
    orvo::widgets::PropertyBag bag;
    onHost.WriteProperties(bag);
    EXPECT_FALSE(bag.Contains(QStringLiteral("Font"))) << "the host's font is the default";

    QFont typing(QStringLiteral("DejaVu Serif"));
    typing.setPointSize(14);
    typing.setBold(true);
    // The new font differs from the host's in family, size and weight, so the loaded control
    // cannot match it by inheritance.
    onHost.SetFont(typing);
    EXPECT_TRUE(onHost.Site().Changed().contains(QStringLiteral("Font")));
    onHost.WriteProperties(bag);
    ASSERT_TRUE(bag.Contains(QStringLiteral("Font")));

    // Loaded on the same host, so the stored font has to win over the one the host offers.
    kvSarvelIconTxt loaded(&host);
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.Font(), typing);
    EXPECT_EQ(loaded.txtIcon()->font(), typing);
    EXPECT_EQ(loaded.SurfaceFont().family(), QStringLiteral("KESTRAL")) << "the icon keeps the keypad font";

    // Nothing stored: the field shows the host's font.
    kvSarvelIconTxt plain(&host);
    plain.ReadProperties(orvo::widgets::PropertyBag());
    // A missing entry means the host's font, which matches the rule that this font is not written.
    EXPECT_EQ(plain.Font(), hostFont);
}

} // namespace
