// The macro command list of the four-zone windows and the editor interface
// members behind it: placing, dropping, moving and deleting commands (in all
// four zones in the basic window), the delay and repeat boxes, the command
// limit, the node texts and which commands each screen takes.
#include <QKeyEvent>

#include "tests/app/lunet/windows/LunetWindowFixture.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"

namespace lunettest {
namespace {

// Many tests here read the macro names of a key, edit through the window or the palette, and
// compare either the live macro or, after closeAndReload(), the lists read again. allZones() takes
// the snapshot and plus() turns it into the expected result, so the tests do not depend on which
// commands a key has at the start. type() and key() drive the edit boxes with synchronous key
// events, so a box can be read as soon as they return.
class LunetMacroListTest : public LunetWindowTest {
protected:
    // The tier-1 macro names of key k, source 1, in zones 1 to 4.
    std::vector<QStringList> allZones(int k)
    {
        std::vector<QStringList> out;
        // The lists are indexed from 0 while zones count from 1: out[0] is zone 1 and out[3] is
        // zone 4.
        for (int z = 1; z <= 4; ++z)
            out.push_back(tier1(z, 1, k));
        return out;
    }
    // lists comes in by value, so the caller's snapshot stays as it was. If each zone held P,
    // plus(before, {"Fan"}) gives P, Fan four times.
    static std::vector<QStringList> plus(std::vector<QStringList> lists, const QStringList &tail)
    {
        for (auto &l : lists)
            l += tail;
        return lists;
    }
    // Sends one key press per character with key code 0, so the box has to go by the event's text.
    // sendEvent() delivers before it returns, so each character meets the text left by the one
    // before.
    void type(QLineEdit *box, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            if (QApplication::sendEvent(box, &press) && press.isAccepted())
                continue;
        }
    }
    // The event carries a key code and no text, which suits keys such as Return that act without
    // entering a character.
    void key(QLineEdit *box, int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }
};

// One edit in the basic window has to reach the same key in zones 1 to 4, although the model
// reports zone 1 as the active one. A change made to that zone alone would fail the last
// comparison.
TEST_F(LunetMacroListTest, TheBasicWindowPlacesAndDeletesInAllFourZones)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    const auto before = allZones(5);
    w->btnKey_Click(5);
    OrvoCommandData lamp = irRecord("Lamp"), fan = irRecord("Fan", 7);
    env->PlaceDBPalCmd(lamp);
    env->PlaceDBPalCmd(fan);
    EXPECT_EQ(treeTexts().mid(treeTexts().size() - 2),
              (QStringList{"Lamp ( Brand - TV )", "Fan ( Brand - TV )"}));
    EXPECT_TRUE(w->vaBtnTestIR->isEnabled());
    EXPECT_EQ(model->ActiveZone(), 1);
    EXPECT_EQ(model->ActiveGTLKey(), 5);
    // The menu's Delete on the first new command.
    const auto position = static_cast<std::int32_t>(before[0].size()) + 1;
    // Positions count from 1: with 3 commands there before, Lamp is at 4 and Fan at 5, so deleting
    // 4 leaves Fan last.
    emit w->Menu()->DeleteCmd(position);
    EXPECT_EQ(treeTexts().last(), QStringLiteral("Fan ( Brand - TV )"));
    closeAndReload();
    EXPECT_EQ(allZones(5), plus(before, {"Fan"}));
}

TEST_F(LunetMacroListTest, TheBasicWindowDropsAndMovesInAllFourZones)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    w->btnKey_Click(7);
    const auto before = allZones(7);
    // The old commands take positions 1 to n, so A, B and C are at n + 1, n + 2 and n + 3.
    const auto n = static_cast<std::int32_t>(before[0].size());
    for (const char *name : {"A", "B", "C"}) {
        OrvoCommandData d = irRecord(name);
        env->PlaceDBPalCmd(d);
    }
    // A drop between A and B, then C moved onto A.
    OrvoCommandData x = irRecord("X", 9);
    // X goes in front of B, giving A, X, B, C.
    w->DragDropExternal(n + 2, x);
    // X has pushed C from n + 3 to n + 4, so the drop must come first for this position to be
    // right. Moved onto n + 1, C lands before A: C, A, X, B.
    w->DragDropInternal(n + 4, n + 1);
    closeAndReload();
    EXPECT_EQ(allZones(7), plus(before, {"C", "A", "X", "B"}));
}

// The first placement goes to the power-on macro; after vaBtnTierSel_Click(1) edits go to the
// power-off macro. Key 1 is read before and after to show that neither command ended up in its
// zone macros.
TEST_F(LunetMacroListTest, TheBasicPowerScreenChangesOnlyThePowerMacros)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    const auto zonesBefore = allZones(1);
    w->TabCtrl->SetSelectedTab(2);
    OrvoCommandData on = irRecord("On");
    env->PlaceDBPalCmd(on);
    w->vaBtnTierSel_Click(1);
    OrvoCommandData off = irRecord("Off", 4);
    w->DragDropExternal(1, off);
    EXPECT_EQ(names(sense->PwrOnMacro()), QStringList{"On"});
    EXPECT_EQ(names(sense->PwrOffMacro()), QStringList{"Off"});
    // Node 1 is the macro's heading, so the commands start at node 2.
    EXPECT_EQ(w->TreeView()->Node(1)->text(0), QStringLiteral("Power Off IR Command Macro"));
    closeAndReload();
    EXPECT_EQ(allZones(1), zonesBefore);
}

TEST_F(LunetMacroListTest, TheAdvancedWindowChangesOnlyTheShownMacro)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(5);
    const auto before = allZones(5);
    OrvoCommandData a = irRecord("A"), b = irRecord("B", 2), c = irRecord("C", 3), d = irRecord("D", 4),
                    e = irRecord("E", 5);
    // E is left out here and comes in later through DragDropExternal().
    for (OrvoCommandData *r : {&a, &b, &c, &d})
        env->PlaceDBPalCmd(*r);
    const auto n = static_cast<std::int32_t>(before[0].size());
    // Position 2 onto 5 lands at 4; 5 onto 2 lands at 2; below the last appends.
    w->DragDropInternal(n + 2, n + 5);
    EXPECT_EQ(names(model->GetCurrentMacro()).mid(n), (QStringList{"A", "C", "D", "B"}));
    // B is at n + 4 after the first move. Dropped on n + 2 it goes before C, which restores A, B,
    // C, D.
    w->DragDropInternal(n + 4, n + 2);
    EXPECT_EQ(names(model->GetCurrentMacro()).mid(n), (QStringList{"A", "B", "C", "D"}));
    // The four new commands end at n + 4, so n + 5 is one past the last and E is appended.
    w->DragDropExternal(n + 5, e);
    closeAndReload();
    auto expected = before;
    // Only zone 1 gains the commands. Unlike in the basic window, the lists of zones 2 to 4 must
    // come back as they were.
    expected[0] += QStringList{"A", "B", "C", "D", "E"};
    EXPECT_EQ(allZones(5), expected);
}

TEST_F(LunetMacroListTest, DelayAndRepeatButtonsCycle)
{
    // Button 0 steps down and button 1 steps up, wrapping at both ends: delays run from 1 to 30
    // and repeats from 1 to 64. So a delay of 1 stepped down gives 30, and a repeat of 64 stepped
    // up gives 1.
    struct Case {
        bool repeat;
        QString start;
        int button;
        QString expected;
    };
    const std::vector<Case> cases = {
        {false, "1", 0, "30"}, {false, "1", 1, "2"}, {false, "30", 1, "1"}, {false, "12", 0, "11"},
        {true, "1", 0, "64"},  {true, "64", 1, "1"}, {true, "5", 1, "6"},
    };
    for (std::int32_t level : {0, 1}) {
        open(level);
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("level %1 %2 %3").arg(level).arg(c.start).arg(c.button).toStdString());
            QLineEdit *box = c.repeat ? window->txtRepeat : window->TxtDelay;
            box->setText(c.start);
            c.repeat ? window->vaBtnRepeat_Click(c.button) : window->btnDelay_Click(c.button);
            EXPECT_EQ(box->text(), c.expected);
        }
        env->CloseCurrentProject();
        // Carries out pending deleteLater() calls now, so that objects of the closed project do
        // not linger into the next open().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A text that is not a number: the basic window reads 0.
    open(1);
    window->TxtDelay->setText(QStringLiteral("x"));
    // Stepping down from 0 wraps to 30, just as it does from 1.
    window->btnDelay_Click(0);
    EXPECT_EQ(window->TxtDelay->text(), QStringLiteral("30"));
}

TEST_F(LunetMacroListTest, TheAdvancedBoxesFilterAndClampWhatIsTyped)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(5);
    // With the text selected, the 4 replaces what the box held instead of joining it.
    w->TxtDelay->selectAll();
    type(w->TxtDelay, QStringLiteral("4"));
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("4"));
    // The 5 makes 45, which is above the limit of 30, so the box shows 30.
    type(w->TxtDelay, QStringLiteral("5"));
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("30"));
    type(w->TxtDelay, QStringLiteral("a"));
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("30"));
    // An emptied box turns to 1, yet a 0 is kept, as checked further down. The lower end is
    // therefore not a plain clamp to 1.
    w->TxtDelay->clear();
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("1"));
    // setText() sends no key event, so the limit has to act on the changed text and not just on
    // key presses: 99 becomes 64.
    w->txtRepeat->setText(QStringLiteral("99"));
    EXPECT_EQ(w->txtRepeat->text(), QStringLiteral("64"));
    // Enter places the delay shown; 0 stays and places a delay of 0.
    w->TxtDelay->setText(QStringLiteral("7"));
    key(w->TxtDelay, Qt::Key_Return);
    w->TxtDelay->setText(QStringLiteral("0"));
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("0"));
    w->fraDelay_DblClick();
    w->txtRepeat->setText(QStringLiteral("3"));
    w->fraRepeatCnt_DblClick();
    // Only the last three names are compared, since key 5 may have commands of its own before
    // them.
    EXPECT_EQ(names(model->GetCurrentMacro()).mid(names(model->GetCurrentMacro()).size() - 3),
              (QStringList{"Delay 7 Seconds", "Delay 0 Second", "Repeat 3 Times"}));
}

TEST_F(LunetMacroListTest, TheBasicDelayMustFitAByte)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    w->btnKey_Click(5);
    // Looks up the current macro at each call, so the count is fresh after every placement.
    const auto count = [&] { return model->GetCurrentMacro()->CommandCount(); };
    const auto start = count();
    // 200 is well over the 30 at which the step buttons wrap, but it is placed unchanged because
    // it fits 0 to 255.
    w->TxtDelay->setText(QStringLiteral("200"));
    w->fraDelay_DblClick();
    // Ends the test if nothing was added, as the next line would then read an element of the wrong
    // command or of none.
    ASSERT_EQ(count(), start + 1);
    EXPECT_EQ(model->GetCurrentMacro()->Command(count())->CmdElement(3), 200);
    // 300 is over 255 and abc is no number. Both leave the count at start + 1, which is the one
    // delay placed above.
    for (const char *text : {"300", "abc"}) {
        w->TxtDelay->setText(QLatin1String(text));
        w->fraDelay_DblClick();
        EXPECT_EQ(count(), start + 1) << text;
    }
}

TEST_F(LunetMacroListTest, AFullMacroTakesNoFurtherCommand)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(6);
    // Fills up from however many commands key 6 already has. The loop relies on placements being
    // taken up to 40; a lower limit would keep it running forever.
    while (model->GetCurrentMacro()->CommandCount() < 40) {
        OrvoCommandData d = irRecord("Cmd");
        env->PlaceDBPalCmd(d);
    }
    EXPECT_EQ(w->CurrentCommandCount(), 40);
    // Cleared so that the two prompts expected below belong to the two refused commands, one from
    // the palette and one from the delay frame.
    dialogs.messages.clear();
    OrvoCommandData more = irRecord("More", 8);
    env->PlaceDBPalCmd(more);
    w->fraDelay_DblClick();
    EXPECT_EQ(model->GetCurrentMacro()->CommandCount(), 40);
    EXPECT_EQ(prompts(), (QStringList{"Maximun number of commands already reached!",
                                      "Maximun number of commands already reached!"}));
}

TEST_F(LunetMacroListTest, TheTestButtonFollowsTheTree)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(13);
    auto macro = model->GetCurrentMacro();
    // Deleting position 1 moves the rest up, so the same position empties the macro. The pointer
    // was fetched once, so the window has to edit that same object for the loop to end.
    while (macro->CommandCount() > 0)
        emit w->Menu()->DeleteCmd(1);
    EXPECT_FALSE(w->vaBtnTestIR->isEnabled());
    OrvoCommandData d = irRecord("First");
    env->PlaceDBPalCmd(d);
    EXPECT_TRUE(w->vaBtnTestIR->isEnabled());
    emit w->Menu()->DeleteCmd(1);
    EXPECT_FALSE(w->vaBtnTestIR->isEnabled());
    // The heading remains as the one node of an empty macro.
    EXPECT_EQ(w->TreeView()->NodeCount(), 1);
}

TEST_F(LunetMacroListTest, NodeTextsOfEachWindow)
{
    struct Case {
        std::int32_t type;
        QString name;
        QString basic;
        QString advanced;
    };
    // The basic window cuts the name at the arrow: "Volume Up -> Zne-2" leaves "Volume Up" with
    // its trailing blank, which is why two blanks stand before the bracket. The advanced window
    // keeps the zone.
    const std::vector<Case> cases = {
        {3, "Delay 2 Seconds", "Delay 2 Seconds", "Delay 2 Seconds"},
        // Delays and repeats are named by their builder, without brand.
        {5, "Repeat 2 Times", "Repeat 2 Times", "Repeat 2 Times (  -  )"},
        {6, "Volume Up -> Zne-2", "Volume Up  ( Br - Co )", "Volume Up -> Zne-2 ( Br - Co )"},
        {134, "Mute", "Mute ( Br - Co )", "Mute ( Br - Co )"},
        {1, "Play", "Play ( Br - Co )", "Play ( Br - Co )"},
    };
    for (std::int32_t level : {1, 0}) {
        open(level);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            OrvoCommandData d;
            d.Name = c.name;
            d.Brand = QStringLiteral("Br");
            d.Component = QStringLiteral("Co");
            d.CodeBytes = {2};
            d.CodeLen = 1;
            d.CommandType = c.type;
            KvCommand command;
            ASSERT_TRUE(command.CreateLunetCommand(d));
            // GetCmdName() is given the command directly, so no key has to be chosen and nothing
            // is placed in a macro.
            EXPECT_EQ(window->GetCmdName(command).toStdString(), (level == 1 ? c.basic : c.advanced).toStdString());
        }
        env->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LunetMacroListTest, WhatEachScreenTakes)
{
    // The flags are the expected answers for command type 1, an IR code, and type 6, an amplifier
    // command, in each of the two windows.
    struct Case {
        const char *what;
        std::function<void(LunetEditorWindow &)> go;
        bool basicIr, basicAmp, advancedIr, advancedAmp;
    };
    // The icon editor is reached through Tabs(), the last tab, because its number differs: 3 in
    // the basic window and 5 in the advanced one.
    const std::vector<Case> cases = {
        {"key 5", [](LunetEditorWindow &w) { w.btnKey_Click(5); }, true, false, true, true},
        {"key 9", [](LunetEditorWindow &w) { w.btnKey_Click(9); }, false, false, false, false},
        {"power", [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(2); }, true, false, true, false},
        {"icons", [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(w.TabCtrl->Tabs()); }, false, false, false,
         false},
    };
    for (std::int32_t level : {1, 0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 level %2").arg(QLatin1String(c.what)).arg(level).toStdString());
            // A new window for each case keeps the key or tab chosen by one case from affecting
            // the next.
            open(level);
            c.go(*window);
            EXPECT_EQ(window->IsCmdAcceptable(1), level == 1 ? c.basicIr : c.advancedIr);
            EXPECT_EQ(window->IsCmdAcceptable(6), level == 1 ? c.basicAmp : c.advancedAmp);
            env->CloseCurrentProject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The advanced window's sense triggers take amplifier commands; its
    // options panel and controller take nothing.
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    // In the table above this tab refuses type 6 when it is first opened; choosing a trigger makes
    // the same tab take it.
    w->btnVideoTrigSource_Click(1);
    EXPECT_TRUE(w->IsCmdAcceptable(6));
    w->TabCtrl->SetSelectedTab(1);
    w->btnKeyPadOptions_Click();
    EXPECT_FALSE(w->IsCmdAcceptable(1));
    EXPECT_EQ(w->ConfigType(), 2);
    w->TabCtrl->SetSelectedTab(3);
    EXPECT_FALSE(w->IsCmdAcceptable(1));
    EXPECT_EQ(w->CurrentCommandCount(), 0);
}

TEST_F(LunetMacroListTest, PalettePlacementRoutesToTheActiveZone)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    // The zone is chosen before the key, so that the key's macro is the one of zone 3. DestZone()
    // counts from 0, hence the 2 expected at the end.
    w->btnZone[3]->click();
    w->btnKey_Click(2);
    OrvoCommandData ir = irRecord("Tuner");
    env->PlaceDBPalCmd(ir);
    OrvoCommandData volume = ampRecord(1, 2);
    env->PlaceDBPalCmd(volume);
    w->InsertDelayCommand(4);
    // 300 does not fit a byte and adds nothing, so the delay of 4 seconds is still the last
    // command.
    w->InsertDelayCommand(300);
    auto macro = model->GetCurrentMacro();
    // Positions n - 2 to n are read below and positions start at 1, so at least three commands are
    // needed.
    ASSERT_GE(macro->CommandCount(), 3);
    const auto n = macro->CommandCount();
    EXPECT_EQ(macro->Command(n)->Name(), QStringLiteral("Delay 4 Seconds"));
    // The amplifier command keeps the zone it was made for.
    EXPECT_TRUE(macro->Command(n - 1)->Name().endsWith(QStringLiteral("Zne-2")));
    EXPECT_EQ(macro->Command(n - 2)->CmdHeaderObj()->DestZone(), 2);
}

} // namespace
} // namespace lunettest
