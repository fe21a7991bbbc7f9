// The advanced eight-zone editor's Sense Setup tab: the sense set-up panel
// beside the macro list, which then edits the Power On and Power Off macros
// of the sense input chosen in the panel, and the panel's de-bounce view.
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/controls/kvSenseSetup.h"
#include "app/shell/CTreeView.h"
#include "app/widgets/ctlTabs.h"

namespace orvo::sarvel {

using advbase::steps;

namespace {

// Page positions of the sense zone's cells.
constexpr std::int32_t kTrigVideo = 1, kTrigCurrent = 2, kPwrVideo = 3, kPwrCurrent = 4;

// Setup codes come in pairs: 3 and 4 are power management, 1 and 2 are triggers.
bool isPowerCode(std::int32_t setup) { return setup == 3 || setup == 4; }
bool isTriggerCode(std::int32_t setup) { return setup == 1 || setup == 2; }

// The cell a selection names.
std::int32_t pagePosition(const SenseSelection &s)
{
    // Setup 3 with type 1 gives position 4, setup 3 with type 0 gives 3, and setup 1 with type 1
    // gives 2. A code other than 3 or 4 lands on a trigger cell, and a type other than 1 counts as
    // video.
    if (isPowerCode(s.SenseSetup))
        return s.SenseType == 1 ? kPwrCurrent : kPwrVideo;
    return s.SenseType == 1 ? kTrigCurrent : kTrigVideo;
}

} // namespace

void FSarvelAdvBase::buildSenseTab()
{
    m_SenseSetupCtl = new kvSenseSetup(TabCtrl);
    m_SenseSetupCtl->setGeometry(8, 28, 440, 564);
    m_SenseSetupCtl->ReadProperties({});
    showEnabled(m_SenseSetupCtl, false);
    // m_SensePage and m_SenseSetupCtl are the same widget, so hiding one hides the other.
    m_SensePage = m_SenseSetupCtl;
    connect(m_SenseSetupCtl, &kvSenseSetup::SourceSelected, this,
            [this](std::int32_t sense, std::int32_t setup, std::int32_t type) {
                kvSenseSetup_SourceSelected(sense, setup, type);
            });
    connect(m_SenseSetupCtl, &kvSenseSetup::PwrSenseTypeChanged, this,
            [this](std::int32_t type) { kvSenseSetup_PwrSenseTypeChanged(type); });
    connect(m_SenseSetupCtl, &kvSenseSetup::ScreenChanged, this,
            [this](std::int32_t screen) { kvSenseSetup_ScreenChanged(screen); });
    connect(m_SenseSetupCtl, &kvSenseSetup::DebounceChange, this,
            [this](std::int32_t sense, std::int32_t value) { kvSenseSetup_DebounceChange(sense, value); });
}

// The screen of the panel's view: de-bounce, power management or triggers.
std::int32_t FSarvelAdvBase::m_SenseScreenShown() const
{
    // Only display types 1 and 2 are told apart; any other value counts as the de-bounce view.
    switch (m_SenseSetupCtl->DisplayType()) {
    case 1: return ScreenPowerManagement;
    case 2: return ScreenSenseTriggers;
    default: return ScreenDebounce;
    }
}

void FSarvelAdvBase::m_DisplaySenseDebounce()
{
    const CSarvelSystemSettings &settings = *present(m_SystemSettings);
    // Senses count from 1 to kSenses. There is no step log here, so an error ends the loop and
    // goes to the caller.
    for (std::int32_t s = 1; s <= kvSenseSetup::kSenses; ++s)
        m_SenseSetupCtl->SetSenseDebounce(s, settings.SenseDebounce(s));
}

void FSarvelAdvBase::m_GetDefaultSenseTypes()
{
    StepLog log = steps("m_GetDefaultSenseTypes");
    kvSenseSetup &panel = *m_SenseSetupCtl;
    // These flags come first, because the loops below choose each sense's input from
    // PwrCurrentHasCommands.
    for (std::int32_t s = 1; s <= kvSenseSetup::kSenses; ++s)
        log.step([&] {
            const lunet::CSenseSetup &sense = *present(m_SenseSetup);
            panel.SetPwrCurrentHasCommands(s, sense.DoesGTLHasCommands(kPwrCurrent, s));
            panel.SetPwrVideoHasCommands(s, sense.DoesGTLHasCommands(kPwrVideo, s));
            panel.SetTrigCurrentHasCommand(s, sense.DoesGTLHasCommands(kTrigCurrent, s));
            panel.SetTrigVideoHasCommands(s, sense.DoesGTLHasCommands(kTrigVideo, s));
        });
    // An input that serves power management cannot trigger: such a sense
    // starts with a video trigger.
    for (std::int32_t s = kvSenseSetup::kSenses; s >= 1; --s)
        log.step([&] { panel.SelectSense(s, 1, panel.PwrCurrentHasCommands(s) ? 0 : 1); });
    // The power cell takes the opposite input to the trigger: with power commands at the current
    // input a sense gets trigger type 0 and power type 1, otherwise trigger type 1 and power type
    // 0.
    for (std::int32_t s = kvSenseSetup::kSenses; s >= 1; --s)
        log.step([&] { panel.SelectSense(s, 3, panel.PwrCurrentHasCommands(s) ? 1 : 0); });
    // Set outright to sense 1 on its power cell, so the starting selection does not depend on what
    // the SelectSense calls left behind.
    log.step([&] { m_SenseSelection = SenseSelection{1, 3, panel.PwrCurrentHasCommands(1) ? 1 : 0}; });
}

// Reads m_CurrentUserScreen, so the caller must set that first. It picks the macro but does not
// draw it; kvSenseSetup_ScreenChanged calls m_DisplayCurrentMacro afterwards.
void FSarvelAdvBase::m_PrepareSenseSetupDisplay()
{
    StepLog log = steps("m_PrepareSenseSetupDisplay");
    log.step([&] {
        showEnabled(FraKeyPad, false);
        showEnabled(fraZones, false);
        showEnabled(FraZoneSettings, false);
        m_Rs232Page->hide();
    });
    log.step([&] {
        for (std::size_t i = 0; i < 2; ++i)
            showEnabled(vaBtnTierSel[i], true);
        // The two tier buttons now stand for the cell's two macros; m_GetCurrentSenseMacro reads
        // m_TierFlag to choose between them.
        vaBtnTierSel[0]->setText(QStringLiteral("Power On"));
        vaBtnTierSel[1]->setText(QStringLiteral("Power Off"));
        for (std::size_t i = 0; i < 2; ++i)
            showEnabled(OptKeypadType[i], false);
    });
    log.step([&] {
        m_SenseSetupCtl->SetEnabled(true);
        m_SenseSetupCtl->show();
        m_SenseSetupCtl->raise();
    });
    // The de-bounce view has no macro to edit, so the tree is emptied, the command list put away
    // and no sense macro fetched.
    if (m_CurrentUserScreen == ScreenDebounce) {
        log.step([&] { present(m_TreeView)->ClearTreeView(); });
        log.step([&] { showEnabled(FraMacCmdLst, false); });
        return;
    }
    log.step([&] { m_GetCurrentSenseMacro(); });
    log.step([&] {
        showEnabled(FraMacCmdLst, true);
        FraMacCmdLst->raise();
    });
}

void FSarvelAdvBase::m_GetCurrentSenseMacro()
{
    StepLog log = steps("m_GetCurrentSenseMacro");
    // The sense is set before the page position, because a change of position can move power
    // macros and must act on the sense now selected. Both are set before the macro is read.
    log.step([&] { present(m_SenseSetup)->SetActiveSenseNumber(m_SenseSelection.SourceNumber); });
    // Choosing the other power input carries the sense's power macros over.
    log.step([&] { present(m_SenseSetup)->SetActivePagePos(pagePosition(m_SenseSelection)); });
    log.step([&] {
        const lunet::CSenseSetup &sense = *present(m_SenseSetup);
        m_CurrentMacro = m_TierFlag ? sense.PwrOffMacro() : sense.PwrOnMacro();
    });
    // Comes last, since the position change may have moved macros and with them the panel's
    // command marks.
    log.step([&] { m_UpdateSenseSetupDisplay(); });
}

void FSarvelAdvBase::m_UpdateSenseSetupDisplay()
{
    StepLog log = steps("m_UpdateSenseSetupDisplay");
    if (m_CurrentUserScreen != ScreenPowerManagement && m_CurrentUserScreen != ScreenSenseTriggers)
        return;
    const SenseSelection &selected = m_SenseSelection;
    const std::int32_t n = selected.SourceNumber;
    log.step([&] {
        const lunet::CSenseSetup &sense = *present(m_SenseSetup);
        kvSenseSetup &panel = *m_SenseSetupCtl;
        const bool current = selected.SenseType == 1;
        if (isPowerCode(selected.SenseSetup)) {
            // If sense 5 has power commands at the current input, its current mark is set and its
            // video mark cleared. With no commands at the selected input, only that input's mark
            // changes.
            const bool has = sense.DoesGTLHasCommands(current ? kPwrCurrent : kPwrVideo, n);
            // A sense's power macros sit at one input only.
            if (current) {
                panel.SetPwrCurrentHasCommands(n, has);
                if (has)
                    panel.SetPwrVideoHasCommands(n, false);
            } else {
                panel.SetPwrVideoHasCommands(n, has);
                if (has)
                    panel.SetPwrCurrentHasCommands(n, false);
            }
        } else if (isTriggerCode(selected.SenseSetup)) {
            // Trigger marks are independent: a sense may have commands at both inputs, so the
            // other mark is left alone.
            if (current)
                panel.SetTrigCurrentHasCommand(n, sense.DoesGTLHasCommands(kTrigCurrent, n));
            else
                panel.SetTrigVideoHasCommands(n, sense.DoesGTLHasCommands(kTrigVideo, n));
        }
    });
}

// A sense cell's macro that another key, entry or input shares gets a copy
// of its own before it changes, as the keys' macros do.
void FSarvelAdvBase::m_MakeSenseMacroUnique()
{
    // Without its copy the change must not reach the shared macro.
    const auto shared = present(m_CurrentMacro);
    // m_CurrentMacro stays empty until the copy is complete, so an error anywhere below leaves no
    // way to edit the shared macro through it. The local pointer keeps that macro alive meanwhile.
    m_CurrentMacro.reset();
    const lunet::CSenseSetup &sense = *present(m_SenseSetup);
    // A sense cell is found as zone kSenseZone, keypad 1, page by active position and key by sense
    // number.
    const auto zone = present(model::Project().ZoneObj(model::CProjectData::kSenseZone));
    const auto keypad = present(zone->Keypad(1));
    const auto page = present(keypad->Page(sense.ActivePagePos()));
    const auto key = present(page->GTL(sense.ActiveSenseNumber()));
    // Guards against a selection that moved on after the macro was fetched; replacing the key's
    // macro would then change the wrong cell.
    if (shared != (m_TierFlag ? key->Tier2Macro() : key->Tier1Macro()))
        orvo::raise(orvo::err::InvalidCall, QStringLiteral("The macro shown is not the sense cell's."));
    std::shared_ptr<model::kvMacro> own;
    if (m_TierFlag) {
        key->SetTier2Macro(nullptr);
        own = key->CreateTier2Macro();
    } else {
        key->SetTier1Macro(nullptr);
        own = key->CreateTier1Macro();
    }
    // The argument receives the copy. The key has already let go of the shared macro, so the
    // commands come from the local pointer.
    shared->Clone(*present(own));
    m_CurrentMacro = own;
}

// ---- The sense set-up panel's events

void FSarvelAdvBase::kvSenseSetup_SourceSelected(std::int32_t sense, std::int32_t setup, std::int32_t type)
{
    StepLog log = steps("kvSenseSetup_SourceSelected");
    // Kept even in the de-bounce view, so that a later change to a macro screen opens on the sense
    // chosen last.
    m_SenseSelection = SenseSelection{sense, setup, type};
    if (m_CurrentUserScreen != ScreenPowerManagement && m_CurrentUserScreen != ScreenSenseTriggers)
        return;
    log.step([&] { m_GetCurrentSenseMacro(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::kvSenseSetup_PwrSenseTypeChanged(std::int32_t type)
{
    StepLog log = steps("kvSenseSetup_PwrSenseTypeChanged");
    if (type == m_SenseSelection.SenseType)
        return;
    m_SenseSelection.SenseType = type;
    log.step([&] { m_GetCurrentSenseMacro(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::kvSenseSetup_ScreenChanged(std::int32_t screen)
{
    StepLog log = steps("kvSenseSetup_ScreenChanged");
    // Must precede m_PrepareSenseSetupDisplay, which decides by this member whether the macro list
    // is shown.
    m_CurrentUserScreen = screen;
    log.step([&] { m_PrepareSenseSetupDisplay(); });
    if (screen != ScreenDebounce)
        log.step([&] { m_DisplayCurrentMacro(); });
    log.step([&] { m_PutAwayOtherPanels(); });
}

void FSarvelAdvBase::kvSenseSetup_DebounceChange(std::int32_t sense, std::int32_t value)
{
    StepLog log = steps("kvSenseSetup_DebounceChange");
    // The change goes straight to the system settings; nothing is redrawn here.
    log.step([&] { present(m_SystemSettings)->SetSenseDebounce(sense, value); });
}

} // namespace orvo::sarvel
