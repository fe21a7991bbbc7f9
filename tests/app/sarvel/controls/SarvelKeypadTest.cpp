// The eight-zone keypad picture: which key is active and which id it
// reports in each tier, the current source and its icon, retyping an icon
// in place, the balloon text and the layout at other sizes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/app/sarvel/controls/UserInput.h"
#include "app/model/CBitmap.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/widgets/kvBtnKey.h"

namespace {

using orvo::model::CBitmap;
using orvo::sarvel::kvSarvelKeypad;
using namespace sarveltest;

class Keypad : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&pad, &kvSarvelKeypad::KeySelected, [this](std::int32_t id) { events.push_back("K" + std::to_string(id)); });
        QObject::connect(&pad, &kvSarvelKeypad::KeyContextMnu,
                         [this](std::int32_t id) { events.push_back("M" + std::to_string(id)); });
        QObject::connect(&pad, &kvSarvelKeypad::SourceChange,
                         [this](std::int32_t s) { events.push_back("S" + std::to_string(s)); });
        QObject::connect(&pad, &kvSarvelKeypad::NewSourceIcon,
                         [this](std::int32_t s, const ByteArray &data, bool &cancel) {
                             // The cancel argument is a reference, and the keypad acts on it once
                             // the signal returns. Setting it from refuse here lets a case play a
                             // host that accepts or turns down the new icon, while offered keeps
                             // the bytes for comparison.
                             events.push_back("I" + std::to_string(s));
                             offered = data;
                             cancel = refuse;
                         });
        // Loading comes after the connections because it raises KeySelected itself. A case that
        // does not test that start-up "K1" has to call take() before its own steps.
        pad.ReadProperties({});
        // Qt reports a child as visible only when its window is shown, so without this the
        // isVisible() checks on the text box could not succeed.
        pad.show();
    }
    // A release of the mouse button over key k.
    void release(std::int32_t k, Qt::MouseButton button)
    {
        mouse(const_cast<QWidget *>(static_cast<const QWidget *>(pad.btnKey(k)->imgKey())),
              QEvent::MouseButtonRelease, button);
    }
    std::vector<std::string> take()
    {
        // Handing out a copy and emptying the list means that an expectation sees just what was
        // raised since the last take(). A forgotten call leaves older events in front of the
        // expected ones.
        auto out = events;
        events.clear();
        return out;
    }
    // Makes the expected icon with the same text-box class that the keypad uses for editing, so
    // that icons can be compared byte for byte through FileData(). A failed conversion is reported
    // here.
    static std::shared_ptr<CBitmap> iconOf(const QString &text)
    {
        orvo::sarvel::kvSarvelIconTxt box;
        box.setText(text);
        auto b = std::make_shared<CBitmap>();
        EXPECT_TRUE(b->GetBmpFromData(box.GetBitmapData()));
        return b;
    }

    kvSarvelKeypad pad;
    std::vector<std::string> events;
    ByteArray offered;
    bool refuse = false;
};

using Events = std::vector<std::string>;

TEST_F(Keypad, LoadingSelectsKeyOneAndShowsDefaultIcons)
{
    EXPECT_EQ(take(), Events{"K1"});
    EXPECT_EQ(pad.ActiveKey(), 1);
    EXPECT_EQ(pad.CurrentSource(), 1);
    EXPECT_TRUE(pad.Stretch());
    for (int n = 1; n <= 8; ++n) {
        // Inversion is how the current source is shown, so right after loading it must hold for
        // source 1 and for no other.
        EXPECT_EQ(pad.IsSourceInverted(n), n == 1) << n;
        const auto icon = pad.SourceIcon(n);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->FileData(), iconOf(QStringLiteral("SRC%1").arg(n))->FileData()) << n;
    }
    EXPECT_FALSE(pad.txtSarvelIcon()->isVisible());
}

// Ids 1 to 20 stand for the keys in tier 1 and 33 to 52 for the same keys in tier 2, so the key is
// the id less 32: 52 gives key 20. Ids in the gap or past the ends, such as 21, 32 and 53, are
// ignored and key 7 stays. The tier itself does not follow the id, which is why 33 reports "K1"
// and not "K33".
TEST_F(Keypad, ActiveIdSelectsTheKeyOfEitherTier)
{
    take();
    const struct {
        int id, key;
        Events raised;
    } cases[] = {
        {33, 1, {"K1"}}, {52, 20, {"K20"}}, {7, 7, {"K7"}}, {0, 7, {}}, {21, 7, {}}, {32, 7, {}}, {53, 7, {}}, {-1, 7, {}},
    };
    for (const auto &c : cases) {
        pad.SetActiveID(c.id);
        EXPECT_EQ(pad.ActiveKey(), c.key) << c.id;
        EXPECT_EQ(take(), c.raised) << c.id;
    }
    pad.SetActiveKey(7);
    EXPECT_EQ(take(), Events{"K7"}) << "the active key again reports again";
}

TEST_F(Keypad, TierFlagShowsAndReportsTheOtherTier)
{
    pad.SetActiveKey(5);
    take();
    pad.SetTierFlag(true);
    // The tier change reports the same key under its other id, 5 + 32 = 37, although no key was
    // pressed.
    EXPECT_EQ(take(), Events{"K37"});
    EXPECT_EQ(pad.ActiveID(), 37);
    EXPECT_EQ(pad.btnKey(5)->imgKey()->Picture(), pad.btnKey(5)->Tier2Picture());
    EXPECT_EQ(pad.btnKey(1)->imgKey()->Picture(), pad.btnKey(1)->InactivePicture());
    pad.SetTierFlag(true);
    // Assigning the flag the value it already has must not report the key a second time.
    EXPECT_TRUE(take().empty());
    pad.SetTierFlag(false);
    EXPECT_EQ(take(), Events{"K5"});
    EXPECT_EQ(pad.btnKey(5)->imgKey()->Picture(), pad.btnKey(5)->Tier1Picture());
}

TEST_F(Keypad, ReleasesSelectSourcesKeysAndMenus)
{
    // Starting from source 2 makes the move to source 5 visible both as an event and as a change
    // of inversion.
    pad.SetCurrentSource(2);
    take();
    release(7, Qt::LeftButton);
    // Keys 3 to 10 carry the sources, numbered two lower, so key 7 is source 5. The source is
    // reported before the key.
    EXPECT_EQ(take(), (Events{"S5", "K7"}));
    EXPECT_TRUE(pad.IsSourceInverted(5));
    EXPECT_FALSE(pad.IsSourceInverted(2));
    release(7, Qt::LeftButton);
    EXPECT_TRUE(take().empty()) << "the active key: nothing";
    release(7, Qt::RightButton);
    // The right button on the active key asks for its menu without selecting it again.
    EXPECT_EQ(take(), Events{"M7"});
    pad.SetTierFlag(true);
    take();
    release(12, Qt::RightButton);
    // On another key the right button first selects and then asks for the menu, both with the tier
    // 2 id 12 + 32 = 44. Key 12 carries no source, so no "S" appears and source 5 stays current.
    EXPECT_EQ(take(), (Events{"K44", "M44"}));
    release(3, Qt::MiddleButton);
    // The middle button selects as the left one does. Key 3 gives source 1 and, in tier 2, id 35.
    EXPECT_EQ(take(), (Events{"S1", "K35"}));
}

TEST_F(Keypad, ClickOnAnIconIsAReleaseOnItsSourceKey)
{
    take();
    click(pad.imgSource(8));
    // Source 8 lies on key 10, and a click on its icon must give the same two events as a release
    // on that key.
    EXPECT_EQ(take(), (Events{"S8", "K10"}));
    EXPECT_EQ(pad.ActiveKey(), 10);
}

TEST_F(Keypad, BalloonNamesTheSourceUnderThePointer)
{
    // Starts at a value no text length can have, so the 8 below must have been written by the
    // call. "Source 2" has eight characters.
    std::int16_t length = -1;
    hover(const_cast<QWidget *>(static_cast<const QWidget *>(pad.btnKey(4)->imgKey())));
    EXPECT_EQ(pad.BalloonText(), QStringLiteral("Source 2"));
    pad.blnSources_ShowPopup(length);
    EXPECT_EQ(length, 8);
    hover(const_cast<QWidget *>(static_cast<const QWidget *>(pad.btnKey(1)->imgKey())));
    EXPECT_TRUE(pad.BalloonText().isEmpty());
    hover(const_cast<QWidget *>(static_cast<const QWidget *>(pad.btnKey(10)->imgKey())));
    EXPECT_EQ(pad.BalloonText(), QStringLiteral("Source 8"));
    // The pointer goes from a source key to the background picture. The length must fall to 0, or
    // the balloon would keep naming source 8.
    hover(const_cast<QWidget *>(static_cast<const QWidget *>(pad.imgKeypad()->imgKey())));
    pad.blnSources_ShowPopup(length);
    EXPECT_EQ(length, 0);
}

TEST_F(Keypad, RetypedIconGoesToTheCurrentSourceUnlessTheHostRefuses)
{
    take();
    doubleClick(pad.imgSource(3));
    // A double click also selects the source and its key before the box opens, so the typed icon
    // goes to the icon that was clicked.
    EXPECT_EQ(take(), (Events{"S3", "K5"}));
    auto *box = pad.txtSarvelIcon();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->Enabled());
    EXPECT_TRUE(box->text().isEmpty());
    typeText(box->txtIcon(), QStringLiteral("dvd"));
    pressKey(box->txtIcon(), Qt::Key_Return);
    EXPECT_EQ(take(), Events{"I3"});
    EXPECT_FALSE(box->isVisible());
    // The typed "dvd" is expected as the icon of "DVD", so the box turns input into capitals. The
    // host is offered the same bytes that are stored afterwards.
    const auto dvd = iconOf(QStringLiteral("DVD"));
    EXPECT_EQ(offered, dvd->FileData());
    EXPECT_EQ(pad.SourceIcon(3)->FileData(), dvd->FileData());
    EXPECT_TRUE(pad.IsSourceInverted(3));

    refuse = true;
    doubleClick(pad.imgSource(3));
    typeText(box->txtIcon(), QStringLiteral("tv"));
    pressKey(box->txtIcon(), Qt::Key_Return);
    // Source 3 and key 5 are already current, so this double click adds no "S" or "K" event.
    EXPECT_EQ(take(), Events{"I3"});
    EXPECT_EQ(pad.SourceIcon(3)->FileData(), dvd->FileData()) << "refused: the old icon stays";

    doubleClick(pad.imgSource(3));
    pressKey(box->txtIcon(), Qt::Key_Return);
    EXPECT_TRUE(take().empty()) << "Enter on nothing ends editing without an icon";
    EXPECT_FALSE(box->isVisible());
}

TEST_F(Keypad, TextBoxIsCentredOnTheIcon)
{
    doubleClick(pad.imgSource(1));
    const QRectF box = pad.ChildTwips(0);
    // The icon of source 1 is at 1035, 930 and measures 495 by 150 at 4320 twips, so its centre is
    // 1282.5, 1005. A box of 705 by 285 around it starts at 930 and at 862.5, which is rounded to
    // 863.
    EXPECT_EQ(box, QRectF(930, 863, 705, 285));
    release(2, Qt::LeftButton);
    EXPECT_FALSE(pad.txtSarvelIcon()->isVisible()) << "any key release ends editing";
}

TEST_F(Keypad, SourceIconsAreCopiesBothWays)
{
    EXPECT_FALSE(pad.SourceIcon(0));
    EXPECT_FALSE(pad.SourceIcon(9));
    const ByteArray before = pad.SourceIcon(1)->FileData();
    CBitmap tall;
    ByteArray tenRows = iconOf(QStringLiteral("X"))->FileData();
    // Height and file length are changed together, at bytes 22 and 2 of the BMP header, so that
    // the file still loads as a bitmap. The assertion on loading proves that the keypad, not the
    // parser, turns the ten-row icon down.
    tenRows[22] = 10; // height
    tenRows.resize(102, 0xFF);
    tenRows[2] = 102;
    ASSERT_TRUE(tall.GetBmpFromData(tenRows));
    pad.SetSourceIcon(1, std::make_shared<CBitmap>(tall));
    EXPECT_EQ(pad.SourceIcon(1)->FileData(), before) << "not an eight-zone icon";
    auto mine = pad.SourceIcon(2);
    mine->GetBmpFromData(iconOf(QStringLiteral("ZZ"))->FileData());
    // Redrawing the returned bitmap must not reach the keypad. A host has to hand it back through
    // SetSourceIcon for the change to count.
    EXPECT_NE(pad.SourceIcon(2)->FileData(), mine->FileData());
    pad.SetSourceIcon(2, mine);
    EXPECT_EQ(pad.SourceIcon(2)->FileData(), mine->FileData());
    EXPECT_FALSE(pad.IsSourceInverted(2));
}

TEST_F(Keypad, LayoutScalesTheTablesAndStaysSquare)
{
    // A wide size becomes a square of 8640, twice the natural 4320, so the table entries double:
    // key 1 goes from 3105, 2325, 690, 405 to 6210, 4650, 1380, 810. Child 0 is the text box, the
    // keys follow from 1 and the source icons from 21.
    pad.SetSizeTwips(8640, 4320);
    EXPECT_EQ(pad.WidthTwips(), 8640);
    EXPECT_EQ(pad.HeightTwips(), 8640);
    EXPECT_EQ(pad.ChildTwips(1), QRectF(6210, 4650, 1380, 810));
    EXPECT_EQ(pad.ChildTwips(20 + 8), QRectF(5640, 2580, 990, 300));
    pad.SetStretch(false);
    EXPECT_EQ(pad.WidthTwips(), 4320);
    EXPECT_EQ(pad.HeightTwips(), 4320);
    EXPECT_EQ(pad.ChildTwips(1), QRectF(3105, 2325, 690, 405));
    EXPECT_EQ(pad.ChildTwips(20 + 1), QRectF(1035, 930, 495, 150));
    EXPECT_FALSE(pad.btnKey(1)->Stretch());
    // Gives one key a setting of its own. Assigning the keypad the value it already holds must not
    // pass down to the keys again and overwrite it.
    pad.btnKey(1)->SetStretch(true);
    pad.SetStretch(false);
    EXPECT_TRUE(pad.btnKey(1)->Stretch()) << "an equal value changes nothing";
}

TEST_F(Keypad, OutOfRangeSettingsStayWithoutAHighlight)
{
    take();
    // Unlike SetActiveID, which ignores an unknown id, this setter keeps the number 25. No key
    // matches it, so nothing is reported and key 1 loses its highlight.
    pad.SetActiveKey(25);
    EXPECT_EQ(pad.ActiveKey(), 25);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(pad.btnKey(1)->imgKey()->Picture(), pad.btnKey(1)->InactivePicture());
    pad.SetCurrentSource(9);
    EXPECT_EQ(pad.CurrentSource(), 9);
    for (int n = 1; n <= 8; ++n)
        EXPECT_FALSE(pad.IsSourceInverted(n));
    // Leaving an out-of-range source must work too: there is no old icon to turn back, yet the new
    // one is inverted.
    pad.SetCurrentSource(4);
    EXPECT_TRUE(pad.IsSourceInverted(4));
}

TEST_F(Keypad, DefaultsAreNotStoredAndDesignModeRaisesNothing)
{
    orvo::widgets::PropertyBag bag;
    pad.WriteProperties(bag);
    EXPECT_TRUE(bag.Keys().isEmpty());
    pad.SetActiveKey(6);
    pad.WriteProperties(bag);
    kvSarvelKeypad designed;
    // User mode has to be off before the properties are read, since reading them at run time
    // reports the active key, as SetUp shows with "K1".
    designed.Site().SetUserMode(false);
    int raised = 0;
    QObject::connect(&designed, &kvSarvelKeypad::KeySelected, [&](std::int32_t) { ++raised; });
    designed.ReadProperties(bag);
    EXPECT_EQ(designed.ActiveKey(), 6);
    EXPECT_EQ(raised, 0);
}

} // namespace
