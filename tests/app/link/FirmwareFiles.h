#pragma once
// Firmware files as the upgrade reads them: header, program entries, then
// the data area, every number little-endian.
#include <cstdint>
#include <vector>

namespace firmwarefile {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::int32_t bank, address, size, offset;
};

inline void put32(Bytes &b, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// A firmware file: header, entries, then the data area as given.
inline Bytes image(const std::vector<Entry> &entries, const Bytes &area, std::int32_t declaredArea = -1,
            std::int32_t declaredCount = -1)
{
    Bytes b{0x34, 0x12};
    const std::int32_t count = declaredCount < 0 ? static_cast<std::int32_t>(entries.size()) : declaredCount;
    b.push_back(static_cast<std::uint8_t>(count & 0xFF));
    b.push_back(static_cast<std::uint8_t>((count >> 8) & 0xFF));
    put32(b, declaredArea < 0 ? static_cast<std::int32_t>(area.size()) : declaredArea);
    for (const Entry &e : entries) {
        put32(b, e.bank);
        put32(b, e.address);
        put32(b, e.size);
        put32(b, e.offset);
    }
    b.insert(b.end(), area.begin(), area.end());
    return b;
}


} // namespace firmwarefile
