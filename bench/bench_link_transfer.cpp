// The whole table transfer of each model against the simulated unit pacing
// every byte of both directions at 9600 baud, as the transfer wizards run it
// once the tables are built: four-zone, the default project's tables, the
// configuration record and the CRC check; eight-zone, the richest project
// the benchmarks build (FullProjects.h): the zipped project stored, the
// tables, the configuration record and the CRC check. Prints the wall time
// against the time the bytes take on the line plus the stated waits of both
// sides (target: at most 1.05 times), and the compile and zip beside it.
//   bench_link_transfer [48|96]   one model only
#include "BenchLoad.h"
#include "FullProjects.h"
#include "LinkBench.h"

#include "app/compiler/CLunetMemCalc.h"
#include "app/compiler/CTesselXFerTables.h"
#include "app/compiler/CXferOrvoTableList.h"
#include "app/compiler/kvDownLoad.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/link/CPrjRecovery.h"
#include "app/shell/DefaultProjects.h"
#include "app/store/CProjectZip.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/com/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using orvo::compiler::CTesselXFerTables;
using orvo::compiler::kvDownLoad;

void append(ByteArray &to, const ByteArray &b) { to.insert(to.end(), b.begin(), b.end()); }

// The project file closed and opened again around the zip, as the project
// file object does.
class ZipHost : public IProjectZipHost {
public:
    QString OpenProjectPath() override { return MDBase::IsFileOpen() ? MDBase::DBName() : QString(); }
    void CloseProject() override { MDBase::CloseDB(); }
    void OpenProject(const QString &path) override
    {
        if (MDBase::OpenProject(path) != 0)
            throw orvo::RuntimeError(75);
    }
    void ProjectLost() override {}
};

// The four-zone default project: compile, tables, configuration, check.
int fourZone(const QString &folder)
{
    LinkBench bench(48);
    if (!bench.Ready())
        return 1;
    const QString path = folder + "/Default4.pjd";
    if (!orvo::shell::WriteDefaultProject(path, 48) || MDBase::OpenProject(path) != 0 ||
        orvo::model::Project().ReadData() != 0) {
        std::fprintf(stderr, "four-zone default project not opened\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    CDownloadMacro send(&bench.comm);
    CLunetCRCVerify check(&bench.comm);
    kvDownLoad compiler;
    if (compiler.PrepareMacroEngine(true) <= 0) {
        std::fprintf(stderr, "four-zone compile gave no tables\n");
        return 1;
    }
    check.SetMacroEngine(send.SetLunetTables(compiler));
    check.SetCommands(compiler.CommandsTbl());
    const double compileMs = t.nsecsElapsed() / 1e6;

    t.restart();
    bool matched = false;
    QObject::connect(&check, &CLunetCRCVerify::Finished, [&](bool ok) { matched = ok; });
    const bool sent = send.StartDownLoad();
    if (sent)
        check.VerifyData();
    const double wall = t.nsecsElapsed() / 1e9;
    MDBase::CloseDB();
    orvo::model::Project().Clear();
    std::printf("four-zone default project: compile %.1f ms\n", compileMs);
    return bench.Report("four-zone transfer", sent && matched, wall, bench.unit.Handshakes() * 0.020);
}

// The richest eight-zone project: zip and store, tables, configuration,
// check.
int eightZone(const QString &folder)
{
    LinkBench bench(96);
    if (!bench.Ready())
        return 1;
    const QString path = folder + "/Full8.pjd";
    if (MDBase::CreateProject(path, 96) != 0 || orvo::model::Project().ReadData() != 0) {
        std::fprintf(stderr, "eight-zone project not made\n");
        return 1;
    }
    fullprojects::FillSarvel();
    // The unit's system settings, as the settings windows keep them.
    if (auto rec = orvo::model::Project().SystemDataList().SystemData(1)) {
        ByteArray settings(96);
        for (std::size_t i = 0; i < settings.size(); ++i)
            settings[i] = static_cast<std::uint8_t>(40 + i * 7);
        rec->Clear();
        rec->AddBytes(settings);
        orvo::model::Project().SystemDataList().Save(1);
    }
    MProjectFile::EnableTimer(false);
    // The unit's CRC covers its macro-engine tables in this order.
    const std::vector<std::uint8_t> engineOrder{77, 65, 66, 67, 74, 75, 76, 70, 71, 68, 69, 73};
    bench.unit.SetEngineCrcOrder(engineOrder);

    QElapsedTimer t;
    t.start();
    CTesselXFerTables tables;
    if (!tables.CreateXferTables()) {
        std::fprintf(stderr, "eight-zone compile failed\n");
        return 1;
    }
    const auto list = tables.XferTblList(true);
    ByteArray engine, commands;
    for (std::uint8_t type : engineOrder)
        if (const auto tbl = list->Item(type))
            append(engine, tbl->XferTblData());
    if (const auto tbl = list->Item(72))
        commands = tbl->XferTblData();
    const double compileMs = t.nsecsElapsed() / 1e6;
    std::printf("eight-zone tables (type: bytes):");
    for (const auto &tbl : list->NewEnum())
        std::printf(" %d: %d", tbl->XferTblType, tbl->XferTblLen());
    std::printf(", record %d\n", list->XferConfigData() ? list->XferConfigData()->XferTblLen() : -1);
    if (std::getenv("BENCH_TABLES_ONLY"))
        return 0;

    ZipHost host;
    CProjectZip::SetProjectHost(&host);
    CPrjRecovery store(&bench.comm);
    t.restart();
    const bool zipped = store.ZipProject();
    const double zipMs = t.nsecsElapsed() / 1e6;

    CDownloadMacro send(&bench.comm);
    CLunetCRCVerify check(&bench.comm);
    check.SetMacroEngine(engine);
    check.SetCommands(commands);
    check.SetProjectDataBlock1(store.ZippedData(1));
    check.SetProjectDataBlock2(store.ZippedData(2));
    bool matched = false;
    QObject::connect(&check, &CLunetCRCVerify::Finished, [&](bool ok) { matched = ok; });
    const auto failed = [](const char *what) {
        return [what](std::int32_t code) { std::printf("%s failed with code %d\n", what, code); };
    };
    QObject::connect(&store, &CPrjRecovery::Error, failed("store"));
    QObject::connect(&send, &CDownloadMacro::Error, failed("tables"));
    QObject::connect(&check, &CLunetCRCVerify::Error, failed("check"));
    t.restart();
    // The richest project zips beyond the unit's two blocks, which the
    // wizard refuses before it sends anything; the tables and the check
    // still go then, with no project copy.
    if (!zipped)
        std::printf("eight-zone full project: its zip does not fit the unit's two blocks of %d bytes; the tables "
                    "and the check go without the project copy\n",
                    CPrjRecovery::kBlockBytes);
    const bool sent = (!zipped || store.DownLoadPrjRecovery()) && send.StartSarvelDownload(list.get());
    if (sent)
        check.VerifyData();
    const double wall = t.nsecsElapsed() / 1e9;
    CProjectZip::SetProjectHost(nullptr);
    MDBase::CloseDB();
    orvo::model::Project().Clear();
    std::printf("eight-zone full project: compile %.1f ms, zip %.1f ms (%d bytes)\n", compileMs, zipMs,
                store.DataLen());
    return bench.Report("eight-zone transfer", sent && matched, wall, bench.unit.Handshakes() * 0.020);
}

} // namespace

int main(int argc, char **argv)
{
    LinkBench::RaisePriority();
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    QCoreApplication app(argc, argv);
    const QString scratch = QDir::tempPath() + QStringLiteral("/bench_link_transfer-%1").arg(::getpid());
    QDir().mkpath(scratch);
    ::setenv("ORVO_COM_REGISTRY", QFile::encodeName(scratch + "/com-registry").constData(), 1);
    if (orvo::com::registerServer(std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so") != orvo::com::S_OK) {
        std::fprintf(stderr, "engine not registered\n");
        return 1;
    }
    orvo::model::InstallProjectData();
    orvo::compiler::CLunetMemCalc::Install();
    if (!MProjectFile::InitializeFileObjects()) {
        std::fprintf(stderr, "file objects not made\n");
        return 1;
    }
    std::printf("load average %.1f at the start\n", loadAverage());
    int rc = 0;
    if (only == 0 || only == 48)
        rc = std::max(rc, fourZone(scratch));
    if (only == 0 || only == 96)
        rc = std::max(rc, eightZone(scratch));
    std::printf("load average %.1f at the end\n", loadAverage());
    MDBase::CloseDB();
    MProjectFile::FreeFileObjects();
    QDir(scratch).removeRecursively();
    return rc;
}
