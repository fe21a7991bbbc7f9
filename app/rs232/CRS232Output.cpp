/*
 * Sends one block of bytes through a shared serial control, opening the port for the write and
 * closing it afterwards. SendData drives the sequence: m_OpenPort applies the settings and opens,
 * the block is queued, drain waits for it to leave, and the port is closed. Each phase traps its
 * own errors and reports them through CommError, so a failed write still reaches the close.
 */
#include "app/rs232/CRS232Output.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <array>

namespace orvo::rs232 {

namespace {

template <std::size_t N>
QString pick(const std::array<const char *, N> &texts, std::int32_t value, const char *fallback)
{
    return QString::fromLatin1(value >= 0 && static_cast<std::size_t>(value) < N ? texts[static_cast<std::size_t>(value)]
                                                                                 : fallback);
}

// Lets the queued bytes leave before the port closes.
void drain(orvo::SerialComm &comm)
{
    // Waits until the buffer is empty, the port is closed or two seconds have passed. Events are
    // processed meanwhile, so other slots can run before SendData returns.
    QElapsedTimer t;
    t.start();
    while (comm.PortOpen() && comm.OutBufferCount() > 0 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString describe(const orvo::TrappedError &e)
{
    // Errors raised without a text of their own get the general one for their number.
    return e.description.isEmpty() ? orvo::errorDescription(e.number) : e.description;
}

} // namespace

CRS232Output::CRS232Output(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    orvo::trapped("CRS232Output", "Class_Initialize", [&] {
        m_Port = ProgramSettings::Instance().SerialPort;
        // A control passed in takes precedence. With neither that nor a main window, m_Comm stays
        // null and the first send reports it.
        if (!comm)
            if (IMainWindowServices *main = modGeneral::MainWindowServices())
                comm = &main->ocxComm();
        m_Comm = comm;
    });
}

CRS232Output::~CRS232Output()
{
    orvo::trappedWith(
        [&] {
            if (m_Comm && m_Comm->PortOpen())
                m_Comm->SetPortOpen(false);
        },
        [](const orvo::TrappedError &e) {
            // A destructor must not let an error out, so it is logged here rather than signalled.
            if (e.number > 0)
                MErrorHandler::LogError(QStringLiteral("CRS232Output"), QStringLiteral("Class_Terminate"), e.number,
                                        e.description, e.line);
        });
}

QString CRS232Output::m_GetSettingsString(const Rs232PortSettings &s)
{
    static constexpr std::array<const char *, 9> baud{"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600"};
    static constexpr std::array<const char *, 3> parity{"E", "O", "N"};
    static constexpr std::array<const char *, 4> data{"5", "6", "7", "8"};
    static constexpr std::array<const char *, 3> stop{"1", "1.5", "2"};
    // The settings are list positions, not values: baud 5, parity 2, data 3 and stop 0 give
    // "9600,N,8,1". A baud position of 9 lies past the list and also gives 9600.
    return pick(baud, s.BaudRate, "9600") + QLatin1Char(',') + pick(parity, s.Parity, "N") + QLatin1Char(',') +
           pick(data, s.DataBits, "8") + QLatin1Char(',') + pick(stop, s.StopBits, "1");
}

bool CRS232Output::m_OpenPort()
{
    return orvo::trappedWith(
        [&] {
            if (!m_Comm)
                orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("There is no serial port control."));
            // A port left open is closed first, so that the new settings and port number are in
            // place before it opens again.
            if (m_Comm->PortOpen())
                m_Comm->SetPortOpen(false);
            m_Comm->SetSettings(m_GetSettingsString(m_Settings));
            m_Comm->SetCommPort(m_Port);
            m_Comm->SetInputMode(orvo::SerialComm::InputModes::Binary);
            m_Comm->SetPortOpen(true);
            return true;
        },
        [&](const orvo::TrappedError &e) {
            // The failure is signalled here, so SendData needs only the false to skip the write.
            emit CommError(describe(e));
            return false;
        });
}

void CRS232Output::SendData(const ByteArray &data)
{
    if (data.empty())
        return;
    if (m_OpenPort())
        orvo::trappedWith(
            [&] {
                m_Comm->Output(QByteArray(reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size())));
                // Without this wait the close below could cut off bytes still in the output
                // buffer.
                drain(*m_Comm);
            },
            [&](const orvo::TrappedError &e) { emit CommError(describe(e)); });
    // Runs after a failed open or write too, so the shared control is not left holding the port.
    orvo::trappedWith(
        [&] {
            if (m_Comm && m_Comm->PortOpen())
                m_Comm->SetPortOpen(false);
        },
        [&](const orvo::TrappedError &e) { emit CommError(describe(e)); });
}

} // namespace orvo::rs232
