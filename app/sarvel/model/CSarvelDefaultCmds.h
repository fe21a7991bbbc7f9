#pragma once
// The built-in default amplifier commands of an eight-zone zone's keys: a
// source key switches the zone on and selects its source, key 13 toggles the
// power, key 15 the mute, and most Pirro keys step volume, treble, bass and
// balance or switch the zone. Used when a system is expanded: zones 9 to 16
// start with these defaults, one set of macros shared by all of them.
#include <array>
#include <cstdint>
#include <memory>

namespace orvo::model {
class KvCommand;
class kvKeyPad;
class kvZone;
} // namespace orvo::model

namespace orvo::sarvel {

class CSarvelDefaultCmds {
public:
    CSarvelDefaultCmds();

    // When zone first does not exist yet: makes it with keypad 1 and its
    // Pirro keys holding their defaults, then has zones first to last share
    // its keys. An existing zone first stops it at once.
    void MakeSureDefaultsExist(std::int32_t firstZone, std::int32_t lastZone);
    // Number of defaults (0 to 2) of Pirro key 1..55; 0 for any other key.
    std::int32_t m_PirroCmdCount(std::int32_t key) const;

private:
    struct DefaultCmd {
        bool used = false;
        std::int32_t command = 0;
        std::int32_t parameter = 0;
        std::int32_t parameterCount = 0;
    };
    struct KeyDefaults {
        DefaultCmd first;
        DefaultCmd second;
    };

    std::int32_t m_GTLCmdCount(std::int32_t key) const;
    std::shared_ptr<model::KvCommand> m_GetDefaultGTLCmd(std::int32_t key, std::int32_t zone, std::int32_t which) const;
    std::shared_ptr<model::KvCommand> m_GetDefaultPirroCmd(std::int32_t key, std::int32_t zone,
                                                           std::int32_t which) const;
    // The first (which 1) or second record of the key built for the zone.
    std::shared_ptr<model::KvCommand> buildDefault(const KeyDefaults &key, std::int32_t zone,
                                                   std::int32_t which) const;
    std::shared_ptr<model::KvCommand> m_CreateCmd(const DefaultCmd &record, std::int32_t zone) const;
    void m_GetKeypadDefaults(const std::shared_ptr<model::kvKeyPad> &keypad, std::int32_t zone);
    void m_GetZonePirroDefaults(const std::shared_ptr<model::kvZone> &zone);
    void m_InitalizeGTLEntries();
    void m_InitializePirroEntries();

    static std::int32_t countOf(const KeyDefaults &k) { return (k.first.used ? 1 : 0) + (k.second.used ? 1 : 0); }

    std::array<KeyDefaults, 20> m_GTL{};
    std::array<KeyDefaults, 55> m_Pirro{};
};

} // namespace orvo::sarvel
