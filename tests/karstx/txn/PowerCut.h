#pragma once
// A power cut simulated from a child's sync trace (KARST_SYNC_TRACE): at a
// cut, each file holds what its last sync before the cut made durable, and
// a file never synced is not there. Removals and renames before the cut
// stand. The child notes its own steps in the trace ("M n"), and may note
// its files as they are between syncs ("C copy path"): the kernel writes
// such dirty pages back in any order, so a cut may also keep any subset of
// the 4 KB pages written since a file's last sync (partialDisk).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../database/DbFixture.h"
#include "records/KarstWriteHook.h"

namespace powercut {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<unsigned char>>; // by name in the folder

struct Event {
    char kind = 0;     // S sync, D folder sync, U removal, R rename, M step of the child, W writes done,
                       // C a file as it is now, not synced
    std::string path;  // S, C, U, R (from), D
    std::string copy;  // S, C: the file's copy in the trace folder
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
        if (e.kind == 'S' || e.kind == 'C') {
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

// The trace's file copies, each read once however many cuts need it.
class Copies {
public:
    const std::vector<unsigned char> &operator()(const std::string &copy)
    {
        auto it = read_.find(copy);
        if (it == read_.end())
            it = read_.emplace(copy, dbfixture::fileBytes(copy)).first;
        return it->second;
    }

private:
    std::map<std::string, std::vector<unsigned char>> read_;
};

// The folder's files after the first cut events of the trace, from the
// files it held when the child started. A folder sync makes the files it
// lists last, empty unless synced themselves. With unsynced, what a cut
// with every write back on the disk would keep: the newest copy of each
// file, synced or not.
inline Files filesAt(Copies &copies, const Files &start, const std::vector<Event> &events, std::size_t cut,
                     const fs::path &folder, bool unsynced = false)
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
        if ((e.kind == 'S' || (unsynced && e.kind == 'C')) && inFolder(e.path, name))
            files[name] = copies(e.copy);
        else if (e.kind == 'U' && inFolder(e.path, name))
            files.erase(name);
        else if (!unsynced && e.kind == 'D' && fs::weakly_canonical(e.path).string() + "/" == root)
            for (const std::string &file : e.names)
                files.emplace(file, std::vector<unsigned char>()); // made, never synced: empty
        else if (e.kind == 'R' && inFolder(e.path, name) && inFolder(e.to, to) && files.count(name)) {
            files[to] = files[name];
            files.erase(name);
        }
    }
    return files;
}

// A disk after a cut with partial write-back: each durable file with each
// 4 KB page that differs from its current content taken from either at
// random. A file grows to the end of the last newer page taken beyond its
// durable length (pages between read as zeros); a shorter current file may
// have been cut to its length or not. Files not durable stay absent.
inline Files partialDisk(const Files &durable, const Files &current, std::mt19937 &random)
{
    constexpr std::size_t kPage = 4096;
    Files out = durable;
    std::bernoulli_distribution take(0.5);
    for (auto &[name, old] : out) {
        auto it = current.find(name);
        if (it == current.end() || it->second == old)
            continue;
        const std::vector<unsigned char> &now = it->second;
        std::vector<unsigned char> disk = old;
        const std::size_t pages = (std::max(old.size(), now.size()) + kPage - 1) / kPage;
        for (std::size_t p = 0; p < pages; ++p) {
            const std::size_t from = p * kPage;
            const std::size_t nowEnd = std::min(now.size(), from + kPage), oldEnd = std::min(old.size(), from + kPage);
            if (from >= now.size())
                break;
            const bool differs = nowEnd - from != (oldEnd > from ? oldEnd - from : 0) ||
                                 !std::equal(now.begin() + long(from), now.begin() + long(nowEnd), old.begin() + long(from));
            if (!differs || !take(random))
                continue;
            if (disk.size() < nowEnd)
                disk.resize(nowEnd, 0);
            std::copy(now.begin() + long(from), now.begin() + long(nowEnd), disk.begin() + long(from));
        }
        if (now.size() < disk.size() && take(random))
            disk.resize(now.size());
        old = std::move(disk);
    }
    return out;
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

// Notes each file of the folder as it is now, unsynced, in the trace.
inline void noteCurrent(const fs::path &folder)
{
    if (!karstx::writehook::detail::tracing())
        return;
    static long copies = 0;
    const fs::path traceDir = karstx::writehook::detail::traceFolder();
    for (auto &e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        const std::string copy = "c" + std::to_string(++copies);
        std::error_code failed;
        fs::copy_file(e.path(), traceDir / copy, fs::copy_options::overwrite_existing, failed);
        if (!failed)
            karstx::writehook::detail::note("C " + copy + " " + fs::weakly_canonical(e.path()).string());
    }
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

// A test of Base that runs its steps in a traced child: the built file's
// bytes and the trace folder, with no kill or trace armed from outside.
template <class Base>
class TracedTest : public Base {
protected:
    std::vector<unsigned char> pristine;
    TempDir traces;

    void SetUp() override
    {
        Base::SetUp();
        ::unsetenv("KARST_KILL_AT_WRITE");
        ::unsetenv("KARST_SYNC_TRACE");
    }
    // Opens a cut's disk as the application does; false (and reported) when
    // it does not open.
    bool openCut(const std::string &what)
    {
        const std::int32_t rc = this->open(this->project, dbfixture::kAppOpen, &this->hdb);
        EXPECT_EQ(rc, 0) << what;
        if (rc != 0)
            this->hdb = 0;
        return rc == 0;
    }
    // Whether now is the state after some step since the last durable one,
    // up to the one that was running.
    template <class State>
    static bool afterAStep(const State &now, const std::vector<State> &states, std::size_t durable,
                           std::size_t finished)
    {
        for (std::size_t k = durable; k <= std::min(finished + 1, states.size() - 1); ++k)
            if (now == states[k])
                return true;
        return false;
    }
};

// In the traced child: an instance and the database as the application opens it.
inline bool openAsApplication(const std::u16string &project, std::int32_t &hinst, std::int32_t &hdb)
{
    std::int32_t inst = 0, h = 0;
    if (karstx::CreateInstance(&inst) != 0 ||
        karstx::ops::OpenDb(inst, project.c_str(), dbfixture::kAppOpen, u"Orvo", u"", u"", nullptr, &h) != 0)
        return false;
    hinst = inst;
    hdb = h;
    return true;
}

// The failures the running test has reported so far.
inline int failuresSoFar()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// The disks of one cut point with partial write-back, written into folder
// in turn: the synced files alone when nothing was written since, else
// samples of them (fixed seeds) with some of the pages written since.
// check(what) opens and checks each; answers how many failed.
template <class Check>
int checkPartialDisks(Copies &copies, const Files &start, const std::vector<Event> &events, std::size_t cut,
                      std::size_t finished, const fs::path &folder, int samples, Check check)
{
    const Files synced = filesAt(copies, start, events, cut, folder);
    const Files current = filesAt(copies, start, events, cut, folder, true);
    int failed = 0;
    for (int sample = 0; sample < (synced == current ? 1 : samples); ++sample) {
        std::mt19937 random(std::uint32_t(cut * 7919 + std::size_t(sample)));
        const std::string what = "cut after trace event " + std::to_string(cut) + ", sample " +
                                 std::to_string(sample) + " (step " + std::to_string(finished) + " done)";
        writeFolder(folder, partialDisk(synced, current, random));
        failed += !check(what);
    }
    return failed;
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
