/*
 * Drives the serial port class and modGeneral's port routines against a pseudo terminal instead of
 * real hardware. The fixture points ports 1 to 3 at chosen devices through the settings, while
 * port 4 depends on the list of devices present. The port routines reach their SerialComm through
 * the main window provider, so the stub's comm keeps its state from one call to the next. They
 * report failure as a text or as false, where SerialComm itself throws. The tests follow a port
 * from its name through opening, refusal and closing to the bytes sent both ways.
 */
#include "FoundationFixture.h"
#include "PseudoTerminal.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneral.h"
#include "platform/ui/SerialPorts.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

using orvo::SerialComm;

class Pty : public PseudoTerminal {
public:
    // What the program wrote, waiting up to a second for n bytes.
    QByteArray read(int n)
    {
        // Polls at most 100 times for 10 ms. The result may be shorter than n when time runs out,
        // or longer when more bytes arrived together.
        QByteArray out;
        for (int i = 0; i < 100 && out.size() < n; ++i) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[256];
                const ssize_t got = ::read(master, buf, sizeof buf);
                if (got > 0)
                    out.append(buf, got);
            }
        }
        return out;
    }
    void write(const QByteArray &b) { ASSERT_EQ(::write(master, b.constData(), b.size()), b.size()); }
};

class MainWindowStub : public IMainWindowServices {
public:
    QWidget *WindowHandle() override { return nullptr; }
    QRect PlaceTwips() const override { return {}; }
    orvo::SerialComm &ocxComm() override { return comm; }
    orvo::SerialComm comm;
};

class SerialPorts : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        ASSERT_FALSE(pty.slave.isEmpty());
        // Port 1 is the working terminal, port 2 a path that does not exist, and port 3 an
        // ordinary file, which opens but is no terminal.
        modVarnet::SaveRegString(SerialComm::DeviceSettingName(1), pty.slave);
        modVarnet::SaveRegString(SerialComm::DeviceSettingName(2), QString::fromStdString(home.file("no-such-tty")));
        modVarnet::SaveRegString(SerialComm::DeviceSettingName(3), QString::fromStdString(home.file("plain")));
        QFile f(QString::fromStdString(home.file("plain")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        modGeneral::SetMainWindowServicesProvider([this] { return &main; });
    }
    void TearDown() override
    {
        modGeneral::SetMainWindowServicesProvider({});
        FoundationTest::TearDown();
    }
    Pty pty;
    MainWindowStub main;
};

TEST_F(SerialPorts, DevicePaths)
{
    using orvo::platform::SerialDevice;
    // A machine with two built-in ports and two USB adapters.
    orvo::platform::setSerialDeviceLister([] {
        return std::vector<SerialDevice>{{"/dev/ttyS0", {}}, {"/dev/ttyS1", {}}, {"/dev/ttyACM0", {}}, {"/dev/ttyUSB0", {}}};
    });
    EXPECT_EQ(SerialComm::DevicePath(1), pty.slave); // the setting wins over the ports present
    // Not the fourth device listed, which is /dev/ttyUSB0, so the lister's order is not the
    // numbering.
    EXPECT_EQ(SerialComm::DevicePath(4), "/dev/ttyS1");
    EXPECT_EQ(SerialComm::PortCaption(4), "Com 4 (ttyS1)");
    EXPECT_EQ(SerialComm::PortDescription(4), "Com 4: /dev/ttyS1");
    EXPECT_EQ(SerialComm::OpenFailure(4), "Com 4 could not be opened:\r\nttyS1");
    // A long path is shortened in its middle.
    modVarnet::SaveRegString(SerialComm::DeviceSettingName(4), "/home/installer/devices/the-adapter-of-the-lounge-unit");
    // The first 18 characters, three points and the last 19 make 40.
    EXPECT_EQ(SerialComm::OpenFailure(4), "Com 4 could not be opened:\r\n/home/installer/de...-of-the-lounge-unit");
    // An empty setting counts as none. Left in place, the path would win over the list and the
    // checks with a single device below would fail.
    modVarnet::SaveRegString(SerialComm::DeviceSettingName(4), "");
    EXPECT_EQ(SerialComm::PortCaption(1), "Com 1 (" + pty.slave.mid(5) + ")");
    EXPECT_EQ(SerialComm::DevicePath(5), "");
    EXPECT_EQ(SerialComm::DevicePath(0), "");
    // Fewer ports present than the program has: the rest stand for nothing.
    orvo::platform::setSerialDeviceLister([] { return std::vector<SerialDevice>{{"/dev/ttyUSB0", {}}}; });
    EXPECT_EQ(SerialComm::DevicePath(4), "");
    EXPECT_EQ(SerialComm::PortCaption(4), "Com 4");
    EXPECT_EQ(SerialComm::OpenFailure(4), "No serial port stands for Com 4;\r\nthe setting \"SerialDevice4\" names one.");
    EXPECT_EQ(modGeneral::OpenPort(4), "Invalid Port Number");
    // The lister is shared by the program and would otherwise stay for later tests.
    orvo::platform::setSerialDeviceLister({});
}

TEST_F(SerialPorts, ProbingTheFourPorts)
{
    // "Free" also means that the port is now open and stays so until ClosePort; the next checks
    // build on that.
    EXPECT_EQ(modGeneral::OpenPort(1), "Free");
    EXPECT_TRUE(main.comm.PortOpen());
    EXPECT_EQ(main.comm.CommPort(), 1);

    // Held by another: in use.
    SerialComm other;
    // A second object on the same device: the number is accepted, and only opening fails.
    other.SetCommPort(1);
    try {
        other.SetPortOpen(true);
        ADD_FAILURE() << "a held port opened";
    } catch (const orvo::RuntimeError &e) {
        EXPECT_EQ(e.number(), orvo::commerr::PortAlreadyOpen);
        EXPECT_EQ(e.description(), "Port already open");
    }
    EXPECT_FALSE(other.PortOpen());

    // The number cannot change while the port is open.
    EXPECT_EQ(modGeneral::OpenPort(2), "Operation not valid while the port is opened");
    EXPECT_FALSE(modGeneral::SetPort(2));
    EXPECT_TRUE(modGeneral::ClosePort());
    EXPECT_FALSE(main.comm.PortOpen());
    EXPECT_TRUE(modGeneral::ClosePort()); // already closed

    EXPECT_EQ(modGeneral::OpenPort(2), "Invalid Port Number"); // absent
    EXPECT_EQ(modGeneral::OpenPort(3), "Invalid Port Number"); // not a terminal
    EXPECT_FALSE(main.comm.PortOpen());
    // SetPort takes a number without looking for a device; it refuses 0, and any change while the
    // port is open.
    EXPECT_TRUE(modGeneral::SetPort(4));
    EXPECT_EQ(main.comm.CommPort(), 4);
    EXPECT_FALSE(modGeneral::SetPort(0));

    // Once closed, the other may have it.
    EXPECT_NO_THROW(other.SetPortOpen(true));
    // Now the roles are swapped, and OpenPort returns the description of the same error that was
    // thrown above.
    EXPECT_EQ(modGeneral::OpenPort(1), "Port already open");
}

TEST_F(SerialPorts, WithoutAMainWindowThePortRoutinesFail)
{
    modGeneral::SetMainWindowServicesProvider({});
    EXPECT_EQ(modGeneral::OpenPort(1), "Object variable or With block variable not set");
    EXPECT_FALSE(modGeneral::ClosePort());
    EXPECT_FALSE(modGeneral::SetPort(1));
}

TEST_F(SerialPorts, BytesBothWaysZeroBytesIncluded)
{
    SerialComm &c = main.comm;
    EXPECT_THROW(c.Input(), orvo::RuntimeError); // closed
    EXPECT_THROW(c.Output("x"), orvo::RuntimeError);
    EXPECT_THROW(c.SetSettings("fast"), orvo::RuntimeError);
    c.SetSettings("9600,N,8,1");
    c.SetCommPort(1);
    c.SetPortOpen(true);

    // The length is given because a zero byte would otherwise end the text after its first
    // character.
    c.Output(QByteArray("\x22\x00\xB1", 3));
    EXPECT_EQ(pty.read(3), QByteArray("\x22\x00\xB1", 3));

    pty.write(QByteArray("a\0bc", 4));
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting so that arriving bytes can be taken in; the time limit
    // turns a loss into a failed check instead of a hang.
    while (c.InBufferCount() < 4 && t.elapsed() < 2000)
        QCoreApplication::processEvents();
    // A length of 1 takes one byte and leaves the rest waiting; 0 takes all there is, here three
    // bytes starting with the zero.
    c.SetInputLen(1);
    EXPECT_EQ(c.Input(), "a");
    c.SetInputLen(0);
    EXPECT_EQ(c.Input(), QByteArray("\0bc", 3));
    EXPECT_EQ(c.InBufferCount(), 0);

    pty.write("zz");
    t.restart();
    while (c.InBufferCount() < 2 && t.elapsed() < 2000)
        QCoreApplication::processEvents();
    // Setting the count to 0 throws away what has arrived; another value, such as 3, is refused.
    c.SetInBufferCount(0);
    EXPECT_EQ(c.InBufferCount(), 0);
    EXPECT_THROW(c.SetInBufferCount(3), orvo::RuntimeError);
    EXPECT_THROW(c.SetInBufferSize(4096), orvo::RuntimeError); // only while closed
    c.SetPortOpen(false);
    EXPECT_NO_THROW(c.SetInBufferSize(4096));
}

} // namespace
