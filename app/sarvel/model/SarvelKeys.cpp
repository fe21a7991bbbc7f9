/*
 * Builds a default amplifier command by filling the application's shared command object with
 * command, zone and optional parameter, taking its record out and turning that into a project
 * command.
 */
#include "app/sarvel/model/SarvelKeys.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/KvCommand.h"
#include "app/shell/MOrvoGlobals.h"

namespace orvo::sarvel {

std::shared_ptr<model::KvCommand> MakeDefaultAmpCommand(std::int32_t command, std::int32_t zone,
                                                        std::optional<std::int16_t> parameter)
{
    model::CLunetAmpCmds *amp = MOrvoGlobals::cmdtype_lunetampObj();
    if (!amp)
        orvo::raise(orvo::err::ObjectNotSet);
    amp->SetCurrentCmd(command);
    amp->SetZone(static_cast<std::int16_t>(zone));
    // An absent parameter skips the call, so zero can still be passed as a real value.
    if (parameter)
        amp->SetParameter(*parameter);
    model::OrvoCommandData record = amp->OrvoAmpCommand();
    record.CommandType = kDefaultAmpType;
    // The same zone as destination gives the current-zone routing.
    record.Routing.CurrentZone = zone;
    auto made = std::make_shared<model::KvCommand>();
    return made->CreateSarvelCommand(record) ? made : nullptr;
}

} // namespace orvo::sarvel
