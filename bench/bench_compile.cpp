// Compile and memory count of a full project of either model.
// Four-zone: every zone with a keypad of four pages of sixteen keys, both
// tiers of every key holding commands, Pirro keys on every zone.
// Eight-zone: 16 zones, each with all four keypads of eight pages of twenty
// keys filled (and their tier-2 keys), Pirro keys, RS232 inputs and the
// sense zone, the keys running 500 distinct macros.
// Targets: compile at most 100 ms, memory count at most 10 ms, per model.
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
using orvo::compiler::CLunetMemCalc;
using orvo::compiler::CTesselXFerTables;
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

void place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d, bool sarvel = false)
{
    auto c = std::make_shared<KvCommand>();
    if (sarvel ? c->CreateSarvelCommand(d) : c->CreateLunetCommand(d))
        m->AddCommand(c, 0);
}

std::shared_ptr<kvZone> zoneOf(int z)
{
    auto &p = orvo::model::Project();
    return p.ZoneObj(z) ? p.ZoneObj(z) : p.CreateZone(z);
}

// The eight-zone content: 500 distinct macros spread over every key.
void fillSarvel()
{
    auto &p = orvo::model::Project();
    std::vector<std::shared_ptr<kvMacro>> macros;
    int n = 0;
    for (int i = 0; i < 500; ++i) {
        auto m = NewMacroRow();
        place(m, ir(i % 200, i % 5 == 0), true);
        place(m, ir(200 + i / 3, false), true);
        macros.push_back(m);
    }
    for (int z = 1; z <= 16; ++z) {
        auto zone = zoneOf(z);
        for (int k = 1; k <= 4; ++k) {
            auto kp = zone->Keypad(k) ? zone->Keypad(k) : zone->CreateKeypad(k);
            for (int s = 1; s <= 8; ++s) {
                auto page = kp->Page(s) ? kp->Page(s) : kp->CreatePage(s);
                for (int key = 1; key <= 20; ++key) {
                    page->CreateGTL(key)->SetTier1Macro(macros[static_cast<std::size_t>(n++ % 500)]);
                    if (key % 4 == 0)
                        page->CreateGTL(32 + key)->SetTier1Macro(macros[static_cast<std::size_t>(n++ % 500)]);
                }
            }
        }
        for (int e = 1; e <= 16; ++e) {
            auto pirro = zone->CreatePirro(e);
            pirro->SetCommandCode(static_cast<std::uint8_t>(e));
            pirro->SetMacro(macros[static_cast<std::size_t>(n++ % 500)]);
        }
    }
    for (int id = 1; id <= 32; ++id)
        p.RS232List().CreateRS232(id)->SetMacro(macros[static_cast<std::size_t>(n++ % 500)]);
    auto sense = zoneOf(255)->CreateKeypad(1);
    for (int s = 1; s <= 4; ++s) {
        auto page = sense->CreatePage(s);
        for (int key = 1; key <= 8; ++key) {
            auto g = page->CreateGTL(key);
            place(g->CreateTier1Macro(), ir(700 + 10 * s + key, false), true);
            place(g->CreateTier2Macro(), ir(800 + 10 * s + key, false), true);
        }
    }
}

// One project file per model; the one asked for is open.
struct Project {
    TempDir dir;
    bool ready = false;
    int open = 0;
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
        ready = MProjectFile::InitializeFileObjects();
    }
    bool use(int model)
    {
        if (!ready)
            return false;
        if (open == model)
            return ok;
        if (open != 0) {
            MDBase::CloseDB();
            orvo::model::Project().Clear();
        }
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
            fillSarvel();
        else
            fillLunet();
        MDBase::SetCalculateProjectSize(true);
        MProjectFile::EnableTimer(false);
        return true;
    }
    static void fillLunet()
    {
        int n = 0;
        for (int z = 1; z <= 4; ++z) {
            auto zone = zoneOf(z);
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
    if (!project().use(48)) {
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

std::int32_t sarvelCompile()
{
    CTesselXFerTables tables;
    tables.CreateXferTables();
    return tables.XferTblList(true)->DataLen();
}

void BM_SarvelCompile(benchmark::State &state)
{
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

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto report = [](const char *what, double ms, double target) {
        std::printf("%s: %.2f ms (target <= %.0f ms) %s\n", what, ms, target, ms <= target ? "ok" : "OVER");
    };
    if (project().use(48)) {
        report("four-zone compile", averageMs([] { kvDownLoad().PrepareMacroEngine(true); }, 10), 100);
        report("four-zone memory count", averageMs(
                                             [] {
                                                 MProjectFile::EnableTimer(false);
                                                 MProjectFile::LunetMemCalcObj()->CountMemory();
                                             },
                                             50),
               10);
    }
    if (project().use(96)) {
        report("eight-zone compile", averageMs([] { sarvelCompile(); }, 10), 100);
        report("eight-zone memory estimate", averageMs(
                                                 [] {
                                                     MProjectFile::EnableTimer(false);
                                                     MProjectFile::SarvelMemCalcObj()->CountMemory();
                                                 },
                                                 50),
               10);
    }
    benchmark::Shutdown();
    return 0;
}
