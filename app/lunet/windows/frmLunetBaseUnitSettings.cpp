// The advanced four-zone editor's Controller and Zone Linking tabs: the system settings and the zone links.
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

using advunit::guarded;

// Moves the base unit's system options between m_SysSettings and the form's controls, in both
// directions. The display methods read stored values and set the controls, and the click and
// change handlers write the user's choice back. The two sides share m_DisplayGuard: it is held
// while options, ticks and sliders are filled in, and handlers that test it return at once, so
// filling the form is not taken for user input. Whether zones 5 to 8 are in use is stored in both
// m_SysSettings and m_Env; optExpanded_Click changes both, then m_PreparareForExpansion adjusts
// the controls.
void frmLunetBaseUnit::m_UpdateSysTab()
{
    orvo::trapped(module(), proc("m_UpdateSysTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        showOn(FraSysSetup);
        // The casts give the braced list a single element type, which the range loop needs.
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSenseSetup),
                           static_cast<QWidget *>(fraZoneLinking)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
    });
}

void frmLunetBaseUnit::m_DisplayLunetSettings()
{
    orvo::trapped(module(), proc("m_DisplayLunetSettings"), [&] {
        raiseIfUnbound();
        // This comes before the settings are shown because it can clear the lockout ticks of zones
        // 5 to 8, which m_DisplayWholeHouseSettings then fills in again. In the other order those
        // ticks would be lost from the screen.
        m_PreparareForExpansion(m_Env->ExpandedSystem());
        m_DisplayExpandedSettings();
        m_DisplayWholeHouseSettings();
        m_DisplayIrRoutingSetting();
        m_DisplayBackLightSetting();
        m_DisplayZoneLinking();
        m_DisplayIrOutputIntensity();
        m_DisplayDebounceSettings();
    });
}

// The work is split into steps so that the wait form and the size calculation are handled
// separately from the change itself. Index 1 means eight zones and index 0 means four.
void frmLunetBaseUnit::optExpanded_Click(int index)
{
    if (m_DisplayGuard)
        return;
    auto run = stepLog("optExpanded_Click");
    run.step([&] {
        // The project size calculation stays off while keypads are added or removed, and the last
        // step turns it on again.
        if (m_PrjFile)
            m_PrjFile->SetCalculateProjectSize(false);
        frmWait::ShowForm(orvo::shell::frmMain::Instance());
    });
    run.step([&] {
        raiseIfUnbound();
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        const bool wanted = index == 1;
        // This return leaves just the lambda, not the handler. The later steps still run, so the
        // wait form is hidden and the size calculation resumes even when nothing changed.
        if (m_SysSettings->ExpandedSystem() == wanted)
            return;
        // The flag in m_SysSettings is set before the keypads change, and the one in m_Env after.
        // Both must end up equal, because the display methods read m_Env.
        m_SysSettings->SetExpandedSystem(wanted);
        if (wanted) {
            m_Keypads->ExpandSystem();
        } else {
            // Zones 5 to 8 go: zone 1 is chosen first.
            if (btnZone[1]->isChecked())
                btnZone_Click(1, true);
            else
                btnZone[1]->setChecked(true);
            // Contracting comes after the move to zone 1, so the form is not left on a zone that
            // is about to go. setChecked(true) on a button already checked emits no toggle, which
            // is why the handler is called directly in that case.
            m_Keypads->ContractSystem();
        }
        m_Env->SetExpandedSystem(wanted);
    });
    run.step([&] {
        // The value is read back from m_Env instead of reusing the wanted one, so the controls
        // follow what was really stored there.
        if (m_Env)
            m_PreparareForExpansion(m_Env->ExpandedSystem());
    });
    run.step([&] {
        frmWait::HideForm();
        if (m_PrjFile)
            m_PrjFile->SetCalculateProjectSize(true);
    });
}

// Adjusts the controls that depend on the zone count: lockout boxes, the link matrix and the zone
// buttons. It does not change the expanded flag, so callers pass in the value already stored.
void frmLunetBaseUnit::m_PreparareForExpansion(bool expanded)
{
    orvo::trapped(module(), proc("m_PreparareForExpansion"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // The lockout boxes and their stored flags are left alone when priority lockout is off.
        if (m_SysSettings->PriorityLockout())
            m_PrepareMonLockForExpansion(expanded);
        kvZoneLinking->SetExpanded(expanded);
        // Zones 1 to 4 exist in both sizes, so their buttons need no change here.
        for (int z = 5; z <= 8; ++z) {
            btnZone[z]->setVisible(expanded);
            btnZone[z]->setEnabled(expanded);
        }
    });
}

// Enabling changes just the boxes, while disabling also removes the stored flags of zones 5 to 8.
// A contracted system therefore keeps no lockout or administrator setting for a zone it no longer
// has.
void frmLunetBaseUnit::m_PrepareMonLockForExpansion(bool enabled)
{
    orvo::trapped(module(), proc("m_PrepareMonLockForExpansion"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            for (int row = 1; row <= 5; ++row)
                for (int z = 5; z <= 8; ++z) {
                    // The boxes form five rows of eight, numbered from 1. Row 1, zone 5 is box 5,
                    // and row 5, zone 8 is (5 - 1) * 8 + 8 = 40.
                    QCheckBox *box = ChkMonLckOut[(row - 1) * 8 + z];
                    // The tick is cleared when enabling too, so a caller that wants stored values
                    // shown must fill them in afterwards.
                    box->setChecked(false);
                    box->setEnabled(enabled);
                }
            if (enabled)
                return;
            for (std::int16_t z = 5; z <= 8; ++z) {
                // The four source rows are tested first, so the setter is called just for flags
                // that are really set.
                for (std::int16_t s = 1; s <= 4; ++s)
                    if (m_SysSettings->MonitorLockout(z, s))
                        m_SysSettings->SetMonitorLockout(z, s, false);
                if (m_SysSettings->Administrator(z))
                    m_SysSettings->SetAdministrator(z, false);
            }
        });
    });
}

void frmLunetBaseUnit::m_DisplayExpandedSettings()
{
    auto run = stepLog("m_DisplayExpandedSettings");
    // The earlier guard value is kept and put back, not simply cleared. A caller that already
    // holds the guard would otherwise lose its protection halfway through.
    const bool guard = m_DisplayGuard;
    m_DisplayGuard = true;
    run.step([&] {
        if (!m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        // Checking the option under the guard keeps optExpanded_Click from treating it as a
        // request to resize the system.
        optExpanded[m_Env->ExpandedSystem() ? 1 : 0]->setChecked(true);
    });
    m_DisplayGuard = guard;
}

void frmLunetBaseUnit::OptConfigMode_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptConfigMode_Click"), [&] {
        guarded(m_DisplayGuard, [&] {
            if (!m_SysSettings)
                orvo::raise(orvo::err::ObjectNotSet);
            // The choice is read from the button itself, so the index argument is not needed.
            // Button 0 is whole house mode, in which the lockout boxes are cleared and disabled.
            const bool wholeHouse = OptConfigMode[0]->isChecked();
            m_MonitorLockOutShow(!wholeHouse);
            m_SysSettings->SetWholeHouseEnable(wholeHouse);
        });
    });
}

// Switches the lockout grid on or off as a whole. Hiding here means clearing and disabling the
// boxes; they stay visible, and the stored lockout flags are not touched by the loop.
void frmLunetBaseUnit::m_MonitorLockOutShow(bool show)
{
    auto run = stepLog("m_MonitorLockOutShow");
    const bool guard = m_DisplayGuard;
    m_DisplayGuard = true;
    // Five rows of eight zones give 40 boxes, with index 0 unused.
    for (int i = 1; i <= 40; ++i)
        run.step([&] {
            if (!show)
                ChkMonLckOut[i]->setChecked(false);
            ChkMonLckOut[i]->setEnabled(show);
        });
    if (show)
        run.step([&] {
            if (!m_Env)
                orvo::raise(orvo::err::ObjectNotSet);
            // The loop has just enabled the boxes of zones 5 to 8 as well. This call disables them
            // again on a four-zone system, and in that case also clears their stored flags.
            m_PrepareMonLockForExpansion(m_Env->ExpandedSystem());
        });
    m_DisplayGuard = guard;
}

void frmLunetBaseUnit::m_DisplayWholeHouseSettings()
{
    orvo::trapped(module(), proc("m_DisplayWholeHouseSettings"), [&] {
        if (!m_SysSettings || !m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            if (m_SysSettings->WholeHouseEnable()) {
                OptConfigMode[0]->setChecked(true);
                // Whole house mode has no ticks to show, so the grid is emptied and the stored
                // lockout flags are not read.
                m_MonitorLockOutShow(false);
                return;
            }
            OptConfigMode[1]->setChecked(true);
            // On a four-zone system the boxes of zones 5 to 8 are skipped and keep the state they
            // already have.
            const std::int16_t zones = m_Env->ExpandedSystem() ? 8 : 4;
            for (std::int16_t z = 1; z <= zones; ++z) {
                // Source s selects the row and zone z the column: zone 3 with source 2 is box (2 -
                // 1) * 8 + 3 = 11.
                for (std::int16_t s = 1; s <= 4; ++s)
                    ChkMonLckOut[(s - 1) * 8 + z]->setChecked(m_SysSettings->MonitorLockout(z, s));
                // The fifth row, boxes 33 to 40, holds the administrator flag in place of a
                // source.
                ChkMonLckOut[32 + z]->setChecked(m_SysSettings->Administrator(z));
            }
        });
    });
}

void frmLunetBaseUnit::ChkMonLckOut_Click(int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("ChkMonLckOut_Click"), [&] {
        // Subtracting 1 first keeps the last box of a row in that row. Box 8 gives 7 / 8 + 1 = row
        // 1, zone 8, and box 13 gives 12 / 8 + 1 = row 2, zone 13 - 8 = 5.
        const std::int32_t row = (index - 1) / 8 + 1;
        const std::int32_t zone = index - (row - 1) * 8;
        ChkMonLck_Click(zone, row, ChkMonLckOut[index]->isChecked());
    });
}

void frmLunetBaseUnit::ChkMonLck_Click(std::int32_t zone, std::int32_t row, bool ticked)
{
    orvo::trapped(module(), proc("ChkMonLck_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // Rows 1 to 4 are source numbers for the lockout, and row 5 is the administrator row. This
        // must match the layout used in m_DisplayWholeHouseSettings.
        if (row > 4)
            m_SysSettings->SetAdministrator(static_cast<std::int16_t>(zone), ticked);
        else
            m_SysSettings->SetMonitorLockout(static_cast<std::int16_t>(zone), static_cast<std::int16_t>(row), ticked);
    });
}

void frmLunetBaseUnit::OptIRRouting_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptIRRouting_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // Button 0 stands for enabled, the same mapping m_DisplayIrRoutingSetting uses when it
        // picks button 0 or 1.
        m_SysSettings->SetIRRoutingEnable(OptIRRouting[0]->isChecked());
    });
}

void frmLunetBaseUnit::m_DisplayIrRoutingSetting()
{
    orvo::trapped(module(), proc("m_DisplayIrRoutingSetting"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] { OptIRRouting[m_SysSettings->IRRoutingEnable() ? 0 : 1]->setChecked(true); });
    });
}

void frmLunetBaseUnit::OptBackLight_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptBackLight_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // This is the starting value for the third option. It matches list index 5 selected below,
        // since the list stores its index plus 1.
        std::int32_t value = 6;
        if (OptBackLight[0]->isChecked()) {
            cboBacklight->setEnabled(false);
            value = 255;
        } else if (OptBackLight[1]->isChecked()) {
            cboBacklight->setEnabled(false);
            value = 0;
        } else {
            cboBacklight->setEnabled(true);
            // The guard keeps cboBacklight_Click from storing the value as well; it is written
            // once, after the branches.
            guarded(m_DisplayGuard, [&] { cboBacklight->setCurrentIndex(5); });
        }
        m_SysSettings->SetBackLight(value);
    });
}

void frmLunetBaseUnit::cboBacklight_Click()
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("cboBacklight_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // A combo box with no selection has index -1, which would store 0 and so read back as the
        // second option. The list counts only while the third option is chosen.
        if (OptBackLight[2]->isChecked() && cboBacklight->currentIndex() >= 0)
            m_SysSettings->SetBackLight(cboBacklight->currentIndex() + 1);
    });
}

// Reverses the coding used by the two backlight handlers: 255 is option 0, 0 is option 1, and
// other values are a list position plus 1.
void frmLunetBaseUnit::m_DisplayBackLightSetting()
{
    orvo::trapped(module(), proc("m_DisplayBackLightSetting"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            const std::int32_t value = m_SysSettings->BackLight();
            if (value == 255) {
                OptBackLight[0]->setChecked(true);
                cboBacklight->setEnabled(false);
            } else if (value == 0) {
                OptBackLight[1]->setChecked(true);
                cboBacklight->setEnabled(false);
            } else {
                OptBackLight[2]->setChecked(true);
                cboBacklight->setEnabled(true);
                // A value beyond the list is raised as an error before it is used as an index.
                // With ten entries, 10 selects index 9 and 11 raises. The third option is already
                // checked by then.
                if (value - 1 >= cboBacklight->count())
                    orvo::raise(orvo::err::InvalidCall, QStringLiteral("Invalid property value"));
                cboBacklight->setCurrentIndex(value - 1);
            }
        });
    });
}

void frmLunetBaseUnit::optIROutSettings_Click(int output, int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("optIROutSettings_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // The output number is passed on unshifted, so the caller must supply the numbering the
        // settings use. The index is stored directly as the level.
        m_SysSettings->SetIrOutIntensity(output, index);
    });
}

void frmLunetBaseUnit::m_DisplayIrOutputIntensity()
{
    orvo::trapped(module(), proc("m_DisplayIrOutputIntensity"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            for (int o = 0; o < 3; ++o) {
                // Rows 0 to 2 on the form show outputs 3 to 5 of the settings.
                const std::int32_t level = m_SysSettings->IrOutIntensity(o + 3);
                // Levels run from 1 to 3 and are used directly as an array index, so they are
                // checked first. A bad level ends the loop, and the rows after it are not updated.
                if (level < 1 || level > 3)
                    orvo::raise(orvo::err::ControlArrayElementMissing);
                optIROutSettings[o][level]->setChecked(true);
            }
        });
    });
}

void frmLunetBaseUnit::btnKeyPadOptions_Click()
{
    orvo::trapped(module(), proc("btnKeyPadOptions_Click"), [&] {
        raiseIfUnbound();
        m_DeActivateKey(1);
        // The key is deactivated before the screen changes, and the tabs are updated afterwards so
        // that they see the new active screen.
        m_Keypads->SetActiveScreen(CLunetPrjInterface::kOptionsScreen);
        m_UpdateKeypadTabs();
    });
}

void frmLunetBaseUnit::m_DisplayKeyPadConfig()
{
    orvo::trapped(module(), proc("m_DisplayKeyPadConfig"), [&] {
        raiseIfUnbound();
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            const auto zone = static_cast<std::int16_t>(m_CurrentZone);
            kvPirroGroupCode->SetGroupCode(m_SysSettings->ZoneGroupCode(zone));
            // Slider 0 is the contrast stored under true and slider 1 the one under false.
            // SliderContrastSettings_Change relies on the same pairing.
            SliderContrastSettings[0]->setValue(m_SysSettings->LCDContrast(zone, true));
            SliderContrastSettings[1]->setValue(m_SysSettings->LCDContrast(zone, false));
            TxtZoneName->setText(m_Keypads->KeyPadName(m_Keypads->ActiveZone()));
        });
    });
}

void frmLunetBaseUnit::SliderContrastSettings_Change(int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("SliderContrastSettings_Change"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // The value is narrowed to one unsigned byte, so the slider's range must stay within 0 to
        // 255; 256 would be stored as 0.
        m_SysSettings->SetLCDContrast(static_cast<std::int16_t>(m_CurrentZone), index == 0,
                                      static_cast<std::uint8_t>(SliderContrastSettings[index]->value()));
    });
}

// Unlike the slider handler, this one does not test m_DisplayGuard, so a change reported while the
// form is being filled is stored too. It goes to m_CurrentZone, the zone the display method reads
// from.
void frmLunetBaseUnit::kvPirroGroupCode_GroupCodeChanged(std::uint8_t code)
{
    orvo::trapped(module(), proc("kvPirroGroupCode_GroupCodeChanged"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetZoneGroupCode(static_cast<std::int16_t>(m_CurrentZone), code);
    });
}

void frmLunetBaseUnit::btnCloseKeyPadOptions_Click()
{
    orvo::trapped(module(), proc("btnCloseKeyPadOptions_Click"), [&] {
        raiseIfUnbound();
        // The name typed on the options screen is stored here, on leaving it, and the label is
        // updated from the same text.
        m_Keypads->SetKeyPadName(m_CurrentZone, TxtZoneName->text());
        lblKeyPadName->setText(TxtZoneName->text());
        m_Keypads->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
        m_UpdateKeypadTabs();
        // The zone is set again in both the keypad model and m_Env, so the two agree before the
        // zones tab is selected.
        m_Keypads->SetActiveZone(m_CurrentZone);
        m_Env->f_ActiveZone(m_CurrentZone);
        m_SelectZonesTab();
    });
}

// ---- Zone linking

void frmLunetBaseUnit::m_UpdateZoneLinkTab()
{
    orvo::trapped(module(), proc("m_UpdateZoneLinkTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        hideBack(FraSysSetup);
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSenseSetup)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
        showOn(fraZoneLinking);
    });
}

// Brings the link matrix into line with the stored links, one pair of zones at a time.
void frmLunetBaseUnit::m_DisplayZoneLinking()
{
    orvo::trapped(module(), proc("m_DisplayZoneLinking"), [&] {
        if (!m_SysSettings || !m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        const std::int16_t n = m_Env->ExpandedSystem() ? 8 : 4;
        // Each pair is visited once, with i below j: 6 pairs for four zones and 28 for eight.
        for (std::int16_t i = 1; i < n; ++i)
            for (std::int16_t j = i + 1; j <= n; ++j) {
                // Dynamic is tested first, so it wins if both flags are set. The matrix takes the
                // higher zone first, the reverse of the order used to read the settings.
                if (m_SysSettings->DynamicZoneLinking(i, j))
                    kvZoneLinking->LinkZonesDynamic(j, i);
                else if (m_SysSettings->StaticZoneLinking(i, j))
                    kvZoneLinking->LinkZonesStatic(j, i);
                else
                    kvZoneLinking->UnLinkZones(j, i);
            }
    });
}

// Shared body of the three buttons that change all links at once. The caller names the settings
// method and the matrix method to run, and the two must have the same effect or the screen will
// differ from what is stored.
void frmLunetBaseUnit::linkAll(const char *procedure, void (CLunetSystemSettings::*settings)(),
                               void (::kvZoneLinking::*matrix)())
{
    // The log receives the name of the button handler, so an error is reported under the button
    // that was pressed and not under this helper.
    orvo::StepLog run("frmLunetBaseUnit", procedure, orvo::StepLog::Text::Bare, orvo::StepLog::Numbers::Any,
                      orvo::StepLog::Lines::ErrorOnly);
    ::kvZoneLinking *shown = kvZoneLinking;
    CLunetSystemSettings *stored = m_SysSettings.get();
    // Input is switched off for the whole change. The last step switches it on again, and the two
    // calls must stay paired.
    run.step([] { MOrvoGlobals::EnableGUI(false); });
    // The stored links change before the matrix. The null check sits inside this step, ahead of
    // the member call through the pointer.
    run.step([stored, settings] {
        if (!stored)
            orvo::raise(orvo::err::ObjectNotSet);
        (stored->*settings)();
    });
    run.step([shown, matrix] { (shown->*matrix)(); });
    run.step([] { MOrvoGlobals::EnableGUI(true); });
}

void frmLunetBaseUnit::btnLinkAllDyn_Click()
{
    linkAll("btnLinkAllDyn_Click", &CLunetSystemSettings::ZoneLinkAllDynamic, &::kvZoneLinking::LinkAllDynamic);
}

void frmLunetBaseUnit::btnLinkAllStatic_Click()
{
    linkAll("btnLinkAllStatic_Click", &CLunetSystemSettings::ZoneLinkAllStatic, &::kvZoneLinking::LinkAllStatic);
}

void frmLunetBaseUnit::btnLinkClear_Click()
{
    linkAll("btnLinkClear_Click", &CLunetSystemSettings::CleaAllZoneLink, &::kvZoneLinking::ClearAll);
}

// Stores a link the user made in the matrix. Just the dynamic flag is set from here; the static
// one is not touched by this handler.
void frmLunetBaseUnit::kvZoneLinking_ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesLinkedDynamic"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetDynamicZoneLinking(static_cast<std::int16_t>(zone1), static_cast<std::int16_t>(zone2), true);
    });
}

void frmLunetBaseUnit::kvZoneLinking_ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesLinkedStatic"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetStaticZoneLinking(static_cast<std::int16_t>(zone1), static_cast<std::int16_t>(zone2), true);
    });
}

void frmLunetBaseUnit::kvZoneLinking_ZonesUnlinked(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesUnlinked"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        const auto a = static_cast<std::int16_t>(zone1);
        const auto b = static_cast<std::int16_t>(zone2);
        // The event does not say which kind of link was removed, so both flags are cleared. If one
        // stayed set, m_DisplayZoneLinking would draw the link again.
        m_SysSettings->SetStaticZoneLinking(a, b, false);
        m_SysSettings->SetDynamicZoneLinking(a, b, false);
    });
}

} // namespace orvo::lunet
