// The shell's start-up and project opening, offscreen. Targets: start to
// the main window shown at most 300 ms; opening the larger default project
// to a loaded model at most 100 ms.
#include <benchmark/benchmark.h>

#include "QtBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>

#include "TempDir.h"
#include "app/foundation/modVarnet.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/DefaultProjects.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/frmMain.h"
#include "app/shell/modInitialize.h"
#include "app/store/MDBase.h"
#include "platform/com/Registry.h"
#include "platform/ui/ScriptedDialogs.h"

using namespace orvo::shell;

namespace {

// Holds what both benchmarks share: a temporary home, and the environment variables that point the
// program at it. The constructor sets the variables before it registers the engine, and ok records
// only whether that registration succeeded, so a benchmark has to test it before it does anything
// else.
struct Setting {
    TempDir dir;
    QString home = QString::fromStdString(dir.file("home"));
    bool ok = false;
    Setting()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("ORVO_COM_REGISTRY", dir.file("com-registry").c_str(), 1);
        ::setenv("ORVO_HOME", home.toLocal8Bit().constData(), 1);
        ::setenv("ORVO_INSTANCE", "bench-shell", 1);
        QDir().mkpath(home + QStringLiteral("/Icons"));
        ok = orvo::com::registerServer(std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so") == orvo::com::S_OK;
    }
};

// Builds the shared state on the first call and returns the same object afterwards. The statics
// are initialised in the order written, and that order matters: s sets QT_QPA_PLATFORM before
// QApplication reads it, and the application exists before the program parts are installed.
Setting &setting()
{
    static Setting s;
    // QApplication keeps references to argc and argv for its whole life, so they are static too.
    static int argc = 1;
    static char name[] = "bench_shell";
    static char *argv[] = {name, nullptr};
    // Ended by main, as the program's own: one destroyed after main returns
    // finds Qt's own statics gone.
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    static bool once = [] {
        modVarnet::SetSettingsFile(s.home + QStringLiteral("/settings.ini"));
        InstallProgramParts();
        modInitialize::SetSplashHooks({}, {});
        return true;
    }();
    (void)once;
    return s;
}

// Takes the window down so that the next start begins without one. Objects queued with deleteLater
// are destroyed here at once, without waiting for an event loop, so they do not carry over into
// the next iteration.
void closeMainWindow()
{
    delete frmMain::Instance();
    modInitialize::StopListening();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_StartToMainWindowShown(benchmark::State &state)
{
    if (!setting().ok) {
        state.SkipWithError("engine not registered");
        return;
    }
    orvo::ui::ScriptedDialogs quiet;
    for (auto _ : state) {
        if (!modInitialize::Main({QStringLiteral("TovrinOrvo")}) || !frmMain::Instance()->isVisible()) {
            state.SkipWithError("the main window did not show");
            break;
        }
        // Only the start and the visibility test are timed; the teardown is not.
        state.PauseTiming();
        closeMainWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMainWindowShown)->Unit(benchmark::kMillisecond);

void BM_OpenLargerDefaultProject(benchmark::State &state)
{
    if (!setting().ok) {
        state.SkipWithError("engine not registered");
        return;
    }
    orvo::ui::ScriptedDialogs quiet;
    // Compares the two images by byte size; equal sizes choose 96.
    const std::int32_t model = DefaultProjectImage(48).size() > DefaultProjectImage(96).size() ? 48 : 96;
    const QString at = setting().home + QStringLiteral("/larger.pjd");
    if (!WriteDefaultProject(at, model)) {
        state.SkipWithError("default project not written");
        return;
    }
    // The window is loaded before the loop, so its construction is not part of the opening time.
    frmMain &w = frmMain::Load();
    IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
    for (auto _ : state) {
        env->OpenProject(at);
        if (!env->IsFileOpen()) {
            state.SkipWithError("project did not open");
            break;
        }
        // The close is left out of the time, yet it has to happen here so that each pass opens
        // from a closed state.
        state.PauseTiming();
        env->ProjectCloseNotify();
        state.ResumeTiming();
    }
    state.counters["zones"] = 0;
    // One more opening, outside the timing, lets the zone count be read from the loaded model; a
    // count of 0 would show that nothing was loaded.
    env->OpenProject(at);
    state.counters["zones"] = static_cast<double>(orvo::model::Project().ZoneList().Count());
    env->ProjectCloseNotify();
    delete &w;
}
BENCHMARK(BM_OpenLargerDefaultProject)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunQtBenchmarks(argc, argv); }
