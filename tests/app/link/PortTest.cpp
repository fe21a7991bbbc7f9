// The port and the receiver against a bare pseudo-terminal whose other end
// the test writes itself.
#include "LinkFixture.h"
#include "PseudoTerminal.h"

#include "app/link/CRS232.h"
#include "app/link/CRs232Rx.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long bytes written at one end may take to reach the other; the tests
// go on as soon as they are there.
constexpr int kSettleMs = 10000;

class RawPty : public PseudoTerminal {
public:
    void write(const Bytes &b) { ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Up to n bytes the port sent, given a loaded machine's time to come.
    Bytes read(std::size_t n)
    {
        Bytes out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && t.elapsed() < kSettleMs) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                std::uint8_t buf[256];
                const ssize_t got = ::read(master, buf, sizeof buf);
                if (got > 0)
                    out.insert(out.end(), buf, buf + got);
            }
        }
        return out;
    }
};

class Port : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        ASSERT_FALSE(pty.slave.isEmpty());
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(3), pty.slave);
        ProgramSettings::Instance().SerialPort = 3;
    }
    // Lets the bytes written reach the port.
    void settle(int waiting)
    {
        QElapsedTimer t;
        t.start();
        while (comm.InBufferCount() < waiting && t.elapsed() < kSettleMs)
            QCoreApplication::processEvents();
    }
    RawPty pty;
};

TEST_F(Port, BindingSetsThePortButOpensNothing)
{
    CRS232 port;
    comm.SetDTREnable(true);
    port.SetMsCommObj(&comm);
    EXPECT_EQ(comm.CommPort(), 3);
    EXPECT_EQ(comm.InBufferSize(), 4096);
    EXPECT_EQ(comm.OutBufferSize(), 4096);
    EXPECT_FALSE(comm.DTREnable());
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(port.Port(), 3);
}

TEST_F(Port, OpeningTwiceChangesNothingAndSettingThePortClosesIt)
{
    CRS232 port;
    port.SetMsCommObj(&comm);
    port.SetPortOpen(true);
    ASSERT_TRUE(port.PortOpen());
    EXPECT_EQ(comm.InputMode(), orvo::SerialComm::InputModes::Binary);
    pty.write({0x42});
    settle(1);
    port.SetFirmwareWriteEnabled(true);
    port.SetPortOpen(true); // already open: no buffer emptied, no line touched
    EXPECT_EQ(comm.InBufferCount(), 1);
    EXPECT_TRUE(port.FirmwareWriteEnabled());
    port.SetPort(3);
    EXPECT_FALSE(port.PortOpen());
    port.SetPortOpen(false); // already closed
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(Port, TheLinesOfAPseudoTerminalDoNotFailTheLink)
{
    CRS232 port;
    port.SetMsCommObj(&comm);
    port.SetPortOpen(true);
    pty.write({1, 2, 3});
    settle(3);
    EXPECT_TRUE(port.EnableDTR(true)); // the device refuses modem lines
    EXPECT_EQ(comm.InBufferCount(), 0); // both buffers emptied first
    EXPECT_TRUE(port.DTREnabled());
    EXPECT_FALSE(port.FirmwareWriteEnabled());
    EXPECT_TRUE(port.EnableDTR(false));
    EXPECT_TRUE(port.SendDataChunk({0x22, 0x00, 0xB1}));
    EXPECT_TRUE(port.SendByte(0x00));
    EXPECT_EQ(pty.read(4), (Bytes{0x22, 0x00, 0xB1, 0x00}));
    port.SetPortOpen(false);
    EXPECT_FALSE(port.SendByte(1)); // closed: refused, logged
    EXPECT_FALSE(port.SendDataChunk({1}));
    EXPECT_GE(entries(), 2);
}

TEST_F(Port, ByteWaitsTakeTheFirstByteOfARead)
{
    CRS232 port;
    port.SetMsCommObj(&comm);
    port.SetPortOpen(true);
    CRs232Rx rx;
    rx.SetMsCommObj(&comm);
    rx.SetWaitTimeOut(5);
    EXPECT_EQ(rx.WaitTimeOut(), 5);
    rx.SetWaitTimeOut(1);

    pty.write({7, 8, 9});
    settle(3);
    ASSERT_TRUE(rx.WaitForByte());
    EXPECT_EQ(rx.RxByte(), 7);
    EXPECT_EQ(comm.InBufferCount(), 0); // the other two are gone

    pty.write({1, 2, 3, 4, 5});
    settle(5);
    EXPECT_FALSE(rx.WaitForBytes(4)); // 5 of 6
    pty.write({6, 7});
    settle(7);
    ASSERT_TRUE(rx.WaitForBytes(4));
    EXPECT_EQ(rx.RxBytes(), (Bytes{1, 2, 3, 4, 5, 6, 7}));

    EXPECT_FALSE(rx.WaitForByte());
    EXPECT_EQ(rx.RxByte(), 0);
    port.SetPortOpen(false);
    EXPECT_FALSE(rx.WaitForByte()); // a failing read ends the wait
}

TEST_F(Port, ChunkTypeAnswers)
{
    // Long enough that the byte sent 100 ms into it comes in time on a
    // loaded machine.
    constexpr int waitMs = 2000;
    CRS232 port;
    port.SetMsCommObj(&comm);
    port.SetWaitTimeOut(waitMs);
    port.SetPortOpen(true);
    struct Case {
        const char *name;
        std::vector<Bytes> reads;
        std::uint8_t result;
        bool fullWait;
    };
    const std::vector<Case> cases{
        {"resend echo waits it out", {{0x14}}, 0x14, true},
        {"an early byte among five", {{0x42}, {0x17}}, 0x17, false},
        {"two together: the first counts", {{0x42, 0x17}}, 0x42, true},
        {"refused type", {{0x1D}}, 0x1D, false},
        {"nothing", {}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port.ClearInputBuffer();
        QElapsedTimer t;
        t.start();
        std::uint8_t got = 0;
        if (c.reads.size() == 2) {
            pty.write(c.reads[0]);
            settle(1);
            // The later byte arrives while the port waits.
            QTimer::singleShot(100, [&] { pty.write(c.reads[1]); });
        } else if (!c.reads.empty()) {
            pty.write(c.reads[0]);
            settle(static_cast<int>(c.reads[0].size()));
        }
        got = port.GetChunkTypeResponse();
        EXPECT_EQ(got, c.result);
        if (c.fullWait)
            EXPECT_GE(t.elapsed(), waitMs);
        else
            EXPECT_LT(t.elapsed(), waitMs);
    }
}

} // namespace
