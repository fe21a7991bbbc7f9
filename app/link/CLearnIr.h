#pragma once
// Has the unit learn one IR code from a remote control held to its eye and
// hands the code over. The owner links first (EstablishLink), then learns
// (LearnIR); its timer may stop a learn that takes too long. Every failure
// raises Error(code) once: 1 port, 2 no link, 9 the unit timed out waiting
// for IR (or the learn was stopped), 11 the unit failed to learn.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

namespace learnresult {
inline constexpr std::int32_t TimedOut = 9;
inline constexpr std::int32_t Failed = 11;
} // namespace learnresult

class CLearnIr : public QObject {
    Q_OBJECT
public:
    // Bound to the given serial control, else to the main window's.
    explicit CLearnIr(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CLearnIr() override;

    // True also closes the port at once, which ends a pending wait.
    void SetStopIRLearn(bool stop);
    bool StopIRLearn() const { return m_stop; }
    // The code without the status byte, one 8-bit character per byte, all
    // of it: what the unit learned is not cut here.
    QString LearnedIR() const;
    ByteArray LearnedIRBytes() const;
    // 0 nothing learned yet, 1 learned, 2 the unit timed out, 3 it failed.
    std::int32_t LearnedIRStatus() const { return m_status; }
    bool EstablishLink();
    bool LearnIR();

    CLunetProtocol &LinkObj() { return m_Port; }

signals:
    void Error(std::int32_t code);
    void LearnIRFinished();
    void LearnIRStarted();

private:
    std::int32_t m_Learn();

    CLunetProtocol m_Port;
    ByteArray m_reply;
    std::int32_t m_status = 0;
    bool m_stop = false;
};
