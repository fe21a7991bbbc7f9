/*
 * Sends bytes to the unit and proves their arrival by comparing the echo. SendFirmWareLoader cuts
 * the loader into chunks and passes each to SendDataChunk, which writes it and has WaitForBytes
 * collect and compare what comes back, so a chunk goes out only after the one before it was
 * confirmed. The control must be bound and open and the time-out set beforehand, since the
 * time-out starts at 0.
 */
#include "app/link/CRs232Booter.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/SerialComm.h"
#include "app/link/LinkContext.h"

namespace {
constexpr const char *kModule = "CRs232Booter";

orvo::SerialComm &need(orvo::SerialComm *c)
{
    if (!c)
        orvo::raise(orvo::err::ObjectNotSet);
    return *c;
}
} // namespace

QString CRs232Booter::Settings() const
{
    return orvo::trapped(kModule, "Settings", QString(), [&] { return need(m_comm).Settings(); });
}

void CRs232Booter::SetSettings(const QString &settings)
{
    orvo::trapped(kModule, "Settings", [&] { need(m_comm).SetSettings(settings); });
}

std::int16_t CRs232Booter::Port() const
{
    return orvo::trapped(kModule, "Port", std::int16_t{0}, [&] { return need(m_comm).CommPort(); });
}

bool CRs232Booter::DTREnable() const
{
    return orvo::trapped(kModule, "DTREnable", false, [&] { return need(m_comm).DTREnable(); });
}

void CRs232Booter::SetDTREnable(bool on)
{
    orvo::trapped(kModule, "DTREnable", [&] { need(m_comm).SetDTREnable(on); });
}

bool CRs232Booter::RTSEnable() const
{
    return orvo::trapped(kModule, "RTSEnable", false, [&] { return need(m_comm).RTSEnable(); });
}

void CRs232Booter::SetRTSEnable(bool on)
{
    orvo::trapped(kModule, "RTSEnable", [&] { need(m_comm).SetRTSEnable(on); });
}

bool CRs232Booter::SendDataChunk(const ByteArray &bytes, bool wait)
{
    return orvo::trapped(kModule, "SendDataChunk", false, [&] {
        // Nothing to write counts as failure, so an empty chunk cannot pass as echoed.
        if (bytes.empty())
            return false;
        need(m_comm).Output(QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        return wait ? WaitForBytes(bytes) : true;
    });
}

bool CRs232Booter::WaitForBytes(const ByteArray &bytes)
{
    return orvo::trapped(kModule, "WaitForBytes", false, [&] {
        orvo::SerialComm &c = need(m_comm);
        const auto n = static_cast<std::int32_t>(bytes.size());
        const std::int64_t start = LinkContext::TickCount();
        std::int32_t waiting = 0;
        for (;;) {
            LinkContext::YieldToMessages();
            waiting = c.InBufferCount();
            // Only an exact count ends the wait early. With more than n bytes waiting the loop
            // runs to the time-out, and the first n are then compared.
            if (waiting == n || LinkContext::TickCount() > start + m_waitTimeOut)
                break;
            LinkContext::WaitForInput(c, waiting, start + m_waitTimeOut);
        }
        // A short echo is thrown away, so its bytes cannot be mistaken for the start of the next
        // one.
        if (waiting < n) {
            c.SetInBufferCount(0);
            return false;
        }
        const QByteArray got = c.Input();
        // Count and read are separate calls, so the length is checked again before indexing.
        if (got.size() < n)
            return false;
        // The cast matters where char is signed: an echoed 0x80 would read as -128 and never equal
        // 128.
        for (std::int32_t i = 0; i < n; ++i)
            if (static_cast<std::uint8_t>(got[i]) != bytes[static_cast<std::size_t>(i)])
                return false;
        return true;
    });
}

ByteArray CRs232Booter::m_GetChunk(std::int32_t i) const
{
    // i counts from 1 and must not exceed m_chunkCount, or the range would start past the end. For
    // 25 bytes, chunk 3 runs from 20 up to 25.
    const std::size_t from = static_cast<std::size_t>(i - 1) * kLoaderChunk;
    const std::size_t to = std::min(m_loader.size(), from + kLoaderChunk);
    return ByteArray(m_loader.begin() + static_cast<std::ptrdiff_t>(from),
                     m_loader.begin() + static_cast<std::ptrdiff_t>(to));
}

bool CRs232Booter::SendFirmWareLoader(const ByteArray &bytes)
{
    return orvo::trapped(kModule, "SendFirmWareLoader", false, [&] {
        const auto n = static_cast<std::int32_t>(bytes.size());
        if (n == 0)
            return false;
        m_loader = bytes;
        // Rounds up: 25 bytes give 2 + 1 = 3 chunks, 20 bytes give 2.
        m_chunkCount = n / kLoaderChunk + (n % kLoaderChunk ? 1 : 0);
        for (std::int32_t i = 1; i <= m_chunkCount; ++i) {
            if (!SendDataChunk(m_GetChunk(i), true))
                return false;
            // Emitted after the echo, so listeners count confirmed chunks only.
            emit SendChunk();
        }
        return true;
    });
}
