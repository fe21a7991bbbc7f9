#include "app/link/LinkContext.h"

#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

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
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Give the other threads of the machine their turn; the next pass
        // still comes at once.
        QThread::yieldCurrentThread();
    } catch (...) {
    }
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
    }
}

} // namespace LinkContext
