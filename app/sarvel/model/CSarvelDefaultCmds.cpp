/*
 * Supplies new zones with their default amplifier commands. The constructor fills two tables, one
 * for keypad keys and one for Pirro keys, with up to two command records per key.
 * MakeSureDefaultsExist turns those records into commands on the first zone of a range, then has a
 * CSarvelClipboard share that zone's macros with the whole range. Nothing is done if the first
 * zone is already in the project.
 */
#include "app/sarvel/model/CSarvelDefaultCmds.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/AmpCommandNumbers.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/SarvelKeys.h"
#include "app/foundation/StepLog.h"

namespace orvo::sarvel {

using model::KvCommand;

namespace {

constexpr const char *kModule = "OrvoTovrin.CSarvelDefaultCmds";
constexpr const char *kBareModule = "CSarvelDefaultCmds";

using namespace orvo::model::amp;

} // namespace

CSarvelDefaultCmds::CSarvelDefaultCmds()
{
    m_InitalizeGTLEntries();
    m_InitializePirroEntries();
}

void CSarvelDefaultCmds::m_InitalizeGTLEntries()
{
    // The last field says how many parameters the command takes, so a parameter of 0 can be told
    // from none at all.
    auto on = [](std::int32_t command, std::int32_t parameter) { return DefaultCmd{true, command, parameter, 1}; };
    auto plain = [](std::int32_t command) { return DefaultCmd{true, command, 0, 0}; };
    // Keys count from 1 and the table from 0, so key 13 is entry 12. The index is not checked, so
    // the key must lie within the table.
    auto at = [&](std::int32_t key) -> KeyDefaults & { return m_GTL[static_cast<std::size_t>(key - 1)]; };
    // A source key first switches the power on and then selects its source: for source 3 the
    // records are Pwr with 1 and SelectSource with 3.
    for (std::int32_t source = 1; source <= kSourceCount; ++source)
        at(SourceKey(source)) = {on(Pwr, 1), on(SelectSource, source)};
    at(13).first = plain(TogglePwr);
    at(15).first = plain(ToggleMute);
}

void CSarvelDefaultCmds::m_InitializePirroEntries()
{
    auto on = [](std::int32_t command, std::int32_t parameter) { return DefaultCmd{true, command, parameter, 1}; };
    auto plain = [](std::int32_t command) { return DefaultCmd{true, command, 0, 0}; };
    auto at = [&](std::int32_t key) -> KeyDefaults & { return m_Pirro[static_cast<std::size_t>(key - 1)]; };
    at(4).first = plain(AdjustDone);
    // The source keys lie in two runs with key 10 left out between them, hence the two offsets:
    // keys 6 to 9 select sources 1 to 4, and keys 11 to 14 select sources 5 to 8.
    for (std::int32_t key = 6; key <= 9; ++key)
        at(key) = {on(Pwr, 1), on(SelectSource, key - 5)};
    for (std::int32_t key = 11; key <= 14; ++key)
        at(key) = {on(Pwr, 1), on(SelectSource, key - 6)};
    // Keys with one command and no parameter. The highest is 42, so the Pirro table needs at least
    // that many entries.
    const std::pair<std::int32_t, std::int32_t> single[] = {
        {16, TrebUp},      {17, BassUp},      {19, VolUp},     {21, TrebRestore}, {22, BassRestore},
        {23, StrtZAdj},    {24, VolDwn},      {26, TrebDwn},   {27, BassDwn},     {33, SetMaxVol},
        {34, StrtTrimAdj}, {37, BalDwn},      {38, BalRestore}, {39, BalUp},      {41, SetMaxOnVol},
        {42, kSetPageVolCmd}};
    for (const auto &[key, command] : single)
        at(key).first = plain(command);
    at(28).first = on(Mute, 1);
    // Uses on and not plain, because the 0 must be sent as a parameter; the same holds for Pwr at
    // key 36.
    at(29).first = on(Mute, 0);
    at(36).first = on(Pwr, 0);
}

// Doubles as the range check for the table: a key outside it has no commands, so callers that go
// on only for a nonzero count never index out of bounds.
std::int32_t CSarvelDefaultCmds::m_PirroCmdCount(std::int32_t key) const
{
    if (key < 1 || key > static_cast<std::int32_t>(m_Pirro.size()))
        return 0;
    return countOf(m_Pirro[static_cast<std::size_t>(key - 1)]);
}

std::int32_t CSarvelDefaultCmds::m_GTLCmdCount(std::int32_t key) const
{
    if (key < 1 || key > static_cast<std::int32_t>(m_GTL.size()))
        return 0;
    return countOf(m_GTL[static_cast<std::size_t>(key - 1)]);
}

std::shared_ptr<KvCommand> CSarvelDefaultCmds::m_CreateCmd(const DefaultCmd &record, std::int32_t zone) const
{
    StepLog log(kModule, "m_CreateCmd");
    return log.value(std::shared_ptr<KvCommand>(), [&] {
        // Stays empty for records made by plain, so the command is built without a parameter; a
        // record such as Mute with 0 passes a real zero.
        std::optional<std::int16_t> parameter;
        if (record.parameterCount > 0)
            parameter = static_cast<std::int16_t>(record.parameter);
        return MakeDefaultAmpCommand(record.command, zone, parameter);
    });
}

std::shared_ptr<KvCommand> CSarvelDefaultCmds::m_GetDefaultGTLCmd(std::int32_t key, std::int32_t zone,
                                                                   std::int32_t which) const
{
    return orvo::trapped(kBareModule, "CSarvelDefaultCmds.m_GetDefaultGTLCmd", std::shared_ptr<KvCommand>(), [&] {
        // The count is tested first because the index on the right is valid only for a key inside
        // the table.
        return m_GTLCmdCount(key) ? buildDefault(m_GTL[static_cast<std::size_t>(key - 1)], zone, which) : nullptr;
    });
}

std::shared_ptr<KvCommand> CSarvelDefaultCmds::m_GetDefaultPirroCmd(std::int32_t key, std::int32_t zone,
                                                                     std::int32_t which) const
{
    return orvo::trapped(kBareModule, "CSarvelDefaultCmds.m_GetDefaultPirroCmd", std::shared_ptr<KvCommand>(), [&] {
        return m_PirroCmdCount(key) ? buildDefault(m_Pirro[static_cast<std::size_t>(key - 1)], zone, which) : nullptr;
    });
}

std::shared_ptr<KvCommand> CSarvelDefaultCmds::buildDefault(const KeyDefaults &k, std::int32_t zone,
                                                             std::int32_t which) const
{
    // Any value of which other than 1 means the second record. For a key with a single command
    // that record is unused, and the answer is null.
    const DefaultCmd &record = which == 1 ? k.first : k.second;
    return record.used ? m_CreateCmd(record, zone) : nullptr;
}

// Fills every source page of the keypad. Page 2, for example, gets Pwr 1 and SelectSource 2 on its
// source key, and one command each on keys 13 and 15.
void CSarvelDefaultCmds::m_GetKeypadDefaults(const std::shared_ptr<model::kvKeyPad> &keypad, std::int32_t zone)
{
    StepLog log(kBareModule, "m_GetKeypadDefaults", StepLog::Text::Bare);
    for (std::int32_t p = 1; p <= kSourceCount; ++p) {
        const auto page = log.value(std::shared_ptr<model::kvPage>(), [&] { return present(keypad)->CreatePage(p); });
        // A page that could not be made comes back as null and is skipped, so the other pages
        // still get their defaults.
        if (!page)
            continue;
        // The page's own source key, then keys 11 to 20.
        std::vector<std::int32_t> keys{SourceKey(p)};
        for (std::int32_t k = 11; k <= 20; ++k)
            keys.push_back(k);
        for (std::int32_t k : keys) {
            const std::int32_t count = m_GTLCmdCount(k);
            // Skipped before CreateGTL is called, so keys without defaults are not created as
            // empty entries.
            if (count == 0)
                continue;
            log.step([&] {
                const auto macro = present(present(page->CreateGTL(k))->CreateTier1Macro());
                // Commands are added in table order, which puts power on ahead of the source
                // selection. Each addition is a step of its own within the key's step.
                for (std::int32_t which = 1; which <= count; ++which)
                    if (const auto command = m_GetDefaultGTLCmd(k, zone, which))
                        log.step([&] { macro->AddCommand(command, 0); });
            });
        }
    }
}

// Works like m_GetKeypadDefaults but walks the whole Pirro table, as these keys belong to the zone
// and not to a page. The zone number is read only after present has checked the zone.
void CSarvelDefaultCmds::m_GetZonePirroDefaults(const std::shared_ptr<model::kvZone> &zone)
{
    StepLog log(kBareModule, "m_GetZonePirroDefaults", StepLog::Text::Bare);
    for (std::int32_t key = 1; key <= static_cast<std::int32_t>(m_Pirro.size()); ++key) {
        const std::int32_t count = m_PirroCmdCount(key);
        if (count == 0)
            continue;
        log.step([&] {
            const auto macro = present(present(present(zone)->CreatePirro(key))->CreateMacro());
            for (std::int32_t which = 1; which <= count; ++which)
                if (const auto command = m_GetDefaultPirroCmd(key, zone->ZoneNumber(), which))
                    log.step([&] { macro->AddCommand(command, 0); });
        });
    }
}

void CSarvelDefaultCmds::MakeSureDefaultsExist(std::int32_t firstZone, std::int32_t lastZone)
{
    orvo::trapped(kBareModule, "m_MakeSureDefaultsExist", [&] {
        model::CProjectData &project = model::Project();
        // The first zone stands for the whole range: once it exists, later zones are not examined,
        // and commands a user has changed or deleted are not put back.
        if (project.ZoneList().ItemByZoneNumber(firstZone))
            return;
        const auto zone = present(project.CreateZone(firstZone));
        // Only its zone copies are used, which need no zone interface.
        CSarvelClipboard clipboard;
        // The first zone must be filled before the loop, since the zone copies remove destination
        // keys whose source has no commands.
        m_GetKeypadDefaults(present(zone->CreateKeypad(1)), firstZone);
        m_GetZonePirroDefaults(zone);
        // The default commands are built once; the other zones of the range receive references to
        // the same macros, not sets of their own.
        for (std::int32_t z = firstZone; z <= lastZone; ++z) {
            clipboard.CopyZoneGTLs(zone, present(project.CreateZone(z)));
            clipboard.CopyZonePirros(zone, present(project.CreateZone(z)));
        }
    });
}

} // namespace orvo::sarvel
