#pragma once
// Writer of the sources (T18), keyed by their source number.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblSource {

// The source row with its icon; the source's text stays empty; status.
std::int32_t f_SaveSource(SourceData &data);
// Links the one row of the source number to the record's icon; count (0
// unless exactly one row has the number).
std::int32_t f_UpdateSourceIcon(SourceData &data);

} // namespace MTblSource
