// The two RS-232 system ports, their router ports and the dual tuner.
#include "app/foundation/CByteArray.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/SystemSettingsText.h"

namespace orvo::sarvel {

namespace {

// A port's own block: baud, data bits, stop bits, parity, input marker.
constexpr std::int32_t kComPort = 108;
// Both own blocks take five bytes in the same order, 108 to 112 and 115 to 119, which lets one
// reader and one writer serve both ports.
constexpr std::int32_t kExpandedPort = 115;
constexpr std::int32_t kComMarker = kComPort + 4;
constexpr std::int32_t kExpandedMarker = kExpandedPort + 4;
// The router byte, the default router port, then per router port r the
// blocks of baud, parity, data bits, stop bits and input flag at base + r,
// base + 8 + r, ... (base the default router port's byte).
constexpr std::int32_t kComRouterUse = 120;
// The layout leaves no gap: with r from 1 to 8 the com port's router blocks fill 122 to 161, right
// up to this byte, and the expanded port's fill 164 to 203, right up to the tuner outputs.
constexpr std::int32_t kExpandedRouterUse = 162;
constexpr std::int32_t kComRouter = 121;
constexpr std::int32_t kExpandedRouter = 163;
constexpr std::int32_t kTunerOutput1 = 204;
constexpr std::int32_t kTunerOutput2 = 205;

// Input markers of a port.
constexpr std::int32_t kInputOff = 0;
constexpr std::int32_t kInputOn = 1;
// Shares the marker byte with the on and off values, so a port is either the tuner's or an
// ordinary one, and writing one state wipes out the other.
constexpr std::int32_t kDualTuner = 2;
// Router ports are stored from 0, so 0 is taken by port 1 and "none" needs a value outside 0 to 7.
constexpr std::int32_t kNoRouterPort = 255;

// Truth value handed to callers in ProcessInput; the records themselves hold 1, and the setters
// accept any nonzero value.
constexpr std::int32_t kTrue = -1;

// In these three helpers every port number other than 0 selects the expanded port.
std::int32_t routerBase(std::int32_t port) { return port == 0 ? kComRouter : kExpandedRouter; }
std::int32_t routerUse(std::int32_t port) { return port == 0 ? kComRouterUse : kExpandedRouterUse; }
std::int32_t markerOf(std::int32_t port) { return port == 0 ? kComMarker : kExpandedMarker; }
bool validRouterPort(std::int32_t r) { return r >= 1 && r <= 8; }

// The dual tuner's fixed line: 19200 baud, 8 data bits, 1 stop bit, no
// parity.
constexpr Rs232PortSettings kTunerLine{6, 3, 0, 2, kTrue};

} // namespace

bool CSarvelSystemSettings::IsPortUsingDualTuner(std::int32_t port) const
{
    StepLog log = bare("IsPortUsingDualTuner");
    return log.value(false, [&] {
        bool enabled = false;
        const std::int32_t carrier = m_GetDualTunerPort(enabled);
        // Both conditions are needed: m_GetDualTunerPort also answers 0 when no port carries the
        // tuner, which would otherwise look like port 0.
        return enabled && carrier == port;
    });
}

bool CSarvelSystemSettings::DualTunerEnabled() const
{
    StepLog log = bare("DualTunerEnabled");
    return log.value(false, [&] {
        bool enabled = false;
        m_GetDualTunerPort(enabled);
        return enabled;
    });
}

void CSarvelSystemSettings::DisabledDualTuner()
{
    StepLog log = bare("DisabledDualTuner");
    // Both markers go to "on", whichever port had the tuner, so both ports process input
    // afterwards. The tuner's baud rate and other line settings stay in the port's block.
    for (std::int32_t marker : {kComMarker, kExpandedMarker})
        putBoth(log, marker, kInputOn);
    saveBoth(log);
}

void CSarvelSystemSettings::EnabledDualTuner(std::int32_t port)
{
    // Refused before the other port is worked out as 1 - port, which is only meaningful for 0 and
    // 1.
    if (port != 0 && port != 1)
        return;
    StepLog log = bare("EnabledDualTuner");
    const std::int32_t own = markerOf(port);
    const std::int32_t other = markerOf(1 - port);
    // The tuner uses the port directly, so the router is switched off first. This call and the
    // next each save on their own; the markers written after them are stored by the final
    // saveBoth.
    log.step([&] { SetUsesExpandedPort(port, false); });
    log.step([&] { m_SetDualTunerPortSettings(port); });
    // Must come after the line settings, because writing those sets this same marker to kInputOn
    // and would undo kDualTuner.
    putBoth(log, own, kDualTuner);
    // Takes the tuner away from the other port. If it moved from port 0 to port 1 with byte 112
    // still at 2, m_GetDualTunerPort would go on answering 0, since it checks that marker first.
    log.step([&] { put(2, other, kInputOn); });
    log.step([&] { put(1, other, kInputOn); });
    saveBoth(log);
}

std::int32_t CSarvelSystemSettings::DualTunerPort() const
{
    StepLog log = bare("DualTunerPort");
    return log.value(0, [&] {
        bool enabled = false;
        // The flag is dropped here, so a 0 means either port 0 or no tuner at all;
        // DualTunerEnabled tells the two apart.
        return m_GetDualTunerPort(enabled);
    });
}

std::int32_t CSarvelSystemSettings::DualTunerOrvoInput(std::int32_t output) const
{
    StepLog log = bare("DualTunerOrvoInput");
    return log.value(0, [&]() -> std::int32_t {
        if (output == 1)
            return byteAt(1, kTunerOutput1);
        if (output == 2)
            return byteAt(1, kTunerOutput2);
        return 0;
    });
}

void CSarvelSystemSettings::SetDualTunerOrvoInput(std::int32_t output, std::int32_t source)
{
    // The value is a byte: one that does not fit is refused to the caller
    // before anything is written.
    if (source < 0 || source > 255)
        orvo::raise(orvo::err::Overflow);
    StepLog log = bare("DualTunerOrvoInput");
    // An output other than 1 or 2 writes nothing, though the records are still saved.
    if (output == 1 || output == 2)
        putBoth(log, output == 1 ? kTunerOutput1 : kTunerOutput2, source);
    saveBoth(log);
}

Rs232PortSettings CSarvelSystemSettings::Rs232Settings(std::int32_t port) const
{
    StepLog log("OrvoTovrin.CSarvelSystemSettings", "RS232Settings");
    return log.value(Rs232PortSettings{}, [&] { return port == 0 ? m_GetPortASettings() : m_GetPortBSettings(); });
}

Rs232PortSettings CSarvelSystemSettings::RouterRs232Settings(std::int32_t port, std::int32_t routerPort) const
{
    StepLog log = bare("RouterRs232Settings");
    return log.value(Rs232PortSettings{}, [&] {
        Rs232PortSettings s;
        if (!validRouterPort(routerPort))
            return s;
        // Port 1 with router port 3 gives 163 + 3 = 166 for the baud rate, then 174 parity, 182
        // data bits, 190 stop bits and 198 for the input flag.
        const std::int32_t at = routerBase(port) + routerPort;
        s.BaudRate = byteAt(1, at);
        s.Parity = byteAt(1, at + 8);
        s.DataBits = byteAt(1, at + 16);
        s.StopBits = byteAt(1, at + 24);
        s.ProcessInput = byteAt(1, at + 32) == 1 ? kTrue : 0;
        return s;
    });
}

void CSarvelSystemSettings::SetRouterRs232Settings(std::int32_t port, std::int32_t routerPort,
                                                   const Rs232PortSettings &s)
{
    if (!validRouterPort(routerPort))
        return;
    StepLog log = bare("RouterRs232Settings");
    const std::int32_t at = routerBase(port) + routerPort;
    for (std::int32_t n : {1, 2}) {
        log.step([&] { put(n, at, s.BaudRate); });
        log.step([&] { put(n, at + 8, s.Parity); });
        log.step([&] { put(n, at + 16, s.DataBits); });
        log.step([&] { put(n, at + 24, s.StopBits); });
    }
    // Any nonzero value is folded to 1, because RouterRs232Settings takes exactly 1 as true and
    // the -1 used by callers is not a byte value.
    putBoth(log, at + 32, s.ProcessInput != 0 ? 1 : 0);
    saveBoth(log);
}

bool CSarvelSystemSettings::UsesExpandedPort(std::int32_t port) const
{
    StepLog log = bare("UsesExpandedPort");
    return log.value(false, [&] { return byteAt(1, routerUse(port)) != 0; });
}

void CSarvelSystemSettings::SetUsesExpandedPort(std::int32_t port, bool uses)
{
    StepLog log = bare("UsesExpandedPort");
    putBoth(log, routerUse(port), uses ? 1 : 0);
    saveBoth(log);
}

std::int32_t CSarvelSystemSettings::DefaultRouterPort(std::int32_t port) const
{
    StepLog log = bare("DefaultRouterPort");
    return log.value(0, [&] {
        // Stored 0 to 7 become 1 to 8; the stored 255 becomes 256, fails the range check and is
        // returned as 0, meaning none.
        const std::int32_t r = byteAt(1, routerBase(port)) + 1;
        return validRouterPort(r) ? r : 0;
    });
}

void CSarvelSystemSettings::SetDefaultRouterPort(std::int32_t port, std::int32_t routerPort)
{
    if (routerPort < 0 || routerPort > 8)
        return;
    StepLog log = bare("DefaultRouterPort");
    // The reverse of the reader: 8 is stored as 7, and 0 as 255.
    putBoth(log, routerBase(port), routerPort == 0 ? kNoRouterPort : routerPort - 1);
    saveBoth(log);
}

void CSarvelSystemSettings::SetRs232Settings(std::int32_t port, const Rs232PortSettings &settings)
{
    StepLog log("OrvoTovrin.CSarvelSystemSettings", "RS232Settings");
    // Unlike Rs232Settings, which reads the expanded port for any number but 0, this writes
    // nothing for a port other than 0 and 1.
    if (port == 0)
        m_SetPortASettings(log, settings);
    else if (port == 1)
        m_SetPortBSettings(log, settings);
    saveBoth(log);
}

namespace {

// Reads a port's own block of record 1.
template <typename ByteOf>
Rs232PortSettings readPort(ByteOf byteOf, std::int32_t at)
{
    Rs232PortSettings s;
    s.BaudRate = byteOf(at);
    // The order differs from the router blocks: here parity comes last, there it follows the baud
    // rate.
    s.DataBits = byteOf(at + 1);
    s.StopBits = byteOf(at + 2);
    s.Parity = byteOf(at + 3);
    // A port carrying the dual tuner has marker 2 and therefore reads as not processing input.
    s.ProcessInput = byteOf(at + 4) == kInputOn ? kTrue : 0;
    return s;
}

} // namespace

Rs232PortSettings CSarvelSystemSettings::m_GetPortASettings() const
{
    // The reader is a free function and cannot call the member byteAt itself, so it gets a lambda
    // that also fixes the record to 1.
    return readPort([this](std::int32_t at) { return byteAt(1, at); }, kComPort);
}

Rs232PortSettings CSarvelSystemSettings::m_GetPortBSettings() const
{
    return readPort([this](std::int32_t at) { return byteAt(1, at); }, kExpandedPort);
}

void CSarvelSystemSettings::m_SetPortASettings(StepLog &log, const Rs232PortSettings &s)
{
    writePort(log, kComPort, s);
}

void CSarvelSystemSettings::m_SetPortBSettings(StepLog &log, const Rs232PortSettings &s)
{
    writePort(log, kExpandedPort, s);
}

void CSarvelSystemSettings::writePort(StepLog &log, std::int32_t at, const Rs232PortSettings &s)
{
    for (std::int32_t n : {1, 2}) {
        log.step([&] { put(n, at, s.BaudRate); });
        log.step([&] { put(n, at + 1, s.DataBits); });
        log.step([&] { put(n, at + 2, s.StopBits); });
        log.step([&] { put(n, at + 3, s.Parity); });
    }
    // The marker is replaced whatever it held, so writing ordinary settings to the tuner's port
    // ends the tuner's use of it.
    putBoth(log, at + 4, s.ProcessInput != 0 ? kInputOn : kInputOff);
}

std::int32_t CSarvelSystemSettings::m_GetDualTunerPort(bool &enabled) const
{
    // The com port is looked at first.
    enabled = true;
    if (byteAt(1, kComMarker) == kDualTuner)
        return 0;
    if (byteAt(1, kExpandedMarker) == kDualTuner)
        return 1;
    // Reached only when neither marker is 2; the 0 returned next is then a filler that callers
    // must judge by the flag.
    enabled = false;
    return 0;
}

// Goes through the public setter, so the line is written to both records and saved at once, with
// the marker left at "on" for EnabledDualTuner to replace.
void CSarvelSystemSettings::m_SetDualTunerPortSettings(std::int32_t port) { SetRs232Settings(port, kTunerLine); }

} // namespace orvo::sarvel
