#pragma once
// Writer of the command headers (T7) that route each placed command.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblCmdBlock {

// The header row; the new ID, or 0.
std::int32_t f_SaveHeaderData(HeaderData &data);
// One column of the header; count.
std::int32_t f_UpdateType(std::int32_t headerID, std::uint8_t value);
std::int32_t f_UpdateParameter(std::int32_t headerID, std::uint8_t value);
std::int32_t f_UpdateDestZone(std::int32_t headerID, std::uint8_t value);
std::int32_t f_UpdateDestSource(std::int32_t headerID, std::uint8_t value);
std::int32_t f_UpdateMatchReg(std::int32_t headerID, std::uint8_t value);
// The condition count and bytes; count.
std::int32_t f_UpdateConditions(std::int32_t headerID, std::int32_t conditionCount, ByteArray &conditionBytes);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count.
std::int32_t f_UpdateRefCount(std::int32_t headerID, std::int32_t action);
// Purges unreferenced headers; the number deleted.
std::int32_t f_DeleteNoRefHeaders();

} // namespace MTblCmdBlock
