// Row copies of a results list kept in large blocks: one heap block per
// row costs the allocator's header and rounding on each (a sixth of a
// 96-byte row) and a call to free each at the end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "karstx/core/base/KarstNames.h"

namespace karstx {

struct RowBlocks {
    struct Block {
        unsigned char *start;
        std::size_t size;
    };
    std::vector<Block> blocks; // by address, for FreeListedRow
    std::size_t width = 0;     // of the rows the blocks hold
    unsigned char *next = nullptr;
    std::size_t left = 0;      // bytes still free in the newest block
    std::size_t nextSize = 0;  // of the next block to make
    // Rows of the blocks made and not given back: when the list holds that
    // many rows, every row it holds lies in a block.
    std::int64_t live = 0;

    bool holds(const void *row) const
    {
        const auto *p = static_cast<const unsigned char *>(row);
        auto after = std::upper_bound(blocks.begin(), blocks.end(), p,
                                      [](const unsigned char *q, const Block &b) { return q < b.start; });
        if (after == blocks.begin())
            return false;
        const Block &b = *(after - 1);
        return p < b.start + b.size;
    }
};

namespace {

// The first block holds a few rows (most lists are short); each later one
// twice the last, up to a little under 16 KB: a long list wastes at most
// the unused end of its last block, and a block fits the holes that freed
// cache buffers (16 KB each) leave in the heap, rather than growing it.
constexpr std::size_t kFirstBlockRows = 8;
constexpr std::size_t kLargestBlock = 16 * 1024 - 64;

std::size_t roundedWidth(std::size_t width) { return (std::max<std::size_t>(width, 1) + 7) / 8 * 8; }

std::size_t firstBlockSize(std::size_t size) { return std::min(size * kFirstBlockRows, std::max(kLargestBlock, size)); }

std::size_t sizeAfter(std::size_t blockSize, std::size_t size)
{
    return std::min(std::max(blockSize * 2, size), std::max(kLargestBlock, size));
}

// The blocks of the last short list given back (its first block alone),
// kept for the thread's next list of rows as wide: a select per lookup
// lists one row and gives it back.
struct SpareRowBlocks {
    RowBlocks *blocks = nullptr;
    bool closed = false;
    ~SpareRowBlocks()
    {
        closed = true;
        if (blocks) {
            for (const RowBlocks::Block &b : blocks->blocks)
                std::free(b.start);
            delete blocks;
        }
    }
};
thread_local SpareRowBlocks spareRowBlocks;

// The spare blocks, as a list's first row leaves new ones; null when none
// of that width is kept.
RowBlocks *takeSpareBlocks(std::size_t size)
{
    SpareRowBlocks &spare = spareRowBlocks;
    RowBlocks *rb = spare.closed ? nullptr : spare.blocks;
    if (!rb || rb->width != size)
        return nullptr;
    spare.blocks = nullptr;
    const RowBlocks::Block &b = rb->blocks.front();
    rb->next = b.start;
    rb->left = b.size;
    rb->nextSize = sizeAfter(b.size, size);
    rb->live = 0;
    return rb;
}

bool keepSpareBlocks(RowBlocks *rb)
{
    SpareRowBlocks &spare = spareRowBlocks;
    if (spare.closed || spare.blocks || rb->blocks.size() != 1 || rb->blocks.front().size != firstBlockSize(rb->width))
        return false;
    spare.blocks = rb;
    return true;
}

} // namespace

void *NewListedRow(DynArray *list, std::size_t width)
{
    if (!list)
        return nullptr;
    const std::size_t size = roundedWidth(width);
    RowBlocks *rb = list->rowBlocks;
    if (!rb && (rb = takeSpareBlocks(size)))
        list->rowBlocks = rb;
    if (!rb) {
        rb = new (std::nothrow) RowBlocks;
        if (!rb)
            return nullptr;
        rb->width = size;
        rb->nextSize = firstBlockSize(size);
        list->rowBlocks = rb;
    }
    // Rows of another width than the blocks' are made on their own.
    if (size != rb->width)
        return std::malloc(size);
    if (rb->left < size) {
        std::size_t blockSize = std::max(rb->nextSize, size);
        auto *block = static_cast<unsigned char *>(std::malloc(blockSize));
        if (!block)
            return nullptr;
        try {
            RowBlocks::Block b{block, blockSize};
            rb->blocks.insert(std::upper_bound(rb->blocks.begin(), rb->blocks.end(), b,
                                               [](const RowBlocks::Block &x, const RowBlocks::Block &y) {
                                                   return x.start < y.start;
                                               }),
                              b);
        } catch (...) {
            std::free(block);
            return nullptr;
        }
        rb->next = block;
        rb->left = blockSize;
        rb->nextSize = sizeAfter(blockSize, size);
    }
    void *row = rb->next;
    rb->next += size;
    rb->left -= size;
    ++rb->live;
    return row;
}

void FreeListedRow(DynArray *list, void *row)
{
    if (!row)
        return;
    if (list && list->rowBlocks && list->rowBlocks->holds(row)) {
        --list->rowBlocks->live;
        return;
    }
    std::free(row);
}

namespace {

// Every row of the list and its blocks, the list's array left as it is.
void freeRows(DynArray *list)
{
    RowBlocks *rb = list->rowBlocks;
    const bool allInBlocks = rb && rb->live == list->count;
    for (std::int32_t i = 0; !allInBlocks && i < list->count; ++i) {
        void *row = nullptr;
        std::memcpy(&row, DynArrayItem(list, i), sizeof row);
        if (row && !(rb && rb->holds(row)))
            std::free(row);
    }
    if (rb) {
        list->rowBlocks = nullptr;
        if (!keepSpareBlocks(rb)) {
            for (const RowBlocks::Block &b : rb->blocks)
                std::free(b.start);
            delete rb;
        }
    }
}

} // namespace

void EmptyRowList(DynArray *list)
{
    if (!list)
        return;
    freeRows(list);
    list->count = 0;
    std::memset(list->items, 0, static_cast<std::size_t>(list->capacity) * static_cast<std::size_t>(list->elementSize));
}

void FreeRowList(DynArray *list)
{
    if (!list)
        return;
    freeRows(list);
    FreeDynArray(list);
}

} // namespace karstx
