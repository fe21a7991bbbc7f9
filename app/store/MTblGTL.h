#pragma once
// Writer of the GTL keys (T4) with their two tier macros.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblGTL {

// The GTL row; the new ID, or 0.
std::int32_t f_SaveGTLData(GTLData &data);
// Both tier macro IDs of the record's row; count.
std::int32_t f_UpdateGTL(GTLData &data);
// action UPDATE_ADD (51) or UPDATE_SUB (52); count.
std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t gtlID);
// The number of rows deleted.
std::int32_t f_DeleteGTL(std::int32_t gtlID);

} // namespace MTblGTL
