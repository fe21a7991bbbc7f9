/*
 * Runs the Sarvel editor window: nine tabs over overlapping panels, with one macro tree shared by
 * the keypad, Pirro, sense and RS-232 input views. ShowBase stores the environment, loads and
 * shows; Form_Load creates the working objects one after another, so handlers that can run earlier
 * test for null. A picked zone or key goes to the zone interface first, then m_CurrentMacro is
 * refetched and m_DisplayCurrentMacro draws it. m_ShownTab, m_ConfigType and m_CurrentUserScreen
 * together say what is on screen, and m_Updating marks control changes made by code.
 */
#include "app/sarvel/windows/FSarvelAdvBase.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QTimer>

#include <utility>

#include "app/lunet/model/CSenseSetup.h"
#include "app/model/kvMacro.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelDefaultCmds.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/controls/kvSarvelIconTextEntry.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/foundation/StepLog.h"
#include "app/sarvel/controls/kvPirroKeypad.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/sarvel/controls/kvSarvelMonitorLock.h"

#include "app/sarvel/controls/kvSarvelRs232.h"
#include "app/sarvel/controls/kvSarvelZoneSettings.h"

#include "app/sarvel/controls/kvSarvelPaging.h"
#include "app/sarvel/controls/kvSenseSetup.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/frmMain.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/frmWait.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/kvZoneLinking.h"

namespace orvo::sarvel {

using advbase::steps;

namespace {

// Tabs are numbered from 1 in the tab control and in TabCtrl_TabClick, so the caption of tab t is
// kTabCaptions[t - 1].
constexpr std::int32_t kTabs = 9;
const char *const kTabCaptions[kTabs] = {"Zones",        "Sense Setup", "RS232 Input",        "Controller", "RS232 Settings",
                                         "Zone Linking", "Paging",      "Tolvane Dual Tuner", "Icon Editor"};

} // namespace

// ---- Installation

void FSarvelAdvBase::Install()
{
    InstallIconTextEntry();
    shell::COrvoEnvironment::SetEditorFactory(shell::EditorWindow::SarvelAdvanced, [](shell::EditorWindow) {
        auto *window = new FSarvelAdvBase;
        // The pointer is held as an IBaseUnit, so the deleter casts back to the concrete window
        // before deleting it.
        return std::shared_ptr<shell::IBaseUnit>(window, [](shell::IBaseUnit *unit) {
            delete static_cast<FSarvelAdvBase *>(unit);
        });
    });
}

void FSarvelAdvBase::Remove()
{
    // Undoes Install in reverse order: the factory goes first, so no new window can be made
    // through it once the icon text entry is removed.
    shell::COrvoEnvironment::SetEditorFactory(shell::EditorWindow::SarvelAdvanced, {});
    RemoveIconTextEntry();
}

// ---- Creation and release

FSarvelAdvBase::FSarvelAdvBase(QWidget *parent) : SarvelEditorWindow(&steps, parent)
{
    setObjectName(QStringLiteral("FSarvelAdvBase"));
    setWindowTitle(QStringLiteral("Sarvel System"));
    // Only the controls are made here. The model objects wait for Form_Load, which needs the
    // environment that ShowBase receives.
    buildControls();
}

FSarvelAdvBase::~FSarvelAdvBase()
{
    // Skipped when the window has already been unloaded. Called from this destructor, virtual
    // calls still reach this class's overrides, which would no longer hold in the base destructor.
    if (!m_Unloaded)
        Form_Unload();
}

void FSarvelAdvBase::ShowBase(shell::COrvoEnvironment &owner)
{
    StepLog log = steps("IBaseUnit_ShowBase");
    // Stored before loading, because Form_Load passes it to the menus and reports the active
    // source and zone to it.
    m_Environment = &owner;
    log.step([&] {
        placeInClientArea();
        loadOnce();
        Form_Resize();
        // Form_Activate is then queued with a zero timer, so it runs from the event loop after
        // this call has returned. With this as the timer's context, the call is dropped if the
        // window is destroyed first.
        showPlaced();
    });
    // The first activation follows the showing.
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void FSarvelAdvBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation changes arrive before loading and after unloading as well, when there is no zone
    // interface to ask. Losing activation raises the same event, hence the isActiveWindow test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_Loaded && !m_Unloaded)
        Form_Activate();
}

void FSarvelAdvBase::releaseObjects(StepLog &)
{
    // Must go first: its destructor hooks the controller back onto the editor's tree, and it holds
    // plain pointers to the zone interface and the clipboard that are released below.
    if (m_frmPirroDefault)
        delete m_frmPirroDefault.data();
    m_Environment = nullptr;
    m_TreeView.reset();
    m_ZoneInterface.reset();
    m_SenseSetup.reset();
    m_SystemSettings.reset();
    m_Clipboard.reset();
    m_CurrentMacro.reset();
}

// ---- Loading

void FSarvelAdvBase::Form_Load()
{
    StepLog log = steps("Form_Load");
    // The keypad loads with the window: it reports its stored key before
    // the zone interface exists.
    log.step([&] { m_Keypad->ReadProperties({}); });
    log.step([&] { m_PirroKeypad->ReadProperties({}); });
    // This already performs a tab change, so TabCtrl_TabClick and what it calls must cope with a
    // missing tree controller and zone interface.
    log.step([&] { m_PrepareTabs(); });
    log.step([&] {
        m_TreeView = std::make_unique<shell::CTreeView>();
        connect(m_TreeView.get(), &shell::CTreeView::NodeDelete, this,
                [this](std::int32_t position) { m_TreeView_NodeDelete(position); });
    });
    log.step([&] {
        m_OrvoMnu = std::make_unique<shell::CSarvelBaseMenus>(m_Environment);
        connect(m_OrvoMnu.get(), &shell::CSarvelBaseMenus::DeleteCmd, this,
                [this](std::int32_t position) { m_DeleteCommand(position); });
        connect(m_OrvoMnu.get(), &shell::CSarvelBaseMenus::IRInZone, this,
                [this](std::int32_t zone, std::int32_t position) { m_ModifyCmdZoneOut(position, zone); });
        connect(m_OrvoMnu.get(), &shell::CSarvelBaseMenus::IRInSource, this,
                [this](std::int32_t source, std::int32_t position) { m_ModifyCmdSrcOut(position, source); });
        connect(m_OrvoMnu.get(), &shell::CSarvelBaseMenus::RS232Output, this,
                [this](std::int32_t port, std::int32_t router, std::int32_t position) {
                    m_OrvoMnu_RS232Output(port, router, position);
                });
    });
    log.step([&] { m_SystemSettings = std::make_unique<CSarvelSystemSettings>(); });
    log.step([&] { m_DisplaySystemSettings(); });
    log.step([&] { m_TreeView->HookTreeView(TVMacCmdList); });
    log.step([&] { m_TreeView->SetCurrentBase(this); });
    log.step([&] {
        m_SenseSetup = std::make_unique<lunet::CSenseSetup>();
        m_SenseSetup->Init(shell::BaseModelEightZone);
    });
    log.step([&] { m_GetDefaultSenseTypes(); });
    log.step([&] {
        // m_PrepareTierFlagDisplay returns at once when the tier is unchanged. Starting from true
        // makes the call with false do its work, so both controls and the button colours begin at
        // tier 1.
        m_TierFlag = true;
        m_PrepareTierFlagDisplay(false);
    });
    log.step([&] { m_ZoneInterface = std::make_unique<CSarvelZoneInterface>(); });
    log.step([&] { m_Keypad->SetActiveID(m_ZoneInterface->ActiveGTLKey()); });
    log.step([&] { m_PirroKeypad->SetSelectedKey(m_ZoneInterface->ActivePirroKey()); });
    log.step([&] { m_Rs232List->SelectRS232ID(m_ZoneInterface->ActiveRS232ID()); });
    log.step([&] {
        // 3 is none of the view types 0 to 2, so the click on view 0 cannot be taken for an
        // unchanged view and builds the keypad display, now with a zone interface to fetch the
        // macro from.
        m_ConfigType = 3;
        OptKeypadType[0]->setChecked(true);
        OptKeypadType_Click(0);
    });
    log.step([&] {
        m_Keypad->SetCurrentSource(m_ZoneInterface->ActiveSource());
        present(m_Environment)->f_ActiveSource(m_ZoneInterface->ActiveSource());
    });
    log.step([&] { btnZone[0]->setChecked(true); });
    // The environment follows the zone shown, as a pick would tell it.
    log.step([&] { present(m_Environment)->f_ActiveZone(m_ZoneInterface->ActiveZone()); });
    // Zone 1 is active before any zone is picked: its name shows at once.
    log.step([&] { lblKeyPadName->setText(m_ZoneInterface->CurrentZoneName()); });
    log.step([&] { OptKeypadType[0]->setChecked(true); });
    log.step([&] { m_UpdateKeypadSourceIcons(); });
    log.step([&] { m_InitRS232IDDisplay(); });
    log.step([&] {
        m_Clipboard = std::make_unique<CSarvelClipboard>();
        m_Clipboard->Initialize();
    });
}

void FSarvelAdvBase::Form_Activate()
{
    StepLog log("FSarvelAdvBase", "Form_Activate", StepLog::Text::Bare);
    log.step([&] {
        // Does nothing while a warning window exists, so repeated activations cannot create a
        // second one or restart the sequence of zones.
        if (!m_ZoneInterface || m_frmPirroDefault || !m_ZoneInterface->DoesPirroDefaultNeedsClear())
            return;
        // Assigned before Form_Load shows the window: showing it can change the activation again,
        // and the test above must then already find it.
        m_frmPirroDefault = new FPirroDefaultWarning;
        // Closing only hides the warning. It has no parent to delete it, so releaseObjects does
        // that.
        m_frmPirroDefault->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(m_frmPirroDefault.data(), &FPirroDefaultWarning::Done, this,
                [this](std::int32_t zone) { m_frmPirroDefault_Done(zone); });
        m_frmPirroDefault->Form_Load(shell::frmMain::Instance());
        m_ShowPirroDefaultWarning(1);
    });
}

// ---- Tabs

void FSarvelAdvBase::m_PrepareTabs()
{
    StepLog log("FSarvelAdvBase", "m_PrepareTabs", StepLog::Text::Bare);
    log.step([&] { TabCtrl->SetTabs(kTabs); });
    for (std::int16_t t = 1; t <= kTabs; ++t)
        log.step([&] { TabCtrl->SetCaption(t, QString::fromLatin1(kTabCaptions[t - 1])); });
    // Pretends to leave tab 5. A previous tab equal to 1 would return early, and one above 3 takes
    // the branch that enables the shared macro frame.
    log.step([&] { TabCtrl_TabClick(5, 1); });
}

// Changes tab in three stages: hide what the old tab showed, bring up the macro list and zone
// frame for tabs 1 to 3, then show the new tab's own panels and set m_CurrentUserScreen. A last
// sweep hides whatever does not belong.
void FSarvelAdvBase::TabCtrl_TabClick(std::int16_t previousTab, std::int16_t newTab)
{
    StepLog log = steps("TabCtrl_TabClick");
    if (previousTab == newTab)
        return;
    // Set before any panel work, because m_PrepareZoneDisplay and m_PutAwayOtherPanels decide by
    // the new tab.
    m_ShownTab = newTab;
    const auto hideMacroList = [&] {
        showEnabled(FraMacCmdLst, false);
        showEnabled(fraZones, false);
    };
    switch (previousTab) {
    case 1:
        // Chooses between the key frame and the Pirro keypad only. The zone settings frame, the
        // third view of this tab, is hidden by the sweep at the end.
        log.step([&] { showEnabled(m_CurrentUserScreen == ScreenKeys ? static_cast<QWidget *>(FraKeyPad) : m_PirroKeypad, false); });
        // Tabs 1 to 3 share the macro list, so it is put away here only when going to tab 4 or
        // above.
        if (newTab > 3)
            log.step(hideMacroList);
        break;
    case 2:
        log.step([&] {
            showEnabled(m_SensePage, false);
            // The macro list stays hidden in just one case, going to tab 1 while its view is the
            // zone settings (type 2). Going to tab 3 shows it whatever the view.
            if (newTab <= 3)
                showEnabled(FraMacCmdLst, m_ConfigType != 2 || newTab != 1);
        });
        break;
    case 3:
        log.step([&] { m_Rs232Page->hide(); });
        if (newTab > 3)
            log.step(hideMacroList);
        break;
    case 4: log.step([&] { showEnabled(FraSysSetup, false); }); break;
    case 5: log.step([&] { showEnabled(fraRS232Setting, false); }); break;
    case 6: log.step([&] { showEnabled(fraZoneLink, false); }); break;
    case 7: log.step([&] { showEnabled(fraDoorBell, false); }); break;
    case 8: log.step([&] { showEnabled(FraDualTuner, false); }); break;
    case 9: log.step([&] { showEnabled(fraIconEdit, false); }); break;
    default: break;
    }
    log.step([&] { TabCtrl->SetCaption(1, QStringLiteral("Zones")); });
    if (newTab >= 1 && newTab <= 3) {
        log.step([&] {
            // Coming from tab 4 or above, the list had been disabled and hidden. It is always
            // enabled again, but shown only if the Zones tab is not on its settings view.
            if (previousTab > 3) {
                FraMacCmdLst->setEnabled(true);
                if (m_ConfigType != 2) {
                    FraMacCmdLst->show();
                    FraMacCmdLst->update();
                }
            }
            FraMacCmdLst->raise();
            showEnabled(fraZones, true);
            fraZones->raise();
        });
    }
    switch (newTab) {
    case 1:
        // Loading clicks the first tab before the zone interface and the
        // tree exist: what needs them waits for the load's own steps.
        if (m_ZoneInterface)
            log.step([&] {
                TabCtrl->SetCaption(1, QStringLiteral("Zone %1").arg(m_ZoneInterface->ActiveZone()));
            });
        log.step([&] {
            // Replacing the type with 3 forces a full rebuild of the remembered view. With saved =
            // 1, m_PrepareZoneDisplay(1) compares 1 with 3 and goes on; left at 1 it would return
            // without showing the Pirro keypad.
            const std::int32_t saved = m_ConfigType;
            m_ConfigType = 3;
            m_PrepareZoneDisplay(saved);
            if (m_CurrentUserScreen != ScreenZoneOptions)
                m_DisplayCurrentMacro();
        });
        break;
    case 2:
        // Set before the display is prepared and before the de-bounce test below, which reads it.
        log.step([&] { m_CurrentUserScreen = m_SenseScreenShown(); });
        log.step([&] { m_PrepareSenseSetupDisplay(); });
        // The de-bounce view keeps its macro tree empty.
        if (m_CurrentUserScreen != ScreenDebounce)
            log.step([&] { m_DisplayCurrentMacro(); });
        break;
    case 3:
        log.step([&] {
            m_Rs232Page->raise();
            m_CurrentUserScreen = ScreenRs232Input;
            m_PrepareRS232Display();
        });
        break;
    default: {
        // Both arrays are indexed by newTab - 4 and must stay in step: tab 6 takes entry 2,
        // fraZoneLink with ScreenZoneLinking. Tabs 4, 5 and 8 share ScreenSettings.
        QWidget *frames[] = {FraSysSetup, fraRS232Setting, fraZoneLink, fraDoorBell, FraDualTuner, fraIconEdit};
        const std::int32_t screens[] = {ScreenSettings,   ScreenSettings, ScreenZoneLinking,
                                        ScreenPaging,     ScreenSettings, ScreenIconEditor};
        if (newTab >= 4 && newTab <= 9)
            log.step([&] {
                QWidget *frame = frames[newTab - 4];
                frame->setEnabled(true);
                frame->show();
                frame->raise();
                m_CurrentUserScreen = screens[newTab - 4];
            });
        break;
    }
    }
    // Also corrects the common stage above, which shows the zone frame for tabs 1 to 3 although it
    // belongs to tab 1 alone.
    log.step([&] { m_PutAwayOtherPanels(); });
}

void FSarvelAdvBase::m_PutAwayOtherPanels()
{
    // The frames are see-through and the steps of a change hide only what
    // they name, so a panel of another tab or view could still be drawn
    // (and clicked) under the shown one.
    const bool macroList = (m_ShownTab == 1 && m_ConfigType != 2) ||
                           (m_ShownTab == 2 && m_CurrentUserScreen != ScreenDebounce) || m_ShownTab == 3;
    // Pairs each panel with whether it belongs to the current state. On tab 1 with view type 1,
    // the zone frame, key frame, Pirro keypad and macro list belong and the zone settings do not.
    // A new panel needs a row here, or it can stay visible under another tab.
    const std::pair<QWidget *, bool> panels[] = {
        {fraZones, m_ShownTab == 1},
        {FraKeyPad, m_ShownTab == 1 && (m_ConfigType == 0 || m_ConfigType == 1)},
        {m_PirroKeypad, m_ShownTab == 1 && m_ConfigType == 1},
        {FraZoneSettings, m_ShownTab == 1 && m_ConfigType == 2},
        {FraMacCmdLst, macroList},
        {m_SensePage, m_ShownTab == 2},
        {m_Rs232Page, m_ShownTab == 3},
        {FraSysSetup, m_ShownTab == 4},
        {fraRS232Setting, m_ShownTab == 5},
        {fraZoneLink, m_ShownTab == 6},
        {fraDoorBell, m_ShownTab == 7},
        {FraDualTuner, m_ShownTab == 8},
        {fraIconEdit, m_ShownTab == 9},
    };
    // Only ever hides; showing is left to the callers. isHidden reports a widget's own hidden
    // state, so the test also works during loading, when the window itself is not yet on screen.
    for (const auto &[panel, belongs] : panels)
        if (!belongs && !panel->isHidden())
            panel->hide();
}

// ---- Views of the Zones tab

void FSarvelAdvBase::m_PrepareZoneDisplay(std::int32_t type)
{
    StepLog log = steps("m_PrepareZoneDisplay");
    // Callers that need a rebuild of the same view set m_ConfigType to 3 beforehand.
    if (type == m_ConfigType)
        return;
    // Leaving the settings view has to restore the macro list, since the cases for types 0 and 1
    // do not show it themselves.
    if (m_ConfigType == 2)
        log.step([&] { showEnabled(FraMacCmdLst, true); });
    m_ConfigType = type;
    log.step([&] {
        showEnabled(fraZones, true);
        showEnabled(OptKeypadType[0], true);
        showEnabled(OptKeypadType[1], true);
        m_Rs232Page->hide();
    });
    // Zone 1 stands in while loading, before the zone interface exists; it only decides which
    // button is coloured.
    const std::int32_t zone = m_ZoneInterface ? m_ZoneInterface->ActiveZone() : 1;
    switch (type) {
    case 0:
        log.step([&] {
            showEnabled(FraKeyPad, true);
            FraKeyPad->raise();
            // Red marks tier 2, and only in this view. The Pirro and settings views colour the
            // zone button blue whatever the tier.
            setZoneButtonColour(zone, m_TierFlag ? kRed : kBlue);
            showEnabled(m_PirroKeypad, false);
            showEnabled(m_Keypad, true);
            m_Keypad->raise();
            showEnabled(fraKeyPadOptDisplay, true);
            showEnabled(FraZoneSettings, false);
            m_ZoneSettings->SetEnabled(false);
            fraKeyPadOptDisplay->raise();
            for (std::size_t i = 0; i < 2; ++i)
                showEnabled(vaBtnTierSel[i], true);
            vaBtnTierSel[0]->setText(QStringLiteral("Tier 1"));
            vaBtnTierSel[1]->setText(QStringLiteral("Tier 2"));
        });
        // Without a zone interface m_CurrentMacro keeps its value. Loading selects this view again
        // once the interface is there.
        if (m_ZoneInterface)
            log.step([&] { m_CurrentMacro = m_ZoneInterface->GTLMacroObj(); });
        m_CurrentUserScreen = ScreenKeys;
        log.step([&] { m_DisplayCurrentMacro(); });
        break;
    case 1:
        log.step([&] {
            showEnabled(FraKeyPad, true);
            FraKeyPad->raise();
            showEnabled(m_Keypad, false);
            showEnabled(fraKeyPadOptDisplay, false);
            setZoneButtonColour(zone, kBlue);
            for (std::size_t i = 0; i < 2; ++i)
                showEnabled(vaBtnTierSel[i], false);
            showEnabled(FraZoneSettings, false);
            m_ZoneSettings->SetEnabled(false);
            showEnabled(m_PirroKeypad, true);
            m_PirroKeypad->raise();
        });
        if (m_ZoneInterface)
            log.step([&] { m_CurrentMacro = m_ZoneInterface->PirroMacroObj(); });
        m_CurrentUserScreen = ScreenPirro;
        log.step([&] { m_DisplayCurrentMacro(); });
        break;
    case 2:
        log.step([&] {
            showEnabled(FraKeyPad, false);
            for (std::size_t i = 0; i < 2; ++i)
                showEnabled(vaBtnTierSel[i], false);
            showEnabled(FraMacCmdLst, false);
            showEnabled(FraZoneSettings, true);
            m_ZoneSettings->SetEnabled(true);
            setZoneButtonColour(zone, kBlue);
            FraZoneSettings->raise();
        });
        m_CurrentUserScreen = ScreenZoneOptions;
        log.step([&] { m_DisplayZoneSettings(); });
        break;
    default: break;
    }
    // On other tabs the sweep is left to the tab change.
    if (m_ShownTab == 1)
        log.step([&] { m_PutAwayOtherPanels(); });
}

void FSarvelAdvBase::OptKeypadType_Click(std::int32_t index)
{
    StepLog log = steps("OptKeypadType_Click");
    log.step([&] { m_PrepareZoneDisplay(index); });
    // Needed when the chosen view is already the current one: m_PrepareZoneDisplay then returns
    // early and this alone refreshes the tree.
    log.step([&] { m_DisplayCurrentMacro(); });
}

// ---- Zones

void FSarvelAdvBase::btnZone_Click(std::int32_t index)
{
    StepLog log = steps("btnZone_Click");
    log.step([&] {
        // The button's state tells a pick from a release: a checked button selects its zone, an
        // unchecked one just gets its black text back. Index 1 is zone 1, stored at position 0.
        if (btnZone.at(static_cast<std::size_t>(index - 1))->isChecked())
            m_SelectZone(static_cast<std::int16_t>(index));
        else
            setZoneButtonColour(index, kBlack);
    });
}

// Makes the zone active, then refreshes what depends on it: source, selected keys, name, and the
// settings or macro shown.
void FSarvelAdvBase::m_SelectZone(std::int32_t zone)
{
    StepLog log = steps("m_SelectZone");
    log.step([&] { setZoneButtonColour(zone, m_TierFlag && m_CurrentUserScreen == ScreenKeys ? kRed : kBlue); });
    log.step([&] { TabCtrl->SetCaption(1, QStringLiteral("Zone %1").arg(zone)); });
    log.step([&] {
        // Must precede the steps below, which read the source, keys, name and macro of whatever
        // zone is active.
        present(m_ZoneInterface)->SetActiveZone(zone);
        present(m_Environment)->f_ActiveZone(zone);
    });
    log.step([&] {
        m_Keypad->SetCurrentSource(m_ZoneInterface->ActiveSource());
        present(m_Environment)->f_ActiveSource(m_ZoneInterface->ActiveSource());
    });
    log.step([&] { m_Keypad->SetActiveID(present(m_ZoneInterface)->ActiveGTLKey()); });
    log.step([&] { m_PirroKeypad->SetSelectedKey(present(m_ZoneInterface)->ActivePirroKey()); });
    log.step([&] { lblKeyPadName->setText(present(m_ZoneInterface)->CurrentZoneName()); });
    // The settings view shows no macro, so its fields are refreshed instead and the macro part is
    // skipped.
    if (m_CurrentUserScreen == ScreenZoneOptions) {
        log.step([&] { m_DisplayZoneSettings(); });
        return;
    }
    // On the other screens, such as the sense views or RS-232 input, the current macro is left as
    // it is and simply drawn again.
    log.step([&] {
        if (m_CurrentUserScreen == ScreenPirro)
            m_CurrentMacro = present(m_ZoneInterface)->PirroMacroObj();
        else if (m_CurrentUserScreen == ScreenKeys)
            m_CurrentMacro = present(m_ZoneInterface)->GTLMacroObj();
    });
    log.step([&] { m_DisplayCurrentMacro(); });
}

// ---- Tiers

void FSarvelAdvBase::m_PrepareTierFlagDisplay(bool tier)
{
    StepLog log = steps("m_PrepareTierFlagDisplay");
    if (tier == m_TierFlag)
        return;
    m_TierFlag = tier;
    log.step([&] { m_Keypad->SetTierFlag(tier); });
    log.step([&] { m_SenseSetupCtl->SetTierFlag(tier); });
    log.step([&] {
        setTextColour(vaBtnTierSel[0], tier ? kBlack : kBlue);
        setTextColour(vaBtnTierSel[1], tier ? kRed : kBlack);
    });
    // While loading there is no active zone to colour yet; the view selection that follows does
    // it.
    if (m_ZoneInterface)
        log.step([&] {
            setZoneButtonColour(m_ZoneInterface->ActiveZone(),
                                tier && m_CurrentUserScreen == ScreenKeys ? kRed : kBlue);
        });
}

void FSarvelAdvBase::vaBtnTierSel_Click(std::int32_t index)
{
    StepLog log = steps("vaBtnTierSel_Click");
    // Button 0 is tier 1; button 1 is tier 2.
    log.step([&] { m_PrepareTierFlagDisplay(index != 0); });
}

// ---- The macro tree

void FSarvelAdvBase::m_DisplayCurrentMacro()
{
    StepLog log = steps("m_DisplayCurrentMacro");
    // The first tab change runs before the controller is created and ends here.
    if (!m_TreeView)
        return;
    log.step([&] {
        // The controller gets the macro before it is told to draw. Whoever changes m_CurrentMacro
        // has to call this method for the tree to follow.
        m_TreeView->SetCurrentMacro(m_CurrentMacro);
        m_TreeView->DisplayMacro();
    });
    log.step([&] { m_UpdateRS232IDDisplay(); });
}

// ---- The keypad's events

void FSarvelAdvBase::kvSarvelKeypad_KeySelected(std::int32_t keyId)
{
    // The keypad reports its stored key while it loads, before the zone
    // interface exists.
    if (!m_ZoneInterface)
        return;
    StepLog log = steps("kvSarvelKeypad_KeySelected");
    // The active key is set first so that the macro fetched next is the new key's.
    log.step([&] { m_ZoneInterface->SetActiveGTLKey(keyId); });
    // On other screens the key is still remembered by the zone interface, but the tree goes on
    // showing that screen's macro.
    if (m_CurrentUserScreen == ScreenKeys) {
        log.step([&] { m_CurrentMacro = m_ZoneInterface->GTLMacroObj(); });
        log.step([&] { m_DisplayCurrentMacro(); });
    }
}

void FSarvelAdvBase::kvSarvelKeypad_KeyContextMnu(std::int32_t)
{
    StepLog log = steps("kvSarvelKeypad_KeyContextMnu");
    log.step([&] {
        shell::CSarvelBaseMenus &menus = *present(m_OrvoMnu);
        // Cleared before the two options are set, so that nothing from an earlier use of the
        // shared menu object carries over into this one.
        menus.Clear();
        menus.SetShowLoadIcon(m_Keypad->IsActiveKeySource());
        menus.SetShowPunchAll(true);
        menus.ShowGTLMenu(*present(m_ZoneInterface), *present(m_Clipboard));
    });
}

void FSarvelAdvBase::kvSarvelKeypad_SourceChange(std::int32_t newSource)
{
    // As with key reports, a source change can arrive before the zone interface exists and is then
    // dropped.
    if (!m_ZoneInterface)
        return;
    StepLog log = steps("kvSarvelKeypad_SourceChange");
    log.step([&] { m_ZoneInterface->SetActiveSource(newSource); });
    log.step([&] { present(m_Environment)->f_ActiveSource(newSource); });
}

// ---- Zone count and expansion

std::int32_t FSarvelAdvBase::m_GetZoneCount() const
{
    StepLog log("FSarvelAdvBase", "m_GetZoneCount", StepLog::Text::Bare);
    // Gives 16 zones for an expanded system and 8 otherwise, with 0 as the fallback value.
    return log.value(0, [&] { return present(m_SystemSettings)->Expanded() ? 16 : 8; });
}

// Converts the project between 8 and 16 zones: the setting first, then the zone data, then the
// controls. Index 0 means not expanded.
void FSarvelAdvBase::optExpanded_Click(std::int32_t index)
{
    // m_DisplaySystemSettings checks these buttons from code; without this test, merely displaying
    // the setting could start a conversion.
    if (m_Updating)
        return;
    StepLog log = steps("optExpanded_Click");
    const bool expanded = index != 0;
    // Choosing the state the environment is already in must not convert anything.
    if (!m_Environment || m_Environment->ExpandedSystem() == expanded)
        return;
    log.step([&] { frmWait::ShowForm(shell::frmMain::Instance()); });
    // Size calculation is off during the bulk change and is switched on again near the end. A new
    // exit between the two points would leave it off.
    log.step([&] { m_Environment->LunetPrjObj().SetCalculateProjectSize(false); });
    log.step([&] { present(m_SystemSettings)->SetExpanded(expanded); });
    log.step([&] {
        if (expanded) {
            CSarvelDefaultCmds defaults;
            // The default commands of the added zones 9 to 16 are ensured before the zone
            // interface expands onto them.
            defaults.MakeSureDefaultsExist(9, 16);
            present(m_ZoneInterface)->ExpandSystem();
        } else {
            present(m_ZoneInterface)->ContractSystem();
        }
    });
    // Held while the controls are rewritten, so handlers that test it ignore changes the user did
    // not make.
    m_Updating = true;
    log.step([&] { m_PrepareForExpanded(expanded); });
    m_Updating = false;
    log.step([&] { present(m_Clipboard)->SetExpanded(expanded); });
    log.step([&] { frmWait::HideForm(); });
    log.step([&] { m_Environment->LunetPrjObj().SetCalculateProjectSize(true); });
    // Contracting can remove the zone that was active. Zone 1 exists in both sizes, so it is the
    // one to return to.
    log.step([&] { present(m_ZoneInterface)->SetActiveZone(1); });
}

// Brings the environment and the controls into line with the given size without converting project
// data, so it serves both the first display and a later change of size.
void FSarvelAdvBase::m_PrepareForExpanded(bool expanded)
{
    StepLog log = steps("m_PrepareForExpanded");
    log.step([&] { present(m_Environment)->SetExpandedSystem(expanded); });
    log.step([&] { present(m_ZoneLinking)->SetExpanded(expanded); });
    log.step([&] { present(kvMonLockout)->SetExpanded(expanded); });
    log.step([&] { showEnabled(chkMusicServer[1], expanded); });
    log.step([&] { kvDoorBell->SetExpanded(expanded); });
    // The secondary unit's page actions are shown once its zones are in use.
    log.step([&] {
        if (expanded)
            m_DisplayDoorBellSettings();
    });
    log.step([&] {
        // Clearing the list loses the selection, so the index is carried across: 1 stays selected
        // while its text goes from Expanded Port to Secondary Unit. An index of -1, no selection,
        // is restored as well.
        const int kept = cmbDualTunerPort->currentIndex();
        cmbDualTunerPort->clear();
        if (expanded)
            cmbDualTunerPort->addItems({QStringLiteral("Primary Unit"), QStringLiteral("Secondary Unit")});
        else
            cmbDualTunerPort->addItems({QStringLiteral("Com Port"), QStringLiteral("Expanded Port")});
        cmbDualTunerPort->setCurrentIndex(kept);
    });
    log.step([&] {
        if (expanded) {
            chkMusicServer[0]->setText(QStringLiteral("Primary Unit Enabled"));
            fraSerialPorts[0]->setTitle(QStringLiteral("Primary Unit"));
            fraSerialPorts[1]->setTitle(QStringLiteral("Secondary Unit"));
        } else {
            fraSerialPorts[0]->setTitle(QStringLiteral("Com Port"));
            fraSerialPorts[1]->setTitle(QStringLiteral("Expanded Port"));
            chkMusicServer[0]->setText(QStringLiteral("Enabled"));
        }
    });
    log.step([&] {
        // Positions 8 to 15 are the buttons of zones 9 to 16.
        for (std::size_t z = 8; z < 16; ++z)
            showEnabled(btnZone[z], expanded);
    });
    if (m_ZoneInterface)
        log.step([&] { setZoneButtonColour(m_ZoneInterface->ActiveZone(), kBlack); });
}

// Copies the stored settings to the controls. m_Updating stays set until the last group is done,
// because checking a button from code can run the same handler as a click; a group added here
// belongs before it is cleared.
void FSarvelAdvBase::m_DisplaySystemSettings()
{
    StepLog log = steps("m_DisplaySystemSettings");
    m_Updating = true;
    log.step([&] {
        if (present(m_SystemSettings)->Expanded()) {
            optExpanded[1]->setChecked(true);
            m_PrepareForExpanded(true);
        } else {
            m_PrepareForExpanded(false);
            optExpanded[0]->setChecked(true);
        }
    });
    log.step([&] {
        // Whole-house mode and the monitor lockout exclude each other: the lockout control is
        // disabled in the first case, and enabled and filled in the second.
        if (present(m_SystemSettings)->WholeHouseEnabled()) {
            OptConfigMode[0]->setChecked(true);
            present(kvMonLockout)->SetEnabled(false);
        } else {
            OptConfigMode[1]->setChecked(true);
            present(kvMonLockout)->SetEnabled(true);
            m_DisplayMonitorLockout();
        }
    });
    // Button 0 stands for enabled and button 1 for disabled, the reverse of optExpanded, where
    // button 0 means not expanded.
    log.step([&] { OptIRRouting[present(m_SystemSettings)->IrRoutingEnabled() ? 0 : 1]->setChecked(true); });
    log.step([&] { chkMusicServer[0]->setChecked(present(m_SystemSettings)->MusicServerEnabled(1)); });
    log.step([&] { chkMusicServer[1]->setChecked(present(m_SystemSettings)->MusicServerEnabled(2)); });

    log.step([&] { m_DisplaySenseDebounce(); });
    log.step([&] { m_DisplayRs232Settings(); });
    log.step([&] { m_DisplayZoneLinking(); });
    log.step([&] { m_DisplayBackLightSetting(); });
    log.step([&] { m_DisplayDoorBellSettings(); });
    log.step([&] { m_DisplayDualTunerSettings(); });
    m_Updating = false;
}

// ---- Button looks

void FSarvelAdvBase::setTextColour(QWidget *button, std::uint32_t colour)
{
    editor::SetTextColour(button, colour);
}

void FSarvelAdvBase::setZoneButtonColour(std::int32_t zone, std::uint32_t colour)
{
    // Zones count from 1 and the buttons from 0, so zone 16 is position 15. Callers pass the zone
    // number, not the position.
    setTextColour(btnZone.at(static_cast<std::size_t>(zone - 1)), colour);
}

void FSarvelAdvBase::showEnabled(QWidget *w, bool on)
{
    editor::ShowEnabled(w, on);
}

} // namespace orvo::sarvel
