// The drawn Pirro remote: the legends printed above the keys for the
// overlays' labels, where the caps stand, and what a cap shows and marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "app/widgets/PirroRemote.h"
#include "tests/app/widgets/PirroKeyCodes.h"

using namespace orvo::widgets;

namespace {

TEST(PirroRemote, LegendsOfTheStoredLabels)
{
    // A trailing up, down, left or right turns into an arrow, while "center" stays a word. A label
    // that is just a bracketed code gives no legend, even with a doubled closing bracket, but the
    // unclosed "(1" keeps its digit.
    const struct {
        const char *label;
        const char *legend;
    } cases[] = {
        {" volume up", "VOLUME \u25B2"},
        {" bass down", "BASS \u25BC"},
        {" balance left", "BALANCE \u25C0"},
        {" balance right", "BALANCE \u25B6"},
        {" balance center", "BALANCE CENTER"},
        {" (41)", ""},
        {" (F9))", ""},
        {" (1)", ""},
        {"(1", "1"},
        {" 0-on/tog", "0-ON/TOG"},
        {" -60dB", "-60DB"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PirroLegend(QString::fromUtf8(c.label)), QString::fromUtf8(c.legend)) << c.label;
}

TEST(PirroRemote, EveryOverlayHasALabelForEachKey)
{
    // The labels are one comma-separated string. Splitting keeps empty parts, so a key without a
    // label still counts, and the size has to equal kPirroKeys. The lower-case "b" shows that the
    // letter's case does not matter.
    for (const char *overlay : {"A", "b", "C", "D", "E", "F", "I", "J", "K"})
        EXPECT_EQ(PirroOverlayLabels(QLatin1String(overlay)).split(QLatin1Char(',')).size(), kPirroKeys) << overlay;
    EXPECT_TRUE(PirroOverlayLabels(QStringLiteral("G")).isEmpty());
    EXPECT_TRUE(PirroOverlayLabels(QStringLiteral("AB")).isEmpty());
}

TEST(PirroRemote, TheAmplifiersFaceFramesItsInputs)
{
    PirroFace face;
    EXPECT_EQ(face.InputCaption(), QStringLiteral("INPUT"));
    const QStringList &l = face.Legends();
    ASSERT_EQ(l.size(), kPirroKeys);
    EXPECT_EQ(l.at(0), QStringLiteral("A"));
    // Legends are indexed from zero, five to a row, while keys are numbered from one. Index 5 is
    // thus key 6, the first of the second row, and index 13 is the fourth key of the third row.
    EXPECT_EQ(l.at(5), QStringLiteral("1"));
    EXPECT_EQ(l.at(13), QStringLiteral("8"));
    EXPECT_EQ(l.at(27), QStringLiteral("MUTE ON"));
    // Column 5 and the rows below the eighth carry codes only.
    for (int k = 4; k < kPirroKeys; k += 5)
        EXPECT_TRUE(l.at(k).isEmpty()) << k;
    for (int k = 40; k < kPirroKeys; ++k)
        EXPECT_TRUE(l.at(k).isEmpty()) << k;
    // An overlay without inputs has no such frame; one of unknown letter
    // prints nothing.
    face.SetOverlay(QStringLiteral("B"));
    EXPECT_TRUE(face.InputCaption().isEmpty());
    EXPECT_EQ(face.Legends().at(3), QStringLiteral("0-MOMENTARY"));
    face.SetOverlay(QStringLiteral("Z"));
    // An unknown overlay still yields kPirroKeys entries, all empty, so indexing by key stays
    // valid.
    EXPECT_EQ(face.Legends(), QStringList(kPirroKeys, QString()));
}

TEST(PirroRemote, CapsStandOnTheGridAndScaleWithTheFace)
{
    const QSize design(270, 430);
    // Caps are 52 pixels apart across and 38 down. Key 55 is in the fifth column of the eleventh
    // row: 16 + 4 * 52 = 224 and 15 + 10 * 38 = 395. On a face twice as wide only x doubles, to
    // 448.
    EXPECT_EQ(PirroKeyPlace(1, design), QPoint(16, 15));
    EXPECT_EQ(PirroKeyPlace(5, design), QPoint(224, 15));
    EXPECT_EQ(PirroKeyPlace(6, design), QPoint(16, 53));
    EXPECT_EQ(PirroKeyPlace(55, design), QPoint(224, 395));
    EXPECT_EQ(PirroKeyPlace(55, QSize(540, 430)), QPoint(448, 395));
    // No two caps overlap on the face.
    for (int a = 1; a <= kPirroKeys; ++a)
        for (int b = a + 1; b <= kPirroKeys; ++b)
            EXPECT_FALSE(QRect(PirroKeyPlace(a, design), PirroKeySize())
                             .intersects(QRect(PirroKeyPlace(b, design), PirroKeySize())))
                << a << " " << b;
}

TEST(PirroRemote, ACapShowsItsKeyTextAndItsMark)
{
    for (const pirrotest::KeyCode &c : pirrotest::kKeyCodes) {
        PirroKey key(c.key);
        EXPECT_EQ(key.accessibleName(), QLatin1String(c.text)) << c.key;
        EXPECT_TRUE(key.toolTip().contains(QLatin1String(c.text))) << c.key;
    }
    PirroKey key(18);
    key.SetLegend(QStringLiteral("VOLUME \u25B2"));
    // The tool tip joins the legend with the key's own text, here 70, in brackets.
    EXPECT_EQ(key.toolTip(), QStringLiteral("VOLUME \u25B2 (70)"));
    EXPECT_FALSE(key.IsMarked());
    // Taken before the mark is set, as the reference for both comparisons: the marked cap must
    // differ from it, and the unmarked one must match it pixel for pixel.
    const QImage plain = key.grab().toImage();
    key.SetMarked(true);
    EXPECT_TRUE(key.IsMarked());
    EXPECT_EQ(key.palette().color(QPalette::ButtonText), QColor(0, 0, 255));
    EXPECT_EQ(key.property("HighlightLevel").toInt(), 2);
    EXPECT_NE(key.grab().toImage(), plain) << "the mark shows";
    key.SetMarked(false);
    EXPECT_FALSE(key.IsMarked());
    EXPECT_EQ(key.grab().toImage(), plain);
}

} // namespace
