// The advanced four-zone editor's Sense Setup tab: power management, sense triggers and de-bounce.
#include "app/lunet/windows/frmLunetBaseUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/lunet/windows/frmLunetBaseUnitParts.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CLunetSources.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/store/MDBase.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/frmWait.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/PirroRemote.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/widgets/kvZoneLinking.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::lunet {

using advunit::clearOption;
using advunit::guarded;
using advunit::option;

namespace {
// The page position of a sense-type code.
std::int32_t positionOf(std::int32_t type)
{
    // Sense types and page positions are numbered differently: type 0 is page 3, type 1 page 4,
    // type 2 page 2, and type 3 falls to page 1. Type 4, which means that no power option is free,
    // also ends on page 1. m_SelectSenseSetupTab holds the reverse mapping, so the two must change
    // together.
    switch (type) {
    case 0: return 3;
    case 1: return 4;
    case 2: return 2;
    default: return 1;
    }
}
} // namespace

// Puts the four senses into their starting state. It counts down so that sense 1 is selected last
// and remains the active one.
void frmLunetBaseUnit::m_InitializeSenseDisplay()
{
    orvo::trapped(module(), proc("m_InitializeSenseDisplay"), [&] {
        // The screen is switched to the sense page only while the loop runs, as the calls below
        // share this state, and goes back to the keypad afterwards.
        m_UserScreen = kScreenSense;
        for (std::int32_t n = 4; n >= 1; --n) {
            m_DisableParallelSenseType(n);
            m_SelectSenseDisplay(n, m_GetPwrSenseType(n));
            // Done after the selection, because showing a sense can enable its options; this way
            // each frame ends up disabled.
            fraPwrOptions[n]->setEnabled(false);
            m_DeActivateKey(2);
        }
        m_UserScreen = kScreenKeypad;
    });
}

// Turns the shared tab area into the sense page: the macro list stays in use, while the frames
// that overlap this page are hidden. The choice between KeyPad and Pirro has no use here, so it
// goes too.
void frmLunetBaseUnit::m_UpdateSenseTab()
{
    orvo::trapped(module(), proc("m_UpdateSenseTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        setTierCaptions(QStringLiteral("Power On"), QStringLiteral("Power Off"));
        showOn(FraSenseSetup);
        FraMacCmdLst->setEnabled(true);
        FraMacCmdLst->setVisible(true);
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraSysSetup), static_cast<QWidget *>(fraZoneLinking)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
    });
}

void frmLunetBaseUnit::m_SelectSenseSetupTab()
{
    orvo::trapped(module(), proc("m_SelectSenseSetupTab"), [&] {
        raiseIfUnbound();
        const std::int32_t position = m_SenseSetup->ActivePagePos();
        // The reverse of positionOf, so that selecting the result lands on the same page again:
        // page 4 gives type 1, which maps back to page 4.
        const std::int32_t type = position == 4 ? 1 : position == 3 ? 0 : position == 2 ? 2 : 3;
        m_SelectSenseDisplay(m_SenseSetup->ActiveSenseNumber(), type);
        m_Env->f_ActiveZone(255);
    });
}

// The common path for choosing a sense. The sense and its page are stored before m_DisplayCmds
// runs, since display code such as m_EnableCurrentSenseDisplay reads them back from m_ActiveSense
// and m_SenseSetup.
void frmLunetBaseUnit::m_SelectSenseDisplay(std::int32_t sense, std::int32_t type)
{
    orvo::trapped(module(), proc("m_SelectSenseDisplay"), [&] {
        raiseIfUnbound();
        m_ActiveSense = sense;
        m_SenseSetup->SetActiveSenseNumber(sense);
        m_SenseSetup->SetActivePagePos(positionOf(type));
        m_DisplayCmds();
    });
}

// Picks the power option to open for a sense. Commands already on page 4 win and give type 1;
// otherwise the first free option is taken. If an error is trapped, the result is 0.
std::int16_t frmLunetBaseUnit::m_GetPwrSenseType(std::int32_t sense) const
{
    return orvo::trapped(module(), proc("m_GetPwrSenseType"), std::int16_t{0}, [&] {
        raiseIfUnbound();
        if (m_SenseSetup->DoesGTLHasCommands(4, sense))
            return std::int16_t{1};
        return m_GetDefaultPwrSenseType(sense);
    });
}

// Finds the first power option not blocked by its trigger page: page 1 blocks option 0 and page 2
// blocks option 1. With commands on page 1 only, the result is 1; with commands on both, it is 4,
// for none.
std::int16_t frmLunetBaseUnit::m_GetDefaultPwrSenseType(std::int32_t sense) const
{
    return orvo::trapped(module(), proc("m_GetDefaultPwrSenseType"), std::int16_t{4}, [&] {
        raiseIfUnbound();
        if (!m_SenseSetup->DoesGTLHasCommands(1, sense))
            return std::int16_t{0};
        if (!m_SenseSetup->DoesGTLHasCommands(2, sense))
            return std::int16_t{1};
        return std::int16_t{4};
    });
}

void frmLunetBaseUnit::btnPwrSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnPwrSource_Click"), [&] {
        // The old key is released first, while m_ActiveSense still names the sense being left.
        m_DeActivateKey(2);
        m_SelectSenseDisplay(sense, m_GetPwrSenseType(sense));
    });
}

void frmLunetBaseUnit::btnVideoTrigSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnVideoTrigSource_Click"), [&] {
        m_DeActivateKey(2);
        // Type 3 leads to page 1, the video trigger; the current trigger's handler passes 2 for
        // page 2.
        m_SelectSenseDisplay(sense, 3);
    });
}

void frmLunetBaseUnit::btnCurrentTrigSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnCurrentTrigSource_Click"), [&] {
        m_DeActivateKey(2);
        m_SelectSenseDisplay(sense, 2);
    });
}

void frmLunetBaseUnit::btnVideoTrigSource_GotFocus(int sense)
{
    orvo::trapped(module(), proc("btnVideoTrigSource_GotFocus"), [&] {
        // Blocking the signals keeps this a change of looks only. The button group still releases
        // the other trigger buttons, as Qt does that without a signal.
        const QSignalBlocker quiet(btnVideoTrigSource[sense]);
        btnVideoTrigSource[sense]->setChecked(true);
    });
}

void frmLunetBaseUnit::btnCurrentTrigSource_GotFocus(int sense)
{
    orvo::trapped(module(), proc("btnCurrentTrigSource_GotFocus"), [&] {
        const QSignalBlocker quiet(btnCurrentTrigSource[sense]);
        btnCurrentTrigSource[sense]->setChecked(true);
    });
}

// Highlights the button that belongs to the stored sense and page. Pages 3 and 4 share the power
// button and differ in their radio option; pages 2 and 1 each have a trigger button. A sense
// outside 1 to 4 is passed over quietly.
void frmLunetBaseUnit::m_EnableCurrentSenseDisplay()
{
    orvo::trapped(module(), proc("m_EnableCurrentSenseDisplay"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        const std::int32_t sense = m_ActiveSense;
        if (sense < 1 || sense > 4)
            return;
        const std::int32_t position = m_SenseSetup->ActivePagePos();
        if (position == 3 || position == 4) {
            QtColourButton button(*btnPwrSource[sense]);
            m_UIKeypads->ActivateBtn(button);
            fraPwrOptions[sense]->setEnabled(true);
            m_DisplayPwrSenseOptions(sense, position == 3 ? 0 : 1);
        } else {
            QtColourButton button(*(position == 2 ? btnCurrentTrigSource[sense] : btnVideoTrigSource[sense]));
            m_UIKeypads->ActivateBtn(button);
        }
    });
}

void frmLunetBaseUnit::m_DisplayPwrSenseOptions(std::int32_t sense, std::int32_t option)
{
    orvo::trapped(module(), proc("m_DisplayPwrSenseOptions"), [&] {
        // Checking the radio button emits toggled, and without the guard optPwrSenseType_Click
        // would select the sense all over again. The guard is set to false at the end, not to its
        // former value, so guarded bodies must not be nested.
        guarded(m_DisplayGuard, [&] {
            optPwrSenseType[sense][option]->setChecked(true);
            m_DisableParallelSenseType(sense);
        });
    });
}

// Keeps a sense from being used in two conflicting ways. Pages 1 and 3 exclude each other, as do
// pages 2 and 4: commands on one disable the control that leads to the other. A sense outside 1 to
// 4 raises an error.
void frmLunetBaseUnit::m_DisableParallelSenseType(std::int32_t sense)
{
    orvo::trapped(module(), proc("m_DisableParallelSenseType"), [&] {
        raiseIfUnbound();
        if (sense < 1 || sense > 4)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        bool has[5] = {};
        for (std::int32_t p = 1; p <= 4; ++p)
            has[p] = m_SenseSetup->DoesGTLHasCommands(p, sense);
        // The power button goes dead only when both options are blocked. With commands on page 1
        // alone, option 0 is disabled but the button still leads to option 1.
        btnPwrSource[sense]->setEnabled(!(has[1] && has[2]));
        m_EnablePwrOptions(sense, 1, !has[2]);
        m_EnablePwrOptions(sense, 0, !has[1]);
        m_EnableTrigBtn(2, sense, !has[4]);
        m_EnableTrigBtn(3, sense, !has[3]);
    });
}

void frmLunetBaseUnit::m_EnablePwrOptions(std::int32_t sense, std::int32_t option, bool enabled)
{
    QRadioButton *b = optPwrSenseType[sense][option];
    b->setEnabled(enabled);
    // A disabled option must not stay checked. clearOption lifts the exclusivity for a moment,
    // because Qt does not let the checked button of an exclusive set be unchecked directly.
    if (!enabled)
        clearOption(b);
}

// The kinds are the same numbers as the sense types, 3 for video and 2 for current; other values
// change nothing.
void frmLunetBaseUnit::m_EnableTrigBtn(std::int32_t kind, std::int32_t sense, bool enabled)
{
    if (kind == 3)
        btnVideoTrigSource[sense]->setEnabled(enabled);
    else if (kind == 2)
        btnCurrentTrigSource[sense]->setEnabled(enabled);
}

void frmLunetBaseUnit::optPwrSenseType_Click(int sense, int index)
{
    if (m_DisplayGuard)
        return;
    // The option index, 0 or 1, serves directly as the sense type.
    m_SelectSenseDisplay(sense, index);
}

void frmLunetBaseUnit::cboSetupType_Click()
{
    orvo::trapped(module(), proc("cboSetupType_Click"), [&] {
        if (m_DisplayGuard)
            return;
        // An index of -1, as in an empty list, matches neither branch and leaves both frames as
        // they are.
        if (cboSetupType->currentIndex() == 0) {
            fraSenseTriggersConfig->setVisible(false);
            fraPowerMgmt->setVisible(true);
            fraPowerMgmt->raise();
            m_DisplayActivePwrBtn();
        } else if (cboSetupType->currentIndex() == 1) {
            fraPowerMgmt->setVisible(false);
            fraSenseTriggersConfig->setVisible(true);
            fraSenseTriggersConfig->raise();
            m_DisplayActiveTriggerBtn();
        }
    });
}

// Opens the first sense whose power button is enabled by calling its click handler directly. If
// none is enabled, the earlier selection stays.
void frmLunetBaseUnit::m_DisplayActivePwrBtn()
{
    for (int n = 1; n <= 4; ++n)
        if (OwnEnabled(btnPwrSource[n])) {
            btnPwrSource_Click(n);
            return;
        }
}

// Tries video and then current for each sense before going on to the next, so the current trigger
// of sense 1 comes before the video trigger of sense 2.
void frmLunetBaseUnit::m_DisplayActiveTriggerBtn()
{
    for (int n = 1; n <= 4; ++n) {
        if (OwnEnabled(btnVideoTrigSource[n])) {
            btnVideoTrigSource_Click(n);
            return;
        }
        if (OwnEnabled(btnCurrentTrigSource[n])) {
            btnCurrentTrigSource_Click(n);
            return;
        }
    }
}

void frmLunetBaseUnit::SliderDebounce_Change(int sense)
{
    orvo::trapped(module(), proc("SliderDebounce_Change"), [&] {
        if (m_DisplayGuard)
            return;
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetSenseDebounce(sense, SliderDebounce[sense]->value());
    });
}

void frmLunetBaseUnit::m_DisplayDebounceSettings()
{
    orvo::trapped(module(), proc("m_DisplayDebounceSettings"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // Without the guard, setValue would run SliderDebounce_Change and write the values back to
        // the settings. A stored value outside 1 to 5 is shown at the nearest end of the slider
        // but stays unchanged in the settings.
        guarded(m_DisplayGuard, [&] {
            for (int n = 1; n <= 4; ++n)
                SliderDebounce[n]->setValue(m_SysSettings->SenseDebounce(n));
        });
    });
}

} // namespace orvo::lunet
