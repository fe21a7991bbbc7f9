// The block cache of a mounted volume: lookup, the LRU list, change marks and ordered write-back.
#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

namespace qfs {

void Volume::unlinkLru(Buffer *b)
{
    if (!b->listed)
        return;
    if (b->prev) b->prev->next = b->next; else lruHead = b->next;
    if (b->next) b->next->prev = b->prev; else lruTail = b->prev;
    b->prev = b->next = nullptr;
    b->listed = false;
}

void Volume::appendLru(Buffer *b, bool head)
{
    if (b->listed)
        unlinkLru(b);
    if (head) {
        b->prev = nullptr;
        b->next = lruHead;
        if (lruHead) lruHead->prev = b; else lruTail = b;
        lruHead = b;
    } else {
        b->next = nullptr;
        b->prev = lruTail;
        if (lruTail) lruTail->next = b; else lruHead = b;
        lruTail = b;
    }
    b->listed = true;
}

void Volume::hashInsert(Buffer *b)
{
    Buffer *&head = hash[b->block & (hash.size() - 1)];
    b->hashNext = head;
    head = b;
}

void Volume::hashRemove(Buffer *b)
{
    Buffer **link = &hash[b->block & (hash.size() - 1)];
    while (*link) {
        if (*link == b) {
            *link = b->hashNext;
            break;
        }
        link = &(*link)->hashNext;
    }
    b->hashNext = nullptr;
}

Buffer *Volume::newBuffer()
{
    if (bufferAt.size() == bufferAt.capacity())
        bufferAt.reserve(2 * bufferAt.size() + 16);   // a failure here changes nothing
    buffers.emplace_back();
    Buffer &b = buffers.back();
    bufferAt.push_back(&b);
    b.data = blockMemory();
    if (!b.data)
        throw std::bad_alloc();
    return &b;
}

bool Volume::withData(Buffer &b)
{
    if (!b.data)
        b.data = blockMemory();
    return b.data != nullptr;
}

void Volume::forget(Buffer *b)
{
    if (!b || b->users > 0 || b->changed)
        return;
    if (b->volumeId)
        hashRemove(b);
    b->volumeId = 0;
    b->data.reset();
    appendLru(b, true);
}

void Volume::forgetFile(InodeSlot &s)
{
    const uint32_t blocks = uint32_t((uint64_t(s.d.size) + blockSize - 1) / blockSize);
    if (!s.selfCached || (s.d.mode & kTypeMask) == kTypeDir)
        return;
    std::vector<Buffer *> cached, changed;
    for (uint32_t fb = 0; fb < blocks; ++fb) {
        uint64_t blk;
        bool fresh;
        if (bmap(s, fb, false, blk, fresh))
            return;
        if (Buffer *b = blk ? findCached(blk) : nullptr) {
            cached.push_back(b);
            if (b->changed)
                changed.push_back(b);
        }
    }
    // Deferred contents of the file go out now, so that its blocks need not
    // stay until the call ends; held or lazily kept ones stay.
    if (deferring && !holding && !changed.empty() && writeInOrder(changed))
        return;
    for (Buffer *b : cached) {
        if (b->changed && cacheMode == QFS_CACHE_LAZY) {
            b->dropWhenWritten = true;
            ++dropsMarked;
        }
        forget(b);
    }
}

Buffer *Volume::spareBuffer()
{
    Buffer *v = lruHead;
    if ((!v || v->volumeId) && buffers.size() < bufferLimit) {
        try {
            return newBuffer();
        } catch (const std::bad_alloc &) {
            // the cache stays as large as it is
        }
    }
    return v;
}

Buffer *Volume::findCached(uint64_t block)
{
    for (Buffer *b = hash[block & (hash.size() - 1)]; b; b = b->hashNext)
        if (b->volumeId && b->block == block)
            return b;
    return nullptr;
}

void Volume::noteChanged(Buffer *b, uint32_t from, uint32_t to)
{
    if (!b->changed) {
        b->changed = true;
        b->dirtyLo = from;
        b->dirtyHi = to;
    } else {
        b->dirtyLo = std::min(b->dirtyLo, from);
        b->dirtyHi = std::max(b->dirtyHi, to);
    }
    if (wal) {
        if (!b->unlogged) {
            b->unlogged = true;
            b->logLo = from;
            b->logHi = to;
            b->logOpCount = 0;
            walPending.push_back(b);
            walDue = true;
        } else {
            b->logLo = std::min(b->logLo, from);
            b->logHi = std::max(b->logHi, to);
        }
    }
}

void Volume::markChanged(Buffer *b, uint32_t from, uint32_t to)
{
    noteChanged(b, from, to);
    if (wal)
        logBytes(b, from, to);
}

namespace {

using LogOp = Buffer::LogOp;

// Bytes between two records that cost less to log than another record head.
constexpr uint32_t kJoinGap = 16;

bool overlaps(uint32_t a, uint32_t alen, uint32_t b, uint32_t blen)
{
    return a < b + blen && b < a + alen;
}

} // namespace

void Volume::logBytes(Buffer *b, uint32_t from, uint32_t to)
{
    if (from >= to)
        return;
    LogOp *ops = b->logOps;
    int n = b->logOpCount;
    // Bytes records after the last move may join in any order: all of them
    // carry the bytes as they stand when the group goes.
    int first = n;
    while (first > 0 && ops[first - 1].src == Buffer::kBytes)
        --first;
    for (int i = first; i < n; ++i) {
        LogOp &o = ops[i];
        if (from > o.dst + o.len + kJoinGap || to + kJoinGap < o.dst)
            continue;
        from = std::min(from, o.dst);
        to = std::max(to, o.dst + o.len);
        ops[i] = ops[--n];   // taken in; the joined range goes in again
        i = first - 1;
    }
    if (n == Buffer::kLogOps) {
        // folded: the block's bytes from the first change to the last
        ops[0] = {b->logLo, b->logHi - b->logLo, Buffer::kBytes};
        n = 1;
    } else {
        ops[n++] = {from, to - from, Buffer::kBytes};
    }
    b->logOpCount = uint8_t(n);
}

bool Volume::logMove(Buffer *b, uint32_t dst, uint32_t src, uint32_t len)
{
    // Its source must stand as it did at the end of the last group: no
    // record of this group may have written it.
    const int n = b->logOpCount;
    if (n >= Buffer::kLogOps - 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (overlaps(src, len, b->logOps[i].dst, b->logOps[i].len))
            return false;
    b->logOps[n] = {dst, len, src};
    b->logOpCount = uint8_t(n + 1);
    return true;
}

void Volume::coverLogged(Buffer *b)
{
    if (b->coverEpoch != walEpoch) {
        b->coverEpoch = walEpoch;
        b->coverCount = 0;
    }
    for (int i = 0; i < b->logOpCount; ++i) {
        uint32_t lo = b->logOps[i].dst, hi = lo + b->logOps[i].len;
        int n = b->coverCount;
        for (int j = 0; j < n; ++j) {
            auto &c = b->cover[j];
            if (lo > c[1] || hi < c[0])
                continue;
            lo = std::min(lo, c[0]);
            hi = std::max(hi, c[1]);
            b->cover[j][0] = b->cover[n - 1][0];
            b->cover[j][1] = b->cover[n - 1][1];
            --n;
            j = -1;
        }
        if (n == Buffer::kCovers) {
            // the smallest range gives way to a larger one
            int least = 0;
            for (int j = 1; j < n; ++j)
                if (b->cover[j][1] - b->cover[j][0] < b->cover[least][1] - b->cover[least][0])
                    least = j;
            if (b->cover[least][1] - b->cover[least][0] >= hi - lo) {
                b->coverCount = uint8_t(n);
                continue;
            }
            b->cover[least][0] = b->cover[n - 1][0];
            b->cover[least][1] = b->cover[n - 1][1];
            --n;
        }
        b->cover[n][0] = lo;
        b->cover[n][1] = hi;
        b->coverCount = uint8_t(n + 1);
    }
}

namespace {

// Bytes at the start of a and b that are equal: coarse steps, then words,
// the first differing byte of a word found from its bits.
uint32_t equalPrefix(const uint8_t *a, const uint8_t *b, uint32_t n)
{
    uint32_t i = 0;
    while (n - i >= 256 && std::memcmp(a + i, b + i, 256) == 0)
        i += 256;
    for (uint64_t x, y; n - i >= 8; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + uint32_t(__builtin_ctzll(x ^ y)) / 8;
            break;
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The same at the end: equal bytes before n.
uint32_t equalSuffix(const uint8_t *a, const uint8_t *b, uint32_t n)
{
    uint32_t i = 0;
    while (n - i >= 256 && std::memcmp(a + n - i - 256, b + n - i - 256, 256) == 0)
        i += 256;
    for (uint64_t x, y; n - i >= 8; i += 8) {
        std::memcpy(&x, a + n - i - 8, 8);
        std::memcpy(&y, b + n - i - 8, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + uint32_t(__builtin_clzll(x ^ y)) / 8;
            break;
        }
    }
    while (i < n && a[n - i - 1] == b[n - i - 1])
        ++i;
    return i;
}

// A change shorter than this goes to the log as it is.
constexpr uint32_t kLeastSplit = 128;
// Agreeing bytes that part two runs of a change.
constexpr uint32_t kRunGap = 32;
constexpr int kMaxRuns = 4;
// A move is looked for this far, and logged from this length on.
constexpr uint32_t kMaxShift = 512;
constexpr uint32_t kLeastMove = 64;

uint64_t word(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

struct Run {
    uint32_t lo, hi;
};

// The first y from y0 on, in steps of 8, where kRunGap bytes of now and was
// agree; hi when there is none. Each such window holds exactly one of every
// fourth word from y0, so only windows around an agreeing one of those are
// looked at: a shifted node agrees nowhere.
uint32_t nextAgreement(const uint8_t *was, const uint8_t *now, uint32_t y0, uint32_t hi)
{
    static_assert(kRunGap == 32, "one word in four");
    if (y0 + kRunGap > hi)
        return hi;
    const uint32_t last = hi - kRunGap;   // the last window's start
    for (uint32_t w = y0; w <= last + 24; w += kRunGap) {
        if (word(now + w) != word(was + w))
            continue;
        for (uint32_t y = w >= y0 + 24 ? w - 24 : y0; y <= w && y <= last; y += 8)
            if (std::memcmp(now + y, was + y, kRunGap) == 0)
                return y;
    }
    return hi;
}

// The runs of [lo, hi) where now differs from was, parted where they agree
// for kRunGap bytes or more; lo and hi - 1 differ. The last run takes what
// is left past kMaxRuns.
int changedRuns(const uint8_t *was, const uint8_t *now, uint32_t lo, uint32_t hi, Run *runs)
{
    int n = 0;
    uint32_t x = lo;
    while (x < hi) {
        uint32_t y = nextAgreement(was, now, x, hi);
        if (y + kRunGap > hi || n == kMaxRuns - 1)
            y = hi;
        runs[n++] = {x, y};
        if (y >= hi)
            break;
        x = y + equalPrefix(now + y, was + y, hi - y);
    }
    return n;
}

struct Shift {
    uint32_t dst = 0, src = 0, len = 0;
};

// Within [d, e): now's bytes that are was's bytes moved, the rest of an
// index node shifted by an entry inserted (to the right) or removed (left).
bool findShift(const uint8_t *was, const uint8_t *now, uint32_t d, uint32_t e, Shift &s)
{
    const uint32_t n = e - d;
    // (bytes all zero would match wherever a node's free room lies)
    const uint64_t tail = word(now + e - 8);
    for (uint32_t k = 1; tail && k <= kMaxShift && k + 8 + kLeastMove <= n; ++k)
        if (word(was + e - 8 - k) == tail) {
            const uint32_t r = equalSuffix(now + d + k, was + d, n - k);
            if (r >= kLeastMove) {
                s = {e - r, e - r - k, r};
                return true;
            }
        }
    const uint64_t head = word(now + d);
    for (uint32_t k = 1; head && k <= kMaxShift && k + 8 + kLeastMove <= n; ++k)
        if (word(was + d + k) == head) {
            const uint32_t r = equalPrefix(now + d, was + d + k, n - k);
            if (r >= kLeastMove) {
                s = {d, d + k, r};
                return true;
            }
        }
    return false;
}

} // namespace

void Volume::storeBytes(Buffer *b, uint32_t off, const uint8_t *src, uint32_t count)
{
    uint8_t *dst = b->data.get() + off;
    const uint32_t lo = equalPrefix(dst, src, count);
    const uint32_t hi = count - equalSuffix(dst + lo, src + lo, count - lo);
    if (lo == hi)
        return;
    // A long call's group changes its blocks many times over: their records
    // fold into the changed range anyway.
    if (!wal || hi - lo < kLeastSplit || walGroups) {
        std::memcpy(dst + lo, src + lo, hi - lo);
        markChanged(b, off + lo, off + hi);
        return;
    }
    // The log takes only the runs that changed, and a run that is bytes
    // shifted as a move of them (a scrambled block's bytes depend on where
    // they lie, so they never move).
    Run runs[kMaxRuns];
    const int n = changedRuns(dst, src, lo, hi, runs);
    const bool mayMove = !(scrambled && b->block >= firstScrambled) && b->coverEpoch == walEpoch;
    Shift moves[kMaxRuns];
    Run bytes[3 * kMaxRuns];
    int m = 0, k = 0;
    for (int i = 0; i < n; ++i) {
        const Run r = runs[i];
        Shift sh;
        if (mayMove && r.hi - r.lo >= kLeastSplit && findShift(dst, src, r.lo, r.hi, sh)) {
            // only what the log restores may be moved: the longest part of
            // the source within one covered range
            const uint32_t from = off + sh.src, to = from + sh.len;
            uint32_t bestLo = 0, bestHi = 0;
            for (int c = 0; c < b->coverCount; ++c) {
                const uint32_t a = std::max(from, b->cover[c][0]), z = std::min(to, b->cover[c][1]);
                if (z > a && z - a > bestHi - bestLo) {
                    bestLo = a;
                    bestHi = z;
                }
            }
            if (bestHi - bestLo >= kLeastMove) {
                const uint32_t at = sh.dst + (bestLo - from);
                moves[m++] = {off + at, bestLo, bestHi - bestLo};
                if (at > r.lo)
                    bytes[k++] = {off + r.lo, off + at};
                if (at + (bestHi - bestLo) < r.hi)
                    bytes[k++] = {off + at + (bestHi - bestLo), off + r.hi};
                continue;
            }
        }
        bytes[k++] = {off + r.lo, off + r.hi};
    }
    std::memcpy(dst + lo, src + lo, hi - lo);
    noteChanged(b, off + lo, off + hi);
    // the moves first: they read the bytes as they stood before this store
    for (int i = 0; i < m; ++i)
        if (!logMove(b, moves[i].dst, moves[i].src, moves[i].len))
            bytes[k++] = {moves[i].dst, moves[i].dst + moves[i].len};
    for (int i = 0; i < k; ++i)
        logBytes(b, bytes[i].lo, bytes[i].hi);
}

int Volume::writeBuffer(Buffer &b)
{
    if (!b.changed || !b.volumeId)
        return 0;
    int rc = writeRange(b.block, b.data.get(), b.dirtyLo, b.dirtyHi);
    if (rc)
        return rc;   // the changed block stays in the cache
    b.changed = false;
    if (b.gathered && !writingGathered)
        forgetGathered(b);
    return 0;
}

int Volume::flushChanged()
{
    if (int rc = writeGathered())
        return rc;
    std::vector<Buffer *> order;
    for (Buffer *b : bufferAt)
        if (b->changed && b->volumeId)
            order.push_back(b);
    return writeInOrder(order);
}

int Volume::writeInOrder(std::vector<Buffer *> &order)
{
    // shell sort by block number, gaps 1, 4, 13, 40 ...
    size_t gap = 1;
    while (gap * 3 + 1 < order.size())
        gap = gap * 3 + 1;
    for (; gap > 0; gap = (gap - 1) / 3) {
        for (size_t i = gap; i < order.size(); ++i) {
            Buffer *v = order[i];
            size_t j = i;
            while (j >= gap && order[j - gap]->block > v->block) {
                order[j] = order[j - gap];
                j -= gap;
            }
            order[j] = v;
        }
        if (gap == 1)
            break;
    }
    int first = 0;
    size_t i = 0;
    while (i < order.size()) {
        size_t end = std::min(order.size(), i + size_t(batch));
        // whole, plain, neighbouring blocks go out in one call
        while (i < end) {
            Buffer &b = *order[i];
            size_t run = 1;
            bool whole = !memory && !(scrambled && b.block >= firstScrambled) && b.dirtyLo == 0 &&
                         b.dirtyHi == blockSize;
            if (whole) {
                while (i + run < end) {
                    Buffer &c = *order[i + run];
                    if (c.block != b.block + run || c.dirtyLo != 0 || c.dirtyHi != blockSize ||
                        (scrambled && c.block >= firstScrambled))
                        break;
                    ++run;
                }
            }
            int rc = 0;
            // Neighbours changed in part go in one call as well, from the
            // first one's change to the last one's: a record that spans
            // them then reaches the file whole.
            size_t joined = 1;
            if (run == 1 && fd >= 0 && !memory && !scrambled)
                while (joined < kMaxJoinedBlocks && i + joined < end && order[i + joined]->block == b.block + joined)
                    ++joined;
            if (joined > 1 && b.block + joined <= totalBlocks && writeJoined(*this, &order[i], joined) == 0) {
                i += joined;
                continue;
            }
            if (run > 1 && b.block + run <= totalBlocks) {
                std::vector<iovec> iov(run);
                for (size_t k = 0; k < run; ++k)
                    iov[k] = {order[i + k]->data.get(), blockSize};
                uint64_t off = base + b.block * blockSize;
                ssize_t n;
                karstx::writehook::beforeFileWrite();
                do
                    n = ::pwritev(fd, iov.data(), int(run), off_t(off));
                while (n < 0 && errno == EINTR);
                if (n == ssize_t(run * blockSize)) {
                    for (size_t k = 0; k < run; ++k)
                        order[i + k]->changed = false;
                    hostEnd = std::max<uint64_t>(hostEnd, off + run * blockSize);
                    noteWritten(off, run * blockSize);
                } else {
                    // fall back block by block so a short call is found exactly
                    for (size_t k = 0; k < run; ++k) {
                        int r = writeBuffer(*order[i + k]);
                        if (r && !rc)
                            rc = r;
                    }
                }
            } else {
                for (size_t k = 0; k < run; ++k) {
                    int r = writeBuffer(*order[i + k]);
                    if (r && !rc)
                        rc = r;
                }
            }
            if (rc && !first)
                first = rc;
            i += run;
        }
    }
    return first;
}

int Volume::getBuffer(uint64_t block, Fill fill, Buffer *&out)
{
    if (block >= totalBlocks) {
        out = nullptr;
        return QFS_EIO;
    }
    return getBufferAt(block, fill, findCached(block), out);
}

int Volume::getBufferAt(uint64_t block, Fill fill, Buffer *hit, Buffer *&out)
{
    out = nullptr;
    if (block >= totalBlocks)
        return QFS_EIO;
    if (hit && cacheMode == QFS_CACHE_SINGLE && hit->users == 0 && !hit->changed) {
        // single-buffer mode rereads every request
        hashRemove(hit);
        hit->volumeId = 0;
        hit = nullptr;
    }
    if (hit && hit->gathered == 1 && hit != gatherOrdered.back()) {
        // changed again after others: what it holds now must not overtake them
        if (int rc = writeGathered())
            return rc;
    }
    if (hit) {
        if (hit->users == 0) {
            unlinkLru(hit);
            ++inUse;
        }
        ++hit->users;
        if (fill == Fill::Zero) {
            std::memset(hit->data.get(), 0, blockSize);
            markChanged(hit, 0, blockSize);
        }
        out = hit;
        return 0;
    }
    Buffer *v = spareBuffer();
    if (v && v->changed && (holding || wal)) {
        // held blocks are never written here: a clean buffer near the
        // head, or one more
        int looked = 0;
        for (v = lruHead; v && v->changed && looked < 16; v = v->next)
            ++looked;
        if (v && v->changed)
            v = nullptr;
        // At the cache's limit the blocks the log holds durably go in
        // place instead, and the syncer goes at once; at twice the limit
        // the log is synced here first, so that every block changed since
        // the last checkpoint does not stay in memory. A call's own
        // changes, not yet logged, stay till its group.
        if (!v && wal && !holding && buffers.size() >= bufferLimit) {
            if (buffers.size() >= 2 * bufferLimit && walSyncOwed())
                if (int rc = walSyncNow())
                    return rc;
            // tried again only once the log holds more durably (a long
            // call's blocks wait for its group whatever is tried)
            size_t placed = 0;
            if (walPlaceTried != walSynced) {
                walPlaceTried = walSynced;
                placed = walPlaceDurable();
            }
            if (placed)
                for (v = lruHead; v && v->changed; v = v->next) {
                }
            else
                walSyncSoon();
        }
    } else if (v && v->changed) {
        int rc = flushChanged();
        if (v->changed) {
            // look for a clean buffer rather than lose a changed one
            v = nullptr;
            for (Buffer *k = lruHead; k; k = k->next)
                if (!k->changed) { v = k; break; }
            if (!v)
                return rc ? rc : QFS_EIO;
        }
    }
    if (!v)
        v = newBuffer();
    if (!withData(*v))
        return QFS_ENOMEM;
    Buffer &b = *v;
    unlinkLru(v);
    if (b.volumeId)
        hashRemove(v);
    b.block = block;
    b.volumeId = 1;
    b.changed = false;
    b.coverCount = 0;   // what the log restores belongs to the block, not the buffer
    b.users = 1;
    ++inUse;
    hashInsert(v);
    if (fill == Fill::Read) {
        uint8_t *p = b.data.get();
        int rc = readBlocks(block, &p, 1);
        if (rc) {
            hashRemove(v);
            b.volumeId = 0;
            b.users = 0;
            --inUse;
            appendLru(v, true);
            return rc;
        }
    } else if (fill == Fill::Zero) {
        std::memset(b.data.get(), 0, blockSize);
        markChanged(&b, 0, blockSize);
    }
    out = &b;
    return 0;
}

Buffer *Volume::readCached(Buffer *hit, bool meta)
{
    // a changed block may be written by its release; single-buffer mode
    // rereads; a gathered block may send the gather first
    if (!hit || hit->changed || hit->gathered || cacheMode == QFS_CACHE_SINGLE)
        return nullptr;
    hit->meta = meta;
    if (hit->users == 0)
        appendLru(hit, false);
    return hit;
}

int Volume::release(Buffer *b, bool meta, bool unordered)
{
    if (!b)
        return 0;
    b->meta = meta;
    if (b->users > 0 && --b->users == 0) {
        --inUse;
        appendLru(b, false);
    }
    if (readOnly || !b->changed || holding || wal)
        return 0;
    if (meta || (cacheMode != QFS_CACHE_LAZY && !deferring)) {
        if (gathering && cacheMode == QFS_CACHE_WRITE_THROUGH && !memory) {
            if (!meta)
                return gatherBuffer(b, unordered);
            // metadata goes out after the data released before it
            if (int rc = writeGathered())
                return rc;
        }
        return writeBuffer(*b);
    }
    return 0;
}

void Volume::readAhead(uint64_t block, int count)
{
    std::vector<Buffer *> got;
    for (int i = 0; i < count; ++i) {
        uint64_t n = block + uint64_t(i);
        if (n >= totalBlocks || findCached(n))
            break;
        if (i > 0 && unusedBuffers() <= 4)
            break;
        Buffer *v = spareBuffer();
        if (v && v->changed && (holding || wal))
            break;
        if (v && v->changed) {
            flushChanged();
            if (v->changed)
                break;
        }
        if (!v) {
            if (i > 0)
                break;
            v = newBuffer();
        }
        if (!withData(*v))
            break;
        Buffer &b = *v;
        unlinkLru(v);
        if (b.volumeId)
            hashRemove(v);
        b.block = n;
        b.volumeId = 0;   // valid only once read whole
        b.changed = false;
        b.coverCount = 0;
        b.users = 1;
        ++inUse;
        got.push_back(v);
    }
    for (size_t i = 0; i < got.size(); i += size_t(batch)) {
        size_t end = std::min(got.size(), i + size_t(batch));
        std::vector<uint8_t *> dst;
        for (size_t k = i; k < end; ++k)
            dst.push_back(got[k]->data.get());
        bool ok = readBlocks(got[i]->block, dst.data(), int(dst.size())) == 0;
        for (size_t k = i; k < end; ++k) {
            if (ok) {
                got[k]->volumeId = 1;
                hashInsert(got[k]);
            }
        }
    }
    for (Buffer *v : got) {
        v->users = 0;
        --inUse;
        appendLru(v, v->volumeId == 0);
    }
}

} // namespace qfs
