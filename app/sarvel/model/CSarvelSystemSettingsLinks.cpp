// Zone links, lockouts, per-zone settings and the system flags.
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/SystemSettingsText.h"

namespace orvo::sarvel {

namespace {

// Byte positions are numbered from 1 and bits from 0. The five bits below share byte 1, where a
// new record's value 3 means whole house and IR routing on. The music-server and primary-unit bits
// can differ between the records, so this byte must not be copied from one to the other.
constexpr std::int32_t kSystemFlags = 1;
constexpr std::int32_t kWholeHouseBit = 0;
constexpr std::int32_t kIrRoutingBit = 1;
constexpr std::int32_t kExpandedBit = 2;
constexpr std::int32_t kPrimaryUnitBit = 3;
constexpr std::int32_t kMusicServerBit = 4;
constexpr std::int32_t kPriorityLockout1 = 3;
constexpr std::int32_t kPriorityLockout2 = 4;
// Bytes 77 to 84 hold one lockout byte per zone of the unit, with one bit per source. The
// administrator byte 85 follows directly, and m_ClearMonitorLockOut relies on that.
constexpr std::int32_t kFirstMonitorLock = 77;
constexpr std::int32_t kAdministrators = 85;
constexpr std::int32_t kBackLight = 86;
constexpr std::int32_t kIrLoopBack = 107;
constexpr std::int32_t kPreAmpVolume = 113;

bool validZone(std::int32_t zone) { return zone >= 1 && zone <= 16; }
// recordOfZone does no check, so a bad zone is caught here, when its bit or byte position is
// worked out inside a step.
std::int32_t checkedZone(std::int32_t zone)
{
    if (!validZone(zone))
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return zone;
}
// The zone's place within its unit, 1 to 8.
std::int32_t withinUnit(std::int32_t zone) { return checkedZone(zone) > 8 ? zone - 8 : zone; }

} // namespace

// ---- Per-zone bits, each in the record of the zone's unit.

std::int32_t CSarvelSystemSettings::PreAmpVolSettings(std::int32_t zone) const
{
    StepLog log = bare("PreAmpVolSettings");
    // Zone 12 reads bit 3 of record 2. An invalid zone raises inside the step and gives 0.
    return log.value(0, [&] { return bitAt(recordOfZone(zone), kPreAmpVolume, m_GetZoneBit(zone)) ? 1 : 0; });
}

void CSarvelSystemSettings::SetPreAmpVolSettings(std::int32_t zone, std::int32_t fixed)
{
    StepLog log = bare("PreAmpVolSettings");
    // Cannot raise, so it may stand outside a step; the write and the save below must use the same
    // record.
    const std::int32_t n = recordOfZone(zone);
    log.step([&] { putBit(n, kPreAmpVolume, m_GetZoneBit(zone), fixed != 0); });
    log.step([&] { m_SaveData(n); });
}

bool CSarvelSystemSettings::ZoneIRLoopBack(std::int32_t zone) const
{
    StepLog log = qualified("ZoneIRLoopBack");
    return log.value(false, [&] { return bitAt(recordOfZone(zone), kIrLoopBack, m_GetZoneBit(zone)); });
}

void CSarvelSystemSettings::SetZoneIRLoopBack(std::int32_t zone, bool enabled)
{
    StepLog log = qualified("ZoneIRLoopBack");
    const std::int32_t n = recordOfZone(zone);
    log.step([&] { putBit(n, kIrLoopBack, m_GetZoneBit(zone), enabled); });
    log.step([&] { m_SaveData(n); });
}

bool CSarvelSystemSettings::Administrator(std::int32_t zone) const
{
    StepLog log = qualified("Administrator");
    return log.value(false, [&] { return bitAt(recordOfZone(zone), kAdministrators, m_GetZoneBit(zone)); });
}

void CSarvelSystemSettings::SetAdministrator(std::int32_t zone, bool administrator)
{
    StepLog log = qualified("Administrator");
    const std::int32_t n = recordOfZone(zone);
    log.step([&] { putBit(n, kAdministrators, m_GetZoneBit(zone), administrator); });
    log.step([&] { m_SaveData(n); });
}

bool CSarvelSystemSettings::MonitorLockout(std::int32_t zone, std::int32_t source) const
{
    StepLog log = qualified("MonitorLockout");
    // Zone 10 and source 3 read bit 2 of byte 78 in record 2.
    return log.value(false, [&] { return bitAt(recordOfZone(zone), m_GetMonitorLockNdx(zone), m_GetSourceBit(source)); });
}

void CSarvelSystemSettings::SetMonitorLockout(std::int32_t zone, std::int32_t source, bool locked)
{
    StepLog log = qualified("MonitorLockout");
    const std::int32_t n = recordOfZone(zone);
    log.step([&] { putBit(n, m_GetMonitorLockNdx(zone), m_GetSourceBit(source), locked); });
    log.step([&] { m_SaveData(n); });
}

std::uint8_t CSarvelSystemSettings::GroupCode(std::int32_t zone) const
{
    StepLog log = qualified("GroupCode");
    return log.value(std::uint8_t{0}, [&] { return byteAt(recordOfZone(zone), m_GetGroupCodeNdx(zone)); });
}

void CSarvelSystemSettings::SetGroupCode(std::int32_t zone, std::uint8_t code)
{
    StepLog log = qualified("GroupCode");
    const std::int32_t n = recordOfZone(zone);
    log.step([&] { put(n, m_GetGroupCodeNdx(zone), code); });
    log.step([&] { m_SaveData(n); });
}

bool CSarvelSystemSettings::MusicServerEnabled(std::int32_t unit) const
{
    StepLog log = qualified("MusicServerEnabled");
    return log.value(false, [&] { return bitAt(unit == 1 ? 1 : 2, kSystemFlags, kMusicServerBit); });
}

void CSarvelSystemSettings::SetMusicServerEnabled(std::int32_t unit, bool enabled)
{
    StepLog log = qualified("MusicServerEnabled");
    // The argument is a unit, not a zone: unit 2 means record 2, where recordOfZone(2) would give
    // record 1.
    const std::int32_t n = unit == 1 ? 1 : 2;
    log.step([&] { putBit(n, kSystemFlags, kMusicServerBit, enabled); });
    log.step([&] { m_SaveData(n); });
}

// ---- System-wide bytes.

std::int32_t CSarvelSystemSettings::SenseDebounce(std::int32_t sense) const
{
    StepLog log = qualified("SenseDebounce");
    // The return type is spelled out because the int 0 and the byte would otherwise deduce two
    // different types.
    return log.value(0, [&]() -> std::int32_t {
        if (sense < 1 || sense > 8)
            return 0;
        return byteAt(1, m_GetDebounceNdx(sense));
    });
}

void CSarvelSystemSettings::SetSenseDebounce(std::int32_t sense, std::int32_t debounce)
{
    // m_GetDebounceNdx has no check of its own: sense 9 would reach byte 95, past the de-bounce
    // bytes 87 to 94.
    if (sense < 1 || sense > 8)
        return;
    StepLog log = qualified("SenseDebounce");
    // A value outside 0 to 255 fails in both steps and leaves the bytes unchanged; the save still
    // runs.
    putBoth(log, m_GetDebounceNdx(sense), debounce);
    saveBoth(log);
}

std::int32_t CSarvelSystemSettings::BackLight() const
{
    StepLog log = qualified("BackLight");
    return log.value(0, [&]() -> std::int32_t { return byteAt(1, kBackLight); });
}

void CSarvelSystemSettings::SetBackLight(std::int32_t backLight)
{
    StepLog log = qualified("BackLight");
    putBoth(log, kBackLight, backLight);
    saveBoth(log);
}

// ---- Links.

bool CSarvelSystemSettings::LinkDynamic(std::int32_t zone1, std::int32_t zone2) const
{
    StepLog log = qualified("LinkDynamic");
    // Reading record 1 is enough, since a link write stores the same byte into both records.
    return log.value(false, [&] { return bitAt(1, m_GetLinkDynNdx(zone1, zone2), m_GetZoneBit(zone2)); });
}

bool CSarvelSystemSettings::LinkStatic(std::int32_t zone1, std::int32_t zone2) const
{
    StepLog log = qualified("LinkStatic");
    return log.value(false, [&] { return bitAt(1, m_GetLinkStaticNdx(zone1, zone2), m_GetZoneBit(zone2)); });
}

// Clears both kinds of link in both directions. This is the way to leave two zones unlinked, which
// neither link setter can do.
void CSarvelSystemSettings::ClearZoneLinking(std::int32_t zone1, std::int32_t zone2)
{
    StepLog log = bare("ClearZoneLinking");
    m_SetDynamicLinking(zone1, zone2, false);
    m_SetDynamicLinking(zone2, zone1, false);
    m_SetStaticLinking(zone1, zone2, false);
    m_SetStaticLinking(zone2, zone1, false);
    saveBoth(log);
}

// Passing false does not unlink the pair but turns it into a static link. Both directions are
// written, so the order of the two zones does not matter.
void CSarvelSystemSettings::SetLinkDynamic(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    StepLog log = qualified("LinkDynamic");
    m_SetDynamicLinking(zone1, zone2, linked);
    m_SetDynamicLinking(zone2, zone1, linked);
    m_SetStaticLinking(zone1, zone2, !linked);
    m_SetStaticLinking(zone2, zone1, !linked);
    saveBoth(log);
}

void CSarvelSystemSettings::SetLinkStatic(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    StepLog log = qualified("LinkStatic");
    m_SetStaticLinking(zone1, zone2, linked);
    m_SetStaticLinking(zone2, zone1, linked);
    m_SetDynamicLinking(zone1, zone2, !linked);
    m_SetDynamicLinking(zone2, zone1, !linked);
    saveBoth(log);
}

void CSarvelSystemSettings::ClearAllZoneLink() { linkAll("ClearAllZoneLink", false, false); }
void CSarvelSystemSettings::LinkAllStatic() { linkAll("LinkAllStatic", true, false); }
void CSarvelSystemSettings::LinkAllDynamic() { linkAll("LinkAllDynamic", true, true); }

void CSarvelSystemSettings::linkAll(const char *member, bool link, bool dynamic)
{
    StepLog log = bare(member);
    // Without expansion only the links among zones 1 to 8 are touched.
    const std::int32_t n = Expanded() ? 16 : 8;
    // Visits each unordered pair once, 28 pairs for 8 zones and 120 for 16, and never pairs a zone
    // with itself.
    for (std::int32_t i = 1; i < n; ++i) {
        for (std::int32_t j = i + 1; j <= n; ++j) {
            if (!link) {
                // ClearZoneLinking saves on its own; the setters used for linking do not and rely
                // on the save after the loops.
                ClearZoneLinking(i, j);
                continue;
            }
            m_SetDynamicLinking(i, j, dynamic);
            m_SetDynamicLinking(j, i, dynamic);
            m_SetStaticLinking(i, j, !dynamic);
            m_SetStaticLinking(j, i, !dynamic);
        }
    }
    saveBoth(log);
}

void CSarvelSystemSettings::m_SetDynamicLinking(std::int32_t zone1, std::int32_t zone2, bool flag)
{
    StepLog log = qualified("m_SetDynamicLinking");
    // An invalid zone makes the position 0, which setLinkBit takes as nothing to write. Saving is
    // left to the caller.
    setLinkBit(log, log.value(0, [&] { return m_GetLinkDynNdx(zone1, zone2); }), zone2, flag);
}

void CSarvelSystemSettings::m_SetStaticLinking(std::int32_t zone1, std::int32_t zone2, bool flag)
{
    StepLog log = qualified("m_SetStaticLinking");
    setLinkBit(log, log.value(0, [&] { return m_GetLinkStaticNdx(zone1, zone2); }), zone2, flag);
}

void CSarvelSystemSettings::setLinkBit(StepLog &log, std::int32_t at, std::int32_t zone2, bool flag)
{
    if (at == 0)
        return;
    // Computed from record 1's byte, stored into both.
    const std::int32_t v = log.value(-1, [&]() -> std::int32_t {
        return m_SetBit(byteAt(1, at), static_cast<std::int16_t>(m_GetZoneBit(zone2)), flag);
    });
    // A byte of 0 is a valid result, so a failed computation is marked by -1 instead.
    if (v >= 0)
        putBoth(log, at, v);
}

// ---- System flags.

bool CSarvelSystemSettings::Expanded() const
{
    StepLog log = qualified("Expanded");
    return log.value(false, [&] { return bitAt(1, kSystemFlags, kExpandedBit); });
}

void CSarvelSystemSettings::SetExpanded(bool expanded)
{
    StepLog log = qualified("Expanded");
    // Every step runs: a record whose byte cannot be read must not keep the
    // other record from being changed and saved.
    std::uint8_t a = log.value(std::uint8_t{0}, [&] { return byteAt(1, kSystemFlags); });
    std::uint8_t b = log.value(std::uint8_t{0}, [&] { return byteAt(2, kSystemFlags); });
    // With flags of 3 in both records, expanding gives 15 in record 1 and 7 in record 2;
    // contracting brings both back to 3.
    a = m_SetBit(a, kExpandedBit, expanded);
    b = m_SetBit(b, kExpandedBit, expanded);
    // Only record 1 is the primary unit's.
    a = m_SetBit(a, kPrimaryUnitBit, expanded);
    b = m_SetBit(b, kPrimaryUnitBit, false);
    // Only links are removed; the other per-zone settings of zones 9 to 16 stay in record 2.
    if (!expanded)
        m_ClearExpandedLinking();
    log.step([&] { put(1, kSystemFlags, a); });
    log.step([&] { put(2, kSystemFlags, b); });
    saveBoth(log);
}

bool CSarvelSystemSettings::IrRoutingEnabled() const
{
    StepLog log = qualified("IrRoutingEnabled");
    return log.value(false, [&] { return bitAt(1, kSystemFlags, kIrRoutingBit); });
}

void CSarvelSystemSettings::SetIrRoutingEnabled(bool enabled)
{
    StepLog log = qualified("IrRoutingEnabled");
    m_SetIrRoutingEnabled(enabled);
    saveBoth(log);
}

bool CSarvelSystemSettings::WholeHouseEnabled() const
{
    StepLog log = qualified("WholeHouseEnabled");
    return log.value(false, [&] { return bitAt(1, kSystemFlags, kWholeHouseBit); });
}

void CSarvelSystemSettings::SetWholeHouseEnabled(bool enabled)
{
    StepLog log = qualified("WholeHouseEnabled");
    m_SetWholeHouseEnabled(enabled);
    if (enabled) {
        // The lockouts are erased, not suspended: a later return to priority-lockout mode does not
        // restore them.
        m_ClearMonitorLockOut();
        m_SetPriorityLockout(false);
    } else {
        m_SetPriorityLockout(true);
    }
    // m_SetWholeHouseEnabled saved before the lockout bytes changed, so those need this save.
    saveBoth(log);
}

void CSarvelSystemSettings::m_SetWholeHouseEnabled(bool flag)
{
    StepLog log = qualified("m_SetWholeHouseEnabled");
    putBitBoth(log, kSystemFlags, kWholeHouseBit, flag);
    saveBoth(log);
}

void CSarvelSystemSettings::m_SetPriorityLockout(bool flag)
{
    StepLog log = qualified("m_SetPriorityLockout");
    // Both bytes are written whole, all bits set or all clear, and the caller has to save them.
    putBoth(log, kPriorityLockout1, flag ? 255 : 0);
    putBoth(log, kPriorityLockout2, flag ? 255 : 0);
}

void CSarvelSystemSettings::m_SetIrRoutingEnabled(bool flag)
{
    StepLog log = qualified("m_SetIrRoutingEnabled");
    putBitBoth(log, kSystemFlags, kIrRoutingBit, flag);
}

void CSarvelSystemSettings::m_ClearMonitorLockOut()
{
    StepLog log = qualified("m_ClearMonitorLockOut");
    // The upper bound takes in byte 85, so the administrator bits go too. Writing both records
    // covers all sixteen zones.
    for (std::int32_t at = kFirstMonitorLock; at <= kAdministrators; ++at)
        putBoth(log, at, 0);
}

void CSarvelSystemSettings::m_ClearExpandedLinking()
{
    StepLog log = qualified("m_ClearExpandedLinking");
    // The link bytes of zones 9 to 16, then the second link byte of zones 1
    // to 8, in both matrices.
    for (std::int32_t first : {29, 61})
        for (std::int32_t at = first; at < first + 16; ++at)
            putBoth(log, at, 0);
    // The step of 2 skips the odd bytes 13 to 27 and 45 to 59, which hold the links among zones 1
    // to 8 and must survive.
    for (std::int32_t first : {14, 46})
        for (std::int32_t at = first; at < first + 16; at += 2)
            putBoth(log, at, 0);
}

// ---- Places.

std::int32_t CSarvelSystemSettings::m_GetLinkStaticNdx(std::int32_t zone1, std::int32_t zone2)
{
    // Each zone1 owns two bytes of the static matrix, bytes 45 to 76: the first for partners 1 to
    // 8, the second for 9 to 16. Zones 3 and 12 give 4 + 45 + 1 = 50, and m_GetZoneBit(12) picks
    // bit 3.
    return 2 * (checkedZone(zone1) - 1) + 45 + (checkedZone(zone2) > 8 ? 1 : 0);
}

// Zones 1 and 9 both give bit 0; the record, or for links the choice of byte, tells them apart.
std::int32_t CSarvelSystemSettings::m_GetZoneBit(std::int32_t zone) { return withinUnit(zone) - 1; }

std::int32_t CSarvelSystemSettings::m_GetLinkDynNdx(std::int32_t zone1, std::int32_t zone2)
{
    // The dynamic matrix has the same layout 32 bytes earlier, in bytes 13 to 44. The mirrored
    // entry lies elsewhere: zones 3 and 12 use byte 18, zones 12 and 3 use byte 35, so both must
    // be written.
    return 2 * (checkedZone(zone1) - 1) + 13 + (checkedZone(zone2) > 8 ? 1 : 0);
}

// Zones 1 and 9 give byte 5, zones 8 and 16 byte 12, so the caller must pick the record as well.
std::int32_t CSarvelSystemSettings::m_GetGroupCodeNdx(std::int32_t zone) { return 4 + withinUnit(zone); }

std::int32_t CSarvelSystemSettings::m_GetMonitorLockNdx(std::int32_t zone) { return 76 + withinUnit(zone); }

std::int32_t CSarvelSystemSettings::m_GetSourceBit(std::int32_t source)
{
    // Without this check source 0 or 9 would yield a bit number outside 0 to 7.
    if (source < 1 || source > 8)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return source - 1;
}

// Sense 1 gives byte 87 and sense 8 byte 94; callers must have checked the range already.
std::int32_t CSarvelSystemSettings::m_GetDebounceNdx(std::int32_t sense) { return 86 + sense; }

} // namespace orvo::sarvel
