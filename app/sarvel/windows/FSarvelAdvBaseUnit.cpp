// The advanced eight-zone editor window as the shell's base-unit editor.
#include "app/model/CLunetAmpCmds.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellWizards.h"
#include "app/store/MProjectFile.h"
#include "app/store/MemCalcAccess.h"
#include "app/store/kvProjectFile.h"

namespace orvo::sarvel {

using advbase::bareSteps;
using advbase::steps;

std::int32_t FSarvelAdvBase::GetMemoryCount()
{
    // The log names the procedure with its IBaseUnit_ prefix, not the C++ method. The 0 below is
    // the result when the step fails, so callers get a number either way.
    StepLog log = steps("IBaseUnit_GetMemoryCount");
    return log.value(0, [&] { return present(MProjectFile::SarvelMemCalcObj())->CountMemory(); });
}

void FSarvelAdvBase::BaseUnitXfer()
{
    StepLog log = steps("IBaseUnit_BaseUnitXfer");
    // Project size calculation is switched off for as long as the download call runs.
    log.step([&] { present(m_Environment)->LunetPrjObj().SetCalculateProjectSize(false); });
    log.step([&] {
        const bool expanded = present(m_Environment)->ExpandedSystem();
        shell::ShowSarvelDownload(expanded ? 6 : 2);
    });
    // A step of its own, so that the calculation is switched on again even when the download step
    // has failed.
    log.step([&] { present(m_Environment)->LunetPrjObj().SetCalculateProjectSize(true); });
}

void FSarvelAdvBase::IconXfer()
{
    StepLog log = steps("IBaseUnit_IconXfer");
    log.step([&] { shell::ShowLunetDownload(4); });
}

std::int32_t FSarvelAdvBase::ZoneCount() const
{
    StepLog log = steps("IBaseUnit_ZoneCount");
    return log.value(0, [&] { return m_GetZoneCount(); });
}

void FSarvelAdvBase::InsertDelayCommand(std::int32_t delay)
{
    StepLog log = bareSteps("IBaseUnit_InsertDelayCommand");
    model::OrvoCommandData data;
    log.step([&] {
        // The command holds the delay in one byte. Without the check the cast would wrap: 256
        // would become 0 and -1 would become 255.
        if (delay < 0 || delay > 255)
            orvo::raise(orvo::err::Overflow);
        MOrvoGlobals::CreateDelayCommand(static_cast<std::uint8_t>(delay), data);
    });
    log.step([&] { present(m_Environment)->PlaceDBPalCmd(data); });
}

std::int32_t FSarvelAdvBase::ActiveSource() const
{
    StepLog log = steps("IBaseUnit_ActiveSource");
    return log.value(0, [&] { return present(m_ZoneInterface)->ActiveSource(); });
}

std::int32_t FSarvelAdvBase::ActiveZone() const
{
    StepLog log = steps("IBaseUnit_ActiveZone");
    return log.value(0, [&] { return present(m_ZoneInterface)->ActiveZone(); });
}

bool FSarvelAdvBase::IsCmdAcceptable(std::int32_t commandType) const
{
    StepLog log = steps("IBaseUnit_IsCmdAcceptable");
    return log.value(false, [&] {
        // The answer depends on the screen being edited. Key screens ask the zone interface about
        // the active key, power management refuses only type 6, and the serial input and sense
        // trigger screens take every type. Other screens, de-bounce among them, take none, and a
        // failed step also answers false.
        switch (m_CurrentUserScreen) {
        case ScreenKeys: return present(m_ZoneInterface)->IsIDCmdEnabled(m_Keypad->ActiveKey(), commandType);
        case ScreenPirro:
            return present(m_ZoneInterface)->IsIDCmdEnabled(m_ZoneInterface->ActivePirroKey(), commandType);
        case ScreenPowerManagement: return commandType != 6;
        case ScreenRs232Input:
        case ScreenSenseTriggers: return true;
        default: return false;
        }
    });
}

void FSarvelAdvBase::DragDropExternal(std::int32_t position, model::OrvoCommandData &data)
{
    StepLog log = steps("IBaseUnit_DragDropExternal");
    log.step([&] { m_PlaceCommand(data, position); });
}

void FSarvelAdvBase::DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition)
{
    StepLog log = bareSteps("IBaseUnit_DragDropInternal");
    log.step([&] { m_MoveCommand(oldPosition, newPosition); });
}

void FSarvelAdvBase::HandleGTLMenu(std::int32_t item)
{
    StepLog log = steps("IBaseUnit_HandleGTLMenu");
    // The menu handler takes a 16-bit item number, so item must fit that range.
    log.step([&] { m_HandleGTLMnu(static_cast<std::int16_t>(item)); });
}

void FSarvelAdvBase::HandlePirroMenu(std::int32_t item)
{
    StepLog log = steps("IBaseUnit_HandlePirroMenu");
    log.step([&] { m_HandlePirroMenu(static_cast<std::int16_t>(item)); });
}

void FSarvelAdvBase::PlaceCommand(model::OrvoCommandData &data)
{
    StepLog log = steps("IBaseUnit_PlaceCommand");
    log.step([&] { m_PlaceCommand(data, 0); });
}

std::int32_t FSarvelAdvBase::CurrentCommandCount() const
{
    StepLog log = bareSteps("IBaseUnit_CurrentCommandCount");
    // 0 is also the answer when the step fails, so it does not prove that the macro is empty.
    return log.value(0, [&] { return present(m_CurrentMacro)->CommandCount(); });
}

// ---- Command texts

QString FSarvelAdvBase::GetCmdName(model::KvCommand &command)
{
    StepLog log = steps("IBaseUnit_GetCmdName");
    return log.value(QString(), [&]() -> QString {
        const QString name = command.Name().trimmed();
        const QString origin = QStringLiteral(" ( %1 - %2 )").arg(command.Brand().trimmed(), command.Component().trimmed());
        const std::int32_t zone = present(m_ZoneInterface)->ActiveZone();
        switch (command.CommandType()) {
        case 1:
        case 2:
        case 14: {
            // A zone wins over a source. Zone 3 gives " -> Zne-3" whatever the source, zone 0 with
            // source 4 gives " -> Src-4", and when both are 0 the active source is named instead.
            const std::int32_t out = command.CmdOutputZone(zone);
            const std::int32_t source = command.CmdOutputSource();
            QString suffix;
            if (out == 0 && source == 0)
                suffix = QStringLiteral(" -> Src-%1").arg(m_ZoneInterface->ActiveSource());
            else if (out > 0)
                suffix = QStringLiteral(" -> Zne-%1").arg(out);
            else if (source > 0)
                suffix = QStringLiteral(" -> Src-%1").arg(source);
            return name + suffix + origin;
        }
        case 6:
        case 134: {
            const model::CLunetAmpCmds *amp = present(MOrvoGlobals::cmdtype_lunetampObj());
            // Some amplifier commands do not concern a zone and show just name and origin. For the
            // rest, 0 stands for the active zone: with zone 2 active the text reads "-> Zne-2".
            if (!amp->NeedsZoneInformation(command.CmdElement(2)))
                return name + origin;
            std::int32_t out = command.CmdOutputZone(zone);
            if (out == 0)
                out = zone;
            return QStringLiteral("%1 -> Zne-%2 (%3 - %4)")
                .arg(name)
                .arg(out)
                .arg(command.Brand().trimmed(), command.Component().trimmed());
        }
        case 13: return m_GetRS232CmdName(command);
        // Other command types show the bare name, without brand and component.
        default: return name;
        }
    });
}

QString FSarvelAdvBase::m_GetRS232CmdName(model::KvCommand &command)
{
    if (command.CommandType() != 13)
        return {};
    const auto header = present(command.CmdHeaderObj());
    // For these commands the header's zone field carries the unit's port and its source field the
    // router port, counted from 0.
    const std::int32_t port = header->DestZone();
    const std::int32_t router = header->DestSource();
    const bool expanded = present(m_SystemSettings)->Expanded();
    // Port 0 is the first port and any other value the second; an expanded system names them after
    // units instead of ports.
    const QString portName = port == 0 ? (expanded ? QStringLiteral("Pri Unit") : QStringLiteral("Com Port"))
                                       : (expanded ? QStringLiteral("Sec Unit") : QStringLiteral("Exp Port"));
    QString partA, partB;
    // With a router, port 0 and router value 2 on a system that is not expanded give "Name (Com
    // Port) ->Port 3 ( Brand - Component )". Without one the text is "Name ->Com Port ( Brand -
    // Component )".
    if (m_SystemSettings->UsesExpandedPort(port)) {
        partA = QStringLiteral("(%1) ").arg(portName);
        partB = QStringLiteral("->Port %1").arg(router + 1);
    } else {
        partA = QStringLiteral("->") + portName;
    }
    // All texts go into one arg call, which fills the places in a single pass, so a percent sign
    // followed by a digit in a command name is not taken for a place.
    return QStringLiteral("%1 %2%3 ( %4 - %5 )")
        .arg(command.Name().trimmed(), partA, partB, command.Brand().trimmed(), command.Component().trimmed());
}

} // namespace orvo::sarvel
