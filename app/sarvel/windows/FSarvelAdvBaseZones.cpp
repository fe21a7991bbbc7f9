// The advanced eight-zone editor's zone options view and source icons, its
// RS-232 input screen, its Pirro keypad screen and the walk over the zones
// whose reserved set-page-volume Pirro key holds more than its default.
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/model/kvRS232.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/controls/kvPirroKeypad.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/sarvel/controls/kvSarvelRs232.h"
#include "app/sarvel/controls/kvSarvelZoneSettings.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/frmMain.h"

namespace orvo::sarvel {

using advbase::bareSteps;
using advbase::steps;

// ---- Zone options view

void FSarvelAdvBase::btnKeyPadOptions_Click()
{
    // Display 2 is the zone options view; btnZneSettClose_Click goes back with display 0.
    StepLog log = steps("btnKeyPadOptions_Click");
    log.step([&] { m_PrepareZoneDisplay(2); });
}

void FSarvelAdvBase::btnZneSettClose_Click()
{
    // The name label is written again on the way out because kvZoneSettings_ZoneNameChanged stores
    // an edited name in the zone interface and leaves the label alone. It has a step of its own,
    // apart from the change of display.
    StepLog log = steps("btnZneSettClose_Click");
    log.step([&] { m_PrepareZoneDisplay(0); });
    log.step([&] { lblKeyPadName->setText(present(m_ZoneInterface)->CurrentZoneName()); });
}

void FSarvelAdvBase::buildZoneControls()
{
    m_ZoneSettings = new kvSarvelZoneSettings(FraZoneSettings);
    m_ZoneSettings->setObjectName(QStringLiteral("kvZoneSettings"));
    m_ZoneSettings->move(53, 40);
    // The stored properties are read before the signals are connected, so whatever the control
    // emits while reading them does not reach the handlers below and cannot be written into a
    // zone.
    m_ZoneSettings->ReadProperties();
    connect(m_ZoneSettings, &kvSarvelZoneSettings::ZoneNameChanged, this,
            [this](const QString &name) { kvZoneSettings_ZoneNameChanged(name); });
    connect(m_ZoneSettings, &kvSarvelZoneSettings::GroupCodeChanged, this,
            [this](std::uint8_t code) { kvZoneSettings_GroupCodeChanged(code); });
    connect(m_ZoneSettings, &kvSarvelZoneSettings::LoopBackIrChanged, this,
            [this](bool enabled) { kvZoneSettings_LoopBackIrChanged(enabled); });
    connect(m_ZoneSettings, &kvSarvelZoneSettings::ZonePreAmpSettingsChanged, this,
            [this](std::int32_t fixed) { kvZoneSettings_ZonePreAmpSettingsChanged(fixed); });

    // m_Rs232Page must exist already: it is the parent that owns the list, and its present size is
    // copied once. No layout is set here, so a later resize of the page does not carry over to the
    // list by this code.
    m_Rs232List = new kvSarvelRs232(m_Rs232Page);
    m_Rs232List->setGeometry(0, 0, m_Rs232Page->width(), m_Rs232Page->height());
    m_Rs232List->ReadProperties({});
    connect(m_Rs232List, &kvSarvelRs232::RS232IDSelected, this,
            [this](std::int32_t id) { kvSarvelRs232_RS232IDSelected(id); });
}

void FSarvelAdvBase::m_DisplayZoneSettings()
{
    StepLog log = steps("m_DisplayZoneSettings");
    std::int32_t zone = 0;
    // Without a zone number the other reads would ask for zone 0, so a failure here ends the
    // method. The steps after it stand alone: a group code that cannot be read does not keep the
    // loopback or preamp setting from being shown.
    if (!log.step([&] { zone = present(m_ZoneInterface)->ActiveZone(); }))
        return;
    log.step([&] { m_ZoneSettings->SetZoneName(m_ZoneInterface->CurrentZoneName()); });
    log.step([&] { m_ZoneSettings->SetGroupCode(present(m_SystemSettings)->GroupCode(zone)); });
    log.step([&] { m_ZoneSettings->SetLoopBackIR(present(m_SystemSettings)->ZoneIRLoopBack(zone)); });
    log.step([&] { m_ZoneSettings->SetPreAmpVolSettings(present(m_SystemSettings)->PreAmpVolSettings(zone)); });
}

void FSarvelAdvBase::kvZoneSettings_ZoneNameChanged(const QString &name)
{
    StepLog log = steps("kvZoneSettings_ZoneNameChanged");
    // No zone number is passed: the name goes to whichever zone is active when the signal arrives.
    log.step([&] { present(m_ZoneInterface)->SetCurrentZoneName(name); });
}

void FSarvelAdvBase::kvZoneSettings_GroupCodeChanged(std::uint8_t code)
{
    StepLog log = steps("kvZoneSettings_GroupCodeChanged");
    // The control does not know its zone. The number is taken from the zone interface at the time
    // of the event, so the active zone has to be the one m_DisplayZoneSettings last showed. The
    // loopback and preamp handlers rely on the same rule.
    log.step([&] { present(m_SystemSettings)->SetGroupCode(present(m_ZoneInterface)->ActiveZone(), code); });
}

void FSarvelAdvBase::kvZoneSettings_LoopBackIrChanged(bool enabled)
{
    StepLog log = steps("kvZoneSettings_LoopBackIrChanged");
    log.step([&] { present(m_SystemSettings)->SetZoneIRLoopBack(present(m_ZoneInterface)->ActiveZone(), enabled); });
}

void FSarvelAdvBase::kvZoneSettings_ZonePreAmpSettingsChanged(std::int32_t fixed)
{
    StepLog log("FSarvelAdvBase", "kvZoneSettings_ZonePreAmpSettingsChanged", StepLog::Text::Bare);
    log.step([&] { present(m_SystemSettings)->SetPreAmpVolSettings(present(m_ZoneInterface)->ActiveZone(), fixed); });
}

// ---- Source icons

void FSarvelAdvBase::m_UpdateKeypadSourceIcons()
{
    StepLog log = steps("m_UpdateKeypadSourceIcons");
    editor::ShowProjectSourceIcons(*m_Keypad, log);
}

void FSarvelAdvBase::m_LoadNewSrcIcon()
{
    StepLog log = steps("m_LoadNewSrcIcon");
    const std::optional<QString> file = editor::ChooseSourceIconFile(this);
    // An empty result means there is no file to take, and the keypad and the project stay as they
    // are.
    if (!file)
        return;
    log.step([&] { editor::TakeSourceIconFile(*m_Keypad, present(m_ZoneInterface)->ActiveSource(), *file); });
}

// Answers the keypad through cancel, which is set on every path. The signal goes out before the
// icon is stored, so its receivers hear of the source even when storing fails.
void FSarvelAdvBase::kvSarvelKeypad_NewSourceIcon(std::int32_t source, const ByteArray &data, bool &cancel)
{
    StepLog log = steps("kvSarvelKeypad_NewSourceIcon");
    emit SourceIconTyped(source);
    // Starts as false so that a step that fails before the assignment also ends in cancel being
    // true.
    bool stored = false;
    log.step([&] { stored = editor::StoreSourceIcon(source, data); });
    cancel = !stored;
}

// ---- RS-232 input

void FSarvelAdvBase::m_PrepareRS232Display()
{
    StepLog log = steps("m_PrepareRS232Display");
    // The other panes go off and the macro list comes on before the RS-232 page is shown, as they
    // are separate widgets that this window switches one by one.
    log.step([&] {
        showEnabled(FraZoneSettings, false);
        showEnabled(FraMacCmdLst, true);
        showEnabled(FraKeyPad, false);
        showEnabled(m_PirroKeypad, false);
        showEnabled(fraZones, false);
    });
    log.step([&] {
        // The casts give the braced list a single element type, QWidget *. The loop deduces its
        // type from the elements, so button pointers next to a plain widget pointer would not
        // compile.
        for (QWidget *w : {static_cast<QWidget *>(vaBtnTierSel[0]), static_cast<QWidget *>(vaBtnTierSel[1]),
                           m_SensePage, static_cast<QWidget *>(OptKeypadType[0]),
                           static_cast<QWidget *>(OptKeypadType[1])})
            showEnabled(w, false);
    });
    log.step([&] { m_Rs232Page->show(); });
    // Fetch first, display second: m_DisplayCurrentMacro takes no argument and works from
    // m_CurrentMacro.
    log.step([&] { m_CurrentMacro = present(m_ZoneInterface)->RS232Macro(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::kvSarvelRs232_RS232IDSelected(std::int32_t id)
{
    StepLog log = steps("kvSarvelRs232_RS232IDSelected");
    // The ID has to be active before the next step, because RS232Macro takes no argument and
    // answers for the active ID.
    log.step([&] { present(m_ZoneInterface)->SetActiveRS232ID(id); });
    log.step([&] { m_CurrentMacro = m_ZoneInterface->RS232Macro(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::m_InitRS232IDDisplay()
{
    StepLog log = bareSteps("m_InitRS232IDDisplay");
    // Each entry has its own step, so one bad entry does not stop the rest from being marked. This
    // pass only switches highlights on, for entries with at least one command;
    // m_UpdateRS232IDDisplay is what switches one off again.
    for (const auto &entry : model::Project().RS232List().NewEnum())
        log.step([&] {
            if (present(entry)->CommandCount() > 0)
                m_Rs232List->HighLightRs232ID(entry->ID(), true);
        });
}

void FSarvelAdvBase::m_UpdateRS232IDDisplay()
{
    // On the other screens m_CurrentMacro belongs to a key or a sense, and its command count would
    // mark the wrong thing on the RS-232 list.
    if (m_CurrentUserScreen != ScreenRs232Input)
        return;
    StepLog log = bareSteps("m_UpdateRS232IDDisplay");
    log.step([&] {
        // A null macro counts as empty. When the only command of the active ID is deleted, the
        // count goes from 1 to 0 and the highlight is taken away.
        const bool hasCommands = m_CurrentMacro && m_CurrentMacro->CommandCount() > 0;
        m_Rs232List->HighLightRs232ID(present(m_ZoneInterface)->ActiveRS232ID(), hasCommands);
    });
}

// ---- Pirro keypad

void FSarvelAdvBase::kvPirroKeypad_KeySelected(std::int32_t key)
{
    // The Pirro keypad, too, reports its stored key while it loads.
    if (!m_ZoneInterface)
        return;
    StepLog log = steps("kvPirroKeypad_KeySelected");
    // As with the RS-232 IDs, the key is made active first, since PirroMacroObj takes no key and
    // the display then reads m_CurrentMacro.
    log.step([&] { present(m_ZoneInterface)->SetActivePirroKey(key); });
    log.step([&] { m_CurrentMacro = m_ZoneInterface->PirroMacroObj(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::kvPirroKeypad_ContextMenu(std::int32_t)
{
    StepLog log = steps("kvPirroKeypad_ContextMenu");
    // The key number from the signal is not used; the menu gets the zone interface, which holds
    // the active key. The menu object is shared between uses, so it is cleared and given its
    // option before it is shown.
    log.step([&] {
        shell::CSarvelBaseMenus &menus = *present(m_OrvoMnu);
        menus.Clear();
        menus.SetShowPunchAll(true);
        menus.ShowPirroMenu(*present(m_ZoneInterface), *present(m_Clipboard));
    });
}

// ---- The Pirro default walk

void FSarvelAdvBase::enableEditing(bool enabled)
{
    // Called in pairs by the walk below: off when a zone is found, on again when no zone is left.
    // Both this window and the main window are switched, the latter only if one exists.
    setEnabled(enabled);
    if (shell::frmMain *main = shell::frmMain::Instance())
        static_cast<QWidget *>(main)->setEnabled(enabled);
}

// Handles one zone per call and is continued by m_frmPirroDefault_Done, which calls it with the
// next zone. With eight zones of which 3 and 6 qualify, a start at 1 stops at 3; Done(3) starts at
// 4 and stops at 6; Done(6) starts at 7, finds nothing and runs the closing part. Done(8) starts
// at 9, so the loop does not run at all.
void FSarvelAdvBase::m_ShowPirroDefaultWarning(std::int32_t firstZone)
{
    // Zones count from 1, which leaves 0 free to mean that none was found and to keep the loop
    // going.
    std::int32_t found = 0;
    for (std::int32_t z = firstZone; z <= m_GetZoneCount() && found == 0; ++z)
        if (m_ZoneInterface->ClearDefPirroSetPageVol(z))
            found = z;
    if (found != 0) {
        // Setting a Qt button checked from code does not emit clicked, so the click handler is
        // called by hand to bring up the matching keypad.
        OptKeypadType[1]->setChecked(true);
        OptKeypadType_Click(1);
        enableEditing(false);
        m_ZoneInterface->SetActiveZone(found);
        // The form gets plain pointers while this window keeps ownership, so it must not use them
        // after the window has released its objects.
        m_frmPirroDefault->Initialize(m_ZoneInterface.get(), m_Clipboard.get(), m_TreeView.get(), this, found);
        m_frmPirroDefault->show();
        return;
    }
    if (m_frmPirroDefault) {
        m_frmPirroDefault->hide();
        // This code can run inside the form's own Done signal. Deleting the form at once would
        // destroy the sender while it is still emitting, so deletion waits for the event loop, and
        // the pointer is cleared now.
        m_frmPirroDefault->deleteLater();
        m_frmPirroDefault = nullptr;
    }
    // The walk has moved the active zone, so the end state is set in full: zone 1 with Pirro key
    // 6, the first zone button, and the first keypad type with its handler.
    m_ZoneInterface->SetActiveZone(1);
    m_ZoneInterface->SetActivePirroKey(6);
    btnZone[0]->setChecked(true);
    OptKeypadType[0]->setChecked(true);
    OptKeypadType_Click(0);
    enableEditing(true);
}

void FSarvelAdvBase::m_frmPirroDefault_Done(std::int32_t zone) { m_ShowPirroDefaultWarning(zone + 1); }

} // namespace orvo::sarvel
