// What the user waits for, each run a whole process of the program
// (bin/TovrinOrvo, offscreen, a fresh data root):
//  - start to the main window's first frame, with no project and with the
//    largest project of either model (FullProjects.h) on the command line:
//    the difference is the opening, to a loaded model and the shown editor;
//  - exit: from the main window gone to the process's end, and from
//    File > Exit to the process's end, without and with that project open:
//    the difference is the project's close with its clean-up and compaction.
//    File > Exit closes the project and then the main window, which closes
//    it again; each close waits 0.35 s for the windows it unloads, also when
//    no project is open (those waits are the program's own rule);
//  - Save As of the largest project (close, copy, open the copy).
// Targets: start 300 ms, opening 200 ms, close 200 ms besides its waits,
// exit once the main window is gone 300 ms, Save As 1 s. Medians of
// --runs N runs (7 unless given), with the load average before and after.
// --keep DIR keeps a copy of the two projects there (for profiling);
// --platform NAME runs the program on that Qt platform instead of offscreen
// (xcb under xvfb-run, say, for a real window system's first frame).
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchLoad.h"
#include "FullProjects.h"
#include "TempDir.h"
#include "app/compiler/CLunetMemCalc.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/com/Registry.h"

namespace {

double nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Builds the largest project of a model through the model, in a child of
// its own so that the program's globals stay untouched here.
bool buildProject(const std::string &path, int model, const std::string &scratch)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ORVO_COM_REGISTRY", (scratch + "/com-registry").c_str(), 1);
        ::setenv("ORVO_HOME", scratch.c_str(), 1);
        int argc = 1;
        char name[] = "bench_user_waits";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        QDir().mkpath(QString::fromStdString(scratch));
        if (orvo::com::registerServer(std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so") != orvo::com::S_OK)
            ::_exit(2);
        orvo::model::InstallProjectData();
        orvo::compiler::CLunetMemCalc::Install();
        if (!MProjectFile::InitializeFileObjects() || MDBase::CreateProject(QString::fromStdString(path), model) != 0 ||
            orvo::model::Project().ReadData() != 0)
            ::_exit(3);
        if (model == 96)
            fullprojects::FillSarvel();
        else
            fullprojects::FillLunet();
        MDBase::CloseDB();
        MProjectFile::FreeFileObjects();
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Run {
    bool ok = false;
    double shown = 0, saveAs = 0, exit = 0, gone = 0; // ms
};

// One whole run of the program; its marks come back through a file.
std::string g_platform = "offscreen";

Run runProgram(const std::string &home, const std::string &project, const std::string &saveAs)
{
    const std::string marks = home + "/marks";
    std::remove(marks.c_str());
    const std::string program = std::string(ORVO_BIN_DIR) + "/TovrinOrvo";
    const double t0 = nowMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", g_platform.c_str(), 1);
        ::setenv("ORVO_HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        ::setenv("ORVO_COM_REGISTRY", (home + "/com-registry").c_str(), 1);
        ::setenv("ORVO_INSTANCE", "bench-user-waits", 1);
        ::setenv("ORVO_BENCH_MARKS", marks.c_str(), 1);
        ::setenv("ORVO_BENCH_EXIT", "1", 1);
        if (!saveAs.empty())
            ::setenv("ORVO_BENCH_SAVE_AS", saveAs.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        if (!project.empty())
            argv.push_back(const_cast<char *>(project.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Run r;
    if (pid < 0)
        return r;
    int status = 0;
    const double limit = t0 + 60000;
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && nowMs() < limit)
        ::usleep(200);
    const double end = nowMs();
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return r;
    }
    std::map<std::string, double> at;
    if (FILE *f = std::fopen(marks.c_str(), "r")) {
        char what[32];
        long long ns = 0;
        while (std::fscanf(f, "%31s %lld", what, &ns) == 2)
            at[what] = double(ns) / 1e6;
        std::fclose(f);
    }
    if (!WIFEXITED(status) || !at.count("shown") || !at.count("closing") || !at.count("hidden"))
        return r;
    r.ok = true;
    r.shown = at["shown"] - t0;
    r.exit = end - at["closing"];
    r.gone = end - at["hidden"];
    if (at.count("saving") && at.count("saved"))
        r.saveAs = at["saved"] - at["saving"];
    return r;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, double ms, double target)
{
    std::printf("  %-52s %9.1f ms  (target <= %.0f ms) %s\n", what, ms, target, ms >= 0 && ms <= target ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 7;
    std::string keep;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = argv[i + 1];
        if (std::strcmp(argv[i], "--platform") == 0)
            g_platform = argv[i + 1];
    }
    TempDir dir;
    const std::string projects = dir.file("projects");
    QDir().mkpath(QString::fromStdString(projects));
    const std::string four = projects + "/Largest Lunet.pjd", eight = projects + "/Largest Sarvel.pjd";
    if (!buildProject(four, 48, dir.file("build")) || !buildProject(eight, 96, dir.file("build"))) {
        std::printf("the projects could not be built\n");
        return 1;
    }
    std::printf("largest projects: four-zone %lld bytes, eight-zone %lld bytes\n",
                static_cast<long long>(std::filesystem::file_size(four)),
                static_cast<long long>(std::filesystem::file_size(eight)));
    if (!keep.empty()) {
        std::filesystem::create_directories(keep);
        for (const std::string &p : {four, eight})
            std::filesystem::copy_file(p, keep + "/" + std::filesystem::path(p).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    const double loadBefore = loadAverage();

    struct Series {
        const char *name;
        std::string project;
        bool saveAs;
        std::vector<double> shown, exit, gone, save;
    } series[] = {{"no project", "", false, {}, {}, {}, {}},
                  {"four-zone", four, false, {}, {}, {}, {}},
                  {"eight-zone", eight, false, {}, {}, {}, {}},
                  {"four-zone save as", four, true, {}, {}, {}, {}},
                  {"eight-zone save as", eight, true, {}, {}, {}, {}}};
    int failed = 0;
    // The series take turns, so a change of load falls on all of them alike.
    for (int i = 0; i < runs + 1; ++i) {
        for (Series &s : series) {
            // A fresh data root each run: the settings file and folders made
            // anew, as at a user's first start.
            const std::string home = dir.file("home-" + std::to_string(i) + "-" + std::to_string(&s - series));
            QDir().mkpath(QString::fromStdString(home + "/Icons"));
            std::string project = s.project;
            if (!project.empty()) {
                project = home + "/" + std::filesystem::path(s.project).filename().string();
                std::filesystem::copy_file(s.project, project);
            }
            const Run r = runProgram(home, project, s.saveAs ? home + "/Saved As.pjd" : std::string());
            if (!r.ok || (s.saveAs && !std::filesystem::exists(home + "/Saved As.pjd"))) {
                ++failed;
                continue;
            }
            if (i == 0)
                continue; // the first run of each warms the disk cache
            s.shown.push_back(r.shown);
            s.exit.push_back(r.exit);
            s.gone.push_back(r.gone);
            if (s.saveAs)
                s.save.push_back(r.saveAs);
        }
    }
    const double loadAfter = loadAverage();
    std::printf("medians of %d whole-process runs each on the %s platform (load average %.1f before, %.1f after, %ld "
                "processors)\n",
                runs, g_platform.c_str(), loadBefore, loadAfter, ::sysconf(_SC_NPROCESSORS_ONLN));
    const double start = median(series[0].shown), exitEmpty = median(series[0].exit);
    report("start to the main window's first frame", start, 300);
    report("exit, the main window gone to the process's end", median(series[0].gone), 300);
    std::printf("  %-52s %9.1f ms  (two waits of 350 ms in)\n", "exit without a project, File > Exit to the end", exitEmpty);
    for (int m = 1; m <= 2; ++m) {
        const Series &s = series[m];
        const std::string open = std::string(s.name) + ": start with the project to first frame";
        std::printf("  %-52s %9.1f ms\n", open.c_str(), median(s.shown));
        const std::string opening = std::string(s.name) + ": opening (the difference)";
        report(opening.c_str(), median(s.shown) - start, 200);
        const std::string exitWith = std::string(s.name) + ": exit with the project open";
        std::printf("  %-52s %9.1f ms\n", exitWith.c_str(), median(s.exit));
        const std::string closing = std::string(s.name) + ": close (the difference, besides the waits)";
        report(closing.c_str(), median(s.exit) - exitEmpty, 200);
        const std::string save = std::string(s.name) + ": Save As";
        report(save.c_str(), median(series[m + 2].save), 1000);
    }
    if (failed)
        std::printf("  %d runs failed\n", failed);
    return failed ? 1 : 0;
}
