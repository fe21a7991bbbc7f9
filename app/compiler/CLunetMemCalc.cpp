/*
 * Adds up the bytes of the four-zone tables, with one counter or more for each kind of table.
 * CountMemory resets the counters, runs five counting steps and sums the results with a fixed part
 * and the trigger pages. The steps share m_Continue through m_Stop: once a turn of the message
 * queue asks for a stop the flag stays false, the running step returns early, and CountMemory
 * answers 0 instead of a partial sum.
 */
#include "app/compiler/CLunetMemCalc.h"

#include <memory>

#include "app/store/MDoEvents.h"
#include "app/compiler/CSarvelMemCalc.h"
#include "app/compiler/kvDownLoad.h"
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
#include "app/model/kvZone.h"
#include "app/store/MProjectFile.h"

namespace orvo::compiler {
namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CLunetMemCalc";
constexpr const char *kStepModule = "OrvoTovrin.CLunetMemCalc";
#define MC_PROC(member) "TovrinPelvanLunet.CLunetMemCalc." member
#define MC_STEP(member) "OrvoTovrin.CLunetMemCalc." member

// The entries the compile makes of a macro: one a command, and a second
// one for the toggle code of a toggled IR command.
std::int32_t compiledEntries(const model::kvMacro &macro)
{
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= macro.CommandCount(); ++i) {
        const auto c = macro.Command(i);
        if (!c)
            continue;
        ++n;
        const std::int32_t type = c->CommandType();
        // Only types 1 and 2 can take a second entry. Three commands, one of them a toggled type
        // 1, give 4 entries.
        if ((type == 1 || type == 2) && c->IsCmdToggle())
            ++n;
    }
    return n;
}
} // namespace

CLunetMemCalc::CLunetMemCalc() { m_ClearValues(); }

void CLunetMemCalc::Install() { InstallMemCalcs(); }

// The flag belongs to the calculator and is passed by reference, so a stop outlasts this call and
// the queue is not run again until the owner sets the flag back.
bool CountMustStop(bool &keepOn)
{
    if (!keepOn)
        return true;
    if (MDoEvents::YieldToOS()) {
        keepOn = false;
        return true;
    }
    return false;
}

bool CLunetMemCalc::m_Stop() { return CountMustStop(m_Continue); }

void CLunetMemCalc::m_ClearValues()
{
    // The start values are the bytes counted before any item: 1 + 1 + 2, which with kFixedBytes of
    // 812 makes 816 for a project with nothing to count.
    m_Macros = 1;
    m_Commands = 0;
    m_Pirros = 1;
    m_PirroZones = 0;
    m_GTLs = 0;
    m_Headers = 2;
    // Without this, a calculator stopped once would answer 0 from then on.
    m_Continue = true;
}

std::int32_t CLunetMemCalc::CountMemory()
{
    // Raised before the first turn of the message queue, so code run from there can see through
    // CalculatingMem that a count is under way.
    m_Calculating = true;
    const std::int32_t result = orvo::trapped(kModule, MC_PROC("CountMemory"), std::int32_t(0), [&] {
        m_ClearValues();
        if (m_Stop())
            return 0;
        // The steps return nothing, so the check after each one is what turns an early return into
        // an answer of 0.
        for (auto step : {&CLunetMemCalc::m_GetMacroRecordCount, &CLunetMemCalc::m_GetCommandByteSize,
                          &CLunetMemCalc::m_GetPirroTblByteSize, &CLunetMemCalc::m_GetGTLTblSize,
                          &CLunetMemCalc::m_GetHeaderTblSize}) {
            (this->*step)();
            if (m_Stop())
                return 0;
        }
        return m_CalcTotalMem();
    });
    // Lowered outside the trapped function, so that its early returns come through here too.
    m_Calculating = false;
    return result;
}

void CLunetMemCalc::m_GetMacroRecordCount()
{
    m_Macros = 1;
    orvo::trapped(kStepModule, MC_STEP("m_GetMacroRecordCount"), [&] {
        for (const auto &m : model::Project().MacroList().NewEnum()) {
            // Each entry takes 4 bytes and the macro 1 more: 4 entries add 17.
            if (m && m->RefCount() > 0 && m->CommandCount() > 0)
                m_Macros += 4 * compiledEntries(*m) + 1;
            if (m_Stop())
                return;
        }
    });
}

void CLunetMemCalc::m_GetCommandByteSize()
{
    orvo::trapped(kStepModule, MC_STEP("m_GetCommandByteSize"), [&] {
        for (const auto &c : model::Project().CommandList().NewEnum()) {
            if (c && c->RefCount() > 0)
                m_Commands += c->CmdLen() + c->ToggleCmdLen();
            if (m_Stop())
                return;
        }
    });
}

void CLunetMemCalc::m_GetPirroTblByteSize()
{
    orvo::trapped(kStepModule, MC_STEP("m_GetPirroTblByteSize"), [&] {
        for (const auto &z : model::Project().ZoneList().NewEnum()) {
            if (!z || !z->HasPirroCommands())
                continue;
            // A zone with two pirros that hold commands adds 2 here and 1 + 3 + 3 = 7 to m_Pirros.
            m_PirroZones += 2;
            m_Pirros += 1;
            for (std::int32_t n = 1; n <= z->PirroCount(); ++n)
                if (auto p = z->Pirro(n); p && p->CommandCount() > 0)
                    m_Pirros += 3;
            if (m_Stop())
                return;
        }
    });
}

void CLunetMemCalc::m_GetGTLTblSize()
{
    orvo::trapped(kStepModule, MC_STEP("m_GetGTLTblSize"), [&] {
        for (const auto &g : model::Project().GTLList().NewEnum()) {
            if (g && g->RefCount() > 0 && g->CommandCount() > 0)
                m_GTLs += 4;
            if (m_Stop())
                return;
        }
    });
}

void CLunetMemCalc::m_GetHeaderTblSize()
{
    orvo::trapped(kStepModule, MC_STEP("m_GetHeaderTblSize"), [&] {
        for (const auto &h : model::Project().CmdHeaderList().NewEnum()) {
            // A header without conditions adds 2, one with a single condition 4, and one with two
            // conditions 5.
            if (h && h->RefCount() > 0 && h->TypeParam() != 0)
                m_Headers += h->ConditionCount() == 0 ? 2 : h->ConditionCount() + 3;
            if (m_Stop())
                return;
        }
    });
}

std::int32_t CLunetMemCalc::m_GetTriggerPageSize()
{
    return orvo::trapped(kModule, MC_PROC("m_GetTriggerPageSize"), std::int32_t(0), [&] {
        const auto keypad = GetKeyPad(model::CProjectData::kSenseZone);
        if (!keypad)
            return 0;
        // Only pages 1 and 2 count, on top of the sixteen pages in kFixedBytes, so the answer is
        // 0, 48 or 96.
        std::int32_t pages = 0;
        for (std::int32_t p = 1; p <= 2; ++p)
            if (auto page = keypad->Page(p); page && page->HasCommands())
                ++pages;
        return 48 * pages;
    });
}

std::int32_t CLunetMemCalc::m_CalcTotalMem()
{
    return orvo::trapped(kModule, MC_PROC("m_CalcTotalMem"), std::int32_t(0), [&] {
        // The trigger pages are counted here and not in a step, so they are looked at only after
        // all five steps ran without a stop.
        return m_Headers + m_Commands + m_Macros + m_GTLs + m_Pirros + m_PirroZones + kFixedBytes +
               m_GetTriggerPageSize();
    });
}

#undef MC_PROC
#undef MC_STEP

} // namespace orvo::compiler
