#pragma once
// A Pronto CCF file held whole in memory, and the one read routine through
// which every field of it is taken. Standard C++ only: the fuzz target builds
// it without the rest of the program.
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace modCCF {

// A read that the file cannot satisfy: past its end, or a 4-byte field too
// large for a signed 32-bit value.
class CcfMalformed : public std::runtime_error {
public:
    CcfMalformed() : std::runtime_error("malformed CCF file") {}
};

class CcfImage {
public:
    CcfImage() = default;
    explicit CcfImage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    std::int64_t Length() const { return static_cast<std::int64_t>(m_bytes.size()); }
    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }
    std::vector<std::uint8_t> &Bytes() { return m_bytes; }

    // A big-endian unsigned field of width 1, 2 or 4 bytes. An offset below
    // 0 or past the end yields 0; one that starts at the end or runs past it
    // throws CcfMalformed, as does a 4-byte value of 2^31 or more.
    std::int32_t ReadBigEndian(std::int64_t offset, int width) const;

    // The byte at offset, for the name rewrite; the offset must be inside.
    std::uint8_t &At(std::int64_t offset);

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace modCCF
