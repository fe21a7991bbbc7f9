#pragma once
// Memory for the block cache, in 2 MB pieces the kernel may back with one
// huge page each: a cache that fills with thousands of blocks then takes a
// page fault per piece instead of one per 4 KB, and page faults are what a
// growing cache spends most of its kernel time on. A piece whose blocks are
// all given back goes back to the system at once.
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

// The pieces the pool holds now (for tests).
size_t pooledPieces();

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
    return PooledBlock(new (std::nothrow) uint8_t[size], BlockRelease{size});
}

} // namespace qfs
