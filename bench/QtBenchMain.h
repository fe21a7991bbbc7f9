#pragma once
// The main of the benchmarks that run Qt code: the benchmarks, then the
// application object they made, ended before Qt's own statics go.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

inline int RunQtBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete QCoreApplication::instance();
    return 0;
}
