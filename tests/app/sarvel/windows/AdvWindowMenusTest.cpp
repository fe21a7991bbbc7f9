// The advanced eight-zone editor's key menus, its source icons, its Pirro
// keypad screen and the walk over zones whose reserved Pirro key holds more
// than its default command.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"


#include "app/model/CBitmap.h"
#include "app/sarvel/windows/FPirroDefaultWarning.h"
#include "app/store/kvProjectFile.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::FSarvelAdvBase;
using orvo::ui::MsgResult;
using orvo::ui::ScriptedDialogs;

class AdvWindowMenus : public AdvWindowTest {
protected:
    // Names the user's commands in the macro the window shows now, which may be a key macro or a
    // Pirro macro depending on the screen.
    QStringList shownNames() { return userNames(window->CurrentMacro()); }
};

TEST_F(AdvWindowMenus, QuestionsFollowTheWarningsSetting)
{
    // With warnings on, items 0 to 4 ask and items 5 and 6, copy and paste, do not. With warnings
    // off, item 2 is the only one listed that still asks.
    const struct {
        bool warnings;
        std::int32_t item;
        bool asked;
    } cases[] = {
        {true, 0, true},  {true, 1, true},  {true, 2, true},  {true, 3, true},   {true, 4, true},
        {true, 5, false}, {true, 6, false}, {false, 0, false}, {false, 1, false}, {false, 2, true},
        {false, 3, false}, {false, 4, false},
    };
    for (const auto &c : cases) {
        ProgramSettings::Instance().Warnings = c.warnings;
        // Made anew for each case so that the message count starts at zero. The Pirro menu below
        // gets its own object for the same reason.
        ScriptedDialogs dialogs;
        // The answer No holds back the items that ask. Items that do not ask run at once, so the
        // cases do change the project as the loop goes on.
        dialogs.answerMessage(MsgResult::No);
        env().HandleGTLMenu(static_cast<std::int16_t>(c.item));
        EXPECT_EQ(dialogs.messages.size(), c.asked ? 1u : 0u) << c.warnings << " " << c.item;
        if (c.asked) {
            EXPECT_EQ(dialogs.messages[0].title, orvo::shell::CSarvelBaseMenus::GTLMenuCaptions().at(c.item));
            EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::YesNo);
        }
        ScriptedDialogs pirroDialogs;
        pirroDialogs.answerMessage(MsgResult::No);
        env().HandlePirroMenu(static_cast<std::int16_t>(c.item));
        EXPECT_EQ(pirroDialogs.messages.size(), c.asked ? 1u : 0u) << "Pirro " << c.warnings << " " << c.item;
        // Holds for both menus, whether or not a question was asked: the editor must not be left
        // disabled.
        EXPECT_TRUE(window->isEnabled());
    }
}

TEST_F(AdvWindowMenus, AnsweringNoChangesNothingButSwitchesTheCountBackOn)
{
    releaseKey(12);
    place(QStringLiteral("Kept"));
    // Switched off beforehand so that the check below can tell whether the menu turned it on
    // again. That must happen even when the user answers No.
    env().LunetPrjObj().SetCalculateProjectSize(false);
    ScriptedDialogs dialogs;
    dialogs.answerMessage(MsgResult::No);
    env().HandleGTLMenu(0);
    EXPECT_EQ(shownNames(), QStringList{"Kept"});
    EXPECT_TRUE(env().LunetPrjObj().CalculateProjectSize());
    dialogs.answerMessage(MsgResult::Yes);
    env().HandleGTLMenu(0);
    EXPECT_TRUE(userNames(zones().GTLMacroObj()).isEmpty());
    // The same dialogs object has seen both questions, so back() is the one answered with Yes.
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("This operation will clear the Macro associated to the current Key!\r\n\r\nAre you "
                             "sure you want to continue?"));
}

TEST_F(AdvWindowMenus, CopyAndPasteCarryAKeyToAnotherKey)
{
    releaseKey(12);
    place(QStringLiteral("Copied"));
    env().HandleGTLMenu(5);
    releaseKey(16);
    // Gives the target key a command of its own, so the test shows that paste replaces the old
    // content instead of adding to it.
    place(QStringLiteral("Before"), 70);
    env().HandleGTLMenu(6);
    EXPECT_EQ(window->CurrentMacro(), zones().GTLMacroObj()) << "the key is selected again";
    EXPECT_EQ(userNames(window->CurrentMacro()), QStringList{"Copied"});
    reopenFile();
    EXPECT_EQ(userNames(keyMacro(1, 1, 16)), QStringList{"Copied"});
    // Key 12 must still have its command after the paste, which makes this a copy and not a move.
    EXPECT_EQ(userNames(keyMacro(1, 1, 12)), QStringList{"Copied"});
}

TEST_F(AdvWindowMenus, GTLKeyMenuOffersWhatTheKeyAllows)
{
    KeyMenus menus;
    releaseKey(12);
    place(QStringLiteral("Some"));
    // Releasing the right button opens the menu for the key. KeyMenus collects the entries of each
    // popup in order, so the next one is found at index 1.
    releaseKey(12, Qt::RightButton);
    ASSERT_EQ(menus.popups.size(), 1u);
    EXPECT_TRUE(menus.popups[0].contains(QStringLiteral("Copy")));
    EXPECT_TRUE(menus.popups[0].contains(QStringLiteral("Punch All (System Level)")));
    EXPECT_FALSE(menus.popups[0].contains(QStringLiteral("Load Icon")));
    releaseKey(5, Qt::RightButton);
    ASSERT_EQ(menus.popups.size(), 2u);
    EXPECT_TRUE(menus.popups[1].contains(QStringLiteral("Load Icon"))) << "a source key";
    // A source key gains the icon entry but loses the punch within a zone, while key 12 above has
    // no icon entry.
    EXPECT_FALSE(menus.popups[1].contains(QStringLiteral("Punch (Zone Level)")));
}

TEST_F(AdvWindowMenus, PirroMenuPunchReachesEveryZone)
{
    // Item 3 asks for confirmation while warnings are on. Turning them off lets it run at once,
    // with no scripted answer.
    ProgramSettings::Instance().Warnings = false;
    click(button(QStringLiteral("OptKeypadType_1")));
    // Starts from zone 3 instead of zone 1, so the check of zones 1 to 8 covers zones on both
    // sides of the one the punch came from.
    clickZone(3);
    window->kvPirroKeypad_KeySelected(12);
    EXPECT_EQ(zones().ActivePirroKey(), 12);
    place(QStringLiteral("Pirro twelve"));
    env().HandlePirroMenu(3);
    reopenFile();
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_TRUE(userNames(pirroMacro(z, 12)).contains(QStringLiteral("Pirro twelve"))) << z;
}

TEST_F(AdvWindowMenus, PirroDeleteAndPasteSelectTheKeyAgain)
{
    ProgramSettings::Instance().Warnings = false;
    click(button(QStringLiteral("OptKeypadType_1")));
    window->kvPirroKeypad_KeySelected(12);
    place(QStringLiteral("P12"));
    // Item 5 copies key 12 and item 6 pastes onto key 13. Neither asks, but the deletion with item
    // 0 further down would if warnings were on.
    env().HandlePirroMenu(5);
    window->kvPirroKeypad_KeySelected(13);
    env().HandlePirroMenu(6);
    EXPECT_EQ(window->CurrentMacro(), zones().PirroMacroObj());
    EXPECT_EQ(userNames(window->CurrentMacro()), QStringList{"P12"});
    env().HandlePirroMenu(0);
    EXPECT_TRUE(userNames(window->CurrentMacro()).isEmpty());
    reopenFile();
    EXPECT_TRUE(userNames(pirroMacro(1, 13)).isEmpty());
    // Key 12 still holds its command, so clearing the pasted macro on key 13 did not touch the one
    // it was copied from.
    EXPECT_EQ(userNames(pirroMacro(1, 12)), QStringList{"P12"});
}

TEST_F(AdvWindowMenus, MissingSourceIconsAreFilledFromTheKeypadsDefaults)
{
    // The default project's icons are taken when present; the window stores
    // the keypad's "SRC" pictures for the rest.
    for (std::int32_t s = 1; s <= 8; ++s) {
        const auto icon = sources().SourceIcon(s);
        ASSERT_TRUE(icon) << s;
        EXPECT_TRUE(icon->IsBmpTesselReady()) << s;
        // Compares the picture data itself, because an icon that is merely present and ready could
        // still be the wrong one.
        EXPECT_EQ(icon->FileData(), keypad()->SourceIcon(s)->FileData()) << s;
    }
    reopenFile();
    for (std::int32_t s = 1; s <= 8; ++s)
        EXPECT_EQ(sources().SourceIcon(s)->FileData(), typedIcon(QStringLiteral("SRC%1").arg(s))) << s;
}

TEST_F(AdvWindowMenus, OptionsViewHidesTheMacroListUntilClosed)
{
    click(button(QStringLiteral("btnKeyPadOptions")));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenZoneOptions);
    EXPECT_EQ(window->ConfigType(), 2);
    EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_TRUE(child(QStringLiteral("FraZoneSettings"))->isVisible());
    // Leaves for another tab and comes back while the options view is open. The return must
    // restore that view with the macro list still hidden, not the keypad.
    selectTab(6);
    selectTab(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenZoneOptions);
    EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisible()) << "the options view comes back as it was";
    click(button(QStringLiteral("btnZneSettClose")));
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
}

// Prepares a project in which two zones, not next to each other, need the warning. The walk then
// has to skip the zones between them and go back to its starting point at the end.
class PirroWalk : public AdvWindowMenus {
protected:
    void SetUp() override
    {
        AdvWindowMenus::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function only, so this check keeps
        // the code below from working on a project that did not open.
        if (HasFatalFailure())
            return;
        // Zones 3 and 7: their reserved key holds a command of the user's.
        for (std::int32_t z : {3, 7}) {
            const auto m = pirroMacro(z, MOrvoGlobals::DefaultPirroSetPageVolKey());
            ASSERT_TRUE(m) << z;
            const auto own = macroOf({});
            // The clone keeps what the key already held, and the extra command joins it. The new
            // macro is then set on the key of this zone alone.
            m->Clone(*own);
            own->AddCommand(irCommand(QStringLiteral("Extra"), static_cast<std::uint8_t>(90 + z)), 0);
            zone(z)->Pirro(MOrvoGlobals::DefaultPirroSetPageVolKey())->SetMacro(own);
        }
        // The walk starts when the window is activated for an opened project, so the window is
        // opened again after the zones have been changed.
        reopenWindow();
    }
    orvo::sarvel::FPirroDefaultWarning *warning() { return window->PirroDefaultWarning(); }
    void removeExtra()
    {
        const auto m = zones().PirroMacroObj();
        // Commands are numbered from 1 and removal moves the later ones down. Counting backwards
        // means only commands already visited change their number. Those of type 134 stay.
        for (std::int32_t i = m->CommandCount(); i >= 1; --i)
            if (m->Command(i)->CommandType() != 134)
                m->RemoveCommand(static_cast<std::int16_t>(i));
    }
};

TEST_F(PirroWalk, WalksTheFlaggedZonesOneByOne)
{
    ASSERT_NE(warning(), nullptr) << "activation started the walk";
    EXPECT_EQ(warning()->windowTitle(), QStringLiteral("Warning (Zone 3)"));
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPirro);
    EXPECT_EQ(zones().ActiveZone(), 3);
    EXPECT_EQ(zones().ActivePirroKey(), MOrvoGlobals::DefaultPirroSetPageVolKey());
    // The walk has already selected the zone and its reserved key, so this edits the macro of zone
    // 3 and, after the next step, that of zone 7.
    removeExtra();
    // Emitting the signal stands in for the user finishing with the warning window. It carries the
    // number of the zone just dealt with, and the walk moves on to the next flagged one.
    emit warning()->Done(3);
    ASSERT_NE(warning(), nullptr);
    EXPECT_EQ(warning()->windowTitle(), QStringLiteral("Warning (Zone 7)"));
    EXPECT_EQ(zones().ActiveZone(), 7);
    removeExtra();
    emit warning()->Done(7);
    EXPECT_EQ(warning(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    // The end of the walk must undo its own selections: zone 1, Pirro key 6 and the ordinary
    // keypad screen, with the editor enabled again.
    EXPECT_EQ(zones().ActiveZone(), 1);
    EXPECT_EQ(zones().ActivePirroKey(), 6);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_TRUE(button(QStringLiteral("btnZone_1"))->isChecked());
    window->Form_Activate();
    EXPECT_EQ(warning(), nullptr) << "once per opened project";
    reopenFile();
    for (std::int32_t z : {3, 7})
        EXPECT_TRUE(userNames(pirroMacro(z, MOrvoGlobals::DefaultPirroSetPageVolKey())).isEmpty()) << z;
}

TEST_F(PirroWalk, PirroMenuQuestionBelongsToTheWarningWindow)
{
    ASSERT_NE(warning(), nullptr);
    ScriptedDialogs dialogs;
    dialogs.answerMessage(MsgResult::No);
    // Item 0 asks only while warnings are on, so this test depends on that setting.
    env().HandlePirroMenu(0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The editor is disabled during the walk, so the question has to have the warning window as
    // its parent.
    EXPECT_EQ(dialogs.messages[0].parent, warning());
}

TEST_F(AdvWindowMenus, NoFlaggedZoneMeansNoWarning)
{
    // Activates the window once more by hand. With no extra command on a reserved key, the editor
    // must stay enabled and on the keypad screen.
    window->Form_Activate();
    EXPECT_EQ(window->PirroDefaultWarning(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
}


using AdvWindowSettings = AdvWindowTest;

TEST_F(AdvWindowSettings, ZoneSettingsGoToTheRecordOfTheActiveZonesUnit)
{
    selectTab(4);
    click(button(QStringLiteral("optExpanded_1")));
    selectTab(1);
    const struct {
        std::int32_t zone;
        std::uint8_t code;
    } cases[] = {{2, 0x3C}, {12, 0xA5}};
    // Zone 2 lies in the first group of eight and zone 12 in the second. Their different group
    // codes would reveal a value written to the wrong record.
    for (const auto &c : cases) {
        clickZone(c.zone);
        click(button(QStringLiteral("btnKeyPadOptions")));
        window->kvZoneSettings_GroupCodeChanged(c.code);
        window->kvZoneSettings_LoopBackIrChanged(true);
        window->kvZoneSettings_ZonePreAmpSettingsChanged(1);
        window->kvZoneSettings_ZoneNameChanged(QStringLiteral("Den %1").arg(c.zone));
        // The new name is already set but must not appear in the label until the options view is
        // closed.
        EXPECT_NE(child<QLabel>(QStringLiteral("lblKeyPadName"))->text(), QStringLiteral("Den %1").arg(c.zone))
            << "the label follows when the view closes";
        click(button(QStringLiteral("btnZneSettClose")));
        EXPECT_EQ(child<QLabel>(QStringLiteral("lblKeyPadName"))->text(), QStringLiteral("Den %1").arg(c.zone));
    }
    reopenWindow();
    for (const auto &c : cases) {
        EXPECT_EQ(window->SystemSettings()->GroupCode(c.zone), c.code) << c.zone;
        EXPECT_TRUE(window->SystemSettings()->ZoneIRLoopBack(c.zone)) << c.zone;
        EXPECT_EQ(window->SystemSettings()->PreAmpVolSettings(c.zone), 1) << c.zone;
        EXPECT_EQ(zone(c.zone)->Name().trimmed(), QStringLiteral("Den %1").arg(c.zone));
    }
    // Zone 12 is the fourth zone of the second group, as 12 - 8 = 4. Had its setting gone to the
    // first unit's record, zone 4 would now have the loop back switched on.
    EXPECT_FALSE(window->SystemSettings()->ZoneIRLoopBack(4));
}

TEST_F(AdvWindowSettings, RS232InputIdGetsItsOwnMacro)
{
    selectTab(3);
    window->kvSarvelRs232_RS232IDSelected(200);
    EXPECT_EQ(zones().ActiveRS232ID(), 200);
    EXPECT_EQ(window->CurrentCommandCount(), 0);
    place(QStringLiteral("On 200"));
    // Id 1 must come up empty, which shows that the command went to id 200 and not to a list
    // shared by all ids.
    window->kvSarvelRs232_RS232IDSelected(1);
    EXPECT_EQ(window->CurrentCommandCount(), 0);
    window->kvSarvelRs232_RS232IDSelected(200);
    EXPECT_EQ(treeTexts().size(), 1);
    reopenFile();
    // The entry is looked up by its id, not its position. Without this flag the test would pass
    // unnoticed if the list had no entry for 200.
    bool found = false;
    for (const auto &entry : P().RS232List().NewEnum())
        if (entry->ID() == 200) {
            found = true;
            EXPECT_EQ(entry->CommandCount(), 1);
        }
    EXPECT_TRUE(found);
}

} // namespace
