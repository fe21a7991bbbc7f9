#pragma once
// The byte layout of a four-zone project's two system-data records (record
// 1: the master unit, zones 1 to 4; record 2: the slave unit of an
// expanded system, zones 5 to 8). Bytes count from 1; each record is
// written in its own unit's numbering, where the unit's own zones are 1 to
// 4 and the other unit's zones are 5 to 8.
#include <cstdint>

namespace orvo::lunet::record {

inline constexpr std::int32_t kLength = 42;

// Byte 1: mode flags.
inline constexpr std::int32_t kFlags = 1;
inline constexpr std::int16_t kWholeHouseBit = 0;
inline constexpr std::int16_t kIrRoutingBit = 1;
inline constexpr std::int16_t kExpandedBit = 2;
inline constexpr std::int16_t kMasterBit = 3;
// Byte 2: priority lockout, 255 on.
inline constexpr std::int32_t kPriorityLockout = 2;
inline constexpr std::uint8_t kLockoutOn = 255;
// Byte 3: 2-bit keypad counts of zones 1 to 4.
inline constexpr std::int32_t kKeypadsPerZone = 3;
// Bytes 5-8: Pirro group codes of zones 1 to 4.
inline constexpr std::int32_t kFirstGroupCode = 5;
// Bytes 17-20: monitor lockout (bits 0-3) and administrator (bit 7).
inline constexpr std::int32_t kFirstMonitorLockout = 17;
inline constexpr std::int32_t kLastMonitorLockout = 20;
inline constexpr std::int16_t kAdministratorBit = 7;
// Byte 21: keypad backlight.
inline constexpr std::int32_t kBackLight = 21;
// Bytes 22-25 and 26-29: LCD contrast of the primary and secondary keypads.
inline constexpr std::int32_t kFirstPrimaryContrast = 22;
inline constexpr std::int32_t kFirstSecondaryContrast = 26;
inline constexpr std::int32_t kLastContrast = 29;
// Bytes 30-33: current-sense de-bounce of senses 1 to 4.
inline constexpr std::int32_t kFirstDebounce = 30;
inline constexpr std::int32_t kLastDebounce = 33;
// Byte 34: 2-bit IR output intensities of outputs 3, 4 and 5.
inline constexpr std::int32_t kIrIntensity = 34;

inline constexpr std::int32_t kFirstZone = 1;
inline constexpr std::int32_t kLastZone = 8;
inline constexpr std::int32_t kZonesPerUnit = 4;

inline constexpr bool ValidZone(std::int32_t zone) { return zone >= kFirstZone && zone <= kLastZone; }

// The zone's number in the other unit's numbering.
inline constexpr std::int32_t PartnerZone(std::int32_t zone)
{
    return zone <= kZonesPerUnit ? zone + kZonesPerUnit : zone - kZonesPerUnit;
}

// The zone's own place (1 to 4) on its unit.
inline constexpr std::int32_t UnitZone(std::int32_t zone)
{
    return zone <= kZonesPerUnit ? zone : zone - kZonesPerUnit;
}

// The record (1 or 2) holding a zone's own fields.
inline constexpr std::int32_t RecordOfZone(std::int32_t zone) { return zone <= kZonesPerUnit ? 1 : 2; }

// Bit k - 1 of zone z's link byte: z is linked with zone k.
inline constexpr std::int32_t DynamicLinkByte(std::int32_t zone) { return zone <= kZonesPerUnit ? zone + 8 : zone + 30; }
inline constexpr std::int32_t StaticLinkByte(std::int32_t zone) { return zone <= kZonesPerUnit ? zone + 12 : zone + 34; }

} // namespace orvo::lunet::record
