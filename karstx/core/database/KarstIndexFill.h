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

// An integer column's keys as (order, record) pairs: 8 bytes each for a
// column of four bytes or less (the order less the lowest such a column
// can hold, in the high word; the record in the low), else a KeyedRecord.
// A pack holds a list for each key column with a key for every row.
class KeyList {
public:
    // The column's type: before the first key.
    void setType(std::uint32_t type);
    void reserve(std::size_t n) { narrow_ ? packed_.reserve(n) : wide_.reserve(n); }
    void push(std::uint64_t order, std::uint32_t record)
    {
        if (narrow_)
            packed_.push_back((order - base_) << 32 | record);
        else
            wide_.push_back({order, record});
    }
    std::size_t size() const { return narrow_ ? packed_.size() : wide_.size(); }
    std::uint64_t order(std::size_t i) const { return narrow_ ? (packed_[i] >> 32) + base_ : wide_[i].order; }
    std::uint32_t record(std::size_t i) const
    {
        return narrow_ ? static_cast<std::uint32_t>(packed_[i]) : wide_[i].record;
    }
    // Into (order, record) order.
    void sort();
    // True when two of the sorted keys have one order.
    bool holdsKeyTwice() const;

private:
    bool narrow_ = false;
    std::uint64_t base_ = 0;
    std::vector<std::uint64_t> packed_;
    std::vector<KeyedRecord> wide_;
};

// The sorted keys of every index of a table that fills in key order, read
// in one pass over the rows and numbered as the live rows will be after a
// pack (the n-th live row becomes record n), so that a pack reads its rows
// once rather than once for each index and once more for the unique check.
struct PreparedKeys {
    struct Column {
        const TableColumn *column = nullptr;
        KeyList keys;
    };
    std::vector<Column> columns;
    std::uint32_t liveRows = 0;
    // The keys gathered for an index, or null.
    const KeyList *keysOf(const IndexRecord *index) const;
};

// Gathers them for the table's indexes; nothing gathered when memory runs
// short (the indexes are then filled by reading the rows again). 0 or the
// code of a failed read.
std::int32_t PrepareKeys(DatabaseHandle *db, TableHandle *table, PreparedKeys *out);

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
