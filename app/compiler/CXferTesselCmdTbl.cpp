/*
 * Collects command codes as length-prefixed records in one byte array and remembers the offset of
 * each under a text key. Clear creates the array, and AddCmd fails until it has run. AddCmd
 * appends the plain code and, where there is one, the toggle code, and GetCmdTblNdx later finds
 * either by ID. The record count enters the header only when XferCmdTbl hands the table out.
 */
#include "app/compiler/CXferTesselCmdTbl.h"

#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CCommand.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselCmdTbl";
constexpr const char *kTable = "command table (72)";
} // namespace

// T is no hex digit, so a toggle key cannot equal the plain key of another command: ID 26 gives 1A
// and 1AT. The cast makes a negative ID its 32-bit pattern, so -1 gives FFFFFFFF.
QString CXferTesselCmdTbl::Key(std::int32_t id, bool toggle)
{
    QString key = QString::number(static_cast<std::uint32_t>(id), 16).toUpper();
    return toggle ? key + QStringLiteral("T") : key;
}

std::uint16_t CXferTesselCmdTbl::GetCmdTblNdx(std::int32_t id, bool toggle) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselCmdTbl.GetCmdTblNdx", std::uint16_t(0), [&] {
        const auto it = m_index.find(Key(id, toggle));
        // The raise ends in the surrounding trap, which returns 0. No record can have that offset,
        // as the header takes up bytes 0 to 3.
        if (it == m_index.end())
            orvo::raise(orvo::err::InvalidCall, QStringLiteral("No record %1 in the %2").arg(Key(id, toggle), kTable));
        return it->second;
    });
}

void CXferTesselCmdTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselCmdTbl.Clear", [&] {
        m_table = ByteArray{1, 0, 0, 0};
        m_index.clear();
        m_recCount = 0;
    });
}

std::shared_ptr<CXferOrvoTable> CXferTesselCmdTbl::XferCmdTbl()
{
    auto table = std::make_shared<CXferOrvoTable>();
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselCmdTbl.XferCmdTbl", [&] {
        table->XferTblType = kType;
        m_EnterRecCount();
        if (m_table)
            table->SetXferTblData(*m_table);
    });
    return table;
}

bool CXferTesselCmdTbl::AddCmd(const orvo::model::CCommand &command)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselCmdTbl.AddCmd", false, [&] {
        if (!m_table)
            orvo::raise(orvo::err::ObjectNotSet);
        const QString key = Key(command.ID(), false);
        xferbytes::checkRecordLength(command.CmdLen(), kTable);
        const std::uint16_t at = m_AddCmdArray(command.CmdData(), command.CmdLen());
        if (m_index.count(key))
            orvo::raise(457, QStringLiteral("Command %1 is twice in the %2").arg(key, kTable));
        m_index.emplace(key, at);
        // The toggle code is a record of its own, with its own length byte, index key and place in
        // the count.
        if (command.ToggleCmdLen() > 0) {
            xferbytes::checkRecordLength(command.ToggleCmdLen(), kTable);
            const std::uint16_t t = m_AddCmdArray(command.ToggleData(), command.ToggleCmdLen());
            m_index.emplace(Key(command.ID(), true), t);
        }
        return true;
    });
}

void CXferTesselCmdTbl::m_EnterRecCount()
{
    if (m_table)
        xferbytes::putWord(*m_table, 2, static_cast<std::uint16_t>(m_recCount));
}

// Exactly len bytes follow the length byte: missing data is filled with 0 and surplus data is left
// out. A len of 4 with two data bytes gives 4, the two bytes, 0, 0. The offset returned is that of
// the length byte.
std::uint16_t CXferTesselCmdTbl::m_AddCmdArray(const ByteArray &data, std::int32_t len)
{
    // An offset past the 16-bit field would point at the wrong record.
    const std::uint16_t at = xferbytes::checkOffset(m_table->size(), kTable);
    m_table->push_back(static_cast<std::uint8_t>(len));
    for (std::int32_t i = 0; i < len; ++i)
        m_table->push_back(i < static_cast<std::int32_t>(data.size()) ? data[static_cast<std::size_t>(i)] : 0);
    ++m_recCount;
    return at;
}
