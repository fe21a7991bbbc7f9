// The write-ahead log of a logged write-through mount: a power cut keeps
// each call's changes whole or not at all, and loses at most the calls of
// the last sync window.
//
// The blocks a call changes stay in the cache; when the outermost call
// ends (or a table's gather ends) their changed bytes go to the log beside
// the container as one group, summed together with the group before it,
// in one write. Nothing is written in place before its group is durable.
// A thread syncs the log a window after the first group it does not yet
// hold durable (at once when much is waiting), then puts in place the
// blocks whose groups it made durable. A
// checkpoint (too many blocks held, a long log, a flush point, a batch of
// the engine's commit, the unmount) syncs the log, writes the blocks in
// place, syncs the container and starts the log again under a new
// generation, synced before anything may be written in place again, so
// that an older group is never replayed over a newer block. A mount that
// finds the log replays each whole group in order (a torn or foreign tail
// ends it), syncs the container and removes the log: replaying again
// after a cut in between gives the same container.
#include "karst2nt/volume/QfsLogIo.h"
#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <climits>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace qfs {

namespace {

// Layout (little-endian). Header: magic, version, generation, where the
// first group stands (0: right after the header; version 3 on), sum of the
// first 24 bytes. Group: magic, record count, payload bytes, generation;
// the payload's records (host offset 8, length 4, 4 zero bytes, the bytes
// as they go to the host file, zero-padded to 8; or a move: the 4 bytes
// are 1 + where in the same block the bytes stood, and no bytes follow);
// the group's sum over the sum before it (the generation for the first),
// its head and payload (in four lanes from version 3 on). Version 1 logs
// have no moves.
//
// The syncer's restart behind the calls writes the new generation's first
// group (the blocks still out of place, whole) where the live generation's
// groups are not, makes it durable, and only then writes the header that
// names it: a kill or a cut at any point finds one generation whole. Until
// that header is durable the new groups stay clear of the old ones.
constexpr uint32_t kWalMagic = 0x4C574651u;   // "QFWL"
constexpr uint32_t kGroupMagic = 0x47574651u; // "QFWG"
// Version 4 logs are replayed only over a container that names their
// generation; older ones only over a container that names none.
constexpr uint32_t kWalVersion = 4;
constexpr uint32_t kWalVersionUntied = 3;
constexpr size_t kWalHeader = 32;
constexpr size_t kGroupHead = 24;
constexpr size_t kRecordHead = 16;
// Bounds past which a group's end checkpoints: the blocks held out of
// place, and the log's length.
constexpr size_t kHeldBound = size_t(16) << 20;
constexpr uint64_t kLogBound = uint64_t(64) << 20;
// The log's file reaches past the larger of the container's length and this
// only by the group that crossed it: that group's end checkpoints, and the
// syncer starts the log again by half of it.
constexpr uint64_t kLogFloor = 2 * kLogBound;
// Log bytes not yet durable, or blocks held out of place, past which the
// syncer starts at once rather than a window later: a long call's group,
// or a run of calls, is then mostly on the disk and in place when a
// checkpoint or the unmount needs it, and a group's end seldom has to
// checkpoint itself.
constexpr uint64_t kEagerSync = uint64_t(4) << 20;
// Groups up to this size are copied together and written as one piece.
constexpr uint64_t kFlatGroup = 64 << 10;
constexpr size_t kEagerHeld = kHeldBound / 2;
// The log's mapping: twice its bound, allocated in steps as it grows.
constexpr uint64_t kWalMapSpan = kLogBound * 2;
constexpr uint64_t kWalAllocStep = 256 << 10;
constexpr uint32_t kGroupsBeforeMapping = 64;
static_assert(kWalRestartBehind < kLogBound, "the syncer starts the log again before a call must");

// The container's tie to its logs, at this place of its mark block (in
// reach of the smallest block): magic, 4 zero bytes, three generations
// (0 for none), the sum of the 32 bytes before it.
constexpr uint32_t kTieMagic = 0x54574651u;   // "QFWT"
constexpr uint64_t kTieAt = 32;
constexpr size_t kTieBytes = 40;

uint64_t drawGeneration()
{
    // random, so that no other container's log bears it
    uint64_t g = 0;
    if (::getrandom(&g, sizeof g, GRND_NONBLOCK) != ssize_t(sizeof g)) {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        static uint64_t counter = 0;
        g = uint64_t(t.tv_sec) * 1000000007ull ^ uint64_t(t.tv_nsec) << 20 ^ uint64_t(::getpid()) << 40 ^ ++counter;
    }
    return g ? g : 1;
}

uint64_t tieSum(const uint8_t *p)
{
    WordSum sum;
    sum.add(p, 32);
    return sum.value();
}

// The generations the container names; false when it names none.
bool readTie(const Volume &v, uint64_t (&tied)[3])
{
    uint8_t t[kTieBytes] = {};
    if (readUpTo(v.fd, t, sizeof t, v.base + kTieAt) != sizeof t || getLe(t, 4) != kTieMagic ||
        getLe(t + 32, 8) != tieSum(t))
        return false;
    for (int i = 0; i < 3; ++i)
        tied[i] = getLe(t + 8 + 8 * i, 8);
    return true;
}

template <class Sum>
uint64_t groupSumOf(uint64_t before, const uint8_t *p, size_t n)
{
    uint8_t seed[8];
    putLe(seed, before, 8);
    Sum sum;
    sum.add(seed, 8);
    sum.add(p, n);
    return sum.value();
}

// A group's sum as its log's version has it.
uint64_t groupSum(uint32_t version, uint64_t before, const uint8_t *p, size_t n)
{
    return version >= 3 ? groupSumOf<LaneSum>(before, p, n) : groupSumOf<WordSum>(before, p, n);
}

// A group written whole, in as few calls as the pieces allow.
bool writeVectorWhole(int fd, std::vector<iovec> &iov, uint64_t off)
{
    size_t i = 0;
    while (i < iov.size()) {
        const int count = int(std::min<size_t>(iov.size() - i, IOV_MAX));
        karstx::writehook::beforeFileWrite();
        ssize_t done = ::pwritev(fd, &iov[i], count, off_t(off));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        off += uint64_t(done);
        // past the pieces written whole; a piece written in part goes on
        // from where it stopped
        while (i < iov.size() && size_t(done) >= iov[i].iov_len)
            done -= ssize_t(iov[i++].iov_len);
        if (done) {
            iov[i].iov_base = static_cast<uint8_t *>(iov[i].iov_base) + done;
            iov[i].iov_len -= size_t(done);
        }
    }
    return true;
}

uint64_t headerSum(const uint8_t *p)
{
    WordSum sum;
    sum.add(p, 24);
    return sum.value();
}

} // namespace

// The thread that makes the log durable a window after a group.
struct WalSyncer {
    Volume *volume = nullptr;
    pthread_t thread{};
    pid_t owner = 0;
    std::mutex m;
    std::condition_variable cv;
    bool stop = false, armed = false;
    std::chrono::steady_clock::time_point due;

    bool stopping()
    {
        std::lock_guard<std::mutex> lk(m);
        return stop;
    }
    void arm(std::chrono::steady_clock::time_point when)
    {
        std::lock_guard<std::mutex> lk(m);
        if (armed && due <= when)
            return;
        armed = true;
        due = when;
        cv.notify_one();
    }
};

namespace {

void *syncerMain(void *arg)
{
    auto *s = static_cast<WalSyncer *>(arg);
    std::unique_lock<std::mutex> lk(s->m);
    for (;;) {
        s->cv.wait(lk, [&] { return s->stop || s->armed; });
        if (s->stop)
            break;
        if (s->cv.wait_until(lk, s->due, [&] { return s->stop || std::chrono::steady_clock::now() >= s->due; }) &&
            s->stop)
            break;
        if (std::chrono::steady_clock::now() < s->due)
            continue;   // armed earlier meanwhile: wait for that
        s->armed = false;
        lk.unlock();
        s->volume->walSyncerTick();
        lk.lock();
    }
    return nullptr;
}

// Starts the syncer of this process (a forked child has none of its own).
WalSyncer *syncerOf(Volume &v)
{
    if (v.walSyncer && v.walSyncer->owner == thisProcess())
        return v.walSyncer;
    if (v.walStopping.load(std::memory_order_relaxed))
        return nullptr;   // the unmount syncs itself
    // a parent's syncer is not ours: left as it is
    auto *s = new (std::nothrow) WalSyncer;
    if (!s)
        return nullptr;
    s->volume = &v;
    s->owner = thisProcess();
    if (::pthread_create(&s->thread, nullptr, &syncerMain, s) != 0) {
        delete s;
        return nullptr;
    }
    v.walSyncer = s;
    return s;
}

// A removed log still gives its blocks back to the file system when its
// last descriptor closes, which takes tens of milliseconds for a long log
// on a disk that discards them, and its mapping's pages take a while to
// let go: a thread of the process does both, so that the unmount does not
// wait for that. The name is gone before.
struct Closing {
    int fd;
    void *map;
    size_t mapLength;
};
struct Closer {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Closing> files;
    pid_t owner = 0;
};
Closer *closer = nullptr;   // kept for the process's life
std::mutex closerStart;

void *closerMain(void *arg)
{
    auto *c = static_cast<Closer *>(arg);
    std::unique_lock<std::mutex> lk(c->m);
    for (;;) {
        c->cv.wait(lk, [&] { return !c->files.empty(); });
        std::vector<Closing> files;
        files.swap(c->files);
        lk.unlock();
        for (const Closing &f : files) {
            if (f.map)
                ::munmap(f.map, f.mapLength);
            ::close(f.fd);
        }
        lk.lock();
    }
    return nullptr;
}

void closeLater(int fd, void *map, size_t mapLength)
{
    {
        std::lock_guard<std::mutex> start(closerStart);
        // a forked child has no thread of its parent's
        if (!closer || closer->owner != thisProcess()) {
            auto *c = new (std::nothrow) Closer;
            pthread_t t{};
            if (c) {
                c->owner = thisProcess();
                pthread_attr_t attr;
                bool made = ::pthread_attr_init(&attr) == 0;
                made = made && ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                       ::pthread_create(&t, &attr, &closerMain, c) == 0;
                if (made)
                    closer = c;
                else
                    delete c;
            }
        }
        if (closer && closer->owner == thisProcess()) {
            try {
                std::lock_guard<std::mutex> lk(closer->m);
                closer->files.push_back({fd, map, mapLength});
                closer->cv.notify_one();
                return;
            } catch (const std::bad_alloc &) {
                // closed here
            }
        }
    }
    if (map)
        ::munmap(map, mapLength);
    ::close(fd);
}

} // namespace

std::string walPathOf(const std::string &host) { return host + "-qfw"; }

uint64_t freshGeneration() { return drawGeneration(); }

namespace {
std::atomic<pid_t> processId{0};
void forked() { processId.store(::getpid(), std::memory_order_relaxed); }
} // namespace

pid_t thisProcess()
{
    // asked at every group's end: known once, and again in a forked child
    pid_t p = processId.load(std::memory_order_relaxed);
    if (p == 0) {
        static const bool registered = ::pthread_atfork(nullptr, nullptr, &forked) == 0;
        p = ::getpid();
        if (registered)
            processId.store(p, std::memory_order_relaxed);
    }
    return p;
}

bool Volume::walTie(uint64_t next)
{
    if (walTied[0] == next && walTied[1] == walGeneration && walTied[2] == walDurableGeneration)
        return true;
    uint8_t t[kTieBytes] = {};
    putLe(t, kTieMagic, 4);
    putLe(t + 8, next, 8);
    putLe(t + 16, walGeneration, 8);
    putLe(t + 24, walDurableGeneration, 8);
    putLe(t + 32, tieSum(t), 8);
    ++walTieWrites;
    if (!writeWhole(fd, t, sizeof t, base + kTieAt)) {
        // what is on the disk is unknown now: nothing counts as durable
        std::fill(std::begin(walTied), std::end(walTied), 0);
        std::fill(std::begin(walTiedDurable), std::end(walTiedDurable), 0);
        return false;
    }
    walTied[0] = next;
    walTied[1] = walGeneration;
    walTied[2] = walDurableGeneration;
    return true;
}

bool Volume::walTieHolds() const
{
    return walGeneration && std::find(std::begin(walTiedDurable), std::end(walTiedDurable), walGeneration) !=
                                std::end(walTiedDurable);
}

void Volume::walTieSynced(uint64_t writesBefore)
{
    if (writesBefore == walTieWrites)
        std::copy(std::begin(walTied), std::end(walTied), std::begin(walTiedDurable));
}

int Volume::walSyncTie()
{
    // Before the log holds a group durably, the container names its
    // generation durably: else a cut would leave the group unreplayed.
    if (walFd < 0 || walTieHolds())
        return 0;
    const uint64_t writes = walTieWrites;
    if (hostDataSync(fd) != 0)
        return QFS_EIO;
    karstx::writehook::afterFileSync(fd);
    walTieSynced(writes);
    return walTieHolds() ? 0 : QFS_EIO;
}

int Volume::walOpen()
{
    // the log is this process's: a forked child never starts one over it
    if (mountedBy != thisProcess())
        return QFS_EIO;
    const std::string path = walPathOf(hostPath);
    int lfd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (lfd < 0)
        return mapHostErrno(errno) == QFS_ENOSPC ? QFS_ENOSPC : QFS_EIO;
    struct stat st {};
    if (::fstat(lfd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(lfd);
        return QFS_EIO;
    }
    walFd = lfd;
    walAllocated = 0;
    walMapOff = false;
    walGroupsWritten = 0;
    walNamed = false;
    walGeneration = walHeaderGeneration = walDurableGeneration = 0;
    walEnd = walSynced = 0;
    // its first sync makes the header durable with the first groups
    if (int rc = walRestart(false))
        return rc;
    // the name lasts from the start, so that no later sync must wait for
    // it, and the container names the generation before any group
    if (syncFolder(path) != 0 || walSyncTie() != 0)
        return QFS_EIO;
    walNamed = true;
    return 0;
}

bool Volume::walRoom(uint64_t end)
{
    if (walMapOff || end > kWalMapSpan)
        return false;
    if (!walMap) {
        // A mount's first groups (a table made, a few edits) are written:
        // the first stores into new mapped pages cost more than their calls.
        if (++walGroupsWritten < kGroupsBeforeMapping)
            return false;
        // stores are not held to the file size limit as writes are
        rlimit limit{};
        void *map = MAP_FAILED;
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
            (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kWalMapSpan))
            map = ::mmap(nullptr, size_t(kWalMapSpan), PROT_READ | PROT_WRITE, MAP_SHARED, walFd, 0);
        if (map == MAP_FAILED) {
            walMapOff = true;
            return false;
        }
        walMap = static_cast<uint8_t *>(map);
        walMapOwner = thisProcess();
    }
    // A forked child writes its groups as a file does, so that what limits
    // the child's writes holds for them too: the mapping's allocated room
    // is the mounting process's.
    if (walMapOwner != thisProcess())
        return false;
    if (end <= walAllocated)
        return true;
    // from the group's start: what lies before it in the file is written
    const uint64_t from = std::max(walAllocated, walEnd);
    const uint64_t to = std::min(kWalMapSpan, (end + kWalAllocStep - 1) / kWalAllocStep * kWalAllocStep);
    int rc;
    do
        rc = ::posix_fallocate(walFd, off_t(from), off_t(to - from));
    while (rc == EINTR);
    if (rc != 0) {
        // a full disk: the write reports it; a file system that cannot
        // allocate ahead: written as a file (the mapping stays till the
        // unmount, as the syncer may be giving its pages back)
        if (rc != ENOSPC)
            walMapOff = true;
        return false;
    }
    walAllocated = to;
    return true;
}

void Volume::walUnmap()
{
    if (walMap)
        ::munmap(walMap, size_t(kWalMapSpan));
    walMap = nullptr;
    walAllocated = 0;
}

void Volume::walCloseFd()
{
    walUnmap();
    if (walFd >= 0)
        ::close(walFd);
    walFd = -1;
}

bool Volume::walWriteHeader(uint64_t start)
{
    uint8_t head[kWalHeader] = {};
    putLe(head, kWalMagic, 4);
    putLe(head + 4, kWalVersion, 4);
    putLe(head + 8, walGeneration, 8);
    putLe(head + 16, start == kWalHeader ? 0 : start, 8);
    putLe(head + 24, headerSum(head), 8);
    if (!writeWhole(walFd, head, sizeof head, 0))
        return false;
    walHeaderGeneration = walGeneration;
    return true;
}

bool Volume::walBegin(uint64_t start)
{
    const uint64_t next = walNext ? walNext : freshGeneration();
    // The container names it before the log holds any of its groups.
    if (!walTie(next))
        return false;
    walNext = 0;
    walGeneration = next;
    ++walEpoch;
    walChain = walGeneration;
    walEnd = walStart = start;
    return true;
}

int Volume::walRestart(bool durable)
{
    if (walFd < 0)
        return 0;
    if (!walBegin(kWalHeader))
        return QFS_EIO;
    walGuard = 0;
    // Until the new header is on the disk nothing is written in place, so
    // an old log found after a cut holds only what the container holds.
    if (!walWriteHeader(kWalHeader) || (durable && (walSyncTie() != 0 || hostDataSync(walFd) != 0))) {
        walSynced = 0;
        return QFS_EIO;
    }
    if (!durable) {
        walSynced = 0;
        return 0;
    }
    karstx::writehook::afterFileSync(walFd);
    walSynced = walEnd;
    walDurableGeneration = walHeaderGeneration;
    return 0;
}

int Volume::walCommit(bool mayCheckpoint)
{
    if (!wal || holding || gathering || walGroups || readOnly)
        return 0;
    walDue = false;
    if (walPending.empty())
        return 0;
    if (walFd < 0)
        if (int rc = walOpen()) {
            walDue = true;
            return rc;
        }
    std::sort(walPending.begin(), walPending.end(), [](const Buffer *a, const Buffer *b) { return a->block < b->block; });
    // The group goes out from the blocks themselves: only its heads are
    // made here (the bytes of a scrambled block are copied, scrambled).
    uint32_t records = hostEnd != walHostEnd ? 1 : 0;
    size_t payload = records * kRecordHead, scrambledBytes = 0;
    for (Buffer *b : walPending) {
        if (!b->unlogged || !b->volumeId || !b->changed || b->logHi <= b->logLo)
            continue;
        // a move read what the log restored before a new generation began:
        // the block's bytes instead
        if (b->coverEpoch != walEpoch)
            for (int i = 0; i < b->logOpCount; ++i)
                if (b->logOps[i].src != Buffer::kBytes) {
                    b->logOpCount = 0;
                    break;
                }
        if (!b->logOpCount)
            b->logOps[b->logOpCount++] = {b->logLo, b->logHi - b->logLo, Buffer::kBytes};
        for (int i = 0; i < b->logOpCount; ++i) {
            const Buffer::LogOp &o = b->logOps[i];
            ++records;
            payload += kRecordHead;
            if (o.src != Buffer::kBytes)
                continue;
            payload += (size_t(o.len) + 7) & ~size_t(7);
            if (scrambled && b->block >= firstScrambled)
                scrambledBytes += o.len;
        }
    }
    if (records) {
        const uint64_t total = kGroupHead + payload + 8;
        // the generation before stands until the header naming this one is
        // durable
        if (walGuard && walEnd + total > walGuard) {
            if (walSyncTie() != 0 || hostDataSync(walFd) != 0) {
                walDue = true;
                return QFS_EIO;
            }
            karstx::writehook::afterFileSync(walFd);
            walGuard = 0;
            walDurableGeneration = walHeaderGeneration;
        }
        uint64_t groupSumNow = 0;
        bool written;
        if (total <= kFlatGroup) {
            // A small group is made in one piece, in the mapped log or
            // written with one call: the file system copies many short
            // pieces one at a time.
            const bool mapped = walRoom(walEnd + total);
            if (!mapped && walFlat.size() < total)
                walFlat.resize(size_t(kFlatGroup));
            if (mapped)
                karstx::writehook::beforeFileWrite();
            uint8_t *h = mapped ? walMap + walEnd : walFlat.data(), *at = h + kGroupHead;
            putLe(h, kGroupMagic, 4);
            putLe(h + 4, records, 4);
            putLe(h + 8, payload, 8);
            putLe(h + 16, walGeneration, 8);
            auto head = [&](uint64_t off, uint32_t len, uint32_t from) {
                putLe(at, off, 8);
                putLe(at + 8, len, 4);
                putLe(at + 12, from, 4);
                at += kRecordHead;
            };
            if (hostEnd != walHostEnd)
                head(hostEnd, 0, 0);
            for (Buffer *b : walPending) {
                if (!b->unlogged || !b->volumeId || !b->changed || b->logHi <= b->logLo)
                    continue;
                const bool scrambledBlock = scrambled && b->block >= firstScrambled;
                for (int i = 0; i < b->logOpCount; ++i) {
                    const Buffer::LogOp &o = b->logOps[i];
                    const uint32_t lo = o.dst, len = o.len;
                    if (o.src != Buffer::kBytes) {
                        head(base + b->block * blockSize + lo, len, o.src + 1);
                        continue;
                    }
                    head(base + b->block * blockSize + lo, len, 0);
                    const uint8_t *bytes = b->data.get() + lo;
                    if (scrambledBlock)
                        for (uint32_t x = 0; x < len; ++x)
                            at[x] = bytes[x] ^ xorBlock[lo + x];
                    else
                        std::memcpy(at, bytes, len);
                    // zeros to the next head: the group's sum follows its
                    // last record, so 8 bytes stay inside it
                    const uint64_t zeros = 0;
                    std::memcpy(at + len, &zeros, 8);
                    at += (size_t(len) + 7) & ~size_t(7);
                }
            }
            groupSumNow = groupSumOf<LaneSum>(walChain, h, size_t(total) - 8);
            putLe(at, groupSumNow, 8);
            written = mapped || writeWhole(walFd, h, size_t(total), walEnd);
        } else {
            std::vector<uint8_t> &heads = walPiece;
            std::vector<uint8_t> &copies = walCopies;
            std::vector<iovec> &iov = walIov;
            heads.assign(kGroupHead + size_t(records) * (kRecordHead + 8) + 8, 0);
            copies.resize(scrambledBytes);
            iov.clear();
            iov.reserve(size_t(records) * 2 + 1);
            uint8_t *h = heads.data(), *c = copies.data();
            putLe(h, kGroupMagic, 4);
            putLe(h + 4, records, 4);
            putLe(h + 8, payload, 8);
            putLe(h + 16, walGeneration, 8);
            uint8_t seed[8];
            putLe(seed, walChain, 8);
            LaneSum sum;
            sum.add(seed, 8);
            // heads (with the padding of the bytes before them) and bytes in turn
            uint8_t *piece = h;
            uint8_t *at = h + kGroupHead;
            auto endPiece = [&](const uint8_t *bytes, size_t len) {
                iov.push_back({piece, size_t(at - piece)});
                sum.add(piece, size_t(at - piece));
                iov.push_back({const_cast<uint8_t *>(bytes), len});
                sum.add(bytes, len);
                piece = at;
            };
            // the container's length, as an empty record, when it grew: blocks
            // a replay does not write must still be there to read
            if (hostEnd != walHostEnd) {
                putLe(at, hostEnd, 8);
                at += kRecordHead;
            }
            for (Buffer *b : walPending) {
                if (!b->unlogged || !b->volumeId || !b->changed || b->logHi <= b->logLo)
                    continue;
                for (int i = 0; i < b->logOpCount; ++i) {
                    const Buffer::LogOp &o = b->logOps[i];
                    const uint32_t lo = o.dst, len = o.len;
                    putLe(at, base + b->block * blockSize + lo, 8);
                    putLe(at + 8, len, 4);
                    if (o.src != Buffer::kBytes) {
                        // a move: where in the block its bytes stood, no bytes
                        putLe(at + 12, o.src + 1, 4);
                        at += kRecordHead;
                        continue;
                    }
                    at += kRecordHead;
                    const uint8_t *bytes = b->data.get() + lo;
                    if (scrambled && b->block >= firstScrambled) {
                        for (uint32_t x = 0; x < len; ++x)
                            c[x] = bytes[x] ^ xorBlock[lo + x];
                        bytes = c;
                        c += len;
                    }
                    endPiece(bytes, len);
                    at += (8 - len % 8) % 8;   // zeros, before the next head
                }
            }
            iov.push_back({piece, size_t(at - piece)});
            sum.add(piece, size_t(at - piece));
            groupSumNow = sum.value();
            putLe(at, groupSumNow, 8);
            iov.back().iov_len += 8;
            written = writeVectorWhole(walFd, iov, walEnd);
        }
        if (!written) {
            // the changes stay for the next group
            walDue = true;
            return QFS_ENOSPC;
        }
        walEnd += total;
        walChain = groupSumNow;
        walHostEnd = hostEnd;
        for (Buffer *b : walPending)
            if (b->unlogged && b->volumeId && b->changed && b->logHi > b->logLo)
                coverLogged(b);
    }
    for (Buffer *b : walPending) {
        b->unlogged = false;
        b->logOpCount = 0;
        b->loggedTo = walEnd;
        if (b->changed && b->volumeId && !b->inWal) {
            b->inWal = true;
            walDirty.push_back(b);
        }
    }
    walPending.clear();
    if (walSynced < walEnd) {
        if (WalSyncer *s = syncerOf(*this))
            s->arm(std::chrono::steady_clock::now() + (eager() ? std::chrono::milliseconds(0) : walWindow));
        else if (int rc = walSyncNow())
            return rc;
    }
    const bool longLog = walEnd - walStart > kLogBound || walEnd > walSpace();
    if (mayCheckpoint && (walDirty.size() * blockSize > kHeldBound || longLog))
        return walCheckpoint(longLog);
    return 0;
}

uint64_t Volume::walSpace() const { return std::max(hostEnd, kLogFloor); }

bool Volume::eager() const
{
    return walEnd - walSynced > kEagerSync || walDirty.size() * blockSize > kEagerHeld || restartBehindDue();
}

bool Volume::restartBehindDue() const
{
    // only between calls: a long call's changes or a gather's go whole
    // (also once a generation that began past the header nears the log's
    // room: its restart goes below it, and no call meets the room)
    const uint64_t space = walSpace();
    const bool due = walEnd - walStart > std::min(walRestartAt, space / 2) ||
                     (walStart > kWalHeader && walEnd > space / 4 * 3);
    return walFd >= 0 && due && !holding && !walGroups && !gathering && walPending.empty() && !memory && fd >= 0;
}

bool Volume::walRestartBehind()
{
    const uint64_t generation = walGeneration, placed = walPlaced, length = hostEnd;
    const int cfd = fd;
    // A first group that would reach past the log's room waits for the
    // next group's end, which checkpoints.
    const auto firstGroup = [&] { return kGroupHead + 8 + kRecordHead + walDirty.size() * (kRecordHead + blockSize); };
    const auto roomFor = [&](uint64_t bound) {
        return (kWalHeader + bound <= walStart ? kWalHeader : walEnd) + bound <= walSpace();
    };
    if (!roomFor(firstGroup()))
        return true;
    // the container names the new generation with this sync
    if (!walNext)
        walNext = freshGeneration();
    if (!walTie(walNext))
        return true;
    const uint64_t ties = walTieWrites;
    bool ok;
    if (karstx::writehook::detail::tracing()) {
        // the trace copies the file at its sync: nothing may write meanwhile
        ok = hostDataSync(cfd) == 0;
        if (ok)
            karstx::writehook::afterFileSync(cfd);
    } else {
        mutex.unlock();
        ok = hostDataSync(cfd) == 0;
        if (!mutex.try_lock_for(lockTimeout))
            return false;
    }
    if (ok && fd == cfd)
        walTieSynced(ties);
    // Every block the log holds and that is not waiting in walDirty is in
    // place and on the disk now, unless something went in place meanwhile
    // or a call is between its groups: then another time.
    if (!ok || generation != walGeneration || placed != walPlaced || fd != cfd || walGuard || !restartBehindDue())
        return true;
    // The new generation's first group, the blocks still out of place
    // whole, below the live groups when it fits there, else after them.
    const uint64_t oldGeneration = walGeneration, oldChain = walChain, oldEnd = walEnd, oldStart = walStart,
                   oldSynced = walSynced, oldHostEnd = walHostEnd;
    const uint64_t bound = firstGroup();
    const uint64_t start = kWalHeader + bound <= oldStart ? kWalHeader : oldEnd;
    if (!roomFor(bound))
        return true;
    if (!walBegin(start))
        return true;
    walSynced = start;   // nothing of it durable
    walHostEnd = length;
    for (Buffer *b : walDirty)
        markChanged(b, 0, blockSize);
    const uint64_t liveHeader = walHeaderGeneration;
    bool done = walCommit(false) == 0 && walPending.empty() && walSyncTie() == 0 && hostDataSync(walFd) == 0;
    if (done) {
        karstx::writehook::afterFileSync(walFd);
        walDurableGeneration = liveHeader;
        done = walWriteHeader(start);
    }
    if (!done) {
        // The log on the disk is the old generation still: it goes on, its
        // blocks durable once it is; what the group covered no move may use.
        walGeneration = oldGeneration;
        walChain = oldChain;
        walEnd = oldEnd;
        walStart = oldStart;
        walSynced = oldSynced;
        walHostEnd = oldHostEnd;
        ++walEpoch;
        for (Buffer *b : walPending) {
            b->unlogged = false;
            b->logOpCount = 0;
        }
        walPending.clear();
        for (Buffer *b : walDirty)
            b->loggedTo = oldEnd;
        return true;
    }
    hostEndDurable = length;
    walInPlace = false;
    // the header is on the disk with the next sync; till then the old
    // groups are kept
    walGuard = start < oldStart ? oldStart : 0;
    return true;
}

int Volume::walSyncNow()
{
    if (walFd < 0)
        return 0;
    if (walSyncOwed()) {
        const uint64_t header = walHeaderGeneration;
        if (walSyncTie() != 0 || hostDataSync(walFd) != 0)
            return QFS_EIO;
        karstx::writehook::afterFileSync(walFd);
        walSynced = walEnd;
        walGuard = 0;
        walDurableGeneration = header;
    }
    if (!walNamed) {
        if (syncFolder(walPathOf(hostPath)) != 0)
            return QFS_EIO;
        walNamed = true;
    }
    return 0;
}

void Volume::walSyncerTick()
{
    if (!mutex.try_lock_for(lockTimeout))
        return;
    if (walFd < 0 || (walSynced >= walEnd && walNamed && !restartBehindDue())) {
        mutex.unlock();
        return;
    }
    const auto began = std::chrono::steady_clock::now();
    if (holding) {
        // a commit's batch takes the log's blocks in and makes them durable
        if (walSyncer)
            walSyncer->arm(began + walWindow);
        mutex.unlock();
        return;
    }
    if (karstx::writehook::detail::tracing()) {
        // the trace copies the file at its sync: nothing may write meanwhile
        walSyncNow();
    } else {
        const int lfd = walFd, cfd = fd;
        const uint64_t end = walEnd, generation = walGeneration, header = walHeaderGeneration;
        const uint64_t ties = walTieWrites;
        const bool tie = !walTieHolds();
        const bool name = !walNamed;
        const std::string path = walPathOf(hostPath);
        // The pages of the groups written through the mapping leave the
        // process first (they stay in the page cache, dirty): written back
        // while mapped, each would be write-protected again on its own, an
        // address-cache flush of every processor of the process a page, and
        // they would count as the process's memory.
        uint8_t *const map = walMap;
        const uint64_t zapFrom = walStart & ~uint64_t(4095), zapTo = end & ~uint64_t(4095);
        // the calls go on while the disk works
        mutex.unlock();
        if (map && zapTo > zapFrom)
            ::madvise(map + zapFrom, size_t(zapTo - zapFrom), MADV_DONTNEED);
        // the container first when it does not yet name the generation durably
        const bool tied = !tie || hostDataSync(cfd) == 0;
        const bool ok = tied && hostDataSync(lfd) == 0 && (!name || syncFolder(path) == 0);
        if (!mutex.try_lock_for(lockTimeout))
            return;
        if (tie && tied && fd == cfd)
            walTieSynced(ties);
        if (ok && generation == walGeneration && walFd == lfd && walTieHolds()) {
            walSynced = std::max(walSynced, end);
            walNamed = walNamed || name;
            walGuard = 0;
            walDurableGeneration = header;
        }
    }
    const size_t placed = walPlaceDurable();
    // an unmount waiting for the syncer starts the log again itself
    if (restartBehindDue() && !walStopping.load(std::memory_order_relaxed) && !walRestartBehind())
        return;
    // groups written since began wait no longer than their own window; a
    // restart that could not be made now is tried a window later
    if (walFd >= 0 && walSyncer && walSynced < walEnd)
        walSyncer->arm(eager() ? began : began + walWindow);
    else if (walSyncer && restartBehindDue() && !walStopping.load(std::memory_order_relaxed))
        walSyncer->arm(began + walWindow);
    const int cfd = fd;
    const bool tracing = karstx::writehook::detail::tracing();
    if (placed && tracing)
        ::sync_file_range(cfd, 0, 0, SYNC_FILE_RANGE_WRITE);
    mutex.unlock();
    // The disk starts on them, so that the container's sync finds little
    // left (walking the file's pages takes a while: the calls go on); after
    // much, the syncer waits for the disk itself, so that a close or a
    // commit soon after does not.
    if (placed && !tracing) {
        if (placed * blockSize > kEagerSync)
            hostDataSync(cfd);
        else
            ::sync_file_range(cfd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void Volume::walSyncSoon()
{
    if (walFd >= 0 && walSynced < walEnd)
        if (WalSyncer *s = syncerOf(*this))
            s->arm(std::chrono::steady_clock::now());
}

size_t Volume::walPlaceDurable()
{
    // Between a table's gather or a long call's end and the next group the
    // blocks wait for the group; a commit's batch takes them in itself.
    if (holding || memory || fd < 0 || walFd < 0)
        return 0;
    std::vector<Buffer *> ready;
    std::vector<Buffer *> kept;
    try {
        ready.reserve(walDirty.size());
        kept.reserve(walDirty.size());
    } catch (const std::bad_alloc &) {
        return 0;   // they wait for the next checkpoint
    }
    // Only what the log holds on the disk may go in place: a cut while it
    // goes replays it. A block changed again since its group waits.
    for (Buffer *b : walDirty) {
        if (b->volumeId && b->changed && !b->unlogged && !b->gathered && b->loggedTo <= walSynced)
            ready.push_back(b);
        else
            kept.push_back(b);
    }
    if (ready.empty())
        return 0;
    const int rc = writeInOrder(ready);
    walInPlace = true;
    ++walPlaced;
    for (Buffer *b : ready) {
        if (b->changed)
            kept.push_back(b);   // not written: the checkpoint tries again
        else
            b->inWal = false;
    }
    walDirty.swap(kept);
    return rc == 0 ? ready.size() : 0;
}

void Volume::walStopSyncer()
{
    // A syncer being stopped starts no other (its restart behind the calls
    // would), so that the unmount, which holds the lock, joins none that
    // waits for it.
    walStopping.store(true, std::memory_order_relaxed);
    WalSyncer *s = walSyncer;
    walSyncer = nullptr;
    if (!s || s->owner != thisProcess())
        return;   // a parent's, in a forked child: not ours to end
    {
        std::lock_guard<std::mutex> lk(s->m);
        s->stop = true;
        s->cv.notify_one();
    }
    ::pthread_join(s->thread, nullptr);
    delete s;
}

int Volume::walCheckpoint(bool restart, bool closing)
{
    if (!wal || readOnly)
        return 0;
    // Nothing logged since the last checkpoint: nothing of this mount waits
    // for the disk.
    const bool logged = walFd >= 0 && walEnd > walStart;
    if (!logged && walDirty.empty())
        return 0;
    // the log first: a cut while the blocks go in place replays it
    if (int rc = walSyncNow())
        return rc;
    ++walPlaced;
    if (int rc = flushChanged())
        return rc;
    walInPlace = walInPlace || !walDirty.empty();
    // the disk starts on them now, so that the sync that needs them later
    // finds little left (only a start, never waited for)
    if (!walDirty.empty() && !memory && fd >= 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (Buffer *b : walDirty)
        b->inWal = false;
    walDirty.clear();
    // The log, replayed whole, gives what is in place now: only its
    // restart needs the container durable first.
    if (memory || fd < 0 || !restart || !logged)
        return 0;
    // the container names the next generation with this sync
    if (!closing) {
        if (!walNext)
            walNext = freshGeneration();
        if (!walTie(walNext))
            return QFS_EIO;
    }
    const uint64_t ties = walTieWrites;
    if (hostDataSync(fd) != 0)
        return QFS_EIO;
    karstx::writehook::afterFileSync(fd);
    walTieSynced(ties);
    hostEndDurable = hostEnd;
    walInPlace = false;
    // the unmount removes the log: whole, it replays to what is in place
    return closing ? 0 : walRestart();
}

void Volume::endOfCall() noexcept
{
    try {
        walFailed = walCommit();
    } catch (const std::bad_alloc &) {
        walFailed = QFS_ENOMEM;
        walDue = true;
    }
}

int closeWal(Volume &v)
{
    v.walStopSyncer();
    // Nothing logs after this: a log the close could not finish stays as
    // it is for the next mount (a new one would be made over it).
    struct Closed {
        Volume &v;
        ~Closed()
        {
            v.wal = false;
            v.walDue = false;
        }
    } closed{v};
    // a group still open ends with the mount: it goes as the last one
    v.walGroups = 0;
    v.walCheckpointOwed = false;
    // The last group, the blocks in place and the container durable; then
    // the log, whole, replays to what is in place and can go (before the
    // batch's side log that may name it). A failure leaves it for the next
    // mount.
    int rc = 0;
    for (InodeSlot &s : v.inodes)
        if (s.users > 0 && (s.changed || s.pending) && (rc = v.writeInode(s)) != 0)
            break;
    if (!rc)
        rc = v.walCommit(false);
    if (!rc)
        rc = v.walCheckpoint(true, true);
    if (v.walFd < 0)
        return rc;
    const int lfd = v.walFd;
    void *const map = v.walMap;
    v.walMap = nullptr;
    v.walAllocated = 0;
    v.walFd = -1;
    // A forked child's close leaves the log to the process that mounted:
    // its later groups go to that file.
    if (rc || v.mountedBy != thisProcess()) {
        if (map)
            ::munmap(map, size_t(kWalMapSpan));
        ::close(lfd);
        return rc;
    }
    karstx::writehook::beforeFileWrite();
    karstx::writehook::beforeRemove(walPathOf(v.hostPath).c_str());
    ::unlink(walPathOf(v.hostPath).c_str());
    closeLater(lfd, map, size_t(kWalMapSpan));
    return 0;
}

int untie(Volume &v)
{
    uint64_t tied[3] = {};
    if (!readTie(v, tied) || std::all_of(std::begin(tied), std::end(tied), [](uint64_t g) { return g == 0; }))
        return 0;
    uint8_t t[kTieBytes] = {};
    putLe(t, kTieMagic, 4);
    putLe(t + 32, tieSum(t), 8);
    return writeWhole(v.fd, t, sizeof t, v.base + kTieAt) ? 0 : QFS_EIO;
}

namespace {

thread_local std::string lastNotice;

std::u16string wide(const std::string &s)
{
    // the host's names are UTF-8; the text goes to the engine in UTF-16
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        uint32_t c = uint8_t(s[i]);
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            c &= 0x3Fu >> more;
        ++i;
        for (; more > 0 && i < s.size(); --more, ++i)
            c = c << 6 | (uint8_t(s[i]) & 0x3Fu);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves a companion that is not this container's log aside under a name of
// its own beside it (never removed): the new name, or empty when it could
// not be moved.
std::string keepAside(const std::string &path)
{
    for (int n = 1; n <= 99; ++n) {
        const std::string to = path + ".kept" + (n > 1 ? std::to_string(n) : std::string());
        karstx::writehook::beforeFileWrite();
        karstx::writehook::beforeRename(path.c_str(), to.c_str());
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            syncFolder(path);
            return to;
        }
        if (errno == EEXIST)
            continue;
        // a file system without the flag: the name looked at first
        struct stat st {};
        if ((errno != EINVAL && errno != ENOSYS) || ::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
            return {};
        if (::rename(path.c_str(), to.c_str()) == 0) {
            syncFolder(path);
            return to;
        }
        return {};
    }
    return {};
}

} // namespace

int recoverWal(Volume &v)
{
    lastNotice.clear();
    const std::string path = walPathOf(v.hostPath);
    // Never blocks (a pipe at the name) and never follows a link: only a
    // regular file can be this container's log.
    int lfd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (lfd < 0 && errno == ENOENT && ::lstat(path.c_str(), &st) != 0)
        return 0;
    std::vector<uint8_t> log;
    bool readable = lfd >= 0 && ::fstat(lfd, &st) == 0 && S_ISREG(st.st_mode) &&
                    uint64_t(st.st_size) < (uint64_t(1) << 32);
    if (readable) {
        log.resize(size_t(st.st_size));
        log.resize(readUpTo(lfd, log.data(), log.size(), 0));
    }
    if (lfd >= 0)
        ::close(lfd);
    // Whose log it is: one of this build's is replayed only over the
    // container that names its generation; an older one only over a
    // container that names none (no mount of this build wrote it since).
    // A log that a commit's batch took in is this container's as well.
    uint64_t tied[3] = {};
    const bool tiedAny = readTie(v, tied);
    const bool headed = readable && log.size() >= kWalHeader && getLe(&log[0], 4) == kWalMagic &&
                        getLe(&log[24], 8) == headerSum(log.data());
    const uint32_t logVersion = headed ? uint32_t(getLe(&log[4], 4)) : 0;
    const uint64_t logGeneration = headed ? getLe(&log[8], 8) : 0;
    // A log made and cut off before its header reached the disk (the file
    // system gives zeros for a page never written) holds nothing to replay.
    bool ours = readable && std::all_of(log.begin(), log.begin() + long(std::min(log.size(), kWalHeader)),
                                        [](uint8_t b) { return b == 0; });
    if (headed && logGeneration == v.walSuperseded && logGeneration)
        ours = true;
    else if (headed && logVersion >= 1 && logVersion <= kWalVersionUntied)
        ours = !tiedAny;
    else if (headed && logVersion == kWalVersion)
        ours = tiedAny && std::find(std::begin(tied), std::end(tied), logGeneration) != std::end(tied);
    if (!ours) {
        // Never replayed, never removed: the container opens as it stands.
        const std::string name = baseName(path);
        if (v.readOnly || v.memory) {
            lastNotice = "The file \"" + name + "\" beside the database is not its log and was not used.";
            return 0;
        }
        const std::string kept = keepAside(path);
        if (kept.empty()) {
            lastNotice = "The file \"" + name + "\" beside the database is not its log and cannot be moved aside; "
                         "move or rename it, then open the database again.";
            return QFS_E_OPEN;
        }
        lastNotice = "The file \"" + name + "\" beside the database is not its log; it was not used and is kept as \"" +
                     baseName(kept) + "\".";
        return 0;
    }
    using Record = LogRecord;
    std::vector<Record> records;
    // A move reads its block as the records before it leave it: the
    // blocks that have moves are built up here from the container.
    std::unordered_map<uint64_t, std::vector<size_t>> recordsOf;
    std::unordered_map<uint64_t, std::vector<uint8_t>> images;
    auto imageOf = [&](uint64_t at) -> std::vector<uint8_t> & {
        auto it = images.find(at);
        if (it != images.end())
            return it->second;
        std::vector<uint8_t> block(v.blockSize, 0);
        readUpTo(v.fd, block.data(), block.size(), at);
        if (auto r = recordsOf.find(at); r != recordsOf.end())
            for (size_t i : r->second)
                std::memcpy(block.data() + (records[i].off - at), records[i].p, records[i].len);
        return images.emplace(at, std::move(block)).first->second;
    };
    // a commit's batch that took this log's blocks in has them all
    const uint32_t version = logVersion;
    const uint64_t first = version >= 3 && log.size() >= kWalHeader ? getLe(&log[16], 8) : 0;
    if (log.size() >= kWalHeader && getLe(&log[0], 4) == kWalMagic && version >= 1 && version <= kWalVersion &&
        getLe(&log[24], 8) == headerSum(log.data()) && getLe(&log[8], 8) != v.walSuperseded &&
        (first == 0 || (first >= kWalHeader && first <= log.size() && first % 8 == 0))) {
        const uint64_t generation = getLe(&log[8], 8);
        uint64_t chain = generation;
        size_t at = first ? size_t(first) : kWalHeader;
        struct Parsed {
            uint64_t off;
            const uint8_t *p;
            uint32_t len, from;   // from: 1 + a move's source in the block, else 0
        };
        std::vector<Parsed> group;
        // each whole group of this generation, in order; the first that is
        // not ends the log
        while (at + kGroupHead + 8 <= log.size()) {
            const uint8_t *g = &log[at];
            const uint64_t payload = getLe(g + 8, 8);
            if (getLe(g, 4) != kGroupMagic || getLe(g + 16, 8) != generation ||
                payload > log.size() - at - kGroupHead - 8)
                break;
            const uint64_t sum = groupSum(version, chain, g, kGroupHead + size_t(payload));
            if (getLe(g + kGroupHead + payload, 8) != sum)
                break;
            group.clear();
            const uint32_t count = uint32_t(getLe(g + 4, 4));
            size_t r = kGroupHead;
            bool sound = true;
            for (uint32_t i = 0; i < count && sound; ++i) {
                sound = r + kRecordHead <= kGroupHead + payload;
                const uint64_t off = sound ? getLe(g + r, 8) : 0;
                const uint32_t len = sound ? uint32_t(getLe(g + r + 8, 4)) : 0;
                const uint32_t from = sound ? uint32_t(getLe(g + r + 12, 4)) : 0;
                const bool move = from != 0 && version > 1;
                const size_t padded = move ? 0 : (size_t(len) + 7) & ~size_t(7);
                sound = sound && (from == 0 || version > 1) && off >= v.base && len <= v.blockSize &&
                        (!len || (off - v.base) % v.blockSize + len <= v.blockSize) &&
                        (!move || (len && uint64_t(from - 1) + len <= v.blockSize)) &&
                        r + kRecordHead + padded <= kGroupHead + payload;
                if (sound)
                    group.push_back({off, g + r + kRecordHead, len, from});
                r += kRecordHead + padded;
            }
            if (!sound)
                break;
            for (const Parsed &p : group) {
                const uint64_t blockAt = v.base + (p.off - v.base) / v.blockSize * v.blockSize;
                if (p.from) {
                    std::vector<uint8_t> &image = imageOf(blockAt);
                    std::memmove(image.data() + (p.off - blockAt), image.data() + (p.from - 1), p.len);
                    records.push_back({p.off, image.data() + (p.off - blockAt), p.len});
                    continue;
                }
                if (p.len) {
                    if (auto it = images.find(blockAt); it != images.end())
                        std::memcpy(it->second.data() + (p.off - blockAt), p.p, p.len);
                    else
                        recordsOf[blockAt].push_back(records.size());
                }
                records.push_back({p.off, p.p, p.len});
            }
            chain = sum;
            at += kGroupHead + size_t(payload) + 8;
        }
    }
    if (v.readOnly || v.memory) {
        // left for a mount that may write; read through it meanwhile, each
        // block as the groups leave it
        for (const Record &r : records) {
            if (!r.len)
                continue;
            const uint64_t at = v.base + (r.off - v.base) / v.blockSize * v.blockSize;
            auto it = v.overlay.find(at);
            if (it == v.overlay.end()) {
                std::vector<uint8_t> block(v.blockSize, 0);
                readUpTo(v.fd, block.data(), block.size(), at);
                it = v.overlay.emplace(at, std::move(block)).first;
            }
            std::memcpy(it->second.data() + (r.off - at), r.p, r.len);
        }
        return 0;
    }
    int rc = replayRecords(v, records, path);
    if (!rc && v.logRemovalOwed)
        rc = removeLog(logPathOf(v.hostPath));
    v.logRemovalOwed = false;
    // The container changes from now on without that log: it names none
    // (a logged mount names its own).
    if (!rc)
        rc = untie(v);
    return rc;
}

} // namespace qfs

extern "C" int32_t qfs_notice(char16_t *text, int32_t size)
{
    const std::u16string t = qfs::wide(qfs::lastNotice);
    if (text && size > 0) {
        const size_t n = std::min(t.size(), size_t(size - 1));
        std::copy_n(t.begin(), n, text);
        text[n] = 0;
    }
    return int32_t(t.size());
}
