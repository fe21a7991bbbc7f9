#pragma once
// Writer of the commands (T8), stored once per distinct content, and of
// their catalogue information (T17).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblCmd {

// The command row; the new ID, or 0.
std::int32_t f_SaveCommand(CommandData &data);
// Cuts the record's texts, then writes the info row; the new ID, or 0.
std::int32_t f_SaveCmdInfo(CmdInfoData &data);
// Name to 41 characters, brand and component to 21 each, in the record.
void m_VerifyInfofields(CmdInfoData &data);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count. A change re-arms the
// memory-count timer.
std::int32_t f_UpdateRefCount(std::int32_t cmdID, std::int32_t action);
std::int32_t f_UpdateCmdInfoRefCount(std::int32_t infoID, std::int32_t action);
// Purges unreferenced commands, then infos; the number of infos deleted.
std::int32_t f_DeleteNoRefCmds();

} // namespace MTblCmd
