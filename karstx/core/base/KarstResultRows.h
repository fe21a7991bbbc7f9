#pragma once
// Rows of a running select going into its results, and the widest column
// of a data set.
#include <cstdint>

#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/QueryRecords.h"

namespace karstx {

// Copies the results columns of a base row into the select's results: 0,
// 1023 (a distinct select already holds the row), 1094, 1119 (the event
// procedure asked to stop a callback select) or the made table's failure.
std::int32_t AddResultRow(query::SelectHandle *select, const unsigned char *baseRow);

// The largest byte width among the data set's columns (0 without columns).
std::int32_t QueryWidestDSColumn(const DataSetHandle *ds, std::int32_t *width);

} // namespace karstx
