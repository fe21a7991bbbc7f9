// The block cache's memory in 2 MB pieces (see QfsBlockPool.h).
#include "karst2nt/volume/QfsBlockPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace qfs {

namespace {

constexpr size_t kPiece = size_t(2) << 20;

struct Piece {
    uint8_t *base = nullptr;
    uint32_t size = 0;       // of its blocks
    uint32_t capacity = 0;   // blocks it holds
    uint32_t used = 0;
    uint32_t fresh = 0;      // blocks below this were handed out at least once
    uint8_t *freeHead = nullptr;   // given-back blocks, linked through their first bytes
};

struct Pool {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Piece> pieces;   // by base address
    std::vector<Piece *> open;                     // pieces with a block to spare
};

// Lives as long as the library: every volume, and so every block, is gone
// before the library is unloaded.
Pool &pool()
{
    static Pool p;
    return p;
}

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
        uint8_t *base = mapPiece();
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
        return;
    }
    std::memcpy(block, &piece.freeHead, sizeof block);
    piece.freeHead = block;
}

size_t pooledPieces()
{
    Pool &P = pool();
    std::lock_guard<std::mutex> lock(P.mutex);
    return P.pieces.size();
}

} // namespace qfs
