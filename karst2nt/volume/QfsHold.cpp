// Holding a volume's changes in its cache and writing them all at once: a
// batch of changes (an engine's commit) reaches the container whole or not
// at all. The changed blocks go first to a side log beside the container,
// which is synced; then to their places; the container is synced and the
// log's header cleared and synced: three syncs, the container's once more
// before the log's when the batch grew it, and the folder's once for
// the log's name at the first batch of a mount (the log stays, empty of a
// batch, until the unmount removes it; each batch writes over the last
// one's, so that no commit waits for the file system to free blocks). A
// batch begun synced has the host file's data synced by a thread while it
// holds its changes, and waits for that sync before its log is written. A mount that finds a whole log
// writes its blocks again, so that a crash while the blocks went to their
// places costs nothing.
#include "karst2nt/volume/QfsVolume.h"
#include "karst2nt/volume/QfsLogIo.h"
#include "records/KarstClosingThreads.h"
#include "records/KarstWriteHook.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qfs {

namespace {

// Log layout (little-endian): a 40-byte header, then per block a record
// of its host offset (8 bytes), its length (4), 4 zero bytes and the bytes
// as they go to the host file.
constexpr uint32_t kLogMagic = 0x4A4C4651u; // "QFLJ"
// Version 2 sums the records eight bytes at a time; a log of version 1,
// summed a byte at a time, is still read. Version 3 is written over the
// log of an earlier batch: its file may be longer than its records (the
// rest is the earlier batch's, outside the sum); the files of 1 and 2
// end with their records.
constexpr uint32_t kLogVersion = 3;
constexpr uint32_t kLogVersionExact = 2;
constexpr uint32_t kLogVersionBytewise = 1;
constexpr size_t kLogHeader = 40;
// Where the header keeps the generation of the write-ahead log whose
// blocks the batch took in (0: none), in a whole log and a cleared one:
// that log's groups are older than the batch and are not replayed.
constexpr size_t kLogWalGeneration = 32;
constexpr size_t kLogRecordHeader = 16;

constexpr uint64_t kChecksumSeed = 0xcbf29ce484222325ull;

uint64_t checksum(const uint8_t *p, size_t n, uint64_t h = kChecksumSeed)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// The batch in the log is done: its header, cleared, makes the log none
// before any later change of the container can reach the disk. It keeps
// the generation of the write-ahead log the batch took in.
int clearLog(const std::string &path, uint64_t walGeneration)
{
    // read and write: the sync trace copies the file through it
    int lfd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (lfd < 0)
        return QFS_EIO;
    uint8_t none[kLogHeader] = {};
    putLe(none + kLogWalGeneration, walGeneration, 8);
    bool cleared = writeWhole(lfd, none, sizeof none, 0) && hostDataSync(lfd) == 0;
    if (cleared)
        karstx::writehook::afterFileSync(lfd);
    ::close(lfd);
    return cleared ? 0 : QFS_EIO;
}

std::string folderOf(const std::string &path)
{
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : path.substr(0, cut);
}

} // namespace

// The log's name must last once it is written, and its removal before any
// later change of the container can: both are made durable.
int syncFolder(const std::string &path)
{
    const std::string folder = folderOf(path);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QFS_EIO;
    int rc = hostSync(fd) == 0 ? 0 : QFS_EIO;
    karstx::writehook::afterFolderSync(folder.c_str());
    ::close(fd);
    return rc;
}

bool writeWhole(int fd, const uint8_t *p, size_t n, uint64_t off)
{
    while (n) {
        karstx::writehook::beforeFileWrite();
        ssize_t done = ::pwrite(fd, p, n, off_t(off));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        off += uint64_t(done);
        n -= size_t(done);
    }
    return true;
}

int removeLog(const std::string &path)
{
    karstx::writehook::beforeFileWrite();
    karstx::writehook::beforeRemove(path.c_str());
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return QFS_EIO;
    return syncFolder(path);
}

void forgetLog(Volume &v)
{
    if (!v.logNamed || v.hostPath.empty())
        return;
    v.logNamed = false;
    // An empty log left by a crash before this is ignored and removed. Held
    // open across the removal, its blocks are freed by a thread's close.
    const std::string path = logPathOf(v.hostPath);
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    karstx::writehook::beforeFileWrite();
    karstx::writehook::beforeRemove(path.c_str());
    ::unlink(path.c_str());
    karstx::libraryClosingThreads().close(&held, 1);
}

std::string logPathOf(const std::string &host) { return host + "-qfj"; }

void Volume::readThroughOverlay(uint64_t off, uint8_t *const *dst, int count) const
{
    const uint64_t end = off + uint64_t(count) * blockSize;
    auto it = overlay.upper_bound(off);
    if (it != overlay.begin())
        --it;
    for (; it != overlay.end() && it->first < end; ++it) {
        const uint64_t from = std::max(it->first, off), to = std::min(it->first + it->second.size(), end);
        for (uint64_t x = from; x < to; ++x)
            dst[(x - off) / blockSize][(x - off) % blockSize] = it->second[x - it->first];
    }
}

namespace {
void *syncData(void *arg)
{
    // runs without the volume's lock: the seam was asked before it started
    auto *b = static_cast<Volume::BehindSync *>(arg);
    b->result = !b->fails && ::fdatasync(b->fd) == 0 && (b->hostToo < 0 || ::fdatasync(b->hostToo) == 0) ? 0 : QFS_EIO;
    return nullptr;
}
} // namespace

bool Volume::syncBehind(bool log)
{
    settleBehind();
    // the container names the log's generation durably before the log counts
    if (log && walSyncTie() != 0)
        return false;
    behind.log = log;
    behind.fd = log ? walFd : fd;
    behind.result = 0;
    behind.end = log ? walEnd : hostEnd;
    behind.header = walHeaderGeneration;
    // blocks the log's checkpoints wrote in place since the container's last sync
    behind.hostToo = log && walInPlace ? fd : -1;
    behind.hostEnd = hostEnd;
    behind.fails = karstx::writehook::syncFails();
    if (::pthread_create(&behind.thread, nullptr, &syncData, &behind) == 0) {
        behind.owner = thisProcess();
        return true;
    }
    // no thread to be had: the syncs are made here
    if (syncData(&behind), behind.result != 0)
        return false;
    settled(behind);
    return true;
}

void Volume::settled(const BehindSync &b)
{
    karstx::writehook::afterFileSync(b.fd);
    if (b.log) {
        walSynced = std::max(walSynced, b.end);
        // the header written before the sync began is on the disk
        if (b.header == walHeaderGeneration) {
            walGuard = 0;
            walDurableGeneration = b.header;
        }
    } else
        hostEndDurable = b.end;
    if (b.hostToo >= 0) {
        karstx::writehook::afterFileSync(b.hostToo);
        hostEndDurable = b.hostEnd;
        walInPlace = false;
    }
}

int Volume::settleBehind()
{
    if (behind.owner) {
        // a forked child cannot wait for its parent's thread
        const bool mine = behind.owner == thisProcess();
        behind.owner = 0;
        if (mine)
            ::pthread_join(behind.thread, nullptr);
        if (mine && behind.result == 0) {
            settled(behind);
        } else {
            behind.owed = true;
        }
    }
    if (behind.owed) {
        // it failed: made here, or nothing may rely on it
        behind.fd = behind.log ? walFd : fd;
        behind.end = behind.log ? walEnd : hostEnd;
        behind.header = walHeaderGeneration;
        behind.hostToo = behind.log && walInPlace ? fd : -1;
        behind.hostEnd = hostEnd;
        if (behind.fd >= 0 && (syncData(&behind), behind.result != 0))
            return QFS_EIO;
        if (behind.fd >= 0)
            settled(behind);
        behind.owed = false;
    }
    return 0;
}

void Volume::startWriteback(uint64_t end)
{
    constexpr uint64_t kStretch = uint64_t(2) << 20;
    if (memory || readOnly || fd < 0 || cacheMode != QFS_CACHE_WRITE_THROUGH) {
        writebackNext = UINT64_MAX;
        return;
    }
    // only a start, never waited for: the commit's syncs make it durable
    // (a batch's own write-out is followed by its sync at once)
    if (writebackNext != 0 && !holding)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    writebackNext = end + kStretch;
}

void Volume::startWriteOut(uint64_t off, uint64_t len)
{
    constexpr uint64_t kStretch = uint64_t(1) << 20;
    writeOutLo = std::min(writeOutLo, off);
    writeOutHi = std::max(writeOutHi, off + len);
    if (writeOutHi - writeOutLo < kStretch)
        return;
    const uint64_t to = std::min(writeOutHi, hostEndDurable);
    // only a start: the sync after the write-out makes it durable
    if (to > writeOutLo)
        ::sync_file_range(fd, off_t(writeOutLo), off_t(to - writeOutLo), SYNC_FILE_RANGE_WRITE);
    writeOutLo = UINT64_MAX;
    writeOutHi = 0;
}

int Volume::writeHeld()
{
    if (readOnly)
        return 0;
    // What the host file held before the batch is on the disk before the
    // log can count: the log's blocks are written over it.
    if (int rc = settleBehind())
        return rc;
    // The side log names the write-ahead log's generation: that one must
    // be the one on the disk (a batch begun synced has synced it).
    if (walFd >= 0 && walSyncOwed() && walSyncNow() != 0)
        return QFS_EIO;
    // The log it names is not replayed after a cut: what its blocks put in
    // place must be on the disk before the side log stands for them.
    if (walInPlace) {
        if (hostDataSync(fd) != 0)
            return QFS_EIO;
        karstx::writehook::afterFileSync(fd);
        hostEndDurable = hostEnd;
        walInPlace = false;
    }
    // The write-out goes by calls: the pages stores touched would only stay
    // in the process's memory.
    dropMapped();
    int first = 0;
    for (InodeSlot &s : inodes)
        if (s.users > 0 && (s.changed || s.pending)) {
            int rc = writeInode(s);
            if (rc && !first)
                first = rc;
        }
    if (first)
        return first;
    std::vector<Buffer *> order;
    for (Buffer *b : bufferAt)
        if (b->changed && b->volumeId)
            order.push_back(b);
    if (order.empty() || memory)
        return flushChanged();
    std::sort(order.begin(), order.end(), [](const Buffer *a, const Buffer *b) { return a->block < b->block; });

    // Written over the mount's earlier log, whose header the end of its
    // batch cleared, without cutting it: cutting frees blocks, which the
    // file system may take long to do. Until the new header and records
    // are synced, a crash leaves no whole log (a header that reached the
    // disk before some of the records fails their sum), and no block goes
    // to its place before that sync.
    const std::string path = logPathOf(hostPath);
    int lfd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lfd < 0)
        return mapHostErrno(errno) == QFS_ENOSPC ? QFS_ENOSPC : QFS_EIO;
    // The records go out a piece at a time and the header last: a log
    // without its header is no log, and the whole log never sits in memory.
    constexpr size_t kPiece = size_t(256) << 10;
    // kept for the mount's next batch: new memory costs a fault a page
    std::vector<uint8_t> &piece = logPiece;
    piece.clear();
    piece.reserve(kPiece + kLogRecordHeader + blockSize);
    WordSum sum;
    uint64_t pieceAt = kLogHeader, records = 0;
    bool logged = true;
    // The disk starts on each piece inside the earlier log's length as it
    // goes (a start only; the log's sync makes it durable): a piece past it
    // is left to that sync, which allocates its blocks in one go.
    struct stat logStat {};
    const uint64_t logLength = ::fstat(lfd, &logStat) == 0 ? uint64_t(logStat.st_size) : 0;
    auto send = [&]() {
        sum.add(piece.data(), piece.size());
        logged = logged && writeWhole(lfd, piece.data(), piece.size(), pieceAt);
        if (logged && pieceAt + piece.size() <= logLength)
            ::sync_file_range(lfd, off_t(pieceAt), off_t(piece.size()), SYNC_FILE_RANGE_WRITE);
        pieceAt += piece.size();
        piece.clear();
    };
    auto record = [&](uint64_t at, const uint8_t *p, size_t n) {
        uint8_t head[kLogRecordHeader] = {};
        putLe(head, at, 8);
        putLe(head + 8, n, 4);
        piece.insert(piece.end(), head, head + kLogRecordHeader);
        piece.insert(piece.end(), p, p + n);
        ++records;
        if (piece.size() >= kPiece)
            send();
    };
    // A batch begun synced finds the bytes its blocks held before it in the
    // host file, on the disk since that sync and untouched while holding:
    // the log keeps only the runs of changed bytes that differ from them.
    // Should a crash leave the blocks in place in part, every byte outside
    // the runs is the same before and after the batch, so writing the runs
    // again gives the batch whole.
    // The log counts only once the container's length is on the disk (a
    // record past the container's end makes the log none of it), and an
    // overwritten log's sync commits no change of length itself: a
    // container grown since its last sync has it synced while the records
    // go out (nothing else reaches the host file while holding). A logged
    // mount's log names its write-ahead log and may reach past that length.
    const bool grown = walFd < 0 && hostEnd != hostEndDurable;
    if (grown && !syncBehind()) {
        ::close(lfd);
        return QFS_EIO;
    }
    // A logged mount's log does not wait for the container's length: it
    // carries it, as an empty record.
    if (walFd >= 0)
        record(hostEnd, nullptr, 0);
    std::vector<uint8_t> &old = logOld, &fresh = logFresh;
    old.resize(kMaxJoinedBlocks * blockSize);
    fresh.resize(blockSize);
    for (size_t i = 0; i < order.size();) {
        size_t n = 1;
        while (i + n < order.size() && n < kMaxJoinedBlocks && order[i + n]->block == order[i]->block + n)
            ++n;
        const uint64_t runAt = base + order[i]->block * blockSize;
        size_t known = 0; // bytes of the run read from the host file
        while (heldSynced && known < n * blockSize) {
            ssize_t got = ::pread(fd, old.data() + known, n * blockSize - known, off_t(runAt + known));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            known += size_t(got);
        }
        for (size_t k = 0; k < n; ++k) {
            Buffer *b = order[i + k];
            const uint32_t from = b->dirtyLo, to = b->dirtyHi;
            const uint64_t at = runAt + k * blockSize;
            const uint8_t *now = b->data.get();
            if (scrambled && b->block >= firstScrambled) {
                for (uint32_t x = from; x < to; ++x)
                    fresh[x] = now[x] ^ xorBlock[x];
                now = fresh.data();
            }
            const size_t oldEnd = known > k * blockSize ? std::min<size_t>(known - k * blockSize, blockSize) : 0;
            if (oldEnd < to) {
                record(at + from, now + from, to - from);
                continue;
            }
            const uint8_t *before = old.data() + k * blockSize;
            // by words of the block, a run ending at 32 equal bytes
            constexpr uint32_t kGapWords = 4;
            auto same = [&](uint32_t w) {
                uint64_t x, y;
                std::memcpy(&x, now + w * 8, 8);
                std::memcpy(&y, before + w * 8, 8);
                return x == y;
            };
            const uint32_t endWord = (to + 7) / 8;
            for (uint32_t w = from / 8; w < endWord;) {
                // equal bytes, a stretch at a time (most of a changed block
                // is as it was), then four words at a time
                constexpr uint32_t kStretchWords = 32;
                while (w + kStretchWords <= endWord &&
                       std::memcmp(now + w * 8, before + w * 8, kStretchWords * 8) == 0)
                    w += kStretchWords;
                for (uint64_t x[4], y[4]; w + 4 <= endWord; w += 4) {
                    std::memcpy(x, now + w * 8, 32);
                    std::memcpy(y, before + w * 8, 32);
                    if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0)
                        break;
                }
                while (w < endWord && same(w))
                    ++w;
                if (w == endWord)
                    break;
                uint32_t last = w, e = w + 1;
                for (; e < endWord && e - last <= kGapWords; ++e)
                    if (!same(e))
                        last = e;
                const uint32_t lo = std::max(from, w * 8), hi = std::min(to, (last + 1) * 8);
                record(at + lo, now + lo, hi - lo);
                w = last + 1;
            }
        }
        i += n;
    }
    if (!piece.empty())
        send();
    const size_t size = size_t(pieceAt);
    uint8_t header[kLogHeader] = {};
    putLe(header, kLogMagic, 4);
    putLe(header + 4, kLogVersion, 4);
    putLe(header + 8, records, 8);
    putLe(header + 16, size - kLogHeader, 8);
    putLe(header + 24, sum.value(), 8);
    // (the generation whose header the disk holds, which a cut replays)
    const uint64_t walTaken = walFd >= 0 ? walDurableGeneration : 0;
    putLe(header + kLogWalGeneration, walTaken, 8);
    if (grown && settleBehind() != 0)
        logged = false;
    logged = logged && writeWhole(lfd, header, sizeof header, 0) && hostDataSync(lfd) == 0;
    if (logged)
        karstx::writehook::afterFileSync(lfd);
    ::close(lfd);
    // the log's name lasts from the first batch of the mount on
    if (logged && !logNamed)
        logNamed = syncFolder(path) == 0;
    if (!logged || !logNamed) {
        // Nothing went to its place: the changes stay held.
        logNamed = false;
        removeLog(path);
        return QFS_ENOSPC;
    }
    writingOut = !memory && fd >= 0;
    writeOutLo = UINT64_MAX;
    writeOutHi = 0;
    int rc = flushChanged();
    writingOut = false;
    // The write-ahead log starts again when the batch ends: the container
    // names that generation with this sync.
    if (!rc && wal && walFd >= 0) {
        if (!walNext)
            walNext = qfs::freshGeneration();
        if (!walTie(walNext))
            rc = QFS_EIO;
    }
    const uint64_t ties = walTieWrites;
    // the container's bytes and length; its times need not last
    if (!rc && hostDataSync(fd) != 0)
        rc = QFS_EIO;
    if (!rc) {
        karstx::writehook::afterFileSync(fd);
        hostEndDurable = hostEnd;
        walTieSynced(ties);
    }
    // A failed write in place is mended from the log at the next mount.
    if (!rc)
        rc = clearLog(path, walTaken);
    // the host file may then hold bytes that are not on the disk
    if (rc)
        heldSynced = false;
    return rc;
}

int recoverLog(Volume &v)
{
    const std::string path = logPathOf(v.hostPath);
    int lfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lfd < 0)
        return 0;
    struct stat st {};
    std::vector<uint8_t> log(kLogHeader);
    auto readAll = [&](size_t from) {
        return from + readUpTo(lfd, log.data() + from, log.size() - from, from) == log.size();
    };
    bool whole = ::fstat(lfd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) >= kLogHeader &&
                 readAll(0);
    // Whole or cleared, the batch took in the write-ahead log of this
    // generation (a whole log's header is known only once its sum is).
    const uint64_t taken = whole ? getLe(&log[kLogWalGeneration], 8) : 0;
    if (whole && std::all_of(log.begin(), log.begin() + kLogWalGeneration, [](uint8_t b) { return b == 0; }))
        v.walSuperseded = taken;
    whole = whole && getLe(&log[0], 4) == kLogMagic;
    // A log cut short was written before any block went to its place.
    const uint64_t version = whole ? getLe(&log[4], 4) : 0;
    const uint64_t recordBytes = whole ? getLe(&log[16], 8) : 0;
    const uint64_t fileRecords = whole ? uint64_t(st.st_size) - kLogHeader : 0;
    whole = whole && (version == kLogVersion ? recordBytes <= fileRecords : recordBytes == fileRecords);
    if (whole) {
        log.resize(kLogHeader + size_t(recordBytes));
        whole = readAll(kLogHeader);
    }
    ::close(lfd);
    if (whole) {
        WordSum sum;
        if (version == kLogVersion || version == kLogVersionExact)
            sum.add(log.data() + kLogHeader, log.size() - kLogHeader);
        whole = version == kLogVersion || version == kLogVersionExact ? getLe(&log[24], 8) == sum.value()
                : version == kLogVersionBytewise ? getLe(&log[24], 8) == checksum(log.data() + kLogHeader,
                                                                                  log.size() - kLogHeader)
                                                  : false;
    }
    // The log's records (host offset and bytes): each inside the container
    // file as it is (the file grows before blocks go into it), or the log is
    // none of this container's.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> records;
    struct stat host {};
    if (whole && ::fstat(v.fd, &host) == 0) {
        const uint64_t count = getLe(&log[8], 8);
        size_t at = kLogHeader;
        for (uint64_t i = 0; i < count && whole; ++i) {
            const uint64_t off = at + kLogRecordHeader <= log.size() ? getLe(&log[at], 8) : 0;
            const size_t len = at + kLogRecordHeader <= log.size() ? size_t(getLe(&log[at + 8], 4)) : 0;
            // a logged mount's batch does not wait for the container's
            // length: its records grow the container as they go in
            const uint64_t reach = taken ? v.base + uint64_t(kMaxBlocks + 16) * v.blockSize : uint64_t(host.st_size);
            whole = at + kLogRecordHeader + len <= log.size() && off + len <= reach;
            if (whole) {
                const uint8_t *p = &log[at + kLogRecordHeader];
                records.emplace_back(off, std::vector<uint8_t>(p, p + len));
            }
            at += kLogRecordHeader + len;
        }
    }
    if (!whole)
        records.clear();
    if (v.readOnly) {
        // left for a mount that may write; read through it meanwhile
        for (auto &[off, bytes] : records)
            v.overlay[off] = std::move(bytes);
        return 0;
    }
    if (whole)
        v.walSuperseded = taken;
    std::vector<LogRecord> places;
    for (const auto &[off, bytes] : records)
        places.push_back({off, bytes.data(), bytes.size()});
    // While a write-ahead log it names may be there, it goes first.
    v.logRemovalOwed = v.walSuperseded != 0 && ::access(walPathOf(v.hostPath).c_str(), F_OK) == 0;
    return replayRecords(v, places, path, !v.logRemovalOwed);
}

int replayRecords(Volume &v, const std::vector<LogRecord> &records, const std::string &log, bool remove)
{
    if (!records.empty()) {
        for (const LogRecord &r : records) {
            // an empty record: the container's length when it was logged
            struct stat st {};
            if (!r.len && ::fstat(v.fd, &st) == 0 && uint64_t(st.st_size) < r.off && ::ftruncate(v.fd, off_t(r.off)) != 0)
                return QFS_EIO;
            if (r.len && !writeWhole(v.fd, r.p, r.len, r.off))
                return QFS_EIO;
        }
        if (hostSync(v.fd) != 0)
            return QFS_EIO;
        karstx::writehook::afterFileSync(v.fd);
    }
    return remove ? removeLog(log) : 0;
}

size_t readUpTo(int fd, uint8_t *p, size_t n, uint64_t off)
{
    size_t got = 0;
    while (got < n) {
        ssize_t k = ::pread(fd, p + got, n - got, off_t(off + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += size_t(k);
    }
    return got;
}

} // namespace qfs

using namespace qfs;

extern "C" {

int32_t qfs_batch(QfsVolume *volume, int32_t op)
{
    if (!volume)
        return -1;
    Guard g(volume);
    if (!g) {
        volume->lastError = QFS_E_LOCK;
        return -1;
    }
    switch (op) {
    case QFS_BATCH_BEGIN:
        // blocks the write-ahead log holds join the batch
        if (!volume->readOnly)
            volume->holding = true;
        ++volume->walEpoch;   // the batch's changes reach the container outside the log
        volume->heldSynced = false;
        return 0;
    case QFS_BATCH_BEGIN_SYNCED:
        // What is changed so far goes to the host file, whose data a thread
        // syncs while the batch holds every later change.
        if (volume->readOnly) {
            volume->lastError = QFS_EROFS;
            return -1;
        }
        try {
            if (int rc = volume->flushPoint(Volume::Durable::Behind)) {
                volume->settleBehind();
                volume->lastError = rc;
                return -1;
            }
        } catch (const std::bad_alloc &) {
            volume->settleBehind();
            volume->lastError = QFS_ENOMEM;
            return -1;
        }
        volume->holding = true;
        volume->heldSynced = true;
        ++volume->walEpoch;
        return 0;
    case QFS_BATCH_SETTLE:
        if (int rc = volume->settleBehind()) {
            volume->lastError = rc;
            return -1;
        }
        return 0;
    case QFS_BATCH_END:
        try {
            int rc = volume->sync();
            // The write-ahead log's groups are the batch's now: a new
            // generation, durable before the next batch's side log names it.
            if (!rc && volume->wal && volume->holding)
                rc = volume->walRestart(false);
            // what failed to go stays changed, for the next flush to try
            volume->holding = false;
            if (rc) {
                volume->lastError = rc;
                return -1;
            }
        } catch (const std::bad_alloc &) {
            volume->holding = false;
            volume->settleBehind();
            volume->lastError = QFS_ENOMEM;
            return -1;
        }
        return 0;
    case QFS_BATCH_DEFER:
        // a lazy volume keeps its changes anyway, a single buffer cannot
        // (a logged mount keeps every change anyway, and logs the long
        // call's changes as one group when it ends)
        if (volume->wal)
            ++volume->walGroups;
        else if (!volume->readOnly && volume->cacheMode == QFS_CACHE_WRITE_THROUGH)
            volume->deferring = true;
        return 0;
    case QFS_BATCH_GROUP:
        // other mounts write as they always do: nothing for WRITE to end
        if (!volume->wal)
            return 0;
        ++volume->walGroups;
        return 1;
    case QFS_BATCH_WRITE: {
        if (volume->wal && volume->walGroups > 0) {
            if (--volume->walGroups > 0)
                return 0;
            return reported(volume, [&] {
                int rc = volume->walCommit();
                // a flush point inside asked for the container durable (a
                // batch that took the group in makes it durable itself)
                if (!rc && volume->walCheckpointOwed && !volume->holding && !volume->gathering) {
                    volume->walCheckpointOwed = false;
                    rc = volume->walCheckpoint(true);
                }
                return rc;
            });
        }
        const bool deferred = volume->deferring && !volume->holding;
        volume->deferring = false;
        return deferred ? reported(volume, [&] { return volume->flushChanged(); }) : 0;
    }
    case QFS_BATCH_FLUSH:
        // a catalog change: what was written again and again before it is
        // not what comes next, and the mapping goes with the call
        return reported(volume, [&] {
            const int rc = volume->flushPoint(Volume::Durable::No);
            volume->releaseMapped();
            return rc;
        });
    case QFS_BATCH_HELD: {
        uint64_t n = 0;
        for (Buffer *b : volume->bufferAt)
            n += b->changed && b->volumeId;
        return int32_t(std::min<uint64_t>(n * volume->blockSize / 1024, 0x7FFFFFFF));
    }
    default:
        volume->lastError = QFS_EINVAL;
        return -1;
    }
}

} // extern "C"
