#pragma once
// Memory for the block cache, in 2 MB pieces the kernel may back with one
// huge page each: a cache that fills with thousands of blocks then takes a
// page fault per piece instead of one per 4 KB, and page faults are what a
// growing cache spends most of its kernel time on. A piece whose blocks are
// all given back goes back to the system at once, but at an unmount
// (retireBlocks), where the process keeps the cache's memory for its next
// mount.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qfs {

// A block of `size` bytes (contents undefined), or null when none can be
// had. Sizes that do not divide a piece come from the heap.
uint8_t *takeBlock(uint32_t size);
// Gives back a block takeBlock gave for the same size; null is ignored.
void giveBlock(uint8_t *block, uint32_t size);

// A block of `size` bytes from the heap, or one an unmounted cache left.
uint8_t *takeHeapBlock(uint32_t size);

// Gives back every block of a cache that goes, all of `size` bytes, from
// the pool or the heap. Up to a bound the process keeps them, whole
// emptied pieces included, for the next mount's cache: a free per block
// and an unmap per piece (each unmap flushes the address caches of every
// processor the process ran on) would only hand back memory the next
// mount takes again.
void retireBlocks(uint8_t *const *blocks, size_t count, uint32_t size);

// Gives the kept memory back to the heap and the system; also done when
// the library is unloaded or the process exits.
void releaseKept();

// The pieces the pool has handed blocks of and holds now, and the bytes
// kept for the next mount (for tests).
size_t pooledPieces();
size_t keptBytes();

// Whole pieces, for a cache that grows by that much at a time: one given
// back goes in one unmap (one huge page), where the heap would trim its
// pages one by one. Null when the system has none. Contents undefined.
constexpr size_t kPieceBytes = size_t(2) << 20;
uint8_t *takePiece();
void givePiece(uint8_t *piece);

struct PieceRelease {
    void operator()(uint8_t *p) const { givePiece(p); }
};
using OwnedPiece = std::unique_ptr<uint8_t[], PieceRelease>;

// A cache block that goes back to the pool when released.
struct BlockRelease {
    uint32_t size = 0;
    void operator()(uint8_t *p) const { giveBlock(p, size); }
};
using PooledBlock = std::unique_ptr<uint8_t[], BlockRelease>;

inline PooledBlock pooledBlock(uint32_t size) { return PooledBlock(takeBlock(size), BlockRelease{size}); }
// The same from the heap, whose holes other allocations reuse once it is
// given back: for blocks that come and go while the cache stays.
inline PooledBlock heapBlock(uint32_t size)
{
    return PooledBlock(takeHeapBlock(size), BlockRelease{size});
}

} // namespace qfs
