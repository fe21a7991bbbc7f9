// The write-ahead log of a logged mount: each call's changes reach the
// container whole or not at all. A log cut or damaged anywhere in a group
// gives the calls before that group; replaying it again after a kill at
// any of its writes gives the same container; the syncer puts in place
// only what the log holds durably; a clean unmount leaves the changes in
// place and no log.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "KillAtWrite.h"
#include "VolumeFixture.h"
#include "karst2nt/volume/QfsLogIo.h"
#include "karst2nt/volume/QfsVolume.h"

namespace {

constexpr size_t kFileSize = 60000;
constexpr size_t kCallBytes = 40000;   // each call spans three blocks

uint64_t le(const std::vector<uint8_t> &b, size_t at, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

// The log up to the end of its last group of its header's generation: the
// file is allocated ahead of the groups, and may hold an older
// generation's past them (or before them: the header says where its
// groups start).
std::vector<uint8_t> groupsOf(const std::string &log, size_t *groups = nullptr)
{
    std::vector<uint8_t> bytes = readHost(log);
    if (bytes.size() < 32)
        return bytes;
    const uint64_t first = le(bytes, 4, 4) >= 3 ? le(bytes, 16, 8) : 0;
    size_t at = first ? size_t(first) : 32;
    while (at + 32 <= bytes.size() && le(bytes, at, 4) == 0x47574651u && le(bytes, at + 16, 8) == le(bytes, 8, 8) &&
           le(bytes, at + 8, 8) <= bytes.size() - at - 32) {
        at += 24 + size_t(le(bytes, at + 8, 8)) + 8;
        if (groups)
            ++*groups;
    }
    bytes.resize(at);
    return bytes;
}

std::vector<uint8_t> afterCalls(int calls)
{
    std::vector<uint8_t> v(kFileSize, 1);
    for (int c = 1; c <= calls; ++c) {
        const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
        std::copy(p.begin(), p.end(), v.begin() + (c % 2) * 1000);
    }
    return v;
}

// A logged mount names its log's generation in the container's mark block
// (bytes 32 to 71, read by nothing else) before the log holds a group: a
// container as it was before the calls carries that name, and only there
// may the mount have written in place.
constexpr size_t kTieAt = 32, kTieBytes = 40;
std::vector<uint8_t> untied(std::vector<uint8_t> bytes)
{
    std::fill_n(bytes.begin() + long(kTieAt), kTieBytes, 0x80);
    return bytes;
}
std::vector<uint8_t> tiedAs(std::vector<uint8_t> bytes, const std::vector<uint8_t> &tied)
{
    std::copy_n(tied.begin() + long(kTieAt), kTieBytes, bytes.begin() + long(kTieAt));
    return bytes;
}

class Wal : public VolumeTest {
protected:
    std::string log = host + "-qfw";
    std::vector<uint64_t> logSizes;   // the log's length after each call

    void SetUp() override
    {
        orvo::test::disarmKillAtWrite();
        make();
        mount();
        putFile("a.bin", std::vector<uint8_t>(kFileSize, 1));
        unmount();
    }

    // In a child on a logged mount: calls 1..n, each one write that spans
    // blocks; the child ends without unmounting, as a crash would, and
    // notes the log's length after each call. With pausedAfter, the child
    // waits after that call (the log's window then 1 ms) until something
    // reached the container in place; from then on every sync fails, so
    // that the later calls stay in the log alone whenever the syncer runs.
    void callsInChild(int n, int pausedAfter = 0)
    {
        const std::string sizes = host + ".sizes";
        pid_t pid = ::fork();
        if (pid == 0) {
            if (pausedAfter) {
                ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
                // in the environment before the syncer starts: later only its value changes
                ::setenv("KARST_FAIL_SYNCS", "0", 1);
            }
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
                ::_exit(10);
            QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
            const std::vector<uint8_t> mounted = readHost(host);
            std::string noted;
            for (int c = 1; c <= n; ++c) {
                const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
                if (f == QFS_BAD_FILE || qfs_lseek(f, (c % 2) * 1000, 0) < 0 ||
                    qfs_write(f, p.data(), uint32_t(p.size())) != int32_t(p.size()))
                    ::_exit(11);
                noted += std::to_string(static_cast<qfs::Volume *>(v)->walEnd) + "\n";
                for (int wait = 0; c == pausedAfter && readHost(host) == mounted; ++wait) {
                    if (wait == 1000)
                        ::_exit(12);
                    ::usleep(10000);
                }
                if (c == pausedAfter)
                    ::setenv("KARST_FAIL_SYNCS", "1", 1);
            }
            writeHost(sizes, std::vector<uint8_t>(noted.begin(), noted.end()));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        logSizes.clear();
        std::string text;
        for (uint8_t c : readHost(sizes))
            text += char(c);
        for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
            logSizes.push_back(std::stoull(text.substr(at, next - at)));
        ASSERT_EQ(logSizes.size(), size_t(n));
    }

    std::vector<uint8_t> contentsNow()
    {
        mount();
        std::vector<uint8_t> got = getFile("a.bin");
        unmount();
        return got;
    }
};

TEST_F(Wal, NothingGoesInPlaceBeforeTheLogAndAMountReplaysIt)
{
    const std::vector<uint8_t> before = readHost(host);
    callsInChild(3);
    // the container is as it was: every change waits in the log
    EXPECT_EQ(untied(readHost(host)), untied(before));
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(contentsNow(), afterCalls(3));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The syncer puts in place what the log holds durably, and only that: a
// call after the last sync stays in the log alone, and the replay over
// the blocks already in place gives every call.
TEST_F(Wal, TheSyncerPutsInPlaceOnlyWhatTheLogHoldsDurably)
{
    callsInChild(2, 1);
    const std::vector<uint8_t> placed = readHost(host);
    const std::vector<uint8_t> logged = readHost(log);
    // the first call is in place already: its own file's bytes read back
    // from the container alone, with the log set aside
    std::filesystem::rename(log, log + ".kept");
    EXPECT_EQ(contentsNow(), afterCalls(1));
    writeHost(host, placed);
    writeHost(log, logged);
    EXPECT_EQ(contentsNow(), afterCalls(2));
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Wal, ATornOrDamagedGroupEndsTheLog)
{
    callsInChild(2);
    const std::vector<uint8_t> container = readHost(host), whole = groupsOf(log);
    ASSERT_EQ(whole.size(), logSizes[1]);
    const size_t groupTwo = size_t(logSizes[0]);
    struct Case {
        std::string what;
        std::function<std::vector<uint8_t>()> log;
        int calls;
    };
    std::vector<Case> cases = {
        {"whole", [&] { return whole; }, 2},
        {"garbage after the last group", [&] {
             std::vector<uint8_t> l = whole;
             const std::vector<uint8_t> junk = pattern(5000, 9);
             l.insert(l.end(), junk.begin(), junk.end());
             return l;
         }, 2},
        {"a byte of the second group's payload changed", [&] {
             std::vector<uint8_t> l = whole;
             l[groupTwo + 100] ^= 0x40;
             return l;
         }, 1},
        {"the second group's sum changed", [&] {
             std::vector<uint8_t> l = whole;
             l.back() ^= 1;
             return l;
         }, 1},
        {"the header damaged", [&] {
             std::vector<uint8_t> l = whole;
             l[9] ^= 1;
             return l;
         }, 0},
        {"empty", [&] { return std::vector<uint8_t>(); }, 0},
    };
    // cut anywhere inside the second group, or inside the first
    for (size_t cut : {groupTwo + 1, groupTwo + 24, groupTwo + 4096, (groupTwo + whole.size()) / 2, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), [&, cut] {
                             return std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut));
                         }, 1});
    cases.push_back({"cut inside the first group", [&] {
                         return std::vector<uint8_t>(whole.begin(), whole.begin() + long(groupTwo / 2));
                     }, 0});
    for (const Case &c : cases) {
        writeHost(host, container);
        writeHost(log, c.log());
        EXPECT_EQ(contentsNow(), afterCalls(c.calls)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(log)) << c.what;
    }
}

TEST_F(Wal, AReplayKilledAtAnyWriteIsReplayedWhole)
{
    callsInChild(3);
    const std::vector<uint8_t> container = readHost(host), whole = readHost(log);
    bool finished = false;
    for (long killAt = 1; !finished && killAt < 200; ++killAt) {
        writeHost(host, container);
        writeHost(log, whole);
        pid_t pid = ::fork();
        if (pid == 0) {
            orvo::test::armKillAtWrite(killAt);
            QfsVolume *v = nullptr;
            ::_exit(qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) == 0 ? 0 : 10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished = WIFEXITED(status);
        EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << killAt;
        EXPECT_EQ(contentsNow(), afterCalls(3)) << "killed at write " << killAt;
    }
    EXPECT_TRUE(finished);
}

// Index nodes as the index writes them: sorted entries after a count, an
// entry put in shifts the rest of the node right, one taken out shifts it
// left. The log records such shifts as moves of the bytes already there.
struct Nodes {
    static constexpr uint32_t kNode = 4096, kEntry = 8, kNodes = uint32_t(kFileSize / kNode);
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kFileSize, 1);
    uint32_t used[kNodes] = {};
    std::mt19937 random{7};

    // nodes half full, as an index's are
    Nodes()
    {
        for (uint32_t n = 0; n < kNodes; ++n) {
            std::fill_n(bytes.begin() + n * kNode, kNode, 0);
            used[n] = 250;
            std::memcpy(bytes.data() + n * kNode, &used[n], 4);
            for (uint32_t b = 4; b < 4 + used[n] * kEntry; ++b)
                bytes[n * kNode + b] = uint8_t(random());
        }
    }
    // One change to one node; the range it wrote.
    std::pair<uint32_t, uint32_t> change()
    {
        const uint32_t n = random() % kNodes, at = n * kNode, room = (kNode - 4) / kEntry;
        uint8_t *node = bytes.data() + at;
        const uint32_t was = used[n];
        const uint32_t i = was ? uint32_t(random() % (was + 1)) : 0;
        uint8_t *entry = node + 4 + i * kEntry;
        if (was && (was == room || random() % 3 == 0)) {
            const uint32_t k = std::min(i, was - 1);
            entry = node + 4 + k * kEntry;
            std::memmove(entry, entry + kEntry, (was - 1 - k) * kEntry);
            std::memset(node + 4 + (was - 1) * kEntry, 0, kEntry);
            --used[n];
        } else {
            std::memmove(entry + kEntry, entry, (was - i) * kEntry);
            for (uint32_t b = 0; b < kEntry; ++b)
                entry[b] = uint8_t(random());
            ++used[n];
        }
        std::memcpy(node, &used[n], 4);
        return {at, 4 + std::max(was, used[n]) * kEntry};
    }
};

class WalNodes : public Wal {
protected:
    static constexpr int kChanges = 1500;
    Nodes model;
    uint64_t written = 0;   // the bytes the changes wrote
    std::vector<uint8_t> before;   // the container before the child's mount

    void SetUp() override
    {
        Wal::SetUp();
        Nodes start;
        mount();
        QfsFile *f = open("a.bin", QFS_O_RDWR);
        ASSERT_NE(f, QFS_BAD_FILE);
        ASSERT_EQ(qfs_write(f, start.bytes.data(), uint32_t(kFileSize)), int32_t(kFileSize));
        ASSERT_EQ(qfs_close(f), 0);
        unmount();
        for (int c = 0; c < kChanges; ++c)
            written += model.change().second;
        before = readHost(host);
    }

    // The changes in a child on a logged mount (the syncer's window 1 ms),
    // which ends without unmounting. With batches, some runs of changes
    // make one group, as a long call's do; with pauses, the child waits
    // every 100 changes until the syncer has put logged blocks in place;
    // restartKb starts the log again,
    // and each time the log outgrew it the child waits for the syncer's
    // restart (the restarts' count goes to host + ".restarts").
    void changesInChild(bool batches, bool pauses, const char *restartKb = nullptr)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
            if (restartKb)
                ::setenv("KARST_WAL_RESTART_KB", restartKb, 1);
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
                ::_exit(10);
            QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
            Nodes nodes;
            int restarts = 0;
            for (int c = 0; c < kChanges; ++c) {
                if (batches && c % 300 == 0 && qfs_batch(v, QFS_BATCH_DEFER) != 0)
                    ::_exit(12);
                const auto [at, len] = nodes.change();
                if (f == QFS_BAD_FILE || qfs_lseek(f, int32_t(at), 0) != int32_t(at) ||
                    qfs_write(f, nodes.bytes.data() + at, len) != int32_t(len))
                    ::_exit(11);
                if (batches && c % 300 == 19 && qfs_batch(v, QFS_BATCH_WRITE) != 0)
                    ::_exit(12);
                if (pauses && c % 100 == 99) {
                    // until the syncer has put the logged blocks in place
                    auto *vol = static_cast<qfs::Volume *>(v);
                    auto placedSoFar = [&] {
                        vol->mutex.lock();
                        const uint64_t n = vol->walPlaced;
                        vol->mutex.unlock();
                        return n;
                    };
                    for (const uint64_t was = placedSoFar(); placedSoFar() == was;)
                        ::usleep(1000);
                }
                if (restartKb) {
                    auto *vol = static_cast<qfs::Volume *>(v);
                    vol->mutex.lock();
                    const uint64_t was = vol->walGeneration;
                    bool waiting = vol->walEnd - vol->walStart > vol->walRestartAt;
                    vol->mutex.unlock();
                    restarts += waiting ? 1 : 0;
                    while (waiting) {
                        ::usleep(1000);
                        vol->mutex.lock();
                        waiting = vol->walGeneration == was;
                        vol->mutex.unlock();
                    }
                }
            }
            const std::string count = std::to_string(restarts);
            writeHost(host + ".restarts", std::vector<uint8_t>(count.begin(), count.end()));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
};

// Shifted nodes replay whole over any mix of what went in place: each 4 KB
// page of the container as at the mount or as the syncer left it (a cut
// while the blocks went in place). Some groups hold many changes of a node.
TEST_F(WalNodes, ShiftedNodesReplayOverAnyMixOfPagesInPlace)
{
    changesInChild(true, true);
    const std::vector<uint8_t> placed = readHost(host), logged = groupsOf(log);
    ASSERT_EQ(placed.size(), before.size());
    EXPECT_NE(untied(placed), untied(before));
    const std::vector<uint8_t> mounted = tiedAs(before, placed);
    // the shifts went to the log as moves, not as the bytes they moved
    EXPECT_LT(logged.size(), written / 4) << written;
    for (uint32_t sample = 0; sample < 12; ++sample) {
        std::vector<uint8_t> mixed = sample == 0 ? mounted : placed;
        std::mt19937 pick(sample);
        for (size_t page = 0; sample > 1 && page * 4096 < mixed.size(); ++page)
            if (pick() % 2)
                std::copy_n(mounted.begin() + long(page * 4096), std::min<size_t>(4096, mounted.size() - page * 4096),
                            mixed.begin() + long(page * 4096));
        writeHost(host, mixed);
        writeHost(log, logged);
        EXPECT_EQ(contentsNow(), model.bytes) << "sample " << sample;
    }
}

// The syncer starts the log again while the calls go on: the new log's
// first group carries the blocks not yet in place, so the container and
// the new log alone give every change.
TEST_F(WalNodes, TheSyncerStartsTheLogAgainBehindTheCallsAndKeepsEveryChange)
{
    changesInChild(false, false, "16");
    const std::vector<uint8_t> count = readHost(host + ".restarts");
    const int restarts = std::stoi(std::string(count.begin(), count.end()));
    size_t groups = 0;
    groupsOf(log, &groups);
    // started again while the calls went on: the log holds only the
    // groups since the last start
    EXPECT_GE(restarts, 2);
    EXPECT_LT(groups, size_t(kChanges) / 2);
    EXPECT_EQ(contentsNow(), model.bytes);
}

// A kill at any moment keeps every call that returned, while the syncer
// places blocks and starts the log again behind the calls (each start
// carries the blocks still out of place into the new generation).
TEST_F(WalNodes, AKillAtAnyMomentKeepsEveryReturnedCall)
{
    void *shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto *returned = new (shared) std::atomic<int>(0);
    const std::vector<uint8_t> start = readHost(host);
    for (int round = 0; round < 16; ++round) {
        writeHost(host, start);
        std::filesystem::remove(log);
        returned->store(0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
            ::setenv("KARST_WAL_RESTART_KB", "16", 1);
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
                ::_exit(10);
            QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
            Nodes nodes;
            for (int c = 1; c <= kChanges; ++c) {
                const auto [at, len] = nodes.change();
                if (f == QFS_BAD_FILE || qfs_lseek(f, int32_t(at), 0) != int32_t(at) ||
                    qfs_write(f, nodes.bytes.data() + at, len) != int32_t(len))
                    ::_exit(11);
                returned->store(c);
            }
            for (;;)
                ::pause();
        }
        ::usleep(useconds_t(1000 + round * 9000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        const int calls = returned->load();
        const std::vector<uint8_t> got = contentsNow();
        // the call under way when the kill came may be there whole
        Nodes expected;
        for (int c = 0; c < calls; ++c)
            expected.change();
        bool kept = got == expected.bytes;
        if (!kept && calls < kChanges) {
            expected.change();
            kept = got == expected.bytes;
        }
        EXPECT_TRUE(kept) << "round " << round << ", killed after " << calls << " calls";
    }
    ::munmap(shared, sizeof(std::atomic<int>));
}

// A commit's batch right after the syncer started the log again with
// every block in place: the new generation is then a header alone, not yet
// synced, and a cut finds the older generation, whose groups hold the
// blocks the batch writes again. At every sync of the child's run a power
// cut (each file as its last sync left it) gives the file after some call,
// never old and new blocks mixed.
TEST_F(Wal, ABatchRightAfterTheLogStartedAgainLeavesNoOlderGenerationToReplay)
{
    const std::string traces = host + ".trace";
    std::filesystem::create_directories(traces);
    const std::vector<uint8_t> start = readHost(host);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KARST_SYNC_TRACE", traces.c_str(), 1);
        ::setenv("KARST_SYNCS_DONE", "0", 1);
        ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
        ::setenv("KARST_WAL_RESTART_KB", "1", 1);
        QfsVolume *v = nullptr;
        if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
            ::_exit(10);
        QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
        auto call = [&](uint32_t c) {
            const std::vector<uint8_t> p = pattern(kCallBytes, c);
            return f != QFS_BAD_FILE && qfs_lseek(f, (c % 2) * 1000, 0) >= 0 &&
                   qfs_write(f, p.data(), uint32_t(p.size())) == int32_t(p.size());
        };
        const uint64_t mounted = le(readHost(log), 8, 8);
        if (!call(1))
            ::_exit(11);
        // the syncer places the call's blocks and starts the log again
        for (int wait = 0; le(readHost(log), 8, 8) == mounted; ++wait) {
            if (wait == 2000)
                ::_exit(12);
            ::usleep(1000);
        }
        if (qfs_batch(v, QFS_BATCH_BEGIN_SYNCED) != 0 || !call(2) || qfs_batch(v, QFS_BATCH_END) != 0)
            ::_exit(13);
        ::_exit(0);   // a crash: no unmount
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // the trace: "S copy path" after each file's sync
    std::vector<std::pair<std::string, std::string>> syncs;   // path, copy
    {
        std::ifstream in(traces + "/trace");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("S ", 0) == 0) {
                const size_t cut = line.find(' ', 2);
                syncs.emplace_back(line.substr(cut + 1), traces + "/" + line.substr(2, cut - 2));
            }
    }
    const std::string sideLog = host + "-qfj";
    const std::vector<std::vector<uint8_t>> states = {afterCalls(0), afterCalls(1), afterCalls(2)};
    bool sideLogSynced = false;
    for (size_t cut = 0; cut <= syncs.size(); ++cut) {
        std::map<std::string, std::vector<uint8_t>> disk = {{host, start}};
        for (size_t i = 0; i < cut; ++i)
            disk[std::filesystem::weakly_canonical(syncs[i].first).string()] = readHost(syncs[i].second);
        sideLogSynced = sideLogSynced || disk.count(std::filesystem::weakly_canonical(sideLog).string());
        std::filesystem::remove(log);
        std::filesystem::remove(sideLog);
        for (const auto &[file, bytes] : disk)
            writeHost(file, bytes);
        const std::vector<uint8_t> got = contentsNow();
        EXPECT_NE(std::find(states.begin(), states.end(), got), states.end())
            << "a cut after sync " << cut << " of " << syncs.size() << " mixes the calls' blocks";
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(sideLogSynced);
}

TEST_F(Wal, AnUnmountLeavesTheChangesInPlaceAndNoLog)
{
    mount(QFS_MOUNT_LOGGED);
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    const std::vector<uint8_t> p = pattern(kCallBytes, 1);
    ASSERT_EQ(qfs_lseek(f, 1000, 0), 1000);
    ASSERT_EQ(qfs_write(f, p.data(), uint32_t(p.size())), int32_t(p.size()));
    // read back through the cache before anything is in place
    ASSERT_EQ(qfs_lseek(f, 0, 0), 0);
    std::vector<uint8_t> got(kFileSize);
    ASSERT_EQ(qfs_read(f, got.data(), uint32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, afterCalls(1));
    ASSERT_EQ(qfs_close(f), 0);
    unmount();
    EXPECT_FALSE(std::filesystem::exists(log));
    // without the log: everything is in the container
    EXPECT_EQ(contentsNow(), afterCalls(1));
}


// A log is replayed only over the container, and the state of it, that it
// was written for. Any other file at its name is never replayed nor
// removed: it is kept aside under a name of its own, the container opens
// as it stands, and the mount says so in one line.
class WalTie : public Wal {
protected:
    std::string kept = log + ".kept";

    std::string notice()
    {
        char16_t text[512] = {};
        qfs_notice(text, 512);
        return std::string(text, text + std::char_traits<char16_t>::length(text));
    }
    // What the container holds alone, without any log beside it.
    std::vector<uint8_t> alone(const std::vector<uint8_t> &container)
    {
        writeHost(host, container);
        std::filesystem::remove_all(log);
        return contentsNow();
    }
    // As a build before the tie wrote it: version 3, no name in the container.
    static std::vector<uint8_t> olderBuildsLog(std::vector<uint8_t> l)
    {
        qfs::putLe(&l[4], 3, 4);
        qfs::WordSum sum;
        sum.add(l.data(), 24);
        qfs::putLe(&l[24], sum.value(), 8);
        return l;
    }
};

TEST_F(WalTie, OnlyTheLogOfThisContainersStateIsReplayed)
{
    const std::vector<uint8_t> backup = readHost(host);
    callsInChild(3);   // a crash leaves the session's log beside the file
    const std::vector<uint8_t> crashed = readHost(host), sessionLog = readHost(log);
    // newer states of this one: edited after the log's replay without a
    // log, and by a later session
    mount();
    putFile("a.bin", pattern(kFileSize, 77));
    unmount();
    const std::vector<uint8_t> editedUnlogged = readHost(host);
    writeHost(host, crashed);
    writeHost(log, sessionLog);
    mount(QFS_MOUNT_LOGGED);
    putFile("a.bin", pattern(kFileSize, 78));
    unmount();
    const std::vector<uint8_t> newer = readHost(host);
    // a session's log, copied while it was open, beside the file that was
    // edited without a log after that session's clean close
    mount(QFS_MOUNT_LOGGED);
    putFile("a.bin", pattern(kFileSize, 80));
    const std::vector<uint8_t> openSessionLog = readHost(log);
    unmount();
    mount();
    putFile("a.bin", pattern(kFileSize, 81));
    unmount();
    const std::vector<uint8_t> editedAfterClose = readHost(host);
    // another copy of the project, edited by a session of its own
    const std::vector<uint8_t> other = [&] {
        writeHost(host, backup);
        mount(QFS_MOUNT_LOGGED);
        putFile("a.bin", pattern(kFileSize, 79));
        unmount();
        return readHost(host);
    }();

    struct Case {
        const char *what;
        std::vector<uint8_t> container, log;
        bool replayed;
    };
    const Case cases[] = {
        {"its own log after the crash", crashed, sessionLog, true},
        {"a backup made before the session, restored after the crash", backup, sessionLog, false},
        {"another copy of the project put in under the name", other, sessionLog, false},
        {"an older log beside a newer state", newer, sessionLog, false},
        {"an older log beside a state edited without a log since", editedUnlogged, sessionLog, false},
        {"a closed session's log beside a state edited without a log since", editedAfterClose, openSessionLog, false},
        {"an older build's log beside a container no log was named in", untied(crashed), olderBuildsLog(sessionLog),
         true},
        {"an older build's log beside a container that names a log", crashed, olderBuildsLog(sessionLog), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> asItStands = alone(c.container);
        std::filesystem::remove(kept);
        writeHost(host, c.container);
        writeHost(log, c.log);
        mount();
        const std::string told = notice();
        const std::vector<uint8_t> got = getFile("a.bin");
        unmount();
        EXPECT_FALSE(std::filesystem::exists(log));
        if (c.replayed) {
            EXPECT_EQ(got, afterCalls(3));
            EXPECT_FALSE(std::filesystem::exists(kept));
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_EQ(got, asItStands);
        ASSERT_TRUE(std::filesystem::exists(kept));
        EXPECT_EQ(readHost(kept), c.log);
        EXPECT_NE(told.find("\"vol.pjd-qfw\""), std::string::npos) << told;
        EXPECT_NE(told.find("\"vol.pjd-qfw.kept\""), std::string::npos) << told;
        // kept, not replayed, at every later mount too
        EXPECT_EQ(contentsNow(), asItStands);
        EXPECT_EQ(readHost(kept), c.log);
    }
}

// Something at the log's name that is no file (a pipe, a folder, a link)
// neither blocks the mount nor is read through: a mount that may write
// moves it aside and makes its own log; a read-only one leaves it.
TEST_F(WalTie, APipeAFolderOrALinkAtTheLogsNameIsMovedAsideWithoutWaiting)
{
    callsInChild(1);
    const std::vector<uint8_t> crashed = readHost(host), sessionLog = readHost(log);
    const std::string elsewhere = host + ".elsewhere";
    const struct {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(log); }},
        {"a link to the session's log", [&] {
             writeHost(elsewhere, sessionLog);
             std::filesystem::create_symlink(elsewhere, log);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kept);
        std::filesystem::remove_all(log);
        writeHost(host, crashed);
        c.make();
        const auto type = std::filesystem::symlink_status(log).type();
        mount(QFS_MOUNT_READONLY);
        EXPECT_NE(notice(), "");
        unmount();
        EXPECT_EQ(std::filesystem::symlink_status(log).type(), type);
        mount(QFS_MOUNT_LOGGED);
        EXPECT_NE(notice().find("\"vol.pjd-qfw.kept\""), std::string::npos) << notice();
        EXPECT_EQ(getFile("a.bin"), std::vector<uint8_t>(kFileSize, 1));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log)));
        unmount();
        EXPECT_EQ(std::filesystem::symlink_status(kept).type(), type);
        EXPECT_FALSE(std::filesystem::exists(log));
        if (std::filesystem::exists(elsewhere))
            EXPECT_EQ(readHost(elsewhere), sessionLog);
    }
}

// Once the unmount has stopped the syncer, no call starts another (the
// unmount, holding the lock, would wait for it): the calls' groups are
// synced by the unmount itself.
TEST_F(Wal, OnceTheSyncerIsStoppedNoCallStartsAnother)
{
    mount(QFS_MOUNT_LOGGED);
    auto *v = static_cast<qfs::Volume *>(vol);
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    for (int c = 1; c <= 2; ++c) {
        if (c == 2)
            v->walStopSyncer();
        const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
        ASSERT_EQ(qfs_lseek(f, (c % 2) * 1000, 0), (c % 2) * 1000);
        ASSERT_EQ(qfs_write(f, p.data(), uint32_t(p.size())), int32_t(p.size()));
    }
    EXPECT_EQ(v->walSyncer, nullptr);
    ASSERT_EQ(qfs_close(f), 0);
    unmount();
    EXPECT_EQ(contentsNow(), afterCalls(2));
}

// The cache keeps its limit on a logged mount: at the limit the blocks the
// log holds durably go in place rather than more buffers being taken (at
// twice the limit the log is synced for them), and a crash after the calls
// still finds every one of them.
TEST_F(Wal, TheCacheKeepsItsLimitWhileTheLogHoldsTheChanges)
{
    constexpr int kBuffers = 8;
    const std::string sizes = host + ".buffers";
    mount();
    putFile("big.bin", std::vector<uint8_t>(120 * 16384, 0));
    unmount();
    pid_t pid = ::fork();
    if (pid == 0) {
        QfsVolume *v = nullptr;
        if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, kBuffers, &v) != 0)
            ::_exit(10);
        QfsFile *f = qfs_openW(v, u"big.bin", QFS_O_RDWR, 6);
        size_t most = 0;
        for (uint32_t c = 0; c < 120; ++c) {
            const std::vector<uint8_t> p = pattern(16384, c);
            if (f == QFS_BAD_FILE || qfs_write(f, p.data(), uint32_t(p.size())) != int32_t(p.size()))
                ::_exit(11);
            most = std::max(most, static_cast<qfs::Volume *>(v)->buffers.size());
        }
        const std::string noted = std::to_string(most);
        writeHost(sizes, std::vector<uint8_t>(noted.begin(), noted.end()));
        ::_exit(0);   // a crash: no unmount
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<uint8_t> most = readHost(sizes);
    // past the limit only by what waits for the log's sync, never past twice it
    EXPECT_LE(std::stoul(std::string(most.begin(), most.end())), size_t(2 * kBuffers));
    std::vector<uint8_t> expected;
    for (uint32_t c = 0; c < 120; ++c) {
        const std::vector<uint8_t> p = pattern(16384, c);
        expected.insert(expected.end(), p.begin(), p.end());
    }
    mount();
    EXPECT_EQ(getFile("big.bin"), expected);
    unmount();
}

// A forked child that unmounts the volume it inherited leaves the log to
// the process that mounted: the parent's later calls still reach it, and a
// crash after them keeps them.
TEST_F(Wal, AForkedChildsUnmountLeavesTheMountsLog)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        QfsVolume *v = nullptr;
        if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
            ::_exit(10);
        QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
        for (int c = 1; c <= 2; ++c) {
            const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
            if (f == QFS_BAD_FILE || qfs_lseek(f, (c % 2) * 1000, 0) < 0 ||
                qfs_write(f, p.data(), uint32_t(p.size())) != int32_t(p.size()))
                ::_exit(11);
            if (c == 1) {
                pid_t child = ::fork();
                if (child == 0)
                    ::_exit(qfs_umount(v) == 0 ? 0 : 12);
                int status = 0;
                ::waitpid(child, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    ::_exit(13);
                if (!std::filesystem::exists(log))
                    ::_exit(14);
            }
        }
        ::_exit(0);   // a crash: no unmount
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(contentsNow(), afterCalls(2));
}

} // namespace

namespace {

class Group : public Wal {
protected:
    // An engine call's driver calls: b.bin made and written, a flush as a
    // catalog change makes, a.bin rewritten in a long call's deferral, and
    // with sync a sync; with grouped, between QFS_BATCH_GROUP and its
    // QFS_BATCH_WRITE. report() follows each step and the end.
    void groupCalls(QfsVolume *v, bool grouped, bool sync, const std::function<void(const char *)> &report)
    {
        if (grouped)
            report(qfs_batch(v, QFS_BATCH_GROUP) == 1 ? "grouped" : "not grouped");
        const std::vector<uint8_t> p = pattern(kCallBytes, 1);
        QfsFile *b = qfs_creatW(v, u"b.bin", 6);
        ASSERT_NE(b, QFS_BAD_FILE);
        ASSERT_EQ(qfs_write(b, p.data(), uint32_t(p.size())), int32_t(p.size()));
        ASSERT_EQ(qfs_close(b), 0);
        report("b.bin made");
        ASSERT_EQ(qfs_batch(v, QFS_BATCH_FLUSH), 0);
        report("flushed");
        ASSERT_EQ(qfs_batch(v, QFS_BATCH_DEFER), 0);
        QfsFile *a = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
        ASSERT_NE(a, QFS_BAD_FILE);
        ASSERT_EQ(qfs_lseek(a, 1000, 0), 1000);
        ASSERT_EQ(qfs_write(a, p.data(), uint32_t(p.size())), int32_t(p.size()));
        ASSERT_EQ(qfs_close(a), 0);
        ASSERT_EQ(qfs_batch(v, QFS_BATCH_WRITE), 0);
        report("a.bin rewritten");
        if (sync) {
            ASSERT_EQ(qfs_sync(v), 0);
            report("synced");
        }
        if (grouped)
            ASSERT_EQ(qfs_batch(v, QFS_BATCH_WRITE), 0);
        report("ended");
    }
    bool before() { return contentsNow() == std::vector<uint8_t>(kFileSize, 1) && !hasB(); }
    bool after() { return contentsNow() == afterCalls(1) && hasB(); }
    bool hasB()
    {
        mount();
        const bool there = qfs_accessW(vol, u"b.bin", 0) == 0;
        unmount();
        return there;
    }

    // In a child on a logged mount, ended as a crash would, without the
    // unmount: each step's note, with the log's length and whether the
    // container changed.
    std::string loggedInChild(bool sync)
    {
        const std::vector<uint8_t> start = readHost(host);
        const std::string notes = host + ".notes";
        pid_t pid = ::fork();
        if (pid == 0) {
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
                ::_exit(10);
            std::string noted;
            groupCalls(v, true, sync, [&](const char *what) {
                noted += std::string(what) + " " + std::to_string(groupsOf(log).size()) + " " +
                         (untied(readHost(host)) == untied(start) ? "before" : "placed") + "\n";
            });
            writeHost(notes, std::vector<uint8_t>(noted.begin(), noted.end()));
            ::_exit(HasFailure() ? 11 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<uint8_t> n = readHost(notes);
        return std::string(n.begin(), n.end());
    }
};

// On a logged mount nothing of the group reaches the log or the container
// before its end, a flush and a long call's end inside included; the end
// writes it as one group, and a cut anywhere inside that group leaves none
// of it.
TEST_F(Group, OnALoggedMountTheCallsMakeOneGroupWholeOrAbsent)
{
    const std::vector<uint8_t> start = readHost(host);
    const std::string notes = loggedInChild(false);
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8_t> whole = groupsOf(log), mounted = tiedAs(start, readHost(host));
    EXPECT_EQ(notes, "grouped 32 before\nb.bin made 32 before\nflushed 32 before\na.bin rewritten 32 before\n"
                     "ended " + std::to_string(whole.size()) + " before\n");
    ASSERT_GT(whole.size(), 32u + kCallBytes);
    for (size_t cut : {size_t(33), size_t(32 + 24), whole.size() / 2, whole.size() - 1}) {
        writeHost(host, mounted);
        writeHost(log, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_TRUE(before()) << "log cut at " << cut;
    }
    writeHost(host, mounted);
    writeHost(log, whole);
    EXPECT_TRUE(after());
}

// A sync inside the group writes nothing in place, as the log does not
// hold the group yet; the group's end then puts everything in place, and
// the container alone holds it.
TEST_F(Group, ASyncInsideALoggedGroupWaitsForItsEndToWriteInPlace)
{
    const std::string notes = loggedInChild(true);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(notes, "grouped 32 before\nb.bin made 32 before\nflushed 32 before\na.bin rewritten 32 before\n"
                     "synced 32 before\nended " + std::to_string(groupsOf(log).size()) + " placed\n");
    std::filesystem::remove(log);
    EXPECT_TRUE(after());
}

// On an unlogged write-through mount the op does nothing: killed before
// each of its writes in turn, the calls leave the container as they do
// without it, and they make as many writes.
TEST_F(Group, OnAnUnloggedMountTheHostWritesStayAsTheyAre)
{
    const std::vector<uint8_t> start = readHost(host);
    auto killedAt = [&](bool grouped, long killAt, bool &finished) {
        writeHost(host, start);
        pid_t pid = ::fork();
        if (pid == 0) {
            qfs::holdClockAt(1700000000);
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, 0, 64, &v) != 0)
                ::_exit(10);
            orvo::test::armKillAtWrite(killAt);
            bool refused = false;
            groupCalls(v, grouped, true, [&](const char *what) { refused = refused || std::string(what) == "grouped"; });
            ::_exit(HasFailure() || refused ? 11 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished = WIFEXITED(status);
        EXPECT_TRUE((finished && WEXITSTATUS(status) == 0) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
            << status;
        return readHost(host);
    };
    long killAt = 1;
    for (bool plainDone = false, groupedDone = false; !plainDone && killAt < 400; ++killAt) {
        const std::vector<uint8_t> plain = killedAt(false, killAt, plainDone);
        EXPECT_EQ(killedAt(true, killAt, groupedDone), plain) << "killed at write " << killAt;
        EXPECT_EQ(groupedDone, plainDone) << "killed at write " << killAt;
    }
    EXPECT_GT(killAt, 3);
    EXPECT_LT(killAt, 400);
}

} // namespace
