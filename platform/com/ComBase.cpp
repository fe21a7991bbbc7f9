/*
 * Converts a Guid to its braced text and back. Parsing checks the length and punctuation first,
 * then reads the hex fields at fixed positions, so readHex can index without checks of its own.
 */
#include "platform/com/ComBase.h"

#include <cstdio>

namespace orvo::com {

std::string guidToString(const Guid &g)
{
    // The text takes 38 characters and a terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller must make sure that pos + digits lies within s. On false, out holds the digits read
// so far and must not be used.
bool readHex(std::string_view s, std::size_t pos, std::size_t digits, std::uint64_t &out)
{
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int v = hexValue(s[pos + i]);
        if (v < 0)
            return false;
        out = out * 16 + static_cast<unsigned>(v);
    }
    return true;
}
} // namespace

std::optional<Guid> guidFromString(std::string_view s)
{
    // The length test comes first, because the indexing after it relies on 38 characters.
    if (s.size() != 38 || s.front() != '{' || s.back() != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        return std::nullopt;
    Guid g;
    std::uint64_t v;
    if (!readHex(s, 1, 8, v))
        return std::nullopt;
    g.data1 = static_cast<std::uint32_t>(v);
    if (!readHex(s, 10, 4, v))
        return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!readHex(s, 15, 4, v))
        return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    // Offsets of the byte pairs; the step from 22 to 25 passes over the dash at 24.
    const std::size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(s, pos[i], 2, v))
            return std::nullopt;
        g.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return g;
}

} // namespace orvo::com
