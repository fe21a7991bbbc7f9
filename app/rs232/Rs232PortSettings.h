#pragma once
// The serial line settings of one RS-232 port, as the port settings panel,
// the PC test, the RS-232 library's holder and the eight-zone system
// settings carry them: four list indexes and the process-input flag, copied
// whole.
#include <cstdint>

namespace orvo::rs232 {

struct Rs232PortSettings {
    // 0..9 for 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200.
    std::int32_t BaudRate = 0;
    // 0..3 for 5, 6, 7, 8 data bits.
    std::int32_t DataBits = 0;
    // 0..2 for 1, 1.5, 2 stop bits.
    std::int32_t StopBits = 0;
    // 0 even, 1 odd, 2 none.
    std::int32_t Parity = 0;
    // -1 (true) when input on the port is processed, else 0; any non-zero
    // value written counts as true.
    std::int32_t ProcessInput = 0;

    friend bool operator==(const Rs232PortSettings &, const Rs232PortSettings &) = default;
};

// The holder the RS-232 library hands settings around in; a new one holds
// all zeros.
class CRs232Settings {
public:
    Rs232PortSettings Settings() const { return m_Settings; }
    void SetSettings(const Rs232PortSettings &settings) { m_Settings = settings; }

private:
    Rs232PortSettings m_Settings;
};

} // namespace orvo::rs232

// The eight-zone settings name the record in their own namespace.
namespace orvo::sarvel {
using rs232::CRs232Settings;
using rs232::Rs232PortSettings;
} // namespace orvo::sarvel
