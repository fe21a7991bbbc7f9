#pragma once
// Arms and disarms the engine's and driver's kill-at-write seam: the
// process kills itself just before its n-th write from here on (0: never).
#include <cstdlib>
#include <string>

namespace orvo::test {

inline void armKillAtWrite(long n)
{
    ::setenv("KARST_KILL_AT_WRITE", std::to_string(n).c_str(), 1);
    ::setenv("KARST_WRITES_DONE", "0", 1);
}

inline void disarmKillAtWrite()
{
    ::unsetenv("KARST_KILL_AT_WRITE");
    ::unsetenv("KARST_WRITES_DONE");
}

} // namespace orvo::test
