#pragma once
// Writer of the Pirro key entries (T9): key code, second code byte and
// macro of one remote key.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblPirro {

// The entry row (a macro ID of 0 left unwritten); the new ID, or 0.
std::int32_t f_SavePirroData(PirroData &data);
// Both code bytes and the macro ID of the record's row; count.
std::int32_t f_UpdatePirro(PirroData &data);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count.
std::int32_t UpdateRefCount(std::int32_t pirroID, std::int32_t action);
// The number of rows deleted.
std::int32_t f_DeletePirro(std::int32_t pirroID);

} // namespace MTblPirro
