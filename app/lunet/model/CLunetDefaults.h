#pragma once
// Which keys of a four-zone wall keypad and Pirro remote carry default
// amplifier commands, and the building of those commands for a zone. The
// tables are fixed; the zone comes with every request. A built command is
// a new, unplaced default amplifier command (type 134), whose rows are
// found or written as it is made.
#include <cstdint>
#include <memory>

namespace orvo::model {
class CLunetAmpCmds;
class KvCommand;
} // namespace orvo::model

namespace orvo::lunet {

class CLunetDefaults {
public:
    // The application's amplifier vocabulary; one of its own when the
    // application holds none.
    CLunetDefaults();
    explicit CLunetDefaults(model::CLunetAmpCmds &vocabulary);
    ~CLunetDefaults();

    std::int32_t FirstDefPirroKey() const { return 4; }
    std::int32_t LastDefPirroKey() const { return 39; }
    std::int32_t GTLCommandCount(std::int16_t key) const;
    std::int32_t PirroCommandCount(std::int16_t key) const;
    // Command number 1 is a key's first default, any other its second;
    // none for a key without a default.
    std::shared_ptr<model::KvCommand> PirroCommand(std::int16_t key, std::int32_t zone, std::int16_t number);
    std::shared_ptr<model::KvCommand> GTLCommand(std::int16_t key, std::int16_t zone, std::int16_t number);

    struct Slot {
        std::int16_t key = 0;
        std::int16_t parameterCount = 0;
        std::int32_t command = 0;
        std::uint8_t parameter = 0;
    };
    struct Entry {
        Slot first;
        Slot second;
        std::int32_t count = 0; // 1 or 2
    };

private:
    const Entry *m_GetGTLNdx(std::int16_t key) const;
    const Entry *m_GetPirroNdx(std::int16_t key) const;
    std::shared_ptr<model::KvCommand> build(const Slot &slot, std::int32_t zone);

    std::unique_ptr<model::CLunetAmpCmds> m_Own;
    model::CLunetAmpCmds *m_Vocabulary = nullptr;
};

} // namespace orvo::lunet
