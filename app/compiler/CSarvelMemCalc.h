#pragma once
// The eight-zone memory estimate: how many bytes the open Sarvel project's
// memory image will take, table by table, from the in-memory lists and
// without building a table; equal macros count once, as the macro table
// stores them once. It gives the message queue a turn between its items and
// answers 0 as soon as an edit, a close or the switch asks it to stop.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

#include "app/store/MemCalcAccess.h"

namespace orvo::model {
class kvKeyPad;
class kvPage;
class kvZone;
} // namespace orvo::model

namespace orvo::compiler {

class CSarvelMemCalc : public ISarvelMemCalc {
public:
    // The sum of the counters' start values: the empty tables.
    static constexpr std::int32_t kEmptyImage = 47;
    // The longest the estimate counts between two turns of the message queue.
    static constexpr std::chrono::microseconds kYieldEvery{500};

    CSarvelMemCalc() { m_Clear(); }
    std::int32_t CountMemory() override;

private:
    bool m_Stop();
    void m_Clear();
    void m_GetZoneTblSize();
    void m_GetKeypadTblSize(const model::kvZone &zone);
    void m_GetPageTblSize(const model::kvKeyPad &keypad);
    void m_GetGTLTblSize(const model::kvPage &page);
    void m_GetPirroTblSize(const model::kvZone &zone);
    void m_GetExplicitTblSize();
    void m_GetPwrMgtTblSize();
    void m_GetMacroTblSize();
    void m_GetHeaderTblSize();
    void m_GetCmdTblSize();
    std::int32_t m_GetTotalTblSize() const;

    std::int32_t m_Zones = 0, m_Keypads = 0, m_Pages = 0, m_PirroJump = 0, m_Pirros = 0, m_GTLs = 0, m_RS232 = 0,
                 m_PwrMgt = 0, m_Triggers = 0, m_Macros = 0, m_Headers = 0, m_Commands = 0;
    bool m_Continue = true;
    std::optional<std::chrono::steady_clock::time_point> m_Yielded;
    // The sense zone's macros: the power-management step alone counts them.
    std::set<std::int32_t> m_SenseMacros;
};

// Makes the compiler's four-zone and eight-zone calculators the store's
// from the next MProjectFile::InitializeFileObjects on.
void InstallMemCalcs();

} // namespace orvo::compiler
