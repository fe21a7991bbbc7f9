#pragma once
// Writer of the macros (T5) and their entries (T6). An entry's position is
// its place in the macro: the entries of one macro hold 1 to n without gaps.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblMacro {

// A new empty macro row; the record's ID is 0 when none was written.
MacroData f_AddMacroToFile();
// The macro row and every entry; the new ID, or 0.
std::int32_t f_SaveMacroData(MacroData &data);
// Moves the entries from the position on one up, then inserts; status.
std::int32_t f_AddCommand(MacroEntry &entry);
// Deletes the entry at the position, then moves the later ones down; the
// number of rows deleted, or the failure's error number.
std::int32_t f_RemoveCommand(MacroEntry &entry);
// Rewrites the header and info IDs of the entry at its position; count.
std::int32_t f_UpdateMacroEntry(MacroEntry &entry);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count.
std::int32_t UpdateRefCount(std::int32_t macroID, std::int32_t action);
// The macro row and its entries; the number of entries deleted.
std::int32_t f_DeleteMacro(std::int32_t macroID);
// Moves every entry of the macro from the position on by one; count.
std::int32_t m_UpdateCommandPos(std::int32_t macroID, std::int16_t position, std::int32_t action);

} // namespace MTblMacro
