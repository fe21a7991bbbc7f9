#include <QApplication>
#include <gtest/gtest.h>

#include "platform/ui/Fonts.h"
#include "platform/ui/LocaleFormats.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Whether a thread of Qt's global pool is still there.
bool pooledThreadLeft()
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)")
            return true;
    }
    return false;
}

// The raster painter fills on the global pool's threads. Destroying the
// application stops them, but their QThread::wait() returns before each
// thread's own exit lets go of its thread data; a thread held up on a loaded
// machine until QtCore is unloaded keeps that data for good, and the leak
// check at exit fails the test. So the process waits for them to be gone.
void awaitPooledThreadsEnd()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pooledThreadLeft() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char **argv)
{
    // CTest lists the tests by running the program without the test
    // environment: never ask for a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        orvo::platform::keepCNumberFormat();
        orvo::platform::installFonts();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    awaitPooledThreadsEnd();
    return result;
}
