/*
 * Collects serial device nodes, from Qt and /dev or from an injected lister, and numbers them by a
 * fixed order. Each lookup by port number collects, merges and sorts afresh, so a number can mean
 * another device once an adapter comes or goes. An injected lister stays in force between calls
 * and replaces only the search: its list is still merged and sorted.
 */
#include "platform/ui/SerialPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace orvo::platform {

namespace {

std::function<std::vector<SerialDevice>()> &lister()
{
    static std::function<std::vector<SerialDevice>()> f;
    return f;
}

// The kind of a node ("ttyUSB") and its number (0), or -1 without one.
std::pair<QString, long> kindAndNumber(const QString &path)
{
    // The lazy first group leaves all trailing digits to the second: "ttyUSB10" gives {"ttyUSB",
    // 10}, which as a number sorts after 2.
    static const QRegularExpression re(QStringLiteral("^(.*?)(\\d+)$"));
    const QString name = QFileInfo(path).fileName();
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return {name, -1};
    return {m.captured(1), m.captured(2).toLong()};
}

// The order of the kinds: USB adapters, then built-in ports, then the rest.
int kindRank(const QString &kind)
{
    if (kind == QLatin1String("ttyUSB"))
        return 0;
    if (kind == QLatin1String("ttyACM"))
        return 1;
    return kind == QLatin1String("ttyS") ? 2 : 3;
}

std::vector<SerialDevice> machineDevices()
{
    std::vector<SerialDevice> found;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        found.push_back({info.systemLocation(), {}});
    // Nodes Qt may not list (no udev in a container, a node made by hand).
    const QDir dev(QStringLiteral("/dev"));
    for (const QString &name : dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System))
        found.push_back({dev.filePath(name), {}});
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // Qt's list and /dev can both hold a node, so every match gets the link, not just the first.
    // Of several links to one node the last listed stays.
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = link.canonicalFilePath();
        for (SerialDevice &d : found)
            if (QFileInfo(d.path).canonicalFilePath() == target)
                d.byId = link.absoluteFilePath();
    }
    return found;
}

} // namespace

std::vector<SerialDevice> orderSerialDevices(std::vector<SerialDevice> found)
{
    using Key = std::tuple<bool, bool, QString, int, QString, long, QString>;
    auto key = [](const SerialDevice &d) {
        const auto [kind, number] = kindAndNumber(d.path);
        const int rank = kindRank(kind);
        const bool usb = rank <= 1;
        // Among the USB adapters, those with a stable by-id name come first, by it.
        const bool unnamed = !usb || d.byId.isEmpty();
        // false sorts before true: "/dev/ttyUSB1" without a link starts {false, true, "", 0},
        // behind every linked adapter but ahead of "/dev/ttyS0" with {true, true, "", 2}. Linked
        // adapters compare by link before rank, so a ttyACM can precede a ttyUSB.
        return Key{!usb, unnamed, unnamed ? QString() : d.byId, rank, kind, number, d.path};
    };
    std::vector<SerialDevice> out;
    for (SerialDevice &d : found) {
        auto same = std::find_if(out.begin(), out.end(), [&](const SerialDevice &o) { return o.path == d.path; });
        if (same == out.end())
            out.push_back(std::move(d));
        else if (same->byId.isEmpty())
            same->byId = d.byId;
    }
    // Paths are unique after the merge, so the path ending the key leaves no ties, which std::sort
    // could order either way.
    std::sort(out.begin(), out.end(), [&](const SerialDevice &a, const SerialDevice &b) { return key(a) < key(b); });
    return out;
}

std::vector<SerialDevice> presentSerialDevices()
{
    return orderSerialDevices(lister() ? lister()() : machineDevices());
}

void setSerialDeviceLister(std::function<std::vector<SerialDevice>()> f) { lister() = std::move(f); }

QString serialPortDevice(int n)
{
    // Zero has to stop here: it would pass the size check below and then index before the first
    // element.
    if (n < 1)
        return {};
    const std::vector<SerialDevice> present = presentSerialDevices();
    if (static_cast<std::size_t>(n) > present.size())
        return {};
    const SerialDevice &d = present[static_cast<std::size_t>(n - 1)];
    return d.byId.isEmpty() ? d.path : d.byId;
}

QString serialDeviceShortName(const QString &path)
{
    QString node = path;
    if (path.startsWith(QLatin1String("/dev/serial/"))) {
        const QString target = QFileInfo(path).canonicalFilePath();
        // A link whose target is gone resolves to an empty path; the link itself is then shown,
        // without "/dev/".
        if (!target.isEmpty())
            node = target;
    }
    if (node.startsWith(QLatin1String("/dev/")))
        return node.mid(5);
    return node;
}

} // namespace orvo::platform
