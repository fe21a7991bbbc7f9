/*
 * Carries out the key edits of the zone editors: clearing, punching, copying and pasting the
 * command macros behind keypad and Pirro keys. Most operations select a zone, source or key on one
 * CSarvelZoneInterface and then ask it for the active object, so a selection decides what the next
 * call returns, and Initialize must have run first. The zone copies work on model objects directly
 * and need no selection. Clipboard contents pass through three macro members, which PlaceGTL and
 * PlacePirro fill and the paste methods read. The operations run inside an error trap.
 */
#include "app/sarvel/model/CSarvelClipboard.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/model/SarvelKeys.h"
#include "app/foundation/StepLog.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"

namespace orvo::sarvel {

using model::kvMacro;

namespace {

constexpr const char *kModule = "OrvoTovrin.CSarvelClipboard";
constexpr const char *kBareModule = "CSarvelClipboard";

// "OrvoTovrin.CSarvelClipboard" with "OrvoTovrin.CSarvelClipboard.<member>".
template <typename F>
void qualified(const char *member, F &&body)
{
    // The name is held in a local so that the pointer from constData stays valid for as long as
    // the body runs.
    const QByteArray procedure = QByteArray(kModule) + '.' + member;
    orvo::trapped(kModule, procedure.constData(), std::forward<F>(body));
}
template <typename F>
bool qualifiedFlag(const char *member, F &&body)
{
    const QByteArray procedure = QByteArray(kModule) + '.' + member;
    return orvo::trapped(kModule, procedure.constData(), false, std::forward<F>(body));
}
// "CSarvelClipboard" with the member's bare name.
template <typename F>
void bare(const char *member, F &&body)
{
    orvo::trapped(kBareModule, member, std::forward<F>(body));
}

// The zone count and the tier both come from whichever editor is current. Without one this raises
// ObjectNotSet, so call it, zoneCount and tier2 only from inside a trapped body.
shell::IBaseUnit &currentEditor()
{
    shell::IBaseUnit *unit = MOrvoGlobals::CurrentBaseUnit();
    if (!unit)
        orvo::raise(orvo::err::ObjectNotSet);
    return *unit;
}

std::int32_t zoneCount() { return currentEditor().ZoneCount(); }
bool tier2() { return currentEditor().TierFlag() != 0; }

// Some operations give a key its own macro first only at the Advanced user
// level.
bool advancedLevel()
{
    shell::IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
    if (!env)
        orvo::raise(orvo::err::ObjectNotSet);
    return env->CurrentUserSettings() == shell::COrvoEnvironment::kAdvanced;
}

} // namespace

CSarvelClipboard::CSarvelClipboard() = default;
// Defined here, where CSarvelZoneInterface is a complete type: the header only declares that
// class, and unique_ptr needs the full type to delete it.
CSarvelClipboard::~CSarvelClipboard() = default;

void CSarvelClipboard::Initialize()
{
    qualified("Class_Initialize", [&] { m_Zones = std::make_unique<CSarvelZoneInterface>(); });
}

// Turns a call made before Initialize into an ObjectNotSet error instead of a null dereference.
CSarvelZoneInterface &CSarvelClipboard::zones()
{
    if (!m_Zones)
        orvo::raise(orvo::err::ObjectNotSet);
    return *m_Zones;
}

void CSarvelClipboard::selectPage(std::int32_t zone, std::int32_t source)
{
    zones().SetActiveZone(zone);
    zones().SetActiveKeypad(1);
    zones().SetActiveSource(source);
}

// Each pass changes the active source and nothing puts the first one back, so a caller must fetch
// what it needs from the source page beforehand. With source 3 the body runs for 1, 2, 4 and on to
// kSourceCount.
void CSarvelClipboard::onOtherPages(std::int32_t source, const std::function<void()> &body)
{
    for (std::int32_t i = 1; i <= kSourceCount; ++i) {
        if (i == source)
            continue;
        zones().SetActiveSource(i);
        body();
    }
}

// Selects only the key; zone and source must already be set. A tier-2 key is a key of its own,
// numbered k + kTier2Offset, and its commands sit in its own tier-1 macro, which is why callers
// ask twice.
std::shared_ptr<kvMacro> CSarvelClipboard::keyMacro(std::int32_t key)
{
    zones().SetActiveGTLKey(key);
    return present(zones().GTLMacroObj());
}

void CSarvelClipboard::SetExpanded(bool expanded)
{
    qualified("Expanded", [&] {
        if (expanded)
            zones().ExpandSystem();
        else
            zones().ContractSystem();
    });
}

void CSarvelClipboard::DeleteZoneBank(std::int32_t zone, std::int32_t source)
{
    bare("DeleteZoneBank", [&] {
        zones().SetActiveZone(zone);
        zones().SetActiveSource(source);
        const auto page = present(zones().ActivePageObj());
        // Must come before m_ClearPage, which reads each key's macro afresh and so clears the
        // page's own macros. Below the Advanced level the macros are cleared as they are, and keys
        // that share them lose the commands too.
        if (advancedLevel())
            zones().MakePageMacrosUnique(page);
        m_ClearPage(page);
    });
}

void CSarvelClipboard::PunchZoneKeyCopy(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    bare("PunchZoneKeyCopy", [&] {
        const std::int32_t k = Tier1Key(key);
        selectPage(zone, source);
        // Both copies are taken while the source page is still selected, because the loop below
        // moves the selection to other pages.
        const auto c1 = copyWithoutDefaults(keyMacro(k));
        const auto c2 = copyWithoutDefaults(keyMacro(k + kTier2Offset));
        if (IsSourceKey(k))
            return;
        onOtherPages(source, [&] {
            const auto m1 = keyMacro(k);
            // Clearing leaves the target's defaults in place and the clones follow them. If the
            // source key holds default D and commands A and B, the copy is A, B; a target holding
            // D and X ends up as D, A, B.
            m_ClearMacroSave(m1);
            c1->Clone(*m1);
            const auto m2 = keyMacro(k + kTier2Offset);
            m_ClearMacroSave(m2);
            c2->Clone(*m2);
        });
    });
}

// Unlike PunchZoneKeyCopy this clones nothing: the pages refer to one macro per tier, defaults
// included, so a later change to that macro shows on all of them.
void CSarvelClipboard::PunchZoneKey(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    qualified("PunchZoneKey", [&] {
        const std::int32_t k = Tier1Key(key);
        selectPage(zone, source);
        const auto a = keyMacro(k);
        const auto b = keyMacro(k + kTier2Offset);
        if (IsSourceKey(k))
            return;
        onOtherPages(source, [&] {
            zones().SetActiveGTLKey(k);
            present(zones().ActiveGTLObj())->SetTier1Macro(a);
            zones().SetActiveGTLKey(k + kTier2Offset);
            present(zones().ActiveGTLObj())->SetTier1Macro(b);
        });
    });
}

void CSarvelClipboard::CopyZoneGTLs(const std::shared_ptr<model::kvZone> &source,
                                    const std::shared_ptr<model::kvZone> &destination)
{
    bare("CopyZoneGTLs", [&] {
        const auto from = present(source)->Keypad(1);
        const auto to = present(present(destination)->CreateKeypad(1));
        // Each page handles 22 keys: its own source key and keys 11 to 20, each with its tier-2
        // partner. The loop condition also checks that the source keypad exists before the body
        // uses it.
        for (std::int32_t p = 1; p <= present(from)->PageCount(); ++p) {
            const auto page = from->Page(p);
            const auto target = present(to->CreatePage(p));
            m_CopyGtls(page, target, SourceKey(p));
            m_CopyGtls(page, target, SourceKey(p) + kTier2Offset);
            for (std::int32_t k = 11; k <= 20; ++k) {
                m_CopyGtls(page, target, k);
                m_CopyGtls(page, target, k + kTier2Offset);
            }
        }
    });
}

void CSarvelClipboard::m_CopyGtls(const std::shared_ptr<model::kvPage> &source,
                                  const std::shared_ptr<model::kvPage> &destination, std::int32_t key)
{
    bare("m_CopyGtls", [&] {
        const auto from = present(source)->GTL(key);
        // A missing source key and one without commands are treated alike. Removing the
        // destination key keeps old commands there from surviving the copy.
        if (!from || from->CommandCount() == 0) {
            present(destination)->RemoveGTL(key);
            return;
        }
        present(present(destination)->CreateGTL(key))->SetTier1Macro(from->Tier1Macro());
    });
}

// Follows the same rule as m_CopyGtls: share the macro, or remove the entry if the source has no
// commands. The loop ends at the source's PirroCount, so entries beyond it in the destination stay
// untouched.
void CSarvelClipboard::CopyZonePirros(const std::shared_ptr<model::kvZone> &source,
                                      const std::shared_ptr<model::kvZone> &destination)
{
    bare("CopyZonePirros", [&] {
        for (std::int32_t i = 1; i <= present(source)->PirroCount(); ++i) {
            const auto from = source->Pirro(i);
            if (!from || from->CommandCount() == 0)
                present(destination)->RemovePirro(i);
            else
                present(present(destination)->CreatePirro(i))->SetMacro(from->Macro());
        }
    });
}

void CSarvelClipboard::PUNCHALL(std::int32_t sourceZone)
{
    bare("PUNCHALL", [&] {
        const auto source = present(model::Project().CreateZone(sourceZone));
        for (std::int32_t z = 1; z <= zoneCount(); ++z) {
            if (z != sourceZone)
                CopyZoneGTLs(source, present(model::Project().CreateZone(z)));
        }
    });
}

void CSarvelClipboard::DeletePirro(std::int32_t zone, std::int32_t key)
{
    qualified("DeletePirro", [&] {
        zones().SetActiveZone(zone);
        zones().SetActivePirroKey(key);
        const auto entry = present(zones().ActivePirroObj());
        // Leaves before a macro of its own is made for a key that has nothing to delete.
        if (entry->CommandCount() <= 0)
            return;
        // The macro is fetched only after this step; one fetched earlier could still be the macro
        // shared with other zones, and clearing it would empty their keys as well.
        zones().MakePirroMacroUnique(entry);
        m_ClearMacroSave(present(zones().PirroMacroObj()));
    });
}

void CSarvelClipboard::PunchAllPirro(std::int32_t sourceZone)
{
    qualified("CopyPirroZone", [&] {
        for (std::int32_t key = MPirroCodes::FirstKeyIndex(); key <= MPirroCodes::LastKeyIndex(); ++key)
            PunchPirroKey(sourceZone, key);
    });
}

void CSarvelClipboard::PunchPirroKey(std::int32_t sourceZone, std::int32_t key)
{
    bare("PunchPirroKey", [&] {
        zones().SetActiveZone(sourceZone);
        zones().SetActivePirroKey(key);
        // Fetched before the loop, since selecting another zone makes PirroMacroObj answer for
        // that zone.
        const auto macro = present(zones().PirroMacroObj());
        for (std::int32_t z = 1; z <= zoneCount(); ++z) {
            if (z == sourceZone)
                continue;
            zones().SetActiveZone(z);
            zones().SetActivePirroKey(key);
            present(zones().ActivePirroObj())->SetMacro(macro);
        }
    });
}

void CSarvelClipboard::DeleteGTL(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    qualified("DeleteGTL", [&] {
        const std::int32_t k = Tier1Key(key);
        const bool advanced = advancedLevel();
        zones().SetActiveZone(zone);
        zones().SetActiveSource(source);
        zones().SetActiveGTLKey(k);
        // Each tier's macro is made unique while its key is selected and fetched afterwards, so a
        // and b are the macros the keys now own. Both are in hand before either is cleared.
        if (advanced)
            zones().MakeGTLMacroUnique(zones().ActiveGTLObj());
        const auto a = present(zones().GTLMacroObj());
        zones().SetActiveGTLKey(k + kTier2Offset);
        if (advanced)
            zones().MakeGTLMacroUnique(zones().ActiveGTLObj());
        const auto b = present(zones().GTLMacroObj());
        m_ClearMacroSave(a);
        m_ClearMacroSave(b);
    });
}

void CSarvelClipboard::ClearAllZones(std::int32_t exceptedZone)
{
    qualified("ClearAllZones", [&] {
        for (std::int32_t z = 1; z <= zoneCount(); ++z) {
            if (z == exceptedZone)
                continue;
            zones().SetActiveZone(z);
            zones().SetActiveKeypad(1);
            // A zone without a keypad, or a keypad with a gap among its pages, is passed over so
            // that the remaining zones are still cleared.
            const auto keypad = zones().ActiveKeypadObj();
            if (!keypad)
                continue;
            for (std::int32_t p = 1; p <= keypad->PageCount(); ++p)
                if (const auto page = keypad->Page(p))
                    m_ClearPage(page);
        }
    });
}

bool CSarvelClipboard::CanPirroBeCopied(std::int32_t zone, std::int32_t key)
{
    return qualifiedFlag("CanPirroBeCopied", [&] {
        zones().SetActiveZone(zone);
        zones().SetActivePirroKey(key);
        const auto macro = present(zones().PirroMacroObj());
        // The count test is needed because m_IsMacroDefaultOnly answers false for an empty macro,
        // which would otherwise pass as worth copying.
        return macro->CommandCount() > 0 && !m_IsMacroDefaultOnly(macro);
    });
}

bool CSarvelClipboard::CanGTLKeyBeCopied(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    return qualifiedFlag("CanGTLKeyBeCopied", [&] {
        const std::int32_t k = Tier1Key(key);
        zones().SetActiveZone(zone);
        zones().SetActiveSource(source);
        const auto a = keyMacro(k);
        const auto b = keyMacro(k + kTier2Offset);
        // Tier 2 decides alone as soon as it holds commands; tier 1 is looked at only when tier 2
        // is empty.
        if (b->CommandCount() > 0)
            return !m_IsMacroDefaultOnly(b);
        if (a->CommandCount() > 0)
            return !m_IsMacroDefaultOnly(a);
        return false;
    });
}

void CSarvelClipboard::PastePirro(std::int32_t zone, std::int32_t key)
{
    qualified("PastePirro", [&] {
        if (!m_PirroCopy)
            return;
        zones().SetActiveZone(zone);
        zones().SetActivePirroKey(key);
        // Done at every user level, unlike in PasteGTL, and before the macro is fetched, so the
        // paste goes to this key's own macro.
        zones().MakePirroMacroUnique(zones().ActivePirroObj());
        const auto macro = present(zones().PirroMacroObj());
        m_ClearMacroSave(macro);
        m_PirroCopy->Clone(*macro);
    });
}

// Macros are not made unique here, because every zone up to the editor's count is cleared. Meeting
// a shared macro again does no harm: only its defaults are left by then.
void CSarvelClipboard::DeleteAllPirro()
{
    qualified("DeleteAllPirro", [&] {
        for (std::int32_t z = 1; z <= zoneCount(); ++z)
            m_ClearZoneFromPirros(z);
    });
}

void CSarvelClipboard::DeletePirroBank(std::int32_t zone)
{
    bare("DeletePirroBank", [&] {
        // Only this zone is to lose its commands, so it gets its own macros before any of them is
        // cleared.
        zones().MakeZonePirroMacrosUnique(present(model::Project().ZoneList().ItemByZoneNumber(zone)));
        m_ClearZoneFromPirros(zone);
    });
}

void CSarvelClipboard::PasteGTL(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    qualified("PasteGTL", [&] {
        const std::int32_t k = Tier1Key(key);
        zones().SetActiveZone(zone);
        zones().SetActiveSource(source);
        zones().SetActiveGTLKey(k);
        // The two key objects are held, so selecting the tier-2 key does not affect key1.
        const auto key1 = present(zones().ActiveGTLObj());
        zones().SetActiveGTLKey(k + kTier2Offset);
        const auto key2 = present(zones().ActiveGTLObj());
        if (advancedLevel()) {
            zones().MakeGTLMacroUnique(key1);
            zones().MakeGTLMacroUnique(key2);
        }
        const auto a = present(key1->CreateTier1Macro());
        const auto b = present(key2->CreateTier1Macro());
        // A Pirro copy alone is added after what the chosen tier holds.
        if (m_PirroCopy && !m_Tier1Copy && !m_Tier2Copy)
            m_PirroCopy->Clone(tier2() ? *b : *a);
        // A copy that exists but is empty still clears its tier. After PlaceGTL both copies exist,
        // so both tiers are replaced even if the copied key had commands on only one.
        if (m_Tier1Copy) {
            m_ClearMacroSave(a);
            m_Tier1Copy->Clone(*a);
        }
        if (m_Tier2Copy) {
            m_ClearMacroSave(b);
            m_Tier2Copy->Clone(*b);
        }
    });
}

void CSarvelClipboard::PlacePirro(std::int32_t zone, std::int32_t key)
{
    bare("PlacePirro", [&] {
        zones().SetActiveZone(zone);
        zones().SetActivePirroKey(key);
        // The copy still holds its defaults at this point, and the test below relies on that: once
        // they are removed, a key of defaults alone would look like an empty one.
        const auto copy = m_GetMacroCopy(present(zones().PirroMacroObj()));
        // A key of defaults alone leaves the clipboard as it was.
        if (!copy || m_IsMacroDefaultOnly(copy))
            return;
        // An empty key gets this far and replaces the clipboard with an empty copy. Resetting the
        // tier copies is what makes PasteGTL take its Pirro branch.
        m_ClearMacroNoSave(copy);
        m_Tier1Copy.reset();
        m_Tier2Copy.reset();
        m_PirroCopy = copy;
    });
}

void CSarvelClipboard::PlaceGTL(std::int32_t zone, std::int32_t source, std::int32_t key)
{
    qualified("PlaceGTL", [&] {
        const std::int32_t k = Tier1Key(key);
        zones().SetActiveZone(zone);
        zones().SetActiveSource(source);
        const auto c1 = copyWithoutDefaults(keyMacro(k));
        const auto c2 = copyWithoutDefaults(keyMacro(k + kTier2Offset));
        // The members change only after both copies have been made, so a failed copy leaves the
        // earlier contents in place.
        m_Tier1Copy = c1;
        m_Tier2Copy = c2;
        // This is the same macro object as the tier copy, not a further clone, so a change to one
        // would show in the other.
        m_PirroCopy = tier2() ? c2 : c1;
    });
}

void CSarvelClipboard::m_ClearPage(const std::shared_ptr<model::kvPage> &page)
{
    qualified("m_ClearPage", [&] {
        for (std::int32_t i = 1; i <= present(page)->GTLCount(); ++i) {
            const auto key = page->GTL(i);
            if (!key || key->CommandCount() <= 0)
                continue;
            const auto macro = key->Tier1Macro();
            if (macro && macro->CommandCount() > 0)
                m_ClearMacroSave(macro);
        }
    });
}

// Clones every command, defaults included, into a macro that belongs to no key. A failure yields a
// null pointer, which callers must check.
std::shared_ptr<kvMacro> CSarvelClipboard::m_GetMacroCopy(const std::shared_ptr<kvMacro> &macro)
{
    const QByteArray procedure = QByteArray(kModule) + ".m_GetMacroCopy";
    return orvo::trapped(kModule, procedure.constData(), std::shared_ptr<kvMacro>(), [&] {
        auto copy = std::make_shared<kvMacro>();
        for (std::int32_t i = 1; i <= present(macro)->CommandCount(); ++i)
            copy->f_AddEntry(present(macro->Command(i))->Clone(), 0);
        return copy;
    });
}

// Meant for clipboard copies: takes out the defaults in memory only. On a project macro it would
// leave the stored commands out of step.
void CSarvelClipboard::m_ClearMacroNoSave(const std::shared_ptr<kvMacro> &macro)
{
    qualified("m_ClearMacroNoSave", [&] { removeCommands(*present(macro), true, false); });
}

// The counterpart for project macros: keeps the defaults, removes everything else and writes each
// removal.
void CSarvelClipboard::m_ClearMacroSave(const std::shared_ptr<kvMacro> &macro)
{
    qualified("m_ClearMacroSave", [&] { removeCommands(*present(macro), false, true); });
}

void CSarvelClipboard::removeCommands(kvMacro &macro, bool defaults, bool write)
{
    std::int32_t i = 1;
    while (i <= macro.CommandCount()) {
        const bool isDefault = present(macro.Command(i))->CommandType() == kDefaultAmpType;
        // The index advances only past a command that stays, since a removal moves the next one
        // into the same position. Removing non-defaults from D, A, B: D stays at 1, A goes from 2,
        // B moves to 2 and goes, and the walk ends at i = 2 with one command left.
        if (isDefault != defaults) {
            ++i;
            continue;
        }
        const std::int32_t before = macro.CommandCount();
        // Without the count check after this step, a removal that changed nothing would repeat on
        // the same index forever.
        if (write)
            macro.RemoveCommand(static_cast<std::int16_t>(i));
        else
            macro.f_RemoveCmdEntry(i);
        // A removal that failed (and was logged) ends the walk.
        if (macro.CommandCount() >= before)
            orvo::raise(orvo::err::InternalError, QStringLiteral("A command could not be removed from its macro"));
    }
}

// Clears the macros as they stand; a caller that must spare other zones makes them unique first,
// as DeletePirroBank does. The zone and its last Pirro key stay selected afterwards.
void CSarvelClipboard::m_ClearZoneFromPirros(std::int32_t zone)
{
    bare("m_ClearZoneFromPirros", [&] {
        zones().SetActiveZone(zone);
        for (std::int32_t key = MPirroCodes::FirstKeyIndex(); key <= MPirroCodes::LastKeyIndex(); ++key) {
            zones().SetActivePirroKey(key);
            m_ClearMacroSave(present(zones().PirroMacroObj()));
        }
    });
}

// An empty macro is not "default only", and a failure answers false as well, so callers that care
// about empty keys must test the count themselves.
bool CSarvelClipboard::m_IsMacroDefaultOnly(const std::shared_ptr<kvMacro> &macro)
{
    const QByteArray procedure = QByteArray(kModule) + ".m_IsMacroDefaultOnly";
    return orvo::trapped(kModule, procedure.constData(), false, [&] {
        if (present(macro)->CommandCount() == 0)
            return false;
        for (std::int32_t i = 1; i <= macro->CommandCount(); ++i)
            if (present(macro->Command(i))->CommandType() != kDefaultAmpType)
                return false;
        return true;
    });
}

std::shared_ptr<kvMacro> CSarvelClipboard::copyWithoutDefaults(const std::shared_ptr<kvMacro> &macro)
{
    // A failed copy arrives as null and raises here, which ends the calling operation before it
    // changes a key or the clipboard.
    auto copy = present(m_GetMacroCopy(macro));
    m_ClearMacroNoSave(copy);
    return copy;
}

} // namespace orvo::sarvel
