// The advanced eight-zone editor's frame: opening a project in it, its tabs
// and screens, zone and tier selection, the keypad's key selections, the
// expansion to sixteen zones and closing.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::FSarvelAdvBase;

using AdvWindowFrame = AdvWindowTest;

// Checks the state right after loading, before any click, so a change to the start values of the
// editor shows up here first.
TEST_F(AdvWindowFrame, OpensOnZoneOneKeypadWithTheActiveKeysMacro)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sarvel System"));
    EXPECT_EQ(window->BaseUnitModel(), 96);
    EXPECT_EQ(window->SourceCount(), 8);
    EXPECT_EQ(window->ZoneCount(), 8);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_EQ(window->ConfigType(), 0);
    EXPECT_EQ(window->TierFlag(), 0);
    EXPECT_EQ(window->ActiveZone(), 1);
    EXPECT_EQ(window->ActiveSource(), 1);
    EXPECT_EQ(tabs()->Tabs(), 9);
    // Loading builds the tabs before the zone interface exists.
    const char *captions[] = {"Zones",         "Sense Setup",  "RS232 Input",        "Controller", "RS232 Settings",
                              "Zone Linking",   "Paging",       "Tolvane Dual Tuner", "Icon Editor"};
    // Tab numbers start at 1 and the array at 0, hence t - 1. The first caption is plain "Zones"
    // at this point and names a zone only after a zone button or tab 1 has been clicked.
    for (short t = 1; t <= 9; ++t)
        EXPECT_EQ(tabs()->Caption(t), QString::fromLatin1(captions[t - 1])) << t;
    EXPECT_TRUE(button(QStringLiteral("btnZone_1"))->isChecked());
    // isHidden() is true only for a widget that is itself hidden, so this does not pass merely
    // because a parent is not shown. The buttons for zones 9 to 16 exist in an eight-zone project
    // too.
    for (int z = 9; z <= 16; ++z)
        EXPECT_TRUE(button(QStringLiteral("btnZone_%1").arg(z))->isHidden()) << z;
    EXPECT_EQ(keypad()->ActiveKey(), 3) << "the zone interface starts on GTL key 3";
    EXPECT_EQ(zones().ActiveGTLKey(), 3);
    EXPECT_EQ(rootText(), QStringLiteral("KeyPad IR Command Macro"));
    EXPECT_EQ(window->CurrentMacro(), zones().GTLMacroObj());
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTierSel_0"))), FSarvelAdvBase::kBlue);
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTierSel_1"))), FSarvelAdvBase::kBlack);
    EXPECT_EQ(env().CurrentSource(), 1);
}

TEST_F(AdvWindowFrame, KeyClicksShowTheKeysMacroInEitherTier)
{
    releaseKey(12);
    EXPECT_EQ(zones().ActiveGTLKey(), 12);
    place(QStringLiteral("Twelve"));
    EXPECT_TRUE(treeTexts().join(QLatin1Char('|')).contains(QStringLiteral("Twelve")));

    click(button(QStringLiteral("vaBtnTierSel_1")));
    EXPECT_EQ(window->TierFlag(), 1);
    // Tier 2 ids lie 32 above the tier 1 ids: key 12 becomes 12 + 32 = 44. What is placed next
    // therefore goes to a macro of its own.
    EXPECT_EQ(zones().ActiveGTLKey(), 44) << "the keypad reports the tier-2 id";
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("btnZone_1"))), FSarvelAdvBase::kRed);
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTierSel_1"))), FSarvelAdvBase::kRed);
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTierSel_0"))), FSarvelAdvBase::kBlack);
    place(QStringLiteral("Off twelve"));
    // A second click on the tier that is already active must not add the offset again, which would
    // turn 44 into 76.
    click(button(QStringLiteral("vaBtnTierSel_1")));
    EXPECT_EQ(zones().ActiveGTLKey(), 44) << "the active tier again changes nothing";

    reopenFile();
    // The filter "welve" matches both "Twelve" and "Off twelve", so a command that had leaked from
    // tier 2 into key 12 would appear as a second entry.
    EXPECT_EQ(names(keyMacro(1, 1, 12)).filter(QStringLiteral("welve")), QStringList{QStringLiteral("Twelve")});
    EXPECT_EQ(names(keyMacro(1, 1, 44)), QStringList{QStringLiteral("Off twelve")});
}

TEST_F(AdvWindowFrame, ZoneButtonsSelectTheZoneAndItsOwnSource)
{
    releaseKey(7); // source 5 in zone 1
    EXPECT_EQ(zones().ActiveSource(), 5);
    EXPECT_EQ(env().CurrentSource(), 5);
    // Zone 1 is left on source 5 on purpose. Zone 3 must then show source 1, and the return to
    // zone 1 below must bring back 5, which proves that the source is kept per zone.
    clickZone(3);
    EXPECT_EQ(window->ActiveZone(), 3);
    EXPECT_EQ(env().CurrentZone(), 3);
    EXPECT_EQ(tabs()->Caption(1), QStringLiteral("Zone 3"));
    EXPECT_EQ(keypad()->CurrentSource(), 1) << "zone 3 keeps its own source";
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("btnZone_3"))), FSarvelAdvBase::kBlue);
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("btnZone_1"))), FSarvelAdvBase::kBlack);
    EXPECT_EQ(child<QLabel>(QStringLiteral("lblKeyPadName"))->text(), zones().CurrentZoneName());
    place(QStringLiteral("Zone three"));
    clickZone(1);
    EXPECT_EQ(keypad()->CurrentSource(), 5);
    reopenFile();
    EXPECT_TRUE(names(keyMacro(3, 1, 3)).contains(QStringLiteral("Zone three")));
    // Reads the same key in zone 1, so a macro shared between the zones, or a placement into the
    // zone shown before, would be caught.
    EXPECT_FALSE(names(keyMacro(1, 1, 3)).contains(QStringLiteral("Zone three")));
}

TEST_F(AdvWindowFrame, TabsShowTheirFramesAndScreens)
{
    // Tabs 4, 5 and 8 all report screen 3, so the screen number alone cannot tell them apart and
    // each row also names the frame that must be visible.
    const struct {
        short tab;
        const char *frame;
        std::int32_t screen;
    } cases[] = {
        {4, "FraSysSetup", 3}, {5, "fraRS232Setting", 3}, {6, "fraZoneLink", 4},
        {7, "fraDoorBell", 12}, {8, "FraDualTuner", 3},    {9, "fraIconEdit", 5},
    };
    // Taken before the first tab change and compared by identity, so even an equal copy of the
    // macro would fail the test.
    const auto macro = window->CurrentMacro();
    for (const auto &c : cases) {
        selectTab(c.tab);
        EXPECT_EQ(window->CurrentUserScreen(), c.screen) << c.tab;
        EXPECT_TRUE(child(QLatin1String(c.frame))->isVisible()) << c.frame;
        EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisible()) << c.tab;
        EXPECT_FALSE(child(QStringLiteral("fraZones"))->isVisible()) << c.tab;
        EXPECT_EQ(tabs()->Caption(1), QStringLiteral("Zones"));
        EXPECT_EQ(window->CurrentMacro(), macro) << "settings tabs keep the macro";
        // Each tab has to hide the frame of the tab before it. As the loop visits the tabs in
        // turn, a frame left visible would be found on the next pass.
        for (const auto &other : cases) {
            if (other.tab != c.tab) {
                EXPECT_FALSE(child(QLatin1String(other.frame))->isVisible()) << other.frame;
            }
        }
        // With the macro list hidden, no command of these types may be accepted, although the
        // window still holds a current macro that could receive one.
        for (std::int32_t type : {1, 6, 13, 3})
            EXPECT_FALSE(window->IsCmdAcceptable(type)) << c.tab << " " << type;
    }
    selectTab(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("FraKeyPad"))->isVisible());
    EXPECT_EQ(tabs()->Caption(1), QStringLiteral("Zone 1"));
}

TEST_F(AdvWindowFrame, PirroViewSurvivesALeaveAndReturn)
{
    click(button(QStringLiteral("OptKeypadType_1")));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPirro);
    EXPECT_EQ(window->ConfigType(), 1);
    EXPECT_TRUE(pirroPad()->isVisible());
    EXPECT_FALSE(keypad()->isVisible());
    EXPECT_FALSE(button(QStringLiteral("vaBtnTierSel_0"))->isVisible());
    EXPECT_EQ(rootText(), QStringLiteral("Pirro IR Command Macro"));
    // A tier change while the Pirro keypad is shown must not make the later return to tab 1 fall
    // back to the ordinary keypad.
    click(button(QStringLiteral("vaBtnTierSel_1")));
    selectTab(4);
    EXPECT_FALSE(pirroPad()->isVisible());
    selectTab(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPirro);
    EXPECT_TRUE(pirroPad()->isVisible());
    EXPECT_EQ(window->CurrentMacro(), zones().PirroMacroObj());
    click(button(QStringLiteral("OptKeypadType_0")));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_TRUE(keypad()->isVisible());
}

TEST_F(AdvWindowFrame, KeySelectionOffTheKeypadScreenKeepsTheMacroShown)
{
    click(button(QStringLiteral("OptKeypadType_1")));
    const auto shown = window->CurrentMacro();
    // Sets the key directly instead of through a click. The zone interface follows to key 15, but
    // the window must not swap the Pirro macro on display for that key's macro.
    keypad()->SetActiveID(15);
    EXPECT_EQ(zones().ActiveGTLKey(), 15);
    EXPECT_EQ(window->CurrentMacro(), shown);
}

TEST_F(AdvWindowFrame, ExpandingMakesSixteenZonesAndContractingTakesThemAway)
{
    // The switch between eight and sixteen zones is on the Controller tab, so that tab is selected
    // first.
    selectTab(4);
    click(button(QStringLiteral("optExpanded_1")));
    EXPECT_EQ(window->ZoneCount(), 16);
    EXPECT_TRUE(env().ExpandedSystem());
    EXPECT_TRUE(window->SystemSettings()->Expanded());
    EXPECT_EQ(zones().ActiveZone(), 1);
    EXPECT_EQ(child<QComboBox>(QStringLiteral("cmbDualTunerPort"))->itemText(1), QStringLiteral("Secondary Unit"));
    EXPECT_EQ(child<QGroupBox>(QStringLiteral("fraSerialPorts_0"))->title(), QStringLiteral("Primary Unit"));
    selectTab(1);
    for (int z = 9; z <= 16; ++z)
        EXPECT_TRUE(button(QStringLiteral("btnZone_%1").arg(z))->isVisible()) << z;
    clickZone(12);
    place(QStringLiteral("Zone twelve"));
    reopenWindow();
    EXPECT_EQ(window->ZoneCount(), 16) << "kept in the project";
    // Stops the test if the project has no zone 16, since the macro of zone 12 is read from the
    // same project next.
    ASSERT_TRUE(zone(16));
    EXPECT_TRUE(names(keyMacro(12, 1, 3)).contains(QStringLiteral("Zone twelve")));

    // Makes zone 12 active before contracting, so the editor has to move off a zone that is about
    // to disappear. It must land on zone 1.
    clickZone(12);
    selectTab(4);
    click(button(QStringLiteral("optExpanded_0")));
    EXPECT_EQ(window->ZoneCount(), 8);
    EXPECT_EQ(zones().ActiveZone(), 1);
    EXPECT_TRUE(button(QStringLiteral("btnZone_12"))->isHidden());
    EXPECT_EQ(child<QComboBox>(QStringLiteral("cmbDualTunerPort"))->itemText(0), QStringLiteral("Com Port"));
    reopenFile();
    // Zone 9 is the first one beyond the eight that remain, and it must be gone from the saved
    // project as well as from the window.
    EXPECT_FALSE(zone(9));
}

TEST_F(AdvWindowFrame, ClosingTheWindowClosesTheProject)
{
    ASSERT_TRUE(env().IsFileOpen());
    window->close();
    EXPECT_FALSE(env().IsFileOpen());
    // Carries out a deletion that was put off with deleteLater(), which would otherwise stay
    // pending without a running event loop. The pointer is then cleared so that nothing uses the
    // window afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window = nullptr;
}

} // namespace
