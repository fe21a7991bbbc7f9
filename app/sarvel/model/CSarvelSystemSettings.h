#pragma once
// The eight-zone system settings: the two 205-byte configuration records of
// the project's system-data list (record 1 the primary unit, zones 1 to 8;
// record 2 the secondary unit of an expanded system, zones 9 to 16). Every
// setting reads or writes bytes or bits of them in place, so the transfer and
// every other instance see a change at once, and every setter saves the
// records it changed before it returns. A system-wide setting is written
// into both records and read from record 1; a per-zone setting lives in the
// record of the zone's unit, at the zone's place within that unit.
#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/link/CSarvelTestMacro.h"
#include "app/sarvel/model/Rs232PortSettings.h"

class CByteArray;

namespace orvo {
class StepLog;
}

namespace orvo::sarvel {

class CSarvelSystemSettings {
public:
    static constexpr std::int32_t kRecordLength = 205;

    // Takes the two records of the open project and completes them with the
    // default bytes they lack (saving both when anything was added).
    CSarvelSystemSettings();
    ~CSarvelSystemSettings();
    CSarvelSystemSettings(const CSarvelSystemSettings &) = delete;
    CSarvelSystemSettings &operator=(const CSarvelSystemSettings &) = delete;

    // Paging: 0 audio, 1 audio and video (a non-zero value is 1).
    std::int32_t PageSwitchType() const;
    void SetPageSwitchType(std::int32_t type);

    // Dual tuner, carried by port 0 (com port) or 1 (expanded port).
    bool IsPortUsingDualTuner(std::int32_t port) const;
    bool DualTunerEnabled() const;
    void DisabledDualTuner();
    void EnabledDualTuner(std::int32_t port);
    std::int32_t DualTunerPort() const;
    // Output 1 or 2: the source input 0..7 it feeds. The let raises
    // Overflow for a value outside 0..255, before anything is written.
    std::int32_t DualTunerOrvoInput(std::int32_t output) const;
    void SetDualTunerOrvoInput(std::int32_t output, std::int32_t source);

    // Seconds; 0 while the page lasts as long as its control input.
    std::uint8_t PagingDuration() const;
    void SetPagingDuration(std::uint8_t seconds);

    // 1 fixed, 0 variable pre-amp volume.
    std::int32_t PreAmpVolSettings(std::int32_t zone) const;
    void SetPreAmpVolSettings(std::int32_t zone, std::int32_t fixed);

    // Every pair of zones 1 to 8 (1 to 16 when expanded).
    void ClearAllZoneLink();
    void LinkAllStatic();
    void LinkAllDynamic();

    // Port 0 the com port, any other number the expanded port.
    Rs232PortSettings Rs232Settings(std::int32_t port) const;
    // Router port 1..8 of the port; all zeros (and no write) outside.
    Rs232PortSettings RouterRs232Settings(std::int32_t port, std::int32_t routerPort) const;
    void SetRouterRs232Settings(std::int32_t port, std::int32_t routerPort, const Rs232PortSettings &settings);
    // Whether the port feeds the RS-232 router.
    bool UsesExpandedPort(std::int32_t port) const;
    void SetUsesExpandedPort(std::int32_t port, bool uses);
    // 1..8, or 0 for none; the let takes 0..8 only.
    std::int32_t DefaultRouterPort(std::int32_t port) const;
    void SetDefaultRouterPort(std::int32_t port, std::int32_t routerPort);
    // Port 0 or 1 (another number writes nothing, yet both records are
    // saved).
    void SetRs232Settings(std::int32_t port, const Rs232PortSettings &settings);

    bool ZoneIRLoopBack(std::int32_t zone) const;
    void SetZoneIRLoopBack(std::int32_t zone, bool enabled);

    // Paging on or off; switching it on also sets the control input to 6
    // and the audio source to 7, switching it off clears every paging byte
    // but the duration.
    bool PagingEnabled() const;
    void SetPagingEnabled(bool enabled);
    // Control input 0..7, or 8..15 for the inputs coded with the control-type
    // bit.
    std::int32_t PagingSenseSource() const;
    void SetPagingSenseSource(std::int32_t source);
    // Zone 1..16: 0 no paging, 1 page when on, 3 mute audio, 5 page always.
    std::int32_t ZonePageSetup(std::int32_t zone) const;
    void SetZonePageSetup(std::int32_t zone, std::int32_t action);
    // 0..7 a source, 8 the music server, 255 mute only.
    std::int32_t PagingAudioSource() const;
    void SetPagingAudioSource(std::int32_t source);

    // Sense 1..8; any other sense reads 0 and writes nothing.
    std::int32_t SenseDebounce(std::int32_t sense) const;
    void SetSenseDebounce(std::int32_t sense, std::int32_t debounce);
    // 255 always on, 0 always off, 1..10 seconds.
    std::int32_t BackLight() const;
    void SetBackLight(std::int32_t backLight);
    bool Administrator(std::int32_t zone) const;
    void SetAdministrator(std::int32_t zone, bool administrator);
    // Source 1..8 locked out of the zone.
    bool MonitorLockout(std::int32_t zone, std::int32_t source) const;
    void SetMonitorLockout(std::int32_t zone, std::int32_t source, bool locked);

    // Zone links, kept both ways in identical matrices of both records. A
    // pair is linked one way or the other: setting one kind writes the
    // other kind with the opposite value.
    bool LinkDynamic(std::int32_t zone1, std::int32_t zone2) const;
    void ClearZoneLinking(std::int32_t zone1, std::int32_t zone2);
    void SetLinkDynamic(std::int32_t zone1, std::int32_t zone2, bool linked);
    bool LinkStatic(std::int32_t zone1, std::int32_t zone2) const;
    void SetLinkStatic(std::int32_t zone1, std::int32_t zone2, bool linked);
    // The zone's Pirro group code.
    std::uint8_t GroupCode(std::int32_t zone) const;
    void SetGroupCode(std::int32_t zone, std::uint8_t code);

    // Unit 1 the primary unit, any other number the secondary unit.
    bool MusicServerEnabled(std::int32_t unit) const;
    void SetMusicServerEnabled(std::int32_t unit, bool enabled);
    // Contracting also removes every link of zones 9 to 16.
    bool Expanded() const;
    void SetExpanded(bool expanded);
    bool IrRoutingEnabled() const;
    void SetIrRoutingEnabled(bool enabled);
    // Whole-house mode (clears every monitor lockout and administrator zone)
    // or, when false, priority-lockout mode.
    bool WholeHouseEnabled() const;
    void SetWholeHouseEnabled(bool enabled);

    // The settings as the macro test reads them.
    const ISarvelTestSettings &TestSettings() const;

    // The bytes of a new record, numbered from 1 (element 0 is byte 1).
    static ByteArray DefaultRecord();

private:
    class TestView;

    ByteArray m_GetDefaultData() const { return DefaultRecord(); }
    static std::uint8_t m_SetBit(std::uint8_t value, std::int16_t bit, bool flag);
    bool m_SaveData(std::int32_t record) const;

    // Port blocks.
    Rs232PortSettings m_GetPortASettings() const;
    Rs232PortSettings m_GetPortBSettings() const;
    void m_SetPortASettings(StepLog &log, const Rs232PortSettings &settings);
    void m_SetPortBSettings(StepLog &log, const Rs232PortSettings &settings);
    void writePort(StepLog &log, std::int32_t at, const Rs232PortSettings &settings);
    std::int32_t m_GetDualTunerPort(bool &enabled) const;
    void m_SetDualTunerPortSettings(std::int32_t port);

    // Paging.
    void m_SetPagingCtrlType(std::int32_t type);
    void m_SetPagingSenseSource(std::int32_t source);
    void m_SetPagingAudioSource(std::int32_t source);
    void m_ClearPageSettings();
    static std::int32_t m_GetPageZoneNdx(std::int32_t zone);

    // Links, lockouts and flags.
    static std::int32_t m_GetLinkStaticNdx(std::int32_t zone1, std::int32_t zone2);
    static std::int32_t m_GetZoneBit(std::int32_t zone);
    static std::int32_t m_GetLinkDynNdx(std::int32_t zone1, std::int32_t zone2);
    static std::int32_t m_GetGroupCodeNdx(std::int32_t zone);
    static std::int32_t m_GetMonitorLockNdx(std::int32_t zone);
    static std::int32_t m_GetSourceBit(std::int32_t source);
    static std::int32_t m_GetDebounceNdx(std::int32_t sense);
    void m_SetDynamicLinking(std::int32_t zone1, std::int32_t zone2, bool flag);
    void m_SetStaticLinking(std::int32_t zone1, std::int32_t zone2, bool flag);
    void m_SetWholeHouseEnabled(bool flag);
    void m_SetPriorityLockout(bool flag);
    void m_SetIrRoutingEnabled(bool flag);
    void m_ClearMonitorLockOut();
    void m_ClearExpandedLinking();
    void setLinkBit(StepLog &log, std::int32_t at, std::int32_t zone2, bool flag);
    // Links every pair (dynamically or statically) or, without link, clears
    // every pair.
    void linkAll(const char *member, bool link, bool dynamic);

    // Byte access; each raises on failure (no record, a value outside a
    // byte, a bit number outside 0..7).
    CByteArray &record(std::int32_t n) const;
    std::uint8_t byteAt(std::int32_t n, std::int32_t position) const;
    void put(std::int32_t n, std::int32_t position, std::int32_t value);
    bool bitAt(std::int32_t n, std::int32_t position, std::int32_t bit) const;
    // The bit updated in the record's own byte.
    void putBit(std::int32_t n, std::int32_t position, std::int32_t bit, bool flag);
    // Record 1 for unit 1 (zones 1 to 8), record 2 otherwise.
    static std::int32_t recordOfZone(std::int32_t zone) { return zone < 9 ? 1 : 2; }
    // Each write of both records and each save is a step of its own.
    void putBoth(StepLog &log, std::int32_t position, std::int32_t value);
    void putBitBoth(StepLog &log, std::int32_t position, std::int32_t bit, bool flag);
    void saveBoth(StepLog &log) const;

    std::shared_ptr<CByteArray> m_Record1;
    std::shared_ptr<CByteArray> m_Record2;
    std::unique_ptr<TestView> m_TestView;
};

} // namespace orvo::sarvel
