// The basic eight-zone editor's frame: how it opens, the eight zones kept
// alike, tiers, tabs, the group code, the power management tab, the source
// icons and closing.
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

#include <QComboBox>
#include <QRadioButton>

namespace {

using namespace sarveltest;
using orvo::sarvel::kvSenseSetup;

using BasicWindowFrame = BasicWindowTest;

// Drives the eight-zone editor as a user would, with key releases, tier clicks and tab changes,
// and compares what the tree shows with what the project model holds. shown() gives the macro on
// display and keyMacro(zone, source, key) the one stored, so pointer equality between them proves
// that zones share one object. A key's second tier lies 32 numbers higher: key 3 becomes 35 and
// key 12 becomes 44. Where a result must be on disk, a test reopens the file before it looks
// again. Changes made outside the window need it closed first and opened afterwards.
TEST_F(BasicWindowFrame, OpensOnTheKeypadTabWithKeyThreeOfSourceOneSharedByEveryZone)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Sarvel System"));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelBasicBase::ScreenKeypad);
    EXPECT_EQ(tabs()->Tabs(), 3);
    EXPECT_EQ(tabs()->Caption(1), QStringLiteral("Keypad"));
    EXPECT_EQ(tabs()->Caption(2), QStringLiteral("Power Management"));
    EXPECT_EQ(tabs()->Caption(3), QStringLiteral("Icon Editor"));
    EXPECT_EQ(tabs()->SelectedTab(), 1);
    EXPECT_EQ(window->TierFlag(), 0);
    EXPECT_EQ(window->ConfigType(), 0);
    EXPECT_EQ(window->ActiveZone(), 1);
    EXPECT_EQ(window->ActiveSource(), 1);
    EXPECT_EQ(zones().ActiveGTLKey(), 3);
    EXPECT_EQ(keypad()->ActiveID(), 3);
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTierSel_0"))), 0xFF0000u);
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTierSel_1"))), 0u);
    EXPECT_TRUE(child(QStringLiteral("FraKeyPad"))->isVisibleTo(window));
    EXPECT_FALSE(sense()->isVisibleTo(window));
    EXPECT_FALSE(child(QStringLiteral("fraIconEdit"))->isVisibleTo(window));
    EXPECT_TRUE(sense()->BasicMode());
    // Both sides of the comparisons below could be null and still be equal, so a missing macro has
    // to stop the test here.
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown(), keyMacro(1, 1, 3));
    for (std::int32_t z = 2; z <= 8; ++z)
        EXPECT_EQ(keyMacro(z, 1, 3), shown()) << "zone " << z;
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window->ZoneCount(), 8);
    EXPECT_EQ(window->SourceCount(), 8);
    EXPECT_EQ(window->BaseUnitModel(), 96);
    EXPECT_TRUE(keyMacro(9, 1, 3) == nullptr) << "zones 9 to 16 are never touched";
}

TEST_F(BasicWindowFrame, ShowingAKeyMakesTheEightZonesShareOneMacro)
{
    // Zone 3 had a macro of its own for key 17 of source 2; zone 5 none.
    setKey(3, 2, 17, {"Own"});
    // Fetched before source 2's key 17 is shown, because afterwards the same lookup in zone 3
    // gives the shared macro.
    const auto own = keyMacro(3, 2, 17);
    // A key that exists with no macro at all is the second starting case: showing the key must
    // fill it in as well as replace zone 3's own.
    zone(5)->CreateKeypad(1)->CreatePage(2)->CreateGTL(17)->SetTier1Macro(nullptr);
    const std::int16_t ownRefs = own->RefCount();
    releaseKey(4); // source 2
    ASSERT_EQ(window->ActiveSource(), 2);
    releaseKey(17);
    const auto macro = shown();
    ASSERT_TRUE(macro);
    EXPECT_NE(macro, own);
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_EQ(keyMacro(z, 2, 17), macro) << "zone " << z;
    EXPECT_EQ(own->RefCount(), ownRefs - 1) << "the old macro lost its reference";
    const std::int16_t refs = macro->RefCount();
    // Leaving for key 12 and coming back forces a second showing of key 17, which has to find the
    // zones already shared and leave the count alone.
    releaseKey(12);
    releaseKey(17);
    EXPECT_EQ(shown(), macro);
    EXPECT_EQ(macro->RefCount(), refs) << "showing it again changes nothing";
    reopenFile();
    // Compared by pointer after loading, so the file has to hold one shared macro and not eight
    // equal copies.
    const auto stored = keyMacro(1, 2, 17);
    ASSERT_TRUE(stored);
    for (std::int32_t z = 2; z <= 8; ++z)
        EXPECT_EQ(keyMacro(z, 2, 17), stored) << "zone " << z;
}

TEST_F(BasicWindowFrame, TierButtonsShowTheOtherTiersKeyAndColourTheButtons)
{
    releaseKey(12);
    const auto tier1 = shown();
    clickTier(1);
    EXPECT_EQ(window->TierFlag(), 1);
    EXPECT_EQ(zones().ActiveGTLKey(), 44);
    EXPECT_EQ(shown(), keyMacro(1, 1, 44));
    EXPECT_NE(shown(), tier1);
    for (std::int32_t z = 2; z <= 8; ++z)
        EXPECT_EQ(keyMacro(z, 1, 44), shown()) << "zone " << z;
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTierSel_0"))), 0u);
    // The chosen tier's button carries its own colour, 0xFF0000 for the first and 255 for the
    // second, while the other falls back to 0.
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTierSel_1"))), 255u);
    clickTier(1);
    EXPECT_EQ(window->TierFlag(), 1) << "the same tier again does nothing";
    clickTier(0);
    EXPECT_EQ(shown(), tier1);
    EXPECT_EQ(zones().ActiveGTLKey(), 12);
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTierSel_0"))), 0xFF0000u);
}

TEST_F(BasicWindowFrame, GroupCodeGoesToAllEightZonesAndOpensAsZoneOnesCode)
{
    auto *picker = child<kvPirroGroupCode>(QStringLiteral("kvPirroGroupCode"));
    ASSERT_NE(picker, nullptr);
    const std::uint8_t before = picker->GroupCode();
    // Moves the list three entries on, wrapping at its end: in a list of 8, index 6 would become
    // (6 + 3) % 8 = 1. The ASSERT_NE below stops the test if the code did not change.
    picker->List(0)->setCurrentIndex((picker->List(0)->currentIndex() + 3) % picker->List(0)->count());
    const std::uint8_t code = picker->GroupCode();
    ASSERT_NE(code, before);
    orvo::sarvel::CSarvelSystemSettings settings;
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_EQ(settings.GroupCode(z), code) << "zone " << z;
    closeWindow();
    {
        MDBase::OpenProject(file);
        P().ReadData();
        orvo::sarvel::CSarvelSystemSettings stored;
        // Zone 1 alone gets this code while zones 2 to 8 keep the one picked above, so the picker
        // has to read zone 1 to show it.
        stored.SetGroupCode(1, 0x5A);
        MDBase::CloseDB();
    }
    openWindow();
    EXPECT_EQ(child<kvPirroGroupCode>(QStringLiteral("kvPirroGroupCode"))->GroupCode(), 0x5A);
}

TEST_F(BasicWindowFrame, PowerManagementShowsTheSensesPowerMacroOfTheChosenKind)
{
    selectTab(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelBasicBase::ScreenPowerManagement);
    EXPECT_FALSE(child(QStringLiteral("FraKeyPad"))->isVisibleTo(window));
    EXPECT_TRUE(sense()->isVisibleTo(window));
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisibleTo(window));
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_0"))->text(), QStringLiteral("Power On"));
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_1"))->text(), QStringLiteral("Power Off"));
    orvo::lunet::CSenseSetup &cells = *window->SenseSetupObj();

    // The source is picked before the kind: the pair gives the sense cell, here number 3 at
    // position 4. Video Sense is position 3 and Current Sense position 4.
    click(sense()->btnPwrSource(3));
    click(sense()->optPwrSenseType(3, 1)); // Current Sense
    EXPECT_EQ(window->CurrentSenseSelection(), (FSarvelBasicBase::SenseSelection{3, 3, 1}));
    EXPECT_EQ(cells.ActiveSenseNumber(), 3);
    EXPECT_EQ(cells.ActivePagePos(), 4);
    EXPECT_EQ(shown(), cells.PwrOnMacro());
    // On this tab the tier buttons choose between the power-on and the power-off macro of the same
    // cell.
    clickTier(1);
    EXPECT_EQ(shown(), cells.PwrOffMacro());
    EXPECT_NE(shown(), cells.PwrOnMacro());
    click(sense()->optPwrSenseType(3, 0)); // Video Sense
    EXPECT_EQ(cells.ActivePagePos(), 3);
    EXPECT_EQ(shown(), cells.PwrOffMacro());

    // The tier and the sense choice outlive a visit to the keypad.
    selectTab(1);
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_0"))->text(), QStringLiteral("Tier 1"));
    // Tier 2 was still chosen on the power tab, so the keypad comes back with key 3 + 32 = 35.
    EXPECT_EQ(zones().ActiveGTLKey(), 35);
    selectTab(2);
    EXPECT_EQ(window->CurrentSenseSelection().SourceNumber, 3);
    EXPECT_EQ(shown(), cells.PwrOffMacro());
}

TEST_F(BasicWindowFrame, SensesStartOnTheCurrentKindWhereItsPowerMacrosHoldCommands)
{
    // Sense 2's current-sense power-on macro (position 4) holds a command.
    closeWindow();
    open();
    {
        orvo::lunet::CSenseSetup cells;
        cells.Init(96);
        // PwrOnMacro belongs to the cell chosen by sense number and position, so both are set
        // before it is asked for.
        cells.SetActiveSenseNumber(2);
        cells.SetActivePagePos(4);
        cells.PwrOnMacro()->AddCommand(irCommand(QStringLiteral("Amp on"), 50), 0);
    }
    openWindow();
    EXPECT_TRUE(sense()->PwrCurrentHasCommands(2));
    EXPECT_FALSE(sense()->PwrCurrentHasCommands(1));
    EXPECT_TRUE(sense()->optPwrSenseType(2, 1)->isChecked());
    EXPECT_TRUE(sense()->optPwrSenseType(1, 0)->isChecked());
    EXPECT_EQ(window->CurrentSenseSelection(), (FSarvelBasicBase::SenseSelection{1, 3, 0}));
    selectTab(2);
    click(sense()->btnPwrSource(2));
    // No kind is clicked here: choosing source 2 goes straight to its Current Sense cell, where
    // the command was stored.
    EXPECT_EQ(names(shown()), QStringList{"Amp on"});
}

TEST_F(BasicWindowFrame, IconEditorTabHidesTheMacroListAndKeepsTheMacro)
{
    releaseKey(12);
    const auto macro = shown();
    selectTab(3);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelBasicBase::ScreenIconEditor);
    EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisibleTo(window));
    EXPECT_FALSE(child(QStringLiteral("FraKeyPad"))->isVisibleTo(window));
    EXPECT_TRUE(child(QStringLiteral("fraIconEdit"))->isVisibleTo(window));
    EXPECT_NE(child(QStringLiteral("kvIconEdit")), nullptr);
    EXPECT_EQ(shown(), macro);
    selectTab(1);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisibleTo(window));
    EXPECT_FALSE(child(QStringLiteral("fraIconEdit"))->isVisibleTo(window));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelBasicBase::ScreenKeypad);
    EXPECT_EQ(shown(), keyMacro(1, 1, 12));
    // Going from power management to the icons and back must hide the sense panel and then bring
    // back both it and the macro list.
    selectTab(2);
    selectTab(3);
    EXPECT_FALSE(sense()->isVisibleTo(window));
    selectTab(2);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisibleTo(window));
    EXPECT_TRUE(sense()->isVisibleTo(window));
}

TEST_F(BasicWindowFrame, MissingSourceIconsGetTheKeypadsPictures)
{
    // The default project has no source icons: the window stores the
    // keypad's own "SRC" pictures.
    for (std::int32_t s = 1; s <= 8; ++s) {
        const auto icon = sources().SourceIcon(s);
        ASSERT_TRUE(icon) << s;
        EXPECT_EQ(icon->FileData(), keypad()->SourceIcon(s)->FileData()) << s;
    }
    reopenFile();
    for (std::int32_t s = 1; s <= 8; ++s)
        EXPECT_EQ(sources().SourceIcon(s)->FileData(), typedIcon(QStringLiteral("SRC%1").arg(s))) << s;
}

TEST_F(BasicWindowFrame, ClosingTheWindowClosesTheProjectAndTheProgramsUnloadDoesNot)
{
    QPointer<FSarvelBasicBase> w = window;
    window->HideBase();
    EXPECT_TRUE(env().IsFileOpen()) << "the program's own unload notifies nothing";
    closeWindow();
    openWindow();
    window->close();
    EXPECT_FALSE(env().IsFileOpen());
    EXPECT_EQ(env().CurrentBaseUnit(), nullptr);
    // The window has been closed here, so the fixture must not go on using its pointer.
    window = nullptr;
}

} // namespace
