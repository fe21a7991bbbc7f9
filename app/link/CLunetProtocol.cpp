/*
 * Speaks the unit's byte protocol over one serial control: handshake, echoed command bytes, blocks
 * cut into chunks with a CRC, and queries whose replies come back the same way. NormalHandshake
 * has to succeed before commands or queries are sent; the boot-mode calls use their own path
 * through m_booter. Sending goes from SendDataChunk through m_SendChunkType to m_SendChunk, and
 * receiving runs in m_ReceiveBlock, which gathers into m_received. Many of the entry points trap
 * errors and answer false or 0 instead of throwing.
 */
#include "app/link/CLunetProtocol.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MCRC16.h"
#include "app/foundation/MErrorHandler.h"
#include "app/link/LinkContext.h"

using namespace linkbyte;

namespace {
constexpr const char *kModule = "CLunetProtocol";
constexpr std::int32_t kResends = 3;
constexpr std::int32_t kTypeRepeats = 3;
constexpr std::int32_t kErrorLimit = 3;
constexpr std::int32_t kLearnSeconds = 12;
} // namespace

CLunetProtocol::CLunetProtocol(QObject *parent) : QObject(parent)
{
    SetWaitTimeOut(5);
    connect(&m_booter, &CRs232Booter::SendChunk, this, &CLunetProtocol::ChunkSent);
}

CLunetProtocol::~CLunetProtocol() = default;

// The port, the booter and the receiver must share one control, since a byte sent through one is
// answered through another.
void CLunetProtocol::SetMsCommObj(orvo::SerialComm *comm)
{
    m_port.SetMsCommObj(comm);
    m_booter.SetMsCommObj(comm);
    m_rx.SetMsCommObj(comm);
}

void CLunetProtocol::SetWaitTimeOut(std::int32_t seconds)
{
    // The units differ: the port and the booter take milliseconds, the receiver takes seconds. For
    // 5 that is 5000, 5000 and 5.
    m_waitTimeOut = seconds * 1000;
    m_port.SetWaitTimeOut(m_waitTimeOut);
    m_booter.SetWaitTimeOut(m_waitTimeOut);
    m_rx.SetWaitTimeOut(seconds);
}

bool CLunetProtocol::Finish(std::int32_t n)
{
    if (n < 1)
        return false;
    // Stops at the first End without an echo, so on a dead line Finish(3) costs one time-out and
    // not three.
    for (std::int32_t i = 1; i <= n; ++i)
        if (!SendByte(End, true))
            return false;
    return true;
}

// Messages are handled during the wait, at least once even for 0 ms, so other code of the program
// can run before this returns. The clock is read again after each sleep, so waking early does not
// shorten the pause.
void CLunetProtocol::Pause(std::int32_t ms)
{
    const std::int64_t start = LinkContext::TickCount();
    for (;;) {
        LinkContext::YieldToMessages();
        if (LinkContext::TickCount() >= start + ms)
            break;
        LinkContext::SleepUntil(start + ms);
    }
}

bool CLunetProtocol::OpenCommPort(std::int16_t port)
{
    return orvo::trapped(kModule, "OpenCommPort", false, [&] {
        m_port.SetPort(port);
        m_port.SetPortOpen(true);
        m_port.SetSettings(QStringLiteral("9600,N,8,1"));
        // The port's own state is the answer, since setting it open does not by itself prove that
        // it opened.
        return m_port.PortOpen();
    });
}

void CLunetProtocol::CloseCommPort()
{
    // Switched off while the port is still open; NormalHandshake is what turns it on again.
    m_port.SetFirmwareWriteEnabled(false);
    m_port.SetPortOpen(false);
}

void CLunetProtocol::ClearBuffers()
{
    m_port.ClearInputBuffer();
    m_port.ClearOutPutBuffer();
}

bool CLunetProtocol::NormalHandshake()
{
    return orvo::trapped(kModule, "NormalHandshake", false, [&] {
        // Closing and reopening gives each handshake a fresh port, with the number and settings
        // from before. What arrives in the next 20 ms is thrown away, so stray bytes are not taken
        // for the unit's first answer.
        m_port.SetPortOpen(false);
        m_port.SetPortOpen(true);
        if (!m_port.PortOpen())
            return false;
        Pause(20);
        ClearBuffers();
        const bool linked = m_NormalHandShake();
        if (linked)
            m_port.SetFirmwareWriteEnabled(LinkContext::CurrentBaseModel() == 96);
        return linked;
    });
}

// The unit must send End, Hello and Linked in that order, and the first two are answered with End
// and Linked. A wrong byte is sent back and the next pass starts again from End.
bool CLunetProtocol::m_NormalHandShake()
{
    m_port.EnableDTR(true);
    const std::int64_t start = LinkContext::TickCount();
    // One pass: true when the unit confirmed the link.
    const auto pass = [&] {
        if (!m_rx.WaitForByte()) {
            // Silence is met by dropping DTR for half a second and raising it again before the
            // next pass.
            m_port.EnableDTR(false);
            Pause(500);
            m_port.EnableDTR(true);
            return false;
        }
        if (m_rx.RxByte() != End) {
            m_port.SendByte(m_rx.RxByte());
            return false;
        }
        m_port.SendByte(End);
        if (!m_rx.WaitForByte()) {
            m_port.SendByte(End);
            return false;
        }
        if (m_rx.RxByte() != Hello) {
            m_port.SendByte(m_rx.RxByte());
            return false;
        }
        m_port.SendByte(Linked);
        if (!m_rx.WaitForByte()) {
            m_port.SendByte(Hello);
            return false;
        }
        if (m_rx.RxByte() == Linked)
            return true;
        m_port.SendByte(m_rx.RxByte());
        return false;
    };
    for (;;) {
        if (pass())
            return true;
        // Tested only between passes, so a pass under way may overrun it. With the default 5
        // seconds the limit is 10 000 ms: if silent passes take about 5.5 s each, the second ends
        // near 11 s and the handshake gives up.
        if (LinkContext::TickCount() > start + 2 * static_cast<std::int64_t>(m_waitTimeOut))
            return false;
    }
}

// With wait set, the very next byte received must equal b. Without it an echo stays unread, and
// the caller has to collect it where the unit sends one.
bool CLunetProtocol::SendByte(std::uint8_t b, bool wait)
{
    if (!m_port.SendByte(b))
        return false;
    if (!wait)
        return true;
    return m_rx.WaitForByte() && m_rx.RxByte() == b;
}

// i counts from 1 and must not exceed m_chunkCount, or the start would lie past the end of the
// block. With chunks of 100, the third chunk of a 250-byte block runs from 200 to 250.
ByteArray CLunetProtocol::m_GetChunk(std::int32_t i) const
{
    const std::size_t from = static_cast<std::size_t>(i - 1) * ChunkBytes;
    const std::size_t to = std::min(m_block.size(), from + ChunkBytes);
    return ByteArray(m_block.begin() + static_cast<std::ptrdiff_t>(from),
                     m_block.begin() + static_cast<std::ptrdiff_t>(to));
}

// Answers Ack only when every chunk was taken. Otherwise it is the unit's last reply to the
// refused chunk, or 0 for an empty block, a chunk type not accepted or a trapped error.
std::uint8_t CLunetProtocol::SendDataChunk(const ByteArray &block)
{
    return orvo::trapped(kModule, "SendDataChunk", std::uint8_t{0}, [&]() -> std::uint8_t {
        m_block = block;
        const auto n = static_cast<std::int32_t>(m_block.size());
        if (n == 0)
            return 0;
        m_chunkCount = n / ChunkBytes + (n % ChunkBytes ? 1 : 0);
        for (std::int32_t i = 1; i <= m_chunkCount; ++i) {
            const ByteArray chunk = m_GetChunk(i);
            if (!m_SendChunkType(i))
                return 0;
            // A chunk the unit did not take fails the whole block: the
            // rest would leave a hole in the unit's table.
            const std::uint8_t reply = m_SendChunk(chunk);
            if (reply != Ack)
                return reply;
            emit ChunkSent();
        }
        return Ack;
    });
}

bool CLunetProtocol::m_SendChunkType(std::int32_t i) { return m_TypeStep(i == 1 ? FirstChunk : NextChunk); }

bool CLunetProtocol::m_TypeStep(std::uint8_t type)
{
    if (!m_port.SendByte(type))
        return false;
    std::uint8_t reply = m_port.GetChunkTypeResponse();
    if (reply == type)
        return true;
    // Only BadType earns repeats; silence or another byte fails at once. Once repeating, any wrong
    // reply uses up one of the three tries, so the type goes out four times at most.
    if (reply != BadType)
        return false;
    for (std::int32_t k = 0; k < kTypeRepeats; ++k) {
        if (!m_port.SendByte(type))
            return false;
        reply = m_port.GetChunkTypeResponse();
        if (reply == type)
            return true;
    }
    return false;
}

// Sends the length, waits for its echo, then sends data and CRC as one frame. The length counts
// the data alone and must fit in one byte.
std::uint8_t CLunetProtocol::m_SendChunk(const ByteArray &chunk)
{
    const auto len = static_cast<std::uint8_t>(chunk.size());
    const auto crc = MCRC16::CRC16(chunk);
    if (!crc)
        return 0;
    ByteArray frame = chunk;
    frame.push_back(crc->Hi());
    frame.push_back(crc->Lo());

    if (!SendByte(len, false) || !m_rx.WaitForByte() || m_rx.RxByte() != len)
        return 0;
    m_port.SendDataChunk(frame);
    std::uint8_t reply = m_rx.WaitForByte() ? m_rx.RxByte() : 0;
    // Each resend is a full round of type, length and frame, and a type step that fails uses up a
    // try as well. If nothing more is heard, reply keeps its earlier value, so the caller gets the
    // last answer received.
    for (std::int32_t k = 0; k < kResends && reply != Ack; ++k) {
        if (!m_TypeStep(Resend))
            continue;
        SendByte(len, false);
        if (m_rx.WaitForByte() && m_rx.RxByte() == len)
            m_port.SendDataChunk(frame);
        if (m_rx.WaitForByte())
            reply = m_rx.RxByte();
    }
    return reply;
}

void CLunetProtocol::m_LogTimeOut(const char *procedure)
{
    MErrorHandler::LogError(QString::fromLatin1(kModule), QString::fromLatin1(procedure), 0, QString(), 0);
}

bool CLunetProtocol::GetDataChunk()
{
    return orvo::trapped(kModule, "GetDataChunk", false, [&] { return m_ReceiveBlock(); });
}

// Adds chunks to m_received until the unit sends End. The result follows the latest chunk or type
// byte: an End after a bad one gives false, even though earlier good chunks stay in the buffer.
bool CLunetProtocol::m_ReceiveBlock()
{
    if (!m_rx.WaitForByte()) {
        SendByte(TimedOut, false);
        m_LogTimeOut("GetDataChunk");
        return false;
    }
    std::int32_t errors = 0;
    bool result = false;
    // Where the last accepted chunk begins in the received data: a resend
    // of it takes its place instead of being kept twice.
    std::size_t lastGoodAt = m_received.size();
    bool lastWasGood = false;
    std::uint8_t b = m_rx.RxByte();
    for (;;) {
        // The errors are counted in a row, as a good chunk sets them back to 0. The limit is
        // looked at once the following byte has arrived.
        if (b == End || errors >= kErrorLimit) {
            SendByte(End, false);
            return result;
        }
        if (b == FirstChunk || b == NextChunk || b == Resend) {
            SendByte(b, false);
            if (!m_rx.WaitForByte()) {
                m_LogTimeOut("GetDataChunk");
                return false;
            }
            const std::uint8_t len = m_rx.RxByte();
            SendByte(len, false);
            if (!m_rx.WaitForBytes(len)) {
                m_LogTimeOut("GetDataChunk");
                return false;
            }
            const ByteArray got = m_rx.RxBytes();
            // The length leaves out the CRC, so a chunk of 20 must bring 22 bytes, the last two
            // being the high and low CRC bytes.
            bool good = got.size() == static_cast<std::size_t>(len) + 2;
            ByteArray data;
            if (good) {
                data.assign(got.begin(), got.end() - 2);
                const auto crc = MCRC16::CRC16(data);
                good = crc && crc->Hi() == got[got.size() - 2] && crc->Lo() == got[got.size() - 1];
            }
            if (good) {
                // A resend after a good chunk means the same data comes again. With 100 bytes held
                // and a good chunk of 20, the repeat cuts the buffer back to 100 and adds 20,
                // giving 120 and not 140. After a bad chunk nothing was kept, so the resend is
                // simply added.
                const bool repeat = b == Resend && lastWasGood;
                const std::size_t keep = repeat ? lastGoodAt : m_received.size();
                // Checked before the buffer changes, so it never grows past the limit: with a
                // limit of 128, 120 held and 20 more are refused. A limit of 0 means none.
                if (m_receiveLimit > 0 && keep + data.size() > static_cast<std::size_t>(m_receiveLimit)) {
                    SendByte(BadCrc, false);
                    MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("GetDataChunk"), 0,
                                            QStringLiteral("More data than expected"), 0);
                    return false;
                }
                m_received.resize(keep);
                lastGoodAt = keep;
                m_received.insert(m_received.end(), data.begin(), data.end());
                SendByte(Ack, false);
                errors = 0;
                result = true;
                lastWasGood = true;
            } else {
                SendByte(BadCrc, false);
                ++errors;
                result = false;
                lastWasGood = false;
            }
        } else {
            SendByte(BadType, false);
            ++errors;
            result = false;
        }
        if (!m_rx.WaitForByte()) {
            SendByte(TimedOut, false);
            m_LogTimeOut("GetDataChunk");
            return false;
        }
        b = m_rx.RxByte();
    }
}

bool CLunetProtocol::QueryLunet(std::int32_t query)
{
    // Cleared first, so that a failed query cannot leave an earlier reply to be read as its own.
    m_received.clear();
    return orvo::trapped(kModule, "QueryLunet", false, [&] {
        switch (query) {
        case QueryLearnIR: return m_LearnIR();
        case QueryVersion: return m_GetLunetVersion();
        case QueryCrc: return m_VerifyMacroEngineData();
        default: return false;
        }
    });
}

bool CLunetProtocol::m_LearnIR()
{
    const std::int32_t kept = WaitTimeOut();
    // Puts the caller's time-out back on every way out, a thrown error included. The longer one is
    // for the wait on a person pressing a key.
    struct Restore {
        CLunetProtocol *p;
        std::int32_t t;
        ~Restore() { p->SetWaitTimeOut(t); }
    } restore{this, kept};
    SetWaitTimeOut(kLearnSeconds);
    if (!SendByte(static_cast<std::uint8_t>(QueryLearnIR), true)) {
        Finish(1);
        CloseCommPort();
        return false;
    }
    emit LearnIRStarted();
    if (!m_rx.WaitForByte() || m_rx.RxByte() != Learned) {
        Finish(2);
        CloseCommPort();
        return false;
    }
    emit LearnIRFinished();
    // Tells the unit to go on; its data follows as an ordinary block. Every path through this
    // method closes the port.
    SendByte(Learned, false);
    const bool got = GetDataChunk();
    Finish(2);
    CloseCommPort();
    return got;
}

bool CLunetProtocol::m_GetLunetVersion()
{
    bool got = false;
    if (SendByte(static_cast<std::uint8_t>(QueryVersion), true)) {
        m_rx.SetWaitTimeOut(WaitTimeOut());
        if (m_rx.WaitForByte() && m_rx.RxByte() == VersionData) {
            SendByte(VersionData, false);
            got = GetDataChunk();
        } else {
            MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("m_GetLunetVersion"), 0, QString(), 0);
        }
    } else {
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("m_GetLunetVersion"), 0, QString(), 0);
    }
    // Reached after success and failure alike, so a version query always ends with the port
    // closed.
    Finish(2);
    CloseCommPort();
    return got;
}

bool CLunetProtocol::m_VerifyMacroEngineData()
{
    m_rx.SetWaitTimeOut(WaitTimeOut());
    // The early returns here send no End and leave the port open, so the caller has to close it,
    // as CLunetCRCVerify::VerifyData does.
    if (!SendByte(static_cast<std::uint8_t>(QueryCrc), true))
        return false;
    if (!m_rx.WaitForByte() || m_rx.RxByte() != CrcData)
        return false;
    SendByte(CrcData, false);
    const bool got = GetDataChunk();
    Finish(2);
    CloseCommPort();
    return got;
}

// Uses the port number set by an earlier OpenCommPort. The speed is set while the port is closed,
// and success means that both lines read back as on; nothing is heard from the unit yet.
bool CLunetProtocol::BooterHandShake()
{
    return orvo::trapped(kModule, "BooterHandShake", false, [&] {
        m_port.SetPortOpen(false);
        m_port.SetSettings(QStringLiteral("1200,N,8,1"));
        m_port.SetPortOpen(true);
        if (!m_port.PortOpen())
            return false;
        m_booter.SetWaitTimeOut(m_waitTimeOut);
        m_booter.SetRTSEnable(true);
        m_booter.SetDTREnable(true);
        return m_booter.DTREnable() && m_booter.RTSEnable();
    });
}

// The result tells only whether the bytes were sent. Afterwards the port is reopened at 9600 baud
// with RTS off and DTR on, which the loader step relies on; an error during that change does not
// alter the result.
bool CLunetProtocol::SendBootStrap(const ByteArray &bytes)
{
    const bool sent = m_booter.SendDataChunk(bytes, false);
    orvo::trapped(kModule, "SendBootStrap", [&] {
        // What the boot ROM sends back is not looked at.
        m_rx.WaitForBytes(static_cast<std::int32_t>(bytes.size()));
        m_port.SetPortOpen(false);
        m_port.SetSettings(QStringLiteral("9600,N,8,1"));
        m_port.SetPortOpen(true);
        m_booter.SetRTSEnable(false);
        m_booter.SetDTREnable(true);
    });
    return sent;
}

// Progress reaches listeners as ChunkSent, because the constructor passes on the booter's
// SendChunk signal.
bool CLunetProtocol::SendBootFirmWareLoader(const ByteArray &bytes) { return m_booter.SendFirmWareLoader(bytes); }
