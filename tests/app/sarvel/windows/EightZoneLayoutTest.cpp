// The eight-zone windows as a user sees them: in each tab and view, at the
// size the window opens with, every control lies inside its frame, no two
// controls overlap, and every caption fits its control.
#include <QApplication>
#include <functional>

#include "tests/app/sarvel/windows/AdvWindowFixture.h"
#include "LayoutCheck.h"
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"
#include "app/sarvel/windows/FPirroDefaultWarning.h"

namespace {

using namespace sarveltest;

void settle(QWidget *w)
{
    w->show();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Drawn over one another on purpose: the keys (the cross of the cursor
// keys among them) and the source icons on the keypad's face, the Pirro
// keypad over the keypad frame's area, the basic window's icon editor over
// the tab strip, the icon editor's two colour swatches, the Pirro keys on
// the remote's picture, and the lockout matrix's heading, which reaches a
// pixel into the zone numbers below it.
QStringList intendedOverlaps()
{
    QStringList pairs{QStringLiteral("FraKeyPad|kvPirroKeypad"), QStringLiteral("TabCtrl|fraIconEdit"),
                      QStringLiteral("PicBlack|PicWhite"), QStringLiteral("LblHeading|LblZone_7"),
                      QStringLiteral("LblHeading|LblZone_8")};
    for (int k = 1; k <= 20; ++k)
        pairs << QStringLiteral("imgKeypad|btnKey_%1").arg(k);
    for (int a = 15; a <= 20; ++a)
        for (int b = a + 1; b <= 20; ++b)
            pairs << QStringLiteral("btnKey_%1|btnKey_%2").arg(a).arg(b);
    for (int s = 1; s <= 8; ++s)
        pairs << QStringLiteral("imgKeypad|imgSource_%1").arg(s) << QStringLiteral("imgKeypad|txtSarvelIcon")
              << QStringLiteral("imgSource_%1|txtSarvelIcon").arg(s);
    for (int k = 1; k <= 64; ++k)
        pairs << QStringLiteral("imgPirroBack|btnPirro_%1").arg(k);
    return pairs;
}

struct View {
    const char *name;
    std::function<void()> show;
};

void expectWhole(QWidget *window, const QSize &opened)
{
    auto problems = orvo::test::checkLayout(window, intendedOverlaps());
    // The sense panel's page chooser starts above the panel, so that its
    // frame's top edge stays hidden.
    std::erase_if(problems, [](const orvo::test::LayoutProblem &p) {
        return p.kind == QLatin1String("outside") && p.widget.endsWith(QLatin1String("/fraSenseSetupType"));
    });
    EXPECT_EQ(window->size(), opened) << "one size for every tab";
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

using AdvLayout = AdvWindowTest;

TEST_F(AdvLayout, EveryTabAndViewShowsItsControlsWhole)
{
    const View views[] = {
        {"Zones, keypad", [this] { zonesView(0); }},
        {"Zones, keypad, tier 2", [this] { click(button(QStringLiteral("vaBtnTierSel_1"))); }},
        {"Zones, Pirro keypad", [this] { zonesView(1); }},
        {"Zones, zone options", [this] { zonesView(2); }},
        {"Sense Setup, de-bounce", [this] { senseView(0); }},
        {"Sense Setup, power management", [this] { senseView(1); }},
        {"Sense Setup, triggers", [this] { senseView(2); }},
        {"RS232 Input", [this] { selectTab(3); }},
        {"Controller", [this] { selectTab(4); }},
        {"RS232 Settings", [this] { selectTab(5); }},
        {"Zone Linking", [this] { selectTab(6); }},
        {"Paging", [this] { selectTab(7); }},
        {"Dual Tuner", [this] { selectTab(8); }},
        {"Icon Editor", [this] { selectTab(9); }},
    };
    settle(window);
    const QSize opened = window->size();
    for (const View &v : views) {
        SCOPED_TRACE(v.name);
        v.show();
        settle(window);
        expectWhole(window, opened);
    }
}

using BasicLayout = BasicWindowTest;

TEST_F(BasicLayout, EveryTabShowsItsControlsWhole)
{
    settle(window);
    const QSize opened = window->size();
    for (short tab : {1, 2, 3, 1}) {
        SCOPED_TRACE(testing::Message() << "tab " << tab);
        selectTab(tab);
        settle(window);
        expectWhole(window, opened);
    }
    clickTier(1);
    settle(window);
    expectWhole(window, opened);
}

TEST_F(AdvLayout, ThePirroDefaultWarningShowsItsTextWhole)
{
    KeyMenus menus;
    orvo::sarvel::FPirroDefaultWarning warning(&menus);
    settle(&warning);
    const auto problems = orvo::test::checkLayout(&warning, intendedOverlaps());
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    // A wrapping label is not measured by the check: its wrapped text must
    // fit its height.
    auto *text = warning.findChild<QLabel *>(QStringLiteral("lblWarning"));
    ASSERT_NE(text, nullptr);
    const QRect need =
        text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 100000), Qt::TextWordWrap, text->text());
    EXPECT_LE(need.height(), text->height());
}

} // namespace
