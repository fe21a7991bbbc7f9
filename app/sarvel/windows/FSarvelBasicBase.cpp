// The basic eight-zone editor window: installation, creation and release,
// its tabs, tiers, keypad, group code and sense events, the rule that keeps
// the eight zones' keys alike and the source icons.
#include "app/sarvel/windows/FSarvelBasicBase.h"

#include <QMdiSubWindow>

#include "app/lunet/model/CSenseSetup.h"
#include "app/model/kvGTL.h"
#include "app/model/kvMacro.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelBasicBaseSteps.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelIconTextEntry.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace orvo::sarvel {

using basicbase::bareSteps;
using basicbase::steps;
using editor::ShowEnabled;

namespace {

// Zones count from 1, so loops run up to and including this value.
constexpr std::int32_t kZones = 8;

// Showing a widget leaves its place among its siblings unchanged, so it is also raised; otherwise
// an overlapping pane could still cover it.
void showInFront(QWidget *w)
{
    ShowEnabled(w, true);
    w->raise();
}

} // namespace

// ---- Installation

void FSarvelBasicBase::Install()
{
    InstallIconTextEntry();
    shell::COrvoEnvironment::SetEditorFactory(shell::EditorWindow::SarvelBasic, [](shell::EditorWindow) {
        auto *window = new FSarvelBasicBase;
        // The shared pointer holds the interface, but the deleter casts back to the class that was
        // created. Deletion therefore runs this window's destructor without depending on how
        // IBaseUnit declares its own.
        return std::shared_ptr<shell::IBaseUnit>(window, [](shell::IBaseUnit *unit) {
            delete static_cast<FSarvelBasicBase *>(unit);
        });
    });
}

// The icon editor's text tool stays: the advanced window uses it as well.
void FSarvelBasicBase::Remove() { shell::COrvoEnvironment::SetEditorFactory(shell::EditorWindow::SarvelBasic, {}); }

// ---- Creation and release

FSarvelBasicBase::FSarvelBasicBase(QWidget *parent) : SarvelEditorWindow(&steps, parent)
{
    setObjectName(QStringLiteral("FSarvelBasicBase"));
    setWindowTitle(QStringLiteral("Sarvel System"));
    // Only controls are made here. The zone interface and the other working objects stay null
    // until ShowBase, which is why the keypad handlers test for them.
    buildControls();
}

FSarvelBasicBase::~FSarvelBasicBase()
{
    // Unloading is done here, unless it has been done already, because this class's overrides are
    // still in force. In the base class destructor a virtual call would no longer reach them.
    if (!m_Unloaded)
        Form_Unload();
}

void FSarvelBasicBase::ShowBase(shell::COrvoEnvironment &owner)
{
    StepLog log = steps("IBaseUnit_ShowBase");
    // Must come before m_InitObjects, which hands the environment to the menu object.
    m_Environment = &owner;
    // The window loads even when an object could not be made.
    m_InitObjects();
    log.step([&] {
        placeInClientArea();
        loadOnce();
        Form_Resize();
        showPlaced();
    });
}

// Makes the working objects in one step, so the first failure skips the rest. If creating the tree
// view fails, the sense setup, zone interface and system settings exist, while the tree view, menu
// and clipboard stay null. The result says whether all were made; ShowBase goes on either way.
bool FSarvelBasicBase::m_InitObjects()
{
    StepLog log = steps("m_InitObjects");
    return log.step([&] {
        m_SenseSetup = std::make_unique<lunet::CSenseSetup>();
        m_ZoneInterface = std::make_unique<CSarvelZoneInterface>();
        m_SystemSettings = std::make_unique<CSarvelSystemSettings>();
        m_TreeView = std::make_unique<shell::CTreeView>();
        connect(m_TreeView.get(), &shell::CTreeView::NodeDelete, this,
                [this](std::int32_t position) { m_TreeView_NodeDelete(position); });
        m_SarvelMenu = std::make_unique<shell::CSarvelBaseMenus>(m_Environment);
        connect(m_SarvelMenu.get(), &shell::CSarvelBaseMenus::DeleteCmd, this,
                [this](std::int32_t position) { m_SarvelMenu_DeleteCmd(position); });
        m_Clipboard = std::make_unique<CSarvelClipboard>();
        m_Clipboard->Initialize();
    });
}

void FSarvelBasicBase::releaseObjects(StepLog &log) { log.step([&] { m_FreeObjects(); }); }

// Each object is released in its own step, so a failure in one does not keep the others alive.
// Resetting leaves the pointers null, which makes a second call harmless and makes the keypad
// handlers return early. For the shared macro only this window's reference is dropped.
void FSarvelBasicBase::m_FreeObjects()
{
    StepLog log = steps("m_FreeObjects");
    log.step([&] { m_SenseSetup.reset(); });
    log.step([&] { m_ZoneInterface.reset(); });
    log.step([&] { m_SystemSettings.reset(); });
    log.step([&] { m_CurrentMacro.reset(); });
    log.step([&] { m_TreeView.reset(); });
    log.step([&] { m_SarvelMenu.reset(); });
    log.step([&] { m_Environment = nullptr; });
    log.step([&] { m_Clipboard.reset(); });
}

// ---- Loading

void FSarvelBasicBase::Form_Load()
{
    StepLog log = steps("Form_Load");
    // The whole start-up is one step, and its order matters: the zone interface gets its starting
    // position before the keypad and the macro display read from it, and a failure leaves the rest
    // undone.
    log.step([&] {
        m_PrepareTabs();
        m_Sense->SetBasicMode(true);
        present(m_TreeView)->HookTreeView(TVMacCmdList);
        m_TreeView->SetCurrentBase(this);
        CSarvelZoneInterface &zones = *present(m_ZoneInterface);
        zones.SetActiveZone(1);
        zones.SetActiveSource(1);
        zones.SetActiveGTLKey(3);
        m_Keypad->SetCurrentSource(zones.ActiveSource());
        // Answered by KeySelected, which only sets the key again: the
        // screen is still 0.
        m_Keypad->SetActiveID(zones.ActiveGTLKey());
        present(m_SenseSetup)->Init(shell::BaseModelEightZone);
        // The screen is still 0 here, so a sense selection reported during this call is stored by
        // kvSenseSetup_SourceSelected without a macro being fetched.
        m_GetDefaultSenseTypes();
        // Set before m_GetCurrentMacro, which chooses by screen and would do nothing for 0.
        m_CurrentUserScreen = ScreenKeypad;
        m_UpdateKeypadSourceIcons();
        m_GetCurrentMacro();
        m_DisplayCurrentMacro();
        // Zone 1 stands for all eight, as kvPirroGroupCode_GroupCodeChanged writes the same code
        // to each.
        m_GroupCode->SetGroupCode(present(m_SystemSettings)->GroupCode(1));
        // From tier 2 to tier 1, so that the tier display runs in full.
        m_TierFlag = true;
        m_PrepareTierFlagDisplay(false);
        TabCtrl->SetSelectedTab(1);
    });
}

// ---- Tabs

void FSarvelBasicBase::m_PrepareTabs()
{
    StepLog log = bareSteps("m_PrepareTabs");
    log.step([&] {
        TabCtrl->SetTabs(3);
        TabCtrl->SetCaption(1, QStringLiteral("Keypad"));
        TabCtrl->SetCaption(2, QStringLiteral("Power Management"));
        TabCtrl->SetCaption(3, QStringLiteral("Icon Editor"));
    });
}

void FSarvelBasicBase::TabCtrl_TabClick(std::int16_t oldTab, std::int16_t newTab)
{
    StepLog log = steps("TabCtrl_TabClick");
    if (oldTab == newTab)
        return;
    log.step([&] {
        // Keeps the tab control beneath the panes that are raised afterwards.
        TabCtrl->lower();
        // The icon editor is the one tab that hides the macro list, so the list is brought back
        // only when coming from tab 3.
        const auto leaveIconEditor = [&] {
            if (oldTab != 3)
                return;
            ShowEnabled(fraIconEdit, false);
            showInFront(FraMacCmdLst);
        };
        switch (newTab) {
        case 1:
            leaveIconEditor();
            vaBtnTierSel[0]->setText(QStringLiteral("Tier 1"));
            vaBtnTierSel[1]->setText(QStringLiteral("Tier 2"));
            // The screen has to change before m_GetCurrentMacro, which uses it to decide between
            // the key's macro and the sense's macro.
            m_CurrentUserScreen = ScreenKeypad;
            showInFront(FraKeyPad);
            ShowEnabled(m_Sense, false);
            m_GetCurrentMacro();
            m_DisplayCurrentMacro();
            break;
        case 2:
            leaveIconEditor();
            m_CurrentUserScreen = ScreenPowerManagement;
            ShowEnabled(FraKeyPad, false);
            showInFront(m_Sense);
            // The two tier buttons are reused here, and m_TierFlag carries over: with Tier 2
            // chosen on the keypad tab, this tab opens on the power-off macro.
            vaBtnTierSel[0]->setText(QStringLiteral("Power On"));
            vaBtnTierSel[1]->setText(QStringLiteral("Power Off"));
            m_GetCurrentMacro();
            m_DisplayCurrentMacro();
            break;
        case 3:
            ShowEnabled(FraMacCmdLst, false);
            // Only the pane of the tab being left needs hiding. No macro is fetched for the icon
            // editor, so m_CurrentMacro keeps its last value.
            if (oldTab == 2)
                ShowEnabled(m_Sense, false);
            else if (oldTab == 1)
                ShowEnabled(FraKeyPad, false);
            showInFront(fraIconEdit);
            m_CurrentUserScreen = ScreenIconEditor;
            break;
        default: break;
        }
    });
}

// ---- Tiers

void FSarvelBasicBase::vaBtnTierSel_Click(std::int32_t index)
{
    StepLog log = steps("vaBtnTierSel_Click");
    // Button 0 stands for false, the first tier or power on; button 1 for true, the second tier or
    // power off.
    log.step([&] { m_PrepareTierFlagDisplay(index == 1); });
}

void FSarvelBasicBase::m_PrepareTierFlagDisplay(bool tier)
{
    StepLog log = steps("m_PrepareTierFlagDisplay");
    // An unchanged tier does nothing, colours included. That is why Form_Load sets the flag to
    // true before asking for false.
    if (tier == m_TierFlag)
        return;
    // Before the controls: their events read the tier.
    m_TierFlag = tier;
    log.step([&] {
        m_Keypad->SetTierFlag(tier);
        m_Sense->SetTierFlag(tier);
        // The chosen button is coloured, blue for the first and red for the second, and the other
        // is black. For true, button 0 turns black and button 1 red.
        editor::SetTextColour(vaBtnTierSel[0], tier ? editor::kBlack : editor::kBlue);
        editor::SetTextColour(vaBtnTierSel[1], tier ? editor::kRed : editor::kBlack);
    });
}

// ---- The current macro

void FSarvelBasicBase::m_GetCurrentMacro()
{
    StepLog log = steps("m_GetCurrentMacro");
    log.step([&] {
        // On the icon editor, or before loading, no case applies and m_CurrentMacro is left as it
        // was.
        switch (m_CurrentUserScreen) {
        case ScreenKeypad:
            m_CurrentMacro = present(present(m_ZoneInterface)->GTLMacroObj());
            m_EnsureGTLMacroInAllZones();
            break;
        case ScreenPowerManagement: m_GetCurrentSenseMacro(); break;
        default: break;
        }
    });
}

// Takes the macro just fetched and makes the same key of zones 2 to 8 refer to that very object.
// The zones share it rather than hold copies, so an edit to it shows in all of them. It relies on
// zone 1 being active on entry and makes it active again at the end.
void FSarvelBasicBase::m_EnsureGTLMacroInAllZones()
{
    StepLog log = bareSteps("m_EnsureGTLMacroInAllZones");
    CSarvelZoneInterface &zones = *present(m_ZoneInterface);
    const std::shared_ptr<model::kvMacro> shown = present(m_CurrentMacro);
    log.step([&] {
        // Source and key are read before the loop, because the loop moves the active zone and has
        // to set them again in each one.
        const std::int32_t source = zones.ActiveSource();
        const std::int32_t key = zones.ActiveGTLKey();
        for (std::int32_t zone = 2; zone <= kZones; ++zone) {
            zones.SetActiveZone(zone);
            zones.SetActiveKeypad(1);
            zones.SetActiveSource(source);
            zones.SetActiveGTLKey(key);
            // ActiveGTLObj takes no arguments; the four setters above decide which key it returns,
            // so they must all come first.
            const auto gtl = present(zones.ActiveGTLObj());
            // Compares the pointers, not the commands: a different macro with equal contents is
            // still replaced, and one already shared is left alone.
            if (gtl->Tier1Macro() != shown)
                gtl->SetTier1Macro(shown);
        }
    });
    // Back on zone 1 also after a failure half-way.
    log.step([&] {
        zones.SetActiveZone(1);
        zones.SetActiveKeypad(1);
    });
}

// Points the sense setup at the stored selection, then reads the macro. For sense 2, kPwrTier1,
// type 1 and a false tier flag, it activates sense 2 and page position 4 and takes the power-on
// macro. The macro getters take no arguments, so both positions have to be set before them.
void FSarvelBasicBase::m_GetCurrentSenseMacro()
{
    StepLog log = steps("m_GetCurrentSenseMacro");
    log.step([&] { present(m_SenseSetup)->SetActiveSenseNumber(m_SenseSelection.SourceNumber); });
    log.step([&] {
        const std::int32_t setup = m_SenseSelection.SenseSetup;
        // Positions 4 and 3 are the ones m_GetDefaultSenseTypes reads for power current and power
        // video. With any other setup the position is not changed.
        if (setup == kvSenseSetup::kPwrTier1 || setup == kvSenseSetup::kPwrTier2)
            present(m_SenseSetup)->SetActivePagePos(m_SenseSelection.SenseType == 1 ? 4 : 3);
    });
    log.step([&] {
        const lunet::CSenseSetup &sense = *present(m_SenseSetup);
        m_CurrentMacro = present(m_TierFlag ? sense.PwrOffMacro() : sense.PwrOnMacro());
    });
}

void FSarvelBasicBase::m_DisplayCurrentMacro()
{
    StepLog log = steps("m_DisplayCurrentMacro");
    // Shows whatever m_CurrentMacro holds, so callers that change the selection fetch the macro
    // first.
    log.step([&] {
        present(m_TreeView)->SetCurrentMacro(m_CurrentMacro);
        m_TreeView->DisplayMacro();
    });
}

// ---- Keypad and group code

void FSarvelBasicBase::kvSarvelKeypad_KeySelected(std::int32_t keyId)
{
    // The keypad reports its stored key while it loads, before the editing
    // state exists.
    if (!m_ZoneInterface)
        return;
    StepLog log = steps("kvSarvelKeypad_KeySelected");
    log.step([&] {
        // The key is stored on every screen, but the macro is refreshed only on the keypad screen.
        // A key reported elsewhere takes effect when TabCtrl_TabClick returns to the keypad tab.
        m_ZoneInterface->SetActiveGTLKey(keyId);
        if (m_CurrentUserScreen != ScreenKeypad)
            return;
        m_GetCurrentMacro();
        m_DisplayCurrentMacro();
    });
}

void FSarvelBasicBase::kvSarvelKeypad_SourceChange(std::int32_t newSource)
{
    if (!m_ZoneInterface)
        return;
    StepLog log = steps("kvSarvelKeypad_SourceChange");
    // Only the active source moves here; the macro for it is fetched when m_GetCurrentMacro next
    // runs.
    log.step([&] { m_ZoneInterface->SetActiveSource(newSource); });
}

void FSarvelBasicBase::kvSarvelKeypad_NewSourceIcon(std::int32_t source, const ByteArray &data, bool &cancel)
{
    StepLog log = steps("kvSarvelKeypad_NewSourceIcon");
    // Stays false if the step fails, so the keypad is told to cancel in that case too.
    bool stored = false;
    log.step([&] { stored = editor::StoreSourceIcon(source, data); });
    cancel = !stored;
}

void FSarvelBasicBase::kvPirroGroupCode_GroupCodeChanged(std::uint8_t code)
{
    StepLog log = steps("kvPirroGroupCode_GroupCodeChanged");
    // All eight zones share one code; a failing zone ends the loop.
    log.step([&] {
        CSarvelSystemSettings &settings = *present(m_SystemSettings);
        for (std::int32_t zone = 1; zone <= kZones; ++zone) {
            settings.SetGroupCode(zone, code);
            // Each write is read back, and a mismatch raises an error that leaves the loop. If
            // zone 5 fails, zones 1 to 4 already hold the new code and zones 6 to 8 have not been
            // written.
            if (settings.GroupCode(zone) != code)
                orvo::raise(orvo::err::InvalidCall, QStringLiteral("The group code of zone %1 was not stored.").arg(zone));
        }
    });
}

// ---- Senses

void FSarvelBasicBase::m_GetDefaultSenseTypes()
{
    StepLog log = steps("m_GetDefaultSenseTypes");
    log.step([&] {
        const lunet::CSenseSetup &sense = *present(m_SenseSetup);
        for (std::int32_t s = 1; s <= kvSenseSetup::kSenses; ++s) {
            // The first argument is the page position: 4 and 3 are power current and video, 2 and
            // 1 are trigger current and video.
            m_Sense->SetPwrCurrentHasCommands(s, sense.DoesGTLHasCommands(4, s));
            m_Sense->SetPwrVideoHasCommands(s, sense.DoesGTLHasCommands(3, s));
            m_Sense->SetTrigCurrentHasCommand(s, sense.DoesGTLHasCommands(2, s));
            m_Sense->SetTrigVideoHasCommands(s, sense.DoesGTLHasCommands(1, s));
        }
        // Both passes run downwards and the power pass comes second, so the last selection made is
        // sense 1 on kPwrTier1. If sense 1 has power current commands, the trigger pass gives it
        // type 0 and the power pass type 1; without them the two are swapped.
        for (std::int32_t s = kvSenseSetup::kSenses; s >= 1; --s)
            m_Sense->SelectSense(s, kvSenseSetup::kTrigTier1, m_Sense->PwrCurrentHasCommands(s) ? 0 : 1);
        for (std::int32_t s = kvSenseSetup::kSenses; s >= 1; --s)
            m_Sense->SelectSense(s, kvSenseSetup::kPwrTier1, m_Sense->PwrCurrentHasCommands(s) ? 1 : 0);
        // Stored directly as well, so the state matches that last selection whether or not the
        // control reports it.
        m_SenseSelection = SenseSelection{1, kvSenseSetup::kPwrTier1, m_Sense->PwrCurrentHasCommands(1) ? 1 : 0};
    });
}

void FSarvelBasicBase::kvSenseSetup_SourceSelected(std::int32_t sense, std::int32_t setup, std::int32_t senseType)
{
    StepLog log = steps("kvSenseSetup_SourceSelected");
    // Stored before the screen is tested, so a choice made on another screen is there when the
    // Power Management tab opens and asks for its macro.
    m_SenseSelection = SenseSelection{sense, setup, senseType};
    if (m_CurrentUserScreen != ScreenPowerManagement)
        return;
    log.step([&] {
        m_GetCurrentSenseMacro();
        m_DisplayCurrentMacro();
    });
}

void FSarvelBasicBase::kvSenseSetup_PwrSenseTypeChanged(std::int32_t senseType)
{
    StepLog log = steps("kvSenseSetup_PwrSenseTypeChanged");
    if (senseType == m_SenseSelection.SenseType)
        return;
    // Only the type changes; sense number and setup stay. On a power setup, going from type 1 to 0
    // moves the page position from 4 to 3 in m_GetCurrentSenseMacro.
    m_SenseSelection.SenseType = senseType;
    log.step([&] {
        m_GetCurrentSenseMacro();
        m_DisplayCurrentMacro();
    });
}

// ---- Source icons

std::int32_t FSarvelBasicBase::m_UpdateKeypadSourceIcons()
{
    StepLog log = steps("m_UpdateKeypadSourceIcons");
    editor::ShowProjectSourceIcons(*m_Keypad, log);
    // The result is 0 on every path and says nothing about success.
    return 0;
}

void FSarvelBasicBase::m_LoadSourceIcon()
{
    StepLog log = steps("m_LoadSourceIcon");
    // The active source is an argument, so it is settled before the loading starts.
    log.step([&] { editor::LoadSourceIconFile(this, *m_Keypad, present(m_ZoneInterface)->ActiveSource()); });
}

} // namespace orvo::sarvel
