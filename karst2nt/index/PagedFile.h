#pragma once
// Paged files: a container file cut into pages of one size, with a header
// page, an optional free-page list and a small write-back page cache.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "karst2nt/volume/QfsBlockPool.h"
#include "karst2nt/volume/qfs.h"

namespace karst2nt {

constexpr uint32_t PAGED_MAGIC = 0x1B1B1B1B;
constexpr uint32_t PAGED_BYTE_ORDER = 0x04060406;
constexpr uint32_t PAGED_BYTE_ORDER_SWAPPED = 0x06040604;
constexpr int32_t PAGED_NOT_PAGED = -96;       // magic or byte-order mark wrong
constexpr int32_t PAGED_PAGE_TOO_SMALL = -97;  // page size below 24 at create
constexpr int32_t PAGED_MIN_PAGE = 24;
constexpr uint32_t PAGED_CACHE_LIMIT = 0x4000000;  // 64 MiB of buffers at most

// PagedCreate flags and PagedOpen mode.
constexpr int32_t PAGED_TRUNCATE = 1, PAGED_FREE_LIST = 2;
constexpr int32_t PAGED_READ_WRITE = 2;

// Buffer flags.
// PAGE_CHECKED: the B-tree layer has checked the node's structure since
// the page was read from the file.
constexpr uint32_t PAGE_DIRTY = 1, PAGE_PINNED = 2, PAGE_CHECKED = 4;

struct PageBuffer {
    PageBuffer *next = nullptr;  // towards the least recently used
    PageBuffer *prev = nullptr;
    int32_t page = -1;
    uint32_t flags = 0;
    int32_t pins = 0;            // kept by the B-tree layer
    uint8_t *data = nullptr;     // the page's bytes
    bool blank = true;           // never filled: its bytes count as zeros
    uint32_t dirtyFrom = 0, dirtyTo = 0;   // while dirty: the bytes that may have changed
};

// Marks bytes [from, to) of a page changed (by default all of them).
inline void MarkDirty(PageBuffer *b, uint32_t from = 0, uint32_t to = UINT32_MAX)
{
    if (!(b->flags & PAGE_DIRTY)) {
        b->flags |= PAGE_DIRTY;
        b->dirtyFrom = from;
        b->dirtyTo = to;
    } else {
        b->dirtyFrom = from < b->dirtyFrom ? from : b->dirtyFrom;
        b->dirtyTo = to > b->dirtyTo ? to : b->dirtyTo;
    }
}

struct MemoryPagedFile;

struct PagedFile {
    // The six header words in the machine's order.
    uint32_t magic = 0;
    int32_t pageSize = 0;
    int32_t firstUserPage = 0;
    int32_t directoryPage = -1;
    uint32_t fileFlags = 0;
    uint32_t byteOrder = 0;

    QfsFile *file = nullptr;
    QfsVolume *volume = nullptr;
    MemoryPagedFile *memory = nullptr;  // set instead of file for a memory paged file

    // Buffers lie in chunks that never move, so a pinned buffer's bytes stay
    // put when the cache grows. A chunk holds its buffer records, then their
    // pages, in one allocation.
    std::vector<std::unique_ptr<uint8_t[]>> chunks;
    // A grown cache takes its pages a whole pool piece at a time where the
    // page size divides one (their records in chunks): at the close they
    // go back in one unmap each instead of a heap trim page by page.
    std::vector<qfs::OwnedPiece> pieces;
    int32_t bufferCount = 0;
    PageBuffer *mru = nullptr;
    PageBuffer *lru = nullptr;

    bool swapped = false;
    bool writable = false;

    // A file kept open between calls may grow its cache to this many
    // buffers (0: it keeps the count it was opened with), and then finds
    // its pages through byPage instead of walking the ring.
    int32_t growLimit = 0;
    // What the grown buffers hold of the process's cache budget
    // (karst2nt/volume/CacheBudget.h), given back at the close.
    uint64_t budgetTaken = 0;
    // While set the cache does not grow: pages appended in order are not
    // read again soon, so they make room for each other instead.
    bool growthHeld = false;
    // The buffers of the first chunk, the ones a shrink keeps.
    int32_t firstBuffers = 0;
    // Buffers made most recently used since the last complete write-back:
    // every dirty buffer lies within that many of the most recent one.
    int32_t touched = 0;
    // by page number (null where no buffer holds the page): one look, no
    // chain to walk, for the many lookups of a large index
    std::vector<PageBuffer *> byPage;
    // The file's length with the pages appended but still only in the
    // cache: a new page reaches the file once, with its contents.
    int64_t appendedEnd = 0;
};

// Lets the cache grow to limit buffers, found by page number; the buffers
// it grows by come out of the process's cache budget.
void PagedAllowGrowth(PagedFile *file, int32_t limit);

// Writes the changed pages back and gives the buffers the cache grew by
// back to the heap and the budget; the cache may grow again as pages are
// read. Nothing is given back while a page is pinned.
int32_t PagedShrink(PagedFile *file);

bool PagedIsMemoryPath(const char16_t *path);

int32_t PagedCreate(QfsVolume *volume, const char16_t *path, int32_t pageSize, int32_t flags);
// The same with the first user page already filled (pageSize bytes): the
// file is made as if that page had been allocated and written, in one write.
int32_t PagedCreateWith(QfsVolume *volume, const char16_t *path, int32_t pageSize, int32_t flags,
                        const uint8_t *firstPage);
int32_t PagedOpen(QfsVolume *volume, const char16_t *path, int32_t mode, int32_t bufferCount,
                  PagedFile **file);
int32_t PagedClose(PagedFile *file);
int32_t PagedGetPage(PagedFile *file, int32_t page, PageBuffer **buffer);
int32_t PagedPageData(PagedFile *file, int32_t page, uint8_t **data);
int32_t PagedMarkDirty(PagedFile *file, PageBuffer *buffer);
int32_t PagedAllocate(PagedFile *file, int32_t count, int32_t *first, bool reuse);
int32_t PagedFreePage(PagedFile *file, int32_t page);
int32_t PagedFreeRun(PagedFile *file, int32_t first, int32_t count);
int32_t PagedFlush(PagedFile *file);

// Number of whole pages the file holds now (0 when it cannot be read).
int32_t PagedPageCount(PagedFile *file);

// Memory paged files: a process-wide table of five. Discarding an entry
// frees its pages; tests and the fuzz target use it to start afresh.
int32_t PagedDiscardMemory(const char16_t *path);
// Replaces the pages of a registered memory file by the given bytes.
int32_t PagedLoadMemory(const char16_t *path, const uint8_t *bytes, size_t size);

// Byte reversal of 32-bit words, shared with the B-tree layer.
inline uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// A 32-bit word at byte off of a page, in the file's own byte order.
inline uint32_t Get32(const uint8_t *p, size_t off, bool swapped)
{
    uint32_t v;
    std::memcpy(&v, p + off, 4);
    return swapped ? Swap32(v) : v;
}

inline void Put32(uint8_t *p, size_t off, uint32_t v, bool swapped)
{
    if (swapped)
        v = Swap32(v);
    std::memcpy(p + off, &v, 4);
}

} // namespace karst2nt
