// The sense screens of the four-zone windows: which cell a sense button
// shows, the moves between the two power-management positions, and the
// advanced window's exclusion rules between triggers and power management.
#include <QFocusEvent>

#include "tests/app/lunet/windows/LunetWindowFixture.h"

namespace lunettest {
namespace {

// Apart from the debounce sliders, the tests go to the second tab of an editor window, press its
// sense buttons and read back which cell the sense model has selected. A cell is a position and a
// sense number: positions 1 and 2 are the video and current triggers, 3 and 4 are power management
// by video and by current. A click selects the cell and place() then fills the macro on show, so
// the click has to come first. Commands pass from one window to the next through the project file,
// so the project is closed before it is opened again.
class LunetSenseWindowTest : public LunetWindowTest {
protected:
    void place(const char *name)
    {
        OrvoCommandData d = irRecord(name);
        env->PlaceDBPalCmd(d);
    }
    // The video (0) and current (1) options of a sense: enabled, chosen.
    std::pair<bool, bool> optionState(int sense, int option) const
    {
        QRadioButton *b = window->optPwrSenseType[static_cast<std::size_t>(sense)][static_cast<std::size_t>(option)];
        return {LunetEditorWindow::OwnEnabled(b), b->isChecked()};
    }
    // Gives sense 1 a video trigger in the file, from an advanced window.
    void videoTriggerOnSenseOne()
    {
        frmLunetBaseUnit *w = advanced();
        ASSERT_TRUE(w);
        w->TabCtrl->SetSelectedTab(2);
        w->btnVideoTrigSource_Click(1);
        place("Trigger");
        // Closing here leaves the trigger in the file for the caller, who can then open either
        // window on it. The posted deletions are sent by hand because no event loop runs in a
        // test.
        env->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(LunetSenseWindowTest, ATriggerInUseDisablesThatSenseInputsPowerManagement)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    w->cboSetupType->setCurrentIndex(1);
    EXPECT_TRUE(shown(w->fraSenseTriggersConfig));
    EXPECT_FALSE(shown(w->fraPowerMgmt));
    w->btnVideoTrigSource_Click(2);
    EXPECT_EQ(sense->ActivePagePos(), 1);
    EXPECT_EQ(w->TreeView()->Node(1)->text(0), QStringLiteral("Power On IR Command Macro"));
    place("Video");
    // Sense 2's video input now serves a trigger, so the video option is neither enabled nor
    // chosen. The power button stays enabled because the current option is still free.
    EXPECT_EQ(optionState(2, 0), std::make_pair(false, false));
    EXPECT_TRUE(optionState(2, 1).first);
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->btnPwrSource[2]));
    // The current trigger too: no power management is left for sense 2.
    w->btnCurrentTrigSource_Click(2);
    place("Current");
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->btnPwrSource[2]));
    EXPECT_EQ(optionState(2, 1), std::make_pair(false, false));
    // Deleting the current trigger's command gives its option back.
    emit w->Menu()->DeleteCmd(1);
    EXPECT_TRUE(optionState(2, 1).first);
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->btnPwrSource[2]));
    // The deletion emptied the current trigger's cell alone: the command at position 1 is still
    // there, which is why the video option stays blocked.
    EXPECT_TRUE(sense->DoesGTLHasCommands(1, 2));
    EXPECT_FALSE(sense->DoesGTLHasCommands(2, 2));
}

TEST_F(LunetSenseWindowTest, ChoosingCurrentSenseMovesThePowerMacros)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    w->btnPwrSource_Click(3);
    // With no commands for this sense yet, the power button opens the video position.
    EXPECT_EQ(sense->ActivePagePos(), 3);
    EXPECT_TRUE(optionState(3, 0).second);
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[3]));
    place("Projector");
    // The exclusion also works the other way: a power command at position 3 takes the video input,
    // so the video trigger button goes dead while the current one stays usable.
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->btnVideoTrigSource[3]));
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->btnCurrentTrigSource[3]));
    w->optPwrSenseType[3][1]->setChecked(true);
    EXPECT_EQ(sense->ActivePagePos(), 4);
    // The command is moved and not copied: cell (4, 3) has it and cell (3, 3) is empty. The two
    // trigger buttons swap their states to match.
    EXPECT_TRUE(sense->DoesGTLHasCommands(4, 3));
    EXPECT_FALSE(sense->DoesGTLHasCommands(3, 3));
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->btnVideoTrigSource[3]));
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->btnCurrentTrigSource[3]));
    EXPECT_EQ(names(sense->PwrOnMacro()), QStringList{"Projector"});
    // Another sense: the previous sense's options are disabled.
    w->btnPwrSource_Click(1);
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[3]));
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[1]));
    // A sense on show belongs to no zone, and the environment then reports 255 as its current
    // zone.
    EXPECT_EQ(env->CurrentZone(), 255);
    closeAndReload();
    frmLunetBaseUnit *again = advanced();
    ASSERT_TRUE(again);
    // Opening the window again has replaced the fixture's sense object, so this answer comes from
    // the file and not from the model edited above.
    EXPECT_TRUE(sense->DoesGTLHasCommands(4, 3));
}

TEST_F(LunetSenseWindowTest, SenseTriggersWithEveryButtonDisabledClickNothing)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    w->btnPwrSource_Click(2);
    // Trigger buttons are numbered from 1, and both kinds have to be disabled for the switch to
    // find nothing it can press.
    for (int n = 1; n <= 4; ++n) {
        w->btnVideoTrigSource[n]->setEnabled(false);
        w->btnCurrentTrigSource[n]->setEnabled(false);
    }
    w->cboSetupType->setCurrentIndex(1);
    // With no button to press, the switch leaves the selection as it was: sense 2 at position 3,
    // from the power button clicked earlier.
    EXPECT_EQ(sense->ActiveSenseNumber(), 2);
    EXPECT_EQ(sense->ActivePagePos(), 3);
    // Back to power management: the first enabled power button is pressed.
    w->cboSetupType->setCurrentIndex(0);
    EXPECT_EQ(sense->ActiveSenseNumber(), 1);
}

TEST_F(LunetSenseWindowTest, ATriggerButtonWithTheFocusShowsPressed)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    w->cboSetupType->setCurrentIndex(1);
    // The event is sent straight to the button, so the test does not depend on the window being
    // active or even on screen.
    const auto focus = [](QWidget *b) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(b, &in);
    };
    const int position = sense->ActivePagePos(), number = sense->ActiveSenseNumber();
    focus(w->btnVideoTrigSource[3]);
    EXPECT_TRUE(w->btnVideoTrigSource[3]->isChecked());
    EXPECT_EQ(sense->ActivePagePos(), position) << "the focus alone selects nothing";
    EXPECT_EQ(sense->ActiveSenseNumber(), number);
    focus(w->btnCurrentTrigSource[2]);
    EXPECT_TRUE(w->btnCurrentTrigSource[2]->isChecked());
    EXPECT_FALSE(w->btnVideoTrigSource[3]->isChecked()) << "one pressed at a time";
    // A click keeps it pressed.
    w->btnCurrentTrigSource[2]->click();
    // The focus had already checked this button, and a plain checkable button would be switched
    // off by a click, so staying checked is a result worth testing.
    EXPECT_TRUE(w->btnCurrentTrigSource[2]->isChecked());
    EXPECT_EQ(sense->ActiveSenseNumber(), 2);
    EXPECT_EQ(sense->ActivePagePos(), 2);
}

TEST_F(LunetSenseWindowTest, AVideoTriggerChoosesThePowerTypeEachWindowShows)
{
    videoTriggerOnSenseOne();
    frmLunetBaseUnit *a = advanced();
    ASSERT_TRUE(a);
    a->TabCtrl->SetSelectedTab(2);
    a->btnPwrSource_Click(1);
    // The trigger holds the video input of sense 1, so the advanced window goes to the current
    // position although no power command is stored yet.
    EXPECT_EQ(sense->ActivePagePos(), 4);
    env->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FLunetBasic *b = basic();
    ASSERT_TRUE(b);
    b->TabCtrl->SetSelectedTab(2);
    b->btnPwrSource_Click(1);
    // The basic window does not give way to the trigger: the same file opens at the video position
    // with the video option chosen.
    EXPECT_EQ(sense->ActivePagePos(), 3);
    EXPECT_TRUE(optionState(1, 0).second);
}

TEST_F(LunetSenseWindowTest, TheBasicPowerOptionsMoveTheActiveSensesMacros)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(2);
    w->btnPwrSource_Click(2);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->btnPwrSource[2]), 0xFF0000u);
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[2]));
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[1]));
    place("Amp on");
    w->vaBtnTierSel_Click(1);
    // The colour tells which macro is being edited: 0xFF0000 for power on, 0x0000FF once the
    // second tier button has selected power off.
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->btnPwrSource[2]), 0x0000FFu);
    place("Amp off");
    w->optPwrSenseType[2][1]->setChecked(true);
    EXPECT_EQ(sense->ActivePagePos(), 4);
    // One option change carries both macros along. Power off is read here and power on after the
    // reload.
    EXPECT_EQ(names(sense->PwrOffMacro()), QStringList{"Amp off"});
    closeAndReload();
    FLunetBasic *again = basic();
    ASSERT_TRUE(again);
    again->TabCtrl->SetSelectedTab(2);
    again->btnPwrSource_Click(2);
    // The stored commands decide the position on reopening: they lie at 4, so the button no longer
    // starts at 3.
    EXPECT_EQ(sense->ActivePagePos(), 4);
    EXPECT_TRUE(optionState(2, 1).second);
    EXPECT_EQ(names(sense->PwrOnMacro()), QStringList{"Amp on"});
}

TEST_F(LunetSenseWindowTest, TheDebounceSliders)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->SliderDebounce[2]->value(), settings->SenseDebounce(2));
    w->SliderDebounce[2]->setValue(5);
    w->SliderDebounce[4]->setValue(1);
    // The comma operator completes the reload before the new settings object is built, so the
    // values compared below are the ones that reached the file.
    auto stored = (closeAndReload(), std::make_unique<CLunetSystemSettings>());
    EXPECT_EQ(stored->SenseDebounce(2), 5);
    EXPECT_EQ(stored->SenseDebounce(4), 1);
}

} // namespace
} // namespace lunettest
