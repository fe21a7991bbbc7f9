// Panels of one tab never show through another: after every change from
// one tab or view of an eight-zone editor to another, the panels on the tab
// strip that are drawn are exactly those of the tab and view now shown.
#include <functional>

#include "tests/app/sarvel/windows/AdvWindowFixture.h"
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

namespace {

using namespace sarveltest;

// The panels drawn on the tab strip and over it, by name.
QStringList drawnPanels(QWidget *window, QWidget *tabs)
{
    // isVisible depends on the parents too, so the list stays empty until the window has been
    // shown. The tab strip is left out although it is a child of the window, and so are top-level
    // children such as dialogs.
    QStringList out;
    for (QWidget *parent : {window, tabs})
        for (QObject *o : parent->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w != tabs && !w->isWindow() && w->isVisible())
                out << w->objectName();
    // Child order is no fixed order, so sorting makes the lists comparable; expected lists need
    // the same order.
    out.sort();
    return out;
}

// One tab or view: its name for the trace, the step that goes there, and the panels expected
// afterwards.
struct Place {
    const char *name;
    std::function<void()> go;
    QStringList panels;
};

using AdvTabPanels = AdvWindowTest;

TEST_F(AdvTabPanels, EveryChangeOfTabOrViewLeavesOnlyItsOwnPanelsDrawn)
{
    const QString list = QStringLiteral("FraMacCmdLst");
    const std::vector<Place> places = {
        {"Zones, keypad", [this] { zonesView(0); }, {"FraKeyPad", list, "fraZones"}},
        {"Zones, Pirro keypad", [this] { zonesView(1); }, {"FraKeyPad", list, "fraZones", "kvPirroKeypad"}},
        {"Zones, zone options", [this] { zonesView(2); }, {"FraZoneSettings", "fraZones"}},
        {"Sense Setup, de-bounce", [this] { senseView(0); }, {"kvSenseSetup"}},
        {"Sense Setup, power management", [this] { senseView(1); }, {list, "kvSenseSetup"}},
        {"Sense Setup, triggers", [this] { senseView(2); }, {list, "kvSenseSetup"}},
        {"RS232 Input", [this] { selectTab(3); }, {list, "fraRS232Input"}},
        {"Controller", [this] { selectTab(4); }, {"FraSysSetup"}},
        {"RS232 Settings", [this] { selectTab(5); }, {"fraRS232Setting"}},
        {"Zone Linking", [this] { selectTab(6); }, {"fraZoneLink"}},
        {"Paging", [this] { selectTab(7); }, {"fraDoorBell"}},
        {"Dual Tuner", [this] { selectTab(8); }, {"FraDualTuner"}},
        {"Icon Editor", [this] { selectTab(9); }, {"fraIconEdit"}},
    };
    window->show();
    // With 13 places this makes 13 * 12 = 156 ordered changes. Direction matters, because a panel
    // left over depends on where the user came from.
    for (const Place &from : places)
        for (const Place &to : places) {
            if (&from == &to)
                continue;
            SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
            from.go();
            to.go();
            // The table is const, so a copy is put into the order drawnPanels returns.
            QStringList expected = to.panels;
            expected.sort();
            ASSERT_EQ(drawnPanels(window, tabs()), expected);
        }
}

// No zone is clicked first: the label must already carry the current zone's name when the window
// has just opened. The emptiness check keeps two blank names from passing as equal.
TEST_F(AdvTabPanels, TheZoneNameShowsBeforeAnyZoneIsPicked)
{
    EXPECT_FALSE(zones().CurrentZoneName().isEmpty());
    EXPECT_EQ(child<QLabel>(QStringLiteral("lblKeyPadName"))->text(), zones().CurrentZoneName());
}

using BasicTabPanels = BasicWindowTest;

TEST_F(BasicTabPanels, EveryChangeOfTabLeavesOnlyItsOwnPanelsDrawn)
{
    // These lists are compared as written, without sorting, so a new panel must be put in at its
    // sorted place.
    const struct {
        short tab;
        QStringList panels;
    } places[] = {
        {1, {"FraKeyPad", "FraMacCmdLst"}},
        {2, {"FraMacCmdLst", "kvSenseSetup"}},
        {3, {"fraIconEdit"}},
    };
    window->show();
    for (const auto &from : places)
        for (const auto &to : places) {
            if (from.tab == to.tab)
                continue;
            SCOPED_TRACE(testing::Message() << from.tab << " -> " << to.tab);
            selectTab(from.tab);
            selectTab(to.tab);
            EXPECT_EQ(drawnPanels(window, tabs()), to.panels);
        }
}

} // namespace
