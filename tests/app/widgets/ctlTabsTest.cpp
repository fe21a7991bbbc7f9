// The tab strip: its counts and selection with their events, captions,
// stored settings, the drawing of each style, and the mouse and keys.
#include "WidgetFixture.h"

#include "app/widgets/ctlTabs.h"

#include <QGuiApplication>

#include <utility>

using orvo::widgets::OleColor;
using orvo::widgets::PropertyBag;
using orvo::widgets::SysColor;

namespace widgettest {
namespace {

using Click = std::pair<short, short>;
using Rect = ctlTabs::TabRect;

// Red sits in the low byte. Each colour goes to a different part of the strip, so a single pixel
// tells which part was drawn there.
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0x000000,
                        kYellow = 0x00FFFF;

// Records the TabClick events of one strip as pairs of old and new tab. Tests usually call plain()
// first, which gives known colours and geometry, then compare clicks, the keys marked on the site,
// the hit rectangles or single pixels of the drawn surface.
class TabStrip : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The signal passes its numbers by reference, so a handler can write to them; this one
        // copies them. The strip is already built by now, so events from its constructor would not
        // be recorded.
        QObject::connect(&strip, &ctlTabs::TabClick, [this](short &oldTab, short &newTab) {
            clicks.emplace_back(oldTab, newTab);
        });
    }
    // A strip of n tabs with empty captions (10 pixels wide each), plain
    // colours and a fixed size.
    void plain(short n, int width = 300, int height = 200)
    {
        strip.resize(width, height);
        strip.Site().SetAmbientBackColor(kBlue);
        strip.SetTabColor(kRed);
        strip.SetTabColorActive(kGreen);
        strip.SetTextColor(kBlack);
        strip.SetTextColorActive(kYellow);
        strip.SetTabsWidth(50);
        strip.SetTabsHeight(20);
        strip.SetTabs(n);
        for (short i = 1; i <= n; ++i)
            strip.SetCaption(i, QString());
        strip.SetSelectedTab(1);
        // The setup itself raises TabClick and marks keys. Both records are emptied last, so a
        // test sees only what it causes.
        clicks.clear();
        strip.Site().ClearChanged();
    }
    QColor at(int x, int y) const { return strip.Surface().pixelColor(x, y); }

    ctlTabs strip;
    std::vector<Click> clicks;
};

TEST_F(TabStrip, ANewStripHasTwoNumberedTabsAndDrawsNothingYet)
{
    EXPECT_EQ(strip.Tabs(), 2);
    EXPECT_EQ(strip.SelectedTab(), 1);
    EXPECT_EQ(strip.Caption(1), "Tab 1");
    EXPECT_EQ(strip.Caption(2), "Tab 2");
    EXPECT_EQ(strip.Style(), 0);
    EXPECT_EQ(strip.CaptionAlignment(), 4);
    EXPECT_EQ(strip.TabsWidth(), 70);
    EXPECT_EQ(strip.TabsHeight(), 20);
    EXPECT_FALSE(strip.UseFocusRect());
    EXPECT_EQ(strip.TabColor(), 0x80000010u);
    EXPECT_EQ(strip.TabColorActive(), 0x8000000Fu);
    EXPECT_EQ(strip.TextColor(), 0x80000014u);
    EXPECT_EQ(strip.TextColorActive(), 0x80000012u);
    EXPECT_EQ(strip.ScaleMode(), 1);
    EXPECT_NE(strip.Hdc(), 0);
    // The second strip is a temporary that still exists during the comparison, so two live strips
    // must have different handles.
    EXPECT_NE(strip.Hdc(), ctlTabs().Hdc());
    // Both fonts copy the strip's own; the active one has Bold inverted.
    EXPECT_EQ(strip.TabFont()->Name(), strip.OwnFont()->Name());
    EXPECT_EQ(strip.TabFont()->Bold(), strip.OwnFont()->Bold());
    EXPECT_EQ(strip.TabFontActive()->Bold(), !strip.OwnFont()->Bold());
    // This compares the objects, not their attributes: the tabs' font has to be a separate one, or
    // changing it would alter the strip's own.
    EXPECT_NE(strip.TabFont(), strip.OwnFont());
    EXPECT_TRUE(strip.Surface().isNull());
    EXPECT_TRUE(clicks.empty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(TabStrip, TabCountIgnoresValuesBelowOneAndMovesALostSelection)
{
    struct Case {
        short count, selected, set;
        short wantCount, wantSelected;
        std::vector<Click> clicks;
        QStringList marks;
    };
    // Counts below one are dropped without a mark or an event. Going from five tabs to three with
    // tab 5 selected moves the selection to 3 and raises (5, 3), with TABCOUNT marked before
    // TABSELECTED. A selection of 3 still exists afterwards, so it raises nothing.
    for (const Case &c : {Case{2, 1, 0, 2, 1, {}, {}},
                          Case{2, 2, -3, 2, 2, {}, {}},
                          Case{5, 5, 3, 3, 3, {{5, 3}}, {"TABCOUNT", "TABSELECTED"}},
                          Case{5, 2, 3, 3, 2, {}, {"TABCOUNT"}},
                          Case{5, 3, 3, 3, 3, {}, {"TABCOUNT"}},
                          Case{2, 2, 9, 9, 2, {}, {"TABCOUNT"}}}) {
        SCOPED_TRACE(testing::Message() << c.count << " tabs, tab " << c.selected << ", set " << c.set);
        plain(c.count);
        strip.SetSelectedTab(c.selected);
        clicks.clear();
        strip.Site().ClearChanged();
        strip.SetTabs(c.set);
        EXPECT_EQ(strip.Tabs(), c.wantCount);
        EXPECT_EQ(strip.SelectedTab(), c.wantSelected);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(strip.Site().Changed(), c.marks);
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(TabStrip, GrowingKeepsCaptionsAndAddsEmptyOnes)
{
    strip.resize(400, 100);
    strip.SetTabs(5);
    for (short i = 1; i <= 5; ++i)
        strip.SetCaption(i, QString("C%1").arg(i));
    strip.SetTabs(3);
    // Tabs 4 and 5 had captions before the strip shrank to three. They come back empty, so
    // shrinking discards the captions and does not just hide them.
    strip.SetTabs(7);
    EXPECT_EQ(strip.Caption(3), "C3");
    for (short i = 4; i <= 7; ++i) {
        EXPECT_EQ(strip.Caption(i), "") << i;
        // An empty caption gives a tab 10 pixels wide, inset by one.
        const Rect r = strip.HitRect(i);
        EXPECT_EQ(r.Right - r.Left, 8) << i;
    }
    // The gap is 2 because both neighbours are unselected and each is inset by one pixel. Next to
    // the selected tab it would be 1.
    EXPECT_EQ(strip.HitRect(5).Left, strip.HitRect(4).Right + 2);
}

TEST_F(TabStrip, SelectedTabIsClampedAndAlwaysRaisesTabClick)
{
    plain(9);
    struct Case {
        short from, set, want;
    };
    // The columns are the tab to start from, the number set and the tab expected. Setting 99 of
    // nine tabs selects 9, and 0 or -5 selects 1. Setting 4 while 4 is selected still raises (4,
    // 4) and marks the key.
    for (const Case &c : {Case{1, 0, 1}, Case{3, 99, 9}, Case{4, 4, 4}, Case{2, -5, 1}, Case{1, 9, 9}, Case{9, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " set " << c.set);
        strip.SetSelectedTab(c.from);
        clicks.clear();
        strip.Site().ClearChanged();
        strip.SetSelectedTab(c.set);
        EXPECT_EQ(strip.SelectedTab(), c.want);
        EXPECT_EQ(clicks, (std::vector<Click>{{c.from, c.want}}));
        EXPECT_EQ(strip.Site().Changed(), QStringList{"TABSELECTED"});
        // The selected tab is the one drawn in full.
        const Rect r = strip.HitRect(c.want);
        // A selected tab is one pixel higher than the tab height of 20; an unselected one measures
        // 19 because of its inset.
        EXPECT_EQ(r.Bottom - r.Top, 21);
    }
}

TEST_F(TabStrip, TheEventFollowsTheRedrawAndWritesOfHandlersAreNotTakenBack)
{
    plain(3);
    QColor seen;
    // Connected after the fixture's own handler and so called after it. It looks at tab 1 while
    // the event is being raised: red there means that the tab is already drawn as unselected. Its
    // write to newTab must not change the selection.
    QObject::connect(&strip, &ctlTabs::TabClick, [&](short &, short &newTab) {
        seen = at(5, 10); // tab 1, redrawn by now
        newTab = 1;
    });
    strip.SetSelectedTab(3);
    EXPECT_EQ(seen, OleColor(kRed));
    EXPECT_EQ(strip.SelectedTab(), 3);
}

TEST_F(TabStrip, CaptionsCountFromOneAndOutOfRangeIsLogged)
{
    strip.resize(200, 50);
    strip.SetCaption(1, "A");
    strip.SetCaption(2, "B");
    EXPECT_EQ(strip.Caption(1), "A");
    EXPECT_EQ(strip.Caption(2), "B");
    strip.Site().ClearChanged();
    EXPECT_EQ(strip.Caption(0), "");
    EXPECT_EQ(strip.Caption(3), "");
    strip.SetCaption(3, "X");
    EXPECT_EQ(strip.Caption(1), "A");
    EXPECT_EQ(strip.Caption(2), "B");
    // The refused caption still marks its key, although no such tab exists.
    EXPECT_EQ(strip.Site().Changed(), QStringList{"TABCAPTION3"});
    const LogEntry range{"OrvoTovrin.ctlTabs", "OrvoTovrin.ctlTabs.Caption", 9};
    // Two reads and one write out of range give three equal entries; reading and writing log under
    // the same procedure name.
    EXPECT_EQ(logged(), (std::vector<LogEntry>{range, range, range}));
}

TEST_F(TabStrip, StyleAndAlignmentRefuseValuesOutOfRangeSilently)
{
    plain(2);
    const QImage before = strip.Surface();
    strip.SetStyle(8);
    strip.SetStyle(-1);
    strip.SetCaptionAlignment(9);
    strip.SetCaptionAlignment(-1);
    EXPECT_EQ(strip.Style(), 0);
    EXPECT_EQ(strip.CaptionAlignment(), 4);
    EXPECT_TRUE(strip.Site().Changed().isEmpty());
    // QImage copies share their pixels until one of them is changed. The same address therefore
    // means that the strip has not painted since the copy was taken, which comparing pixels could
    // not show.
    EXPECT_EQ(strip.Surface().constBits(), before.constBits()); // not drawn again
    strip.SetStyle(7);
    strip.SetCaptionAlignment(0);
    EXPECT_EQ(strip.Style(), 7);
    EXPECT_EQ(strip.CaptionAlignment(), 0);
    EXPECT_EQ(strip.Site().Changed(), (QStringList{"TABSTYLE", "CAPTIONSTYLE"}));
    EXPECT_TRUE(logged().empty());
}

TEST_F(TabStrip, EveryLetMarksItsKey)
{
    plain(2);
    strip.SetTextColor(1);
    strip.SetTextColorActive(2);
    strip.SetTabColor(3);
    strip.SetTabColorActive(4);
    // Handing the strip its own font back must work and still marks the key, though nothing
    // changes.
    strip.SetTabFont(*strip.TabFont());
    strip.SetTabFontActive(*strip.TabFontActive());
    strip.SetCaption(2, "x");
    // A negative width is kept as given, unlike a tab count below one.
    strip.SetTabsWidth(-4);
    strip.SetTabsHeight(30);
    strip.SetUseFocusRect(true);
    EXPECT_EQ(strip.Site().Changed(),
              (QStringList{"TEXTCOLOR", "TEXTCOLORACTIVE", "TABCOLOR", "TABCOLORACTIVE", "TABFONT", "TABFONTACTIVE",
                           "TABCAPTION2", "TABWIDE", "TABHIGH", "FOCUSRECT"}));
    EXPECT_EQ(strip.TabsWidth(), -4);
}

TEST_F(TabStrip, AssigningAFontCopiesItsAttributesWeightLast)
{
    orvo::widgets::StdFont f;
    f.SetName("DejaVu Serif");
    f.SetSize(12);
    f.SetItalic(true);
    f.SetUnderline(true);
    f.SetStrikethrough(true);
    f.SetCharset(2);
    f.SetWeight(900);
    const auto held = strip.TabFont();
    strip.SetTabFont(f);
    // Holders of the font object see the change, because assignment fills the existing object
    // instead of replacing it.
    EXPECT_EQ(strip.TabFont(), held); // the same object, changed
    EXPECT_EQ(*held, f);
    orvo::widgets::StdFont target;
    target.SetWeight(100);
    orvo::widgets::StdFont boldLight = f;
    // 650 counts as bold without being the usual bold weight of 700. Copying only the bold flag,
    // or copying it after the weight, could not be relied on to deliver 650.
    boldLight.SetWeight(650); // bold, yet not 700
    ctlTabs::AssignFont(target, boldLight);
    EXPECT_EQ(target.Weight(), 650);
    EXPECT_TRUE(target.Bold());
    strip.SetTabFontActive(f);
    EXPECT_EQ(*strip.TabFontActive(), f);
    EXPECT_NE(strip.TabFontActive(), strip.TabFont());
}

// ---- Drawing

TEST_F(TabStrip, EachStylePlacesItsTabs)
{
    // 300 x 200 pixels, tabs 50 x 20, three tabs of empty captions.
    struct Case {
        std::int32_t style;
        std::vector<QPoint> corners; // Left, Top of tabs 1 to 3
    };
    // Style 0 steps by the caption width of 10, the other horizontal styles by the tab width of
    // 50, the vertical ones by the height of 20. Positions counted from the right or bottom edge
    // leave one pixel: 300 - 1 - 3 * 50 = 149 for style 1 and 200 - 1 - 3 * 20 = 139 for style 6.
    for (const Case &c : {Case{0, {{0, 0}, {10, 0}, {20, 0}}},
                          Case{1, {{149, 0}, {199, 0}, {249, 0}}},
                          Case{2, {{0, 179}, {50, 179}, {100, 179}}},
                          Case{3, {{149, 179}, {199, 179}, {249, 179}}},
                          Case{4, {{0, 0}, {0, 20}, {0, 40}}},
                          Case{5, {{249, 0}, {249, 20}, {249, 40}}},
                          Case{6, {{0, 139}, {0, 159}, {0, 179}}},
                          Case{7, {{249, 139}, {249, 159}, {249, 179}}}}) {
        SCOPED_TRACE(c.style);
        plain(3);
        strip.SetStyle(c.style);
        for (short i = 1; i <= 3; ++i) {
            const QPoint p = c.corners[static_cast<std::size_t>(i - 1)];
            // Tab 1 is selected: its full rectangle; the others inset by one.
            const int in = i == 1 ? 0 : 1;
            // For tab 2 in style 0 this gives (11, 1) to (19, 20), where the full rectangle would
            // be (10, 0) to (20, 21).
            EXPECT_EQ(strip.HitRect(i), (Rect{p.x() + in, p.y() + in, p.x() + 10 - in, p.y() + 21 - in})) << i;
        }
    }
}

TEST_F(TabStrip, TheSelectedTabJoinsTheBodyInTheActiveColour)
{
    plain(3);
    strip.SetSelectedTab(2);
    // The body and the selected tab use these two for their edges; the unselected tab checked at
    // the end has its own pair, 22 and 21.
    const QColor light = OleColor(SysColor(20)), dark = OleColor(SysColor(16));
    EXPECT_EQ(at(150, 100), OleColor(kGreen));  // body
    EXPECT_EQ(at(200, 5), OleColor(kBlue));     // beside the tabs: the container's colour
    EXPECT_EQ(at(0, 100), light);               // body's left edge
    EXPECT_EQ(at(150, 199), dark);              // body's bottom edge
    EXPECT_EQ(at(299, 100), dark);              // body's right edge
    EXPECT_EQ(at(5, 10), OleColor(kRed));       // tab 1, unselected
    EXPECT_EQ(at(15, 10), OleColor(kGreen));    // tab 2, selected
    EXPECT_EQ(at(10, 10), light);               // its left edge
    EXPECT_EQ(at(15, 20), OleColor(kGreen));    // it covers the body's edge line
    EXPECT_EQ(at(5, 20), light);                // which stays in view under tab 1
    EXPECT_EQ(at(0, 5), OleColor(kBlue));       // tab 1's one-pixel inset
    EXPECT_EQ(at(1, 1), OleColor(SysColor(22))); // its raised outer edge
    // Tab 1's inset rectangle ends at x = 9, which is not drawn any more, so 8 is its last column.
    EXPECT_EQ(at(8, 10), OleColor(SysColor(21)));
}

TEST_F(TabStrip, CaptionsAreAlignedInTheirTabs)
{
    // Where the caption's ink lies in a wide tab, by alignment.
    auto ink = [&](std::int32_t alignment) {
        // The single tab is the selected one, so its caption is drawn in yellow. The scan collects
        // pixels of exactly that colour; blended pixels at the edges of letters are not counted,
        // which is one reason why the checks below allow a few pixels.
        plain(1, 400, 200);
        strip.SetTabsHeight(60);
        strip.SetCaptionAlignment(alignment);
        strip.SetCaption(1, "MMMM");
        const Rect r = strip.HitRect(1);
        QRect box;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (at(x, y) == OleColor(kYellow))
                    box |= QRect(x, y, 1, 1);
        return std::make_pair(box, r);
    };
    const auto [centre, tab] = ink(4);
    // Without this check a caption that was not drawn at all would leave an empty box, and the
    // positions below would mean nothing.
    ASSERT_FALSE(centre.isEmpty());
    // The tab is as wide as its caption plus 10, the caption centred in it.
    EXPECT_NEAR(centre.center().x(), (tab.Left + tab.Right) / 2.0, 3);
    EXPECT_NEAR(centre.center().y(), (tab.Top + tab.Bottom) / 2.0, 4);
    // Alignment 0 is the top left corner, 4 the centre and 8 the bottom right corner. The tab
    // height of 60 leaves room for the vertical difference to show.
    const auto topLeft = ink(0).first;
    const auto bottomRight = ink(8).first;
    EXPECT_LT(topLeft.top(), centre.top());
    EXPECT_GT(bottomRight.bottom(), centre.bottom());
    EXPECT_LE(topLeft.left(), tab.Left + 5);
    EXPECT_GE(bottomRight.right(), tab.Right - 7);
}

TEST_F(TabStrip, StyleZeroPacksTabsByTheirCaptions)
{
    plain(3, 500, 100);
    strip.SetCaption(1, "Main");
    strip.SetCaption(2, "A much longer caption");
    strip.SetCaption(3, "z");
    // The distance is 1 here and 2 on the next line: tab 1 is selected and has no inset, while
    // tabs 2 and 3 both have one.
    EXPECT_EQ(strip.HitRect(2).Left, strip.HitRect(1).Right + 1);
    EXPECT_EQ(strip.HitRect(3).Left, strip.HitRect(2).Right + 2);
    EXPECT_GT(strip.HitRect(2).Right - strip.HitRect(2).Left, strip.HitRect(1).Right - strip.HitRect(1).Left);
}

TEST_F(TabStrip, TheFocusRectangleShowsOnlyWhenWantedAndFocused)
{
    plain(2);
    strip.SetCaptionAlignment(0); // caption ink away from the focus line's corner
    const QImage plainImage = strip.Surface();
    focus(&strip, true);
    // As long as the focus rectangle is not wanted, gaining focus must not paint; the shared pixel
    // address proves it.
    EXPECT_EQ(strip.Surface().constBits(), plainImage.constBits()); // no redraw
    strip.SetUseFocusRect(true);
    EXPECT_NE(at(2, 2), OleColor(kGreen)); // dotted line 2 pixels inside tab 1
    // One pixel further in the tab's colour is back, so the dotted line is one pixel wide and does
    // not fill the tab.
    EXPECT_EQ(at(3, 3), OleColor(kGreen));
    focus(&strip, false);
    EXPECT_EQ(at(2, 2), OleColor(kGreen));
}

TEST_F(TabStrip, AnAmbientBackColourChangeRedrawsOthersDoNot)
{
    plain(2);
    strip.Site().SetAmbientBackColor(kBlack);
    // The new colour alone changes nothing on the surface. It shows once the strip is told under
    // the exact name "BackColor"; unlike the stored keys, this name is compared with its case.
    strip.AmbientChanged("ForeColor");
    strip.AmbientChanged("backcolor");
    EXPECT_EQ(at(200, 5), OleColor(kBlue));
    strip.AmbientChanged("BackColor");
    EXPECT_EQ(at(200, 5), OleColor(kBlack));
}

TEST_F(TabStrip, ResizingRedrawsAtTheNewSize)
{
    QWidget host;
    host.resize(400, 300);
    auto *shown = new ctlTabs(&host);
    shown->resize(200, 100);
    // Qt holds back the resize event of a hidden widget until it is shown. The host must be
    // visible for the second resize to reach the strip at once.
    host.show();
    EXPECT_EQ(shown->Surface().size(), QSize(200, 100));
    shown->resize(120, 60);
    EXPECT_EQ(shown->Surface().size(), QSize(120, 60));
    EXPECT_EQ(shown->Surface().pixelColor(119, 59), OleColor(SysColor(16)));
}

TEST_F(TabStrip, ADrawingThatOverflowsIsLoggedAndTheRestIsDrawn)
{
    plain(2);
    // The largest 32-bit number leaves no room to add a position or an edge, so the drawing
    // overflows. The setter itself does not fail; the error is logged under DrawTabs.
    strip.SetTabsHeight(2147483647);
    EXPECT_EQ(strip.Tabs(), 2);
    const auto log = logged();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (LogEntry{"OrvoTovrin.ctlTabs", "OrvoTovrin.ctlTabs.DrawTabs", 6}));
    // A valid height ends the overflow first, so the last entry checked below can only come from
    // the unknown colour.
    strip.SetTabsHeight(20);
    strip.SetTabColor(0x80000077); // no such system colour
    EXPECT_EQ(logged().back(), (LogEntry{"OrvoTovrin.ctlTabs", "OrvoTovrin.ctlTabs.DrawTabs", 5}));
    EXPECT_EQ(strip.Surface().size(), QSize(300, 200));
}

// ---- Mouse and keys

TEST_F(TabStrip, APressSelectsTheTabWhoseHitRectangleHoldsThePoint)
{
    struct Case {
        QPoint at;
        std::vector<Click> clicks;
    };
    // Tab 1 selected (0,0)-(10,21); tab 2 inner (11,1)-(19,20); tab 3 inner (21,1)-(29,20).
    for (const Case &c : {Case{{5, 10}, {{1, 1}}},     // the selected tab again
                          Case{{15, 10}, {{1, 2}}},
                          Case{{10, 21}, {{1, 1}}},    // edges count, first tab first
                          Case{{19, 20}, {{1, 2}}},
                          Case{{21, 1}, {{1, 3}}},
                          Case{{15, 0}, {}},           // tab 2's border, outside its inner
                          Case{{20, 10}, {}},          // between tabs 2 and 3
                          Case{{150, 100}, {}}}) {     // the body
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        plain(3);
        press(&strip, c.at);
        EXPECT_EQ(clicks, c.clicks);
        clicks.clear();
        press(&strip, c.at, Qt::RightButton, Qt::ShiftModifier);
        // Only the number of events is compared, since the first press may have moved the
        // selection: a second press at (15, 10) raises (2, 2), not (1, 2). Neither the button nor
        // Shift makes a difference.
        EXPECT_EQ(clicks.size(), c.clicks.size());
    }
}

TEST_F(TabStrip, ArrowKeysStepTheSelectionWithinRange)
{
    struct Case {
        short from;
        int key;
        Click click;
    };
    // Left and Up step back, Right and Down step forward. At either end the selection stays, but
    // the event is still raised with equal numbers, such as (4, 4).
    for (const Case &c : {Case{1, Qt::Key_Left, {1, 1}}, Case{1, Qt::Key_Up, {1, 1}}, Case{2, Qt::Key_Left, {2, 1}},
                          Case{2, Qt::Key_Up, {2, 1}}, Case{1, Qt::Key_Right, {1, 2}}, Case{3, Qt::Key_Down, {3, 4}},
                          Case{4, Qt::Key_Right, {4, 4}}, Case{4, Qt::Key_Down, {4, 4}}}) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        plain(4);
        strip.SetSelectedTab(c.from);
        clicks.clear();
        key(&strip, c.key, Qt::ShiftModifier);
        EXPECT_EQ(clicks, std::vector<Click>{c.click});
        EXPECT_EQ(strip.SelectedTab(), c.click.second);
    }
    clicks.clear();
    key(&strip, Qt::Key_Home);
    key(&strip, Qt::Key_Space);
    // Passes a key code straight to the strip, without a Qt key event around it.
    strip.KeyDown(36);
    EXPECT_TRUE(clicks.empty());
}

// ---- Stored settings

TEST_F(TabStrip, StoredSettingsAreReadCaseBlindWithDefaults)
{
    PropertyBag bag;
    bag.Set("tabwide", 50);
    bag.Set("TabHigh", 24);
    bag.Set("tabcount", 3);
    // Stored selections are not clamped: 7 survives with three tabs, whereas SetSelectedTab would
    // bring it down to 3.
    bag.Set("tabselected", 7); // taken as stored
    bag.Set("tabstyle", 4);
    bag.Set("tabcaption1", QString("  Main"));
    bag.Set("TABCAPTION3", QString("Zone 2"));
    bag.Set("tabcolor", static_cast<qlonglong>(-2147483632)); // 0x80000010 as a signed number
    bag.Set("textcoloractive", 0x123456);
    strip.Site().ClearChanged();
    strip.ReadProperties(bag);
    EXPECT_EQ(strip.TabsWidth(), 50);
    EXPECT_EQ(strip.TabsHeight(), 24);
    EXPECT_EQ(strip.Tabs(), 3);
    EXPECT_EQ(strip.SelectedTab(), 7);
    EXPECT_EQ(strip.Style(), 4);
    EXPECT_EQ(strip.CaptionAlignment(), 4);
    EXPECT_FALSE(strip.UseFocusRect());
    EXPECT_EQ(strip.Caption(1), "  Main");
    // A caption missing from the bag becomes empty; the strip does not fall back to the "Tab 2" it
    // was created with.
    EXPECT_EQ(strip.Caption(2), "");
    EXPECT_EQ(strip.Caption(3), "Zone 2");
    EXPECT_EQ(strip.TabColor(), 0x80000010u);
    EXPECT_EQ(strip.TabColorActive(), 0x8000000Fu);
    EXPECT_EQ(strip.TextColor(), 0x80000014u);
    EXPECT_EQ(strip.TextColorActive(), 0x123456u);
    // Missing fonts take the strip's own attributes.
    EXPECT_EQ(*strip.TabFont(), *strip.OwnFont());
    // Here the active font equals the strip's own in full, while in a new strip its Bold is
    // inverted.
    EXPECT_EQ(*strip.TabFontActive(), *strip.OwnFont());
    // Loading is not an edit: it marks no keys and raises no TabClick, even though the selection
    // changes.
    EXPECT_TRUE(strip.Site().Changed().isEmpty());
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(strip.Surface().isNull()); // drawn once
    EXPECT_TRUE(logged().empty());
}

TEST_F(TabStrip, AStripReadWithoutCaptionKeysHasEmptyCaptions)
{
    strip.ReadProperties(PropertyBag());
    EXPECT_EQ(strip.Tabs(), 2);
    EXPECT_EQ(strip.Caption(1), "");
    EXPECT_EQ(strip.Caption(2), "");
    // The fonts read are objects of the strip's own: one changes alone.
    strip.SetTabFontActive(orvo::widgets::StdFont());
    // If both fonts were one shared object, the assignment above would have changed this one too.
    EXPECT_EQ(*strip.TabFont(), *strip.OwnFont());
}

TEST_F(TabStrip, WrittenSettingsReadBackInTheirOrder)
{
    plain(3);
    strip.SetStyle(5);
    strip.SetCaptionAlignment(2);
    strip.SetUseFocusRect(true);
    strip.SetCaption(1, "One");
    strip.SetCaption(3, "Three");
    strip.SetSelectedTab(3);
    orvo::widgets::StdFont f;
    f.SetName("DejaVu Sans Mono");
    f.SetSize(11);
    strip.SetTabFontActive(f);
    PropertyBag bag;
    strip.WriteProperties(bag);
    // Values equal to their defaults are left out: TABHIGH because 20 is the default, TABCAPTION2
    // because that caption is empty. The order is the order of writing, not of the setter calls
    // above.
    EXPECT_EQ(bag.Keys(), (QStringList{"TABWIDE", "TABCOUNT", "TABSELECTED", "TABSTYLE", "CAPTIONSTYLE", "FOCUSRECT",
                                       "TABCAPTION1", "TABCAPTION3", "TABFONT", "TABFONTACTIVE", "TABCOLOR",
                                       "TABCOLORACTIVE", "TEXTCOLOR", "TEXTCOLORACTIVE"}));
    ctlTabs copy;
    copy.ReadProperties(bag);
    EXPECT_EQ(copy.TabsWidth(), 50);
    EXPECT_EQ(copy.Tabs(), 3);
    EXPECT_EQ(copy.SelectedTab(), 3);
    EXPECT_EQ(copy.Style(), 5);
    EXPECT_EQ(copy.CaptionAlignment(), 2);
    EXPECT_TRUE(copy.UseFocusRect());
    EXPECT_EQ(copy.Caption(1), "One");
    // The key was not written, so the empty caption comes from the default on reading.
    EXPECT_EQ(copy.Caption(2), "");
    EXPECT_EQ(copy.Caption(3), "Three");
    EXPECT_EQ(*copy.TabFontActive(), f);
    EXPECT_EQ(copy.TabColor(), kRed);
    EXPECT_EQ(copy.TextColorActive(), kYellow);
}

TEST_F(TabStrip, DamagedStoredSettingsAreLoggedAndKeepTheirDefaults)
{
    PropertyBag bag;
    bag.Set("TABCOUNT", 0);
    bag.Set("TABWIDE", QString("wide"));
    bag.Set("TABHIGH", 30);
    bag.Set("TABFONT", QString("Arial"));
    strip.ReadProperties(bag);
    // Each setting stands or falls alone: the count of 0 and the width that is no number leave 2
    // and 70 in place, while the valid height stored with them is taken.
    EXPECT_EQ(strip.Tabs(), 2);
    EXPECT_EQ(strip.TabsWidth(), 70);
    EXPECT_EQ(strip.TabsHeight(), 30);
    EXPECT_EQ(strip.Caption(2), "");
    // The whole read leaves a single entry, a type mismatch, although both the width and the font
    // hold text of the wrong kind. The refused tab count adds none of its own.
    EXPECT_EQ(logged(), (std::vector<LogEntry>{{"OrvoTovrin.ctlTabs", "OrvoTovrin.ctlTabs.UserControl_ReadProperties", 13}}));
}

} // namespace
} // namespace widgettest
