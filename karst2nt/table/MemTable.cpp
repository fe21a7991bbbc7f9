// Memory tables: row images in 16 KB chunks, never written to a file.
#include <cstdlib>
#include <cstring>
#include <new>

#include "karst2nt/table/TableFile.h"

using namespace karstx;

namespace karst2nt {
namespace {

// Finds a row by its 0-based index. With 104-byte slots a 16 KB chunk holds 157 of them, so index
// 200 is slot 43 of chunk 1. The caller must have checked the index.
std::uint8_t *slotAt(MemTable *m, std::uint32_t index)
{
    return m->chunks[index / m->slotsPerChunk] + std::size_t(index % m->slotsPerChunk) * m->slotSize;
}

std::uint32_t chunkBytes(const MemTable *m) { return m->slotsPerChunk * m->slotSize; }

bool addChunk(MemTable *m)
{
    // Growing moves only the array of pointers, not the chunks, so row addresses stay valid while
    // rows are appended.
    if (m->chunksInUse == m->chunkCapacity) {
        std::uint32_t cap = m->chunkCapacity + kChunkGrowth;
        auto **grown = static_cast<std::uint8_t **>(std::realloc(m->chunks, sizeof(std::uint8_t *) * cap));
        if (!grown)
            return false;
        m->chunks = grown;
        m->chunkCapacity = cap;
    }
    auto *chunk = static_cast<std::uint8_t *>(std::calloc(1, chunkBytes(m)));
    if (!chunk)
        return false;
    m->chunks[m->chunksInUse++] = chunk;
    return true;
}

// Record numbers start at 1, so 0 is out of range. Callers subtract 1 only after this check has
// passed.
std::int32_t checkNumber(MemTable *m, std::uint32_t n)
{
    if (!m)
        return DBERR_ENGINE_INTERNAL;
    return (n < 1 || n > m->recordCount) ? DBERR_RECORD_RANGE : 0;
}

} // namespace

std::int32_t memCreate(TableHandle *t)
{
    memFree(t);
    auto *m = new (std::nothrow) MemTable;
    if (!m)
        return DBERR_MEMORY_ALLOC;
    m->table = t;
    // One byte is added for the deleted mark and the sum is rounded up to 8. A 100-byte row gets a
    // 104-byte slot; the mark is its last byte, past the row data.
    m->slotSize = (t->rowBufferWidth + 1 + 7) / 8 * 8;
    // A row wider than a chunk still gets one slot per chunk.
    m->slotsPerChunk = kChunkSize / m->slotSize ? kChunkSize / m->slotSize : 1;
    if (!addChunk(m)) {
        std::free(m->chunks);
        delete m;
        return DBERR_MEMORY_ALLOC;
    }
    t->memTable = m;
    return 0;
}

std::int32_t memAppend(MemTable *m, const void *row)
{
    if (!m)
        return DBERR_ENGINE_INTERNAL;
    if (m->recordCount >= 0x7FFFFFFFu)
        return DBERR_TABLE_WRAPPED;
    // Deleted rows keep their slots, so the chunks are full exactly when the record count reaches
    // the number of slots.
    if (m->recordCount == m->chunksInUse * m->slotsPerChunk && !addChunk(m))
        return DBERR_MEMORY_ALLOC;
    std::uint8_t *slot = slotAt(m, m->recordCount);
    std::memset(slot, 0, m->slotSize);
    std::memcpy(slot, row, m->table->rowBufferWidth);
    ++m->recordCount;
    ++m->liveCount;
    return 0;
}

std::int32_t memRead(MemTable *m, std::uint32_t n, void *row)
{
    if (std::int32_t rc = checkNumber(m, n))
        return rc;
    const std::uint8_t *slot = slotAt(m, n - 1);
    if (slot[m->slotSize - 1] == kDeletedMark)
        return DBERR_RECORD_DELETED;
    std::memcpy(row, slot, m->table->rowBufferWidth);
    return 0;
}

std::int32_t memWrite(MemTable *m, std::uint32_t n, const void *row)
{
    if (std::int32_t rc = checkNumber(m, n))
        return rc;
    // The copy stops short of the mark byte, so a deleted row stays deleted.
    std::memcpy(slotAt(m, n - 1), row, m->table->rowBufferWidth);
    return 0;
}

std::int32_t memDelete(MemTable *m, std::uint32_t n)
{
    if (std::int32_t rc = checkNumber(m, n))
        return rc;
    std::uint8_t &mark = slotAt(m, n - 1)[m->slotSize - 1];
    // The live count moves only when the mark does, so a second delete changes nothing.
    if (mark != kDeletedMark) {
        mark = kDeletedMark;
        --m->liveCount;
    }
    return 0;
}

std::int32_t memRecall(MemTable *m, std::uint32_t n)
{
    if (std::int32_t rc = checkNumber(m, n))
        return rc;
    std::uint8_t &mark = slotAt(m, n - 1)[m->slotSize - 1];
    if (mark == kDeletedMark) {
        mark = 0;
        ++m->liveCount;
    }
    return 0;
}

// Does nothing when there is no memory table, which lets memCreate call it first to drop an
// earlier one.
void memFree(TableHandle *t)
{
    MemTable *m = t->memTable;
    if (!m)
        return;
    for (std::uint32_t i = 0; i < m->chunksInUse; ++i)
        std::free(m->chunks[i]);
    std::free(m->chunks);
    delete m;
    t->memTable = nullptr;
}

} // namespace karst2nt
