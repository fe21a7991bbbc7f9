/*
 * Tests how the serial devices found on a machine are put in order and how a port number picks one
 * of them. The ordering merges repeated entries and sorts the rest; a port number, counted from 1,
 * is then a place in that order. The devices come from a lister that a test can replace for the
 * whole process, so no real hardware is needed.
 */
#include "platform/ui/SerialPorts.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace orvo::platform;

// Flattens each ordered device to its path, or to path=link when it has a by-id name, so that one
// comparison of lists checks order, merging and link together.
QStringList order(const std::vector<SerialDevice> &found)
{
    QStringList out;
    for (const SerialDevice &d : orderSerialDevices(found))
        out << (d.byId.isEmpty() ? d.path : d.path + QLatin1Char('=') + d.byId);
    return out;
}

const QString kFtdi = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
const QString kProlific = QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0");

// Devices with a by-id name lead, then come ttyUSB, ttyACM, ttyS and other kinds. Within a kind
// the number counts by value: ttyS2 comes before ttyS10, although as text "10" sorts before "2".
TEST(SerialDevices, UsbAdaptersComeFirstThenTheBuiltInPortsEachByNumber)
{
    struct Case {
        const char *what;
        std::vector<SerialDevice> found;
        QStringList expected;
    } cases[] = {
        {"nothing present", {}, {}},
        {"USB before built-in",
         {{"/dev/ttyS0", {}}, {"/dev/ttyS1", {}}, {"/dev/ttyUSB0", {}}},
         {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"}},
        {"numbers, not letters",
         {{"/dev/ttyS10", {}}, {"/dev/ttyS2", {}}, {"/dev/ttyUSB10", {}}, {"/dev/ttyUSB9", {}}},
         {"/dev/ttyUSB9", "/dev/ttyUSB10", "/dev/ttyS2", "/dev/ttyS10"}},
        {"ttyUSB before ttyACM, other kinds last",
         {{"/dev/ttyAMA0", {}}, {"/dev/ttyACM0", {}}, {"/dev/ttyS0", {}}, {"/dev/ttyUSB3", {}}},
         {"/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyAMA0"}},
        // by-id names stay the same whichever socket an adapter is in; the
        // node numbers follow the order of plugging in.
        {"adapters with a by-id name first, by that name",
         {{"/dev/ttyUSB0", kProlific}, {"/dev/ttyACM0", {}}, {"/dev/ttyUSB1", kFtdi}},
         {"/dev/ttyUSB1=" + kFtdi, "/dev/ttyUSB0=" + kProlific, "/dev/ttyACM0"}},
        {"one device listed twice counts once, with its by-id name",
         {{"/dev/ttyS0", {}}, {"/dev/ttyUSB0", {}}, {"/dev/ttyUSB0", kFtdi}, {"/dev/ttyS0", {}}},
         {"/dev/ttyUSB0=" + kFtdi, "/dev/ttyS0"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(order(c.found), c.expected) << c.what;
}

TEST(SerialDevices, PortNumbersStandForThePresentDevicesInOrder)
{
    // The devices are listed out of order on purpose: sorting puts the adapter first, then ttyS0
    // and ttyS1, which become ports 1, 2 and 3.
    setSerialDeviceLister([] {
        return std::vector<SerialDevice>{{"/dev/ttyS1", {}}, {"/dev/ttyS0", {}}, {"/dev/ttyUSB0", kFtdi}};
    });
    EXPECT_EQ(serialPortDevice(1), kFtdi); // the link, which survives re-plugging
    EXPECT_EQ(serialPortDevice(2), "/dev/ttyS0");
    EXPECT_EQ(serialPortDevice(3), "/dev/ttyS1");
    // Numbers outside 1 to 3 give an empty text rather than an error, zero and negative ones
    // included.
    EXPECT_EQ(serialPortDevice(4), "");
    EXPECT_EQ(serialPortDevice(0), "");
    EXPECT_EQ(serialPortDevice(-1), "");
    setSerialDeviceLister([] { return std::vector<SerialDevice>{}; });
    // The new lister takes effect at once, so the earlier order is not kept between calls.
    EXPECT_EQ(serialPortDevice(1), "");
    // The lister outlives the test, so it is withdrawn here; otherwise later callers would still
    // be told that no device is present.
    setSerialDeviceLister({});
}

TEST(SerialDevices, ShortNames)
{
    EXPECT_EQ(serialDeviceShortName("/dev/ttyUSB0"), "ttyUSB0");
    // Only the leading /dev/ is dropped, not every folder, so pts/3 keeps its pts. A path outside
    // /dev stays whole.
    EXPECT_EQ(serialDeviceShortName("/dev/pts/3"), "pts/3");
    EXPECT_EQ(serialDeviceShortName("/home/me/port"), "/home/me/port");
    // A by-id link that leads nowhere keeps its own name.
    EXPECT_EQ(serialDeviceShortName("/dev/serial/by-id/usb-gone"), "serial/by-id/usb-gone");
}

} // namespace
