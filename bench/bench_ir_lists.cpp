// The IR files and lists whose work grows with what the user brings in: a
// CCF of many devices named alike, a converted file of many commands merged
// into a brand's component file (overwriting and adding), a brand added to a
// long unsorted brand list, a new component seeded from a long component
// list. Each runs at several sizes; the time per item ("per_item") stays
// about level as the size grows fourfold, where a quadratic or cubic search
// made it grow with the size.
#include <benchmark/benchmark.h>

#include "QtBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

#include "CcfBuilder.h"
#include "IrFixtures.h"
#include "TempDir.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/CComponentCommands.h"
#include "app/ir/palettes/CnvImport.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/ScriptedDialogs.h"

namespace {

using namespace modVarnet;

struct Home {
    TempDir dir;
    QString root = QString::fromStdString(dir.file("home"));
    orvo::ui::ScriptedDialogs dialogs;
    Home()
    {
        ::setenv("ORVO_HOME", root.toLocal8Bit().constData(), 1);
        for (const char *sub : {"Varnet", "Pallets", "Ccf", "Icons"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        ShellValues::FillPaths(root, root);
        SetSettingsFile(root + QStringLiteral("/settings.ini"));
    }
};

Home &home()
{
    static int argc = 1;
    static char name[] = "bench_ir_lists";
    static char *argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    static Home h;
    h.dialogs.messages.clear();
    return h;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void perItem(benchmark::State &state)
{
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// n devices all named TV: the files TV.cnv, TV_.cnv, ... as far as the
// folder takes such names.
void BM_CcfDevicesNamedAlike(benchmark::State &state)
{
    Home &h = home();
    irtest::CcfBuilder c;
    const std::int64_t code = c.irList(irtest::kRc5Pronto);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        c.device("TV", {code});
    const QString ccf = h.root + QStringLiteral("/alike.ccf");
    writeFile(ccf, QByteArray(reinterpret_cast<const char *>(c.b.data()), static_cast<qsizetype>(c.b.size())));
    g_CcfFolderName = QStringLiteral("alike");
    const QString out = ShellValues::CcfPath + QStringLiteral("/alike");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
        if (!modCCF::ConvertCCF(ccf)) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    perItem(state);
}
BENCHMARK(BM_CcfDevicesNamedAlike)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A converted file of n commands, every other one named PLAY, merged into a
// component file that holds n / 2 commands of the component already.
void BM_MergeConvertedFile(benchmark::State &state)
{
    Home &h = home();
    const auto n = static_cast<int>(state.range(0));
    const bool overwrite = state.range(1) != 0;
    std::vector<PaletteRecord> cnv;
    std::vector<BCIRecord> held;
    for (int i = 0; i < n; ++i) {
        const QString name = i % 2 ? QStringLiteral("C%1").arg(i) : QStringLiteral("PLAY");
        cnv.push_back(irtest::pal(name, irtest::code30(static_cast<std::uint8_t>(i)), QString(), QStringLiteral("VCR")));
        if (i % 2)
            held.push_back(irtest::bci(QStringLiteral("VCR"), QStringLiteral("C%1").arg(i * 2), irtest::code30(1)));
    }
    QDir().mkpath(ShellValues::CcfPath + QStringLiteral("/den"));
    const QString path = ShellValues::CcfPath + QStringLiteral("/den/many.cnv");
    WritePaletteFile(path, irtest::counted(cnv));
    const QString bci = ComponentFileName(QStringLiteral("SONY"));
    for (auto _ : state) {
        state.PauseTiming();
        WriteBciFile(bci, irtest::counted(held));
        state.ResumeTiming();
        MergeCnvIntoBci(path, QStringLiteral("SONY"), overwrite);
    }
    perItem(state);
    (void)h;
}
BENCHMARK(BM_MergeConvertedFile)
    ->ArgNames({"commands", "overwrite"})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Args({32000, 1})
    ->Args({2000, 0})
    ->Args({8000, 0})
    ->Args({32000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A brand added to an unsorted brand list of n lines.
void BM_AddBrandToALongList(benchmark::State &state)
{
    Home &h = home();
    QByteArray list;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        list += "BRAND " + QByteArray::number((i * 7919) % 1000003) + "\r\n";
    const QString path = ListFilePath(kBrandList);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, list);
        h.dialogs.messages.clear();
        state.ResumeTiming();
        if (!AddBrand(QStringLiteral("ZENITH"))) {
            state.SkipWithError("not added");
            break;
        }
    }
    perItem(state);
}
BENCHMARK(BM_AddBrandToALongList)->Arg(15000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A component seeded from a list of n names, all different (beyond the
// file's record limit some are left out), or all POWER.
void BM_SeedAComponent(benchmark::State &state)
{
    Home &h = home();
    const bool alike = state.range(1) != 0;
    QByteArray list = "COMPONENT=TV\r\n";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        list += alike ? QByteArray("POWER\r\n") : "CMD" + QByteArray::number(i) + "\r\n";
    writeFile(ListFilePath(kComponentList), list);
    const QString bci = ComponentFileName(QStringLiteral("SONY"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(bci);
        CComponentCommands store;
        store.ReadCommands(QStringLiteral("SONY"), QStringLiteral("TV"));
        h.dialogs.messages.clear();
        state.ResumeTiming();
        store.CommandSetupNew();
        state.PauseTiming();
        if (h.dialogs.messages.size() > 1)
            state.SkipWithError("more than one message");
        state.ResumeTiming();
    }
    perItem(state);
}
BENCHMARK(BM_SeedAComponent)
    ->ArgNames({"names", "alike"})
    ->Args({8000, 0})
    ->Args({33767, 0})
    ->Args({3000, 1})
    ->Args({12000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) { return RunQtBenchmarks(argc, argv); }
