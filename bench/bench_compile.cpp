// Compile and memory count of the full project of either model
// (FullProjects.h). Targets: the four-zone compile, its dump files written
// over the last compile's, at most 5 ms; the eight-zone compile at most
// 100 ms; the memory count at most 10 ms, per model.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchLoad.h"
#include "FullProjects.h"
#include "TempDir.h"
#include "app/compiler/CLunetMemCalc.h"
#include "app/compiler/CTesselXFerTables.h"
#include "app/compiler/kvDownLoad.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/com/Registry.h"

using namespace orvo::model;
using fullprojects::FillLunet;
using fullprojects::FillSarvel;
using orvo::compiler::CLunetMemCalc;
using orvo::compiler::CTesselXFerTables;
using orvo::compiler::kvDownLoad;

namespace {

// One project file per model; the one asked for is open.
struct Project {
    // Declared first, so it is destroyed after the other members; it holds the registry, the home
    // folder and both project files.
    TempDir dir;
    // Set only by the constructor's last step and cleared by finish(); while it is false, use()
    // refuses and finish() does nothing.
    bool ready = false;
    // The model number of the last build tried, 48 or 96 here; 0 until the first use().
    int open = 0;
    // Whether that build succeeded, kept so that a repeated use() of the same model answers at
    // once, a failure included.
    bool ok = false;
    // The environment is set before any engine call, so that the run keeps to the temporary
    // folder. An early return leaves ready false, and the benchmarks then report "project not
    // built".
    Project()
    {
        ::setenv("ORVO_COM_REGISTRY", dir.file("com-registry").c_str(), 1);
        ::setenv("ORVO_HOME", dir.file("home").c_str(), 1);
        QDir().mkpath(QString::fromStdString(dir.file("home")));
        if (orvo::com::registerServer(std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so") != orvo::com::S_OK)
            return;
        InstallProjectData();
        CLunetMemCalc::Install();
        ready = MProjectFile::InitializeFileObjects();
    }
    // Makes the given model's project the open one. Asking for 48, 48, 96 builds at the first and
    // third calls only; going back to 48 later builds that project anew.
    bool use(int model)
    {
        if (!ready)
            return false;
        if (open == model)
            return ok;
        if (open != 0) {
            MDBase::CloseDB();
            // The full qualification is needed: inside this struct plain Project names the struct
            // itself, not the model's accessor function.
            orvo::model::Project().Clear();
        }
        // Recorded before the build, so that a failed one is not tried again at each call, and the
        // next switch still closes what it left.
        open = model;
        ok = build(model);
        return ok;
    }
    bool build(int model)
    {
        if (MDBase::CreateProject(QString::fromStdString(dir.file(model == 48 ? "full.pjd" : "full8.pjd")), model) != 0)
            return false;
        auto &p = orvo::model::Project();
        if (p.ReadData() != 0)
            return false;
        if (model == 96)
            FillSarvel();
        else
            FillLunet();
        MDBase::SetCalculateProjectSize(true);
        MProjectFile::EnableTimer(false);
        return true;
    }
    // Called by main: at the program's exit the engine's own statics made
    // after this object are gone already.
    void finish()
    {
        if (!ready)
            return;
        // Cleared first: a second finish() does nothing, and a later use() returns false instead
        // of reaching freed objects.
        ready = false;
        MDBase::CloseDB();
        MDBase::SetCalculateProjectSize(false);
        MProjectFile::FreeFileObjects();
    }
};

// Built on first use. QCoreApplication keeps a reference to argc and the argv pointer, so these
// are statics that outlive it; app comes before p because the project's constructor already runs
// Qt and engine code.
Project &project()
{
    static int argc = 1;
    static char name[] = "bench_compile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Project p;
    return p;
}

// The median of runs single timings, in ms.
template <class F>
double medianMs(F &&f, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        // The clock is read before push_back runs, so growth of the vector is not timed.
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    // The upper middle for an even count: 21 runs take index 10, the true middle, while 50 take
    // index 25, the 26th smallest. The number of runs must be at least 1.
    return t[t.size() / 2];
}

// The project is built before the loop, so the building is not in the measured time.
void BM_LunetCompile(benchmark::State &state)
{
    if (!project().use(48)) {
        state.SkipWithError("project not built");
        return;
    }
    std::int32_t bytes = 0;
    for (auto _ : state) {
        // A fresh object each time, so its construction and destruction are timed with the
        // compile.
        kvDownLoad dl;
        bytes = dl.PrepareMacroEngine(true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["table_bytes"] = bytes;
    // Shown beside the measured time for comparison; going over it does not fail the benchmark.
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_LunetCompile)->Unit(benchmark::kMillisecond);

void BM_LunetMemoryCount(benchmark::State &state)
{
    if (!project().use(48)) {
        state.SkipWithError("project not built");
        return;
    }
    std::int32_t bytes = 0;
    for (auto _ : state) {
        MProjectFile::EnableTimer(false);
        bytes = MProjectFile::LunetMemCalcObj()->CountMemory();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["counted_bytes"] = bytes;
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_LunetMemoryCount)->Unit(benchmark::kMillisecond);

// One whole eight-zone compile, shared by the benchmark and main's median. The length is read
// while the tables still exist; their destruction falls within the caller's timing.
std::int32_t sarvelCompile()
{
    CTesselXFerTables tables;
    tables.CreateXferTables();
    return tables.XferTblList(true)->DataLen();
}

void BM_SarvelCompile(benchmark::State &state)
{
    // After the four-zone benchmarks this call closes their project and builds the other, still
    // outside the timed loop.
    if (!project().use(96)) {
        state.SkipWithError("project not built");
        return;
    }
    std::int32_t bytes = 0;
    for (auto _ : state) {
        bytes = sarvelCompile();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["table_bytes"] = bytes;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_SarvelCompile)->Unit(benchmark::kMillisecond);

void BM_SarvelMemoryEstimate(benchmark::State &state)
{
    if (!project().use(96)) {
        state.SkipWithError("project not built");
        return;
    }
    std::int32_t bytes = 0;
    for (auto _ : state) {
        MProjectFile::EnableTimer(false);
        bytes = MProjectFile::SarvelMemCalcObj()->CountMemory();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["estimated_bytes"] = bytes;
    state.counters["target_ms"] = 10;
}
BENCHMARK(BM_SarvelMemoryEstimate)->Unit(benchmark::kMillisecond);

} // namespace

// Measures twice: first through the benchmark library, then as medians of single runs printed
// against their targets. A figure over its target prints OVER but leaves the exit status 0, and a
// project that cannot be built drops its lines.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto report = [](const char *what, double ms, double target) {
        std::printf("%s: median %.2f ms (target <= %.0f ms) %s, load average %.1f\n", what, ms, target,
                    ms <= target ? "ok" : "OVER", loadAverage());
    };
    // When the eight-zone benchmarks ran last, this builds the four-zone project again, before any
    // timing starts.
    if (project().use(48)) {
        // Its dump files are there from the runs before, as after a user's
        // first compile.
        report("four-zone compile, dump files included", medianMs([] { kvDownLoad().PrepareMacroEngine(true); }, 21), 5);
        report("four-zone memory count", medianMs(
                                             [] {
                                                 MProjectFile::EnableTimer(false);
                                                 MProjectFile::LunetMemCalcObj()->CountMemory();
                                             },
                                             50),
               10);
    }
    if (project().use(96)) {
        report("eight-zone compile", medianMs([] { sarvelCompile(); }, 10), 100);
        report("eight-zone memory estimate", medianMs(
                                                 [] {
                                                     MProjectFile::EnableTimer(false);
                                                     MProjectFile::SarvelMemCalcObj()->CountMemory();
                                                 },
                                                 50),
               10);
    }
    // Has to follow the last measurement, since use() returns false from here on.
    project().finish();
    benchmark::Shutdown();
    return 0;
}
