/*
 * Holds one table's bytes with their length, which SetXferTblData sets together; the accessors are
 * trapped, and a failed read gives 0 or an empty array.
 */
#include "app/compiler/CXferOrvoTable.h"

#include "app/foundation/ErrorTrap.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferOrvoTable";
}

std::int32_t CXferOrvoTable::XferTblLen() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTable.XferTblLen", 0, [&] { return m_len; });
}

ByteArray CXferOrvoTable::XferTblData() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTable.XferTblData", ByteArray(), [&] { return m_data; });
}

void CXferOrvoTable::SetXferTblData(const ByteArray &bytes)
{
    orvo::trapped(kModule, "OrvoTovrin.CXferOrvoTable.XferTblData", [&] {
        m_data = bytes;
        // Taken from the stored copy, so length and data agree.
        m_len = static_cast<std::int32_t>(m_data.size());
    });
}
