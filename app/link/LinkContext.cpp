#include "app/link/LinkContext.h"

#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <thread>

namespace LinkContext {

namespace {
std::function<std::int32_t()> &modelSource()
{
    static std::function<std::int32_t()> f;
    return f;
}
} // namespace

orvo::SerialComm *MainSerialControl() noexcept
{
    IMainWindowServices *s = modGeneral::MainWindowServices();
    return s ? &s->ocxComm() : nullptr;
}

std::int16_t SerialPortSetting() noexcept
{
    const int p = ProgramSettings::Instance().SerialPort;
    return static_cast<std::int16_t>(p < 1 ? 1 : p > 4 ? 4 : p);
}

std::int32_t CurrentBaseModel() noexcept
{
    try {
        return modelSource() ? modelSource()() : 0;
    } catch (...) {
        return 0;
    }
}

void SetCurrentBaseModelSource(std::function<std::int32_t()> source) { modelSource() = std::move(source); }

std::int64_t TickCount() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void YieldToMessages() noexcept
{
    try {
        // No yield of the processor besides: the waits sleep on the port
        // between passes, and a yield on a busy machine hands the processor
        // away for a whole time slice just when an answer has come.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    } catch (...) {
    }
}

namespace {
// The longest a wait goes without letting the messages run.
constexpr std::int64_t kSliceMs = 10;

std::int32_t sliceUntil(std::int64_t deadline)
{
    // One past the deadline: the waits end once the tick count is above it.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(deadline + 1 - TickCount(), 0, kSliceMs));
}
} // namespace

void WaitForInput(orvo::SerialComm &comm, std::int32_t have, std::int64_t deadline)
{
    comm.WaitForMoreInput(have, sliceUntil(deadline));
}

void SleepUntil(std::int64_t deadline) noexcept
{
    if (const std::int32_t ms = sliceUntil(deadline - 1); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool PollFirstByte(orvo::SerialComm &comm, std::int32_t timeOutMs, std::uint8_t &last, bool (*ends)(std::uint8_t))
{
    const std::int64_t start = TickCount();
    for (;;) {
        YieldToMessages();
        if (comm.InBufferCount() > 0) {
            const QByteArray got = comm.Input();
            if (!got.isEmpty()) {
                last = static_cast<std::uint8_t>(got[0]);
                if (ends(last))
                    return true;
            }
        }
        if (TickCount() > start + timeOutMs)
            return false;
        WaitForInput(comm, 0, start + timeOutMs);
    }
}

} // namespace LinkContext
