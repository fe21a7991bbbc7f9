#pragma once
// A power cut simulated from a child's sync trace (KARST_SYNC_TRACE): at a
// cut, each file holds what its last sync before the cut made durable, and
// a file never synced is not there. Removals and renames before the cut
// stand. The child notes its own steps in the trace ("M n").
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../database/DbFixture.h"
#include "karstx/core/records/KarstWriteHook.h"

namespace powercut {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<unsigned char>>; // by name in the folder

struct Event {
    char kind = 0;     // S sync, D folder sync, U removal, R rename, M step of the child, W writes done
    std::string path;  // S, U, R (from), D
    std::string copy;  // S: the file's copy in the trace folder
    std::string to;    // R
    long step = 0;     // M; W: the writes done before the sync that follows
    std::vector<std::string> names; // D: the folder's files
};

inline std::vector<Event> readTrace(const fs::path &traceDir)
{
    std::vector<Event> events;
    std::ifstream in(traceDir / "trace");
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2)
            continue;
        Event e;
        e.kind = line[0];
        std::string rest = line.substr(2);
        if (e.kind == 'S') {
            std::size_t cut = rest.find(' ');
            e.copy = (traceDir / rest.substr(0, cut)).string();
            e.path = rest.substr(cut + 1);
        } else if (e.kind == 'R') {
            std::size_t cut = rest.find('\t');
            e.path = rest.substr(0, cut);
            e.to = rest.substr(cut + 1);
        } else if (e.kind == 'M' || e.kind == 'W') {
            e.step = std::atol(rest.c_str());
        } else if (e.kind == 'D') {
            std::size_t cut = rest.find('\t');
            e.path = rest.substr(0, cut);
            while (cut != std::string::npos) {
                std::size_t next = rest.find('\t', cut + 1);
                e.names.push_back(rest.substr(cut + 1, next == std::string::npos ? next : next - cut - 1));
                cut = next;
            }
        } else {
            e.path = rest;
        }
        events.push_back(e);
    }
    return events;
}

// The folder's files after the first cut events of the trace, from the
// files it held when the child started. A folder sync makes the files it
// lists last, empty unless synced themselves.
inline Files filesAt(const Files &start, const std::vector<Event> &events, std::size_t cut, const fs::path &folder)
{
    Files files = start;
    const std::string root = fs::weakly_canonical(folder).string() + "/";
    auto inFolder = [&](const std::string &path, std::string &name) {
        if (path.rfind(root, 0) != 0 || path.find('/', root.size()) != std::string::npos)
            return false;
        name = path.substr(root.size());
        return true;
    };
    for (std::size_t i = 0; i < cut && i < events.size(); ++i) {
        const Event &e = events[i];
        std::string name, to;
        if (e.kind == 'S' && inFolder(e.path, name))
            files[name] = dbfixture::fileBytes(e.copy);
        else if (e.kind == 'U' && inFolder(e.path, name))
            files.erase(name);
        else if (e.kind == 'D' && fs::weakly_canonical(e.path).string() + "/" == root)
            for (const std::string &file : e.names)
                files.emplace(file, std::vector<unsigned char>()); // made, never synced: empty
        else if (e.kind == 'R' && inFolder(e.path, name) && inFolder(e.to, to) && files.count(name)) {
            files[to] = files[name];
            files.erase(name);
        }
    }
    return files;
}

inline Files readFolder(const fs::path &folder)
{
    Files files;
    for (auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = dbfixture::fileBytes(e.path().string());
    return files;
}

inline void writeFolder(const fs::path &folder, const Files &files)
{
    for (auto &e : fs::directory_iterator(folder))
        fs::remove_all(e.path());
    for (auto &[name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// Notes a step of the child in its trace.
inline void noteStep(long step)
{
    if (karstx::writehook::detail::tracing())
        karstx::writehook::detail::note("M " + std::to_string(step));
}

// Runs body in a child whose syncs are traced into traceDir (emptied
// first); returns the child's wait status.
inline int runTraced(const fs::path &traceDir, const std::function<int()> &body)
{
    fs::remove_all(traceDir);
    fs::create_directories(traceDir);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KARST_SYNC_TRACE", traceDir.c_str(), 1);
        ::setenv("KARST_SYNCS_DONE", "0", 1);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Syncs (of files and folders) the trace holds between two steps' marks.
inline long syncsBetween(const std::vector<Event> &events, long fromStep, long toStep)
{
    long n = 0;
    bool inside = false;
    for (const Event &e : events) {
        if (e.kind == 'M') {
            if (e.step == fromStep)
                inside = true;
            if (e.step == toStep)
                inside = false;
        } else if (inside && (e.kind == 'S' || e.kind == 'D')) {
            ++n;
        }
    }
    return n;
}

} // namespace powercut
