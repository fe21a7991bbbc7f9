#pragma once
// The program's CRC-16 (polynomial 0x1021, table-driven, start 0, each byte
// shifted in at the low end, no final XOR), which the base units share.
#include "app/foundation/ByteArray.h"
#include "app/foundation/CommandRecord.h"

#include <cstdint>
#include <optional>

class CCrcValue {
public:
    std::int16_t Word() const;
    void SetWord(std::int16_t value);
    std::uint8_t Hi() const { return m_hi; }
    void SetHi(std::uint8_t value) { m_hi = value; }
    std::uint8_t Lo() const { return m_lo; }
    void SetLo(std::uint8_t value) { m_lo = value; }

private:
    std::uint8_t m_hi = 0;
    std::uint8_t m_lo = 0;
};

namespace MCRC16 {

// Fills the table; CRC16 also does it on first use, so a CRC taken before
// start-up has run is still right.
void Initialize();
// Entry i of the table, 0 until filled.
std::int16_t TableEntry(int i);
// The CRC of all bytes in order; no value after a failure.
std::optional<CCrcValue> CRC16(const ByteArray &bytes);
// The CRC Word of the command bytes, followed by the toggle bytes when the
// toggle length is above 0 (the lengths do not cut the arrays).
std::int16_t GetCmdCRC(const CommandRecord &record);

} // namespace MCRC16
