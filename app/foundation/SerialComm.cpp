/*
 * Drives one serial port through QSerialPort and raises numbered errors for misuse and failures.
 * DevicePath turns the port number into a device; SetPortOpen locks that device, opens it and
 * applies the stored line settings, DTR and RTS; closeNow undoes this. Received bytes go from
 * QSerialPort through pump into m_received, where Input, InBufferCount and WaitForMoreInput find
 * them. The port number and buffer sizes can change only while the port is closed, and the input,
 * output and count calls need it open. Settings, DTR and RTS may be set either way and are kept
 * for the next opening.
 */
#include "app/foundation/SerialComm.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modVarnet.h"
#include "platform/ui/SerialPorts.h"

#include <QFile>
#include <QSerialPort>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvo {

namespace {

// Does not return, so callers use it as a guard without a return after it. A number not listed is
// raised without a text.
[[noreturn]] void fail(std::int32_t number)
{
    switch (number) {
    case commerr::InvalidPropertyValue: raise(number, QStringLiteral("Invalid property value"));
    case commerr::PortOpen: raise(number, QStringLiteral("Operation not valid while the port is opened"));
    case commerr::PortInvalid: raise(number, QStringLiteral("Invalid Port Number"));
    case commerr::PortAlreadyOpen: raise(number, QStringLiteral("Port already open"));
    case commerr::SetCommStateFailed: raise(number, QStringLiteral("Could not set comm state"));
    case commerr::PortNotOpen: raise(number, QStringLiteral("Operation valid only when the port is open"));
    case commerr::ReadError: raise(number, QStringLiteral("Error reading comm device"));
    case commerr::WriteError: raise(number, QStringLiteral("Error writing comm device"));
    default: raise(number);
    }
}

struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits data = QSerialPort::Data8;
    QSerialPort::StopBits stop = QSerialPort::OneStop;
};

// Splits text such as "19200,e,7,2" into 19200 baud, even parity, 7 data bits and 2 stop bits;
// blanks around a part and the case of the parity letter do not matter. On false, out may be
// partly filled, so callers pass a local and drop it.
bool parseSettings(const QString &text, LineSettings &out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    out.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || out.baud <= 0)
        return false;
    const QString p = parts[1].trimmed().toUpper();
    if (p == QLatin1String("N"))
        out.parity = QSerialPort::NoParity;
    else if (p == QLatin1String("E"))
        out.parity = QSerialPort::EvenParity;
    else if (p == QLatin1String("O"))
        out.parity = QSerialPort::OddParity;
    else if (p == QLatin1String("M"))
        out.parity = QSerialPort::MarkParity;
    else if (p == QLatin1String("S"))
        out.parity = QSerialPort::SpaceParity;
    else
        return false;
    const int d = parts[2].trimmed().toInt(&ok);
    if (!ok || d < 5 || d > 8)
        return false;
    // The DataBits enumerators have the values 5 to 8, so the checked number converts directly.
    out.data = static_cast<QSerialPort::DataBits>(d);
    const QString s = parts[3].trimmed();
    if (s == QLatin1String("1"))
        out.stop = QSerialPort::OneStop;
    else if (s == QLatin1String("1.5"))
        out.stop = QSerialPort::OneAndHalfStop;
    else if (s == QLatin1String("2"))
        out.stop = QSerialPort::TwoStop;
    else
        return false;
    return true;
}

} // namespace

SerialComm::SerialComm(QObject *parent) : QObject(parent) {}

SerialComm::~SerialComm() { closeNow(); }

QString SerialComm::DeviceSettingName(std::int32_t port) { return QStringLiteral("SerialDevice%1").arg(port); }

QString SerialComm::DevicePath(std::int32_t port)
{
    QString path;
    // The setting wins over the ports present, and it is the only way to give a device to a port
    // above 4.
    if (port >= 1 && modVarnet::GetRegString(DeviceSettingName(port), path) && !path.isEmpty())
        return path;
    if (port >= 1 && port <= 4)
        return orvo::platform::serialPortDevice(port);
    return {};
}

QString SerialComm::PortCaption(std::int32_t port)
{
    const QString path = DevicePath(port);
    const QString com = QStringLiteral("Com %1").arg(port);
    if (path.isEmpty())
        return com;
    return com + QStringLiteral(" (") + orvo::platform::serialDeviceShortName(path) + QLatin1Char(')');
}

QString SerialComm::PortDescription(std::int32_t port)
{
    const QString path = DevicePath(port);
    if (path.isEmpty())
        return QStringLiteral("Com %1: no serial port; the setting \"%2\" names one")
            .arg(port)
            .arg(DeviceSettingName(port));
    return QStringLiteral("Com %1: %2").arg(port).arg(path);
}

QString SerialComm::OpenFailure(std::int32_t port)
{
    if (DevicePath(port).isEmpty())
        return QStringLiteral("No serial port stands for Com %1;\r\nthe setting \"%2\" names one.")
            .arg(port)
            .arg(DeviceSettingName(port));
    // On a line of its own, and a long path shortened in the middle, so that
    // it fits the wizard's panel.
    QString device = orvo::platform::serialDeviceShortName(DevicePath(port));
    constexpr qsizetype kMost = 40;
    // A longer name keeps its first 18 and last 19 characters around three points, 40 in all: 40 /
    // 2 - 2 = 18 and 40 / 2 - 1 = 19.
    if (device.size() > kMost)
        device = device.left(kMost / 2 - 2) + QStringLiteral("...") + device.right(kMost / 2 - 1);
    return QStringLiteral("Com %1 could not be opened:\r\n").arg(port) + device;
}

void SerialComm::SetCommPort(std::int16_t port)
{
    if (port < 1 || port > 255)
        fail(commerr::InvalidPropertyValue);
    // Changing the number under an open port would leave m_port naming another device than the one
    // held.
    if (PortOpen())
        fail(commerr::PortOpen);
    m_port = port;
}

void SerialComm::SetSettings(const QString &settings)
{
    LineSettings ls;
    // Parsed before it is stored, so a malformed text leaves the old settings in place.
    if (!parseSettings(settings, ls))
        fail(commerr::InvalidPropertyValue);
    m_settings = settings;
    // applySettings reads m_settings, so the new text has to be stored before this call.
    if (PortOpen())
        applySettings();
}

bool SerialComm::PortOpen() const { return m_serial && m_serial->isOpen(); }

void SerialComm::SetPortOpen(bool open)
{
    // Closing a closed port is no error, while opening an open one is.
    if (!open) {
        closeNow();
        return;
    }
    if (PortOpen())
        fail(commerr::PortAlreadyOpen);
    const QString path = DevicePath(m_port);
    if (path.isEmpty())
        fail(commerr::PortInvalid);

    // Hold the device first: a port someone else holds is refused before
    // its line settings are touched.
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the controlling terminal. Write access is needed for the write lock below.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // These errno values mean that there is no such device; every other one, EBUSY for example, is
    // reported as a port in use.
    if (fd < 0)
        fail(errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == ENOTDIR ? commerr::PortInvalid
                                                                                     : commerr::PortAlreadyOpen);
    // The setting may name a path that is not a terminal, such as a plain file.
    if (!::isatty(fd)) {
        ::close(fd);
        fail(commerr::PortInvalid);
    }
    // The lock belongs to this open file description, so QSerialPort closing its own descriptor of
    // the same device does not drop it. F_OFD_SETLK does not wait: a lock held elsewhere fails at
    // once.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
        ::close(fd);
        fail(commerr::PortAlreadyOpen);
    }

    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(path);
    if (!serial->open(QIODevice::ReadWrite)) {
        // fd is not yet in m_lockFd, so closeNow would miss it and it is closed by hand here, as
        // on the failures above.
        const auto e = serial->error();
        ::close(fd);
        fail(e == QSerialPort::DeviceNotFoundError ? commerr::PortInvalid : commerr::PortAlreadyOpen);
    }
    // From here on closeNow releases both the port and the lock, which the catch below relies on.
    m_serial = std::move(serial);
    m_lockFd = fd;
    m_received.clear();
    // A failure to configure the line must not leave a half-opened port behind: it is closed and
    // the same error goes on to the caller.
    try {
        applySettings();
        m_serial->setDataTerminalReady(m_dtr);
        m_serial->setRequestToSend(m_rts);
    } catch (...) {
        closeNow();
        throw;
    }
}

void SerialComm::closeNow()
{
    if (m_serial) {
        // The port is closed before the lock is released, so whoever gets the lock next does not
        // find this object still on the line.
        m_serial->close();
        m_serial.reset();
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_received.clear();
}

void SerialComm::applySettings()
{
    LineSettings ls;
    if (!parseSettings(m_settings, ls))
        fail(commerr::InvalidPropertyValue);
    // A pseudo-terminal takes no line settings; only a real refusal counts.
    bool ok = m_serial->setBaudRate(ls.baud) && m_serial->setParity(ls.parity) && m_serial->setDataBits(ls.data)
        && m_serial->setStopBits(ls.stop);
    // The chain above stops at the first refused setting, so error() speaks of that one.
    if (!ok && m_serial->error() != QSerialPort::UnsupportedOperationError)
        fail(commerr::SetCommStateFailed);
    // A tolerated refusal would otherwise remain as the port's error.
    m_serial->clearError();
}

void SerialComm::requireOpen() const
{
    if (!PortOpen())
        fail(commerr::PortNotOpen);
}

void SerialComm::pump(int waitMs)
{
    // With 0 ms this only collects what has already arrived; otherwise it returns at the first new
    // data or at the timeout.
    m_serial->waitForReadyRead(waitMs);
    const QByteArray more = m_serial->readAll();
    // Nulls are dropped on arrival, so switching the option on later does not remove those already
    // in m_received.
    if (m_nullDiscard) {
        for (char c : more)
            if (c != 0)
                m_received.append(c);
    } else {
        m_received.append(more);
    }
}

void SerialComm::SetInBufferSize(std::int32_t bytes)
{
    if (bytes < 1)
        fail(commerr::InvalidPropertyValue);
    if (PortOpen())
        fail(commerr::PortOpen);
    m_inBufferSize = bytes;
}

void SerialComm::SetOutBufferSize(std::int32_t bytes)
{
    if (bytes < 1)
        fail(commerr::InvalidPropertyValue);
    if (PortOpen())
        fail(commerr::PortOpen);
    m_outBufferSize = bytes;
}

std::int32_t SerialComm::InBufferCount()
{
    requireOpen();
    pump();
    return static_cast<std::int32_t>(m_received.size());
}

bool SerialComm::WaitForMoreInput(std::int32_t have, std::int32_t ms)
{
    requireOpen();
    // The device is waited for only when m_received holds no more than the caller already has.
    // With ms of 0 or less nothing is read, and the answer rests on the bytes collected earlier.
    if (m_received.size() <= have && ms > 0)
        pump(ms);
    return m_received.size() > have;
}

void SerialComm::SetInBufferCount(std::int32_t count)
{
    requireOpen();
    if (count != 0)
        fail(commerr::InvalidPropertyValue);
    // Bytes can wait in m_received, in QSerialPort and in the driver, and all three are emptied.
    pump();
    m_received.clear();
    m_serial->clear(QSerialPort::Input);
}

std::int32_t SerialComm::OutBufferCount()
{
    requireOpen();
    return static_cast<std::int32_t>(m_serial->bytesToWrite());
}

void SerialComm::SetOutBufferCount(std::int32_t count)
{
    requireOpen();
    if (count != 0)
        fail(commerr::InvalidPropertyValue);
    m_serial->clear(QSerialPort::Output);
}

void SerialComm::SetInputLen(std::int32_t bytes)
{
    if (bytes < 0)
        fail(commerr::InvalidPropertyValue);
    m_inputLen = bytes;
}

void SerialComm::SetSThreshold(std::int32_t bytes)
{
    if (bytes < 0)
        fail(commerr::InvalidPropertyValue);
    m_sThreshold = bytes;
}

QByteArray SerialComm::Input()
{
    requireOpen();
    pump();
    // With an input length of 4 and 10 bytes waiting, 4 are returned and 6 stay for the next call;
    // asking for more than is waiting returns what there is.
    const qsizetype n = m_inputLen == 0 ? m_received.size() : std::min<qsizetype>(m_inputLen, m_received.size());
    QByteArray out = m_received.left(n);
    m_received.remove(0, n);
    return out;
}

void SerialComm::Output(const QByteArray &bytes)
{
    requireOpen();
    if (m_serial->write(bytes) != bytes.size())
        fail(commerr::WriteError);
    // The zero timeout starts the sending without waiting for it to finish; OutBufferCount tells
    // what is still queued.
    m_serial->waitForBytesWritten(0);
}

void SerialComm::SetDTREnable(bool on)
{
    // Remembered even while closed, since SetPortOpen applies it on opening.
    m_dtr = on;
    if (PortOpen())
        m_serial->setDataTerminalReady(on);
}

void SerialComm::SetRTSEnable(bool on)
{
    m_rts = on;
    if (PortOpen())
        m_serial->setRequestToSend(on);
}

} // namespace orvo
