#pragma once
// The serial communications control of the main window (frmMain.ocxComm):
// the members of the MSComm control the program uses, on QSerialPort.
// Port n is a device path kept in the settings ("SerialDevice1" to
// "SerialDevice4"), so a pseudo-terminal can stand in for a port; ports 1 to
// 4 without a setting are the serial ports present, USB adapters first.
// Errors are raised as orvo::RuntimeError with the control's numbers and
// texts (8002 "Invalid Port Number", 8005 "Port already open", ...), for the
// caller's trap.
//
// An open port is held with an advisory open-file-description lock on the
// device besides the terminal's own exclusive mode, so a second open, by this
// program or another, is refused as "Port already open" even for root.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QSerialPort;

namespace orvo {

namespace commerr {
inline constexpr std::int32_t InvalidPropertyValue = 380;
inline constexpr std::int32_t PortOpen = 8000;        // operation not valid while open
inline constexpr std::int32_t PortInvalid = 8002;     // no such port
inline constexpr std::int32_t PortAlreadyOpen = 8005; // in use
inline constexpr std::int32_t SetCommStateFailed = 8015;
inline constexpr std::int32_t PortNotOpen = 8018;
inline constexpr std::int32_t ReadError = 8020;
inline constexpr std::int32_t WriteError = 8021;
} // namespace commerr

class SerialComm : public QObject {
    Q_OBJECT
public:
    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    // The device path of port n: the setting "SerialDevice<n>", else for
    // ports 1 to 4 the n-th serial port present, else empty.
    static QString DevicePath(std::int32_t port);
    static QString DeviceSettingName(std::int32_t port);
    // "Com 1 (ttyUSB0)", or "Com 1" when the port stands for no device.
    static QString PortCaption(std::int32_t port);
    // "Com 1: /dev/ttyUSB0", or that no device stands for the port and
    // which setting names one.
    static QString PortDescription(std::int32_t port);
    // The line a failed opening adds to its message: the port and its
    // device, or that there is none.
    static QString OpenFailure(std::int32_t port);

    std::int16_t CommPort() const { return m_port; }
    // 1 to 255; refused while the port is open.
    void SetCommPort(std::int16_t port);

    // "baud,parity,data bits,stop bits", e.g. "9600,N,8,1".
    QString Settings() const { return m_settings; }
    void SetSettings(const QString &settings);

    bool PortOpen() const;
    void SetPortOpen(bool open);

    std::int32_t InBufferSize() const { return m_inBufferSize; }
    void SetInBufferSize(std::int32_t bytes);
    std::int32_t OutBufferSize() const { return m_outBufferSize; }
    void SetOutBufferSize(std::int32_t bytes);

    // Bytes waiting; setting 0 empties the buffer (any other value is
    // refused). Both need an open port.
    std::int32_t InBufferCount();
    void SetInBufferCount(std::int32_t count);
    std::int32_t OutBufferCount();
    void SetOutBufferCount(std::int32_t count);

    // Bytes one Input takes; 0 takes everything waiting.
    std::int32_t InputLen() const { return m_inputLen; }
    void SetInputLen(std::int32_t bytes);
    enum class InputModes { Text = 0, Binary = 1 };
    InputModes InputMode() const { return m_inputMode; }
    void SetInputMode(InputModes mode) { m_inputMode = mode; }
    // When on, received 0x00 bytes are dropped.
    bool NullDiscard() const { return m_nullDiscard; }
    void SetNullDiscard(bool on) { m_nullDiscard = on; }
    std::int32_t SThreshold() const { return m_sThreshold; }
    void SetSThreshold(std::int32_t bytes);

    // Blocks until more than `have` bytes are waiting or ms have passed,
    // so a polling wait sleeps on the device instead of spinning; true when
    // more are waiting. Needs an open port.
    bool WaitForMoreInput(std::int32_t have, std::int32_t ms);

    // Takes the waiting bytes (at most InputLen unless it is 0) out of the
    // receive buffer.
    QByteArray Input();
    // Queues all the bytes at once.
    void Output(const QByteArray &bytes);

    bool DTREnable() const { return m_dtr; }
    void SetDTREnable(bool on);
    bool RTSEnable() const { return m_rts; }
    void SetRTSEnable(bool on);

private:
    void requireOpen() const;
    void applySettings();
    void pump(int waitMs = 0);
    void closeNow();

    std::unique_ptr<QSerialPort> m_serial;
    int m_lockFd = -1;
    QByteArray m_received;
    std::int16_t m_port = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    std::int32_t m_inBufferSize = 1024;
    std::int32_t m_outBufferSize = 512;
    std::int32_t m_inputLen = 0;
    InputModes m_inputMode = InputModes::Text;
    bool m_nullDiscard = false;
    std::int32_t m_sThreshold = 0;
    bool m_dtr = false;
    bool m_rts = false;
};

} // namespace orvo
