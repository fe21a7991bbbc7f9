#pragma once
// Writer of the keypads (T3) with their pages by position (T2).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblKeypad {

// The keypad row (no name yet) and its page links, entries with page ID 0
// skipped; the new ID, or 0.
std::int32_t f_SaveKeypadData(KeypadData &data);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count.
std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t keypadID);
// Writes the page link at its slot: every row there is rewritten, else a
// row is inserted; status.
std::int32_t f_AddPage(PageEntry &entry);
// The keypad's name (cut on the writer's own copy); count.
std::int32_t f_UpdateKeypadName(std::int32_t keypadID, orvo::com::BStr name);
// The link at the slot; the number of rows deleted.
std::int32_t f_RemovePage(PageEntry &entry);
// The keypad row and its page links; the number of links deleted.
std::int32_t f_DeleteKeypad(std::int32_t keypadID);

} // namespace MTblKeypad
