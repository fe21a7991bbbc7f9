#pragma once
// Sends the bytes of one RS-232 command out of a serial port of the PC,
// through the main window's one serial control: the port is opened with the
// test's line settings for the one write and closed again at once.
#include "app/foundation/ByteArray.h"
#include "app/rs232/Rs232PortSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

namespace orvo {
class SerialComm;
}

namespace orvo::rs232 {

class CRS232Output : public QObject {
    Q_OBJECT
public:
    // The main window's serial control unless another is given; the port
    // number starts as the "Serial Port" preference.
    explicit CRS232Output(orvo::SerialComm *comm = nullptr, QObject *parent = nullptr);
    // Closes the port when it is still open.
    ~CRS232Output() override;

    std::int16_t CommPort() const { return m_Port; }
    void SetCommPort(std::int16_t port) { m_Port = port; }
    // Writes the whole array as one block; nothing for an empty one.
    void SendData(const ByteArray &data);
    Rs232PortSettings Settings() const { return m_Settings; }
    void SetSettings(const Rs232PortSettings &settings) { m_Settings = settings; }

    // "9600,N,8,1" and the like; values outside the lists take the last
    // column of each (9600, N, 8, 1).
    static QString m_GetSettingsString(const Rs232PortSettings &settings);

signals:
    void CommError(const QString &description);

private:
    bool m_OpenPort();

    QPointer<orvo::SerialComm> m_Comm;
    Rs232PortSettings m_Settings{5, 3, 0, 2, 0};
    std::int16_t m_Port = 1;
};

} // namespace orvo::rs232
