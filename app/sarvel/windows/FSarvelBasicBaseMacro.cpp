// The basic eight-zone editor as the shell's base-unit editor: placing,
// moving and deleting commands of the shown macro, the macro test and the
// key menu, whose operations reach all eight zones.
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/KvCommand.h"
#include "app/model/kvMacro.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelBasicBase.h"
#include "app/sarvel/windows/FSarvelBasicBaseSteps.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellWizards.h"
#include "app/store/MProjectFile.h"
#include "app/store/MemCalcAccess.h"
#include "app/store/kvProjectFile.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::sarvel {

using basicbase::bareSteps;
using basicbase::steps;

namespace {

constexpr std::int32_t kYes = 6;
constexpr std::int32_t kZones = 8;
// Distance between a key's number in the two tiers: numbers below 32 belong to the first, the rest
// to the second, so 5 and 37 are the same key.
constexpr std::int32_t kTier2 = 32;

// Indexed by the menu item, so the order must match cases 0 to 3 of m_HandleGTLMnu: clear the key,
// clear the source, clear everything, copy the key to the other sources. m_GetGTLUserResponse
// keeps other items away from the array.
const char *const kQuestions[] = {
    "This operation will clear the Macro associated to the current Key in every Keypad!\r\n\r\nAre you sure you want "
    "to continue?",
    "This operation will clear every Macro associated to this Source in every Keypad!\r\n\r\nAre you sure you want "
    "to continue?",
    "This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure you want to continue?",
    "This operation will copy the Macros associated to the current key \r\nonto the corresponding Key in every Source "
    "in every Keypad. This \r\naction will replace any existing macros on every target key!\r\n\r\nAre you sure you "
    "want to continue?",
};

// Every window disabled for the body, enabled again whatever happens.
template <typename F>
void withWindowsDisabled(StepLog &log, F &&body)
{
    MOrvoGlobals::EnableGUI(false);
    log.step(std::forward<F>(body));
    MOrvoGlobals::EnableGUI(true);
}

} // namespace

// ---- IBaseUnit

std::int32_t FSarvelBasicBase::GetMemoryCount()
{
    StepLog log = steps("IBaseUnit_GetMemoryCount");
    return log.value(0, [&] { return present(MProjectFile::SarvelMemCalcObj())->CountMemory(); });
}

void FSarvelBasicBase::BaseUnitXfer()
{
    StepLog log = steps("IBaseUnit_BaseUnitXfer");
    log.step([&] { shell::ShowSarvelDownload(2); });
}

void FSarvelBasicBase::IconXfer()
{
    StepLog log = steps("IBaseUnit_IconXfer");
    log.step([&] { shell::ShowLunetDownload(4); });
}

void FSarvelBasicBase::InsertDelayCommand(std::int32_t delay)
{
    StepLog log = bareSteps("IBaseUnit_InsertDelayCommand");
    // ToByte raises Overflow for a delay outside 0 to 255, before anything is placed. The command
    // goes through the environment and not straight to m_PlaceCommand.
    log.step([&] {
        model::OrvoCommandData data;
        MOrvoGlobals::CreateDelayCommand(editor::ToByte(delay), data);
        present(m_Environment)->PlaceDBPalCmd(data);
    });
}

QString FSarvelBasicBase::GetCmdName(model::KvCommand &command)
{
    StepLog log = steps("IBaseUnit_GetCmdName");
    return log.value(QString(), [&]() -> QString {
        const QString name = command.Name().trimmed();
        // These types are listed with their origin: name "Play" with brand "A" and component
        // "Tuner" gives "Play ( A - Tuner )". Other types show the trimmed name alone.
        switch (command.CommandType()) {
        case 1:
        case 2:
        case 6:
        case 14:
        case 134:
            return QStringLiteral("%1 ( %2 - %3 )").arg(name, command.Brand().trimmed(), command.Component().trimmed());
        default: return name;
        }
    });
}

std::int32_t FSarvelBasicBase::ActiveSource() const
{
    StepLog log = steps("IBaseUnit_ActiveSource");
    return log.value(0, [&] { return present(m_ZoneInterface)->ActiveSource(); });
}

std::int32_t FSarvelBasicBase::ActiveZone() const
{
    StepLog log = steps("IBaseUnit_ActiveZone");
    return log.value(0, [&] { return present(m_ZoneInterface)->ActiveZone(); });
}

bool FSarvelBasicBase::IsCmdAcceptable(std::int32_t commandType) const
{
    StepLog log = steps("IBaseUnit_IsCmdAcceptable");
    return log.value(false, [&] {
        // The shown screen decides which key is asked about. Power management refuses only type 6,
        // the RS-232 input and power-off screens take every type, and a screen without a case
        // takes none.
        switch (m_CurrentUserScreen) {
        case ScreenKeypad: return present(m_ZoneInterface)->IsIDCmdEnabled(m_Keypad->ActiveKey(), commandType);
        case shell::ScreenPirroKeypad:
            return present(m_ZoneInterface)->IsIDCmdEnabled(m_ZoneInterface->ActivePirroKey(), commandType);
        case ScreenPowerManagement: return commandType != 6;
        case shell::ScreenRs232Input:
        case shell::ScreenPowerOff: return true;
        default: return false;
        }
    });
}

void FSarvelBasicBase::DragDropExternal(std::int32_t position, model::OrvoCommandData &data)
{
    StepLog log = steps("IBaseUnit_DragDropExternal");
    log.step([&] { m_PlaceCommand(data, position); });
}

void FSarvelBasicBase::DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition)
{
    StepLog log = steps("IBaseUnit_DragDropInternal");
    log.step([&] { m_MoveCmd(oldPosition, newPosition); });
}

void FSarvelBasicBase::HandleGTLMenu(std::int32_t item)
{
    StepLog log = steps("IBaseUnit_HandleGTLMenu");
    log.step([&] { m_HandleGTLMnu(static_cast<std::int16_t>(item)); });
}

void FSarvelBasicBase::PlaceCommand(model::OrvoCommandData &data)
{
    StepLog log = steps("IBaseUnit_PlaceCommand");
    withWindowsDisabled(log, [&] { m_PlaceCommand(data, 0); });
}

std::int32_t FSarvelBasicBase::CurrentCommandCount() const
{
    StepLog log = bareSteps("IBaseUnit_CurrentCommandCount");
    return log.value(0, [&] { return present(m_CurrentMacro)->CommandCount(); });
}

// ---- Placing, deleting, moving

void FSarvelBasicBase::m_PlaceCommand(model::OrvoCommandData &data, std::int32_t position)
{
    StepLog log = steps("m_PlaceCommand");
    log.step([&] {
        auto command = std::make_shared<model::KvCommand>();
        // The sense setup must adjust the data first, since the command is built from it
        // afterwards. The data is the caller's own object, passed by reference, so the adjustment
        // shows there too.
        if (m_CurrentUserScreen == ScreenPowerManagement)
            present(m_SenseSetup)->ModifyCmdData(data, m_TierFlag);
        if (!command->CreateSarvelCommand(data))
            return;
        m_PlaceCmdObj(command, position);
        // On the keypad screen m_PlaceCmdObj has redrawn already; the power management branch
        // depends on this call.
        m_DisplayCurrentMacro();
    });
}

void FSarvelBasicBase::m_PlaceCmdObj(const std::shared_ptr<model::KvCommand> &command, std::int32_t position)
{
    StepLog log = steps("m_PlaceCmdObj");
    log.step([&] {
        switch (m_CurrentUserScreen) {
        case ScreenKeypad:
            m_AddCmdToZone(command, position);
            m_DisplayCurrentMacro();
            break;
        case ScreenPowerManagement:
            // Fetched first so that m_CurrentMacro stands for the sense macro now selected, not
            // for one left from earlier.
            m_GetCurrentSenseMacro();
            present(m_CurrentMacro)->AddCommand(command, static_cast<std::int16_t>(position));
            break;
        default: break;
        }
    });
}

void FSarvelBasicBase::m_AddCmdToZone(const std::shared_ptr<model::KvCommand> &command, std::int32_t position)
{
    StepLog log = steps("m_AddCmdToZone");
    // The eight zones share the macro: one addition reaches them all.
    log.step([&] { present(m_CurrentMacro)->AddCommand(command, static_cast<std::int16_t>(position)); });
}

void FSarvelBasicBase::m_DeleteCmd(std::int32_t position)
{
    StepLog log = steps("m_DeleteCmd");
    log.step([&] {
        switch (m_CurrentUserScreen) {
        case ScreenKeypad: m_DeleteCmdFromZone(position); break;
        case ScreenPowerManagement:
            m_GetCurrentSenseMacro();
            present(m_CurrentMacro)->RemoveCommand(static_cast<std::int16_t>(position));
            break;
        default: break;
        }
    });
    // A step of its own, so the tree is redrawn even when the removal failed.
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelBasicBase::m_DeleteCmdFromZone(std::int32_t position)
{
    StepLog log = bareSteps("m_DeleteCmdFromZone");
    log.step([&] { present(m_CurrentMacro)->RemoveCommand(static_cast<std::int16_t>(position)); });
}

void FSarvelBasicBase::m_MoveCmd(std::int32_t oldPosition, std::int32_t newPosition)
{
    StepLog log = steps("m_MoveCmd");
    log.step([&] {
        // The clone is inserted at the new position of the shortened list.
        const auto clone = present(present(m_CurrentMacro)->Command(oldPosition))->Clone();
        // The copy has to exist by now, because after the removal the old position holds the next
        // command or none. Moving from 2 to 4 thus adds at 4 when the former fourth command
        // already sits at 3.
        m_DeleteCmd(oldPosition);
        m_PlaceCmdObj(clone, newPosition);
        m_DisplayCurrentMacro();
    });
}

// ---- The command menu of the macro tree

void FSarvelBasicBase::m_TreeView_NodeDelete(std::int32_t position)
{
    StepLog log = steps("m_TreeView_NodeDelete");
    // Nothing is deleted here: the menu is opened with the position stored in it, and
    // m_SarvelMenu_DeleteCmd does the removal when it is called with a position.
    log.step([&] {
        m_GetCurrentMacro();
        const auto command = present(present(m_CurrentMacro)->Command(position));
        // Commands of type 134 get no menu, so they can't be deleted this way.
        if (command->CommandType() == 134)
            return;
        shell::CSarvelBaseMenus &menu = *present(m_SarvelMenu);
        // The same menu object serves the key menu, so what was set for that one has to go first.
        menu.Clear();
        menu.SetShowDelete(true);
        menu.SetCmdPos(position);
        menu.ShowMenu(command->CommandType());
    });
}

void FSarvelBasicBase::m_SarvelMenu_DeleteCmd(std::int32_t position)
{
    StepLog log = steps("m_SarvelMenu_DeleteCmd");
    withWindowsDisabled(log, [&] { m_DeleteCmd(position); });
}

// ---- The macro test

void FSarvelBasicBase::vaBtnTestIR_Click()
{
    editor::RunMacroTest(vaBtnTestIR, &bareSteps,
                         {m_TreeView.get(), m_CurrentMacro, m_SystemSettings.get(), m_ZoneInterface.get()});
}

// ---- The key menu

void FSarvelBasicBase::kvSarvelKeypad_KeyContextMnu(std::int32_t)
{
    StepLog log = steps("kvSarvelKeypad_KeyContextMnu");
    log.step([&] {
        shell::CSarvelBaseMenus &menus = *present(m_SarvelMenu);
        menus.Clear();
        menus.SetShowLoadIcon(m_Keypad->IsActiveKeySource());
        menus.SetShowPunchAll(false);
        menus.ShowGTLMenu(*present(m_ZoneInterface), *present(m_Clipboard));
    });
}

std::int32_t FSarvelBasicBase::m_GetGTLUserResponse(std::int16_t item)
{
    StepLog log = steps("m_GetGTLUserResponse");
    return log.value(0, [&]() -> std::int32_t {
        const bool warnings = ProgramSettings::Instance().Warnings;
        // Copy, paste and icon loading (5, 6, 7) run unasked. Item 2, clearing everything, asks
        // even with warnings off; items 0, 1 and 3 ask only with warnings on. Item 0 with warnings
        // off thus returns kYes at once.
        if (item != 2 && (!warnings || item == 5 || item == 6 || item == 7))
            return kYes;
        // Guards kQuestions and the captions. Item 4 with warnings on ends here and yields 0,
        // which is not kYes, so nothing runs.
        if (item < 0 || item > 3)
            return 0;
        ui::MessageBoxRequest request;
        request.prompt = QString::fromLatin1(kQuestions[item]);
        request.title = shell::CSarvelBaseMenus::GTLMenuCaptions().at(item);
        request.buttons = ui::MsgButtons::YesNo;
        request.icon = ui::MsgIcon::Question;
        request.parent = this;
        return static_cast<std::int32_t>(ui::MsgBox(request));
    });
}

void FSarvelBasicBase::m_HandleGTLMnu(std::int16_t item)
{
    StepLog log = steps("m_HandleGTLMnu");
    const std::int32_t answer = m_GetGTLUserResponse(item);
    // Icon loading branches off before the windows are disabled and before the size calculation is
    // stopped; the closing lines of the method still run for it.
    if (answer == kYes && item == 7) {
        log.step([&] { m_LoadSourceIcon(); });
    } else if (answer == kYes) {
        MOrvoGlobals::EnableGUI(false);
        // Size calculation is off while an operation touches many macros at once, and is switched
        // on again in the last step.
        log.step([&] { present(m_Environment)->LunetPrjObj().SetCalculateProjectSize(false); });
        log.step([&] {
            CSarvelZoneInterface &zones = *present(m_ZoneInterface);
            CSarvelClipboard &clip = *present(m_Clipboard);
            const std::int32_t source = zones.ActiveSource(), key = zones.ActiveGTLKey();
            switch (item) {
            case 0: m_ClearGTL(key, source); break;
            case 1: m_ClearPages(source); break;
            case 2:
                clip.ClearAllZones(0);
                m_DisplayCurrentMacro();
                break;
            case 3: m_PunchGTL(); break;
            case 5: clip.PlaceGTL(zones.ActiveZone(), source, key); break;
            case 6: m_PasteMacros(); break;
            default: break;
            }
        });
    }
    // Always, also after No or a failure.
    MOrvoGlobals::EnableGUI(true);
    // Runs on every path, also when the calculation was not switched off, as after No. A missing
    // environment is simply passed over.
    log.step([&] {
        if (m_Environment)
            m_Environment->LunetPrjObj().SetCalculateProjectSize(true);
    });
}

// Takes the key before the source, while the clipboard calls take the source before the key;
// swapping them would compile and clear the wrong macro.
void FSarvelBasicBase::m_ClearGTL(std::int32_t key, std::int32_t source)
{
    StepLog log = steps("m_ClearGTL");
    // Zone 8 down to 1, ending at the first zone that fails.
    log.step([&] {
        CSarvelClipboard &clip = *present(m_Clipboard);
        for (std::int32_t zone = kZones; zone >= 1; --zone)
            clip.DeleteGTL(zone, source, key);
    });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelBasicBase::m_ClearPages(std::int32_t source)
{
    StepLog log = steps("m_ClearPages");
    log.step([&] {
        CSarvelClipboard &clip = *present(m_Clipboard);
        // Same order and same rule as in m_ClearGTL: if zone 5 fails, zones 8, 7 and 6 are done
        // and 4 to 1 are not reached.
        for (std::int32_t zone = kZones; zone >= 1; --zone)
            clip.DeleteZoneBank(zone, source);
    });
    log.step([&] { m_DisplayCurrentMacro(); });
}

// The key's macros of both tiers under the source, each shared by the eight
// zones; the zone interface is left on that source and the other tier.
void FSarvelBasicBase::m_ShareBothTiers(std::int32_t source, std::int32_t key)
{
    // Setting source and key before each m_GetCurrentMacro picks the macro that call works on. Key
    // 5 is handled as 5 and then 37, key 37 as 37 and then 5. Callers have to save the selection
    // first and restore it afterwards.
    CSarvelZoneInterface &zones = *present(m_ZoneInterface);
    zones.SetActiveSource(source);
    zones.SetActiveGTLKey(key);
    m_GetCurrentMacro();
    zones.SetActiveGTLKey(key >= kTier2 ? key - kTier2 : key + kTier2);
    m_GetCurrentMacro();
}

void FSarvelBasicBase::m_PunchGTL()
{
    StepLog log = bareSteps("m_PunchGTL");
    CSarvelZoneInterface &zones = *present(m_ZoneInterface);
    const std::int32_t source = zones.ActiveSource(), key = zones.ActiveGTLKey();
    log.step([&] {
        // With source 3 active this goes through 1, 2 and 4 to 8. The targets must be shared by
        // the zones before the copy, as only zone 1 is named in it.
        for (std::int32_t s = 1; s <= 8; ++s)
            if (s != source)
                m_ShareBothTiers(s, key);
    });
    // Puts the saved selection back, also when the loop stopped early, and fetches the active
    // key's macro again; the final redraw depends on that.
    log.step([&] {
        zones.SetActiveSource(source);
        zones.SetActiveGTLKey(key);
        m_GetCurrentMacro();
    });
    log.step([&] { present(m_Clipboard)->PunchZoneKeyCopy(1, source, key); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelBasicBase::m_PasteMacros()
{
    StepLog log = bareSteps("m_PasteMacros");
    CSarvelZoneInterface &zones = *present(m_ZoneInterface);
    const std::int32_t source = zones.ActiveSource(), key = zones.ActiveGTLKey();
    // The other tier's macro too is shared by the eight zones before the
    // paste changes it, or only zone 1 would get it.
    log.step([&] { m_ShareBothTiers(source, key); });
    // m_ShareBothTiers ends on the other tier: with key 37 it leaves 5 active, so the key is set
    // back to 37 before the paste and the redraw. The source was set to its own value and needs no
    // reset.
    log.step([&] {
        zones.SetActiveGTLKey(key);
        m_GetCurrentMacro();
    });
    // Zone 1 stands for all eight, since the sharing above made them use the same macro.
    log.step([&] { present(m_Clipboard)->PasteGTL(1, source, key); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

} // namespace orvo::sarvel
