#pragma once
// Test seams for crash tests.
// - With KARST_KILL_AT_WRITE=n in the environment a process kills itself
//   just before its n-th write to a file of the engine or of the driver. The
//   two libraries count together: the running count is kept in the
//   environment (KARST_WRITES_DONE).
// - With KARST_SYNC_TRACE=folder every sync of a file copies the file as it
//   then is into the folder and notes it, with every removal and rename, in
//   the folder's "trace" (a power cut keeps only what a sync made durable).
// - With KARST_FAIL_SYNCS set to anything but "0" every sync of the
//   driver's files fails (EIO), as on a failing disk; looked up at each
//   sync, so a test may set it between two calls. A test whose log syncer
//   runs meanwhile puts it in the environment as "0" before the syncer
//   starts and then only changes its value: adding or removing a variable
//   moves the environment under a thread that reads it.
// Unarmed, a call costs one test of a flag that is read from the
// environment once per process (and again in a forked child).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace karstx::writehook {

namespace detail {
inline int &armedState()
{
    static int state = -1; // -1 unknown, 0 off, 1 armed
    return state;
}
inline int &traceState()
{
    static int state = -1; // -1 unknown, 0 off, 1 armed
    return state;
}
inline void forgetState()
{
    armedState() = -1;
    traceState() = -1;
}
inline bool tracing()
{
    int &state = traceState();
    if (state < 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &forgetState) == 0;
        (void)registered;
        state = std::getenv("KARST_SYNC_TRACE") ? 1 : 0;
    }
    return state == 1;
}
inline std::string traceFolder()
{
    const char *folder = std::getenv("KARST_SYNC_TRACE");
    return folder ? folder : "";
}
inline void note(const std::string &line)
{
    if (traceFolder().empty())
        return;
    std::string trace = traceFolder() + "/trace";
    int fd = ::open(trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) {
    }
    ::close(fd);
}
// With the writes counted too, each sync is preceded by "W writes".
inline void noteWrites()
{
    if (const char *n = std::getenv("KARST_WRITES_DONE"))
        note("W " + std::string(n));
}
inline std::string pathOf(int fd)
{
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}
} // namespace detail

// After a file's data was synced: its copy and a line "S copy path".
inline void afterFileSync(int fd)
{
    if (!detail::tracing())
        return;
    if (detail::traceFolder().empty())
        return;
    const std::string path = detail::pathOf(fd);
    const char *doneText = std::getenv("KARST_SYNCS_DONE");
    const long done = (doneText ? std::strtol(doneText, nullptr, 10) : 0) + 1;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", done);
    ::setenv("KARST_SYNCS_DONE", text, 1);
    std::string copy = detail::traceFolder() + "/" + text;
    int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return;
    char buffer[65536];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n)
        if (::write(out, buffer, std::size_t(n)) != n)
            break;
    ::close(out);
    detail::noteWrites();
    detail::note("S " + std::string(text) + " " + path);
}
// After a folder was synced: a line "D folder" with the names of its
// files, which then last (each as its last sync left it, else empty).
inline void afterFolderSync(const char *folder)
{
    if (!detail::tracing())
        return;
    const char *doneText = std::getenv("KARST_SYNCS_DONE");
    const long done = (doneText ? std::strtol(doneText, nullptr, 10) : 0) + 1;
    ::setenv("KARST_SYNCS_DONE", std::to_string(done).c_str(), 1);
    std::string line = "D " + std::string(folder);
    if (DIR *d = ::opendir(folder)) {
        while (dirent *e = ::readdir(d))
            if (e->d_type == DT_REG)
                line += "\t" + std::string(e->d_name);
        ::closedir(d);
    }
    detail::noteWrites();
    detail::note(line);
}
inline void beforeRemove(const char *path)
{
    if (detail::tracing())
        detail::note("U " + std::string(path));
}
inline void beforeRename(const char *from, const char *to)
{
    if (detail::tracing())
        detail::note("R " + std::string(from) + "\t" + std::string(to));
}

inline bool syncFails()
{
    const char *v = std::getenv("KARST_FAIL_SYNCS");
    return v != nullptr && !(v[0] == '0' && v[1] == '\0');
}

inline void beforeFileWrite()
{
    int &state = detail::armedState();
    if (state == 0)
        return;
    if (state < 0) {
        static const bool registered = pthread_atfork(nullptr, nullptr, &detail::forgetState) == 0;
        (void)registered;
        state = std::getenv("KARST_KILL_AT_WRITE") ? 1 : 0;
        if (!state)
            return;
    }
    const long killAt = std::strtol(std::getenv("KARST_KILL_AT_WRITE") ? std::getenv("KARST_KILL_AT_WRITE") : "0",
                                    nullptr, 10);
    const char *doneText = std::getenv("KARST_WRITES_DONE");
    const long done = (doneText ? std::strtol(doneText, nullptr, 10) : 0) + 1;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", done);
    ::setenv("KARST_WRITES_DONE", text, 1);
    if (killAt > 0 && done >= killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace karstx::writehook
