/*
 * Reads and changes the system settings of a project, which live as bit and byte fields in two
 * records, one per four-zone unit. Setters edit the records in memory through rec() and then call
 * m_SaveConfigData, which saves both. Fields that belong to a single zone sit in the record of
 * that zone's unit, while system-wide fields are mostly mirrored in both and read back from record
 * 1. Zone links are written to record 1 under the zone numbers given and to record 2 under the
 * partner numbers. Public members run inside a trap, so a bad zone or an absent record ends in the
 * getter's fallback value or an abandoned edit.
 */
#include "app/lunet/model/CLunetSystemSettings.h"

#include <QString>

#include "app/foundation/CByteArray.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"
#include "app/lunet/model/LunetSystemRecord.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"

namespace orvo::lunet {

using namespace record;

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CLunetSystemSettings";
constexpr const char *kLinkModule = "OrvoTovrin.CLunetSystemSettings";
// The prefix and the name are joined as adjacent string literals, so the argument must be a
// literal and not a variable.
#define SETTINGS_PROC(name) "TovrinPelvanLunet.CLunetSystemSettings." name
#define LINK_PROC(name) "OrvoTovrin.CLunetSystemSettings." name

// Zones beyond the two units have no bytes in the records; touching any
// other byte for them would change another field.
void checkZone(std::int32_t zone)
{
    if (!ValidZone(zone))
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("No such zone: %1").arg(zone));
}

// Callers run this before they write. A value of 4 is binary 100 and needs a third bit, which does
// not fit in a pair that shares its byte with other pairs.
void checkPair(std::int32_t value)
{
    if (value < 0 || value > 3)
        orvo::raise(orvo::err::InvalidCall, QStringLiteral("A 2-bit value must be 0 to 3: %1").arg(value));
}

// Bit offsets of the 2-bit fields; -1 where there is none.
std::int16_t keypadPairOffset(std::int32_t zone) { return zone >= 1 && zone <= 4 ? static_cast<std::int16_t>((zone - 1) * 2) : -1; }
// Outputs 3, 4 and 5 map to offsets 0, 2 and 4. Any other output gives -1, which callers must test
// before using the offset.
std::int16_t irPairOffset(std::int32_t output)
{
    return output >= 3 && output <= 5 ? static_cast<std::int16_t>((output - 3) * 2) : -1;
}

// Returns the changed byte and stores nothing, so the caller has to write the result back to the
// record.
std::uint8_t withBit(std::uint8_t value, std::int16_t bit, bool on)
{
    return on ? MBits::SetBit(value, bit) : MBits::ClearBit(value, bit);
}

struct Debounce {
    std::int32_t type;
    std::uint8_t value;
};
// Pairs each debounce type with the byte stored for it. DebounceValue and DebounceType search the
// same table in opposite directions, so types and values must both stay unique for a setting to
// read back as it was written.
constexpr Debounce kDebounce[] = {{1, 5}, {2, 16}, {3, 48}, {4, 80}, {5, 127}};

} // namespace

// Both records are fetched once and kept. An empty one is accepted here and only raises when rec()
// is asked for it. There is no trap around this body, unlike the public members.
CLunetSystemSettings::CLunetSystemSettings()
{
    auto &list = model::Project().SystemDataList();
    m_Record1 = list.SystemData(1);
    m_Record2 = list.SystemData(2);
}

// Any number other than 1 selects record 2. The reference is writable even though the method is
// const, so setters edit the record in place. The raise on an empty record is meant to be caught
// by the trap of the calling member.
CByteArray &CLunetSystemSettings::rec(std::int32_t n) const
{
    const auto &r = n == 1 ? m_Record1 : m_Record2;
    if (!r)
        orvo::raise(orvo::err::ObjectNotSet);
    return *r;
}

void CLunetSystemSettings::m_SaveConfigData()
{
    // Both records, whatever changed; each save logs its own failure.
    orvo::trapped(kModule, SETTINGS_PROC("m_SaveConfigData"), [] {
        auto &list = model::Project().SystemDataList();
        list.Save(1);
        list.Save(2);
    });
}

// Each record's flag byte is read, changed and written on its own. The byte must not be copied
// from one record to the other, because the master bit in it differs between the two.
void CLunetSystemSettings::setFlagBoth(std::int16_t bit, bool on)
{
    for (std::int32_t n : {1, 2})
        rec(n).SetItem(kFlags, withBit(rec(n).Item(kFlags), bit, on));
}

void CLunetSystemSettings::setByteBoth(std::int32_t byte, std::uint8_t value)
{
    rec(1).SetItem(byte, value);
    rec(2).SetItem(byte, value);
}

// Replaces the whole byte in record 2, so it suits only bytes that are meant to be identical in
// both records. It must run after record 1 has been changed.
void CLunetSystemSettings::copyToRecord2(std::int32_t byte) { rec(2).SetItem(byte, rec(1).Item(byte)); }

std::uint8_t CLunetSystemSettings::DebounceValue(std::int32_t type)
{
    for (const Debounce &d : kDebounce)
        if (d.type == type)
            return d.value;
    // An unknown type is stored as 48, the value of type 3. DebounceType falls back to type 3 in
    // the same way, so a stored byte of 20, which is not in the table, reads as type 3.
    return 48;
}

std::int32_t CLunetSystemSettings::DebounceType(std::uint8_t value)
{
    for (const Debounce &d : kDebounce)
        if (d.value == value)
            return d.type;
    return 3;
}

// ExpandedSystem falls back to false when record 1 can't be read, so the link loops then cover
// only the first unit's zones.
std::int32_t CLunetSystemSettings::zonesInUse() const { return ExpandedSystem() ? kLastZone : kZonesPerUnit; }

// ---- Expanded system and mode of operation

bool CLunetSystemSettings::ExpandedSystem() const
{
    return orvo::trapped(kModule, SETTINGS_PROC("ExpandedSystem"), false,
                         [&] { return MBits::IsBitSet(rec(1).Item(kFlags), kExpandedBit) != 0; });
}

void CLunetSystemSettings::SetExpandedSystem(bool expanded)
{
    // Expanding gives the two records their different master bits after the shared flag is set.
    // Contracting removes links that involve zones of the second unit before the flag goes, and
    // leaves the master bits as they are. One save at the end covers all of it.
    orvo::trapped(kModule, SETTINGS_PROC("ExpandedSystem"), [&] {
        if (expanded) {
            setFlagBoth(kExpandedBit, true);
            // m_SetMasterSlave: record 1 is the master's.
            rec(1).SetItem(kFlags, MBits::SetBit(rec(1).Item(kFlags), kMasterBit));
            rec(2).SetItem(kFlags, MBits::ClearBit(rec(2).Item(kFlags), kMasterBit));
        } else {
            m_ClearExpandedLink();
            setFlagBoth(kExpandedBit, false);
        }
        m_SaveConfigData();
    });
}

bool CLunetSystemSettings::WholeHouseEnable() const
{
    return orvo::trapped(kModule, SETTINGS_PROC("WholeHouseEnable"), false,
                         [&] { return MBits::IsBitSet(rec(1).Item(kFlags), kWholeHouseBit) != 0; });
}

void CLunetSystemSettings::SetWholeHouseEnable(bool on)
{
    // Whole-house mode and priority lockout are kept as opposites: turning one on turns the other
    // off, and turning it off turns the other on. SetPriorityLockout keeps the same rule from its
    // side, so a change to either setter needs the matching change in the other.
    orvo::trapped(kModule, SETTINGS_PROC("WholeHouseEnable"), [&] {
        setFlagBoth(kWholeHouseBit, on);
        if (on) {
            m_ClearMonitorLockout();
            setByteBoth(kPriorityLockout, 0);
        } else {
            setByteBoth(kPriorityLockout, kLockoutOn);
        }
        m_SaveConfigData();
    });
}

bool CLunetSystemSettings::PriorityLockout() const
{
    // Only the exact value kLockoutOn counts as on; any other byte reads as off.
    return orvo::trapped(kModule, SETTINGS_PROC("PriorityLockout"), false,
                         [&] { return rec(1).Item(kPriorityLockout) == kLockoutOn; });
}

void CLunetSystemSettings::SetPriorityLockout(bool on)
{
    orvo::trapped(kModule, SETTINGS_PROC("PriorityLockout"), [&] {
        setByteBoth(kPriorityLockout, on ? kLockoutOn : 0);
        setFlagBoth(kWholeHouseBit, !on);
        if (!on)
            m_ClearMonitorLockout();
        m_SaveConfigData();
    });
}

// Zeroes whole bytes in both records. The administrator bit shares these bytes with the source
// bits, so it is cleared as well. Saving is left to the caller.
void CLunetSystemSettings::m_ClearMonitorLockout()
{
    for (std::int32_t b = kFirstMonitorLockout; b <= kLastMonitorLockout; ++b)
        setByteBoth(b, 0);
}

bool CLunetSystemSettings::IRRoutingEnable() const
{
    return orvo::trapped(kModule, SETTINGS_PROC("IRRoutingEnable"), false,
                         [&] { return MBits::IsBitSet(rec(1).Item(kFlags), kIrRoutingBit) != 0; });
}

void CLunetSystemSettings::SetIRRoutingEnable(bool on)
{
    orvo::trapped(kModule, SETTINGS_PROC("IRRoutingEnable"), [&] {
        setFlagBoth(kIrRoutingBit, on);
        m_SaveConfigData();
    });
}

// ---- Per-zone fields

std::int16_t CLunetSystemSettings::KeyPadNumberPerZone(std::int16_t zone) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("KeyPadNumberPerZone"), std::int16_t{0}, [&] {
        // Zone 3 gives offset (3 - 1) * 2 = 4, and four zones fill the byte. Zones outside 1 to 4
        // have no pair here and read as 0.
        const std::int16_t at = keypadPairOffset(zone);
        return at < 0 ? std::int16_t{0} : MBits::GetBytePairValue(rec(1).Item(kKeypadsPerZone), at);
    });
}

void CLunetSystemSettings::SetKeyPadNumberPerZone(std::int16_t zone, std::int16_t count)
{
    orvo::trapped(kModule, SETTINGS_PROC("KeyPadNumberPerZone"), [&] {
        checkPair(count);
        // m_SetKeyPadsPerZone: record 1 only; record 2 keeps its own byte.
        const std::int16_t at = keypadPairOffset(zone);
        if (at >= 0) {
            rec(1).SetItem(kKeypadsPerZone, MBits::SetBytePairValue(rec(1).Item(kKeypadsPerZone), at, count));
            m_SaveConfigData();
        }
        m_SaveConfigData();
    });
}

std::uint8_t CLunetSystemSettings::ZoneGroupCode(std::int16_t zone) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("ZoneGroupCode"), std::uint8_t{0}, [&] {
        checkZone(zone);
        // The record is chosen by the zone's unit and the byte by its place within that unit. The
        // - 1 is there because unit zones count from 1, so the first lands on kFirstGroupCode
        // itself.
        return rec(RecordOfZone(zone)).Item(kFirstGroupCode + UnitZone(zone) - 1);
    });
}

void CLunetSystemSettings::SetZoneGroupCode(std::int16_t zone, std::uint8_t code)
{
    orvo::trapped(kModule, SETTINGS_PROC("ZoneGroupCode"), [&] {
        checkZone(zone);
        rec(RecordOfZone(zone)).SetItem(kFirstGroupCode + UnitZone(zone) - 1, code);
        m_SaveConfigData();
    });
}

// Finds the record number and byte that hold a zone's lockout bits and its administrator bit. It
// raises for an invalid zone, so callers use it inside their trap and before any write.
std::pair<std::int32_t, std::int32_t> CLunetSystemSettings::lockoutByte(std::int16_t zone) const
{
    checkZone(zone);
    return {RecordOfZone(zone), kFirstMonitorLockout + UnitZone(zone) - 1};
}

bool CLunetSystemSettings::MonitorLockout(std::int16_t zone, std::int16_t source) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("MonitorLockout"), false, [&] {
        const auto [n, byte] = lockoutByte(zone);
        if (source < 1 || source > 4)
            return false;
        // Sources 1 to 4 use bits 0 to 3, so source 3 is tested at bit 2.
        return MBits::IsBitSet(rec(n).Item(byte), static_cast<std::int16_t>(source - 1)) != 0;
    });
}

void CLunetSystemSettings::SetMonitorLockout(std::int16_t zone, std::int16_t source, bool locked)
{
    orvo::trapped(kModule, SETTINGS_PROC("MonitorLockout"), [&] {
        const auto [n, byte] = lockoutByte(zone);
        if (source >= 1 && source <= 4)
            rec(n).SetItem(byte, withBit(rec(n).Item(byte), static_cast<std::int16_t>(source - 1), locked));
        m_SaveConfigData();
    });
}

void CLunetSystemSettings::SetAdministrator(std::int16_t zone, bool on)
{
    orvo::trapped(kModule, SETTINGS_PROC("Administrator"), [&] {
        const auto [n, byte] = lockoutByte(zone);
        // Only the one bit changes; the source lockouts in the same byte keep their values.
        rec(n).SetItem(byte, withBit(rec(n).Item(byte), kAdministratorBit, on));
        m_SaveConfigData();
    });
}

bool CLunetSystemSettings::Administrator(std::int16_t zone) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("Administrator"), false, [&] {
        const auto [n, byte] = lockoutByte(zone);
        return MBits::IsBitSet(rec(n).Item(byte), kAdministratorBit) != 0;
    });
}

std::int32_t CLunetSystemSettings::BackLight() const
{
    return orvo::trapped(kModule, SETTINGS_PROC("BackLight"), std::int32_t{0},
                         [&] { return static_cast<std::int32_t>(rec(1).Item(kBackLight)); });
}

void CLunetSystemSettings::SetBackLight(std::int32_t value)
{
    orvo::trapped(kModule, SETTINGS_PROC("BackLight"), [&] {
        // The range is checked before the cast because the cast to a byte would wrap: 256 would be
        // stored as 0.
        if (value < 0 || value > 255)
            orvo::raise(orvo::err::Overflow);
        setByteBoth(kBackLight, static_cast<std::uint8_t>(value));
        m_SaveConfigData();
    });
}

namespace {
// m_GetZoneLCDContrastNdx: 0 where the zone has no byte.
std::int32_t contrastByte(std::int32_t zone, bool primary)
{
    checkZone(zone);
    const std::int32_t at =
        (primary ? kFirstPrimaryContrast : kFirstSecondaryContrast) + UnitZone(zone) - 1;
    // The upper limit matters for secondary contrast, whose index may run past the last contrast
    // byte. The result 0 means "no byte", so LCDContrast then returns 0 and SetLCDContrast leaves
    // without writing or saving.
    return at >= kFirstPrimaryContrast && at <= kLastContrast ? at : 0;
}
} // namespace

std::uint8_t CLunetSystemSettings::LCDContrast(std::int16_t zone, bool primary) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("LCDContrast"), std::uint8_t{0}, [&] {
        const std::int32_t at = contrastByte(zone, primary);
        return at ? rec(RecordOfZone(zone)).Item(at) : std::uint8_t{0};
    });
}

void CLunetSystemSettings::SetLCDContrast(std::int16_t zone, bool primary, std::uint8_t value)
{
    orvo::trapped(kModule, SETTINGS_PROC("LCDContrast"), [&] {
        const std::int32_t at = contrastByte(zone, primary);
        if (!at)
            return;
        rec(RecordOfZone(zone)).SetItem(at, value);
        m_SaveConfigData();
    });
}

namespace {
// m_GetSenseDeBounceIndex: 0 for a sense without a byte.
std::int32_t debounceByte(std::int32_t sense)
{
    const std::int32_t at = kFirstDebounce + sense - 1;
    return sense >= 1 && at <= kLastDebounce ? at : 0;
}
} // namespace

std::int32_t CLunetSystemSettings::SenseDebounce(std::int32_t sense) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("SenseDeBounce"), std::int32_t{0}, [&] {
        const std::int32_t at = debounceByte(sense);
        // Listed types start at 1, so a result of 0 can only mean that the sense has no byte or
        // that the read failed.
        return at ? DebounceType(rec(1).Item(at)) : 0;
    });
}

void CLunetSystemSettings::SetSenseDebounce(std::int32_t sense, std::int32_t type)
{
    orvo::trapped(kModule, SETTINGS_PROC("SenseDeBounce"), [&] {
        const std::int32_t at = debounceByte(sense);
        if (!at)
            return;
        // The type is turned into its stored value first, then the finished byte is mirrored.
        // SenseDebounce reads record 1 alone and relies on that order.
        rec(1).SetItem(at, DebounceValue(type));
        copyToRecord2(at);
        m_SaveConfigData();
    });
}

std::int32_t CLunetSystemSettings::IrOutIntensity(std::int32_t output) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("IrOutIntensity"), std::int32_t{0}, [&] {
        const std::int16_t at = irPairOffset(output);
        return at < 0 ? 0 : static_cast<std::int32_t>(MBits::GetBytePairValue(rec(1).Item(kIrIntensity), at));
    });
}

void CLunetSystemSettings::SetIrOutIntensity(std::int32_t output, std::int32_t intensity)
{
    orvo::trapped(kModule, SETTINGS_PROC("IrOutIntensity"), [&] {
        const std::int16_t at = irPairOffset(output);
        // The output is tested before the intensity, so an output without a field is ignored
        // quietly even when the intensity is out of range.
        if (at < 0)
            return;
        checkPair(intensity);
        rec(1).SetItem(kIrIntensity, MBits::SetBytePairValue(rec(1).Item(kIrIntensity), at,
                                                             static_cast<std::int16_t>(intensity)));
        // The copy carries the pairs of the other outputs too, so record 2 ends up with record 1's
        // whole intensity byte.
        copyToRecord2(kIrIntensity);
        m_SaveConfigData();
    });
}

// ---- Zone links

bool CLunetSystemSettings::m_AreZonesDynamicLink(std::int32_t zone1, std::int32_t zone2) const
{
    // Each zone has a link byte with one bit per other zone: a link from zone 2 to zone 5 is bit 4
    // in the byte of zone 2. Record 1 alone is asked, since linkPair writes the same link to both
    // records.
    return MBits::IsBitSet(rec(1).Item(DynamicLinkByte(zone1)), static_cast<std::int16_t>(zone2 - 1)) != 0;
}

bool CLunetSystemSettings::m_AreZonesLinkStatic(std::int32_t zone1, std::int32_t zone2) const
{
    return MBits::IsBitSet(rec(1).Item(StaticLinkByte(zone1)), static_cast<std::int16_t>(zone2 - 1)) != 0;
}

namespace {
void setLinkBit(CByteArray &r, std::int32_t byte, std::int32_t zone, bool linked)
{
    r.SetItem(byte, withBit(r.Item(byte), static_cast<std::int16_t>(zone - 1), linked));
}
} // namespace

void CLunetSystemSettings::m_SetDynMasterZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    // This trap name also appears in m_SetDynamicZoneLink; only the module prefix tells the two
    // apart in a trapped failure.
    orvo::trapped(kModule, SETTINGS_PROC("m_SetDynamicZoneLink"),
                  [&] { setLinkBit(rec(1), DynamicLinkByte(zone1), zone2, linked); });
}

void CLunetSystemSettings::m_SetDynSlaveZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    orvo::trapped(kModule, SETTINGS_PROC("m_SetDynSlaveZoneLink"),
                  [&] { setLinkBit(rec(2), DynamicLinkByte(zone1), zone2, linked); });
}

void CLunetSystemSettings::m_SetStaticMasterZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    orvo::trapped(kLinkModule, LINK_PROC("m_SetStaticMasterZoneLink"),
                  [&] { setLinkBit(rec(1), StaticLinkByte(zone1), zone2, linked); });
}

void CLunetSystemSettings::m_SetStaticSlaveZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked)
{
    orvo::trapped(kLinkModule, LINK_PROC("m_SetStaticSlaveZoneLink"),
                  [&] { setLinkBit(rec(2), StaticLinkByte(zone1), zone2, linked); });
}

// Writes a link in both directions, so testing a pair in either order gives the same answer.
// Linking also clears the other kind for that pair, while unlinking touches only the kind named.
// Linking 1 and 2 dynamically sets 1-2 and 2-1 in record 1 and the partner pair in record 2, then
// clears the four static bits. Nothing is saved here, so that callers can change many pairs before
// one save.
void CLunetSystemSettings::linkPair(std::int32_t a, std::int32_t b, bool linked, bool dynamic)
{
    const std::int32_t sa = PartnerZone(a), sb = PartnerZone(b);
    auto setKind = [&](bool dyn, bool on) {
        if (dyn) {
            m_SetDynMasterZoneLink(a, b, on);
            m_SetDynMasterZoneLink(b, a, on);
            m_SetDynSlaveZoneLink(sa, sb, on);
            m_SetDynSlaveZoneLink(sb, sa, on);
        } else {
            m_SetStaticMasterZoneLink(a, b, on);
            m_SetStaticMasterZoneLink(b, a, on);
            m_SetStaticSlaveZoneLink(sa, sb, on);
            m_SetStaticSlaveZoneLink(sb, sa, on);
        }
    };
    setKind(dynamic, linked);
    // A pair is linked in one kind only.
    if (linked)
        setKind(!dynamic, false);
}

void CLunetSystemSettings::m_SetDynamicZoneLink(std::int32_t a, std::int32_t b, bool linked)
{
    orvo::trapped(kLinkModule, LINK_PROC("m_SetDynamicZoneLink"), [&] { linkPair(a, b, linked, true); });
}

void CLunetSystemSettings::m_SetStaticZoneLinking(std::int32_t a, std::int32_t b, bool linked)
{
    orvo::trapped(kLinkModule, LINK_PROC("m_SetStaticZoneLinking"), [&] { linkPair(a, b, linked, false); });
}

bool CLunetSystemSettings::DynamicZoneLinking(std::int16_t zone1, std::int16_t zone2) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("DynamicZoneLinking"), false, [&] {
        checkZone(zone1);
        checkZone(zone2);
        return m_AreZonesDynamicLink(zone1, zone2);
    });
}

void CLunetSystemSettings::SetDynamicZoneLinking(std::int16_t zone1, std::int16_t zone2, bool linked)
{
    orvo::trapped(kModule, SETTINGS_PROC("DynamicZoneLinking"), [&] {
        checkZone(zone1);
        checkZone(zone2);
        m_SetDynamicZoneLink(zone1, zone2, linked);
        m_SaveConfigData();
    });
}

bool CLunetSystemSettings::StaticZoneLinking(std::int16_t zone1, std::int16_t zone2) const
{
    return orvo::trapped(kModule, SETTINGS_PROC("StaticZoneLinking"), false, [&] {
        checkZone(zone1);
        checkZone(zone2);
        return m_AreZonesLinkStatic(zone1, zone2);
    });
}

void CLunetSystemSettings::SetStaticZoneLinking(std::int16_t zone1, std::int16_t zone2, bool linked)
{
    orvo::trapped(kModule, SETTINGS_PROC("StaticZoneLinking"), [&] {
        checkZone(zone1);
        checkZone(zone2);
        m_SetStaticZoneLinking(zone1, zone2, linked);
        m_SaveConfigData();
    });
}

void CLunetSystemSettings::linkAll(bool dynamic)
{
    const std::int32_t n = zonesInUse();
    // Since linkPair handles both directions, each pair is visited once with z1 below z2, and a
    // zone is never linked to itself. Four zones give six pairs: 1-2, 1-3, 1-4, 2-3, 2-4 and 3-4.
    for (std::int32_t z1 = 1; z1 < n; ++z1)
        for (std::int32_t z2 = z1 + 1; z2 <= n; ++z2) {
            if (dynamic)
                m_SetDynamicZoneLink(z1, z2, true);
            else
                m_SetStaticZoneLinking(z1, z2, true);
        }
    m_SaveConfigData();
}

void CLunetSystemSettings::ZoneLinkAllDynamic()
{
    orvo::trapped("CLunetSystemSettings", "ZoneLinkAllDynamic", [&] { linkAll(true); });
}

void CLunetSystemSettings::ZoneLinkAllStatic()
{
    orvo::trapped("CLunetSystemSettings", "ZoneLinkAllStatic", [&] { linkAll(false); });
}

void CLunetSystemSettings::CleaAllZoneLink()
{
    orvo::trapped("CLunetSystemSettings", "CleaAllZoneLink", [&] {
        const std::int32_t n = zonesInUse();
        for (std::int32_t z1 = 1; z1 < n; ++z1)
            for (std::int32_t z2 = z1 + 1; z2 <= n; ++z2) {
                // Unlinking clears only the kind it is given, so the kind in force has to be found
                // first. One branch per pair is enough because linkPair keeps a pair to one kind.
                if (m_AreZonesDynamicLink(z1, z2))
                    m_SetDynamicZoneLink(z1, z2, false);
                else if (m_AreZonesLinkStatic(z1, z2))
                    m_SetStaticZoneLinking(z1, z2, false);
            }
        m_SaveConfigData();
    });
}

void CLunetSystemSettings::m_ClearExpandedLink()
{
    orvo::trapped(kLinkModule, LINK_PROC("m_ClearExpandedLink"), [&] {
        // The bounds are fixed and do not depend on the expanded flag. They reach the pairs with
        // at least one zone from 5 up; links among zones 1 to 4 are kept. Zone 8 needs no turn as
        // z1 because pairs such as 5-8 already clear both directions. A pair like 5-6 comes round
        // again as 6-5, but by then its bits are clear and nothing happens. SetExpandedSystem does
        // the saving.
        for (std::int32_t z1 = 1; z1 <= 7; ++z1)
            for (std::int32_t z2 = 5; z2 <= kLastZone; ++z2) {
                if (z2 == z1)
                    continue;
                if (m_AreZonesDynamicLink(z1, z2))
                    m_SetDynamicZoneLink(z1, z2, false);
                else if (m_AreZonesLinkStatic(z1, z2))
                    m_SetStaticZoneLinking(z1, z2, false);
            }
    });
}

} // namespace orvo::lunet
