// Editing macros in the basic eight-zone editor: palette commands reach
// all eight zones, drops and moves, the command menu, the delay and repeat
// boxes, the power management commands, what each screen takes and the
// test button.
#include "tests/app/sarvel/windows/SarvelBasicFixture.h"

#include "app/model/CLunetAmpCmds.h"

namespace {

using namespace sarveltest;
using orvo::ui::ScriptedDialogs;

using BasicWindowEdit = BasicWindowTest;

TEST_F(BasicWindowEdit, PaletteCommandOnAKeyIsInThatKeyOfEveryZoneAfterReopening)
{
    // On the source keys used in these tests the source is the key number less 2: key 3 is source
    // 1, key 4 source 2 and key 5 source 3.
    releaseKey(4); // source 2
    ASSERT_EQ(window->ActiveSource(), 2);
    releaseKey(12);
    place(QStringLiteral("Lights"));
    place(QStringLiteral("Screen"), 61);
    EXPECT_EQ(userNames(shown()), (QStringList{"Lights", "Screen"}));
    EXPECT_EQ(treeTexts(), (QStringList{QStringLiteral("Lights ( Brand - Comp )"), QStringLiteral("Screen ( Brand - Comp )")}));
    // Reading after the file is opened again proves that the commands were stored for all eight
    // zones, not just shown in the window.
    reopenFile();
    EXPECT_EQ(everyZone(2, 12), eightTimes({"Lights", "Screen"}));
    EXPECT_TRUE(userNames(keyMacro(1, 1, 12)).isEmpty()) << "another source's key keeps its own";
}

TEST_F(BasicWindowEdit, SourceKeyTakesCommandsInEveryZone)
{
    releaseKey(5); // source 3's key
    place(QStringLiteral("Tuner"));
    reopenFile();
    // A source key's macro is kept under its own source, so key 5 is looked up with source 3.
    EXPECT_EQ(everyZone(3, 5), eightTimes({"Tuner"}));
}

TEST_F(BasicWindowEdit, DropsInsertAndMovesUseTheNewPositionOfTheShortenedList)
{
    releaseKey(12);
    // The letter's character code serves as the command's code, which gives the four commands the
    // different codes 65 to 68.
    for (const char *n : {"A", "B", "C", "D"})
        place(QLatin1String(n), static_cast<std::uint8_t>(n[0]));
    ASSERT_EQ(userNames(shown()), (QStringList{"A", "B", "C", "D"}));
    // A is taken out first, leaving B, C, D, and then put in at position 3 of that shorter list,
    // between C and D. Counted in the old list, position 3 would have put it before C and given B,
    // A, C, D.
    window->DragDropInternal(1, 3);
    EXPECT_EQ(userNames(shown()), (QStringList{"B", "C", "A", "D"}));
    OrvoCommandData dropped = SarvelTest::irRecord(QStringLiteral("X"), 90, 7);
    // Position 2 puts the new command in front of C, the second entry, and pushes the rest down by
    // one.
    window->DragDropExternal(2, dropped);
    EXPECT_EQ(userNames(shown()), (QStringList{"B", "X", "C", "A", "D"}));
    OrvoCommandData appended = SarvelTest::irRecord(QStringLiteral("Y"), 91, 7);
    // Position 0 means no place was hit: the command goes to the end.
    window->DragDropExternal(0, appended);
    EXPECT_EQ(userNames(shown()).last(), QStringLiteral("Y"));
    reopenFile();
    EXPECT_EQ(everyZone(1, 12), eightTimes({"B", "X", "C", "A", "D", "Y"}));
}

TEST_F(BasicWindowEdit, CommandMenuDeletesAndSkipsDefaultAmplifierCommands)
{
    // Key 3, the source key, holds the default amplifier commands.
    ASSERT_GT(defaultCount(shown()), 0) << "the default project's source key has its defaults";
    // Taken before anything is placed, so the first user command stands at defaults + 1 and the
    // second at defaults + 2.
    const std::int32_t defaults = shown()->CommandCount();
    place(QStringLiteral("Gone"));
    place(QStringLiteral("Stays"), 61);
    rightClickCommand(1);
    EXPECT_TRUE(commandMenus.empty()) << "no menu for a default amplifier command";
    rightClickCommand(defaults + 1);
    ASSERT_EQ(commandMenus.size(), 1u);
    EXPECT_TRUE(commandMenus[0].contains(QStringLiteral("&Delete")));
    // The earlier right click on the same command only recorded the menu. With a choice set, the
    // next one carries it out, so Gone is deleted and Stays moves up into its place.
    choose = QStringLiteral("&Delete");
    rightClickCommand(defaults + 1);
    EXPECT_EQ(userNames(shown()), QStringList{"Stays"});
    // The window must accept input again once the menu's command is done.
    EXPECT_TRUE(window->isEnabled());
    reopenFile();
    EXPECT_EQ(everyZone(1, 3), eightTimes({"Stays"}));
}

TEST_F(BasicWindowEdit, DelayAndRepeatButtonsWrapAtTheirLimits)
{
    // Button 0 counts down and button 1 counts up. The delay runs from 1 to 30 and the repeat
    // count from 1 to 64, and a step past either end lands on the other. A repeat count of 0,
    // which can only be typed, also goes to 64 on the way down.
    const struct {
        const char *field, *buttons;
        QString start;
        int index;
        QString result;
    } cases[] = {
        {"TxtDelay", "btnDelay", "1", 0, "30"},     {"TxtDelay", "btnDelay", "30", 1, "1"},
        {"TxtDelay", "btnDelay", "7", 0, "6"},      {"TxtDelay", "btnDelay", "7", 1, "8"},
        {"txtRepeat", "vaBtnRepeat", "1", 0, "64"}, {"txtRepeat", "vaBtnRepeat", "64", 1, "1"},
        {"txtRepeat", "vaBtnRepeat", "0", 0, "64"}, {"txtRepeat", "vaBtnRepeat", "63", 1, "64"},
    };
    for (const auto &c : cases) {
        // The text is set directly, so each case starts from its own value whatever the case
        // before it left in the box.
        auto *field = child<QLineEdit>(QLatin1String(c.field));
        field->setText(c.start);
        click(button(QStringLiteral("%1_%2").arg(QLatin1String(c.buttons)).arg(c.index)));
        EXPECT_EQ(field->text(), c.result) << c.field << " " << c.start.toStdString() << " " << c.index;
    }
}

TEST_F(BasicWindowEdit, TypedTextIsKeptToANumberWithinTheLimit)
{
    auto *delay = child<QLineEdit>(QStringLiteral("TxtDelay"));
    auto *repeat = child<QLineEdit>(QStringLiteral("txtRepeat"));
    EXPECT_EQ(delay->text(), QStringLiteral("1"));
    EXPECT_EQ(repeat->text(), QStringLiteral("1"));
    delay->clear();
    // 45 is above the limit of 30, so the box falls back to the limit instead of refusing the
    // digits.
    typeText(delay, QStringLiteral("45"));
    EXPECT_EQ(delay->text(), QStringLiteral("30"));
    typeText(delay, QStringLiteral("x"));
    EXPECT_EQ(delay->text(), QStringLiteral("30")) << "a letter is dropped";
    delay->clear();
    EXPECT_EQ(delay->text(), QStringLiteral("1")) << "an empty box says 1";
    // As a number 64.5 is more than 64, so the text is replaced by the limit. The delay box below
    // cuts 30.4 to 30 before comparing, finds it within the limit and leaves the text alone.
    repeat->setText(QStringLiteral("64.5"));
    EXPECT_EQ(repeat->text(), QStringLiteral("64")) << "the repeat count compares the number";
    delay->setText(QStringLiteral("30.4"));
    EXPECT_EQ(delay->text(), QStringLiteral("30.4")) << "the delay compares its whole number";
    // The box checks the upper limit only; a negative number stays until a command is to be made
    // from it, where the next test shows it refused.
    delay->setText(QStringLiteral("-2"));
    EXPECT_EQ(delay->text(), QStringLiteral("-2"));
}

TEST_F(BasicWindowEdit, BoxesPlaceTheirCommandsByDoubleClickAndEnter)
{
    releaseKey(12);
    auto *delay = child<QLineEdit>(QStringLiteral("TxtDelay"));
    auto *repeat = child<QLineEdit>(QStringLiteral("txtRepeat"));
    // 0 is a valid delay although the buttons never step to it.
    delay->setText(QStringLiteral("0"));
    doubleClick(child(QStringLiteral("fraDelay")));
    repeat->setText(QStringLiteral("12"));
    pressKey(repeat, Qt::Key_Return);
    delay->setText(QStringLiteral("5"));
    pressKey(delay, Qt::Key_Return);
    ASSERT_EQ(shown()->CommandCount(), 3);
    // Type 3 is a delay and type 5 a repeat count, and element 3 of either holds the number from
    // the box. The order is that of the three placements: 0 by double click, then 12 and 5 by
    // Enter.
    const struct {
        std::int32_t type, value;
    } expected[] = {{3, 0}, {5, 12}, {3, 5}};
    for (std::int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(shown()->Command(i)->CommandType(), expected[i - 1].type) << i;
        EXPECT_EQ(shown()->Command(i)->CmdElement(3), expected[i - 1].value) << i;
    }
    // A count that is no byte places nothing.
    repeat->setText(QStringLiteral("-3"));
    doubleClick(child(QStringLiteral("fraRepeatCnt")));
    delay->setText(QStringLiteral("-1"));
    doubleClick(child(QStringLiteral("fraDelay")));
    // Both refusals leave the list at three; the repeat count's refusal is also found in the log
    // under the method that reads the box.
    EXPECT_EQ(shown()->CommandCount(), 3);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.FSarvelBasicBase.m_GetRepeatCmd")));
    reopenFile();
    EXPECT_EQ(keyMacro(5, 1, 12)->CommandCount(), 3);
}

TEST_F(BasicWindowEdit, InsertedDelaysPassTheEnvironmentsChecks)
{
    releaseKey(12);
    window->InsertDelayCommand(4);
    ASSERT_EQ(shown()->CommandCount(), 1);
    EXPECT_EQ(shown()->Command(1)->CmdElement(3), 4);
    // 256 is the first number that no longer fits a byte, whose range is 0 to 255.
    window->InsertDelayCommand(256);
    EXPECT_EQ(shown()->CommandCount(), 1) << "no byte: nothing placed";
    ScriptedDialogs dialogs;
    // One delay is already there, so the loop adds 39 to reach the limit of 40. The call after it
    // would be the 41st and must bring the message without changing the list. The loop ends only
    // if every placement below the limit succeeds.
    while (shown()->CommandCount() < 40)
        window->InsertDelayCommand(1);
    window->InsertDelayCommand(1);
    EXPECT_EQ(shown()->CommandCount(), 40);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().prompt, orvo::shell::COrvoEnvironment::MaxCommandsText());
}

TEST_F(BasicWindowEdit, EachScreenTakesWhatItMay)
{
    // The command and the zone are set on the program's shared amplifier object before the record
    // is read from it, so the record depends on these two calls.
    const auto ampRecord = [] {
        orvo::model::CLunetAmpCmds &amp = *MOrvoGlobals::cmdtype_lunetampObj();
        amp.SetCurrentCmd(1);
        amp.SetZone(0);
        return amp.OrvoAmpCommand();
    };
    // Keys 1, 2 and 14 take no commands.
    releaseKey(14);
    // One recorder serves the whole test, so the counts run on: one message after key 14, two
    // after the power management tab, and still two after the icon editor.
    ScriptedDialogs dialogs;
    place(QStringLiteral("Refused"));
    EXPECT_EQ(userNames(shown()), QStringList{});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Commands cannot be assigned to this button."));

    // The power management tab takes no amplifier commands.
    selectTab(2);
    OrvoCommandData amp = ampRecord();
    env().PlaceDBPalCmd(amp);
    EXPECT_EQ(window->CurrentCommandCount(), 0);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].prompt,
              QStringLiteral("Lunet Amplifiers commands cannot be used in Power Management Setup."));

    // The icon editor takes nothing, without a word.
    selectTab(3);
    place(QStringLiteral("Nowhere"));
    EXPECT_FALSE(window->IsCmdAcceptable(1));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // Back on the first tab, key 14 is shown again, and neither the refused command nor the one
    // placed over the icon editor may have reached it.
    selectTab(1);
    EXPECT_TRUE(userNames(keyMacro(1, 1, 14)).isEmpty());
    EXPECT_FALSE(names(shown()).contains(QStringLiteral("Nowhere")));
}

TEST_F(BasicWindowEdit, PowerManagementCommandsCarryTheSenseAndGoToThePowerMacro)
{
    selectTab(2);
    // The source and its sense type are chosen before the command is placed, because the command
    // takes them with it: its output source is 5 afterwards.
    click(sense()->btnPwrSource(5));
    click(sense()->optPwrSenseType(5, 1)); // Current Sense
    place(QStringLiteral("Amp on"));
    // The second tier button switches from the power-on macro to the power-off macro, so the next
    // command goes there and the tree lists only that one.
    clickTier(1);
    place(QStringLiteral("Amp off"), 61);
    orvo::lunet::CSenseSetup &cells = *window->SenseSetupObj();
    EXPECT_EQ(names(cells.PwrOnMacro()), QStringList{"Amp on"});
    EXPECT_EQ(names(cells.PwrOffMacro()), QStringList{"Amp off"});
    const auto on = cells.PwrOnMacro()->Command(1);
    EXPECT_EQ(on->CmdOutputSource(), 5);
    EXPECT_EQ(treeTexts(), QStringList{QStringLiteral("Amp off ( Brand - Comp )")});
    rightClickCommand(1);
    ASSERT_EQ(commandMenus.size(), 1u);
    choose = QStringLiteral("&Delete");
    rightClickCommand(1);
    EXPECT_TRUE(names(cells.PwrOffMacro()).isEmpty());
    reopenFile();
    // A fresh object reads the stored project, so nothing left in the window's own copy can
    // answer. Only Amp on remains for source 5, which is why one query finds commands and the
    // other does not.
    orvo::lunet::CSenseSetup stored;
    stored.Init(96);
    EXPECT_TRUE(stored.DoesGTLHasCommands(4, 5));
    EXPECT_FALSE(stored.DoesGTLHasCommands(3, 5));
}

TEST_F(BasicWindowEdit, MacroOfDelaysOnlyPassesAndAnIrCommandNeedsTheUnit)
{
    releaseKey(12);
    window->InsertDelayCommand(0);
    {
        // This recorder has a scope of its own, so it is gone before the next one is made and
        // messages[0] below belongs to the second click.
        ScriptedDialogs dialogs;
        click(button(QStringLiteral("vaBtnTestIR")));
        EXPECT_TRUE(dialogs.messages.empty());
    }
    // With an infrared command in the macro the test has to reach the unit, which does not answer
    // here. A macro of delays alone passed without it.
    place(QStringLiteral("Needs the unit"));
    ScriptedDialogs dialogs;
    click(button(QStringLiteral("vaBtnTestIR")));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Sarvel Failed to respond."));
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Information);
    // After the failure the button's text colour must be 0 and the window enabled, so the user can
    // try again.
    EXPECT_EQ(FSarvelBasicBase::TextColour(button(QStringLiteral("vaBtnTestIR"))), 0u);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(BasicWindowEdit, CommandTextsNameTheOriginOfIrAndAmplifierCommands)
{
    auto ir = irCommand(QStringLiteral("Play"), 70);
    EXPECT_EQ(window->GetCmdName(*ir), QStringLiteral("Play ( Brand - Comp )"));
    releaseKey(12);
    window->InsertDelayCommand(3);
    auto delay = shown()->Command(1);
    // A delay has no brand or component, so its text is the bare name without the spaces around
    // it.
    EXPECT_EQ(window->GetCmdName(*delay), delay->Name().trimmed());
    // Key 3 already holds default amplifier commands, type 134, so its first command can be used
    // without placing one.
    releaseKey(3);
    const auto amp = shown()->Command(1);
    ASSERT_EQ(amp->CommandType(), 134);
    EXPECT_TRUE(window->GetCmdName(*amp).endsWith(QStringLiteral(" )")));
}

} // namespace
