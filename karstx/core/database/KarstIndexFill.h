#pragma once
// Filling an index whose key is one integer column in key order rather than
// record order: each key then lands beside the one before, where the tree's
// pages are already in its small cache, instead of on a page that must be
// read and another written back for almost every row.
#include <cstdint>

#include "karstx/core/records/KarstRecords.h"

namespace karstx {

// True when the index can be filled so: one key part on an integer column,
// and no event procedure of the caller's that is told of each record.
bool FillsInKeyOrder(const DatabaseHandle *db, const IndexRecord *index);

// Fills the locked table's rows into the index in key order: the same
// entries and result codes as a fill in record order. filled is false, and
// nothing done, when the keys cannot be gathered first (memory); the caller
// then fills in record order. The index file is left closed.
std::int32_t FillIndexInKeyOrder(DatabaseHandle *db, IndexRecord *index, bool *filled);

} // namespace karstx
