#pragma once
// The system settings of an open four-zone project, read from and written
// into the bits and bytes of its two system-data records. It keeps no copy:
// every get reads the project's record buffers, every change writes them
// and saves both records at once. Nothing is reported to the caller; each
// member logs its own failure and a get then answers False or 0.
#include <cstdint>
#include <memory>

#include "app/shell/FourZoneObjects.h"

class CByteArray;

namespace orvo::lunet {

class CLunetSystemSettings : public orvo::shell::ILunetSystemSettings {
public:
    // Takes records 1 and 2 of the open project's system-data list.
    CLunetSystemSettings();

    bool ExpandedSystem() const override;
    // Link every pair of the zones in use (4, or 8 when expanded).
    void ZoneLinkAllDynamic();
    void ZoneLinkAllStatic();
    // Removes every link among the zones in use.
    void CleaAllZoneLink();
    // Expanding marks record 1 as the master's; contracting first removes
    // every link of zones 5 to 8.
    void SetExpandedSystem(bool expanded);

    // IR outputs 3, 4 and 5; 1 low, 2 medium, 3 high.
    std::int32_t IrOutIntensity(std::int32_t output) const;
    void SetIrOutIntensity(std::int32_t output, std::int32_t intensity);
    // Whole-house and priority-lockout mode are always opposites; whole-house
    // mode carries no monitor lockout.
    bool WholeHouseEnable() const;
    void SetWholeHouseEnable(bool on);
    bool IRRoutingEnable() const;
    void SetIRRoutingEnable(bool on);
    bool PriorityLockout() const;
    void SetPriorityLockout(bool on);
    // Zones 1 to 4 only; 0 to 3 keypads.
    std::int16_t KeyPadNumberPerZone(std::int16_t zone) const;
    void SetKeyPadNumberPerZone(std::int16_t zone, std::int16_t count);
    std::uint8_t ZoneGroupCode(std::int16_t zone) const;
    void SetZoneGroupCode(std::int16_t zone, std::uint8_t code);
    bool DynamicZoneLinking(std::int16_t zone1, std::int16_t zone2) const;
    void SetDynamicZoneLinking(std::int16_t zone1, std::int16_t zone2, bool linked);
    bool StaticZoneLinking(std::int16_t zone1, std::int16_t zone2) const;
    void SetStaticZoneLinking(std::int16_t zone1, std::int16_t zone2, bool linked);
    // Sources 1 to 4.
    bool MonitorLockout(std::int16_t zone, std::int16_t source) const;
    void SetMonitorLockout(std::int16_t zone, std::int16_t source, bool locked);
    void SetAdministrator(std::int16_t zone, bool on);
    bool Administrator(std::int16_t zone) const;
    // 255 always on, 0 always off, 1 to 254 timed.
    std::int32_t BackLight() const;
    void SetBackLight(std::int32_t value);
    std::uint8_t LCDContrast(std::int16_t zone, bool primary) const;
    void SetLCDContrast(std::int16_t zone, bool primary, std::uint8_t value);
    // De-bounce types 1 to 5 of senses 1 to 4.
    std::int32_t SenseDebounce(std::int32_t sense) const;
    void SetSenseDebounce(std::int32_t sense, std::int32_t type);

    // The stored byte of a de-bounce type (48 for an unknown type) and back
    // (type 3 for an unknown byte).
    static std::uint8_t DebounceValue(std::int32_t type);
    static std::int32_t DebounceType(std::uint8_t value);

private:
    CByteArray &rec(std::int32_t n) const;
    void m_SaveConfigData();
    void setFlagBoth(std::int16_t bit, bool on);
    void setByteBoth(std::int32_t byte, std::uint8_t value);
    void copyToRecord2(std::int32_t byte);
    void m_ClearMonitorLockout();
    // The record and byte of a zone's monitor-lockout byte.
    std::pair<std::int32_t, std::int32_t> lockoutByte(std::int16_t zone) const;

    bool m_AreZonesDynamicLink(std::int32_t zone1, std::int32_t zone2) const;
    bool m_AreZonesLinkStatic(std::int32_t zone1, std::int32_t zone2) const;
    void m_SetDynamicZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked);
    void m_SetStaticZoneLinking(std::int32_t zone1, std::int32_t zone2, bool linked);
    void m_SetDynMasterZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked);
    void m_SetStaticMasterZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked);
    void m_SetDynSlaveZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked);
    void m_SetStaticSlaveZoneLink(std::int32_t zone1, std::int32_t zone2, bool linked);
    void linkPair(std::int32_t a, std::int32_t b, bool linked, bool dynamic);
    void linkAll(bool dynamic);
    void m_ClearExpandedLink();
    std::int32_t zonesInUse() const;

    std::shared_ptr<CByteArray> m_Record1;
    std::shared_ptr<CByteArray> m_Record2;
};

} // namespace orvo::lunet
