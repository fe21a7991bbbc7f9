#pragma once
// Test seam for crash tests: with KARST_KILL_AT_WRITE=n in the environment
// a process kills itself just before its n-th write to a file of the engine
// or of the driver. The two libraries count together: the running count is
// kept in the environment (KARST_WRITES_DONE). Unarmed, a write costs one
// test of a flag that is read from the environment once per process (and
// again in a forked child).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace karstx::writehook {

namespace detail {
inline int &armedState()
{
    static int state = -1; // -1 unknown, 0 off, 1 armed
    return state;
}
inline void forgetState() { armedState() = -1; }
} // namespace detail

inline void beforeFileWrite()
{
    int &state = detail::armedState();
    if (state == 0)
        return;
    if (state < 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &detail::forgetState) == 0;
        (void)registered;
        state = std::getenv("KARST_KILL_AT_WRITE") ? 1 : 0;
        if (!state)
            return;
    }
    const long killAt = std::strtol(std::getenv("KARST_KILL_AT_WRITE") ? std::getenv("KARST_KILL_AT_WRITE") : "0",
                                    nullptr, 10);
    const char *doneText = std::getenv("KARST_WRITES_DONE");
    const long done = (doneText ? std::strtol(doneText, nullptr, 10) : 0) + 1;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", done);
    ::setenv("KARST_WRITES_DONE", text, 1);
    if (killAt > 0 && done >= killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace karstx::writehook
