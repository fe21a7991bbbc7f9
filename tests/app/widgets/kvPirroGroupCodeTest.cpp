// The group-code picker: the two digits against the code byte in the unit's
// bit order, changes reported only for the user's choice, the stored
// settings and the layout of the lists.
#include <algorithm>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>

#include "app/widgets/kvPirroGroupCode.h"
#include "platform/ui/Screen.h"
#include "tests/app/model/LogFixture.h"

using orvo::widgets::PropertyBag;

namespace {

// Each test gets a new picker, driven through its two lists as a user would. InitProperties is not
// called, so the tests see the state right after construction.
class GroupCodePicker : public listtest::LogTest {
protected:
    QString digits() const { return picker.List(0)->currentText() + picker.List(1)->currentText(); }
    // Moves the lists one after the other, so the picker passes through an intermediate code.
    // findText() gives -1 for a digit not in the list, which would clear the selection.
    void choose(const char *high, const char *low)
    {
        picker.List(0)->setCurrentIndex(picker.List(0)->findText(QLatin1String(high)));
        picker.List(1)->setCurrentIndex(picker.List(1)->findText(QLatin1String(low)));
    }

    kvPirroGroupCode picker;
};

// The names follow the order on screen: high is the first list's digit, although it comes from the
// low four bits of the code.
struct CodeDigits {
    std::uint8_t code;
    const char *high;
    const char *low;
};
// Within a digit the bits are not in plain order. Code 1 shows 8 in the first list, and the 8 in
// the low half of 168 shows 2, so 25 (0x19) gives 8 + 2 = A there, and its high half, 1, gives 8
// in the second list.
const CodeDigits kCodes[] = {{168, "2", "6"}, {25, "A", "8"}, {0, "0", "0"}, {255, "F", "F"},
                             {1, "8", "0"},   {64, "0", "1"}, {240, "0", "F"}, {15, "F", "0"}};

} // namespace

TEST_F(GroupCodePicker, WritingACodeShowsItsDigitsWithoutAnEvent)
{
    std::vector<std::uint8_t> changed;
    QObject::connect(&picker, &kvPirroGroupCode::GroupCodeChanged, [&](std::uint8_t c) { changed.push_back(c); });
    for (const auto &c : kCodes) {
        picker.SetGroupCode(c.code);
        EXPECT_EQ(digits(), QLatin1String(c.high) + QLatin1String(c.low)) << int(c.code);
        EXPECT_EQ(picker.GroupCode(), c.code);
    }
    EXPECT_TRUE(changed.empty());
    const QStringList &marked = picker.Site().Changed();
    // Each write marks the property once, though none sends a signal.
    ASSERT_EQ(marked.size(), std::ssize(kCodes));
    EXPECT_EQ(marked.front(), QStringLiteral("GroupCode"));
}

TEST_F(GroupCodePicker, ChoosingDigitsReportsTheCodeByte)
{
    for (const auto &c : kCodes) {
        // Starting at 0 or 255 makes sure at least one list has to move, or nothing would be
        // reported: for code 1 the first list goes from 0 to 8 while the second is already at 0.
        picker.SetGroupCode(c.code == 0 ? 255 : 0); // both lists start elsewhere
        std::vector<std::uint8_t> changed;
        auto link = QObject::connect(&picker, &kvPirroGroupCode::GroupCodeChanged,
                                     [&](std::uint8_t code) { changed.push_back(code); });
        choose(c.high, c.low);
        // The handler refers to a vector that ends with this round, while the picker lives on.
        QObject::disconnect(link);
        ASSERT_FALSE(changed.empty());
        // Only the last report counts: on the way from 0 to 168 the digits read 2 and 0 first,
        // which is code 8.
        EXPECT_EQ(changed.back(), c.code) << c.high << c.low;
        EXPECT_EQ(picker.GroupCode(), c.code);
    }
}

TEST_F(GroupCodePicker, AHostThatWritesTheCodeBackFromItsHandlerGetsNoSecondEvent)
{
    picker.SetGroupCode(168);
    int events = 0;
    QObject::connect(&picker, &kvPirroGroupCode::GroupCodeChanged, [&](std::uint8_t code) {
        ++events;
        // Choosing 7 turns 168 into 232 (0xE8), and the handler writes 23 (0x17). If that write
        // were reported, the handler would run again inside itself and flip the code back without
        // end.
        picker.SetGroupCode(static_cast<std::uint8_t>(code ^ 0xFF)); // changes both digits
    });
    picker.List(1)->setCurrentIndex(picker.List(1)->findText(QStringLiteral("7")));
    EXPECT_EQ(events, 1);
}

TEST_F(GroupCodePicker, ARestoredPickerShowsNoDigitsUntilItsCodeIsWritten)
{
    PropertyBag bag;
    bag.Write<int>(QStringLiteral("groupcode"), 25, 168); // host layouts keep names in lower case
    bag.Write<QString>(QStringLiteral("caption"), QStringLiteral("Zone Group Code"), QStringLiteral("Group Code"));
    kvPirroGroupCode restored;
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.GroupCode(), 25);
    EXPECT_EQ(restored.Caption(), QStringLiteral("Zone Group Code"));
    // Reading sets the code but leaves both lists without a selection; SetGroupCode is what moves
    // them.
    EXPECT_EQ(restored.List(0)->currentIndex(), -1);
    EXPECT_EQ(restored.List(1)->currentIndex(), -1);
    EXPECT_EQ(restored.findChild<QGroupBox *>(QStringLiteral("fraGroupCode"))->title(),
              QStringLiteral("Zone Group Code"));

    PropertyBag out;
    restored.WriteProperties(out);
    EXPECT_EQ(out.Read<int>(QStringLiteral("GroupCode"), 0), 25);
    // Defaults are not written.
    kvPirroGroupCode fresh;
    fresh.InitProperties();
    PropertyBag empty;
    fresh.WriteProperties(empty);
    EXPECT_TRUE(empty.Keys().isEmpty());
    EXPECT_EQ(fresh.GroupCode(), 168);
    EXPECT_EQ(fresh.Caption(), QStringLiteral("Group Code"));
}

TEST_F(GroupCodePicker, ABadStoredCodeIsLoggedAndTheCaptionStillRestored)
{
    PropertyBag bag;
    // 300 does not fit a byte and must not wrap to 44; the code stays at 168.
    bag.Write<int>(QStringLiteral("GroupCode"), 300, 168);
    bag.Write<QString>(QStringLiteral("Caption"), QStringLiteral("Codes"), QStringLiteral("Group Code"));
    picker.ReadProperties(bag);
    EXPECT_EQ(picker.GroupCode(), 168);
    EXPECT_EQ(picker.Caption(), QStringLiteral("Codes"));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.kvPirroGroupCode.UserControl_ReadProperties")));
}

TEST_F(GroupCodePicker, ListsAreCentredOneAboveTheOtherInsideTheFrame)
{
    using orvo::platform::twipsToPixels;
    // A caption drawn above the border pushes the lists below it; without
    // one they stand at their own place.
    for (const QString caption : {QStringLiteral("Group Code"), QString()}) {
        SCOPED_TRACE(caption.toStdString());
        picker.SetCaption(caption);
        picker.resize(twipsToPixels(1800), twipsToPixels(1200));
        picker.show();
        // Qt holds back the resize event of a hidden widget, so a new height after show() makes
        // sure the layout runs on a visible one.
        picker.resize(twipsToPixels(1800), twipsToPixels(1300));
        const QComboBox *top = picker.List(0);
        const QComboBox *bottom = picker.List(1);
        const auto *frame = picker.findChild<QGroupBox *>(QStringLiteral("fraGroupCode"));
        EXPECT_EQ(frame->geometry(), picker.rect());
        const QRect inside = frame->contentsRect();
        EXPECT_EQ(top->width(), twipsToPixels(735));
        EXPECT_EQ(top->x(), twipsToPixels((1800 - 735) / 2));
        EXPECT_EQ(top->y(), std::max(twipsToPixels(200), inside.top()));
        EXPECT_TRUE(inside.contains(top->geometry())) << "not on the frame's border";
        EXPECT_EQ(bottom->x(), top->x());
        EXPECT_EQ(bottom->y(), top->y() + top->height() + twipsToPixels(150));
        EXPECT_EQ(top->count(), 16);
        EXPECT_EQ(top->itemText(10), QStringLiteral("A"));
    }
    // A host lower than the lists' places: the gap gives way first.
    picker.SetCaption(QStringLiteral("Zone Group Code"));
    picker.resize(twipsToPixels(4710), twipsToPixels(1035));
    const QRect inside = picker.findChild<QGroupBox *>(QStringLiteral("fraGroupCode"))->contentsRect();
    EXPECT_TRUE(inside.contains(picker.List(0)->geometry()));
    EXPECT_TRUE(inside.contains(picker.List(1)->geometry()));
    // bottom() is the last row inside the upper list, so the lists may touch but not overlap.
    EXPECT_GT(picker.List(1)->y(), picker.List(0)->geometry().bottom());
}
