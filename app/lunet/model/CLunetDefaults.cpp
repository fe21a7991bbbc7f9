/*
 * Looks a key up in one of two constant tables and turns the entry found into a new amplifier
 * command for a zone. The count methods give 0, 1 or 2 commands for a key; GTLCommand and
 * PirroCommand choose a slot and pass it to build. build works through the vocabulary object,
 * setting its command, zone and sometimes its parameter before reading the record back, so every
 * build changes that object's state.
 */
#include "app/lunet/model/CLunetDefaults.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/AmpCommandNumbers.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/KvCommand.h"
#include "app/shell/MOrvoGlobals.h"

namespace orvo::lunet {

namespace {

constexpr const char *kModule = "OrvoTovrin.CLunetDefaults";
constexpr std::int32_t kDefaultAmplifierType = 134;

using Slot = CLunetDefaults::Slot;
using Entry = CLunetDefaults::Entry;

using namespace orvo::model::amp;

// A parameterCount of 0 makes build leave the parameter alone; the final 1 says that only the
// first slot is filled.
constexpr Entry one(std::int16_t key, std::int32_t command) { return {{key, 0, command, 0}, {}, 1}; }
constexpr Entry oneWith(std::int16_t key, std::int32_t command, std::uint8_t value)
{
    // The count, not the value, marks a parameter as present, so the 0 in oneWith(29, Mute, 0) is
    // still passed on.
    return {{key, 1, command, value}, {}, 1};
}
// Power on, then the source.
constexpr Entry powerAndSource(std::int16_t key, std::uint8_t source)
{
    // powerAndSource(3, 3) gives key 3 two commands, Pwr with 1 and then SelectSource with 3.
    return {{key, 1, Pwr, 1}, {key, 1, SelectSource, source}, 2};
}

constexpr Entry kGTL[] = {powerAndSource(1, 1), powerAndSource(2, 2), powerAndSource(3, 3),
                          powerAndSource(4, 4), one(10, ToggleMute),  one(16, TogglePwr)};

// Keys run from 4 to 39, the bounds FirstDefPirroKey and LastDefPirroKey report. An entry outside
// them would be missed by callers that walk that range.
constexpr Entry kPirro[] = {
    one(4, AdjustDone),    powerAndSource(6, 1),  powerAndSource(7, 2), powerAndSource(8, 3),
    powerAndSource(9, 4),  one(16, TrebUp),       one(17, BassUp),      one(19, VolUp),
    one(21, TrebRestore),  one(22, BassRestore),  one(23, StrtZAdj),    one(24, VolDwn),
    one(26, TrebDwn),      one(27, BassDwn),      oneWith(28, Mute, 1), oneWith(29, Mute, 0),
    one(33, SetMaxVol),    one(34, StrtTrimAdj),  oneWith(36, Pwr, 0),  one(37, BalDwn),
    one(38, BalRestore),   one(39, BalUp)};

template <std::size_t N>
const Entry *find(const Entry (&table)[N], std::int16_t key)
{
    // The first match wins, so a key may stand in a table once. The pointer returned leads into a
    // constant table and stays valid.
    for (const Entry &e : table)
        if (e.first.key == key)
            return &e;
    return nullptr;
}

} // namespace

CLunetDefaults::CLunetDefaults() : m_Vocabulary(MOrvoGlobals::cmdtype_lunetampObj())
{
    // m_Vocabulary is borrowed when the application has one and must then outlive this object;
    // otherwise it points to the one m_Own holds.
    if (!m_Vocabulary) {
        m_Own = std::make_unique<model::CLunetAmpCmds>();
        m_Vocabulary = m_Own.get();
    }
}

CLunetDefaults::CLunetDefaults(model::CLunetAmpCmds &vocabulary) : m_Vocabulary(&vocabulary) {}

CLunetDefaults::~CLunetDefaults() = default;

const Entry *CLunetDefaults::m_GetGTLNdx(std::int16_t key) const { return find(kGTL, key); }
const Entry *CLunetDefaults::m_GetPirroNdx(std::int16_t key) const { return find(kPirro, key); }

std::int32_t CLunetDefaults::GTLCommandCount(std::int16_t key) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CLunetDefaults.GTLCommandCount", std::int32_t{0}, [&] {
        const Entry *e = m_GetGTLNdx(key);
        return e ? e->count : 0;
    });
}

std::int32_t CLunetDefaults::PirroCommandCount(std::int16_t key) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CLunetDefaults.PirroCommandCount", std::int32_t{0}, [&] {
        const Entry *e = m_GetPirroNdx(key);
        return e ? e->count : 0;
    });
}

std::shared_ptr<model::KvCommand> CLunetDefaults::build(const Slot &slot, std::int32_t zone)
{
    model::CLunetAmpCmds &amp = *m_Vocabulary;
    amp.SetCurrentCmd(slot.command);
    amp.SetZone(static_cast<std::int16_t>(zone));
    if (slot.parameterCount > 0)
        amp.SetParameter(slot.parameter);
    model::OrvoCommandData record = amp.OrvoAmpCommand();
    // The type is replaced before the command is created from the record. Clearing and pasting in
    // CLunetPrjInterface recognise a default by this type.
    record.CommandType = kDefaultAmplifierType;
    auto command = std::make_shared<model::KvCommand>();
    // A command that could not be bound has no rows; placing it is refused.
    command->CreateLunetCommand(record);
    return command;
}

std::shared_ptr<model::KvCommand> CLunetDefaults::PirroCommand(std::int16_t key, std::int32_t zone,
                                                               std::int16_t number)
{
    return orvo::trapped(kModule, "OrvoTovrin.CLunetDefaults.PirroCommand", std::shared_ptr<model::KvCommand>(),
                         [&]() -> std::shared_ptr<model::KvCommand> {
                             // For zone 5, key 6 with number 2 gives SelectSource with 1, while
                             // key 4 with number 2 gives null because its count is 1.
                             const Entry *e = m_GetPirroNdx(key);
                             // A key with one default has no second one.
                             if (!e || (number != 1 && e->count < 2))
                                 return nullptr;
                             return build(number == 1 ? e->first : e->second, zone);
                         });
}

std::shared_ptr<model::KvCommand> CLunetDefaults::GTLCommand(std::int16_t key, std::int16_t zone, std::int16_t number)
{
    return orvo::trapped(kModule, "OrvoTovrin.CLunetDefaults.GTLCommand", std::shared_ptr<model::KvCommand>(),
                         [&]() -> std::shared_ptr<model::KvCommand> {
                             const Entry *e = m_GetGTLNdx(key);
                             // A key with one default has no second one.
                             if (!e || (number != 1 && e->count < 2))
                                 return nullptr;
                             return build(number == 1 ? e->first : e->second, zone);
                         });
}

} // namespace orvo::lunet
