#pragma once
// Asks the unit for the CRCs of what it holds and compares them with the
// CRCs of what the PC sent. One event per VerifyData: Error(code) when no
// comparison could be made (the port is then closed), else Finished(match).
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CLunetCRCVerify : public QObject {
    Q_OBJECT
public:
    explicit CLunetCRCVerify(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CLunetCRCVerify() override;

    ByteArray ProjectDataBlock1() const { return m_block1; }
    void SetProjectDataBlock1(const ByteArray &b) { m_block1 = b; }
    ByteArray ProjectDataBlock2() const { return m_block2; }
    void SetProjectDataBlock2(const ByteArray &b) { m_block2 = b; }
    ByteArray Commands() const { return m_commands; }
    void SetCommands(const ByteArray &b) { m_commands = b; }
    ByteArray MacroEngine() const { return m_macroEngine; }
    void SetMacroEngine(const ByteArray &b) { m_macroEngine = b; }
    void VerifyData();

    CLunetProtocol &LinkObj() { return m_Port; }

signals:
    void Error(std::int32_t code);
    void Finished(bool success);

private:
    std::int32_t m_Verify(bool &match);

    CLunetProtocol m_Port;
    ByteArray m_block1, m_block2, m_commands, m_macroEngine;
};
