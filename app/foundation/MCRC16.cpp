/*
 * Computes a 16-bit CRC over a byte array through a table of 256 entries and returns it as two
 * bytes that can be read as one signed word. The table and its flag are shared by all calls, and
 * CRC16 fills the table itself if that has not been done. GetCmdCRC joins a command's two arrays
 * and takes one CRC over the result.
 */
#include "app/foundation/MCRC16.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"

#include <array>

std::int16_t CCrcValue::Word() const { return MBits::MakeWord(m_lo, m_hi); }

void CCrcValue::SetWord(std::int16_t value)
{
    m_hi = MBits::HiByte(value);
    m_lo = MBits::LoByte(value);
}

namespace MCRC16 {

namespace {
std::array<std::int16_t, 256> g_table{};
bool g_filled = false;
} // namespace

void Initialize()
{
    orvo::trapped("TovrinPelvanLunet.MCRC16", "TovrinPelvanLunet.MCRC16.Initialize", [] {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned t = i << 8;
            // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives
            // 0x11021. Bits above the lower 16 are never tested and are masked off when stored.
            for (int k = 0; k < 8; ++k)
                t = (t & 0x8000) ? ((t << 1) ^ 0x1021) : (t << 1);
            g_table[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(t & 0xFFFF));
        }
        g_filled = true;
    });
}

std::int16_t TableEntry(int i) { return i >= 0 && i < 256 ? g_table[static_cast<size_t>(i)] : std::int16_t{0}; }

std::optional<CCrcValue> CRC16(const ByteArray &bytes)
{
    return orvo::trapped("TovrinPelvanLunet.MCRC16", "TovrinPelvanLunet.MCRC16.CRC16", std::optional<CCrcValue>{},
                         [&]() -> std::optional<CCrcValue> {
                             if (!g_filled)
                                 Initialize();
                             CCrcValue r;
                             std::uint8_t hi = 0, lo = 0;
                             for (std::uint8_t b : bytes) {
                                 const auto t = static_cast<std::uint16_t>(g_table[hi]);
                                 // hi must be computed first, as it takes the old lo before the
                                 // new byte replaces it. Bytes 12 34 simply pass through to
                                 // 0x1234, while 01 00 00 pushes the 1 out through table entry 1
                                 // and gives 0x1021. An empty array gives 0.
                                 hi = static_cast<std::uint8_t>((t >> 8) ^ lo);
                                 lo = static_cast<std::uint8_t>((t & 0xFF) ^ b);
                             }
                             r.SetHi(hi);
                             r.SetLo(lo);
                             return r;
                         });
}

std::int16_t GetCmdCRC(const CommandRecord &record)
{
    return orvo::trapped("OrvoTovrin.MCRC16", "OrvoTovrin.MCRC16.GetCmdCRC", std::int16_t{0}, [&] {
        ByteArray joined = record.CmdBytes;
        if (record.ToggleLen > 0)
            joined.insert(joined.end(), record.ToggleBytes.begin(), record.ToggleBytes.end());
        const auto crc = CRC16(joined);
        // The failure is already logged by CRC16; raising here adds an entry for this procedure
        // and returns 0, which can also be a genuine CRC.
        if (!crc)
            orvo::raise(orvo::err::ObjectNotSet);
        return crc->Word();
    });
}

} // namespace MCRC16
