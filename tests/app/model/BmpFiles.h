#pragma once
// Bitmap files built byte by byte: the 14-byte file header, the 40-byte
// info header, the colour table and the rows (bottom row first, each padded
// to 4 bytes).
#include <cstdint>

#include "app/foundation/ByteArray.h"

namespace bmptest {

inline void put32(ByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16(ByteArray &b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// colours: the header's colour count (0 = the depth's full table); the
// table written holds tableEntries entries (-1: 2^bits for 1, 4 and 8 bits).
inline ByteArray bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint8_t fill = 0,
                     std::uint32_t colours = 0, std::size_t trailing = 0, int tableEntries = -1)
{
    const std::size_t entries =
        tableEntries >= 0 ? static_cast<std::size_t>(tableEntries) : (bits <= 8 ? (std::size_t{1} << bits) : 0);
    const std::size_t row = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t pixels = row * static_cast<std::size_t>(height);
    const std::size_t offset = 54 + entries * 4;
    ByteArray b{'B', 'M'};
    put32(b, static_cast<std::uint32_t>(offset + pixels + trailing));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(offset));
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(pixels));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours);
    put32(b, 0);
    for (std::size_t i = 0; i < entries; ++i) { // black first, then white, then greys
        const auto v = static_cast<std::uint8_t>(i == 0 ? 0 : (i == 1 ? 255 : i));
        b.insert(b.end(), {v, v, v, 0});
    }
    b.insert(b.end(), pixels, fill);
    b.insert(b.end(), trailing, 0xAA);
    return b;
}

} // namespace bmptest
