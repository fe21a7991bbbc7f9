/*
 * Sets out the 512-byte header of a variable-data file as byte offsets in vh, and VardataFile
 * keeps the same header values in memory beside the open file and its table, with defaults for an
 * empty file of 64-byte chunks.
 */
#pragma once
// The driver's record behind an open variable-data file (".vld").
#include <cstdint>

#include "karst2nt/table/DriverCommon.h"

namespace karst2nt {

constexpr std::uint32_t kVardataMagic = 0x21DE21DEu;
// The bytes of kVardataMagic in reverse order, as a reader of the other endianness sees them.
constexpr std::uint32_t kVardataMagicSwapped = 0xDE21DE21u;
constexpr std::uint32_t kVardataHeaderSize = 512;
constexpr std::uint32_t kVardataChunk = 64;
constexpr std::uint32_t kRunFree = 0x80000000u;

namespace vh {
// Fill runs 256 bytes, from 16 up to DataOffset at 272.
constexpr std::uint32_t Magic = 0, HeaderSize = 4, Word8 = 8, Word12 = 12, Fill = 16, DataOffset = 272,
                        UsedChunks = 276, FreeChunks = 280, FirstFree = 284, Reserved = 288, ChunkSize = 292,
                        Zero = 296, Tail = 424;
}

struct VardataFile {
    DrvFile *file = nullptr;
    karstx::TableHandle *table = nullptr;
    std::uint32_t headerSize = kVardataHeaderSize;
    std::uint32_t word8 = 1, word12 = 0;
    std::uint8_t fill[256] = {};
    std::uint32_t dataOffset = kVardataHeaderSize;
    std::uint32_t usedChunks = 0, freeChunks = 0, firstFree = 0, reserved = 0;
    std::uint32_t chunkSize = kVardataChunk;
    bool swapped = false;
    bool writable = false;  // opened for writing
};

} // namespace karst2nt
