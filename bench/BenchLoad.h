#pragma once
// The machine's load beside a benchmark's figures: timings under load are
// only comparable with the load they ran under.
#include <cstdio>

// The one-minute load average; -1 when it cannot be read.
inline double loadAverage()
{
    double l = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1)
            l = -1;
        std::fclose(f);
    }
    return l;
}
