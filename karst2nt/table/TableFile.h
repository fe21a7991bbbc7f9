#pragma once
// The driver's records behind an open table file and a memory table.
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "karst2nt/table/DriverCommon.h"

namespace karst2nt {

constexpr std::uint32_t kTableMagic = 0x1B1E11DEu;
constexpr std::uint32_t kTableMagicSwapped = 0xDE111E1Bu;
constexpr std::uint32_t kOldTableMagic = 0x1BDE1BDEu;
constexpr std::uint32_t kTableHeaderBase = 564;
constexpr std::uint32_t kColumnDescriptorSize = 80;
constexpr std::uint32_t kMaxFileColumns = 4096;
constexpr std::uint32_t kCacheBytes = 32767;

// Header field offsets.
namespace th {
constexpr std::uint32_t Magic = 0, HeaderSize = 4, Fill = 16, Shift = 272, LiveCount = 276, BlockCount = 280,
                        RecordLength = 284, SlotsPerBlock = 288, BlockSize = 292, DataOffset = 296,
                        RecordCount = 300, ColumnCount = 304, TableName = 308, DbName = 372, Reserved = 436;
}

struct ColumnDescriptor {
    char16_t name[32];
    std::uint32_t type, width, byteWidth, decimals;
};

struct CacheEntry {
    enum : std::uint32_t { Holds = 1, Changed = 2, Allocated = 4 };
    std::uint32_t state = 0;
    std::uint32_t block = 0;
    std::int32_t stamp = 0;
    struct OpenTable *owner = nullptr;
    std::uint32_t changedFrom = 0, changedTo = 0; // the changed bytes of a changed block
    std::unique_ptr<std::uint8_t[]> buffer; // one block, filled by its read
    // Marks bytes [from, to) of the block changed.
    void change(std::uint32_t from, std::uint32_t to)
    {
        if (!(state & Changed)) {
            state |= Changed;
            changedFrom = from;
            changedTo = to;
        } else {
            changedFrom = from < changedFrom ? from : changedFrom;
            changedTo = to > changedTo ? to : changedTo;
        }
    }
};

struct OpenTable {
    DrvFile *file = nullptr;
    QfsVolume *volume = nullptr;
    karstx::TableHandle *table = nullptr;
    std::uint8_t fill[256] = {};
    std::uint32_t shift = 0;
    std::uint32_t blockMask = 0;
    std::uint32_t slotMask = 0;
    bool headerChanged = false;
    std::uint32_t liveCount = 0, blockCount = 0, recordLength = 0, slotsPerBlock = 0, blockSize = 0,
                  dataOffset = 0, recordCount = 0;
    std::vector<CacheEntry> cache;
    // The blocks a read of one record found missing from the cache lately
    // (a ring, oldest overwritten first): a block missed again, or the one
    // after the last, is read into the cache; any other read takes its slot
    // alone from the container file.
    static constexpr std::uint32_t kMissesKept = 4;
    std::uint32_t missed[kMissesKept] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::uint32_t missAt = 0;
    std::uint32_t columnCount = 0;
    std::vector<ColumnDescriptor> descriptors;
    std::int32_t useStamp = 0;
    bool swapped = false;
    bool writable = false;       // opened for writing
    char16_t tableName[32] = {}; // raw bytes of the header, in the file's order
    char16_t dbName[32] = {};
    // The header's first bytes as the file holds them, once read: a header
    // write sends only what differs and reads nothing first.
    bool headerKnown = false;
    std::uint8_t header[kTableHeaderBase] = {};
};

constexpr std::uint32_t kChunkSize = 16384;
constexpr std::uint32_t kChunkGrowth = 1024;
constexpr std::uint8_t kDeletedMark = 'D';

struct MemTable {
    karstx::TableHandle *table = nullptr;
    std::uint32_t liveCount = 0;
    std::uint32_t slotsPerChunk = 0;
    std::uint32_t slotSize = 0;
    std::uint32_t chunkCapacity = 0;
    std::uint8_t **chunks = nullptr;
    std::uint32_t chunksInUse = 0;
    std::uint32_t recordCount = 0;
};

// Memory tables (MemTable.cpp).
std::int32_t memCreate(karstx::TableHandle *t);
std::int32_t memAppend(MemTable *m, const void *row);
std::int32_t memRead(MemTable *m, std::uint32_t n, void *row);
std::int32_t memWrite(MemTable *m, std::uint32_t n, const void *row);
std::int32_t memDelete(MemTable *m, std::uint32_t n);
std::int32_t memRecall(MemTable *m, std::uint32_t n);
void memFree(karstx::TableHandle *t);

} // namespace karst2nt
