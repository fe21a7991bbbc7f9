#pragma once
// The mounted volume: block transfer, block cache, allocation and inodes.
// Everything in memory is in native order; the accessors convert at the
// buffer boundary for a volume made in the other byte order.
#include "karst2nt/volume/QfsBlockPool.h"
#include "karst2nt/volume/qfs.h"
#include "records/KarstWriteHook.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/uio.h>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>
#include <sys/types.h>

namespace qfs {

constexpr uint16_t kSignature = 0x2468;
constexpr uint16_t kSignatureSwapped = 0x6824;
constexpr uint32_t kMaxBlocks = 1048576;   // the largest volume that can be made
constexpr int kTableSize = 256;       // descriptors, open-file entries, inode slots
constexpr int kMaxPath = 255;
constexpr int kMaxName = 61;
constexpr int kNameChars = 62;
constexpr int kEntrySize = 128;
constexpr int kDirectCount = 7;
constexpr uint16_t kTypeMask = 0xF000, kTypeDir = 0x4000, kTypeFile = 0x8000;
constexpr int kPendingAccess = 2, kPendingChange = 4, kPendingModify = 8;
constexpr uint16_t kFlagScrambled = 0x0001, kFlagPassword = 0x0002, kFlagStaggered = 0x0004,
                   kFlagScrambledToo = 0x1000;
constexpr auto kLockTimeout = std::chrono::milliseconds(60000);

extern const uint8_t kStaggerPattern[32];
extern const uint16_t kMaskTable[32];

inline uint16_t bswap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }

// Masking of the password and volume-key fields (34 words each).
void maskField(const char16_t *text, size_t length, uint16_t field[34]);
std::u16string unmaskField(const uint16_t field[34], size_t length);
// The volume XOR block from an unmasked key.
void deriveXorBlock(const std::u16string &key, uint8_t *block, size_t size);

struct Super {
    uint32_t inodeCount = 0;
    uint32_t clusterCount = 0;
    int16_t inodeBitmapBlocks = 0;
    int16_t clusterBitmapBlocks = 0;
    uint32_t firstDataCluster = 0;
    uint32_t clusterShift = 0;
    uint32_t maxFileSize = 0;
    uint16_t signature = 0;
    uint8_t passwordLength = 0;
    uint8_t keyLength = 0;
    uint16_t password[34] = {};
    uint16_t key[34] = {};
    uint16_t flags = 0;
};

struct Inode {
    uint16_t mode = 0, links = 0, owner = 0, group = 0;
    uint32_t size = 0, atime = 0, mtime = 0, ctime = 0;
    uint32_t direct[kDirectCount] = {};
    uint32_t single = 0, dbl = 0, reserved = 0;
};

struct InodeSlot {
    Inode d;
    uint32_t number = 0;
    uint32_t volumeId = 0;
    int users = 0;
    int pending = 0;
    bool changed = false;
    bool repositioned = false;   // read-ahead stays short after a seek
    int parked = 0;              // parked handles on this inode
    bool selfCached = false;     // its opener keeps its own cache of its contents
    bool unordered = false;      // its data may reach the host file in any order (qfs_unordered)
};

struct Buffer {
    uint64_t block = 0;
    uint32_t volumeId = 0;        // 0: holds no valid block
    bool changed = false;
    bool meta = false;
    int users = 0;
    Buffer *hashNext = nullptr;
    Buffer *prev = nullptr, *next = nullptr;   // the list of unused buffers, oldest first
    bool listed = false;
    uint32_t dirtyLo = 0, dirtyHi = 0;   // changed byte range
    uint8_t gathered = 0;   // waits for the end of a gather: 1 in its order, 2 in any order
    // A lazily kept block of a file its opener cached itself and closed for
    // good: its memory goes back once the next sync has written it.
    bool dropWhenWritten = false;
    // Changed since the write-ahead log last took it (logLo..logHi), and
    // taken by the log since its last checkpoint.
    bool unlogged = false, inWal = false;
    uint32_t logLo = 0, logHi = 0;
    uint64_t loggedTo = 0;   // the log's end after the group that last took it
    // The next group's records of this block, in the order a replay applies
    // them: bytes as they stand when the group goes, or bytes moved within
    // the block as they stood then (an index leaf's insert shifts the rest
    // of the leaf by one entry). Too many fold into the bytes of logLo..logHi.
    struct LogOp {
        uint32_t dst = 0, len = 0, src = kBytes;
    };
    static constexpr uint32_t kBytes = UINT32_MAX;
    static constexpr int kLogOps = 6;
    LogOp logOps[kLogOps];
    uint8_t logOpCount = 0;
    // Byte ranges that the log's groups of this generation restore exactly
    // (valid while coverEpoch is the volume's walEpoch): only these may be
    // the source of a move.
    static constexpr int kCovers = 4;
    uint32_t cover[kCovers][2] = {};
    uint8_t coverCount = 0;
    uint64_t coverEpoch = 0;
    PooledBlock data;
};

// A file kept open by a driver layer between calls (qfs_park). Handed
// back (qfs_unpark), its entry stays, marked out, so that the next park of
// the same file takes it up again without copying the path.
struct Parked {
    int32_t kind = 0;
    const void *record = nullptr;
    std::u16string path;
    QfsFile *file = nullptr;
    int slot = -1;
    void *object = nullptr;
    QfsParkedClose close = nullptr;
    bool out = false;
    uint64_t parkedAt = 0;   // when it was parked last: the oldest goes first
};
constexpr size_t kMaxParked = 48;
constexpr int kInitialBuffers = 64;

struct OpenFile {
    int32_t flags = 0;
    int users = 0;
    int slot = -1;
    uint32_t position = 0;
    int access = 0;
};

enum class Fill { Read, Overwrite, Zero };

// The volume's recursive lock: levels nest for the owning thread and a wait
// ends after its time. Every volume call takes it, so a free lock is taken
// and given back with one atomic operation each, without the library's
// timed mutex and its second lock inside. A thread that has waited past
// kStarveAfter goes first: other takers stand back until it has had the
// lock, so that a stream of calls cannot starve the log's syncer.
class VolumeMutex {
public:
    VolumeMutex() = default;
    VolumeMutex(const VolumeMutex &) = delete;
    VolumeMutex &operator=(const VolumeMutex &) = delete;

    bool try_lock()
    {
        const pthread_t self = ::pthread_self();
        // Only the holder stores its own id here.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        uint32_t free = 0;
        if (starving_.load(std::memory_order_relaxed) ||
            !word_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        take(self);
        return true;
    }
    bool try_lock_for(std::chrono::milliseconds wait);
    void lock()
    {
        while (!try_lock_for(std::chrono::milliseconds(60000))) {
        }
    }
    // The holder's levels (only the holder asks).
    uint32_t depth() const { return depth_; }
    // Only the holder calls it.
    void unlock()
    {
        if (--depth_ != 0)
            return;
        owner_.store(pthread_t(), std::memory_order_relaxed);
        if (word_.exchange(0, std::memory_order_release) == 2)
            wakeWaiter();
    }
    static constexpr std::chrono::microseconds kStarveAfter{2000};

private:
    void take(pthread_t self)
    {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }
    void wakeWaiter();

    std::atomic<uint32_t> word_{0};   // 0 free, 1 held, 2 held and maybe waited for
    std::atomic<bool> starving_{false};  // a long waiter goes first
    std::atomic<pthread_t> owner_{};  // the holder (a live thread's id is never 0), else 0
    uint32_t depth_ = 0;              // the holder's levels
};

struct WalSyncer;
// This process's id without a system call (a forked child's its own).
pid_t thisProcess();
constexpr uint64_t kWalRestartBehind = uint64_t(32) << 20;

// The host's syncs (a test seam fails them all, as a failing disk would).
inline int hostDataSync(int fd)
{
    if (karstx::writehook::syncFails()) {
        errno = EIO;
        return -1;
    }
    return ::fdatasync(fd);
}
inline int hostSync(int fd)
{
    if (karstx::writehook::syncFails()) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

struct Volume {
    VolumeMutex mutex;
    std::chrono::milliseconds lockTimeout = kLockTimeout;
    int32_t lastError = 0;

    // device
    int fd = -1;
    uint32_t blockSize = 0;
    uint64_t base = 0;
    bool swap = false;
    bool scrambled = false;
    uint64_t firstScrambled = 0;
    std::vector<uint8_t> xorBlock, scratch;   // scratch stays zeros on a volume that is not scrambled
    bool readOnly = false;
    bool memory = false;
    std::string hostPath;
    uint64_t hostEnd = 0;           // host file (or image) length in bytes
    std::vector<uint8_t> image;     // memory volume
    uint64_t imageReserve = 0;
    uint64_t pageSize = 4096;
    int cacheMode = 0;

    // superblock and allocation
    Super sb;
    uint32_t inodeHint = 0, clusterHint = 0;
    uint32_t inodesPerBlock = 0, pointersPerBlock = 0;
    uint64_t totalBlocks = 0;
    uint64_t inodeTableStart = 0, clusterBitmapStart = 0;

    // cache
    std::deque<Buffer> buffers;          // grows only, so held buffers stay put
    std::vector<Buffer *> bufferAt;      // the same buffers by index, without the deque's arithmetic
    Buffer &buf(int i) { return *bufferAt[size_t(i)]; }
    std::vector<Buffer *> hash;
    Buffer *lruHead = nullptr, *lruTail = nullptr;
    int inUse = 0;
    size_t dropsMarked = 0;   // buffers marked dropWhenWritten since the last sync looked
    int batch = 1;

    InodeSlot inodes[kTableSize];
    // A file whose size or block map grew and whose inode is not written
    // yet; it is written before any other file's data, so that nothing
    // another file comes to refer to is out of reach after a crash.
    InodeSlot *unsettled = nullptr;
    int settleInodes(const InodeSlot *except);
    // The inode number of each slot in use, 0 for a free one: a dense copy
    // that iget scans instead of the slots themselves.
    uint32_t slotInode[kTableSize] = {};
    int slotsInUse = 0;
    OpenFile files[kTableSize];
    QfsFile *descriptors[kTableSize] = {};
    int rootSlot = -1;
    std::vector<QfsFind *> finds;
    std::vector<Parked> parked;
    size_t parkedNow = 0;         // entries of parked that are not out
    uint64_t parkings = 0;
    // Closes the parked files on one inode slot (-1: all of them); the first
    // close that fails leaves its errno in parkedError.
    int closeParked(int slot);
    int parkedError = 0;
    // The parked close's failure, once.
    int takeParkedError()
    {
        int rc = parkedError;
        parkedError = 0;
        return rc;
    }
    // The cache may grow to this many buffers; it starts smaller.
    size_t bufferLimit = 0;
    // A budgeted mount's limit follows the container within the process's
    // cache budget (CacheBudget.h): cacheShare bytes of it are this
    // volume's, given back at the unmount.
    bool budgeted = false;
    uint64_t cacheShare = 0;
    void followContainer();
    void leaveBudget();
    // A lazy mount's cache fills with every block a bulk load writes: its
    // blocks come from the pool's pieces (QfsBlockPool.h), but for those of
    // a file whose opener caches it itself (heapBlocks), which all leave
    // the cache once that file is closed for good, and whose heap holes the
    // next allocations reuse. Other mounts hold what they read again and
    // take their blocks from the heap, where a piece's rounding would only
    // add to the peak.
    bool heapBlocks = false;
    PooledBlock blockMemory() const
    {
        return heapBlocks || cacheMode != QFS_CACHE_LAZY ? heapBlock(blockSize) : pooledBlock(blockSize);
    }

    ~Volume();

    // byte order
    uint16_t get16(const uint8_t *p) const { uint16_t v; std::memcpy(&v, p, 2); return swap ? bswap16(v) : v; }
    uint32_t get32(const uint8_t *p) const { uint32_t v; std::memcpy(&v, p, 4); return swap ? bswap32(v) : v; }
    void put16(uint8_t *p, uint16_t v) const { if (swap) v = bswap16(v); std::memcpy(p, &v, 2); }
    void put32(uint8_t *p, uint32_t v) const { if (swap) v = bswap32(v); std::memcpy(p, &v, 4); }

    // block transfer: 0 or an errno (EIO short, ENOSPC failed)
    int readBlocks(uint64_t block, uint8_t *const *dst, int count);
    int writeRange(uint64_t block, const uint8_t *src, uint32_t from, uint32_t to);
    // Bytes of one block straight to or from the host file, past the cache.
    int writeBytes(uint64_t block, uint32_t from, const uint8_t *src, uint32_t len);
    // A whole block that holds len bytes at from and zeros around them, in
    // one host write and without a cache buffer.
    int writeZeroedBlock(uint64_t block, uint32_t from, const uint8_t *src, uint32_t len);
    int readBytes(uint64_t block, uint32_t from, uint8_t *dst, uint32_t len);
    // True when a transfer of a file's block goes past the cache: the
    // file's opener keeps its own copy, the block is not cached, and
    // changes go to the host file at once (not held for a commit, not kept
    // for the end of a long call, not lazy).
    bool around(const InodeSlot &s, uint64_t block);
    // Such a file's block, once written, leaves the cache.
    void passOn(const InodeSlot &s, Buffer *b);
    // True when a small read of a block the cache does not hold goes to the
    // host file alone: the cache is at its limit, so taking the block in
    // would push out one that may be wanted again, for a block a random
    // read may never see again. A block read around lately is taken in at
    // its next read, and so is the block after the last one missed.
    bool readsAround(uint64_t block, uint32_t len);
    std::vector<uint64_t> readAroundLately;
    uint64_t readAroundLast = ~uint64_t(0) - 1;
    int growHost(uint64_t needEnd, uint64_t step);

    // cache
    int getBuffer(uint64_t block, Fill fill, Buffer *&out);
    // The same with findCached(block) already looked up as hit.
    int getBufferAt(uint64_t block, Fill fill, Buffer *hit, Buffer *&out);
    int release(Buffer *b, bool meta, bool unordered = false);
    void markChanged(Buffer *b, uint32_t from, uint32_t to);
    // markChanged without the log's record of the bytes (the caller adds it)
    void noteChanged(Buffer *b, uint32_t from, uint32_t to);
    void logBytes(Buffer *b, uint32_t from, uint32_t to);
    bool logMove(Buffer *b, uint32_t dst, uint32_t src, uint32_t len);
    void coverLogged(Buffer *b);
    // Copies bytes into a buffer that holds its block's contents and marks
    // only the bytes that differ, so rewriting equal bytes costs no write.
    void storeBytes(Buffer *b, uint32_t off, const uint8_t *src, uint32_t count);
    int flushChanged();
    // Writes these changed buffers in block order, neighbours in one call.
    int writeInOrder(std::vector<Buffer *> &order);
    int writeBuffer(Buffer &b);
    Buffer *findCached(uint64_t block);
    // A cached, unchanged block read where it lies: what getBufferAt and
    // release do to such a buffer (its place among the recently used, its
    // kind), without taking it. Null when the block needs the full way.
    Buffer *readCached(Buffer *hit, bool meta);
    void readAhead(uint64_t block, int count);
    int unusedBuffers() const { return int(buffers.size()) - inUse; }

    // allocation
    int allocInode(uint32_t &number);
    int freeInode(uint32_t number);
    int allocCluster(uint32_t goal, uint32_t &cluster);
    int freeCluster(uint32_t cluster);
    bool validCluster(uint32_t c) const { return c >= sb.firstDataCluster && c < sb.clusterCount; }

    // inodes
    int iget(uint32_t number, int &slot);
    int iput(int slot);
    int readInode(uint32_t number, Inode &out);
    // Writes the inode into its block; with later, on a lazy volume, the
    // block stays changed in the cache for the next write of it or flush.
    int writeInode(InodeSlot &s, bool later = false);
    // Both inodes, first before second: in one write when they share a block.
    int writeInodes(InodeSlot &first, InodeSlot &second);
    void applyTimes(InodeSlot &s);
    int truncateFrom(InodeSlot &s, int64_t keepLast);   // frees clusters after index keepLast
    // file contents without side effects on times or position
    int rawRead(InodeSlot &s, uint32_t pos, uint8_t *dst, uint32_t count, bool meta, uint32_t &done,
                int aheadHint = 0);
    int rawWrite(InodeSlot &s, uint32_t pos, const uint8_t *src, uint32_t count, bool meta, uint32_t &done);
    int zeroRange(InodeSlot &s, uint64_t from, uint64_t to, bool meta);
    uint32_t clusterBytes() const { return blockSize << sb.clusterShift; }
    int takeBit(uint64_t mapStart, uint32_t bits, uint32_t from, uint32_t &found);
    int clearBit(uint64_t mapStart, uint32_t bit);
    Buffer *newBuffer();
    // A buffer whose memory was given back gets a block of it again.
    bool withData(Buffer &b);
    // A clean, unused buffer gives up its block and its memory; it is the
    // next one taken.
    void forget(Buffer *b);
    // The same for the cached blocks of a file whose opener kept its own
    // cache of them, once nobody holds it open.
    void forgetFile(InodeSlot &s);
    // Where a block not in the cache goes: a new buffer while the cache may
    // grow and has none free, else the least recently used one.
    Buffer *spareBuffer();
    void unlinkLru(Buffer *b);
    void appendLru(Buffer *b, bool head);
    void hashInsert(Buffer *b);
    void hashRemove(Buffer *b);
    // map file block to a volume block: 0 for a hole (alloc false)
    int bmap(InodeSlot &s, uint32_t fileBlock, bool alloc, uint64_t &block, bool &fresh);

    // Writes what changed, then has the host file synced to the disk:
    // whole, its data only (its length and contents), or not at all.
    // Behind: its data synced by a thread while the batch that begins next
    // holds its changes (settleBehind waits for it).
    enum class Durable { Whole, Data, No, Behind };
    int sync(Durable durable = Durable::Whole);
    // The same at a flush point, where what was kept open is closed first.
    int flushPoint(Durable durable)
    {
        closeParked(-1);
        int rc = sync(durable);
        int parkedRc = takeParkedError();
        return rc ? rc : parkedRc;
    }

    // Within a gather (qfs_gather) a write-through volume keeps the changed
    // data blocks it releases and writes them when the gather ends, in the
    // order they were released, neighbouring blocks in one call. Blocks of
    // unordered files join whichever write lies next to them. Metadata is
    // written when released, after every data block waiting before it.
    int gathering = 0;
    std::vector<Buffer *> gatherOrdered, gatherUnordered;
    int gatherBuffer(Buffer *b, bool unordered);
    int writeGathered();
    // A waiting block written on its own leaves the lists.
    void forgetGathered(Buffer &b);
    bool writingGathered = false;

    // Write-through and lazy stores into a shared mapping of the host file
    // (QfsMapped.cpp): a change to pages calls of this mount wrote again
    // and again a moment ago is copied there instead of being sent by
    // another call. The touched pages are bounded: they all go back when
    // they reach the bound; the mapping goes at a catalog change and at
    // the unmount.
    struct Piece {
        uint64_t off;
        const uint8_t *p;
        size_t len;
    };
    uint8_t *hostMap = nullptr;
    size_t hostMapLength = 0;
    bool hostMapFailed = false;
    uint32_t hostMapForks = 0;   // the process's forks when the mapping was made
    // per host page: when calls last wrote it and how often in a row
    std::vector<uint32_t> pageWritten;
    uint64_t hostWrites = 0;
    std::vector<uint64_t> pagesTouched;   // a bit per host page stored into since the last drop
    size_t touchedPages = 0;
    uint64_t touchedLo = UINT64_MAX, touchedHi = 0;
    // True when the pieces went into the mapping; false leaves them to a call.
    bool putMapped(const Piece *pieces, size_t count);
    // A call wrote these bytes: their pages may take stores from now on.
    void noteWritten(uint64_t off, uint64_t len);
    // Gives every touched page back.
    void dropMapped();
    // Ends the mapping (the unmount).
    void unmapHost();
    // Ends the mapping for now (a catalog change): a later run of writes
    // makes it again.
    void releaseMapped();
    uint64_t writesAtRelease = 0;   // hostWrites when the mapping was last given back

    // The host file's lock is a read lock from the first sync on (nothing
    // takes the write lock back): later syncs need not set it again.
    bool hostShared = false;
    void shareHost();
    // While holding (an engine's commit), changed blocks stay in the cache
    // until writeHeld sends them all through the side log at once.
    bool holding = false;
    int writeHeld();
    std::vector<uint8_t> logPiece;   // the side log's records on their way out
    // the host file's bytes of the held blocks, and a scrambled block's new ones
    std::vector<uint8_t> logOld, logFresh;
    // Begun synced (and no write since failed): what the host file holds
    // of the held blocks is on the disk.
    bool heldSynced = false;
    // A write-through mount has the disk start writing what it wrote each
    // time its writes reach a stretch past the last such point, so that
    // the sync that begins a commit finds little left to write.
    uint64_t writebackNext = 0;   // 0 until the first write; never on other mounts
    void startWriteback(uint64_t end);
    // While a batch's blocks go to their places (its log is durable), the
    // disk starts on each stretch written inside the length already on the
    // disk, so that the sync after them finds less left; blocks past it are
    // left to that sync, which allocates them in one go.
    bool writingOut = false;
    uint64_t writeOutLo = UINT64_MAX, writeOutHi = 0;
    void startWriteOut(uint64_t off, uint64_t len);
    // The host file's data sync that runs while a batch holds its changes
    // (nothing reaches the host file meanwhile): waited for before the
    // held changes or anything else go out. One that failed is made again
    // there; 0, or QFS_EIO while it cannot be made.
    struct BehindSync {
        pthread_t thread{};
        pid_t owner = 0;   // 0: none runs
        int fd = -1;
        int result = 0;
        bool owed = false; // failed, or a forked child's
        uint64_t end = 0;  // the host file's length it makes durable
        bool log = false;  // it syncs the write-ahead log up to end instead
        uint64_t header = 0; // and the log's header last written
        int hostToo = -1;  // and then the host file too (at hostEnd)
        uint64_t hostEnd = 0;
        bool fails = false; // the test seam's word, taken under the lock
    };
    void settled(const BehindSync &b);
    // The host file's length as the last data sync left it on the disk (0
    // while unknown).
    uint64_t hostEndDurable = 0;
    BehindSync behind;
    bool syncBehind(bool log = false);
    int settleBehind();
    // The side log's name is in the folder for good (synced) since the
    // first batch of this mount; the unmount removes the log.
    bool logNamed = false;
    // While deferring (a long call of the engine's), changed file contents
    // stay in the cache until the call writes them all in block order.
    bool deferring = false;
    // A read-only mount that finds a whole side log reads the container
    // through it (host bytes by host offset), as a mount that may write
    // would have mended it.
    std::map<uint64_t, std::vector<uint8_t>> overlay;
    void readThroughOverlay(uint64_t off, uint8_t *const *dst, int count) const;

    // The write-ahead log of a write-through mount ("<container>-qfw",
    // QfsWal.cpp): the blocks a call changed stay in the cache and go to
    // the log as one group when the outermost call ends; a thread syncs
    // the log within the window; a checkpoint writes the blocks in place,
    // syncs the container and starts the log again.
    bool wal = false;
    bool walDue = false;           // some block changed since the last group
    // Open long calls and engine calls (QFS_BATCH_DEFER, QFS_BATCH_GROUP):
    // their changes make one group when the last of them ends.
    int walGroups = 0;
    // A flush point inside them asked for the container durable: the
    // group's end makes it so.
    bool walCheckpointOwed = false;
    int walFd = -1;
    bool walNamed = false;         // the log's name is in its folder for good
    uint64_t walSuperseded = 0;    // at mount: the generation a commit's batch took in
    bool logRemovalOwed = false;   // at mount: the batch's log goes once the write-ahead log has
    uint64_t walGeneration = 0;
    // Changes since the last bump may have reached the container outside
    // the log (a new generation, a commit's batch): no older range restores.
    uint64_t walEpoch = 1;
    uint64_t walEnd = 0;           // where the next group goes
    uint64_t walStart = 0;         // where this generation's first group went
    // While the header naming this generation is not durable, the older
    // generation's groups from here on stand: none of this one's may
    // reach them before a sync.
    uint64_t walGuard = 0;
    bool walWriteHeader(uint64_t start);
    // A new generation in memory, its first group at start; false when the
    // container could not be told of it (nothing changed then).
    bool walBegin(uint64_t start);
    // The container names the generations whose logs may be replayed over
    // it (in its mark block, which nothing else reads): the new one, the
    // live one and the one whose header the log holds durably. A log of
    // another generation was written for another container or state.
    uint64_t walNext = 0;          // drawn ahead, named before the container's sync
    uint64_t walTied[3] = {};      // the generations the container names, as last written
    uint64_t walTiedDurable[3] = {};   // and as on the disk
    uint64_t walTieWrites = 0;     // counts those writes
    uint64_t walHeaderGeneration = 0;   // the generation of the header last written
    uint64_t walDurableGeneration = 0;  // the generation of the header on the disk
    // A sync of the log is owed: groups or a header written since the last.
    // (A restart behind the calls may write only a header: a side log that
    // named its generation before it is on the disk would leave the older
    // generation to be replayed over the batch's blocks.)
    bool walSyncOwed() const
    {
        return walSynced < walEnd || walGuard || walDurableGeneration != walHeaderGeneration;
    }
    bool walTie(uint64_t next);    // names next (written, not synced)
    bool walTieHolds() const;      // the container names the live generation durably
    void walTieSynced(uint64_t writesBefore);   // the container's sync took the tie written before it
    int walSyncTie();              // the container synced when the tie is not yet durable
    pid_t mountedBy = 0;           // the process that mounted: only it removes the log
    std::atomic<bool> walStopping{false};   // the unmount stops the syncer: nothing starts another
    uint64_t walSynced = 0;        // on the disk up to here
    uint64_t walChain = 0;         // the last group's sum, which the next one's carries on
    uint64_t walHostEnd = 0;       // the container's length the log last noted
    bool walInPlace = false;       // logged blocks written in place since the container's last sync
    std::vector<Buffer *> walPending;  // blocks changed since the last group
    std::vector<Buffer *> walDirty;    // blocks logged and not in place since the checkpoint
    std::vector<uint8_t> walPiece;     // a group's heads
    std::vector<uint8_t> walCopies;    // its scrambled bytes
    std::vector<iovec> walIov;
    std::vector<uint8_t> walFlat;      // a small group in one piece
    // The log mapped: a small group is made in place, with no call of its
    // own (the page cache keeps it through a kill as a write would). Only
    // what is allocated in the file is touched: a page of a hole could not
    // be had on a full disk.
    uint8_t *walMap = nullptr;
    uint64_t walAllocated = 0;
    pid_t walMapOwner = 0;
    bool walMapOff = false;   // no mapping to be had, or the file could not be allocated ahead
    uint32_t walGroupsWritten = 0;   // groups written before the mapping is made
    bool walRoom(uint64_t end);   // the mapping reaches end, allocated
    void walUnmap();
    void walCloseFd();
    std::chrono::milliseconds walWindow{1000};
    WalSyncer *walSyncer = nullptr;
    int walFailed = 0;             // the last group that could not be written, till one can
    // The changes since the last group as one group (and a checkpoint
    // when the log or the blocks it holds outgrow their bounds).
    int walCommit(bool mayCheckpoint = true);
    // The logged blocks in place: the log synced, the blocks written; with
    // restart, the container synced and the log started again.
    int walCheckpoint(bool restart, bool closing = false);
    // A new generation; durable: synced before it returns.
    int walRestart(bool durable = true);
    int walOpen();
    // Makes the log durable now (the syncer's work, or at a flush).
    int walSyncNow();
    bool eager() const;   // much waits: the syncer goes at once
    // The log's length past which the syncer starts it again behind the
    // calls, so that a call seldom meets the log's bound and the
    // container's sync itself (tests set it lower: KARST_WAL_RESTART_KB).
    uint64_t walRestartAt = kWalRestartBehind;
    bool restartBehindDue() const;
    // The log's room: the larger of the container's length and a floor.
    uint64_t walSpace() const;
    // The syncer's restart of the log: the container synced outside the
    // lock, then a new generation whose first group holds the blocks not
    // in place. Called and left with the lock held; false when it could
    // not be taken back.
    bool walRestartBehind();
    uint64_t walPlaced = 0;   // counts the times logged blocks went in place
    void walStopSyncer();
    void walSyncerTick();   // the syncer's turn, from its thread
    void walSyncSoon();     // the syncer goes at once (when groups wait for it)
    uint64_t walPlaceTried = UINT64_MAX;   // walSynced when the cache last put blocks in place
    size_t walPlaceDurable(); // the blocks the log holds durably, in place: how many went
    // The end of the outermost call: its changes go to the log.
    void endOfCall() noexcept;
};

// Neighbouring blocks run[0..count) in one call, from the first one's
// changed bytes to the end of the last one's changes, the blocks between
// whole: 0, or an errno when any part did not go (the caller then writes
// them one by one).
constexpr size_t kMaxJoinedBlocks = 16;
int writeJoined(Volume &v, Buffer *const *run, size_t count);

// The side log of a container's held changes, and its mending at mount.
std::string logPathOf(const std::string &host);
int recoverLog(Volume &v);
// The write-ahead log of plain edits: its path, its replay at mount, its
// end at the unmount (the blocks in place and durable, the log removed).
std::string walPathOf(const std::string &host);
// A generation no other log bears.
uint64_t freshGeneration();
int recoverWal(Volume &v);
// The container names no log any more (a mount that changes it without one).
int untie(Volume &v);
int closeWal(Volume &v);
// At the unmount: the log, empty of a batch, goes.
void forgetLog(Volume &v);

// A 64-byte inode of the inode table, in native order.
void decodeInode(const Volume &v, const uint8_t *p, Inode &d);

// The mount's check of inodes, directory entries, bitmaps and cluster
// chains: mends what a cut write can leave (not on a read-only mount), or
// QFS_E_DAMAGED when the structure cannot be trusted (qfs_damage tells why).
int checkVolume(Volume &v);

uint32_t nowSeconds();
// Holds the volume's clock at a second (0: the real clock again), for tests
// that compare two containers whose inodes carry the times they were
// written at.
void holdClockAt(uint32_t second);

// A step of an exported call: 0, or -1 with the volume's last error set
// (running out of memory included).
template <class Fn>
int32_t reported(Volume *v, Fn step)
{
    try {
        if (int rc = step()) {
            v->lastError = rc;
            return -1;
        }
    } catch (const std::bad_alloc &) {
        v->lastError = QFS_ENOMEM;
        return -1;
    }
    return 0;
}

// Exported calls take the volume mutex for their whole run.
class Guard {
public:
    // A free mutex is taken without reading the clock.
    explicit Guard(Volume *v)
        : v_(v), ok_(v && (v->mutex.try_lock() || v->mutex.try_lock_for(v->lockTimeout))) {}
    ~Guard()
    {
        if (!ok_)
            return;
        if (v_->walDue && v_->mutex.depth() == 1)
            v_->endOfCall();
        v_->mutex.unlock();
    }
    explicit operator bool() const { return ok_; }
private:
    Volume *v_;
    bool ok_;
};

// host files
std::string hostPath(const char16_t *path);
int32_t mapHostErrno(int error);
enum class Share { Exclusive, ReadOnly };
bool hostLock(int fd, Share share);

} // namespace qfs

struct QfsVolume : qfs::Volume {};

struct QfsFind {
    QfsVolume *volume = nullptr;
    int slot = -1;              // the directory, held open
    uint32_t index = 0;         // next entry
    std::u16string pattern;
    std::u16string directory;
};

// Internal to the driver: makes a directory (the exported calls have none).
extern "C" __attribute__((visibility("hidden"))) int32_t qfs_mkdirW(QfsVolume *volume, const char16_t *path,
                                                                    int32_t mode);
