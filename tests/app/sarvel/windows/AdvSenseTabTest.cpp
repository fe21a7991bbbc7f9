// The advanced eight-zone editor's Sense Setup tab, driven as a user does:
// picking a sense cell on the panel, placing, moving and deleting commands
// of its Power On and Power Off macros, switching a sense's power input,
// the triggers, the de-bounce view, and what the project file then holds on
// the sense zone's keys.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSlider>

#include "app/lunet/model/CSenseSetup.h"
#include "app/model/kvCmdBlock.h"
#include "app/sarvel/controls/kvMarkButton.h"
#include "app/sarvel/controls/kvSenseSetup.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::FSarvelAdvBase;
using orvo::sarvel::kvSenseSetup;
using orvo::sarvel::ownEnabled;

// The sense macros live on ordinary keys of the zone with this number: keypad 1, a page for each
// position below, and a key numbered like the sense. The current input of sense 5 in power
// management is therefore zone 255, page 4, key 5.
constexpr std::int32_t kSenseZone = 255;
// Page positions of the sense zone.
constexpr std::int32_t kTrigVideo = 1, kTrigCurrent = 2, kPwrVideo = 3, kPwrCurrent = 4;

// Ties a selection on the panel to the macro the project must hold for it: a test clicks through
// panel() and then compares shown() with senseMacro() for the expected cell. Both give shared
// pointers, so comparing them checks that they are the same macro object; names() is what compares
// contents.
class AdvSenseTab : public AdvWindowTest {
protected:
    kvSenseSetup *panel() { return child<kvSenseSetup>(QStringLiteral("kvSenseSetup")); }
    // A press and release near the widget's left edge, half way down: on an
    // option button's indicator, which takes the click whatever its
    // caption's width.
    static void press(QWidget *w)
    {
        // A widget narrower than 12 pixels is pressed at its middle instead, so the point stays
        // inside it: a width of 8 gives x = 4.
        const QPointF at(std::min(6.0, w->width() / 2.0), w->height() / 2.0);
        mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    // Index 0 is the de-bounce view, 1 power management and 2 the triggers.
    void choosePage(int page) { panel()->cboSetupType()->setCurrentIndex(page); }
    // The buttons count from 0, but senseMacro() and setSenseCell() count tiers from 1, so tier(1)
    // goes with a tier argument of 2. In power management button 0 is Power On and button 1 is
    // Power Off.
    void tier(int t) { click(button(QStringLiteral("vaBtnTierSel_%1").arg(t))); }

    std::shared_ptr<kvMacro> senseMacro(std::int32_t position, std::int32_t sense, int tier = 1)
    {
        // A missing key gives a null macro instead of a crash, so a comparison with shown() fails
        // cleanly. Tests that dereference the result rely on the cell being there.
        auto g = key(kSenseZone, position, sense);
        return !g ? nullptr : tier == 1 ? g->Tier1Macro() : g->Tier2Macro();
    }
    // Gives a sense cell's macro of that tier IR commands of these names.
    void setSenseCell(std::int32_t position, std::int32_t sense, const QStringList &commands, int tier = 1)
    {
        // This writes to the project behind the window's back. Callers follow it with
        // reopenWindow(), because the panel's marks and its choice of input are worked out when
        // the window opens.
        auto g = zone(kSenseZone)->CreateKeypad(1)->CreatePage(position)->CreateGTL(sense);
        auto m = macroOf(commands);
        if (tier == 1)
            g->SetTier1Macro(m);
        else
            g->SetTier2Macro(m);
    }
    std::shared_ptr<kvMacro> shown() { return window->CurrentMacro(); }
    orvo::sarvel::SenseSelection selection() { return window->CurrentSenseSelection(); }
    static QString text(const orvo::sarvel::SenseSelection &s)
    {
        // The setup number joins screen and tier: 1 and 2 are the two trigger tiers, 3 is Power On
        // and 4 Power Off. The type is 0 for the video input and 1 for the current input. So
        // "5,4,1" is sense 5, Power Off, current input, which is page 4, key 5, tier 2.
        return QStringLiteral("%1,%2,%3").arg(s.SourceNumber).arg(s.SenseSetup).arg(s.SenseType);
    }
    static QString text(const kvSenseSetup::Selection &s)
    {
        // The same form as for the window's selection, so one expected string serves for both
        // sides.
        return QStringLiteral("%1,%2,%3").arg(s.SourceNumber).arg(s.SenseSetup).arg(s.SenseType);
    }
    static std::shared_ptr<orvo::model::kvCmdBlock> header(const std::shared_ptr<kvMacro> &m, std::int32_t n)
    {
        // Commands count from 1. A missing macro or command gives null, which the callers assert
        // on before they read the header.
        auto c = m ? m->Command(n) : nullptr;
        return c ? c->CmdHeaderObj() : nullptr;
    }
};

// Nothing is edited here: the keys found after the reload come from opening the window on the
// project.
TEST_F(AdvSenseTab, TheWindowsOwnSenseSetUpHasEightSensesOnTheSenseZone)
{
    // Fatal, since the next line goes through this pointer.
    ASSERT_NE(window->SenseSetupObj(), nullptr);
    EXPECT_EQ(window->SenseSetupObj()->SenseCount(), 8);
    reopenFile();
    for (std::int32_t p = 1; p <= 4; ++p)
        for (std::int32_t s = 1; s <= 8; ++s) {
            auto g = key(kSenseZone, p, s);
            ASSERT_TRUE(g) << p << "/" << s;
            EXPECT_TRUE(g->Tier1Macro() && g->Tier2Macro()) << p << "/" << s;
        }
    // One past each range: there is no ninth sense and no fifth position, so the loop above has
    // covered the whole block.
    EXPECT_FALSE(key(kSenseZone, 1, 9));
    EXPECT_FALSE(key(kSenseZone, 5, 1));
}

// The tabs share the tier buttons and the macro list, so switching has to exchange captions,
// visibility and the shown macro in both directions.
TEST_F(AdvSenseTab, TheTabOpensOnPowerManagementOfSenseOneAndGivesTheZonesTabBack)
{
    selectTab(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPowerManagement);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(panel()->isEnabled());
    EXPECT_EQ(panel()->DisplayType(), 1);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    for (const char *hidden : {"fraZones", "FraKeyPad", "FraZoneSettings", "OptKeypadType_0", "OptKeypadType_1"})
        EXPECT_FALSE(child(QLatin1String(hidden))->isVisible()) << hidden;
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_0"))->text(), QStringLiteral("Power On"));
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_1"))->text(), QStringLiteral("Power Off"));
    EXPECT_EQ(rootText(), QStringLiteral("Power On IR Command Macro"));
    // Sense 1, Power On, video input: the cell a project without power commands starts on.
    EXPECT_EQ(text(selection()), QStringLiteral("1,3,0"));
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 1));
    EXPECT_EQ(panel()->btnPwrSource(1)->Color(), kvSenseSetup::kMarkTier1);

    // Amplifier commands have no place in power management.
    orvo::ui::ScriptedDialogs dialogs;
    // The command object is global and builds its record from the current command and zone, so
    // both are set before the record is taken.
    orvo::model::CLunetAmpCmds &amp = *MOrvoGlobals::cmdtype_lunetampObj();
    amp.SetCurrentCmd(1);
    amp.SetZone(1);
    OrvoCommandData ampCommand = amp.OrvoAmpCommand();
    env().PlaceDBPalCmd(ampCommand);
    // Exactly one message, and a fatal check because the next line indexes it. The refusal must
    // also leave the macro empty, as the count after it shows.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Lunet Amplifiers commands cannot be used in Power Management Setup."));
    EXPECT_EQ(shown()->CommandCount(), 0);

    // Away to a settings tab and back keeps the cell; the Zones tab gets its
    // own tiers and views back.
    selectTab(4);
    selectTab(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPowerManagement);
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 1));
    EXPECT_FALSE(child(QStringLiteral("fraZones"))->isVisible());
    selectTab(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(button(QStringLiteral("vaBtnTierSel_0"))->text(), QStringLiteral("Tier 1"));
    for (const char *shownAgain : {"fraZones", "FraKeyPad", "FraMacCmdLst", "OptKeypadType_0", "OptKeypadType_1"})
        EXPECT_TRUE(child(QLatin1String(shownAgain))->isVisible()) << shownAgain;
    // Compared as pointers: the Zones tab is back on the active key's own macro and no longer on
    // the sense cell.
    EXPECT_EQ(shown(), zones().GTLMacroObj());
}

TEST_F(AdvSenseTab, CommandsPlacedMovedAndDroppedOnASenseCellLandOnItsSenseKey)
{
    selectTab(2);
    // The sense is selected first and its input changed second. The second press moves the
    // selection from the video cell to the current cell of the same sense.
    press(panel()->btnPwrSource(5));
    press(panel()->optPwrSenseType(5, 1));
    EXPECT_EQ(text(selection()), QStringLiteral("5,3,1"));
    tier(1);
    EXPECT_EQ(text(selection()), QStringLiteral("5,4,1")) << "the panel reports its cell again in tier 2";
    EXPECT_EQ(rootText(), QStringLiteral("Power Off IR Command Macro"));
    EXPECT_EQ(shown(), senseMacro(kPwrCurrent, 5, 2));
    EXPECT_EQ(panel()->btnPwrSource(5)->Color(), kvSenseSetup::kMarkTier2);

    place(QStringLiteral("Amp off"));
    place(QStringLiteral("Screen up"), 61);
    OrvoCommandData dropped = irRecord(QStringLiteral("Lights"), 62);
    // Node 1 inserts before the first command, so Lights lands ahead of the two placed ones.
    window->DragDropExternal(1, dropped);
    EXPECT_EQ(names(shown()), (QStringList{"Lights", "Amp off", "Screen up"}));
    // The second number is the position wanted after the move. With three commands, 4 lies past
    // the end, so Lights becomes the last.
    window->DragDropInternal(1, 4);
    EXPECT_EQ(names(shown()), (QStringList{"Amp off", "Screen up", "Lights"}));
    EXPECT_TRUE(treeTexts().at(0).startsWith(QStringLiteral("Amp off -> Src-5")));
    // A power-management header of sense 5's current input, power off.
    const auto h = header(shown(), 1);
    ASSERT_TRUE(h);
    // The trigger header for an IR command, checked further down, is 0x0C; the power management
    // one differs from it by 0x80.
    EXPECT_EQ(h->TypeParam(), 0x8C);
    // The header counts sources from 0, so sense 5 is stored as 4, while CmdOutputSource() below
    // counts from 1 and gives 5.
    EXPECT_EQ(h->DestSource(), 4);
    ASSERT_EQ(h->ConditionCount(), 1);
    // 0x04 is sense 5 counted from 0, 0x10 marks the current input and 0x40 Power Off, while 0x08
    // is there in each power management condition tested. Together they make 0x5C. The video cells
    // below lack 0x10, and the Power On ones lack 0x40.
    EXPECT_EQ(h->Condition(1), 0x04 | 0x08 | 0x10 | 0x40);
    EXPECT_EQ(shown()->Command(1)->CmdOutputSource(), 5);

    // The current input now serves power management only.
    EXPECT_TRUE(panel()->PwrCurrentHasCommands(5));
    // An input serves either power management or triggers. The commands on the current input lock
    // its trigger button, while the video input, still without commands, stays open for triggers.
    EXPECT_FALSE(panel()->PwrVideoHasCommands(5));
    EXPECT_FALSE(ownEnabled(panel()->btnCurrentTrigSource(5)));
    EXPECT_TRUE(ownEnabled(panel()->btnVideoTrigSource(5)));

    reopenFile();
    EXPECT_EQ(names(senseMacro(kPwrCurrent, 5, 2)), (QStringList{"Amp off", "Screen up", "Lights"}));
    // The neighbours must have stayed empty: the other tier, the other input, and the keypad key
    // that is active on the Zones tab.
    EXPECT_TRUE(names(senseMacro(kPwrCurrent, 5, 1)).isEmpty());
    EXPECT_TRUE(names(senseMacro(kPwrVideo, 5, 2)).isEmpty());
    EXPECT_TRUE(names(keyMacro(1, 1, 3)).filter(QStringLiteral("Amp off")).isEmpty());

    // Opened again, the window starts sense 5 on its current input.
    openWindow();
    EXPECT_TRUE(panel()->PwrCurrentHasCommands(5));
    EXPECT_TRUE(panel()->optPwrSenseType(5, 1)->isChecked());
    EXPECT_FALSE(ownEnabled(panel()->btnCurrentTrigSource(5)));
}

TEST_F(AdvSenseTab, TheCommandMenuDeletesAndDeletingTheLastCommandFreesTheInput)
{
    selectTab(2);
    press(panel()->btnPwrSource(5));
    press(panel()->optPwrSenseType(5, 1));
    tier(1);
    place(QStringLiteral("Amp off"));
    place(QStringLiteral("Screen up"), 61);
    ASSERT_TRUE(panel()->PwrCurrentHasCommands(5));

    // Power management offers no zone or source items.
    rightClickCommand(2);
    ASSERT_FALSE(commandMenus.empty());
    EXPECT_EQ(commandMenus.back(), QStringList{QStringLiteral("&Delete")});
    choose = QStringLiteral("&Delete");
    rightClickCommand(2);
    EXPECT_EQ(names(shown()), QStringList{QStringLiteral("Amp off")});
    EXPECT_TRUE(panel()->PwrCurrentHasCommands(5)) << "one command is left";
    // choose still holds the Delete item, so this click removes the remaining command. With it
    // goes the hold on the input, and the trigger button opens again.
    rightClickCommand(1);
    EXPECT_TRUE(names(shown()).isEmpty());
    EXPECT_FALSE(panel()->PwrCurrentHasCommands(5));
    EXPECT_TRUE(ownEnabled(panel()->btnCurrentTrigSource(5)));
    reopenFile();
    EXPECT_EQ(senseMacro(kPwrCurrent, 5, 2)->CommandCount(), 0);
}

TEST_F(AdvSenseTab, SwitchingASensesPowerInputCarriesItsMacrosOver)
{
    // Both tiers are filled on the current input, to show further down that a switch carries over
    // the tier that is not on screen as well.
    setSenseCell(kPwrCurrent, 2, {"On A", "On B"});
    setSenseCell(kPwrCurrent, 2, {"Off A"}, 2);
    reopenWindow();
    EXPECT_TRUE(panel()->optPwrSenseType(2, 1)->isChecked()) << "sense 2 opens on its current input";
    EXPECT_FALSE(ownEnabled(panel()->btnCurrentTrigSource(2)));

    selectTab(2);
    press(panel()->btnPwrSource(2));
    EXPECT_EQ(text(selection()), QStringLiteral("2,3,1"));
    EXPECT_EQ(names(shown()), (QStringList{"On A", "On B"}));
    // The switch moves the macros from page 4 to page 3 of key 2. The names stay the same on
    // screen, so the pointer check below is what proves that the shown cell is now the video one.
    press(panel()->optPwrSenseType(2, 0));
    EXPECT_EQ(text(selection()), QStringLiteral("2,3,0"));
    EXPECT_EQ(names(shown()), (QStringList{"On A", "On B"}));
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 2));
    EXPECT_EQ(treeTexts().size(), 2);
    EXPECT_FALSE(panel()->PwrCurrentHasCommands(2));
    EXPECT_TRUE(panel()->PwrVideoHasCommands(2));
    EXPECT_TRUE(ownEnabled(panel()->btnCurrentTrigSource(2)));
    EXPECT_FALSE(ownEnabled(panel()->btnVideoTrigSource(2)));
    // The moved commands are routed by the video sense.
    const auto h = header(shown(), 1);
    ASSERT_TRUE(h && h->ConditionCount() == 1);
    // 0x01 is sense 2 counted from 0. The 0x10 of the current input has to be gone, or the moved
    // commands would still name the input they left. Power Off, checked next, adds 0x40 to this.
    EXPECT_EQ(h->Condition(1), 0x01 | 0x08);
    tier(1);
    EXPECT_EQ(names(shown()), QStringList{QStringLiteral("Off A")});
    EXPECT_EQ(header(shown(), 1)->Condition(1), 0x01 | 0x08 | 0x40);

    reopenFile();
    // Moved and not copied: commands left behind on the current input would lock it again the next
    // time the window opens.
    EXPECT_TRUE(names(senseMacro(kPwrCurrent, 2)).isEmpty());
    EXPECT_TRUE(names(senseMacro(kPwrCurrent, 2, 2)).isEmpty());
    EXPECT_EQ(names(senseMacro(kPwrVideo, 2)), (QStringList{"On A", "On B"}));
    EXPECT_EQ(names(senseMacro(kPwrVideo, 2, 2)), QStringList{QStringLiteral("Off A")});
}

TEST_F(AdvSenseTab, AnRs232CommandMovedToTheOtherPortKeepsItsPowerManagementHeader)
{
    selectTab(2);
    press(panel()->btnPwrSource(4));
    tier(1);
    // An RS-232 record built by hand; the code length has to match the four bytes given.
    OrvoCommandData rs232;
    rs232.Name = QStringLiteral("Projector off");
    rs232.Brand = QStringLiteral("Proj");
    rs232.Component = QStringLiteral("Beamer");
    rs232.CodeBytes = {13, 'O', 'F', 'F'};
    rs232.CodeLen = 4;
    rs232.CommandType = 13;
    rs232.Routing.SystemPort = 1;
    rs232.Routing.RouterPort = 3;
    env().PlaceDBPalCmd(rs232);
    auto h = header(shown(), 1);
    ASSERT_TRUE(h);
    // In the type byte 0x40 marks RS-232, while in the condition below the same bit value means
    // Power Off. The two must not be confused.
    EXPECT_EQ(h->TypeParam(), 0x88 | 0x40) << "power management, RS-232";
    EXPECT_EQ(h->DestZone(), 0) << "a placed RS-232 command starts on the com port";
    EXPECT_EQ(h->Condition(1), 0x03 | 0x08 | 0x40);

    choose = QStringLiteral("Expanded Port");
    rightClickCommand(1);
    EXPECT_TRUE(commandMenus.back().contains(QStringLiteral("Com Port")));
    // The header is fetched anew, so the checks read what the command holds after the re-routing
    // and not the header taken before it.
    h = header(shown(), 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->TypeParam(), 0x88 | 0x40) << "power management, RS-232";
    EXPECT_EQ(h->DestZone(), 1);
    // Changing the port must neither drop the condition nor add a second one; DestZone is the part
    // that changes, from 0 to 1.
    ASSERT_EQ(h->ConditionCount(), 1);
    EXPECT_EQ(h->Condition(1), 0x03 | 0x08 | 0x40) << "sense 4, video sense, power off";
    reopenFile();
    ASSERT_EQ(names(senseMacro(kPwrVideo, 4, 2)), QStringList{QStringLiteral("Projector off")});
    EXPECT_EQ(header(senseMacro(kPwrVideo, 4, 2), 1)->DestZone(), 1);
}

// Power commands on the current input take it away from the triggers, so the trigger side has to
// start on video although the power side starts on current.
TEST_F(AdvSenseTab, ASenseWithCurrentPowerCommandsOpensWithAVideoTrigger)
{
    setSenseCell(kPwrCurrent, 1, {"Power"});
    reopenWindow();
    EXPECT_EQ(text(selection()), QStringLiteral("1,3,1"));
    // The panel keeps one selection for each view. The window follows the power one until the
    // trigger page is chosen.
    EXPECT_EQ(text(panel()->PwrSelection()), QStringLiteral("1,3,1"));
    EXPECT_EQ(text(panel()->TrigSelection()), QStringLiteral("1,1,0"));
    selectTab(2);
    EXPECT_EQ(names(shown()), QStringList{QStringLiteral("Power")});
    choosePage(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenSenseTriggers);
    EXPECT_EQ(text(selection()), QStringLiteral("1,1,0"));
    EXPECT_EQ(shown(), senseMacro(kTrigVideo, 1));
    EXPECT_EQ(panel()->btnVideoTrigSource(1)->Color(), kvSenseSetup::kMarkTier1);
}

TEST_F(AdvSenseTab, TriggerCommandsGetTriggerHeadersAndKeepTheInputFromPowerManagement)
{
    selectTab(2);
    choosePage(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenSenseTriggers);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    // Type 6, an amplifier command, is taken here although power management refuses it.
    EXPECT_TRUE(window->IsCmdAcceptable(6));
    press(panel()->btnVideoTrigSource(3));
    EXPECT_EQ(text(selection()), QStringLiteral("3,1,0"));
    EXPECT_EQ(shown(), senseMacro(kTrigVideo, 3));
    place(QStringLiteral("Trig"));
    auto h = header(shown(), 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->TypeParam(), 0x0C);
    // Sense 3 counted from 0.
    EXPECT_EQ(h->DestSource(), 2);
    EXPECT_TRUE(panel()->TrigVideoHasCommands(3));
    // One trigger input locks just its own power option. The sense's power button stays usable
    // because the current input is still free.
    EXPECT_FALSE(ownEnabled(panel()->optPwrSenseType(3, 0)));
    EXPECT_TRUE(ownEnabled(panel()->btnPwrSource(3)));

    // Re-routing on this screen keeps a trigger header.
    choose = QStringLiteral("Zone 4");
    rightClickCommand(1);
    h = header(shown(), 1);
    ASSERT_TRUE(h);
    // A zone instead of a source turns 0x0C into 0x0E. The 0x80 of power management must stay
    // clear, or the command would change its kind when it is re-routed. The zone counts from 0, so
    // zone 4 is stored as 3.
    EXPECT_EQ(h->TypeParam(), 0x0E);
    EXPECT_EQ(h->DestZone(), 3);
    EXPECT_TRUE(treeTexts().at(0).startsWith(QStringLiteral("Trig -> Zne-4")));

    // The other input of the sense triggers on its own macro.
    press(panel()->btnCurrentTrigSource(3));
    EXPECT_EQ(shown(), senseMacro(kTrigCurrent, 3));
    place(QStringLiteral("Current trig"));
    EXPECT_TRUE(panel()->TrigCurrentHasCommand(3));
    EXPECT_FALSE(ownEnabled(panel()->btnPwrSource(3))) << "both inputs trigger: no power management";

    reopenFile();
    EXPECT_EQ(names(senseMacro(kTrigVideo, 3)), QStringList{QStringLiteral("Trig")});
    EXPECT_EQ(names(senseMacro(kTrigCurrent, 3)), QStringList{QStringLiteral("Current trig")});
    openWindow();
    EXPECT_TRUE(panel()->TrigVideoHasCommands(3));
    EXPECT_TRUE(panel()->TrigCurrentHasCommand(3));
    EXPECT_FALSE(ownEnabled(panel()->btnPwrSource(3)));
}

TEST_F(AdvSenseTab, PowerOffStaysChosenWhileTheSenseChanges)
{
    selectTab(2);
    tier(1);
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 1, 2));
    press(panel()->btnPwrSource(6));
    // Choosing another sense keeps setup 4, Power Off. Falling back to 3 would show and edit the
    // wrong tier under a button that still says Power Off.
    EXPECT_EQ(text(selection()), QStringLiteral("6,4,0"));
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 6, 2));
    EXPECT_EQ(rootText(), QStringLiteral("Power Off IR Command Macro"));
    choosePage(2);
    press(panel()->btnCurrentTrigSource(7));
    // The tier carries over to the trigger view: the second button gives setup 2 here, where it
    // gave 4 in power management.
    EXPECT_EQ(text(selection()), QStringLiteral("7,2,1"));
    EXPECT_EQ(shown(), senseMacro(kTrigCurrent, 7, 2));
    tier(0);
    EXPECT_EQ(text(selection()), QStringLiteral("7,1,1"));
    EXPECT_EQ(shown(), senseMacro(kTrigCurrent, 7, 1));
    // A tier change away from the tab only keeps the cell.
    selectTab(1);
    // The tier buttons also serve the Zones tab. The press updates the remembered setup from 1 to
    // 2, but the window must go on showing the key's macro until the Sense tab returns.
    tier(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    EXPECT_EQ(shown(), zones().GTLMacroObj());
    EXPECT_EQ(text(selection()), QStringLiteral("7,2,1"));
    selectTab(2);
    EXPECT_EQ(shown(), senseMacro(kTrigCurrent, 7, 2));
}

TEST_F(AdvSenseTab, TheDebounceViewHasNoMacroAndStoresOnlyTheMovedSlider)
{
    selectTab(2);
    // Kept so that coming back from the de-bounce view can be checked to show the very same macro
    // object.
    const auto before = shown();
    choosePage(0);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenDebounce);
    EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_EQ(tree()->topLevelItemCount(), 0) << "the macro tree is empty";
    EXPECT_FALSE(window->IsCmdAcceptable(1));

    // Nine entries, so that senses 1 to 8 index it directly; entry 0 is unused.
    std::int32_t was[9] = {};
    for (std::int32_t s = 1; s <= 8; ++s)
        was[s] = window->SystemSettings()->SenseDebounce(s);
    pressKey(panel()->SliderDebounce(4), Qt::Key_End);
    EXPECT_EQ(window->SystemSettings()->SenseDebounce(4), 127);
    pressKey(panel()->SliderDebounce(6), Qt::Key_Home);
    // The two moved sliders are left out; the other six settings must be exactly what they were.
    for (std::int32_t s = 1; s <= 8; ++s)
        if (s != 4 && s != 6) {
            EXPECT_EQ(window->SystemSettings()->SenseDebounce(s), was[s]) << s;
        }

    // Back to a macro view and to the Zones tab, the macro list is there.
    choosePage(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPowerManagement);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(rootText(), QStringLiteral("Power On IR Command Macro"));
    // Leaving from the view that hides the macro list: the Zones tab has to bring the list back,
    // and returning has to hide it once more.
    choosePage(0);
    selectTab(1);
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_EQ(rootText(), QStringLiteral("KeyPad IR Command Macro"));
    selectTab(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenDebounce);
    EXPECT_FALSE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);

    // The project keeps the values and the window shows them again.
    reopenWindow();
    EXPECT_EQ(panel()->SenseDebounce(4), 127);
    // The slider position is not the stored number: the top position 5 stands for 127 and the
    // bottom position 1 for 5.
    EXPECT_EQ(panel()->SliderDebounce(4)->value(), 5);
    EXPECT_EQ(panel()->SenseDebounce(6), 5);
    EXPECT_EQ(panel()->SliderDebounce(6)->value(), 1);
}

TEST_F(AdvSenseTab, ASharedSenseMacroGetsItsOwnCopyBeforeItChanges)
{
    auto shared = macroOf({"Shared"});
    // One macro object is bound to the Power On key of two senses, which is what makes an edit on
    // one of them dangerous for the other.
    for (std::int32_t s : {1, 2})
        zone(kSenseZone)->CreateKeypad(1)->CreatePage(kPwrVideo)->CreateGTL(s)->SetTier1Macro(shared);
    reopenWindow();
    selectTab(2);
    ASSERT_EQ(names(shown()), QStringList{QStringLiteral("Shared")});
    // Without real sharing the checks below would pass even if no copy were made.
    ASSERT_GE(shown()->RefCount(), 2);
    place(QStringLiteral("Mine"));
    EXPECT_EQ(names(shown()), (QStringList{"Shared", "Mine"}));
    // The copy has to be bound to sense 1's key; a copy held by the window alone would be lost on
    // saving.
    EXPECT_EQ(shown(), senseMacro(kPwrVideo, 1));
    EXPECT_EQ(names(senseMacro(kPwrVideo, 2)), QStringList{QStringLiteral("Shared")});
    press(panel()->btnPwrSource(2));
    EXPECT_EQ(names(shown()), QStringList{QStringLiteral("Shared")});
    reopenFile();
    EXPECT_EQ(names(senseMacro(kPwrVideo, 1)), (QStringList{"Shared", "Mine"}));
    EXPECT_EQ(names(senseMacro(kPwrVideo, 2)), QStringList{QStringLiteral("Shared")});
}

} // namespace
