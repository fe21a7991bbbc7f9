#pragma once
// Writer of the sources (T18), keyed by their source number.
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblSource {

// The source row with its icon; the source's text stays empty; status.
std::int32_t f_SaveSource(SourceData &data);

} // namespace MTblSource
