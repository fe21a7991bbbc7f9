// Paging (door bell): bytes 96 to 106 and 114 of the records.
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/SystemSettingsText.h"

namespace orvo::sarvel {

namespace {

// The four bit numbers below are positions inside this one byte, so changing one setting has to
// leave the other three bits as they were.
constexpr std::int32_t kFlags = 96;
constexpr std::int32_t kEnabledBit = 0;
constexpr std::int32_t kControlTypeBit = 1;
constexpr std::int32_t kSwitchTypeBit = 2;
constexpr std::int32_t kDurationBit = 3;
constexpr std::int32_t kSenseSource = 97;
constexpr std::int32_t kAudioSource = 98;
constexpr std::int32_t kLastZoneAction = 106;
constexpr std::int32_t kDuration = 114;

// What enabling paging starts with.
constexpr std::int32_t kDefaultSenseSource = 6;
constexpr std::int32_t kDefaultAudioSource = 7;

// Zones are counted from 1, eight to a record, so 16 is the last one the two records can hold.
bool validZone(std::int32_t zone) { return zone >= 1 && zone <= 16; }

} // namespace

std::int32_t CSarvelSystemSettings::PageSwitchType() const
{
    StepLog log = bare("PageSwitchType");
    // Reads look at record 1 only; this works because the setters write the same value to both
    // records.
    return log.value(0, [&] { return bitAt(1, kFlags, kSwitchTypeBit) ? 1 : 0; });
}

void CSarvelSystemSettings::SetPageSwitchType(std::int32_t type)
{
    StepLog log = bare("PageSwitchType");
    putBitBoth(log, kFlags, kSwitchTypeBit, type != 0);
    saveBoth(log);
}

std::uint8_t CSarvelSystemSettings::PagingDuration() const
{
    StepLog log = bare("PagingDuration");
    return log.value(std::uint8_t{0}, [&] { return byteAt(1, kDuration); });
}

void CSarvelSystemSettings::SetPagingDuration(std::uint8_t seconds)
{
    StepLog log = bare("PagingDuration");
    putBoth(log, kDuration, seconds);
    // The flag bit follows the value: 30 seconds sets it, 0 clears it, so the byte and the bit
    // have to be written together.
    putBitBoth(log, kFlags, kDurationBit, seconds != 0);
    saveBoth(log);
}

bool CSarvelSystemSettings::PagingEnabled() const
{
    StepLog log = qualified("PagingEnabled");
    return log.value(false, [&] { return bitAt(1, kFlags, kEnabledBit); });
}

void CSarvelSystemSettings::SetPagingEnabled(bool enabled)
{
    StepLog log = qualified("PagingEnabled");
    if (enabled) {
        putBitBoth(log, kFlags, kEnabledBit, true);
        // Written every time, also when paging was already on.
        m_SetPagingSenseSource(kDefaultSenseSource);
        m_SetPagingAudioSource(kDefaultAudioSource);
    } else {
        // Switching off clears the whole flags byte, so the switch type, control type and duration
        // bits go along with the enabled bit.
        m_ClearPageSettings();
    }
    saveBoth(log);
}

std::int32_t CSarvelSystemSettings::PagingSenseSource() const
{
    StepLog log = qualified("PagingSenseSource");
    // The source is put together from two places: a byte of 3 reads as 3 with the control type bit
    // clear and as 11 with it set.
    return log.value(0, [&] { return byteAt(1, kSenseSource) + (bitAt(1, kFlags, kControlTypeBit) ? 8 : 0); });
}

void CSarvelSystemSettings::SetPagingSenseSource(std::int32_t source)
{
    StepLog log = qualified("PagingSenseSource");
    m_SetPagingSenseSource(source);
    saveBoth(log);
}

std::int32_t CSarvelSystemSettings::ZonePageSetup(std::int32_t zone) const
{
    StepLog log = qualified("ZonePageSetup");
    // The index alone does not identify a zone: zones 4 and 12 both give 102, and recordOfZone
    // tells them apart.
    return log.value(0, [&]() -> std::int32_t { return byteAt(recordOfZone(zone), m_GetPageZoneNdx(zone)); });
}

void CSarvelSystemSettings::SetZonePageSetup(std::int32_t zone, std::int32_t action)
{
    StepLog log = qualified("ZonePageSetup");
    const std::int32_t n = recordOfZone(zone);
    // Only the zone's own record is written and saved here, because the other record holds a
    // different zone's action at the same index.
    log.step([&] { put(n, m_GetPageZoneNdx(zone), action); });
    log.step([&] { m_SaveData(n); });
}

std::int32_t CSarvelSystemSettings::PagingAudioSource() const
{
    StepLog log = qualified("PagingAudioSource");
    return log.value(0, [&]() -> std::int32_t { return byteAt(1, kAudioSource); });
}

void CSarvelSystemSettings::SetPagingAudioSource(std::int32_t source)
{
    StepLog log = qualified("PagingAudioSource");
    m_SetPagingAudioSource(source);
    saveBoth(log);
}

void CSarvelSystemSettings::m_SetPagingCtrlType(std::int32_t type)
{
    StepLog log = qualified("m_SetPagingCtrlType");
    // Record 2's byte becomes a copy of record 1's with the new bit.
    const std::int32_t flags = log.value(-1, [&] { return m_SetBit(byteAt(1, kFlags), kControlTypeBit, type != 0); });
    // The -1 marks a failed read; writing it would destroy all four flags, so the write is
    // skipped.
    if (flags >= 0)
        putBoth(log, kFlags, flags);
}

void CSarvelSystemSettings::m_SetPagingSenseSource(std::int32_t source)
{
    StepLog log = qualified("m_SetPagingSenseSource");
    // Sources 8 to 15 are split: 11 is stored as bit 1 and byte 3, while 5 is stored as bit 0 and
    // byte 5. Nothing is saved here; the public callers do that once at the end.
    const bool high = source >= 8 && source <= 15;
    m_SetPagingCtrlType(high ? 1 : 0);
    putBoth(log, kSenseSource, high ? source - 8 : source);
}

void CSarvelSystemSettings::m_SetPagingAudioSource(std::int32_t source)
{
    StepLog log = qualified("m_SetPagingAudioSource");
    putBoth(log, kAudioSource, source);
}

void CSarvelSystemSettings::m_ClearPageSettings()
{
    StepLog log = qualified("m_ClearPageSettings");
    for (std::int32_t at = kFlags; at <= kLastZoneAction; ++at)
        putBoth(log, at, 0);
}

std::int32_t CSarvelSystemSettings::m_GetPageZoneNdx(std::int32_t zone)
{
    // Without the check zone 0 would give 98, the audio source byte, and zone 17 would give 107,
    // past the last action.
    if (!validZone(zone))
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return zone < 9 ? 99 + (zone - 1) : 99 + (zone - 9);
}

} // namespace orvo::sarvel
