#pragma once
// The per-zone editing state of an eight-zone project: for each of up to 16
// zones the keypad, source, GTL key and Pirro key being edited, resolved to
// the project's objects as each number is set (a missing object is created
// and written at once), the active zone, the zones in use (8, or 16 with a
// secondary unit), the active RS-232 input, the copy-on-write of shared
// macros and which keys of the current screen take commands. Creating it
// also checks every zone's reserved set-page-volume Pirro key.
//
// Setting the keypad does not refresh the page or the key, and setting the
// source does not refresh the key: callers set keypad, source and key again,
// in that order.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "app/shell/CSarvelBaseMenus.h"

namespace orvo::model {
class kvGTL;
class kvKeyPad;
class kvMacro;
class kvPage;
class kvPirro;
class kvRS232;
class kvZone;
} // namespace orvo::model

namespace orvo::sarvel {

// It is also the editing state that the main window's key menus read.
class CSarvelZoneInterface : public shell::ISarvelKeyZones {
public:
    static constexpr std::int32_t kMaxZones = 16;

    // Every zone in use starts on keypad 1, source 1, GTL key 3 and Pirro
    // key 6 (created where missing), RS-232 input 1, zone 1 active.
    CSarvelZoneInterface();
    ~CSarvelZoneInterface() override;
    CSarvelZoneInterface(const CSarvelZoneInterface &) = delete;
    CSarvelZoneInterface &operator=(const CSarvelZoneInterface &) = delete;

    std::int32_t ZoneCount() const;
    // True once after the creation check found a zone whose reserved key
    // holds more than its default command; reading it resets it.
    bool DoesPirroDefaultNeedsClear();
    // That zone's flag of the check (1..ZoneCount), reset by reading.
    bool ClearDefPirroSetPageVol(std::int32_t zone);
    // Give the key or entry a macro of its own (clones of the shared one's
    // commands) when its macro is shared.
    void MakePirroMacroUnique(const std::shared_ptr<model::kvPirro> &entry);
    void MakeGTLMacroUnique(const std::shared_ptr<model::kvGTL> &key);
    void MakeZonePirroMacrosUnique(const std::shared_ptr<model::kvZone> &zone);
    void MakePageMacrosUnique(const std::shared_ptr<model::kvPage> &page);
    QString CurrentZoneName() const;
    // Keeps the first 20 characters.
    void SetCurrentZoneName(const QString &name);
    std::shared_ptr<model::kvRS232> RS232Obj() const;
    // The input's macro, created when missing.
    std::shared_ptr<model::kvMacro> RS232Macro();
    std::int32_t ActiveRS232ID() const;
    void SetActiveRS232ID(std::int32_t id);
    // Back to 8 zones: zones 9 to 16 leave the project when it has them.
    void ContractSystem();
    // Up to 16 zones; the active zone is 16 afterwards.
    void ExpandSystem();
    // Whether the key may take a command of the type on the current
    // editor's screen.
    bool IsIDCmdEnabled(std::int32_t key, std::int32_t commandType) override;
    std::int32_t ActivePirroKey() const override;
    void SetActivePirroKey(std::int32_t key);
    std::int32_t ActiveGTLKey() const override;
    void SetActiveGTLKey(std::int32_t key);
    std::int32_t ActiveSource() const override;
    void SetActiveSource(std::int32_t source);
    std::int32_t ActiveKeypad() const;
    void SetActiveKeypad(std::int32_t keypad);
    std::shared_ptr<model::kvZone> ActiveZoneObj() const;
    std::int32_t ActiveZone() const override { return m_ActiveZone; }
    // Stored without a check; per-zone members fail (logged) while it lies
    // outside 1..16.
    void SetActiveZone(std::int32_t zone) { m_ActiveZone = zone; }
    std::shared_ptr<model::kvPirro> ActivePirroObj() const;
    std::shared_ptr<model::kvGTL> ActiveGTLObj() const;
    std::shared_ptr<model::kvPage> ActivePageObj() const;
    std::shared_ptr<model::kvKeyPad> ActiveKeypadObj() const;
    // The active key's tier-1 macro, created when missing.
    std::shared_ptr<model::kvMacro> GTLMacroObj();
    // The active Pirro entry's macro, created when missing.
    std::shared_ptr<model::kvMacro> PirroMacroObj();

private:
    struct Slot {
        std::shared_ptr<model::kvZone> zone;
        std::shared_ptr<model::kvKeyPad> keypad;
        std::shared_ptr<model::kvPage> page;
        std::shared_ptr<model::kvGTL> gtl;
        std::shared_ptr<model::kvPirro> pirro;
        std::int32_t keypadNumber = 0;
        std::int32_t sourceNumber = 0;
        std::int32_t gtlNumber = 0;
        std::int32_t pirroNumber = 0;
    };

    bool m_DoesMacroHaveDefSetPageVol(const std::shared_ptr<model::kvMacro> &macro) const;
    void m_CheckForSetPageVolPirro();
    // Finds or creates zone z and starts it on its first keypad, source and
    // keys.
    // Fetches or creates the zone and selects its first keys; a failure is
    // logged under the member that asked.
    void startZone(std::int32_t zone, const char *member);
    void selectFirstKeys();
    // The active zone's slot; raises for a zone outside 1..16.
    Slot &active();
    const Slot &active() const;
    Slot &slot(std::int32_t zone);

    std::array<Slot, kMaxZones> m_Slots;
    std::int32_t m_ActiveZone = 0;
    std::int32_t m_ZoneCount = 8;
    std::int32_t m_ActiveRS232ID = 0;
    std::shared_ptr<model::kvRS232> m_RS232;
    std::array<bool, kMaxZones> m_PirroDefaultFlags{};
    bool m_PirroDefaultNeedsClear = false;
};

} // namespace orvo::sarvel
