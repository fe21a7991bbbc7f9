/*
 * Sends typed test records to the unit inside one serial session that opens on demand. TestIR and
 * Ping start the session when m_open is false, and later calls reuse the open link. A failed test,
 * or the success that brings m_testsSent up to m_commandCount, sends the end bytes and closes the
 * port. Errors raised by the port are trapped here, so the caller of TestIR sees them as false.
 */
#include "app/link/CTestIR.h"

#include "app/foundation/ErrorTrap.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"

namespace {
constexpr const char *kModule = "CTestIR";
constexpr std::uint8_t kSession = 0x27;
constexpr std::uint8_t kRecord = 0x91;
constexpr std::uint8_t kPing = 0x92;
} // namespace

void CTestIR::SetCommandCount(std::int32_t n)
{
    m_commandCount = n;
    m_testsSent = 0;
}

void CTestIR::SetMsCommObj(orvo::SerialComm *comm) { m_Port.SetMsCommObj(comm); }

bool CTestIR::m_StartSession()
{
    return orvo::trappedWith(
        [&] {
            if (!m_Port.MsCommObj())
                return false;
            if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
                return false;
            if (!m_Port.NormalHandshake()) {
                // Without a handshake no session has begun, so the port closes without end bytes.
                m_ClosePort();
                return false;
            }
            if (!m_Port.SendByte(kSession, true)) {
                // The unit has answered the handshake by now, so it gets its end bytes before the
                // port closes.
                m_EndSession();
                return false;
            }
            m_testsSent = 0;
            m_open = true;
            return true;
        },
        [&](const orvo::TrappedError &e) {
            LinkSession::LogUnexpected(kModule, "m_StartSession", e);
            m_EndSession();
            return false;
        });
}

bool CTestIR::TestIR(std::int32_t type, const ByteArray &record)
{
    if (!m_open && !m_StartSession())
        return false;
    const bool ok = orvo::trappedWith([&] { return m_Test(type, record); },
                                      [&](const orvo::TrappedError &e) {
                                          LinkSession::LogUnexpected(kModule, "TestIR", e);
                                          return false;
                                      });
    if (!ok) {
        m_EndSession();
        return false;
    }
    // With a count of 3 the third success ends the session and zeroes the count. With a count of 0
    // the first success makes 1, which does not match, and the session stays open until a failure
    // or EndSession.
    if (++m_testsSent == m_commandCount) {
        m_EndSession();
        m_commandCount = 0;
    }
    return true;
}

bool CTestIR::m_Test(std::int32_t type, const ByteArray &record)
{
    // The type travels as one byte, so 256 would go out as 0. The raise lands in TestIR's trap,
    // which ends the session.
    if (type < 0 || type > 255)
        orvo::raise(orvo::err::Overflow);
    return m_Port.SendByte(kRecord, true) && m_Port.SendByte(static_cast<std::uint8_t>(type), true) &&
           m_Port.SendDataChunk(record) == linkbyte::Ack && m_Port.Finish(1) &&
           m_Port.WaitForByte(); // the unit's end byte, whatever its value
}

void CTestIR::Ping()
{
    if (!m_open && !m_StartSession())
        return;
    orvo::trapped(kModule, "Ping", [&] {
        m_Port.SendByte(kPing, false);
        m_Port.WaitForByte();
    });
}

void CTestIR::m_EndSession()
{
    // Trapped by itself, so the port is still closed when sending the end bytes fails.
    orvo::trapped(kModule, "m_EndSession", [&] { m_Port.Finish(3); });
    m_ClosePort();
}

void CTestIR::m_ClosePort()
{
    LinkSession::Close(m_Port);
    m_open = false;
}
