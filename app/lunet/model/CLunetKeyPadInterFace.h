#pragma once
// A cursor into one zone of a four-zone project: the zone, its keypad at
// position 1, the page of the active source, the active key with its two
// macros and the active Pirro key with its macro. Selecting finds each
// object on the way and creates (and writes) any that is missing. Every
// failure is raised to the caller, named after the member that failed.
#include <cstdint>
#include <memory>

namespace orvo::model {
class kvGTL;
class kvKeyPad;
class kvMacro;
class kvPage;
class kvPirro;
class kvZone;
} // namespace orvo::model

namespace orvo::lunet {

class CLunetKeyPadInterFace {
public:
    std::shared_ptr<model::kvKeyPad> ActiveKeypadObj() const;
    std::shared_ptr<model::kvZone> ActiveZoneObj() const;
    std::int16_t ActiveZone() const;
    // Binds the cursor to the zone (created when the cursor had none) and
    // its keypad 1.
    void SetActiveZone(std::int32_t zone);
    std::int16_t ActiveSource() const { return m_ActiveSource; }
    // Selects the source's page; the active key stays the one last set.
    void SetActiveSource(std::int16_t source);
    std::shared_ptr<model::kvPage> ActivePageObj() const { return m_Page; }
    std::int16_t ActiveGTLKey() const { return m_ActiveGTLKey; }
    // Selects the key on the active page with both of its macros.
    void SetActiveGTLKey(std::int16_t key);
    std::int16_t ActivePirroKey() const { return m_ActivePirroKey; }
    // Selects the zone's Pirro entry with its macro.
    void SetActivePirroKey(std::int16_t key);
    std::shared_ptr<model::kvGTL> ActiveGTLObj() const { return m_GTL; }
    std::shared_ptr<model::kvMacro> Tier1Macro() const { return m_Tier1; }
    std::shared_ptr<model::kvMacro> Tier2Macro() const { return m_Tier2; }
    std::shared_ptr<model::kvMacro> PirroMacro() const { return m_PirroMacro; }
    std::shared_ptr<model::kvPirro> ActivePirroObj() const { return m_Pirro; }

private:
    std::shared_ptr<model::kvZone> m_Zone;
    std::shared_ptr<model::kvKeyPad> m_Keypad;
    std::shared_ptr<model::kvPage> m_Page;
    std::shared_ptr<model::kvGTL> m_GTL;
    std::shared_ptr<model::kvMacro> m_Tier1;
    std::shared_ptr<model::kvMacro> m_Tier2;
    std::shared_ptr<model::kvMacro> m_PirroMacro;
    std::shared_ptr<model::kvPirro> m_Pirro;
    std::int16_t m_ActiveSource = 0;
    std::int16_t m_ActiveGTLKey = 0;
    std::int16_t m_ActivePirroKey = 0;
};

} // namespace orvo::lunet
