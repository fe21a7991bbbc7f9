#pragma once
// Writer of the RS-232 input entries (T20), keyed by the entry ID the caller
// gives, each with its macro (0 for none).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblRS232 {

// Inserts the entry row; status (never 0 when a step failed).
std::int32_t f_CreateEntry(RS232Data &data);
// The entry's macro ID; count, or the failure's error number.
std::int32_t f_UpdateRS232(RS232Data &data);

} // namespace MTblRS232
