/*
 * Builds the table that ties RS232 inputs to macros: the three bytes Clear sets, then the input
 * numbers, then one offset word per number in the same order. CreateXferTbl appends to m_table, so
 * Clear has to come before each build, and the macro table must already be built because the
 * offsets are looked up there.
 */
#include "app/compiler/CXferSarvelRS232.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/model/kvRS232.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferSarvelRS232";
constexpr std::int32_t kLastInput = 255;
// The unit's memory holds 32768 bytes; the field is read as a signed word.
constexpr std::uint16_t kFirstUnreachable = 0x8000;
} // namespace

void CXferSarvelRS232::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferSarvelRS232.Clear", [&] { m_table = {1, 0, 0}; });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelRS232::XferRS232Tbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferSarvelRS232.XferRS232Tbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kType, m_table); });
}

bool CXferSarvelRS232::CreateXferTbl()
{
    const bool done = orvo::trapped(kModule, "OrvoTovrin.CXferSarvelRS232.CreateXferTbl", false, [&] {
        if (m_table.size() < 3)
            orvo::raise(orvo::err::ObjectNotSet);
        ByteArray numbers, offsets;
        const auto macros = MSarvelXferGlobals::XferMacroTbl();
        auto &list = orvo::model::Project().RS232List();
        for (std::int32_t id = 1; id <= kLastInput; ++id) {
            const auto entry = list.Item(id);
            if (!entry || entry->CommandCount() == 0)
                continue;
            const auto macro = entry->Macro();
            // Zero stands for an input without a macro as well as for a missing macro table, and
            // the check below drops both.
            const std::uint16_t offset = macro && macros ? macros->GetXferMacroNdx(macro->ID()) : 0;
            // No entry, or one the unit cannot reach (the field is signed):
            // only that input is left out.
            if (offset == 0 || offset >= kFirstUnreachable)
                continue;
            numbers.push_back(static_cast<std::uint8_t>(id - 1));
            xferbytes::appendWord(offsets, offset);
        }
        if (numbers.empty())
            return true;
        // At most 255 inputs pass, so the count fits its byte; inputs 3 and 7 give a count of 2,
        // the numbers 2 and 6, then two words.
        m_table[2] = static_cast<std::uint8_t>(numbers.size());
        m_table.insert(m_table.end(), numbers.begin(), numbers.end());
        m_table.insert(m_table.end(), offsets.begin(), offsets.end());
        return true;
    });
    // A failed build falls back to the bare three bytes, so no half-filled table is handed out.
    if (!done)
        Clear();
    return done;
}
