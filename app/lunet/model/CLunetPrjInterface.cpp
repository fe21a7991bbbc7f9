/*
 * Edits the keypads and remotes of a four- or eight-zone project through one cursor per zone.
 * InitializeObjects comes first: it fills m_Cursors for zones 1 to 4, or 1 to 8 when expanded, and
 * cursor() raises for a zone without one. The active screen and tier flag choose the macro that is
 * copied or pasted. Clearing keeps commands of type 134 and pasting skips them, so a zone keeps
 * its own defaults. Errors are mostly trapped at the method where they occur, giving false, 0 or
 * null.
 */
#include "app/lunet/model/CLunetPrjInterface.h"

#include "app/lunet/model/CLunetDefaults.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/store/kvProjectFile.h"

namespace orvo::lunet {

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CLunetPrjInterface";
#define PRJ_PROC(name) "TovrinPelvanLunet.CLunetPrjInterface." name

// Commands of type 6 may need their zone rewritten when pasted elsewhere. Type 134 marks a
// default, which clearing and pasting pass over.
constexpr std::int32_t kAmplifierType = 6;
constexpr std::int32_t kDefaultAmplifierType = 134;
constexpr std::int32_t kAllZonesOff = 25;
constexpr std::int32_t kZonesPerUnit = 4;
constexpr std::int32_t kMaxZones = 8;
constexpr std::int32_t kSources = 4;
constexpr std::int16_t kFirstKey = 1;
constexpr std::int16_t kLastKey = 16;
// The key a zone's remote cursor rests on after setup, after expansion and, in the other zones,
// after PunchAllPirro.
constexpr std::int16_t kHomePirroKey = 6;

std::int16_t toShort(std::int32_t value)
{
    // 32767 passes; 32768 raises Overflow instead of wrapping to a negative number.
    if (value < INT16_MIN || value > INT16_MAX)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::int16_t>(value);
}

// The zone's index on its own unit: the zone byte of its amplifier commands.
std::int32_t unitIndex(std::int32_t zone) { return zone <= kZonesPerUnit ? zone - 1 : zone - 5; }

// A null macro counts as empty, so callers need no null check of their own.
bool hasCommands(const std::shared_ptr<model::kvMacro> &macro) { return macro && macro->CommandCount() > 0; }

// Keys of the Pirro keypad screen that take no commands.
bool pirroKeyDisabled(std::int32_t key)
{
    // These are the keys of the remote's default table other than 6 to 9, whose power and source
    // commands can be followed by the user's own. A change to that table should be compared with
    // this list.
    switch (key) {
    case 4: case 16: case 17: case 19: case 21: case 22: case 23: case 24: case 26:
    case 27: case 28: case 29: case 33: case 34: case 36: case 37: case 38: case 39:
        return true;
    default:
        return false;
    }
}

} // namespace

CLunetPrjInterface::CLunetPrjInterface() = default;

CLunetPrjInterface::~CLunetPrjInterface()
{
    // A destructor must not let an error escape, so the teardown is trapped. The project file is
    // let go, not deleted.
    orvo::trapped(kModule, PRJ_PROC("Class_Terminate"), [&] {
        for (auto &c : m_Cursors)
            c.reset();
        m_ProjectFile = nullptr;
    });
}

CLunetKeyPadInterFace &CLunetPrjInterface::cursor(std::int32_t zone) const
{
    // Zone 9 raises SubscriptOutOfRange, while zone 6 of a four-zone project raises ObjectNotSet
    // because its slot is empty.
    if (zone < 1 || zone > kMaxZones)
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("No zone cursor %1").arg(zone));
    const auto &c = m_Cursors[static_cast<std::size_t>(zone - 1)];
    if (!c)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("Zone %1 is not in use").arg(zone));
    return *c;
}

std::shared_ptr<CLunetKeyPadInterFace> CLunetPrjInterface::ZoneCursor(std::int32_t zone) const
{
    // Unlike cursor(), this answers an unused or impossible zone with null instead of raising.
    return zone >= 1 && zone <= kMaxZones ? m_Cursors[static_cast<std::size_t>(zone - 1)] : nullptr;
}

// The slot of zone 8 alone decides. Expansion fills it last and contraction empties it last, so an
// expansion that stopped at zone 6 still counts as four zones.
std::int32_t CLunetPrjInterface::ZoneCount() const { return m_Cursors[kMaxZones - 1] ? kMaxZones : kZonesPerUnit; }

// ---- The active zone's selection

std::int16_t CLunetPrjInterface::ActivePirroKey() const
{
    // The getters of this section give 0 or null when the lookup raises, so a caller cannot tell a
    // failure from an empty selection.
    return orvo::trapped(kModule, PRJ_PROC("ActivePirroKey"), std::int16_t{0},
                         [&] { return active().ActivePirroKey(); });
}

void CLunetPrjInterface::SetActivePirroKey(std::int16_t key)
{
    orvo::trapped(kModule, PRJ_PROC("ActivePirroKey"), [&] { active().SetActivePirroKey(key); });
}

std::int16_t CLunetPrjInterface::ActiveSource() const
{
    return orvo::trapped(kModule, PRJ_PROC("ActiveSource"), std::int16_t{0}, [&] { return active().ActiveSource(); });
}

void CLunetPrjInterface::SetActiveSource(std::int32_t source)
{
    // The conversion runs inside the trap and before the cursor is touched, so a number beyond 16
    // bits changes nothing.
    orvo::trapped(kModule, PRJ_PROC("ActiveSource"), [&] { active().SetActiveSource(toShort(source)); });
}

std::int16_t CLunetPrjInterface::ActiveGTLKey() const
{
    return orvo::trapped(kModule, PRJ_PROC("ActiveGTLKey"), std::int16_t{0}, [&] { return active().ActiveGTLKey(); });
}

void CLunetPrjInterface::SetActiveGTLKey(std::int32_t key)
{
    orvo::trapped(kModule, PRJ_PROC("ActiveGTLKey"), [&] { active().SetActiveGTLKey(toShort(key)); });
}

void CLunetPrjInterface::SetActiveZone(std::int32_t zone)
{
    orvo::trapped(kModule, PRJ_PROC("ActiveZone"), [&] {
        // Stored before the cursor is looked up, so the number stays even when the zone has no
        // cursor. IsKeyCmdDisable tests for such numbers above 8.
        m_ActiveZone = zone;
        cursor(zone).SetActiveZone(zone);
    });
}

std::shared_ptr<model::kvPage> CLunetPrjInterface::ActivePageObj() const
{
    return orvo::trapped(kModule, PRJ_PROC("ActivePageObj"), std::shared_ptr<model::kvPage>(),
                         [&] { return active().ActivePageObj(); });
}

std::shared_ptr<model::kvGTL> CLunetPrjInterface::ActiveGTLObj() const
{
    return orvo::trapped(kModule, PRJ_PROC("ActiveGTLObj"), std::shared_ptr<model::kvGTL>(),
                         [&] { return active().ActiveGTLObj(); });
}

std::shared_ptr<model::kvPirro> CLunetPrjInterface::ActivePirroObj() const
{
    return orvo::trapped(kModule, PRJ_PROC("ActivePirroObj"), std::shared_ptr<model::kvPirro>(),
                         [&] { return active().ActivePirroObj(); });
}

QString CLunetPrjInterface::KeyPadName(std::int32_t zone) const
{
    return orvo::trapped(kModule, PRJ_PROC("KeyPadName"), QString(), [&] {
        // Zone 0 or below has no name and is no error. Zone 5 of a four-zone project also ends as
        // an empty string, but by way of a raise in cursor().
        if (zone <= 0)
            return QString();
        auto z = cursor(zone).ActiveZoneObj();
        if (!z)
            orvo::raise(orvo::err::ObjectNotSet);
        return z->Name();
    });
}

void CLunetPrjInterface::SetKeyPadName(std::int32_t zone, const QString &name)
{
    orvo::trapped(kModule, PRJ_PROC("KeyPadName"), [&] {
        auto z = cursor(zone).ActiveZoneObj();
        if (!z)
            orvo::raise(orvo::err::ObjectNotSet);
        z->SetName(name);
    });
}

// Decides which keys the page and keypad loops for clearing and punching pass over. The answer
// follows the active screen, not the device being worked on: key 16 is closed on the Pirro screen
// and open on the keypad screen, so the screen must be set to match before those loops run.
bool CLunetPrjInterface::IsKeyCmdDisable(std::int32_t key) const
{
    if (m_ActiveZone > kMaxZones)
        return false;
    if (m_ActiveScreen == kPirroScreen)
        return pirroKeyDisabled(key);
    return key == 9 || key == 11 || key == 12;
}

std::shared_ptr<model::kvMacro> CLunetPrjInterface::GetCurrentMacro() const
{
    return orvo::trapped(kModule, PRJ_PROC("GetCurrentMacro"), std::shared_ptr<model::kvMacro>(), [&] {
        const CLunetKeyPadInterFace &c = active();
        // Any screen but the keypad's uses the remote's macro; the tier flag counts on the keypad
        // screen alone.
        if (m_ActiveScreen != kKeypadScreen)
            return c.PirroMacro();
        return m_TierFlag ? c.Tier2Macro() : c.Tier1Macro();
    });
}

// ---- Zones in use

void CLunetPrjInterface::setUpCursor(std::int32_t zone)
{
    auto c = std::make_shared<CLunetKeyPadInterFace>();
    m_Cursors[static_cast<std::size_t>(zone - 1)] = c;
    // The zone supplies the keypad, the keypad the page and the page the key, so these calls must
    // keep this order. The Pirro key needs the zone alone.
    c->SetActiveZone(zone);
    c->SetActiveSource(1);
    c->SetActiveGTLKey(kFirstKey);
    c->SetActivePirroKey(kHomePirroKey);
}

bool CLunetPrjInterface::InitializeObjects(kvProjectFile *projectFile, bool expanded)
{
    return orvo::trapped(kModule, PRJ_PROC("InitializeObjects"), false, [&] {
        // Kept as a plain pointer for ContractSystem to compact later, so the file must live as
        // long as it may be used here. No defaults are added on this path, even for an expanded
        // system; ExpandSystem does that.
        m_ProjectFile = projectFile;
        for (std::int32_t z = 1; z <= kZonesPerUnit; ++z)
            setUpCursor(z);
        return expanded ? m_InitializeSlaveKeypads() : true;
    });
}

void CLunetPrjInterface::InitializeObjects(kvProjectFile &projectFile, bool expandedSystem)
{
    // Passing the address picks the pointer overload. Its result is dropped, as this form returns
    // nothing.
    InitializeObjects(&projectFile, expandedSystem);
}

bool CLunetPrjInterface::m_InitializeSlaveKeypads()
{
    return orvo::trapped(kModule, PRJ_PROC("m_InitializeSlaveKeypads"), false, [&] {
        for (std::int32_t z = kZonesPerUnit + 1; z <= kMaxZones; ++z)
            setUpCursor(z);
        return true;
    });
}

bool CLunetPrjInterface::ExpandSystem()
{
    return orvo::trapped(kModule, PRJ_PROC("ExpandSystem"), false, [&] {
        // Expanding twice would add every default a second time.
        if (ZoneCount() == kMaxZones)
            return true;
        // The cursors come first because both default steps write through those of zones 5 to 8. A
        // step that fails stops the ones after it.
        return m_InitializeSlaveKeypads() && m_GetGTLDefaults() && m_GetPirroDefaults();
    });
}

bool CLunetPrjInterface::m_GetGTLDefaults()
{
    return orvo::trapped(kModule, PRJ_PROC("m_GetGTLDefaults"), false, [&] {
        CLunetDefaults defaults;
        auto append = [](CLunetKeyPadInterFace &c, const std::shared_ptr<model::KvCommand> &command) {
            if (!c.Tier1Macro())
                orvo::raise(orvo::err::ObjectNotSet);
            c.Tier1Macro()->AddCommand(command, 0);
        };
        for (std::int32_t z = kZonesPerUnit + 1; z <= kMaxZones; ++z) {
            CLunetKeyPadInterFace &c = cursor(z);
            for (std::int16_t s = 1; s <= kSources; ++s) {
                c.SetActiveSource(s);
                // Of keys 5 to 16 the table holds 10 and 16, each with one command. Four pages in
                // each of four zones therefore receive 32 commands here.
                for (std::int16_t k = 5; k <= kLastKey; ++k) {
                    if (defaults.GTLCommandCount(k) <= 0)
                        continue;
                    c.SetActiveGTLKey(k);
                    append(c, defaults.GTLCommand(k, static_cast<std::int16_t>(z), 1));
                }
            }
        }
        // A source key has its defaults on its own source's page only.
        for (std::int32_t z = kZonesPerUnit + 1; z <= kMaxZones; ++z) {
            CLunetKeyPadInterFace &c = cursor(z);
            // Each of these keys has two commands, which adds 32 more over the four zones.
            // Counting down leaves every cursor on source 1 and key 1, where setUpCursor had put
            // it.
            for (std::int16_t k = 4; k >= 1; --k) {
                const std::int32_t n = defaults.GTLCommandCount(k);
                if (n <= 0)
                    continue;
                c.SetActiveSource(k);
                c.SetActiveGTLKey(k);
                // Power on is placed before the source selection, in the order of the table's
                // slots.
                append(c, defaults.GTLCommand(k, static_cast<std::int16_t>(z), 1));
                if (n > 1)
                    append(c, defaults.GTLCommand(k, static_cast<std::int16_t>(z), 2));
            }
        }
        return true;
    });
}

bool CLunetPrjInterface::m_GetPirroDefaults()
{
    return orvo::trapped(kModule, PRJ_PROC("m_GetPirroDefaults"), false, [&] {
        CLunetDefaults defaults;
        for (std::int32_t z = kZonesPerUnit + 1; z <= kMaxZones; ++z) {
            CLunetKeyPadInterFace &c = cursor(z);
            // The range has gaps, which the count of 0 skips. 22 keys carry defaults and keys 6 to
            // 9 carry two each, so a zone gets 26 commands.
            for (std::int32_t k = defaults.FirstDefPirroKey(); k <= defaults.LastDefPirroKey(); ++k) {
                const std::int16_t key = static_cast<std::int16_t>(k);
                const std::int32_t n = defaults.PirroCommandCount(key);
                if (n <= 0)
                    continue;
                c.SetActivePirroKey(key);
                if (!c.PirroMacro())
                    orvo::raise(orvo::err::ObjectNotSet);
                c.PirroMacro()->AddCommand(defaults.PirroCommand(key, z, 1), 0);
                if (n > 1)
                    c.PirroMacro()->AddCommand(defaults.PirroCommand(key, z, 2), 0);
            }
            c.SetActivePirroKey(kHomePirroKey);
        }
        return true;
    });
}

bool CLunetPrjInterface::ContractSystem()
{
    return orvo::trapped(kModule, PRJ_PROC("ContractSystem"), false, [&] {
        // A system of four zones has nothing to remove, which counts as success, and the file is
        // not compacted.
        if (ZoneCount() != kMaxZones)
            return true;
        // Checked before any zone is cleared, so a missing file leaves the project as it was.
        if (!m_ProjectFile)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No project file to compact"));
        for (std::int32_t z = kZonesPerUnit + 1; z <= kMaxZones; ++z) {
            auto zone = cursor(z).ActiveZoneObj();
            if (!zone)
                orvo::raise(orvo::err::ObjectNotSet);
            // The zone is emptied first, then its cursor is dropped with the objects it holds, and
            // last it leaves the zone list. The local pointer keeps the zone object alive until
            // then.
            zone->Clear();
            m_Cursors[static_cast<std::size_t>(z - 1)].reset();
            model::Project().ZoneList().Remove(z);
        }
        // A key copied in a zone that is gone would paste nothing over the
        // target after clearing it: the clipboard goes with its zone.
        if (m_CopyZone > kZonesPerUnit) {
            m_Tier1Copy.reset();
            m_Tier2Copy.reset();
            m_PirroCopy.reset();
            m_CopyZone = 0;
        }
        // Compacting waits until all four zones have been cleared and removed.
        m_ProjectFile->CompactDataBase();
        return true;
    });
}

// ---- Clear

void CLunetPrjInterface::ClearMacro(const std::shared_ptr<model::kvMacro> &macro)
{
    orvo::trapped(kModule, PRJ_PROC("ClearMacro"), [&] {
        if (!hasCommands(macro))
            return;
        // The position moves on past a default but stays put after a removal, because the next
        // command slides into it. With types 134, 6, 134, 6 it skips 1, removes at 2, skips the
        // 134 now at 2 and removes at 3, which leaves the two defaults.
        std::int16_t at = 1;
        while (at <= macro->CommandCount()) {
            if (macro->CommandType(at) == kDefaultAmplifierType) {
                ++at;
                continue;
            }
            const std::int16_t before = macro->CommandCount();
            macro->RemoveCommand(at);
            // A removal that failed would otherwise be tried for ever.
            if (macro->CommandCount() >= before)
                orvo::raise(orvo::err::InternalError,
                            QStringLiteral("Command %1 of macro %2 could not be removed").arg(at).arg(macro->ID()));
        }
    });
}

void CLunetPrjInterface::ClearGTL(const std::shared_ptr<model::kvGTL> &key)
{
    orvo::trapped(kModule, PRJ_PROC("ClearGTL"), [&] {
        // A page may lack a key, and ClearPage passes on whatever it finds, so null is simply
        // nothing to clear.
        if (!key)
            return;
        if (hasCommands(key->Tier1Macro()))
            ClearMacro(key->Tier1Macro());
        if (hasCommands(key->Tier2Macro()))
            ClearMacro(key->Tier2Macro());
    });
}

void CLunetPrjInterface::ClearPage(const std::shared_ptr<model::kvPage> &page)
{
    orvo::trapped(kModule, PRJ_PROC("ClearPage"), [&] {
        // A missing page is an error here, unlike a missing key, since callers select the page
        // just before.
        if (!page)
            orvo::raise(orvo::err::ObjectNotSet);
        for (std::int16_t k = kLastKey; k >= kFirstKey; --k)
            if (!IsKeyCmdDisable(k))
                ClearGTL(page->GTL(k));
    });
}

void CLunetPrjInterface::ClearPirroKey(std::int32_t zone, std::int32_t key)
{
    orvo::trapped(kModule, PRJ_PROC("ClearPirroKey"), [&] {
        CLunetKeyPadInterFace &c = cursor(zone);
        // The selection moves to the cleared key and stays there; ClearPirroKeypad puts it back
        // itself.
        c.SetActivePirroKey(toShort(key));
        ClearMacro(c.PirroMacro());
    });
}

void CLunetPrjInterface::ClearPirroKeypad(std::int32_t zone)
{
    orvo::trapped(kModule, PRJ_PROC("ClearPirroKeypad"), [&] {
        CLunetKeyPadInterFace &c = cursor(zone);
        // Remembered because each ClearPirroKey call below moves this zone's selection.
        const std::int16_t was = c.ActivePirroKey();
        for (std::int32_t k = MPirroCodes::FirstKeyIndex(); k <= MPirroCodes::LastKeyIndex(); ++k)
            if (!IsKeyCmdDisable(k))
                ClearPirroKey(zone, k);
        c.SetActivePirroKey(was);
    });
}

void CLunetPrjInterface::ClearKeyPads(std::int32_t excludedZone)
{
    orvo::trapped(kModule, PRJ_PROC("ClearKeyPads"), [&] {
        // Zones count from 1, so an excluded zone of 0 clears them all. Each visited cursor is
        // left on source 4, and a key has to be selected again before its macros are used.
        const std::int32_t n = ZoneCount();
        for (std::int32_t z = 1; z <= n; ++z) {
            if (z == excludedZone)
                continue;
            CLunetKeyPadInterFace &c = cursor(z);
            for (std::int16_t s = 1; s <= kSources; ++s) {
                c.SetActiveSource(s);
                ClearPage(c.ActivePageObj());
            }
        }
    });
}

void CLunetPrjInterface::ClearAllZonesofPirro(std::int32_t excludedZone)
{
    orvo::trapped(kModule, PRJ_PROC("ClearAllZonesofPirro"), [&] {
        const std::int32_t n = ZoneCount();
        for (std::int32_t z = 1; z <= n; ++z)
            if (z != excludedZone)
                ClearPirroKeypad(z);
    });
}

// ---- Copy, paste and punch

bool CLunetPrjInterface::IsMacroDefaultOnly(const std::shared_ptr<model::kvMacro> &macro) const
{
    return orvo::trapped(kModule, PRJ_PROC("IsMacroDefaultOnly"), false, [&] {
        // An empty macro is not default only. Callers that mean to find the user's own commands
        // must therefore test for emptiness as well.
        if (!hasCommands(macro))
            return false;
        for (std::int16_t i = 1; i <= macro->CommandCount(); ++i)
            if (macro->CommandType(i) != kDefaultAmplifierType)
                return false;
        return true;
    });
}

bool CLunetPrjInterface::QueryGTLForCopy(bool tier2) const
{
    return orvo::trapped(kModule, PRJ_PROC("QueryGTLForCopy"), false, [&] {
        const CLunetKeyPadInterFace &c = active();
        const auto macro = tier2 ? c.Tier2Macro() : c.Tier1Macro();
        // True when at least one command is not a default: an empty macro gives false, types 134
        // and 134 give false, and types 134 and 6 give true.
        return hasCommands(macro) && !IsMacroDefaultOnly(macro);
    });
}

bool CLunetPrjInterface::QueryPirroForCopy() const
{
    return orvo::trapped(kModule, PRJ_PROC("QueryPirroForCopy"), false, [&] {
        const auto macro = active().PirroMacro();
        return hasCommands(macro) && !IsMacroDefaultOnly(macro);
    });
}

bool CLunetPrjInterface::m_DoesCmdNeedsHardCopy(const model::KvCommand &command, std::int32_t sourceZone,
                                                std::int32_t targetZone) const
{
    return orvo::trapped("OrvoTovrin.CLunetPrjInterface", "OrvoTovrin.CLunetPrjInterface.m_DoesCmdNeedsHardCopy",
                         false, [&] {
                             // The element is compared with the zone's index on its unit, 0 to 3
                             // for zones 1 to 4 and again for 5 to 8. Copied from zone 6 to zone
                             // 3, a command with element 1 is readdressed, while one with element
                             // 2 aims at another zone and keeps its target. A parameter of 25 is
                             // exempt because it is not tied to one zone.
                             return command.CommandType() == kAmplifierType && sourceZone != targetZone &&
                                    command.CmdParameter() != kAllZonesOff &&
                                    command.CmdElement(3) == unitIndex(sourceZone);
                         });
}

std::shared_ptr<model::KvCommand> CLunetPrjInterface::m_GetLunetAmpCommandCopy(const model::KvCommand &command,
                                                                               std::int32_t zone)
{
    return orvo::trapped(kModule, PRJ_PROC("m_GetLunetAmpCommandCopy"), std::shared_ptr<model::KvCommand>(), [&] {
        // The clone is changed, not the original, so the source key keeps its routing. OutputZone
        // takes the plain zone number, not the index on the unit.
        auto copy = command.Clone();
        model::RoutingData routing;
        routing.OutputZone = zone;
        // The raise becomes null at this method's own trap, and m_PasteCommands then raises in
        // turn and stops pasting.
        if (!copy->LunetModifyRouting(routing))
            orvo::raise(orvo::err::InternalError,
                        QStringLiteral("The command could not be made for zone %1").arg(zone));
        return copy;
    });
}

CLunetPrjInterface::Commands CLunetPrjInterface::snapshot(const std::shared_ptr<model::kvMacro> &macro)
{
    // The list is taken before a macro is cleared or a cursor moves, so the later paste does not
    // depend on either. A null macro gives an empty list, and the cloning is left to
    // m_PasteCommands.
    Commands out;
    if (!macro)
        return out;
    for (std::int16_t i = 1; i <= macro->CommandCount(); ++i)
        out.push_back(macro->Command(i));
    return out;
}

// The target zone comes before the source zone in the arguments; swapping them would make the
// wrong commands be readdressed.
void CLunetPrjInterface::m_PasteCommands(const Commands &source, const std::shared_ptr<model::kvMacro> &target,
                                         std::int32_t targetZone, std::int32_t sourceZone)
{
    orvo::trapped(kModule, PRJ_PROC("m_PasteCommands"), [&] {
        // Tested before the target, so having nothing to paste is no error even when the target
        // macro is missing.
        if (source.empty())
            return;
        if (!target)
            orvo::raise(orvo::err::ObjectNotSet);
        for (const auto &command : source) {
            // The target zone has defaults of its own, so pasting these too would double them.
            if (!command || command->CommandType() == kDefaultAmplifierType)
                continue;
            // Either way the target gets a command object of its own and does not share one with
            // the source.
            auto pasted = m_DoesCmdNeedsHardCopy(*command, sourceZone, targetZone)
                              ? m_GetLunetAmpCommandCopy(*command, targetZone)
                              : command->Clone();
            if (!pasted)
                orvo::raise(orvo::err::ObjectNotSet);
            target->AddCommand(pasted, 0);
            // Once the target is full the rest of the source is dropped without an error. Defaults
            // kept in the target count towards the limit.
            if (target->CommandCount() >= model::kvMacro::kMaxCommands)
                return;
        }
    });
}

void CLunetPrjInterface::CopyKey()
{
    orvo::trapped(kModule, PRJ_PROC("CopyKey"), [&] {
        // Emptied first, so that after a copy from the remote both stay null. PasteMacros reads
        // that as the sign of a single copied macro.
        m_Tier1Copy.reset();
        m_Tier2Copy.reset();
        // Remembered so that a paste into another zone can tell which commands were aimed at the
        // zone they came from.
        m_CopyZone = m_ActiveZone;
        const CLunetKeyPadInterFace &c = active();
        if (m_ActiveScreen != kKeypadScreen) {
            m_PirroCopy = c.PirroMacro();
            return;
        }
        // The clipboard holds the macros themselves, not their commands, so changes made to the
        // copied key before the paste are pasted too.
        m_Tier1Copy = c.Tier1Macro();
        m_Tier2Copy = c.Tier2Macro();
        // The shown tier is also kept here, which lets a keypad key be pasted onto the remote.
        m_PirroCopy = m_TierFlag ? m_Tier2Copy : m_Tier1Copy;
    });
}

void CLunetPrjInterface::PasteMacros()
{
    orvo::trapped(kModule, PRJ_PROC("PasteMacros"), [&] {
        const CLunetKeyPadInterFace &c = active();
        std::vector<std::pair<std::shared_ptr<model::kvMacro>, std::shared_ptr<model::kvMacro>>> pairs;
        if (m_ActiveScreen == kKeypadScreen) {
            // Both null means the copy came from the remote, so its one macro goes to the tier
            // being shown. Otherwise each tier goes to its own counterpart.
            if (!m_Tier1Copy && !m_Tier2Copy) {
                pairs.emplace_back(m_TierFlag ? c.Tier2Macro() : c.Tier1Macro(), m_PirroCopy);
            } else {
                pairs.emplace_back(c.Tier1Macro(), m_Tier1Copy);
                pairs.emplace_back(c.Tier2Macro(), m_Tier2Copy);
            }
        } else if (m_ActiveScreen == kPirroScreen) {
            pairs.emplace_back(c.PirroMacro(), m_PirroCopy);
        }
        for (const auto &[target, copy] : pairs) {
            // Nothing copied: the target is not cleared for nothing.
            if (!copy)
                continue;
            // Read before the target is cleared: when a key is pasted onto itself, target and copy
            // are the same macro, and clearing first would lose the user's commands.
            const Commands source = snapshot(copy);
            if (hasCommands(target))
                ClearMacro(target);
            if (!source.empty())
                m_PasteCommands(source, target, m_ActiveZone, m_CopyZone);
        }
    });
}

void CLunetPrjInterface::PunchGTL()
{
    orvo::trapped(kModule, PRJ_PROC("PunchGTL"), [&] {
        CLunetKeyPadInterFace &c = active();
        const std::int16_t s = c.ActiveSource();
        const std::int16_t k = c.ActiveGTLKey();
        // Read now, because selecting another page below replaces the macros this cursor returns.
        const Commands tier1 = snapshot(c.Tier1Macro());
        const Commands tier2 = snapshot(c.Tier2Macro());
        // Punching key 2 of source 2 writes key 1 on page 1, key 3 on page 3 and key 4 on page 4,
        // whereas key 10 goes to key 10 of each other page.
        for (std::int16_t i = 1; i <= kSources; ++i) {
            if (i == s)
                continue;
            c.SetActiveSource(i);
            // A source key goes to the source key of each other page.
            c.SetActiveGTLKey(k >= 1 && k <= kSources ? i : k);
            ClearMacro(c.Tier1Macro());
            // Source and target zone are the same, so no command is readdressed and each is cloned
            // as it stands.
            m_PasteCommands(tier1, c.Tier1Macro(), m_ActiveZone, m_ActiveZone);
            ClearMacro(c.Tier2Macro());
            m_PasteCommands(tier2, c.Tier2Macro(), m_ActiveZone, m_ActiveZone);
        }
        // The source goes first, since the key is looked up on the selected page.
        c.SetActiveSource(s);
        c.SetActiveGTLKey(k);
    });
}

void CLunetPrjInterface::SystemPunchGTL(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    orvo::trapped(kModule, PRJ_PROC("SystemPunchGTL"), [&] {
        const std::int32_t activeZone = m_ActiveZone;
        // The active zone is either the source or one of the targets, so its selection is moved
        // below and has to be put back at the end. The other cursors stay on the punched source
        // and key.
        const std::int16_t activeSource = active().ActiveSource();
        const std::int16_t activeKey = active().ActiveGTLKey();
        // Converted before anything is cleared, so a number out of range ends the punch with every
        // zone unchanged.
        const std::int16_t s = toShort(source), k = toShort(key);
        CLunetKeyPadInterFace &from = cursor(zone);
        from.SetActiveSource(s);
        from.SetActiveGTLKey(k);
        const Commands tier1 = snapshot(from.Tier1Macro());
        const Commands tier2 = snapshot(from.Tier2Macro());
        const std::int32_t n = ZoneCount();
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i == zone)
                continue;
            CLunetKeyPadInterFace &to = cursor(i);
            // A source key keeps its number here, unlike in PunchGTL, because the same page is
            // written in every zone.
            to.SetActiveSource(s);
            to.SetActiveGTLKey(k);
            ClearGTL(to.ActiveGTLObj());
            // The zones differ, so type 6 commands aimed at the source zone are readdressed to
            // zone i.
            m_PasteCommands(tier1, to.Tier1Macro(), i, zone);
            m_PasteCommands(tier2, to.Tier2Macro(), i, zone);
        }
        m_ActiveZone = activeZone;
        active().SetActiveSource(activeSource);
        active().SetActiveGTLKey(activeKey);
    });
}

void CLunetPrjInterface::PunchPirroKey(std::int32_t sourceZone, std::int32_t key)
{
    orvo::trapped(kModule, PRJ_PROC("PunchPirroKey"), [&] {
        const std::int16_t k = toShort(key);
        CLunetKeyPadInterFace &from = cursor(sourceZone);
        from.SetActivePirroKey(k);
        // An empty source key still clears the user's commands from the other zones, so that
        // afterwards they hold none on this key either.
        const Commands source = snapshot(from.PirroMacro());
        const std::int32_t n = ZoneCount();
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i == sourceZone)
                continue;
            CLunetKeyPadInterFace &to = cursor(i);
            // The cursors are left on this key; PunchAllPirro resets those of the other zones when
            // all keys are done.
            to.SetActivePirroKey(k);
            if (hasCommands(to.PirroMacro()))
                ClearMacro(to.PirroMacro());
            m_PasteCommands(source, to.PirroMacro(), i, sourceZone);
        }
    });
}

void CLunetPrjInterface::PunchAllPirro()
{
    orvo::trapped(kModule, PRJ_PROC("PunchAllPirro"), [&] {
        // The closed keys are those of the remote only while the Pirro screen is active, so the
        // punch belongs to that screen.
        for (std::int32_t k = MPirroCodes::FirstKeyIndex(); k <= MPirroCodes::LastKeyIndex(); ++k)
            if (!IsKeyCmdDisable(k))
                PunchPirroKey(m_ActiveZone, k);
        const std::int32_t n = ZoneCount();
        for (std::int32_t i = 1; i <= n; ++i)
            if (i != m_ActiveZone)
                cursor(i).SetActivePirroKey(kHomePirroKey);
    });
}

void CLunetPrjInterface::PunchAllKeypads()
{
    orvo::trapped(kModule, PRJ_PROC("PunchAllKeypads"), [&] {
        // The other zones are cleared once, up front, because pasteKey only adds. Their defaults
        // remain, and the pasted commands join them.
        ClearKeyPads(m_ActiveZone);
        CLunetKeyPadInterFace &from = active();
        const std::int32_t n = ZoneCount();
        auto pasteKey = [&](CLunetKeyPadInterFace &to, std::int32_t zone, std::int16_t source, std::int16_t key) {
            // Both cursors move together, source before key, so the two macros read afterwards
            // belong to the same key in either zone.
            to.SetActiveSource(source);
            from.SetActiveSource(source);
            to.SetActiveGTLKey(key);
            from.SetActiveGTLKey(key);
            // Defaults would be skipped by the paste anyway, so a macro with nothing else is
            // passed over.
            if (!IsMacroDefaultOnly(from.Tier1Macro()))
                m_PasteCommands(snapshot(from.Tier1Macro()), to.Tier1Macro(), zone, m_ActiveZone);
            if (!IsMacroDefaultOnly(from.Tier2Macro()))
                m_PasteCommands(snapshot(from.Tier2Macro()), to.Tier2Macro(), zone, m_ActiveZone);
        };
        for (std::int32_t i = 1; i <= n; ++i) {
            if (i == m_ActiveZone)
                continue;
            CLunetKeyPadInterFace &to = cursor(i);
            // On the keypad screen 9 of the keys 5 to 16 are open, which makes 36 keys over four
            // pages. With the four source keys below, each target zone receives 40 keys.
            for (std::int16_t j = 1; j <= kSources; ++j)
                for (std::int16_t k = 5; k <= kLastKey; ++k)
                    if (!IsKeyCmdDisable(k))
                        pasteKey(to, i, j, k);
            // A source key is pasted on its own source's page alone. Counting down leaves both
            // cursors on source 1 and key 1, so the active zone's earlier selection is not kept.
            for (std::int16_t s = kSources; s >= 1; --s)
                pasteKey(to, i, s, s);
        }
    });
}

} // namespace orvo::lunet
