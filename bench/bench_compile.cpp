// Compile and memory count of a full four-zone project: every zone with a
// keypad of four pages of sixteen keys, both tiers of every key holding
// commands, Pirro keys on every zone. Targets: compile at most 100 ms,
// memory count at most 10 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "TempDir.h"
#include "app/compiler/CLunetMemCalc.h"
#include "app/compiler/kvDownLoad.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/com/Registry.h"

using namespace orvo::model;
using orvo::compiler::CLunetMemCalc;
using orvo::compiler::kvDownLoad;

namespace {

OrvoCommandData ir(int n, bool toggled)
{
    OrvoCommandData d;
    d.Name = QStringLiteral("Cmd %1").arg(n);
    d.Brand = QStringLiteral("Brand");
    d.Component = QStringLiteral("Comp");
    for (int i = 0; i < 24; ++i)
        d.CodeBytes.push_back(static_cast<std::uint8_t>(n * 7 + i));
    d.CodeLen = static_cast<std::int32_t>(d.CodeBytes.size());
    if (toggled) {
        d.ToggleBytes = {static_cast<std::uint8_t>(n), 1, 2, 3};
        d.ToggleLen = 4;
    }
    d.CommandType = 1;
    return d;
}

void place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d)
{
    auto c = std::make_shared<KvCommand>();
    if (c->CreateLunetCommand(d))
        m->AddCommand(c, 0);
}

struct Project {
    TempDir dir;
    bool ok = false;
    Project()
    {
        ::setenv("ORVO_COM_REGISTRY", dir.file("com-registry").c_str(), 1);
        ::setenv("ORVO_HOME", dir.file("home").c_str(), 1);
        QDir().mkpath(QString::fromStdString(dir.file("home")));
        if (orvo::com::registerServer(std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so") != orvo::com::S_OK)
            return;
        InstallProjectData();
        CLunetMemCalc::Install();
        if (!MProjectFile::InitializeFileObjects())
            return;
        if (MDBase::CreateProject(QString::fromStdString(dir.file("full.pjd")), 48) != 0)
            return;
        auto &p = orvo::model::Project();
        if (p.ReadData() != 0)
            return;
        int n = 0;
        for (int z = 1; z <= 4; ++z) {
            auto zone = p.ZoneObj(z) ? p.ZoneObj(z) : p.CreateZone(z);
            auto kp = zone->Keypad(1) ? zone->Keypad(1) : zone->CreateKeypad(1);
            for (int s = 1; s <= 4; ++s) {
                auto page = kp->CreatePage(s);
                for (int k = 1; k <= 16; ++k) {
                    auto key = page->CreateGTL(k);
                    auto t1 = key->CreateTier1Macro();
                    place(t1, ir(++n, k % 4 == 0));
                    place(t1, ir(++n, false));
                    place(key->CreateTier2Macro(), ir(++n, false));
                }
            }
            for (int e = 1; e <= 16; ++e) {
                auto pirro = zone->CreatePirro(e);
                pirro->SetCommandCode(static_cast<std::uint8_t>(e));
                place(pirro->CreateMacro(), ir(++n, false));
            }
        }
        MDBase::SetCalculateProjectSize(true);
        MProjectFile::EnableTimer(false);
        ok = true;
    }
    ~Project()
    {
        MDBase::CloseDB();
        MDBase::SetCalculateProjectSize(false);
        MProjectFile::FreeFileObjects();
    }
};

Project &project()
{
    static int argc = 1;
    static char name[] = "bench_compile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Project p;
    return p;
}

template <class F>
double averageMs(F &&f, int runs)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void BM_LunetCompile(benchmark::State &state)
{
    if (!project().ok) {
        state.SkipWithError("project not built");
        return;
    }
    std::int32_t bytes = 0;
    for (auto _ : state) {
        kvDownLoad dl;
        bytes = dl.PrepareMacroEngine(true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["table_bytes"] = bytes;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_LunetCompile)->Unit(benchmark::kMillisecond);

void BM_LunetMemoryCount(benchmark::State &state)
{
    if (!project().ok) {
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

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (project().ok) {
        const double compile = averageMs([] { kvDownLoad().PrepareMacroEngine(true); }, 10);
        const double countMs = averageMs(
            [] {
                MProjectFile::EnableTimer(false);
                MProjectFile::LunetMemCalcObj()->CountMemory();
            },
            50);
        std::printf("four-zone compile: %.2f ms (target <= 100 ms) %s\n", compile, compile <= 100 ? "ok" : "OVER");
        std::printf("four-zone memory count: %.2f ms (target <= 10 ms) %s\n", countMs, countMs <= 10 ? "ok" : "OVER");
    }
    benchmark::Shutdown();
    return 0;
}
