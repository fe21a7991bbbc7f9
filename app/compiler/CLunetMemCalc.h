#pragma once
// The four-zone memory count: how many bytes the open project's memory
// tables will take in the unit, counted from the in-memory lists without
// building any table. It gives the message queue a turn after every item
// and answers 0 as soon as an edit, a close or the switch asks it to stop.
#include <cstdint>

#include "app/store/MemCalcAccess.h"

namespace orvo::compiler {

class CLunetMemCalc : public ILunetMemCalc {
public:
    // Sixteen pages of 48 bytes, five keypads of 8 and the composite table.
    static constexpr std::int32_t kFixedBytes = 768 + 40 + 4;

    CLunetMemCalc();
    bool CalculatingMem() override { return m_Calculating; }
    std::int32_t CountMemory() override;

    // Makes CLunetMemCalc the store's four-zone calculator (and CSarvelMemCalc
    // its eight-zone one) from the next MProjectFile::InitializeFileObjects on.
    static void Install();

private:
    bool m_Stop();
    void m_ClearValues();
    void m_GetMacroRecordCount();
    void m_GetCommandByteSize();
    void m_GetPirroTblByteSize();
    void m_GetGTLTblSize();
    void m_GetHeaderTblSize();
    std::int32_t m_GetTriggerPageSize();
    std::int32_t m_CalcTotalMem();

    std::int32_t m_Macros = 1;
    std::int32_t m_Commands = 0;
    std::int32_t m_Pirros = 1;
    std::int32_t m_PirroZones = 0;
    std::int32_t m_GTLs = 0;
    std::int32_t m_Headers = 2;
    bool m_Calculating = false;
    bool m_Continue = true;
};

// The stop check of both memory counts: once keepOn is false it stays
// "stop"; otherwise the message queue gets its turn and decides.
bool CountMustStop(bool &keepOn);

} // namespace orvo::compiler
