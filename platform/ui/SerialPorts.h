#pragma once
// The serial ports of this machine as the program's "Com 1" to "Com 4":
// where the user set no device for a port, port n is the n-th serial port
// present in a stable order. USB adapters come first (most installers use
// one), named by their /dev/serial/by-id link where there is one, which
// stays the same whichever socket the adapter is plugged into; then the
// built-in ports /dev/ttyS*; then any other kind Qt lists.
#include <QString>

#include <functional>
#include <vector>

namespace orvo::platform {

struct SerialDevice {
    QString path; // the device node, e.g. "/dev/ttyUSB0"
    QString byId; // its /dev/serial/by-id link, or empty
};

// The devices in the order the ports stand for them: USB adapters
// (ttyUSB*, ttyACM*) first, those with a by-id link by that name, then the
// rest by kind and number; then ttyS* by number; then others by name.
// Repeats of one device are dropped.
std::vector<SerialDevice> orderSerialDevices(std::vector<SerialDevice> found);

// The serial devices present now (Qt's list of ports, the USB nodes under
// /dev and their by-id links), ordered as above. Tests put in their own list
// (an empty function restores the machine's).
std::vector<SerialDevice> presentSerialDevices();
void setSerialDeviceLister(std::function<std::vector<SerialDevice>()> lister);

// The device port n (1 and up) stands for when no setting names one: the
// by-id link of the n-th present device where it has one, else its node;
// empty when fewer are present.
QString serialPortDevice(int n);

// How a device is shown beside its port, short: "ttyUSB0" for
// "/dev/ttyUSB0" and for a by-id link to it, "pts/3" for "/dev/pts/3".
QString serialDeviceShortName(const QString &path);

} // namespace orvo::platform
