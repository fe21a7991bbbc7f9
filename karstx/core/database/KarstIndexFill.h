#pragma once
// Filling an index whose key is one integer column in key order rather than
// record order: each key then lands beside the one before, where the tree's
// pages are already in its small cache, instead of on a page that must be
// read and another written back for almost every row.
#include <cstdint>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

// A key as a number in the tree's order, and its record: 12 bytes, as a
// pack gathers one for every row and key column in memory new to it.
#pragma pack(push, 4)
struct KeyedRecord {
    std::uint64_t order;
    std::uint32_t record;
    bool operator<(const KeyedRecord &o) const { return order != o.order ? order < o.order : record < o.record; }
};
#pragma pack(pop)
static_assert(sizeof(KeyedRecord) == 12);

// The sorted keys of every index of a table that fills in key order, read
// in one pass over the rows and numbered as the live rows will be after a
// pack (the n-th live row becomes record n), so that a pack reads its rows
// once rather than once for each index and once more for the unique check.
struct PreparedKeys {
    struct Column {
        const TableColumn *column = nullptr;
        std::vector<KeyedRecord> keys;
    };
    std::vector<Column> columns;
    std::uint32_t liveRows = 0;
    // The keys gathered for an index, or null.
    const std::vector<KeyedRecord> *keysOf(const IndexRecord *index) const;
};

// Gathers them for the table's indexes; nothing gathered when memory runs
// short (the indexes are then filled by reading the rows again). 0 or the
// code of a failed read.
std::int32_t PrepareKeys(DatabaseHandle *db, TableHandle *table, PreparedKeys *out);

// True when two of the sorted keys are equal.
bool HoldsKeyTwice(const std::vector<KeyedRecord> &keys);

// True when the index can be filled so: one key part on an integer column,
// and no event procedure of the caller's that is told of each record.
bool FillsInKeyOrder(const DatabaseHandle *db, const IndexRecord *index);

// Fills the locked table's rows into the index in key order: the same
// entries and result codes as a fill in record order. filled is false, and
// nothing done, when the keys cannot be gathered first (memory); the caller
// then fills in record order. The index file is left closed.
// Keys already gathered for it (prepared) are filled without reading a row.
std::int32_t FillIndexInKeyOrder(DatabaseHandle *db, IndexRecord *index, bool *filled,
                                 const PreparedKeys *prepared = nullptr);

} // namespace karstx
