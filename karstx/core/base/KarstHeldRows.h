#pragma once
// Row lists that keep only their first rows in memory. Once the rows a list
// made in its blocks pass a bound, its next rows go to a temporary file of
// the list (unlinked at once, closed with the list) as fixed-width records;
// the list then holds, in place of such a row's address, its record number
// with the low bit set. Such entries are moved and removed as addresses
// are; every read of a row's bytes goes through ListedRowBytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "karstx/core/base/KarstNames.h"

namespace karstx {

inline bool IsFileRowEntry(const void *entry) { return (reinterpret_cast<std::uintptr_t>(entry) & 1) != 0; }

// As NewListedRow, for a list whose rows may go to its file: the place to
// write the row's width bytes (before the list is next used) and, in entry,
// what the list must hold for it. Null when memory runs short.
void *NewHeldRow(DynArray *list, std::size_t width, void **entry);

// The bytes of the list's row at index: 0 with *row the row (null for an
// empty entry), valid until the list is next read or changed; 1295 when its
// file cannot be read (1094 without memory to read it into).
std::int32_t ListedRowBytes(DynArray *list, std::int32_t index, const unsigned char **row);

// Whether any rows of the list lie in its file.
bool ListHoldsFileRows(const DynArray *list);

// The bytes of row copies a list keeps in memory: KARST_RESULTS_MEMORY_KB
// when set (read once), else 8 MB. The setter (0 for that default) serves
// tests and returns the bound before.
std::size_t HeldRowMemoryBound();
std::size_t SetHeldRowMemoryBound(std::size_t bytes);

// Records of one width kept in order, for what is read back only when
// something fails (an update's rows as they were): the first half of the
// held-row bound in memory, the rest in an unlinked temporary file. When
// no file can be made or written the records stay in memory.
class SpilledRecords {
public:
    explicit SpilledRecords(std::size_t width);
    ~SpilledRecords();
    SpilledRecords(const SpilledRecords &) = delete;
    SpilledRecords &operator=(const SpilledRecords &) = delete;

    std::size_t width() const { return width_; }
    std::size_t size() const { return count_; }
    // Throws std::bad_alloc when memory runs short.
    void push(const unsigned char *record);
    // Record k into out (width bytes); false when its file cannot be read.
    bool read(std::size_t k, unsigned char *out);

private:
    struct File;
    bool flushPending();
    std::size_t width_;
    std::size_t count_ = 0;
    std::size_t inMemory_ = 0;       // records 0 .. inMemory_ - 1 lie in chunks_
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    std::size_t perChunk_;
    std::unique_ptr<File> file_;
    std::size_t inFile_ = 0;         // then these in the file
    std::vector<unsigned char> pending_;   // then these, on their way to it
    bool spilling_ = false;
    bool fileFailed_ = false;
};

// How a list's rows are put in order.
struct HeldRowsOrder {
    // The positions of n rows in order (stable: equal rows by position).
    std::function<std::int32_t(const unsigned char *const *rows, std::size_t n, std::vector<std::uint64_t> &order)>
        order;
    // -1, 0 or +1 for two rows.
    std::function<int(const unsigned char *a, const unsigned char *b)> compare;
    // An order-preserving 64-bit image of a row's first key, or none: rows
    // whose images differ are in the order of their images; with exact set,
    // rows of equal images are equal.
    std::function<std::uint64_t(const unsigned char *row)> image;
    bool exact = false;
};

// Sorts a list that holds rows of its file: runs of as many rows as the
// memory bound holds are put in order, written out and merged, equal rows
// keeping their list order; the file rows are written anew in the final
// order, so that reading the list in order reads its file from front to
// back. 0, 1094 or 1295 (the list as it was). When no file can be written
// the rows are brought into memory and *inMemory is set: the caller then
// sorts them as any list.
std::int32_t SortHeldRows(DynArray *list, const HeldRowsOrder &order, bool *inMemory);

} // namespace karstx
