#pragma once
// Writer of the base unit's system-data records (T12), one row per record
// number holding the record's bytes.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblSystemData {

// Replaces the bytes of the record's row, or inserts the row when there is
// none; count (1 after an insert, 0 when nothing was written).
std::int32_t f_SaveSystemData(std::int32_t recordNumber, ByteArray &data);

} // namespace MTblSystemData
