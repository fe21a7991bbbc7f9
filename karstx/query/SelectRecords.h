#pragma once
// What the select engine's files share: the row list's growth and the select records' bookkeeping.
#include <cstdint>

#include "karstx/query/QueryRecords.h"

namespace karstx::query {

// A memory table's row list starts small (most selects find a row or a few)
// and grows by 512 entries.
inline constexpr std::int32_t kFirstListedRows = 16;
inline constexpr std::int32_t kRowListGrowth = 512;

// The column records a callback select hands over with each row.
std::int32_t makeColumnInfos(SelectHandle *s);
// Notes what the select owns of its results table, for its release after the database went.
void noteOwnedResults(SelectHandle *s);
// A select whose database was closed under it: its tables went with the
// database, so only the record is left to free.
bool databaseGone(const SelectHandle *s);
// FreeSelectHandle's work, with what the caller knows of the select.
std::int32_t freeSelect(SelectHandle *s, bool gone, std::int32_t token);

} // namespace karstx::query
