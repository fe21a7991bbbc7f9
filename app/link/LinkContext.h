#pragma once
// What the link takes from the rest of the program: the main window's serial
// control, the port setting, the model of the current base unit, and the
// clock and message pump of its polling waits.
#include <cstdint>
#include <functional>

namespace orvo {
class SerialComm;
}

namespace LinkContext {

// The main window's serial control (frmMain.ocxComm); nullptr without one.
orvo::SerialComm *MainSerialControl() noexcept;

// The setting "Serial Port", 1 to 4.
std::int16_t SerialPortSetting() noexcept;

// The model code of the current base unit: 48, 96, or 0 when none. The
// shell installs its source; an empty function gives 0.
std::int32_t CurrentBaseModel() noexcept;
void SetCurrentBaseModelSource(std::function<std::int32_t()> source);

// Milliseconds of a monotonic clock.
std::int64_t TickCount() noexcept;
// One pass of a polling wait: lets the window messages run.
void YieldToMessages() noexcept;

// The rest of a polling pass: sleeps on the control until more than `have`
// bytes are waiting, the deadline (a TickCount) or a short slice has come,
// so the messages still run every few milliseconds and an answer is taken
// the moment it is there.
void WaitForInput(orvo::SerialComm &comm, std::int32_t have, std::int64_t deadline);
// Sleeps until the deadline or a short slice has come.
void SleepUntil(std::int64_t deadline) noexcept;

// Polls the control, letting the messages run on every pass, until a read
// yields a first byte that ends accepts, or timeOutMs have passed; last is
// the first byte of the last read (the rest of a read is dropped). True when
// a byte ended the wait. The control's errors pass to the caller.
bool PollFirstByte(orvo::SerialComm &comm, std::int32_t timeOutMs, std::uint8_t &last, bool (*ends)(std::uint8_t));

} // namespace LinkContext
