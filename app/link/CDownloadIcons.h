#pragma once
// Sends the wall keypads' source-key pictures to the unit: the top-icon
// block, then the bottom-icon block, in one exchange. True only when the
// unit took both; every failure raises Error(code) once (1 port,
// 2 handshake, 3 unit memory, 4 any other) and leaves the port closed.
#include "app/foundation/ByteArray.h"
#include "app/link/CLunetProtocol.h"

#include <QObject>

#include <cstdint>

namespace orvo {
class SerialComm;
}

class CDownloadIcons : public QObject {
    Q_OBJECT
public:
    // Bound to the given serial control, else to the main window's.
    explicit CDownloadIcons(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    ~CDownloadIcons() override;

    void SetKeyPadBtmIcons(const ByteArray &b) { m_bottom = b; }
    void SetKeyPadTopIcons(const ByteArray &b) { m_top = b; }
    bool StartIconDownLoad();

    CLunetProtocol &LinkObj() { return m_Port; }

signals:
    void Error(std::int32_t code);
    void ChunkSent();

private:
    std::int32_t m_Steps();
    std::int32_t m_SendBlock(std::uint8_t which, const ByteArray &block);

    CLunetProtocol m_Port;
    ByteArray m_top, m_bottom;
};
