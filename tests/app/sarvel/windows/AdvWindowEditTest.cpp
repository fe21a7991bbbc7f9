// Editing macros in the advanced eight-zone editor: placing from palettes,
// dropping and moving, the copy a shared macro gets, the command menu and
// its re-routing, the delay and repeat panels, the command texts of the
// macro tree and which commands each screen takes.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include "app/model/CLunetAmpCmds.h"
#include "app/model/kvCmdBlock.h"
#include "app/sarvel/model/CSarvelClipboard.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::FSarvelAdvBase;

// Helpers for editing one key's macro and for records of the command kinds that the palettes
// deliver. Command positions count from 1 throughout.
class AdvWindowEdit : public AdvWindowTest {
protected:
    std::shared_ptr<kvMacro> shown() { return window->CurrentMacro(); }
    // The shown macro's commands that are not default amplifier commands.
    QStringList shownNames()
    {
        QStringList out;
        const auto m = shown();
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            if (m->Command(i)->CommandType() != 134)
                out << m->Command(i)->Name().trimmed();
        return out;
    }
    // Key 12 (no default commands) selected, holding A, B, C, D.
    void fourOnKey12()
    {
        // Callers get a known list of four, and each command carries its letter's code as its
        // byte, so A is sent with 65 and no two are alike.
        releaseKey(12);
        for (const char *n : {"A", "B", "C", "D"})
            place(QLatin1String(n), static_cast<std::uint8_t>(n[0]));
        ASSERT_EQ(names(shown()), (QStringList{"A", "B", "C", "D"}));
    }
    static OrvoCommandData ampRecord(std::int32_t number)
    {
        // The global command object keeps its last command and zone, so both are set before each
        // record. Zone 0 gives the command no zone of its own, and its text then follows the
        // active zone.
        orvo::model::CLunetAmpCmds &amp = *MOrvoGlobals::cmdtype_lunetampObj();
        amp.SetCurrentCmd(number);
        amp.SetZone(0);
        return amp.OrvoAmpCommand();
    }
    static OrvoCommandData rs232Record(const QString &name)
    {
        // The code length matches the four bytes. Router port 5 is the number that the port texts
        // show once a router port is in use.
        OrvoCommandData d;
        d.Name = name;
        d.Brand = QStringLiteral("Proj");
        d.Component = QStringLiteral("Beamer");
        d.CodeBytes = {13, 'P', 'W', 'R'};
        d.CodeLen = 4;
        d.CommandType = 13;
        d.Routing.SystemPort = 1;
        d.Routing.RouterPort = 5;
        return d;
    }
};

TEST_F(AdvWindowEdit, PaletteCommandGoesToTheEndOfTheShownKeysMacro)
{
    // Key 12 starts without default commands, so the lists can be compared whole.
    releaseKey(12);
    place(QStringLiteral("First"));
    place(QStringLiteral("Second"), 61);
    EXPECT_EQ(names(shown()), (QStringList{"First", "Second"}));
    EXPECT_EQ(window->CurrentCommandCount(), 2);
    EXPECT_EQ(treeTexts(), (QStringList{QStringLiteral("First -> Src-1 ( Brand - Comp )"),
                                        QStringLiteral("Second -> Src-1 ( Brand - Comp )")}));
    reopenFile();
    EXPECT_EQ(names(keyMacro(1, 1, 12)), (QStringList{"First", "Second"}));
}

TEST_F(AdvWindowEdit, DropsInsertBeforeTheNodeOrAppendAndMovesFollowThePositionGiven)
{
    fourOnKey12();
    OrvoCommandData dropped = irRecord(QStringLiteral("X"), 90);
    // Node 2 inserts before the second command: A, X, B, C, D.
    window->DragDropExternal(2, dropped);
    EXPECT_EQ(names(shown()), (QStringList{"A", "X", "B", "C", "D"}));
    // Node 0 stands for no command, so the record is appended. Assigning inside the call reuses
    // one record for the drops.
    window->DragDropExternal(0, dropped = irRecord(QStringLiteral("Y"), 91));
    EXPECT_EQ(names(shown()).last(), QStringLiteral("Y"));
    window->PlaceCommand(dropped = irRecord(QStringLiteral("Z"), 92));
    EXPECT_EQ(names(shown()).last(), QStringLiteral("Z"));

    // The target is the position the command has after the move: 1 to 4 turns A B C D into B C D
    // A, and 4 to 2 gives A D B C. A target past the end, as 2 to 5 with four commands, puts it
    // last.
    const struct {
        int key, from, to;
        QStringList result;
    } moves[] = {
        {16, 1, 4, {"B", "C", "D", "A"}},
        {17, 4, 2, {"A", "D", "B", "C"}},
        {12, 2, 5, {"A", "C", "D", "B"}},
    };
    for (const auto &m : moves) {
        releaseKey(m.key);
        // Key 12 holds A X B C D Y Z by now. The extras are removed from the highest position
        // down, so that each removal leaves the remaining positions valid. Keys 16 and 17 are
        // filled afresh.
        if (m.key == 12)
            for (int at : {7, 6, 2})
                shown()->RemoveCommand(static_cast<std::int16_t>(at)); // Z, Y, X
        else
            for (const char *n : {"A", "B", "C", "D"})
                place(QLatin1String(n), static_cast<std::uint8_t>(n[0]));
        ASSERT_EQ(names(shown()), (QStringList{"A", "B", "C", "D"})) << m.key;
        window->DragDropInternal(m.from, m.to);
        EXPECT_EQ(names(shown()), m.result) << m.from << "->" << m.to;
    }
    reopenFile();
    EXPECT_EQ(names(keyMacro(1, 1, 12)), (QStringList{"A", "C", "D", "B"}));
}

TEST_F(AdvWindowEdit, SharedKeyMacroIsCopiedBeforeItChanges)
{
    releaseKey(12);
    place(QStringLiteral("Shared"));
    ProgramSettings::Instance().Warnings = false;
    env().HandleGTLMenu(3); // Punch (Zone Level)
    // Pointer equality: the punch has bound the same macro to source 2. Without this the copy
    // checked below would prove nothing.
    ASSERT_EQ(keyMacro(1, 2, 12), keyMacro(1, 1, 12)) << "the punch shares the macro";
    place(QStringLiteral("Own"), 62);
    EXPECT_EQ(names(shown()), (QStringList{"Shared", "Own"}));
    EXPECT_EQ(names(keyMacro(1, 2, 12)), QStringList{"Shared"}) << "the other source keeps the old macro";
    // The copy must be bound to the key in the project, not just shown, or the edit would be lost
    // on saving.
    EXPECT_EQ(zones().ActiveGTLObj()->Tier1Macro(), shown()) << "the key is bound to its copy";
    reopenFile();
    EXPECT_EQ(names(keyMacro(1, 1, 12)), (QStringList{"Shared", "Own"}));
    // Source 3 received the punch as well and must not have picked up the later command.
    EXPECT_EQ(names(keyMacro(1, 3, 12)), QStringList{"Shared"});
}

TEST_F(AdvWindowEdit, CommandMenuDeletesAndRoutesTheCommand)
{
    releaseKey(12);
    place(QStringLiteral("Routed"));
    place(QStringLiteral("Gone"), 61);
    choose = QStringLiteral("&Delete");
    rightClickCommand(2);
    // A fatal check, as the lines below index the first menu.
    ASSERT_EQ(commandMenus.size(), 1u);
    EXPECT_TRUE(commandMenus[0].contains(QStringLiteral("Current Zone")));
    EXPECT_TRUE(commandMenus[0].contains(QStringLiteral("Current Source")));
    EXPECT_EQ(names(shown()), QStringList{"Routed"});

    auto *menus = window->OrvoMenus();
    // The menu's signals are emitted directly, with the target first and the command's position
    // second. A source chosen after a zone replaces it, as the tree text shows.
    emit menus->IRInZone(5, 1);
    EXPECT_EQ(treeTexts(), QStringList{QStringLiteral("Routed -> Zne-5 ( Brand - Comp )")});
    emit menus->IRInSource(3, 1);
    EXPECT_EQ(treeTexts(), QStringList{QStringLiteral("Routed -> Src-3 ( Brand - Comp )")});
    // Source 0 reads as the active source, here 1, and so takes back the fixed source 3.
    emit menus->IRInSource(0, 1);
    EXPECT_EQ(treeTexts(), QStringList{QStringLiteral("Routed -> Src-1 ( Brand - Comp )")});
    // Routed to a zone once more, so that the reload has something other than the active source to
    // bring back.
    emit menus->IRInZone(5, 1);
    reopenFile();
    const auto cmd = keyMacro(1, 1, 12)->Command(1);
    EXPECT_EQ(cmd->CmdOutputZone(1), 5) << "stored with its header";
}

TEST_F(AdvWindowEdit, CommandMenuOffersNoRoutingOnTheReservedPirroKey)
{
    click(button(QStringLiteral("OptKeypadType_1")));
    window->kvPirroKeypad_KeySelected(12);
    place(QStringLiteral("Pirro IR"));
    // The count serves as the position of the last command, which is the one just placed, whatever
    // the key held before.
    rightClickCommand(shown()->CommandCount());
    ASSERT_EQ(commandMenus.size(), 1u);
    EXPECT_TRUE(commandMenus[0].contains(QStringLiteral("Current Zone")));

    window->kvPirroKeypad_KeySelected(MOrvoGlobals::DefaultPirroSetPageVolKey());
    ASSERT_GE(shown()->CommandCount(), 1);
    // Its only command is the default one, which has no menu.
    rightClickCommand(1);
    // Still the one menu from the first half: the right click on the default command has opened
    // none.
    EXPECT_EQ(commandMenus.size(), 1u);
}

TEST_F(AdvWindowEdit, RS232CommandStartsOnTheComPortAndNamesItsPort)
{
    releaseKey(12);
    OrvoCommandData d = rs232Record(QStringLiteral("Power"));
    env().PlaceDBPalCmd(d);
    ASSERT_EQ(shown()->CommandCount(), 1);
    const auto cmd = shown()->Command(1);
    // Zone 0 and source 0 in the header mean the com port, although the record itself names a
    // system port and a router port.
    EXPECT_EQ(cmd->CmdHeaderObj()->DestZone(), 0);
    EXPECT_EQ(cmd->CmdHeaderObj()->DestSource(), 0);
    EXPECT_EQ(window->GetCmdName(*cmd), QStringLiteral("Power ->Com Port ( Proj - Beamer )"));

    emit window->OrvoMenus()->RS232Output(1, 4, 1);
    auto &settings = *window->SystemSettings();
    // Once the command leaves the com port, its text depends on two settings. The first picks the
    // wording, Sec Unit when expanded and Exp Port when not; the second moves that wording in
    // front of the arrow and adds the port number.
    const struct {
        bool expanded, router;
        const char *text;
    } cases[] = {
        {false, false, "Power ->Exp Port ( Proj - Beamer )"},
        {true, false, "Power ->Sec Unit ( Proj - Beamer )"},
        {true, true, "Power (Sec Unit) ->Port 5 ( Proj - Beamer )"},
        {false, true, "Power (Exp Port) ->Port 5 ( Proj - Beamer )"},
    };
    for (const auto &c : cases) {
        settings.SetExpanded(c.expanded);
        settings.SetUsesExpandedPort(1, c.router);
        // The text is worked out from the settings at each call, so changing them is enough and
        // the command itself stays untouched.
        EXPECT_EQ(window->GetCmdName(*shown()->Command(1)), QLatin1String(c.text));
    }
}

TEST_F(AdvWindowEdit, AmplifierCommandsNameTheirZoneWhenTheyNeedOne)
{
    releaseKey(12);
    // Command 25 works without a zone, while command 1 needs one; both records are made with zone
    // 0.
    OrvoCommandData allOff = ampRecord(25);
    env().PlaceDBPalCmd(allOff);
    OrvoCommandData zoned = ampRecord(1);
    env().PlaceDBPalCmd(zoned);
    ASSERT_EQ(shown()->CommandCount(), 2);
    const QString off = window->GetCmdName(*shown()->Command(1));
    // Without a zone there is no arrow target in the text, and the closing bracket keeps a blank
    // before it, which the zoned text does not have.
    EXPECT_FALSE(off.contains(QStringLiteral("Zne"))) << off.toStdString();
    EXPECT_TRUE(off.endsWith(QStringLiteral(" )")));
    const QString one = window->GetCmdName(*shown()->Command(2));
    EXPECT_TRUE(one.contains(QStringLiteral(" -> Zne-1 ("))) << one.toStdString();
    EXPECT_TRUE(one.endsWith(QStringLiteral(")")) && !one.endsWith(QStringLiteral(" )")));
    clickZone(4);
    // The command is read from zone 1's key because the window has moved to zone 4's. The stored
    // command is the same; its text changes from Zne-1 to Zne-4.
    EXPECT_TRUE(window->GetCmdName(*keyMacro(1, 1, 12)->Command(2)).contains(QStringLiteral("Zne-4")))
        << "no zone of its own: the active zone";
}

TEST_F(AdvWindowEdit, PlainIRCommandNamesTheActiveSource)
{
    releaseKey(12);
    place(QStringLiteral("Plain"));
    const auto cmd = shown()->Command(1);
    EXPECT_EQ(window->GetCmdName(*cmd), QStringLiteral("Plain -> Src-1 ( Brand - Comp )"));
    // The pointer to the command is kept while another key is shown: the unrouted command's text
    // follows the active source and not the key it is stored on.
    releaseKey(6); // source 4
    EXPECT_EQ(window->GetCmdName(*cmd), QStringLiteral("Plain -> Src-4 ( Brand - Comp )"));
    OrvoCommandData d;
    // The delay is built outside a macro, since its text needs nothing from the window's
    // selection. The name is set afterwards, before the command is created from the record.
    MOrvoGlobals::CreateDelayCommand(3, d);
    d.Name = QStringLiteral("Delay 3");
    auto delay = std::make_shared<KvCommand>();
    ASSERT_TRUE(delay->CreateSarvelCommand(d));
    EXPECT_EQ(window->GetCmdName(*delay), delay->Name().trimmed()) << "a delay is its name alone";
}

TEST_F(AdvWindowEdit, ScreensTakeTheCommandsTheirMacrosCanHold)
{
    releaseKey(12);
    EXPECT_TRUE(window->IsCmdAcceptable(1));
    releaseKey(14);
    EXPECT_FALSE(window->IsCmdAcceptable(1)) << "key 14 takes no commands";
    // A key that takes no commands still reports the count of its macro.
    EXPECT_EQ(window->CurrentCommandCount(), shown()->CommandCount());
    selectTab(3);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenRs232Input);
    // IR, amplifier, RS-232 and default amplifier commands: an input's macro takes each of these
    // four.
    for (std::int32_t type : {1, 6, 13, 134})
        EXPECT_TRUE(window->IsCmdAcceptable(type)) << type;
    EXPECT_EQ(rootText(), QStringLiteral("RS232 Input Macro"));
    place(QStringLiteral("On input"));
    // An input has no source of its own to follow, so the header names source 1.
    EXPECT_EQ(shown()->Command(1)->CmdOutputSource(), 1) << "an IR command of an RS-232 input goes to source 1";
    EXPECT_EQ(shown(), zones().RS232Macro());
    selectTab(2);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPowerManagement);
    EXPECT_TRUE(window->IsCmdAcceptable(1));
    EXPECT_FALSE(window->IsCmdAcceptable(6)) << "no amplifier commands in power management";
    selectTab(1);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenKeys);
    reopenFile();
    ASSERT_TRUE(P().RS232List().Count() >= 1);
}

TEST_F(AdvWindowEdit, DelayFieldKeepsANumberInRangeAndPlacesItsDelay)
{
    auto *field = child<QLineEdit>(QStringLiteral("TxtDelay"));
    // Text that is no number becomes 1 and too large a number becomes 30. 30.4 stays as typed and
    // 30.6 is cut to 30. Zero is kept, because a delay of 0 can be placed.
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {{"", "1"}, {"abc", "1"}, {"145", "30"}, {"30.4", "30.4"}, {"0", "0"}, {"30.6", "30"}};
    for (const auto &c : cases) {
        field->setText(QLatin1String(c.typed));
        EXPECT_EQ(field->text(), QLatin1String(c.shown)) << c.typed;
    }
    field->setText(QStringLiteral("1"));
    // The arrows wrap between 1 and 30: down from 1 gives 30 and up from 30 gives 1. The 0 that
    // can be typed is not part of their round.
    click(button(QStringLiteral("btnDelay_0")));
    EXPECT_EQ(field->text(), QStringLiteral("30"));
    click(button(QStringLiteral("btnDelay_1")));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    click(button(QStringLiteral("btnDelay_1")));
    EXPECT_EQ(field->text(), QStringLiteral("2"));

    // Clearing the field makes it read 1, so the typed 7 lands behind that digit and gives 17.
    field->setText(QString());
    typeText(field, QStringLiteral("7x"));
    EXPECT_EQ(field->text(), QStringLiteral("17")) << "the letter is refused";
    releaseKey(12);
    field->setText(QStringLiteral("30.4"));
    doubleClick(child(QStringLiteral("fraDelay")));
    ASSERT_EQ(shown()->CommandCount(), 1);
    EXPECT_EQ(shown()->Command(1)->CommandType(), 3);
    // The delay is stored in the command's third element as a whole number, so 30.4 is placed as
    // 30.
    EXPECT_EQ(shown()->Command(1)->CmdElement(3), 30);
    field->setText(QStringLiteral("0"));
    pressKey(field, Qt::Key_Return);
    ASSERT_EQ(shown()->CommandCount(), 2);
    EXPECT_EQ(shown()->Command(2)->CmdElement(3), 0);
    field->setText(QStringLiteral("-3"));
    doubleClick(child(QStringLiteral("fraDelay")));
    EXPECT_EQ(shown()->CommandCount(), 2) << "a negative delay places nothing";
}

TEST_F(AdvWindowEdit, RepeatFieldWrapsAndPlacesARepeat)
{
    auto *field = child<QLineEdit>(QStringLiteral("txtRepeat"));
    // 64 is the upper end here. The arrows wrap between 1 and 64, as the delay arrows do between 1
    // and 30.
    field->setText(QStringLiteral("64.5"));
    EXPECT_EQ(field->text(), QStringLiteral("64"));
    click(button(QStringLiteral("vaBtnRepeat_1")));
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    click(button(QStringLiteral("vaBtnRepeat_0")));
    EXPECT_EQ(field->text(), QStringLiteral("64"));
    releaseKey(12);
    field->setText(QStringLiteral("5"));
    pressKey(field, Qt::Key_Return);
    ASSERT_EQ(shown()->CommandCount(), 1);
    EXPECT_EQ(shown()->Command(1)->CommandType(), 5);
    // A repeat keeps its count in the third element, like a delay, and the command type tells them
    // apart.
    EXPECT_EQ(shown()->Command(1)->CmdElement(3), 5);
    field->setText(QStringLiteral("-3"));
    pressKey(field, Qt::Key_Return);
    EXPECT_EQ(shown()->CommandCount(), 1) << "a count that is no byte places nothing";
    mouse(child(QStringLiteral("fraRepeatCnt")), QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(shown()->CommandCount(), 1) << "a right press starts no drag";
}

TEST_F(AdvWindowEdit, InsertedDelayPassesTheEnvironmentsChecks)
{
    releaseKey(12);
    window->InsertDelayCommand(4);
    ASSERT_EQ(shown()->CommandCount(), 1);
    EXPECT_EQ(shown()->Command(1)->CmdElement(3), 4);
    // A delay has to fit in one byte, at most 255, so 300 is refused.
    window->InsertDelayCommand(300);
    EXPECT_EQ(shown()->CommandCount(), 1) << "no byte: nothing placed";
    orvo::ui::ScriptedDialogs dialogs;
    // Starts from the one delay already there and adds 39, which brings the macro to its limit of
    // 40. The next one is then refused with a message instead of being placed.
    for (int i = shown()->CommandCount(); i < 40; ++i)
        window->InsertDelayCommand(1);
    ASSERT_EQ(shown()->CommandCount(), 40);
    window->InsertDelayCommand(1);
    EXPECT_EQ(shown()->CommandCount(), 40);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().prompt, orvo::shell::COrvoEnvironment::MaxCommandsText());
}

TEST_F(AdvWindowEdit, MacroOfDelaysOnlyTestsWithoutTheUnit)
{
    releaseKey(12);
    window->InsertDelayCommand(0);
    orvo::ui::ScriptedDialogs dialogs;
    click(button(QStringLiteral("vaBtnTestIR")));
    // A macro of nothing but delays sends nothing to the unit, so the message about a unit that
    // does not respond must not come up. The IR command in the last test does bring it up.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTestIR"))), FSarvelAdvBase::kBlack);
    EXPECT_TRUE(window->isEnabled());
}


using AdvWindowCopyOnWrite = AdvWindowTest;

// Pirro keys and RS-232 inputs keep their macros in other places than keypad keys, so each needs
// its own check that the copy is bound where the shared macro was.
TEST_F(AdvWindowCopyOnWrite, SharedPirroAndInputMacrosAreCopiedFirst)
{
    ProgramSettings::Instance().Warnings = false;
    click(button(QStringLiteral("OptKeypadType_1")));
    window->kvPirroKeypad_KeySelected(12);
    place(QStringLiteral("Everywhere"));
    env().HandlePirroMenu(3); // Punch (System Level)
    // The punch has given zone 2 the very same macro object, which is the state the copy has to
    // protect.
    ASSERT_EQ(pirroMacro(2, 12), pirroMacro(1, 12));
    place(QStringLiteral("Zone one only"), 61);
    EXPECT_FALSE(names(pirroMacro(2, 12)).contains(QStringLiteral("Zone one only")));
    EXPECT_TRUE(names(pirroMacro(1, 12)).contains(QStringLiteral("Zone one only")));
    EXPECT_EQ(window->CurrentMacro(), pirroMacro(1, 12));

    // Two inputs sharing one macro.
    selectTab(3);
    window->kvSarvelRs232_RS232IDSelected(5);
    place(QStringLiteral("Input five"), 70);
    const auto shared = window->CurrentMacro();
    window->kvSarvelRs232_RS232IDSelected(6);
    // Input 6 is the active one here, so this binds input 5's macro to it in the project.
    // Selecting input 6 again makes the window take up the macro set behind its back.
    zones().RS232Obj()->SetMacro(shared);
    window->kvSarvelRs232_RS232IDSelected(6);
    ASSERT_EQ(window->CurrentMacro(), shared);
    place(QStringLiteral("Input six"), 71);
    // A different object from the shared one: input 6 now has its own copy with both commands,
    // while input 5 keeps its single command.
    EXPECT_NE(window->CurrentMacro(), shared);
    EXPECT_EQ(names(window->CurrentMacro()), (QStringList{"Input five", "Input six"}));
    EXPECT_EQ(names(shared), QStringList{"Input five"});
    reopenFile();
    EXPECT_EQ(names(P().RS232List().Item(5)->Macro()), QStringList{"Input five"});
    EXPECT_EQ(names(P().RS232List().Item(6)->Macro()), (QStringList{"Input five", "Input six"}));
}


using AdvWindowTestButton = AdvWindowTest;

TEST_F(AdvWindowTestButton, UnitThatDoesNotAnswerIsToldAndTheWindowComesBack)
{
    releaseKey(12);
    // An IR command has to go out through the unit, unlike the delays above, so the test button
    // runs into the missing answer.
    place(QStringLiteral("Needs the unit"));
    orvo::ui::ScriptedDialogs dialogs;
    click(button(QStringLiteral("vaBtnTestIR")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Sarvel Failed to respond."));
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Information);
    // After the failure the button's text is black again and the window enabled, so that the user
    // can go on working.
    EXPECT_EQ(FSarvelAdvBase::TextColour(button(QStringLiteral("vaBtnTestIR"))), FSarvelAdvBase::kBlack);
    EXPECT_TRUE(window->isEnabled());
}

} // namespace
