#pragma once
// The link layer with a base unit: the port at "9600,N,8,1", the handshake,
// command bytes the unit echoes, blocks in CRC-checked chunks of at most 128
// bytes in either direction, the unit's three queries and the end sequence.
// Nothing is raised to the caller: failures are logged and give the
// operation's failure value.
#include "app/foundation/ByteArray.h"
#include "app/link/CRS232.h"
#include "app/link/CRs232Booter.h"
#include "app/link/CRs232Rx.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

namespace linkbyte {
inline constexpr std::uint8_t End = 0xFF;
inline constexpr std::uint8_t Hello = 0x5A;
inline constexpr std::uint8_t Linked = 0xA5;
inline constexpr std::uint8_t FirstChunk = 0x11;
inline constexpr std::uint8_t NextChunk = 0x17;
inline constexpr std::uint8_t Resend = 0x14;
inline constexpr std::uint8_t Ack = 0x06;
inline constexpr std::uint8_t BadCrc = 0x03;
inline constexpr std::uint8_t NoMemory = 0x09;
inline constexpr std::uint8_t BadType = 0x1D;
inline constexpr std::uint8_t TimedOut = 0x0C;
inline constexpr std::int32_t QueryLearnIR = 36;  // "$"
inline constexpr std::int32_t QueryVersion = 40;  // "("
inline constexpr std::int32_t QueryCrc = 43;      // "+"
inline constexpr std::uint8_t Learned = 0x61;     // "a"
inline constexpr std::uint8_t VersionData = 0xA1;
inline constexpr std::uint8_t CrcData = 0xD1;
inline constexpr std::int32_t ChunkBytes = 128;
} // namespace linkbyte

class CLunetProtocol : public QObject {
    Q_OBJECT
public:
    explicit CLunetProtocol(QObject *parent = nullptr);
    ~CLunetProtocol() override;

    std::uint8_t ByteWaitedFor() const { return m_rx.RxByte(); }
    void ClearReceivedBytes() { m_received.clear(); }
    ByteArray InputDataBuffer() const { return m_received; }
    orvo::SerialComm *MsCommObj() const { return m_port.MsCommObj(); }
    // n times 0xFF, each echoed; false at the first that is not (or n < 1).
    bool Finish(std::int32_t n);
    void SetMsCommObj(orvo::SerialComm *comm);
    void Pause(std::int32_t ms);
    // T in whole seconds; every wait of the link uses it.
    std::int32_t WaitTimeOut() const { return m_waitTimeOut / 1000; }
    void SetWaitTimeOut(std::int32_t seconds);
    bool IsPortOpen() const { return m_port.PortOpen(); }
    bool OpenCommPort(std::int16_t port);
    // RTS off, then the port closed.
    void CloseCommPort();
    bool NormalHandshake();
    void ClearBuffers();
    bool WaitForByte() { return m_rx.WaitForByte(); }
    QString Settings() const { return m_port.Settings(); }
    bool SendByte(std::uint8_t b, bool wait);
    // 0x06 when every chunk of the block was accepted; else the refusing
    // reply (0x09 the unit's memory error, 0 no answer or an empty block).
    std::uint8_t SendDataChunk(const ByteArray &block);
    bool QueryLunet(std::int32_t query);
    // Appends the good chunks the unit sends; true when the block ended
    // with a good chunk.
    bool GetDataChunk();

    // The boot path: the port reopened at 1200 baud with RTS and DTR on.
    bool BooterHandShake();
    // The bootstrap in one write at 1200 baud; the port then comes back at
    // 9600 baud with RTS off and DTR on, whether or not the write went.
    bool SendBootStrap(const ByteArray &bytes);
    // The loader in 10-byte echoed chunks, each announced as ChunkSent.
    bool SendBootFirmWareLoader(const ByteArray &bytes);

    // The most bytes the received data may hold (0: no limit). A chunk that
    // would go past it is refused and ends the receive with false.
    std::int32_t ReceiveLimit() const { return m_receiveLimit; }
    void SetReceiveLimit(std::int32_t bytes) { m_receiveLimit = bytes < 0 ? 0 : bytes; }

signals:
    void ChunkSent();
    void LearnIRFinished();
    void LearnIRStarted();

private:
    ByteArray m_GetChunk(std::int32_t i) const;
    bool m_SendChunkType(std::int32_t i);
    bool m_TypeStep(std::uint8_t type);
    std::uint8_t m_SendChunk(const ByteArray &chunk);
    bool m_NormalHandShake();
    bool m_LearnIR();
    bool m_GetLunetVersion();
    bool m_VerifyMacroEngineData();
    bool m_ReceiveBlock();
    void m_LogTimeOut(const char *procedure);

    CRS232 m_port;
    CRs232Booter m_booter;
    CRs232Rx m_rx;
    ByteArray m_received;
    ByteArray m_block;
    std::int32_t m_chunkCount = 0;
    std::int32_t m_waitTimeOut = 0;
    std::int32_t m_receiveLimit = 0;
};
