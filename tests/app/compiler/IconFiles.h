#pragma once
// Icon bitmap files as the icon editor writes them: 1 bit per pixel, 31 by
// 10, bottom-up, colour table black then white, pixels at byte 62.
#include <array>
#include <cstdint>

#include "app/foundation/ByteArray.h"

namespace compilertest {

inline void putLE(ByteArray &b, std::size_t at, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// rows[r]: the 4 bytes of stored row r + 1 (row 1 is the picture's bottom).
inline ByteArray iconFile(const std::array<std::array<std::uint8_t, 4>, 10> &rows, std::int32_t height = 10)
{
    ByteArray b(102, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLE(b, 2, 102, 4);
    putLE(b, 10, 62, 4);
    putLE(b, 14, 40, 4);
    putLE(b, 18, 31, 4);
    putLE(b, 22, static_cast<std::uint32_t>(height), 4);
    putLE(b, 26, 1, 2);
    putLE(b, 28, 1, 2);
    putLE(b, 34, 40, 4);
    // colour table: black, white
    b[58] = b[59] = b[60] = 0xFF;
    for (int r = 0; r < 10; ++r)
        for (int i = 0; i < 4; ++i)
            b[62 + 4 * r + i] = rows[r][i];
    return b;
}

// Every pixel dark (all bits 1).
inline ByteArray darkIcon()
{
    std::array<std::array<std::uint8_t, 4>, 10> rows;
    for (auto &r : rows)
        r = {0xFF, 0xFF, 0xFF, 0xFF};
    return iconFile(rows);
}

} // namespace compilertest
