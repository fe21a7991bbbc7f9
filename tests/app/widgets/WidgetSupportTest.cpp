// The widgets' shared helpers: OLE colours, units and the stored settings.
#include "app/widgets/WidgetSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <functional>

using namespace orvo::widgets;

namespace {

TEST(OleColour, RgbValuesAreBlueGreenRed)
{
    // The lowest byte is red and the third is blue: 0x96FFFF has red 255, green 255 and blue 0x96,
    // which is 150.
    EXPECT_EQ(OleColor(0x96FFFF), QColor(255, 255, 150));
    EXPECT_EQ(OleColor(0x96FF96), QColor(150, 255, 150));
    EXPECT_EQ(OleColor(0xC00000), QColor(0, 0, 192));
    // The leading 02 is accepted but plays no part in the colour, and the conversion back on the
    // next line does not restore it.
    EXPECT_EQ(OleColor(0x02112233), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(ToOleColor(QColor(0x33, 0x22, 0x11)), 0x112233u);
}

TEST(OleColour, SystemColoursFollowThePalette)
{
    const QPalette p = QGuiApplication::palette();
    // QColor compares more than eight bits per channel. Passing the palette colour through rgb()
    // cuts it to eight, so that it can equal a converted one.
    auto role = [&](QPalette::ColorRole r) { return QColor(p.color(QPalette::Active, r).rgb()); };
    EXPECT_EQ(OleColor(0x8000000F), role(QPalette::Button));
    EXPECT_EQ(OleColor(0x80000010), role(QPalette::Dark));
    EXPECT_EQ(OleColor(0x80000012), role(QPalette::ButtonText));
    EXPECT_EQ(OleColor(0x80000014), role(QPalette::Light));
    EXPECT_EQ(OleColor(0x80000005), role(QPalette::Base));
    EXPECT_EQ(OleColor(SysColor(17)), QColor(128, 128, 128));
}

TEST(OleColour, UnknownIndexOrKindIsAnInvalidCall)
{
    // The first two carry the system colour bit with an index that has no colour; the other two
    // have a top byte that marks neither a plain colour nor a system one.
    for (std::uint32_t bad : {0x8000001Fu, 0x800000FFu, 0x01000005u, 0x40000000u}) {
        SCOPED_TRACE(bad);
        try {
            OleColor(bad);
            ADD_FAILURE() << "no error";
        } catch (const orvo::RuntimeError &e) {
            EXPECT_EQ(e.number(), orvo::err::InvalidCall);
        }
    }
}

TEST(Units, TwipsPixelsInchesHimetric)
{
    // A pixel is 15 twips: 405 / 15 is 27, and 22 / 15 is cut down to 1, not rounded up.
    EXPECT_EQ(Px(405), 27);
    EXPECT_EQ(Px(1080), 72);  // 72.0
    EXPECT_EQ(Px(22), 1);     // 1.47
    EXPECT_DOUBLE_EQ(PixelsToInches(96), 1.0);
    EXPECT_EQ(HimetricToTwips(PixelsToHimetric(27)), 405);
    // 2540 himetric units and 1440 twips both make one inch.
    EXPECT_EQ(HimetricToTwips(2540), 1440);
}

TEST(PropertyBag, KeysAreCaseBlindAndMissingOnesGiveTheDefault)
{
    PropertyBag bag;
    bag.Set("tabwide", 55);
    bag.Set("Caption", QString("x"));
    EXPECT_EQ(bag.Read<std::int32_t>("TABWIDE", 70), 55);
    EXPECT_EQ(bag.Read<std::int32_t>("TabHigh", 20), 20);
    EXPECT_EQ(bag.Read<QString>("CAPTION", QString()), "x");
    bag.Set("TABWIDE", 60); // same key, other case: replaced, not added
    // The replaced entry keeps its first spelling and its place in the order.
    EXPECT_EQ(bag.Keys(), (QStringList{"tabwide", "Caption"}));
    EXPECT_EQ(bag.Read<std::int32_t>("tabWide", 70), 60);
}

TEST(PropertyBag, WriteLeavesDefaultsOutAndKeepsOrder)
{
    PropertyBag bag;
    bag.Write<std::int32_t>("A", 1, 0);
    bag.Write<QString>("B", QString(), QString());
    bag.Write<bool>("C", true, false);
    EXPECT_EQ(bag.Keys(), (QStringList{"A", "C"}));
    // Writing a value equal to its default removes a key stored earlier, whatever its case, so no
    // stale value is left behind.
    bag.Write<std::int32_t>("a", 0, 0);
    EXPECT_EQ(bag.Keys(), (QStringList{"C"}));
}

TEST(PropertyBag, BadStoredValuesRaise)
{
    PropertyBag bag;
    bag.Set("n", QString("many"));
    bag.Set("big", 70000);
    bag.Set("pic", QImage(2, 2, QImage::Format_RGB32));
    struct Case {
        std::function<void()> read;
        std::int32_t number;
    };
    // The lambdas only capture the bag; the reads happen inside the try block below. 70000 exceeds
    // the 32767 a 16-bit number can hold, yet reads well as a 32-bit one afterwards.
    for (const Case &c : {Case{[&] { bag.Read<std::int32_t>("n", 0); }, orvo::err::TypeMismatch},
                          Case{[&] { bag.Read<std::int16_t>("big", 0); }, orvo::err::Overflow},
                          Case{[&] { bag.Read<std::int32_t>("pic", 0); }, orvo::err::TypeMismatch}}) {
        try {
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const orvo::RuntimeError &e) {
            EXPECT_EQ(e.number(), c.number);
        }
    }
    EXPECT_EQ(bag.Read<std::int32_t>("big", 0), 70000);
    EXPECT_EQ(bag.Read<QImage>("pic", QImage()).size(), QSize(2, 2));
}

TEST(ControlSite, RecordsMarkedKeysInOrder)
{
    ControlSite site;
    EXPECT_TRUE(site.UserMode());
    site.PropertyChanged("TABCOUNT");
    site.PropertyChanged("TABSELECTED");
    site.PropertyChanged("TABCOUNT");
    // A key marked twice is listed twice: the record is a sequence, not a set.
    EXPECT_EQ(site.Changed(), (QStringList{"TABCOUNT", "TABSELECTED", "TABCOUNT"}));
    site.ClearChanged();
    EXPECT_TRUE(site.Changed().isEmpty());
}

} // namespace
