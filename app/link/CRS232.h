#pragma once
// The port side of the base-unit link on the main window's serial control:
// binding, opening and closing, line settings, single bytes and blocks, the
// DTR and RTS lines, and the wait for the unit's answer to a chunk type.
// Every member logs the control's errors and returns its failure value.
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CRS232 {
public:
    CRS232() = default;
    ~CRS232();
    CRS232(const CRS232 &) = delete;
    CRS232 &operator=(const CRS232 &) = delete;

    // The RTS line.
    bool FirmwareWriteEnabled() const;
    void SetFirmwareWriteEnabled(bool on);
    // Limit of GetChunkTypeResponse, milliseconds.
    std::int32_t WaitTimeOut() const { return m_waitTimeOut; }
    void SetWaitTimeOut(std::int32_t ms) { m_waitTimeOut = ms; }
    void ClearInputBuffer();
    void ClearOutPutBuffer();
    QString Settings() const;
    void SetSettings(const QString &settings);
    orvo::SerialComm *MsCommObj() const { return m_comm; }
    // DTR off, buffers of 4096 bytes, the port of the setting "Serial Port".
    void SetMsCommObj(orvo::SerialComm *comm);
    // The first byte of the unit's answer; ends early on 0x11, 0x17, 0x1D,
    // 0x03 or 0x0C; 0 when nothing came.
    std::uint8_t GetChunkTypeResponse();
    bool PortOpen() const;
    void SetPortOpen(bool open);
    std::int16_t Port() const;
    void SetPort(std::int16_t port);
    // On: both buffers emptied, DTR off then on (the link's start edge),
    // RTS off. True when DTR now reads as asked.
    bool EnableDTR(bool on);
    bool DTREnabled() const;
    bool SendDataChunk(const ByteArray &bytes);
    bool SendByte(std::uint8_t b);

private:
    void m_PortOpen(bool open);

    orvo::SerialComm *m_comm = nullptr;
    std::int32_t m_waitTimeOut = 0;
};
