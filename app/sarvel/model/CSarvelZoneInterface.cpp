/*
 * Keeps the editing position of each zone as numbers paired with the project objects they resolve
 * to. Objects are reached through their parents: the zone gives the keypad, the keypad the page
 * and the page the GTL key, while the Pirro entry comes straight from the zone. The keypad, source
 * and key setters work on the slot of m_ActiveZone, so code that prepares another zone has to move
 * that number first. The same class gives keys macros of their own, shrinks and grows the set of
 * zones, and makes sure each zone's reserved Pirro key begins with its default command.
 */
#include "app/sarvel/model/CSarvelZoneInterface.h"

#include <algorithm>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"
#include "app/sarvel/model/SarvelKeys.h"
#include "app/foundation/StepLog.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/store/kvProjectFile.h"

namespace orvo::sarvel {

using model::kvMacro;

namespace {

constexpr const char *kModule = "OrvoTovrin.CSarvelZoneInterface";
constexpr const char *kBareModule = "CSarvelZoneInterface";

StepLog qualified(const char *member) { return StepLog(kModule, member); }
StepLog bare(const char *member)
{
    return StepLog(kBareModule, member, StepLog::Text::Bare, StepLog::Numbers::PositiveOnly);
}

// Where every zone starts.
constexpr std::int32_t kFirstKeypad = 1;
constexpr std::int32_t kFirstSource = 1;
constexpr std::int32_t kFirstGTLKey = 3;
constexpr std::int32_t kFirstPirroKey = 6;
constexpr std::int32_t kFirstRS232ID = 1;

// Turns a missing shell environment into an error, so callers can use the reference without a
// check of their own.
shell::IShellEnvironment &environment()
{
    shell::IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
    if (!env)
        orvo::raise(orvo::err::ObjectNotSet);
    return *env;
}

// Pirro keys whose remote buttons are the unit's own (no commands there).
bool pirroKeyTakesCommands(std::int32_t key)
{
    // A key that is not in this list counts as taking commands, including a number that belongs to
    // no key.
    static constexpr std::int32_t kFixed[] = {4, 16, 17, 19, 21, 22, 23, 24, 26, 27,
                                              28, 29, 33, 34, 36, 37, 38, 39, 41, 42};
    return std::find(std::begin(kFixed), std::end(kFixed), key) == std::end(kFixed);
}

} // namespace

CSarvelZoneInterface::CSarvelZoneInterface()
{
    StepLog log = qualified("Class_Initialize");
    // If no shell environment is set, the error comes before the assignment and m_ZoneCount keeps
    // its initial 8.
    log.step([&] { m_ZoneCount = environment().ExpandedSystem() ? kMaxZones : 8; });
    // From the last zone down, which fixes the order new rows are made in.
    for (std::int32_t z = m_ZoneCount; z >= 1; --z)
        startZone(z, "Class_Initialize");
    m_ActiveZone = 1;
    selectFirstKeys();
    // Has to follow the loop, because it works on the zone objects that startZone put into the
    // slots.
    m_CheckForSetPageVolPirro();
}

CSarvelZoneInterface::~CSarvelZoneInterface() = default;

void CSarvelZoneInterface::startZone(std::int32_t z, const char *member)
{
    StepLog log = qualified(member);
    Slot &s = slot(z);
    log.step([&] { s.zone = model::Project().CreateZone(z); });
    s.keypadNumber = kFirstKeypad;
    s.sourceNumber = kFirstSource;
    s.gtlNumber = kFirstGTLKey;
    s.pirroNumber = kFirstPirroKey;
    // The setters called by selectFirstKeys write to the active zone's slot, so the zone must
    // become active first; otherwise the previous zone's slot would be changed. The caller is left
    // with z as the active zone.
    m_ActiveZone = z;
    selectFirstKeys();
}

void CSarvelZoneInterface::selectFirstKeys()
{
    // The order matters: the source takes its page from the keypad just set, and the GTL key is
    // taken from that page. The Pirro key depends only on the zone.
    SetActiveKeypad(kFirstKeypad);
    SetActiveSource(kFirstSource);
    SetActiveGTLKey(kFirstGTLKey);
    SetActivePirroKey(kFirstPirroKey);
    // The RS-232 input is not kept per zone, so starting any zone, also during ExpandSystem, puts
    // it back to 1.
    SetActiveRS232ID(kFirstRS232ID);
}

CSarvelZoneInterface::Slot &CSarvelZoneInterface::slot(std::int32_t zone)
{
    // Checked against kMaxZones and not m_ZoneCount, so ContractSystem can empty slots 9 to 16
    // even when only 8 zones are in use.
    if (zone < 1 || zone > kMaxZones)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return m_Slots[static_cast<std::size_t>(zone - 1)];
}

CSarvelZoneInterface::Slot &CSarvelZoneInterface::active() { return slot(m_ActiveZone); }

const CSarvelZoneInterface::Slot &CSarvelZoneInterface::active() const
{
    // Borrows the non-const slot function to share its range check; the result is handed out as
    // const again.
    return const_cast<CSarvelZoneInterface *>(this)->slot(m_ActiveZone);
}

std::int32_t CSarvelZoneInterface::ZoneCount() const { return m_ZoneCount; }

bool CSarvelZoneInterface::DoesPirroDefaultNeedsClear()
{
    const bool needed = m_PirroDefaultNeedsClear;
    // Reading uses the answer up, so a caller that needs it twice must keep it. The flags of the
    // single zones are not touched.
    m_PirroDefaultNeedsClear = false;
    return needed;
}

bool CSarvelZoneInterface::ClearDefPirroSetPageVol(std::int32_t zone)
{
    // A zone outside the range in use answers false here, where slot would raise an error.
    if (zone < 1 || zone > m_ZoneCount)
        return false;
    // A reference, so that clearing it below changes the stored flag and not a copy.
    bool &flag = m_PirroDefaultFlags[static_cast<std::size_t>(zone - 1)];
    const bool was = flag;
    flag = false;
    return was;
}

void CSarvelZoneInterface::MakePirroMacroUnique(const std::shared_ptr<model::kvPirro> &entry)
{
    StepLog log = bare("MakePirroMacroUnique");
    log.step([&] {
        // A count of 1 means that no one else uses the macro, so it is already the entry's own and
        // stays as it is.
        if (!entry || !entry->Macro() || entry->Macro()->RefCount() <= 1)
            return;
        // This pointer keeps the shared macro within reach after the entry lets go of it. The
        // entry must let go first, because CreateMacro makes a new macro only when there is none;
        // the commands are then copied across.
        const std::shared_ptr<kvMacro> shared = entry->Macro();
        entry->SetMacro(nullptr);
        const std::shared_ptr<kvMacro> own = present(entry->CreateMacro());
        shared->Clone(*own);
    });
}

void CSarvelZoneInterface::MakeGTLMacroUnique(const std::shared_ptr<model::kvGTL> &key)
{
    StepLog log = bare("MakeGTLMacroUnique");
    log.step([&] {
        if (!key || !key->Tier1Macro() || key->Tier1Macro()->RefCount() <= 1)
            return;
        // Same steps as for a Pirro entry, applied to the key's tier-1 macro: hold the shared one,
        // detach it, create a new one, copy the commands.
        const std::shared_ptr<kvMacro> shared = key->Tier1Macro();
        key->SetTier1Macro(nullptr);
        const std::shared_ptr<kvMacro> own = present(key->CreateTier1Macro());
        shared->Clone(*own);
    });
}

void CSarvelZoneInterface::MakeZonePirroMacrosUnique(const std::shared_ptr<model::kvZone> &zone)
{
    StepLog log = bare("MakeZonePirroMacrosUnique");
    log.step([&] {
        // Entries are counted from 1 to PirroCount inclusive, and positions without an entry are
        // passed over.
        for (std::int32_t i = 1; i <= present(zone)->PirroCount(); ++i)
            if (auto entry = zone->Pirro(i))
                MakePirroMacroUnique(entry);
    });
}

void CSarvelZoneInterface::MakePageMacrosUnique(const std::shared_ptr<model::kvPage> &page)
{
    StepLog log = bare("MakePageMacrosUnique");
    log.step([&] {
        for (std::int32_t i = 1; i <= present(page)->GTLCount(); ++i)
            if (auto key = page->GTL(i))
                MakeGTLMacroUnique(key);
    });
}

QString CSarvelZoneInterface::CurrentZoneName() const
{
    StepLog log = qualified("CurrentZoneName");
    return log.value(QString(), [&] { return present(active().zone)->Name(); });
}

void CSarvelZoneInterface::SetCurrentZoneName(const QString &name)
{
    StepLog log = qualified("CurrentZoneName");
    log.step([&] { present(active().zone)->SetName(name); });
}

std::shared_ptr<model::kvRS232> CSarvelZoneInterface::RS232Obj() const { return m_RS232; }

std::shared_ptr<kvMacro> CSarvelZoneInterface::RS232Macro()
{
    StepLog log = qualified("RS232Macro");
    // Asking for the macro may add one to the project, so this is not a plain read.
    return log.value(std::shared_ptr<kvMacro>(), [&] { return present(m_RS232)->CreateMacro(); });
}

std::int32_t CSarvelZoneInterface::ActiveRS232ID() const { return m_ActiveRS232ID; }

void CSarvelZoneInterface::SetActiveRS232ID(std::int32_t id)
{
    StepLog log = qualified("ActiveRS232ID");
    m_ActiveRS232ID = id;
    log.step([&] { m_RS232 = model::Project().RS232List().CreateRS232(id); });
}

void CSarvelZoneInterface::ContractSystem()
{
    StepLog log = qualified("ContractSystem");
    // Asked before the loop, because the removals lower the count and the compaction below still
    // needs the first answer.
    const bool remove = log.value(false, [&] { return model::Project().ZoneList().Count() > 8; });
    for (std::int32_t z = 9; z <= kMaxZones; ++z) {
        Slot &s = slot(z);
        if (remove) {
            log.step([&] { present(s.zone)->Clear(); });
            log.step([&] { model::Project().ZoneList().Remove(z); });
        }
        // Done whether or not the project had the zone, so that no slot above 8 holds on to an
        // object. The slot's numbers stay until startZone sets them again.
        s.gtl.reset();
        s.pirro.reset();
        s.page.reset();
        s.keypad.reset();
        s.zone.reset();
    }
    // The rows the zones held lose their last reference and go.
    if (remove)
        log.step([&] {
            present(MOrvoGlobals::OrvoEnvironment())->LunetPrjObj().CompactDataBase();
        });
    // m_ActiveZone is not changed here, so a value from 9 to 16 names an emptied slot until
    // SetActiveZone is called.
    m_ZoneCount = 8;
}

void CSarvelZoneInterface::ExpandSystem()
{
    // Runs upwards from 9, so zone 16 is started last and stays active; zones 1 to 8 keep their
    // selection.
    m_ZoneCount = kMaxZones;
    for (std::int32_t z = 9; z <= kMaxZones; ++z)
        startZone(z, "ExpandSystem");
}

bool CSarvelZoneInterface::IsIDCmdEnabled(std::int32_t key, std::int32_t commandType)
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelZoneInterface.IsIDCmdEnabled", false, [&] {
        const shell::IBaseUnit *unit = MOrvoGlobals::CurrentBaseUnit();
        // Without a current unit there is no screen to judge by, so every key is refused.
        if (!unit)
            return false;
        switch (unit->CurrentUserScreen()) {
        // The two keypad screens go by the key alone: key 14 is refused on this one but accepted
        // on the Pirro one. Only the power-on screen looks at the command type.
        case shell::ScreenKeypad: return key != 1 && key != 2 && key != 14;
        case shell::ScreenPirroKeypad: return pirroKeyTakesCommands(key);
        case shell::ScreenRs232Input: return true;
        case shell::ScreenPowerOn: return commandType != model::CLunetAmpCmds::kAmplifierType;
        default: return false;
        }
    });
}

std::int32_t CSarvelZoneInterface::ActivePirroKey() const
{
    StepLog log = qualified("ActivePirroKey");
    return log.value(0, [&] { return active().pirroNumber; });
}

void CSarvelZoneInterface::SetActivePirroKey(std::int32_t key)
{
    StepLog log = qualified("ActivePirroKey");
    log.step([&] {
        Slot &s = active();
        // The number is stored before the entry is fetched, so if fetching raises an error the
        // number is already new while the old entry is still held.
        s.pirroNumber = key;
        s.pirro = present(s.zone)->CreatePirro(key);
    });
}

std::int32_t CSarvelZoneInterface::ActiveGTLKey() const
{
    StepLog log = qualified("ActiveGTLKey");
    return log.value(0, [&] { return active().gtlNumber; });
}

void CSarvelZoneInterface::SetActiveGTLKey(std::int32_t key)
{
    StepLog log = qualified("ActiveGTLKey");
    log.step([&] {
        Slot &s = active();
        s.gtlNumber = key;
        // Taken from the page held in the slot, so the same key number gives another object once
        // the source has been set again.
        s.gtl = present(s.page)->CreateGTL(key);
    });
}

std::int32_t CSarvelZoneInterface::ActiveSource() const
{
    StepLog log = qualified("ActiveSource");
    return log.value(0, [&] { return active().sourceNumber; });
}

void CSarvelZoneInterface::SetActiveSource(std::int32_t source)
{
    StepLog log = qualified("ActiveSource");
    log.step([&] {
        Slot &s = active();
        s.sourceNumber = source;
        s.page = present(s.keypad)->CreatePage(source);
    });
}

std::int32_t CSarvelZoneInterface::ActiveKeypad() const
{
    StepLog log = qualified("ActiveKeypad");
    return log.value(0, [&] { return active().keypadNumber; });
}

void CSarvelZoneInterface::SetActiveKeypad(std::int32_t keypad)
{
    StepLog log = qualified("ActiveKeypad");
    log.step([&] {
        Slot &s = active();
        s.keypadNumber = keypad;
        // After a change from keypad 1 to 2 the slot still holds keypad 1's page and GTL key, and
        // GTLMacroObj would go on editing keypad 1.
        s.keypad = present(s.zone)->CreateKeypad(keypad);
    });
}

std::shared_ptr<model::kvZone> CSarvelZoneInterface::ActiveZoneObj() const
{
    StepLog log = bare("ActiveZoneObj");
    return log.value(std::shared_ptr<model::kvZone>(), [&] { return active().zone; });
}

std::shared_ptr<model::kvPirro> CSarvelZoneInterface::ActivePirroObj() const
{
    StepLog log = qualified("ActivePirroObj");
    return log.value(std::shared_ptr<model::kvPirro>(), [&] { return active().pirro; });
}

std::shared_ptr<model::kvGTL> CSarvelZoneInterface::ActiveGTLObj() const
{
    StepLog log = qualified("ActiveGTLObj");
    return log.value(std::shared_ptr<model::kvGTL>(), [&] { return active().gtl; });
}

std::shared_ptr<model::kvPage> CSarvelZoneInterface::ActivePageObj() const
{
    StepLog log = qualified("ActivePageObj");
    return log.value(std::shared_ptr<model::kvPage>(), [&] { return active().page; });
}

std::shared_ptr<model::kvKeyPad> CSarvelZoneInterface::ActiveKeypadObj() const
{
    StepLog log = qualified("ActiveKeypadObj");
    return log.value(std::shared_ptr<model::kvKeyPad>(), [&] { return active().keypad; });
}

std::shared_ptr<kvMacro> CSarvelZoneInterface::GTLMacroObj()
{
    StepLog log = qualified("GTLMacroObj");
    // Creates the macro when the key has none, so calling this just to look can change the
    // project.
    return log.value(std::shared_ptr<kvMacro>(), [&] { return present(active().gtl)->CreateTier1Macro(); });
}

std::shared_ptr<kvMacro> CSarvelZoneInterface::PirroMacroObj()
{
    StepLog log = qualified("PirroMacroObj");
    return log.value(std::shared_ptr<kvMacro>(), [&] { return present(active().pirro)->CreateMacro(); });
}

bool CSarvelZoneInterface::m_DoesMacroHaveDefSetPageVol(const std::shared_ptr<kvMacro> &macro) const
{
    StepLog log = bare("m_DoesMacroHaveDefSetPageVol");
    return log.value(false, [&] {
        // A missing or empty macro counts as not having the command, which makes the caller add
        // it.
        if (!macro || macro->CommandCount() == 0)
            return false;
        // Only the first command is examined, counted from 1; the same command further down does
        // not count.
        const auto first = present(macro->Command(1));
        return first->CommandType() == kDefaultAmpType && first->CmdElement(2) == kSetPageVolCmd;
    });
}

void CSarvelZoneInterface::m_CheckForSetPageVolPirro()
{
    StepLog log = bare("m_CheckForSetPageVolPirro");
    for (std::int32_t z = 1; z <= m_ZoneCount; ++z) {
        log.step([&] {
            // Fetched directly from the zone, so the check leaves the slot's own Pirro selection
            // alone.
            const auto entry = present(slot(z).zone)->CreatePirro(MOrvoGlobals::DefaultPirroSetPageVolKey());
            // Returning leaves only the lambda for this zone; the loop carries on with the next
            // one and this zone's flag stays false.
            if (!entry)
                return;
            std::shared_ptr<kvMacro> macro = entry->Macro();
            if (!m_DoesMacroHaveDefSetPageVol(macro)) {
                if (!macro)
                    macro = entry->CreateMacro();
                if (!macro)
                    return;
                const auto command = MakeDefaultAmpCommand(kSetPageVolCmd, z);
                if (!command)
                    return;
                // Goes to place 1, where m_DoesMacroHaveDefSetPageVol looks, so a later check
                // finds it and does not add a second one.
                macro->AddCommand(command, 1);
            }
            // Counted after the command was added: an empty macro now has 1 command and is not
            // flagged, while one that held a single other command has 2 and is.
            const bool more = macro->CommandCount() >= 2;
            m_PirroDefaultFlags[static_cast<std::size_t>(z - 1)] = more;
            // The general flag is only ever raised in this loop, so one flagged zone is enough and
            // later zones cannot lower it.
            if (more)
                m_PirroDefaultNeedsClear = true;
        });
    }
}

} // namespace orvo::sarvel
