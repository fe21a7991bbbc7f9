#pragma once
// The boot-loader side of the port: writes byte blocks, works the DTR and
// RTS lines itself, checks exact echoes and sends a loader in 10-byte
// chunks that the unit echoes byte for byte. It never opens or closes the
// port; the link does that.
#include "app/foundation/ByteArray.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CRs232Booter : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kLoaderChunk = 10;

    explicit CRs232Booter(QObject *parent = nullptr) : QObject(parent) {}
    ~CRs232Booter() override { m_comm = nullptr; } // released, never closed

    void SetMsCommObj(orvo::SerialComm *comm) { m_comm = comm; }
    orvo::SerialComm *MsCommObj() const { return m_comm; }
    QString Settings() const;
    void SetSettings(const QString &settings);
    std::int32_t WaitTimeOut() const { return m_waitTimeOut; }
    void SetWaitTimeOut(std::int32_t ms) { m_waitTimeOut = ms; }
    std::int16_t Port() const;
    bool DTREnable() const;
    void SetDTREnable(bool on);
    bool RTSEnable() const;
    void SetRTSEnable(bool on);
    // Writes the bytes at once; with wait, true only when they came back.
    bool SendDataChunk(const ByteArray &bytes, bool wait);
    // The echo of the n bytes just written: true when exactly they came
    // within the time-out (anything beyond the n-th is dropped).
    bool WaitForBytes(const ByteArray &bytes);
    // Chunk by chunk, each echoed; false at the first chunk that is not.
    bool SendFirmWareLoader(const ByteArray &bytes);

signals:
    void SendChunk();

private:
    ByteArray m_GetChunk(std::int32_t i) const;

    orvo::SerialComm *m_comm = nullptr;
    std::int32_t m_waitTimeOut = 0;
    ByteArray m_loader;
    std::int32_t m_chunkCount = 0;
};
