// The block cache's memory in 2 MB pieces (see QfsBlockPool.h).
#include "karst2nt/volume/QfsBlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace qfs {

namespace {

constexpr size_t kPiece = kPieceBytes;

struct Piece {
    uint8_t *base = nullptr;
    uint32_t size = 0;       // of its blocks
    uint32_t capacity = 0;   // blocks it holds
    uint32_t used = 0;
    uint32_t fresh = 0;      // blocks below this were handed out at least once
    uint8_t *freeHead = nullptr;   // given-back blocks, linked through their first bytes
    uint32_t retiring = 0;         // blocks of the cache retireBlocks is giving back
    bool whole = false;            // and they are all it has handed out
};

// A cache's size at most: more than this is not kept past an unmount.
constexpr size_t kKeptBound = size_t(16) << 20;

struct Pool {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Piece> pieces;   // by base address
    std::vector<Piece *> open;                     // pieces with a block to spare
    // What unmounted caches left for the next mount: whole pieces, still
    // mapped, and heap blocks by size.
    std::vector<uint8_t *> sparePieces;
    std::vector<std::pair<uint32_t, std::vector<uint8_t *>>> keptBlocks;
    size_t keptBytes = 0;
    std::atomic<size_t> keptHeapBlocks{0};   // read without the lock: none kept is the usual case
    bool keeping = true;                       // false once the library goes: nothing more is kept
};

// Never destroyed: one of the program's statics may unmount a volume at
// exit after this library's statics are gone (a static made after the
// pool's first use goes before it). Made in the library's own storage, not
// on the heap, so that nothing of it is left behind when the library is
// unloaded: what it was keeping goes then, or when the process exits, and
// from then on an unmount keeps nothing and an emptied index is freed.
Pool &pool()
{
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool *p = new (storage) Pool;
    return *p;
}

void dropEmptyIndex(Pool &P)
{
    if (P.keeping || !P.pieces.empty())
        return;
    decltype(P.pieces)().swap(P.pieces);
    decltype(P.open)().swap(P.open);
}

struct ReleaseAtUnload {
    ~ReleaseAtUnload()
    {
        {
            Pool &P = pool();
            std::lock_guard<std::mutex> lock(P.mutex);
            P.keeping = false;
            dropEmptyIndex(P);
        }
        releaseKept();
    }
} releaseAtUnload;

bool pooledSize(uint32_t size) { return size >= 4096 && kPiece % size == 0; }

// A 2 MB piece on a 2 MB boundary, so that the kernel can map it with one
// huge page; null when the system has none to give.
uint8_t *mapPiece()
{
    void *p = ::mmap(nullptr, 2 * kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = (start + kPiece - 1) & ~(uintptr_t(kPiece) - 1);
    if (base > start)
        ::munmap(p, base - start);
    if (const uintptr_t end = start + 2 * kPiece; end > base + kPiece)
        ::munmap(reinterpret_cast<void *>(base + kPiece), end - base - kPiece);
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void *>(base), kPiece, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t *>(base);
}

} // namespace

uint8_t *takeBlock(uint32_t size)
{
    if (!pooledSize(size))
        return new (std::nothrow) uint8_t[size];
    Pool &P = pool();
    std::lock_guard<std::mutex> lock(P.mutex);
    // The fullest piece that has room, so that the others may empty and go.
    Piece *piece = nullptr;
    for (Piece *q : P.open)
        if (q->size == size && (!piece || q->used > piece->used))
            piece = q;
    if (!piece) {
        uint8_t *base = nullptr;
        if (!P.sparePieces.empty()) {
            base = P.sparePieces.back();
            P.sparePieces.pop_back();
            P.keptBytes -= kPiece;
        } else {
            base = mapPiece();
        }
        if (!base)
            return new (std::nothrow) uint8_t[size];
        try {
            Piece &made = P.pieces[reinterpret_cast<uintptr_t>(base)];
            made.base = base;
            made.size = size;
            made.capacity = uint32_t(kPiece / size);
            P.open.push_back(&made);
            piece = &made;
        } catch (const std::bad_alloc &) {
            ::munmap(base, kPiece);
            return nullptr;
        }
    }
    uint8_t *block;
    if (piece->freeHead) {
        block = piece->freeHead;
        std::memcpy(&piece->freeHead, block, sizeof block);
    } else {
        block = piece->base + size_t(piece->fresh++) * size;
    }
    if (++piece->used == piece->capacity)
        P.open.erase(std::find(P.open.begin(), P.open.end(), piece));
    return block;
}

void giveBlock(uint8_t *block, uint32_t size)
{
    if (!block)
        return;
    if (!pooledSize(size)) {
        delete[] block;
        return;
    }
    Pool &P = pool();
    std::lock_guard<std::mutex> lock(P.mutex);
    auto it = P.pieces.find(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t(kPiece) - 1));
    if (it == P.pieces.end() || it->second.size != size) {
        delete[] block;   // it came from the heap when no piece could be had
        return;
    }
    Piece &piece = it->second;
    if (piece.used == piece.capacity)
        P.open.push_back(&piece);
    if (--piece.used == 0) {
        P.open.erase(std::find(P.open.begin(), P.open.end(), &piece));
        ::munmap(piece.base, kPiece);
        P.pieces.erase(it);
        dropEmptyIndex(P);
        return;
    }
    std::memcpy(block, &piece.freeHead, sizeof block);
    piece.freeHead = block;
}

uint8_t *takeHeapBlock(uint32_t size)
{
    Pool &P = pool();
    if (P.keptHeapBlocks.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(P.mutex);
        for (auto &[blockSize, blocks] : P.keptBlocks)
            if (blockSize == size && !blocks.empty()) {
                uint8_t *block = blocks.back();
                blocks.pop_back();
                P.keptBytes -= size;
                P.keptHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
                return block;
            }
    }
    return new (std::nothrow) uint8_t[size];
}

uint8_t *takePiece()
{
    Pool &P = pool();
    {
        std::lock_guard<std::mutex> lock(P.mutex);
        if (!P.sparePieces.empty()) {
            uint8_t *base = P.sparePieces.back();
            P.sparePieces.pop_back();
            P.keptBytes -= kPiece;
            return base;
        }
    }
    return mapPiece();
}

void givePiece(uint8_t *piece)
{
    if (!piece)
        return;
    Pool &P = pool();
    {
        std::lock_guard<std::mutex> lock(P.mutex);
        if (P.keeping && P.keptBytes + kPiece <= kKeptBound) {
            try {
                P.sparePieces.push_back(piece);
                P.keptBytes += kPiece;
                return;
            } catch (const std::bad_alloc &) {
                // unmapped below
            }
        }
    }
    ::munmap(piece, kPiece);
}

void retireBlocks(uint8_t *const *blocks, size_t count, uint32_t size)
{
    if (!count)
        return;
    Pool &P = pool();
    std::vector<uint8_t *> toHeap;
    {
        std::lock_guard<std::mutex> lock(P.mutex);
        // Which piece each block is of, and how many of each piece go: a
        // piece this cache held alone goes whole, without touching its
        // blocks.
        std::vector<Piece *> of(count, nullptr), touched;
        if (pooledSize(size) && !P.pieces.empty())
            for (size_t i = 0; i < count; ++i) {
                if (!blocks[i])
                    continue;
                auto it = P.pieces.find(reinterpret_cast<uintptr_t>(blocks[i]) & ~(uintptr_t(kPiece) - 1));
                if (it == P.pieces.end() || it->second.size != size)
                    continue;
                of[i] = &it->second;
                if (of[i]->retiring++ == 0)
                    touched.push_back(of[i]);
            }
        for (Piece *piece : touched)
            piece->whole = piece->retiring == piece->used;
        std::vector<uint8_t *> *kept = nullptr;
        for (size_t i = 0; i < count; ++i) {
            uint8_t *block = blocks[i];
            if (!block)
                continue;
            Piece *piece = of[i];
            if (!piece) {
                if (P.keeping && P.keptBytes + size <= kKeptBound) {
                    if (!kept) {
                        for (auto &[blockSize, list] : P.keptBlocks)
                            if (blockSize == size)
                                kept = &list;
                        if (!kept)
                            kept = &P.keptBlocks.emplace_back(size, std::vector<uint8_t *>{}).second;
                    }
                    kept->push_back(block);
                    P.keptBytes += size;
                    P.keptHeapBlocks.fetch_add(1, std::memory_order_relaxed);
                } else {
                    toHeap.push_back(block);
                }
                continue;
            }
            if (piece->whole)
                continue;   // goes below
            if (piece->used == piece->capacity)
                P.open.push_back(piece);
            --piece->used;   // others still hold blocks of it
            std::memcpy(block, &piece->freeHead, sizeof block);
            piece->freeHead = block;
        }
        for (Piece *piece : touched) {
            if (!piece->whole) {
                piece->retiring = 0;
                continue;
            }
            if (auto at = std::find(P.open.begin(), P.open.end(), piece); at != P.open.end())
                P.open.erase(at);
            uint8_t *base = piece->base;
            P.pieces.erase(reinterpret_cast<uintptr_t>(base));
            if (P.keeping && P.keptBytes + kPiece <= kKeptBound) {
                P.sparePieces.push_back(base);
                P.keptBytes += kPiece;
            } else {
                ::munmap(base, kPiece);
            }
        }
        dropEmptyIndex(P);
    }
    for (uint8_t *block : toHeap)
        delete[] block;
}

void releaseKept()
{
    Pool &P = pool();
    std::vector<uint8_t *> pieces;
    std::vector<std::pair<uint32_t, std::vector<uint8_t *>>> blocks;
    {
        std::lock_guard<std::mutex> lock(P.mutex);
        pieces.swap(P.sparePieces);
        blocks.swap(P.keptBlocks);
        P.keptBytes = 0;
        P.keptHeapBlocks.store(0, std::memory_order_relaxed);
    }
    for (uint8_t *base : pieces)
        ::munmap(base, kPiece);
    for (auto &[size, list] : blocks)
        for (uint8_t *block : list)
            delete[] block;
}

size_t pooledPieces()
{
    Pool &P = pool();
    std::lock_guard<std::mutex> lock(P.mutex);
    return P.pieces.size();
}

size_t keptBytes()
{
    Pool &P = pool();
    std::lock_guard<std::mutex> lock(P.mutex);
    return P.keptBytes;
}

} // namespace qfs
