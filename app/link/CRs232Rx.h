#pragma once
// The receiving side of the base-unit link: waits, with a time-out, for one
// byte or for a chunk's bytes. A time-out is no error; a failing read of the
// control is logged and ends the wait.
#include "app/foundation/ByteArray.h"

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CRs232Rx {
public:
    // Whole seconds, kept as milliseconds.
    void SetWaitTimeOut(std::int32_t seconds) { m_timeOut = seconds * 1000; }
    std::int32_t WaitTimeOut() const { return m_timeOut / 1000; }
    std::uint8_t RxByte() const { return m_rxByte; }
    ByteArray RxBytes() const { return m_rxBytes; }
    void SetMsCommObj(orvo::SerialComm *comm) { m_comm = comm; }
    // The first byte of the next read; the rest of that read is dropped.
    bool WaitForByte();
    // Waits until n + 2 bytes are waiting and takes all that are.
    bool WaitForBytes(std::int32_t n);

private:
    orvo::SerialComm *m_comm = nullptr;
    std::int32_t m_timeOut = 0;
    std::uint8_t m_rxByte = 0;
    ByteArray m_rxBytes;
};
