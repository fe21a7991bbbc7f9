/*
 * Estimates the eight-zone memory image by walking the project's lists and adding each item's
 * bytes to the counter of its table. CountMemory clears the counters, collects the IDs of the
 * sense zone's macros and runs six steps. The zone step goes down from zone to keypad, page and
 * key and feeds a counter at each level; the power-management step counts commands of the sense
 * zone, whose macros the macro step leaves out. Once m_Stop has seen a request to stop, m_Continue
 * stays false, the nested methods return one after the other and the answer is 0.
 */
#include "app/compiler/CSarvelMemCalc.h"

#include <map>
#include <memory>
#include <vector>

#include "app/compiler/CLunetMemCalc.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CCommand.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"
#include "app/store/MProjectFile.h"

namespace orvo::compiler {
namespace {
constexpr const char *kModule = "OrvoTovrin.CSarvelMemCalc";
constexpr const char *kShortModule = "CSarvelMemCalc";
#define SM_PROC(member) "OrvoTovrin.CSarvelMemCalc." member
constexpr std::int32_t kSenses = 8;
constexpr std::int32_t kVideoPower = 3, kCurrentPower = 4;

using model::kvMacro;

// What makes two macros equal for the macro table: the same header and
// command at every position.
using MacroShape = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Makes the key by which m_GetMacroTblSize recognises equal macros. Order counts, so the same two
// commands swapped are another shape. A macro with an empty position between two commands has the
// same shape as one without the gap.
MacroShape shapeOf(const kvMacro &macro)
{
    MacroShape s;
    s.reserve(static_cast<std::size_t>(macro.CommandCount()));
    for (std::int32_t n = 1; n <= macro.CommandCount(); ++n) {
        // Empty positions compile to nothing, so they shape nothing.
        if (const auto c = macro.Command(n))
            s.emplace_back(c->CmdHeaderID(), c->CommandID());
    }
    return s;
}

// A tier without a macro counts as 0, so the caller can add both tiers of a key without testing
// them.
std::int32_t commandCount(const std::shared_ptr<kvMacro> &macro)
{
    return orvo::trapped(kShortModule, "m_ProcessPwrMgtMacro", std::int32_t(0),
                         [&] { return macro ? std::int32_t(macro->CommandCount()) : 0; });
}

// Every macro of the sense zone's keys.
std::set<std::int32_t> senseMacros()
{
    // A set, because several keys may use the same macro. The null tests sit in the loop
    // conditions, so a missing keypad or page ends only its own loop and the walk goes on with the
    // next.
    std::set<std::int32_t> ids;
    const auto zone = model::Project().ZoneObj(model::CProjectData::kSenseZone);
    for (std::int32_t k = 1; zone && k <= zone->KeypadCount(); ++k) {
        const auto keypad = zone->Keypad(k);
        for (std::int32_t p = 1; keypad && p <= keypad->PageCount(); ++p) {
            const auto page = keypad->Page(p);
            for (std::int32_t g = 1; page && g <= page->GTLCount(); ++g)
                if (const auto key = page->GTL(g))
                    for (const auto &m : {key->Tier1Macro(), key->Tier2Macro()})
                        if (m)
                            ids.insert(m->ID());
        }
    }
    return ids;
}
} // namespace

void InstallMemCalcs()
{
    // Factories are handed over rather than objects, so each call of one makes a new calculator
    // with its own counters and stop flag.
    MProjectFile::SetMemCalcFactories([] { return std::make_unique<CLunetMemCalc>(); },
                                      [] { return std::make_unique<CSarvelMemCalc>(); });
}

bool CSarvelMemCalc::m_Stop()
{
    // The fallback is true: if the check itself fails, the count stops rather than running on
    // without a way to interrupt it.
    return orvo::trapped(kModule, SM_PROC("m_Stop"), true, [&] {
        if (!m_Continue)
            return true;
        // A turn of the message queue costs more than counting an item; one
        // every kYieldEvery keeps editing smooth and the estimate quick.
        const auto now = std::chrono::steady_clock::now();
        // After m_Clear no time is held, so the first check gives the queue its turn at once.
        // Later checks inside the 500 microseconds answer false without asking the queue, so a
        // request to stop is noticed only at the next turn.
        if (m_Yielded && now - *m_Yielded < kYieldEvery)
            return false;
        m_Yielded = now;
        return CountMustStop(m_Continue);
    });
}

void CSarvelMemCalc::m_Clear()
{
    orvo::trapped(kModule, SM_PROC("m_Clear"), [&] {
        // The start values are what the tables take while empty. They add up to 47, which
        // kEmptyImage repeats, so a change to one of them must be made there as well.
        m_Zones = 3;
        m_Keypads = 4;
        m_Pages = 4;
        m_PirroJump = 3;
        m_Pirros = 3;
        m_GTLs = 5;
        m_RS232 = 3;
        m_PwrMgt = 3;
        // No step adds to this counter, so it enters the total as 3.
        m_Triggers = 3;
        m_Macros = 4;
        m_Headers = 8;
        m_Commands = 4;
        // A stop leaves the flag false, and without this reset the next count on the same object
        // would answer 0 as well.
        m_Continue = true;
        m_Yielded.reset();
        m_SenseMacros.clear();
    });
}

std::int32_t CSarvelMemCalc::CountMemory()
{
    return orvo::trapped(kModule, SM_PROC("CountMemory"), std::int32_t(0), [&] {
        m_Clear();
        // The sense zone's macros are left out by ID rather than by taking
        // them out of the lists the editors hold.
        m_SenseMacros = senseMacros();
        // The steps only add to the counters, and m_Macros gets its bytes from two of them: the
        // composite macros from power management and the ordinary ones from the macro step.
        for (auto step : {&CSarvelMemCalc::m_GetZoneTblSize, &CSarvelMemCalc::m_GetExplicitTblSize,
                          &CSarvelMemCalc::m_GetPwrMgtTblSize, &CSarvelMemCalc::m_GetMacroTblSize,
                          &CSarvelMemCalc::m_GetHeaderTblSize, &CSarvelMemCalc::m_GetCmdTblSize}) {
            (this->*step)();
            if (m_Stop())
                return std::int32_t(0);
        }
        return m_GetTotalTblSize();
    });
}

void CSarvelMemCalc::m_GetZoneTblSize()
{
    orvo::trapped(kModule, SM_PROC("m_GetZoneTblSize"), [&] {
        for (const auto &zone : model::Project().ZoneList().NewEnum()) {
            // The sense zone takes no place in the zone tables; m_GetPwrMgtTblSize reads its first
            // keypad instead.
            if (!zone || zone->ZoneNumber() == model::CProjectData::kSenseZone)
                continue;
            if (zone->HasKeypadCommands()) {
                m_Zones += 2;
                m_GetKeypadTblSize(*zone);
                if (m_Stop())
                    return;
            }
            if (zone->HasPirroCommands()) {
                m_PirroJump += 2;
                m_GetPirroTblSize(*zone);
            }
            // A stop noticed inside m_GetPirroTblSize shows only in the flag, because that method
            // returns nothing. Testing the flag picks it up without another turn of the queue.
            if (!m_Continue)
                return;
        }
    });
}

void CSarvelMemCalc::m_GetKeypadTblSize(const model::kvZone &zone)
{
    orvo::trapped(kModule, SM_PROC("m_GetKeypadTblSize"), [&] {
        // A lone keypad is not asked whether it has commands, since the caller has already found
        // some in the zone. It adds a flat 13, whereas a zone with several keypads adds 4 for each
        // one in use, so two used keypads add 8.
        if (zone.KeypadCount() == 1) {
            m_Keypads += 13;
            if (const auto keypad = zone.Keypad(1))
                m_GetPageTblSize(*keypad);
            return;
        }
        for (std::int32_t n = 1; n <= zone.KeypadCount(); ++n) {
            const auto keypad = zone.Keypad(n);
            if (!keypad || !keypad->HasCommands())
                continue;
            m_Keypads += 4;
            m_GetPageTblSize(*keypad);
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetPageTblSize(const model::kvKeyPad &keypad)
{
    orvo::trapped(kModule, SM_PROC("m_GetPageTblSize"), [&] {
        // The keypad's page list takes 1 byte even if no page is in use, then 3 for each used
        // page: four pages with two in use add 7.
        if (keypad.PageCount() > 0)
            m_Pages += 1;
        for (std::int32_t n = 1; n <= keypad.PageCount(); ++n) {
            const auto page = keypad.Page(n);
            if (!page || !page->HasCommands())
                continue;
            m_Pages += 3;
            m_GetGTLTblSize(*page);
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetGTLTblSize(const model::kvPage &page)
{
    orvo::trapped(kModule, SM_PROC("m_GetGTLTblSize"), [&] {
        if (page.GTLCount() <= 0)
            return;
        // The page itself takes 2 bytes and each key with commands 4, so three used keys make 14.
        m_GTLs += 2;
        for (std::int32_t n = 1; n <= page.GTLCount(); ++n) {
            const auto key = page.GTL(n);
            if (!key || key->CommandCount() <= 0)
                continue;
            m_GTLs += 4;
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetPirroTblSize(const model::kvZone &zone)
{
    orvo::trapped(kModule, SM_PROC("m_GetPirroTblSize"), [&] {
        if (zone.PirroCount() <= 0)
            return;
        // One byte for the zone and 3 for each pirro with commands: two of them make 7.
        m_Pirros += 1;
        for (std::int32_t n = 1; n <= zone.PirroCount(); ++n) {
            const auto entry = zone.Pirro(n);
            if (!entry || entry->CommandCount() <= 0)
                continue;
            m_Pirros += 3;
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetExplicitTblSize()
{
    orvo::trapped(kShortModule, "m_GetExplicitTblSize", [&] {
        for (const auto &entry : model::Project().RS232List().NewEnum()) {
            if (entry && entry->CommandCount() > 0)
                m_RS232 += 3;
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetPwrMgtTblSize()
{
    orvo::trapped(kModule, SM_PROC("m_GetPwrMgtTblSize"), [&] {
        const auto zone = model::Project().ZoneObj(model::CProjectData::kSenseZone);
        const auto keypad = zone ? zone->Keypad(1) : nullptr;
        if (!keypad)
            return;
        // The shared pointers keep both pages alive while m_Stop lets the message queue run in the
        // loop below.
        std::vector<std::shared_ptr<model::kvPage>> kept;
        for (const std::int32_t p : {kCurrentPower, kVideoPower})
            if (auto page = keypad->Page(p); page && page->HasCommands())
                kept.push_back(page);
        // Each tier becomes one composite macro, so the commands of all eight senses on both pages
        // go into a single sum for each tier.
        std::int32_t t1 = 0, t2 = 0;
        orvo::trapped(kModule, SM_PROC("m_GerPwrMgtMacroSize"), [&] {
            for (std::int32_t n = 1; n <= kSenses; ++n) {
                for (const auto &page : kept) {
                    // A sense without a key adds nothing, as in the composite macros.
                    const auto key = page->GTL(n);
                    if (!key)
                        continue;
                    t1 += commandCount(key->Tier1Macro());
                    t2 += commandCount(key->Tier2Macro());
                }
                if (m_Stop())
                    return;
            }
        });
        // The return above leaves only the inner function. The sums may be partial after a stop,
        // so it is checked again before they are added to the counters.
        if (m_Stop())
            return;
        // Any tier 2 command makes this part 4 bytes, with or without tier 1. With t1 = 5 and t2 =
        // 2 the method adds 4 here and 21 + 9 = 30 to m_Macros.
        if (t2 > 0)
            m_PwrMgt += 4;
        else if (t1 > 0)
            m_PwrMgt += 2;
        if (t1 > 0)
            m_Macros += 4 * t1 + 1;
        if (t2 > 0)
            m_Macros += 4 * t2 + 1;
    });
}

void CSarvelMemCalc::m_GetMacroTblSize()
{
    orvo::trapped(kModule, SM_PROC("m_GetMacroTblSize"), [&] {
        // The first of each set of equal macros in use, in list order.
        std::vector<std::shared_ptr<kvMacro>> distinct;
        // The distinct macros are gathered before any is measured. Holding them by shared pointer
        // keeps them alive if the queue's turn takes one out of the project's list.
        const bool done = orvo::trapped(kShortModule, "m_GetOptimizedMacroList", false, [&] {
            std::set<MacroShape> seen;
            for (const auto &macro : model::Project().MacroList().ItemCollection().Items()) {
                // The insert comes last so that only a macro that passes the other tests claims
                // its shape. Placed earlier, an unused macro could hide an equal one that is in
                // use.
                if (macro && !m_SenseMacros.count(macro->ID()) && macro->RefCount() > 0 &&
                    macro->CommandCount() > 0 && seen.insert(shapeOf(*macro)).second)
                    distinct.push_back(macro);
                if (m_Stop())
                    return false;
            }
            return true;
        });
        if (!done || m_Stop())
            return;
        for (const auto &macro : distinct) {
            std::int32_t entries = 0;
            const bool counted = orvo::trapped(kModule, SM_PROC("m_GetMacroCmdCount"), false, [&] {
                for (std::int32_t n = 1; n <= macro->CommandCount(); ++n) {
                    const auto c = macro->Command(n);
                    // The length of the toggle code decides here, not the command type as in the
                    // four-zone count. Three commands, one with a toggle code, give 4 entries and
                    // so 17 bytes.
                    if (c)
                        entries += c->ToggleCmdLen() > 0 ? 2 : 1;
                    if (m_Stop())
                        return false;
                }
                return true;
            });
            if (!counted)
                return;
            // A macro whose positions are all empty has a command count above 0 but no entries,
            // and then even the 1 closing count byte is left out.
            if (entries > 0) {
                m_Macros += 4 * entries + 1;
                if (m_Stop())
                    return;
            }
        }
    });
}

void CSarvelMemCalc::m_GetHeaderTblSize()
{
    orvo::trapped(kModule, SM_PROC("m_GetHeaderTblSize"), [&] {
        for (const auto &header : model::Project().CmdHeaderList().NewEnum()) {
            if (header && header->TypeParam() != 0) {
                // A header without conditions adds 4; one with two conditions adds 4 + 2 + 1 = 7.
                m_Headers += 4;
                if (header->ConditionCount() > 0)
                    m_Headers += header->ConditionCount() + 1;
            }
            if (m_Stop())
                return;
        }
    });
}

void CSarvelMemCalc::m_GetCmdTblSize()
{
    orvo::trapped(kModule, SM_PROC("m_GetCmdTblSize"), [&] {
        for (const auto &command : model::Project().CommandList().NewEnum()) {
            if (command && command->RefCount() > 0) {
                // Each code takes 1 byte more than its length, which the four-zone count does not
                // add: a 10-byte command with a 6-byte toggle code adds 11 + 7 = 18.
                m_Commands += command->CmdLen() + 1;
                if (command->ToggleCmdLen() > 0)
                    m_Commands += command->ToggleCmdLen() + 1;
            }
            if (m_Stop())
                return;
        }
    });
}

std::int32_t CSarvelMemCalc::m_GetTotalTblSize() const
{
    return orvo::trapped(kShortModule, "m_GetTotalTblSize", std::int32_t(0), [&] {
        // Reached only if none of the six steps was stopped, so the sum is never a partial one
        // left by a stop.
        return m_Zones + m_Keypads + m_Pages + m_PirroJump + m_Pirros + m_GTLs + m_RS232 + m_PwrMgt + m_Triggers +
               m_Macros + m_Headers + m_Commands;
    });
}

#undef SM_PROC

} // namespace orvo::compiler
