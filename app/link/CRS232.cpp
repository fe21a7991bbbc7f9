/*
 * Wraps a serial control and runs the calls on it inside trapped, so a missing or failing control
 * ends in a logged error and a default value, not an exception. The control is bound with
 * SetMsCommObj first, then the port is opened, then EnableDTR starts a session and bytes can go
 * out. The opening and closing sit in m_PortOpen, which has no trap of its own: SetPortOpen and
 * the destructor each wrap it in theirs.
 */
#include "app/link/CRS232.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/SerialComm.h"
#include "app/link/LinkContext.h"

namespace {
constexpr const char *kModule = "CRS232";
constexpr std::int32_t kBufferSize = 4096;

// Raises instead of returning null, so it belongs inside a trapped body, where the error becomes
// the member's default value.
orvo::SerialComm &need(orvo::SerialComm *c)
{
    if (!c)
        orvo::raise(orvo::err::ObjectNotSet);
    return *c;
}

// The size goes along with the pointer, so zero bytes inside a chunk do not cut it short.
QByteArray toQt(const ByteArray &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}
} // namespace

CRS232::~CRS232()
{
    // An object that was never bound skips the close, so destroying it logs no error.
    if (m_comm)
        orvo::trapped(kModule, "Class_Terminate", [&] { m_PortOpen(false); });
    m_comm = nullptr;
}

bool CRS232::FirmwareWriteEnabled() const
{
    // False means RTS off or a failed read; the caller cannot tell which.
    return orvo::trapped(kModule, "FirmwareWriteEnabled", false, [&] { return need(m_comm).RTSEnable(); });
}

void CRS232::SetFirmwareWriteEnabled(bool on)
{
    orvo::trapped(kModule, "FirmwareWriteEnabled", [&] { need(m_comm).SetRTSEnable(on); });
}

void CRS232::ClearInputBuffer()
{
    orvo::trapped(kModule, "ClearInputBuffer", [&] { need(m_comm).SetInBufferCount(0); });
}

void CRS232::ClearOutPutBuffer()
{
    orvo::trapped(kModule, "ClearOutPutBuffer", [&] { need(m_comm).SetOutBufferCount(0); });
}

QString CRS232::Settings() const
{
    return orvo::trapped(kModule, "Settings", QString(), [&] { return need(m_comm).Settings(); });
}

void CRS232::SetSettings(const QString &settings)
{
    orvo::trapped(kModule, "Settings", [&] { need(m_comm).SetSettings(settings); });
}

void CRS232::SetMsCommObj(orvo::SerialComm *comm)
{
    orvo::trapped(kModule, "MsCommObj", [&] {
        // Stored before the null check: binding null drops the old control and then logs
        // ObjectNotSet.
        m_comm = comm;
        orvo::SerialComm &c = need(m_comm);
        c.SetDTREnable(false);
        c.SetInBufferSize(kBufferSize);
        c.SetOutBufferSize(kBufferSize);
        c.SetCommPort(LinkContext::SerialPortSetting());
    });
}

std::uint8_t CRS232::GetChunkTypeResponse()
{
    return orvo::trapped(kModule, "GetChunkTypeResponse", std::uint8_t{0}, [&] {
        std::uint8_t result = 0;
        // 0x14 is not among them: a resend's echo waits the time out.
        LinkContext::PollFirstByte(need(m_comm), m_waitTimeOut, result, [](std::uint8_t b) {
            return b == 0x11 || b == 0x17 || b == 0x1D || b == 0x03 || b == 0x0C;
        });
        return result;
    });
}

bool CRS232::PortOpen() const
{
    return orvo::trapped(kModule, "PortOpen", false, [&] { return need(m_comm).PortOpen(); });
}

void CRS232::SetPortOpen(bool open)
{
    orvo::trapped(kModule, "PortOpen", [&] { m_PortOpen(open); });
}

void CRS232::m_PortOpen(bool open)
{
    orvo::SerialComm &c = need(m_comm);
    // Asking for the state the port already has leaves its lines and buffers untouched.
    if (open == c.PortOpen())
        return;
    if (open) {
        c.SetInputLen(0);
        c.SetInputMode(orvo::SerialComm::InputModes::Binary);
        c.SetNullDiscard(false);
        c.SetPortOpen(true);
        c.SetDTREnable(false);
        c.SetRTSEnable(false);
        c.SetSThreshold(0);
        // Emptied after the opening, so bytes left from before are not taken for the unit's
        // answer.
        c.SetInBufferCount(0);
        c.SetOutBufferCount(0);
    } else {
        c.SetPortOpen(false);
        c.SetDTREnable(false);
        c.SetRTSEnable(false);
    }
}

std::int16_t CRS232::Port() const
{
    return orvo::trapped(kModule, "Port", std::int16_t{0}, [&] { return need(m_comm).CommPort(); });
}

void CRS232::SetPort(std::int16_t port)
{
    orvo::trapped(kModule, "Port", [&] {
        orvo::SerialComm &c = need(m_comm);
        // An open port is closed before its number changes and is not reopened here; the caller
        // must open it again.
        if (c.PortOpen())
            c.SetPortOpen(false);
        c.SetCommPort(port);
    });
}

bool CRS232::EnableDTR(bool on)
{
    return orvo::trapped(kModule, "EnableDTR", false, [&] {
        orvo::SerialComm &c = need(m_comm);
        if (on) {
            c.SetInBufferCount(0);
            c.SetOutBufferCount(0);
            // Off first, so that a line already on still gives an edge.
            c.SetDTREnable(false);
            c.SetDTREnable(true);
            c.SetRTSEnable(false);
        } else {
            c.SetDTREnable(false);
        }
        return c.DTREnable() == on;
    });
}

bool CRS232::DTREnabled() const
{
    return orvo::trapped(kModule, "DTREnabled", false, [&] { return need(m_comm).DTREnable(); });
}

bool CRS232::SendDataChunk(const ByteArray &bytes)
{
    return orvo::trapped(kModule, "SendDataChunk", false, [&] {
        // True says only that the control took the bytes; no echo is awaited.
        need(m_comm).Output(toQt(bytes));
        return true;
    });
}

bool CRS232::SendByte(std::uint8_t b)
{
    return orvo::trapped(kModule, "SendByte", false, [&] {
        need(m_comm).Output(QByteArray(1, static_cast<char>(b)));
        return true;
    });
}
