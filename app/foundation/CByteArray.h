#pragma once
// A growable byte buffer with 1-based positions and a view in numbered
// chunks; the carrier of record bytes, tables, icons and transfers.
#include "app/foundation/ByteArray.h"

#include <cstdint>

class CByteArray {
public:
    CByteArray();

    std::int32_t ChunkSize() const;
    void SetChunkSize(std::int32_t size);
    std::int32_t chunkCount() const;
    ::ByteArray GetDataChunk(std::int32_t n) const;
    std::int32_t EstimatedCount() const;
    void SetEstimatedCount(std::int32_t value);
    ::ByteArray ByteArray() const; // the whole content, positions 1..Count as elements 0..Count-1
    std::int32_t AddBytes(const ::ByteArray &bytes);
    bool Clear();
    std::int32_t InsertItem(std::uint8_t b, std::int32_t position);
    std::int32_t Count() const;
    void Add(std::uint8_t b);
    std::uint8_t Item(std::int32_t position) const;
    void SetItem(std::int32_t position, std::uint8_t b);
    bool Remove(std::int32_t position);

    // The number of slotCount in the store (for tests of the growth rule).
    std::int32_t Capacity() const { return static_cast<std::int32_t>(m_store.size()); }

private:
    std::int32_t m_Add(std::uint8_t b, std::int32_t position);
    bool m_RedimArray(std::int32_t n);
    bool m_IsNdxValid(std::int32_t position) const;
    void redim(std::int32_t n); // throws

    ::ByteArray m_store;
    std::int32_t m_count = 0;
    std::int32_t m_estimatedCount = 0;
    std::int32_t m_chunkSize = 128;
};
