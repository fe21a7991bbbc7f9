// Editing the macro the advanced eight-zone editor shows: placing, moving,
// deleting and re-routing commands, the copy a shared macro gets first and
// the test on the unit.

#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/KvCommand.h"
#include "app/model/kvGTL.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/sarvel/windows/SarvelEditorParts.h"

namespace orvo::sarvel {

using advbase::bareSteps;
using advbase::steps;

// ---- Copy on write

void FSarvelAdvBase::m_PrepareCurrentMacroForUpdate()
{
    // Callers run this before they edit the macro and use m_CurrentMacro only afterwards, because
    // a split leaves it pointing to another object. A macro or command pointer fetched earlier
    // could still belong to the shared one.
    StepLog log = bareSteps("m_PrepareCurrentMacroForUpdate");
    log.step([&] {
        // A count below 2 means no other holder would see the edit, so the macro is changed in
        // place. From 2 up, the screen decides which owner gets a copy.
        if (present(m_CurrentMacro)->RefCount() < 2)
            return;
        CSarvelZoneInterface &zones = *present(m_ZoneInterface);
        switch (m_CurrentUserScreen) {
        case ScreenPirro: {
            const auto entry = present(zones.ActivePirroObj());
            zones.MakePirroMacroUnique(entry);
            // The split happens inside the entry, so its new macro has to be read back here;
            // otherwise the edit that follows would still land in the shared one.
            m_CurrentMacro = entry->Macro();
            break;
        }
        case ScreenKeys: {
            const auto key = present(zones.ActiveGTLObj());
            zones.MakeGTLMacroUnique(key);
            m_CurrentMacro = key->Tier1Macro();
            break;
        }
        case ScreenRs232Input: {
            const auto entry = present(zones.RS232Obj());
            // This local keeps hold of the shared macro while the entry lets go of it and creates
            // its own. Clone copies from the object it is called on into its argument, so the
            // shared commands end up in the new macro.
            const auto shared = m_CurrentMacro;
            entry->SetMacro(nullptr);
            const auto own = entry->CreateMacro();
            shared->Clone(*present(own));
            m_CurrentMacro = own;
            break;
        }
        case ScreenPowerManagement:
        case ScreenSenseTriggers: m_MakeSenseMacroUnique(); break;
        default: break;
        }
    });
}

// ---- Placing, moving, deleting

void FSarvelAdvBase::m_PlaceCommand(model::OrvoCommandData &data, std::int32_t position)
{
    StepLog log = steps("m_PlaceCommand");
    model::RoutingData &r = data.Routing;
    // The data belongs to the caller, so the ports cleared here and the routing filled in below
    // are still changed after the return.
    if (data.CommandType == 13) {
        r.SystemPort = 0;
        r.RouterPort = 0;
    }
    bool routed = log.step([&] {
        switch (m_CurrentUserScreen) {
        case ScreenPowerManagement:
        case ScreenSenseTriggers:
            r.CurrentSource = 0;
            r.CurrentZone = 0;
            present(m_SenseSetup)->ModifyCmdData(data, m_TierFlag);
            break;
        case ScreenRs232Input:
            r.CurrentSource = 0;
            r.CurrentZone = 0;
            // Types 1, 2 and 14 get output source 1 on this screen, while other types keep the
            // output source the caller set. RoutingKind becomes 0 for every type.
            if (data.CommandType == 1 || data.CommandType == 2 || data.CommandType == 14)
                r.OutputSource = 1;
            r.RoutingKind = 0;
            break;
        default: {
            const CSarvelZoneInterface &zones = *present(m_ZoneInterface);
            // The active source serves as both current and output source, and OutputZone stays as
            // the caller set it. With zone 3 and source 2 active, this gives CurrentZone 3,
            // CurrentSource 2 and OutputSource 2.
            r.CurrentSource = zones.ActiveSource();
            r.CurrentZone = zones.ActiveZone();
            r.OutputSource = zones.ActiveSource();
            r.RoutingKind = 0;
            break;
        }
        }
    });
    if (!routed)
        return;
    auto command = std::make_shared<model::KvCommand>();
    bool built = false;
    // The command is built before the macro is split, so data that CreateSarvelCommand refuses
    // leaves a shared macro shared and the display untouched.
    log.step([&] { built = command->CreateSarvelCommand(data); });
    if (!built)
        return;
    m_PrepareCurrentMacroForUpdate();
    log.step([&] { present(m_CurrentMacro)->AddCommand(command, static_cast<std::int16_t>(position)); });
    log.step([&] { m_DisplayCurrentMacro(); });
    log.step([&] { m_UpdateSenseSetupDisplay(); });
}

// Moves by inserting a clone and dropping the original, so a pointer to the old command no longer
// leads into the macro. The new position counts in the list after the removal: moving B within A,
// B, C, D looks up newPosition in A, C, D.
void FSarvelAdvBase::m_MoveCommand(std::int32_t oldPosition, std::int32_t newPosition)
{
    m_PrepareCurrentMacroForUpdate();
    const auto macro = present(m_CurrentMacro);
    // The clone must be taken before RemoveCommand, while the old position still leads to the
    // command.
    const auto clone = present(macro->Command(oldPosition))->Clone();
    macro->RemoveCommand(static_cast<std::int16_t>(oldPosition));
    macro->AddCommand(clone, static_cast<std::int16_t>(newPosition));
    m_DisplayCurrentMacro();
}

void FSarvelAdvBase::m_DeleteCommand(std::int32_t position)
{
    StepLog log = steps("m_DeleteCommand");
    // Without a macro there is nothing to split or delete, and the displays are left alone too.
    if (!m_CurrentMacro)
        return;
    m_PrepareCurrentMacroForUpdate();
    log.step([&] { present(m_CurrentMacro)->RemoveCommand(static_cast<std::int16_t>(position)); });
    log.step([&] { m_UpdateSenseSetupDisplay(); });
    log.step([&] { m_DisplayCurrentMacro(); });
}

// ---- Re-routing

void FSarvelAdvBase::m_ModifyRouting(const char *procedure, std::int32_t position, const model::RoutingData &fields)
{
    // A null procedure is what m_OrvoMnu_RS232Output passes; it selects the bare log under that
    // method's name.
    StepLog log = procedure ? steps(procedure) : bareSteps("m_OrvoMnu_RS232Output");
    m_PrepareCurrentMacroForUpdate();
    log.step([&] {
        // The command is looked up after the split, so the new routing reaches only the copy. A
        // position without a command changes no routing, yet the macro is still redrawn below.
        const auto command = present(m_CurrentMacro)->Command(position);
        if (!command)
            return;
        model::RoutingData routing = fields;
        // On the sense trigger screen RoutingKind is 1 whatever the caller filled in, which is why
        // the fields are copied first.
        if (m_CurrentUserScreen == ScreenSenseTriggers)
            routing.RoutingKind = 1;
        command->SarvelModifyRouting(routing);
    });
    log.step([&] { m_DisplayCurrentMacro(); });
}

void FSarvelAdvBase::m_ModifyCmdZoneOut(std::int32_t position, std::int32_t zone)
{
    model::RoutingData r;
    // A positive zone is taken as the output zone and the other fields keep their defaults. Zero
    // or less stands for the active zone: zone 0 with zone 5 and source 2 active gives OutputZone
    // 5, CurrentZone 5 and CurrentSource 2.
    if (zone > 0) {
        r.OutputZone = zone;
    } else if (m_ZoneInterface) {
        r.CurrentZone = m_ZoneInterface->ActiveZone();
        r.CurrentSource = m_ZoneInterface->ActiveSource();
        r.OutputZone = m_ZoneInterface->ActiveZone();
    }
    m_ModifyRouting("m_ModifyCmdZoneOut", position, r);
}

void FSarvelAdvBase::m_ModifyCmdSrcOut(std::int32_t position, std::int32_t source)
{
    model::RoutingData r;
    // Mirrors m_ModifyCmdZoneOut with the source as the output: source 4 sets just OutputSource 4,
    // while 0 takes the active source and also fills in the current zone and source.
    if (source > 0) {
        r.OutputSource = source;
    } else if (m_ZoneInterface) {
        r.CurrentSource = m_ZoneInterface->ActiveSource();
        r.CurrentZone = m_ZoneInterface->ActiveZone();
        r.OutputSource = m_ZoneInterface->ActiveSource();
    }
    m_ModifyRouting("m_ModifyCmdSrcOut", position, r);
}

void FSarvelAdvBase::m_OrvoMnu_RS232Output(std::int32_t systemPort, std::int32_t routerPort, std::int32_t position)
{
    model::RoutingData r;
    r.SystemPort = systemPort;
    r.RouterPort = routerPort;
    // Only this screen adds the selected sense input to the ports; for sense triggers,
    // m_ModifyRouting sets the RoutingKind itself.
    if (m_CurrentUserScreen == ScreenPowerManagement) {
        r.SenseNumber = m_SenseSelection.SourceNumber;
        r.RoutingKind = m_SenseSelection.SenseSetup;
        r.CurrentSense = m_SenseSelection.SenseType;
    }
    m_ModifyRouting(nullptr, position, r);
}

// ---- The command menu

void FSarvelAdvBase::m_TreeView_NodeDelete(std::int32_t position)
{
    // Despite its name this deletes nothing: it sets up the command menu for the node at this
    // position and opens it.
    StepLog log = steps("m_TreeView_NodeDelete");
    log.step([&] {
        const auto command = present(m_CurrentMacro)->Command(position);
        // Commands of type 134 get no menu at all, so they cannot be deleted or re-routed from
        // here.
        if (!command || command->CommandType() == 134)
            return;
        shell::CSarvelBaseMenus &menu = *present(m_OrvoMnu);
        // The same menu object serves each command, so it is cleared before the flags for this one
        // are set.
        menu.Clear();
        menu.SetShowDelete(true);
        menu.SetCmdPos(position);
        menu.SetSystemPortUsesRouter(0, present(m_SystemSettings)->UsesExpandedPort(0));
        menu.SetSystemPortUsesRouter(1, m_SystemSettings->UsesExpandedPort(1));
        menu.SetZoneCount(present(m_Environment)->ExpandedSystem() ? 16 : 8);
        const bool keysOrPirro = m_CurrentUserScreen == ScreenKeys || m_CurrentUserScreen == ScreenPirro;
        // Here the menu opens without the source and zone items: on the power management screen,
        // and on the Pirro screen while the default page volume key is active.
        const bool noRouting =
            m_CurrentUserScreen == ScreenPowerManagement ||
            (m_CurrentUserScreen == ScreenPirro &&
             present(m_ZoneInterface)->ActivePirroKey() == MOrvoGlobals::DefaultPirroSetPageVolKey());
        const std::int32_t type = command->CommandType();
        if (!noRouting) {
            if (type == 1 || type == 2 || type == 14) {
                menu.SetShowIRInSource(true);
                menu.SetShowIRInZone(true);
                menu.SetShowCurrentSourceMenu(keysOrPirro);
                menu.SetShowCurrentZonemenu(keysOrPirro);
            } else if (type == 6) {
                // For type 6 the command's parameter decides whether a zone applies; a source item
                // is not switched on for it.
                const bool zoned = present(MOrvoGlobals::cmdtype_lunetampObj())->NeedsZoneInformation(command->CmdParameter());
                menu.SetShowIRInZone(zoned);
                if (zoned)
                    menu.SetShowCurrentZonemenu(keysOrPirro);
            }
        }
        // Opening comes last, after the flags are set, and also happens when routing is ruled out,
        // since delete is still on offer.
        menu.ShowMenu(type);
    });
}

void FSarvelAdvBase::m_OrvoMnu_LoadSourceIcon()
{
    StepLog log = steps("m_OrvoMnu_LoadSourceIcon");
    log.step([&] { m_LoadNewSrcIcon(); });
}

// ---- The macro test

void FSarvelAdvBase::vaBtnTestIR_Click()
{
    editor::RunMacroTest(vaBtnTestIR, &bareSteps,
                         {m_TreeView.get(), m_CurrentMacro, m_SystemSettings.get(), m_ZoneInterface.get()});
}

} // namespace orvo::sarvel
