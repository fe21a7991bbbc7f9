/*
 * Holds the bytes, toggle code, CRC and reference count of one stored command and copies them from
 * and to the record used by the lists and writers. The command type is not kept; it is derived
 * from the bytes on request.
 */
#include "app/model/CCommand.h"

#include "app/foundation/ErrorTrap.h"
#include "app/store/MTblCmd.h"

namespace orvo::model {

std::uint8_t CCommand::CmdElement(std::int32_t n) const
{
    return orvo::trapped("OrvoTovrin.CCommand", "OrvoTovrin.CCommand.CmdElement", std::uint8_t{0}, [&] {
        // The limit is the number of bytes held, not m_CmdLen. Position 1 reads index 0; position
        // 0 raises, and the trap turns that into 0.
        if (n < 1 || static_cast<std::size_t>(n) > m_CmdData.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return m_CmdData[static_cast<std::size_t>(n - 1)];
    });
}

CmdRecord CCommand::TesselCmdRecord() const
{
    CmdRecord r = f_CmdData();
    // Both tests are needed: a positive length does not prove that a first byte is there to read.
    r.CmdType = (m_CmdLen > 0 && !m_CmdData.empty()) ? m_CmdData[0] : 0;
    return r;
}

void CCommand::f_Initialize(const CmdRecord &record)
{
    m_ID = record.CmdID;
    m_CRC = record.CRC;
    m_CmdLen = record.CmdLen;
    m_CmdData = record.CmdBytes;
    m_ToggleCmdLen = record.ToggleLen;
    m_ToggleData = record.ToggleBytes;
    m_RefCount = record.RefCount;
}

CmdRecord CCommand::f_CmdData() const
{
    CmdRecord r;
    r.CmdID = m_ID;
    r.CRC = m_CRC;
    r.CmdLen = m_CmdLen;
    r.CmdBytes = m_CmdData;
    r.ToggleLen = m_ToggleCmdLen;
    r.ToggleBytes = m_ToggleData;
    // Left 0 here; TesselCmdRecord starts from this record and fills the type in.
    r.CmdType = 0;
    r.RefCount = m_RefCount;
    return r;
}

void CCommand::f_UpdateRefCount(std::int32_t action)
{
    orvo::trapped("OrvoTovrin.CCommand", "OrvoTovrin.CCommand.f_UpdateRefCount", [&] {
        followRefCount(m_RefCount, action, [&](std::int32_t a) { return MTblCmd::f_UpdateRefCount(m_ID, a); });
    });
}

} // namespace orvo::model
