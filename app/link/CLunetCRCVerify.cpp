/*
 * Compares CRCs reported by the unit with CRCs computed from the blocks set beforehand. VerifyData
 * runs m_Verify under an error trap and raises Error if that gave a failure code, else Finished
 * with the match.
 */
#include "app/link/CLunetCRCVerify.h"

#include "app/foundation/MCRC16.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

using namespace linkresult;

namespace {
constexpr const char *kModule = "CLunetCRCVerify";
constexpr std::int32_t kWaitSeconds = 130;
constexpr std::int32_t kReplyLimit = 128;

// Compares two reply bytes, high one first, starting at index at. The caller must have checked
// that at + 1 lies inside the reply. A CRC that cannot be computed raises, which VerifyData
// reports as an Error and not as a mismatch.
bool sameCrc(const ByteArray &reply, std::size_t at, const ByteArray &data)
{
    const auto crc = MCRC16::CRC16(data);
    if (!crc)
        orvo::raise(orvo::err::InternalError);
    return reply[at] == crc->Hi() && reply[at + 1] == crc->Lo();
}
} // namespace

CLunetCRCVerify::CLunetCRCVerify(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    m_Port.SetWaitTimeOut(kWaitSeconds);
}

CLunetCRCVerify::~CLunetCRCVerify() = default;

void CLunetCRCVerify::VerifyData()
{
    bool match = false;
    const std::int32_t code = orvo::trappedWith([&] { return m_Verify(match); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, "VerifyData", e);
                                                });
    if (code != Ok) {
        LinkSession::Close(m_Port);
        emit Error(code);
        return;
    }
    emit Finished(match);
}

std::int32_t CLunetCRCVerify::m_Verify(bool &match)
{
    match = false;
    if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
        return PortNotOpened;
    if (!m_Port.NormalHandshake())
        return NoHandshake;
    m_Port.SetReceiveLimit(kReplyLimit);
    const bool got = m_Port.QueryLunet(linkbyte::QueryCrc);
    // The limit belongs to this query alone; 0 lifts it again, whether or not the query succeeded.
    m_Port.SetReceiveLimit(0);
    if (!got)
        return General;
    LinkSession::Close(m_Port);
    const ByteArray reply = m_Port.InputDataBuffer();
    if (reply.empty())
        return General;
    // The eight-zone unit answers for the two project blocks as well; a
    // reply without them does not vouch for them.
    const bool eightZone = LinkContext::CurrentBaseModel() == 96;
    const std::size_t needed = eightZone ? 8 : 4;
    // Too short a reply is a mismatch, not a failure: Ok with match still false leads to
    // Finished(false). Two bytes per CRC make 4 for two blocks and 8 for four.
    if (reply.size() < needed)
        return Ok;
    match = sameCrc(reply, 0, m_macroEngine) && sameCrc(reply, 2, m_commands);
    if (match && eightZone)
        match = sameCrc(reply, 4, m_block1) && sameCrc(reply, 6, m_block2);
    return Ok;
}
