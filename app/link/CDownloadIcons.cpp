/*
 * Sends two picture blocks to the unit over one link and reports the outcome once.
 * StartIconDownLoad traps errors around m_Steps, which links, sends the opening commands and
 * passes each block to m_SendBlock. The port is closed on success and failure alike, before Error
 * is raised, so a handler finds it closed.
 */
#include "app/link/CDownloadIcons.h"

#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

using namespace linkresult;

namespace {
constexpr const char *kModule = "CDownloadIcons";
constexpr std::uint8_t kIcons = 0x21;  // "!"
constexpr std::uint8_t kTop = 0x31;    // "1"
constexpr std::uint8_t kBottom = 0x32; // "2"
} // namespace

CDownloadIcons::CDownloadIcons(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    connect(&m_Port, &CLunetProtocol::ChunkSent, this, &CDownloadIcons::ChunkSent);
}

CDownloadIcons::~CDownloadIcons() = default;

bool CDownloadIcons::StartIconDownLoad()
{
    const std::int32_t code = orvo::trappedWith([&] { return m_Steps(); },
                                                [&](const orvo::TrappedError &e) {
                                                    return LinkSession::LogUnexpected(kModule, "StartIconDownLoad", e);
                                                });
    LinkSession::Close(m_Port);
    if (code != Ok) {
        emit Error(code);
        return false;
    }
    return true;
}

std::int32_t CDownloadIcons::m_Steps()
{
    if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
        return PortNotOpened;
    if (!m_Port.NormalHandshake())
        return NoHandshake;
    // Before the first block nothing needs ending.
    if (!m_Port.SendByte(kIcons, true) || !m_Port.SendByte(kTop, true))
        return General;
    // The bottom block goes only after the top one was taken and its End echoed.
    std::int32_t code = m_SendBlock(kTop, m_top);
    if (code == Ok)
        code = m_SendBlock(kBottom, m_bottom);
    if (code != Ok)
        return code;
    // Both blocks are already confirmed by their own End, so a missing echo here does not change
    // the result.
    m_Port.Finish(2);
    return Ok;
}

// The block's command byte (the top one is already sent), its chunks and
// one 0xFF; a failure is ended with three.
std::int32_t CDownloadIcons::m_SendBlock(std::uint8_t which, const ByteArray &block)
{
    std::int32_t code = Ok;
    if (which != kTop && !m_Port.SendByte(which, true))
        code = General;
    // An empty block is not skipped: SendDataChunk answers 0 for it instead of Ack.
    if (code == Ok)
        code = LinkSession::BlockResult(m_Port.SendDataChunk(block));
    if (code == Ok && !m_Port.Finish(1))
        code = General;
    if (code != Ok)
        m_Port.Finish(3);
    return code;
}
