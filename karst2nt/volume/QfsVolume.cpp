// Block transfer, the block cache, allocation and inodes of a mounted volume.
#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <new>
#include <ctime>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qfs {

// Share modes as advisory locks on the open file description: a write lock
// keeps every other opener out, a read lock lets other readers in.
bool hostLock(int fd, Share share)
{
    struct flock fl {};
    fl.l_type = share == Share::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}


namespace {
std::atomic<uint32_t> heldClock{0};
}

uint32_t nowSeconds()
{
    const uint32_t held = heldClock.load(std::memory_order_relaxed);
    return held ? held : uint32_t(std::time(nullptr));
}

void holdClockAt(uint32_t second) { heldClock.store(second, std::memory_order_relaxed); }

Volume::~Volume()
{
    walStopSyncer();
    settleBehind();
    if (walFd >= 0)
        ::close(walFd);
    for (QfsFile *&f : descriptors) {
        delete f;
        f = nullptr;
    }
    for (QfsFind *f : finds)
        delete f;
    // The cache's memory at once, kept for the next mount.
    std::vector<uint8_t *> blocks;
    try {
        blocks.reserve(buffers.size());
        for (Buffer &b : buffers)
            if (b.data && b.data.get_deleter().size == blockSize)
                blocks.push_back(b.data.release());
    } catch (const std::bad_alloc &) {
        // what was not taken goes with its buffer
    }
    retireBlocks(blocks.data(), blocks.size(), blockSize);
    unmapHost();
    if (fd >= 0)
        ::close(fd);
}

// ---- block transfer -------------------------------------------------------

namespace {

// Grows a memory volume's image, a page at a time, to hold bytes up to end.
int growImage(Volume &v, uint64_t end)
{
    if (end > v.image.size()) {
        if (end > v.imageReserve)
            return QFS_ENOSPC;
        uint64_t want = (end + v.pageSize - 1) / v.pageSize * v.pageSize;
        v.image.resize(std::min(want, v.imageReserve), 0);
        v.hostEnd = std::max<uint64_t>(v.hostEnd, v.image.size());
    }
    return 0;
}

} // namespace

int Volume::readBlocks(uint64_t block, uint8_t *const *dst, int count)
{
    if (count <= 0)
        return 0;
    if (block + uint64_t(count) > totalBlocks)
        return QFS_EIO;
    uint64_t off = base + block * blockSize;
    uint64_t len = uint64_t(count) * blockSize;
    if (memory) {
        if (int rc = growImage(*this, off + len))
            return rc;
        for (int i = 0; i < count; ++i)
            std::memcpy(dst[i], image.data() + off + uint64_t(i) * blockSize, blockSize);
    } else {
        std::vector<iovec> iov(count);
        for (int i = 0; i < count; ++i)
            iov[i] = {dst[i], blockSize};
        uint64_t got = 0;
        int first = 0;
        while (got < len) {
            ssize_t n = ::preadv(fd, iov.data() + first, count - first, off_t(off + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return QFS_ENOSPC;   // a failed transfer, not a short one
            if (n == 0)
                return QFS_EIO;      // short: the container ends early
            got += uint64_t(n);
            // step the vector on past what arrived
            size_t left = size_t(n);
            while (first < count && left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                ++first;
            }
            if (first < count && left) {
                iov[first].iov_base = static_cast<uint8_t *>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
    }
    if (!overlay.empty() && !memory)
        readThroughOverlay(off, dst, count);
    if (scrambled) {
        for (int i = 0; i < count; ++i) {
            if (block + uint64_t(i) < firstScrambled)
                continue;
            uint8_t *p = dst[i];
            for (uint32_t k = 0; k < blockSize; ++k)
                p[k] ^= xorBlock[k];
        }
    }
    return 0;
}

int Volume::writeRange(uint64_t block, const uint8_t *src, uint32_t from, uint32_t to)
{
    if (from >= to || to > blockSize)
        return block >= totalBlocks ? QFS_EIO : 0;
    return writeBytes(block, from, src + from, to - from);
}

namespace {

// Moves len bytes in as many calls of io (given the bytes done) as it
// takes: 0, ENOSPC for a failed call, EIO when the file ends early.
template <class Io>
int moveAll(uint32_t len, Io io)
{
    for (uint32_t done = 0; done < len;) {
        ssize_t n = io(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QFS_ENOSPC;
        if (n == 0)
            return QFS_EIO;
        done += uint32_t(n);
    }
    return 0;
}

} // namespace

int Volume::readBytes(uint64_t block, uint32_t from, uint8_t *dst, uint32_t len)
{
    if (block >= totalBlocks || uint64_t(from) + len > blockSize)
        return QFS_EIO;
    const uint64_t off = base + block * blockSize + from;
    if (int rc = moveAll(len, [&](uint32_t done) { return ::pread(fd, dst + done, len - done, off_t(off + done)); }))
        return rc;
    if (scrambled && block >= firstScrambled)
        for (uint32_t k = 0; k < len; ++k)
            dst[k] ^= xorBlock[from + k];
    return 0;
}

bool Volume::around(const InodeSlot &s, uint64_t block)
{
    return s.selfCached && cacheMode == QFS_CACHE_WRITE_THROUGH && !memory && !readOnly && overlay.empty() &&
           !holding && !deferring && !gathering && !findCached(block);
}

void Volume::passOn(const InodeSlot &s, Buffer *b)
{
    // inside a gather the block waits in the cache to join its neighbours' write
    if (s.selfCached && cacheMode == QFS_CACHE_WRITE_THROUGH && !holding && !deferring && !gathering && !wal)
        forget(b);
}

int Volume::writeBytes(uint64_t block, uint32_t from, const uint8_t *src, uint32_t len)
{
    if (block >= totalBlocks || uint64_t(from) + len > blockSize)
        return QFS_EIO;
    if (!len)
        return 0;
    const uint8_t *p = src;
    if (scrambled && block >= firstScrambled) {
        for (uint32_t k = 0; k < len; ++k)
            scratch[from + k] = src[k] ^ xorBlock[from + k];
        p = scratch.data() + from;
    }
    uint64_t off = base + block * blockSize + from;
    if (memory) {
        if (int rc = growImage(*this, off + len))
            return rc;
        std::memcpy(image.data() + off, p, len);
        return 0;
    }
    karstx::writehook::beforeFileWrite();
    const Piece piece{off, p, len};
    if (putMapped(&piece, 1))
        return 0;
    if (int rc = moveAll(len, [&](uint32_t done) { return ::pwrite(fd, p + done, len - done, off_t(off + done)); }))
        return rc;
    if (off + len > hostEnd)
        hostEnd = off + len;
    noteWritten(off, len);
    return 0;
}

int Volume::writeZeroedBlock(uint64_t block, uint32_t from, const uint8_t *src, uint32_t len)
{
    if (block >= totalBlocks || uint64_t(from) + len > blockSize || scrambled || scratch.size() < blockSize)
        return QFS_EIO;
    const uint8_t *zeros = scratch.data();   // holds zeros while the volume is not scrambled
    const uint64_t off = base + block * blockSize;
    const Piece pieces[3] = {{off, zeros, from}, {off + from, src, len}, {off + from + len, zeros, blockSize - from - len}};
    karstx::writehook::beforeFileWrite();
    if (putMapped(pieces, 3))
        return 0;
    iovec iov[3];
    int count = 0;
    for (const Piece &q : pieces)
        if (q.len)
            iov[count++] = {const_cast<uint8_t *>(q.p), q.len};
    for (size_t done = 0; done < blockSize;) {
        ssize_t n = ::pwritev(fd, iov, count, off_t(off + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? QFS_ENOSPC : QFS_EIO;
        done += size_t(n);
        // step the vector on past what went
        size_t left = size_t(n);
        int first = 0;
        while (first < count && left >= iov[first].iov_len)
            left -= iov[first++].iov_len;
        if (first < count && left) {
            iov[first].iov_base = static_cast<uint8_t *>(iov[first].iov_base) + left;
            iov[first].iov_len -= left;
        }
        std::move(iov + first, iov + count, iov);
        count -= first;
    }
    if (off + blockSize > hostEnd)
        hostEnd = off + blockSize;
    noteWritten(off, blockSize);
    return 0;
}

int Volume::growHost(uint64_t needEnd, uint64_t step)
{
    for (uint64_t n : {16u, 8u, 4u, 2u, 1u}) {
        uint64_t newEnd = hostEnd + n * step;
        if (newEnd < needEnd)
            newEnd = needEnd + (n - 1) * step;
        if (memory) {
            if (newEnd > imageReserve)
                continue;
            if (image.size() < newEnd)
                image.resize(newEnd, 0);
            hostEnd = newEnd;
            return 0;
        }
        // a sparse extension: a disk that is really full shows in the block write
        if (::ftruncate(fd, off_t(newEnd)) == 0) {
            hostEnd = newEnd;
            return 0;
        }
    }
    return QFS_ENOSPC;
}

// ---- cache ------------------------------------------------------------------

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

void Volume::markChanged(Buffer *b, uint32_t from, uint32_t to)
{
    if (!b->changed) {
        b->changed = true;
        b->dirtyLo = from;
        b->dirtyHi = to;
    } else {
        b->dirtyLo = std::min(b->dirtyLo, from);
        b->dirtyHi = std::max(b->dirtyHi, to);
    }    if (wal) {
        if (!b->unlogged) {
            b->unlogged = true;
            b->logLo = from;
            b->logHi = to;
            walPending.push_back(b);
            walDue = true;
        } else {
            b->logLo = std::min(b->logLo, from);
            b->logHi = std::max(b->logHi, to);
        }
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

} // namespace

void Volume::storeBytes(Buffer *b, uint32_t off, const uint8_t *src, uint32_t count)
{
    uint8_t *dst = b->data.get() + off;
    const uint32_t lo = equalPrefix(dst, src, count);
    const uint32_t hi = count - equalSuffix(dst + lo, src + lo, count - lo);
    if (lo == hi)
        return;
    std::memcpy(dst + lo, src + lo, hi - lo);
    markChanged(b, off + lo, off + hi);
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

// ---- allocation -------------------------------------------------------------

int Volume::takeBit(uint64_t mapStart, uint32_t bits, uint32_t from, uint32_t &found)
{
    if (from >= bits)
        from = 0;
    const uint32_t perBlock = blockSize * 8;
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t lo = pass == 0 ? from : 0, hi = pass == 0 ? bits : from;
        uint32_t bit = lo;
        while (bit < hi) {
            uint32_t blk = bit / perBlock;
            Buffer *b;
            if (int rc = getBuffer(mapStart + blk, Fill::Read, b))
                return rc;
            uint32_t blockEnd = std::min<uint64_t>(hi, uint64_t(blk + 1) * perBlock);
            while (bit < blockEnd) {
                uint32_t off = (bit % perBlock) / 16 * 2;
                uint16_t w = get16(b->data.get() + off);
                if (w != 0xFFFF) {
                    for (uint32_t i = bit % 16; i < 16; ++i) {
                        uint32_t n = bit - bit % 16 + i;
                        if (n >= blockEnd)
                            break;
                        if (!(w & (1u << i))) {
                            put16(b->data.get() + off, uint16_t(w | (1u << i)));
                            markChanged(b, off, off + 2);
                            found = n;
                            return release(b, true);
                        }
                    }
                }
                bit = (bit / 16 + 1) * 16;
            }
            if (int rc = release(b, true))
                return rc;
        }
    }
    return QFS_ENOSPC;
}

int Volume::clearBit(uint64_t mapStart, uint32_t bit)
{
    const uint32_t perBlock = blockSize * 8;
    Buffer *b;
    if (int rc = getBuffer(mapStart + bit / perBlock, Fill::Read, b))
        return rc;
    uint32_t off = (bit % perBlock) / 16 * 2;
    uint16_t w = get16(b->data.get() + off);
    put16(b->data.get() + off, uint16_t(w & ~(1u << (bit % 16))));
    markChanged(b, off, off + 2);
    return release(b, true);
}

int Volume::allocInode(uint32_t &number)
{
    if (readOnly)
        return QFS_EROFS;
    for (int tries = 0; tries < 2; ++tries) {
        uint32_t n;
        int rc = takeBit(2, sb.inodeCount, inodeHint, n);
        if (rc == QFS_ENOSPC)
            return QFS_ENFILE;
        if (rc)
            return rc;
        if (n == 0)
            continue;   // a cleared bit 0 is taken back and never handed out
        inodeHint = n;
        number = n;
        return 0;
    }
    return QFS_ENFILE;
}

int Volume::freeInode(uint32_t number)
{
    if (number == 0 || number >= sb.inodeCount)
        return QFS_EIO;
    if (int rc = clearBit(2, number))
        return rc;
    if (number < inodeHint)
        inodeHint = number;
    return 0;
}

int Volume::allocCluster(uint32_t goal, uint32_t &cluster)
{
    if (readOnly)
        return QFS_EROFS;
    const uint32_t fdc = sb.firstDataCluster;
    const uint32_t bits = sb.clusterCount - fdc + 1;
    if (!validCluster(goal))
        goal = fdc;
    bool fromHint = goal == fdc;
    uint32_t start = fromHint ? clusterHint : goal - fdc + 1;
    uint32_t k = 0;
    for (int tries = 0; tries < 2; ++tries) {
        if (int rc = takeBit(clusterBitmapStart, bits, start, k))
            return rc;
        if (k != 0)
            break;
    }
    if (k == 0)
        return QFS_ENOSPC;
    if (fromHint)
        clusterHint = k;
    uint32_t c = fdc + k - 1;
    uint64_t end = base + (uint64_t(c + 1) << sb.clusterShift) * blockSize;
    if (end > hostEnd && growHost(end, clusterBytes())) {
        clearBit(clusterBitmapStart, k);
        if (k < clusterHint)
            clusterHint = k;
        return QFS_ENOSPC;
    }
    cluster = c;
    return 0;
}

int Volume::freeCluster(uint32_t cluster)
{
    if (!validCluster(cluster))
        return QFS_EIO;
    uint32_t k = cluster - sb.firstDataCluster + 1;
    if (int rc = clearBit(clusterBitmapStart, k))
        return rc;
    if (k < clusterHint)
        clusterHint = k;
    // A freed cluster's blocks are read by no one: their buffers go first,
    // and their memory back, so the cache does not grow for them.
    const uint64_t first = uint64_t(cluster) << sb.clusterShift;
    for (uint64_t n = first; n < first + (uint64_t(1) << sb.clusterShift); ++n)
        forget(findCached(n));
    return 0;
}

// ---- inodes -----------------------------------------------------------------

void decodeInode(const Volume &v, const uint8_t *p, Inode &d)
{
    d.mode = v.get16(p);
    d.links = v.get16(p + 2);
    d.owner = v.get16(p + 4);
    d.group = v.get16(p + 6);
    d.size = v.get32(p + 8);
    d.atime = v.get32(p + 12);
    d.mtime = v.get32(p + 16);
    d.ctime = v.get32(p + 20);
    for (int i = 0; i < kDirectCount; ++i)
        d.direct[i] = v.get32(p + 24 + 4 * i);
    d.single = v.get32(p + 52);
    d.dbl = v.get32(p + 56);
    d.reserved = v.get32(p + 60);
}

static void encodeInode(const Volume &v, uint8_t *p, const Inode &d)
{
    v.put16(p, d.mode);
    v.put16(p + 2, d.links);
    v.put16(p + 4, d.owner);
    v.put16(p + 6, d.group);
    v.put32(p + 8, d.size);
    v.put32(p + 12, d.atime);
    v.put32(p + 16, d.mtime);
    v.put32(p + 20, d.ctime);
    for (int i = 0; i < kDirectCount; ++i)
        v.put32(p + 24 + 4 * i, d.direct[i]);
    v.put32(p + 52, d.single);
    v.put32(p + 56, d.dbl);
    v.put32(p + 60, d.reserved);
}

int Volume::readInode(uint32_t number, Inode &out)
{
    if (number == 0 || number >= sb.inodeCount)
        return QFS_EIO;
    Buffer *b;
    if (int rc = getBuffer(inodeTableStart + (number - 1) / inodesPerBlock, Fill::Read, b))
        return rc;
    decodeInode(*this, b->data.get() + (number - 1) % inodesPerBlock * 64, out);
    return release(b, true);
}

void Volume::applyTimes(InodeSlot &s)
{
    if (readOnly || !s.pending)
        return;
    uint32_t now = nowSeconds();
    if (s.pending & kPendingAccess) s.d.atime = now;
    if (s.pending & kPendingChange) s.d.ctime = now;
    if (s.pending & kPendingModify) s.d.mtime = now;
    s.pending = 0;
    s.changed = true;
}

int Volume::settleInodes(const InodeSlot *except)
{
    InodeSlot *s = unsettled;
    if (!s || s == except)
        return 0;
    unsettled = nullptr;
    return s->users > 0 ? writeInode(*s) : 0;
}

int Volume::writeInode(InodeSlot &s, bool later)
{
    if (&s == unsettled)
        unsettled = nullptr;
    if (readOnly) {
        s.changed = false;
        return 0;
    }
    applyTimes(s);
    Buffer *b;
    if (int rc = getBuffer(inodeTableStart + (s.number - 1) / inodesPerBlock, Fill::Read, b))
        return rc;
    uint32_t off = (s.number - 1) % inodesPerBlock * 64;
    uint8_t image[64];
    encodeInode(*this, image, s.d);
    storeBytes(b, off, image, 64);
    int rc = release(b, !(later && cacheMode == QFS_CACHE_LAZY));
    if (!rc)
        s.changed = false;
    return rc;
}

int Volume::writeInodes(InodeSlot &first, InodeSlot &second)
{
    const uint32_t block = (first.number - 1) / inodesPerBlock;
    if (readOnly || block != (second.number - 1) / inodesPerBlock) {
        if (int rc = writeInode(first))
            return rc;
        return writeInode(second);
    }
    for (InodeSlot *s : {&first, &second})
        if (s == unsettled)
            unsettled = nullptr;
    applyTimes(first);
    applyTimes(second);
    Buffer *b;
    if (int rc = getBuffer(inodeTableStart + block, Fill::Read, b))
        return rc;
    for (InodeSlot *s : {&first, &second}) {
        uint8_t image[64];
        encodeInode(*this, image, s->d);
        storeBytes(b, (s->number - 1) % inodesPerBlock * 64, image, 64);
    }
    int rc = release(b, true);
    if (!rc)
        first.changed = second.changed = false;
    return rc;
}

int Volume::iget(uint32_t number, int &slot)
{
    if (number == 0 || number >= sb.inodeCount)
        return QFS_EIO;
    // The inode in use, or else the last free slot. Slots are taken from the
    // top, so a scan downwards stops once it has seen every slot in use.
    int spare = -1;
    int seen = 0;
    for (int i = kTableSize - 1; i >= 0; --i) {
        const uint32_t n = slotInode[i];
        if (n == number) {
            ++inodes[i].users;
            slot = i;
            return 0;
        }
        if (n == 0) {
            if (spare < 0)
                spare = i;
        } else {
            ++seen;
        }
        if (spare >= 0 && seen == slotsInUse)
            break;
    }
    if (spare < 0)
        return QFS_ENFILE;
    InodeSlot &s = inodes[spare];
    if (int rc = readInode(number, s.d))
        return rc;
    s.number = number;
    s.volumeId = 1;
    s.users = 1;
    slotInode[spare] = number;
    ++slotsInUse;
    s.pending = 0;
    s.changed = false;
    s.repositioned = false;
    s.unordered = false;
    slot = spare;
    return 0;
}

int Volume::iput(int slot)
{
    if (slot < 0 || slot >= kTableSize)
        return 0;
    InodeSlot &s = inodes[slot];
    if (s.users <= 0 || --s.users > 0)
        return 0;
    slotInode[slot] = 0;
    --slotsInUse;
    int rc = 0;
    if (s.d.links == 0 && !readOnly && s.d.mode != 0) {
        rc = truncateFrom(s, -1);
        s.d.size = 0;
        int r = freeInode(s.number);
        if (!rc) rc = r;
        s.d.mode = 0;
        s.changed = true;
    }
    if (s.changed || s.pending) {
        int r = writeInode(s);
        if (!rc) rc = r;
    }
    if (s.d.mode != 0)
        forgetFile(s);
    s.selfCached = false;
    s.number = 0;
    return rc;
}

int Volume::bmap(InodeSlot &s, uint32_t fileBlock, bool alloc, uint64_t &block, bool &fresh)
{
    fresh = false;
    block = 0;
    const uint32_t shift = sb.clusterShift;
    const uint64_t q = fileBlock >> shift;
    const uint64_t r = fileBlock - (q << shift);
    const uint64_t n = pointersPerBlock;
    uint32_t goal = validCluster(s.d.direct[0]) ? s.d.direct[0] : sb.firstDataCluster;

    // a pointer in the inode itself
    auto viaInode = [&](uint32_t &ptr, bool zeroIt, uint32_t &out) -> int {
        if (ptr == 0) {
            if (!alloc) { out = 0; return 0; }
            uint32_t c;
            if (int rc = allocCluster(goal, c))
                return rc;
            if (zeroIt) {
                Buffer *b;
                if (int rc = getBuffer(uint64_t(c) << shift, Fill::Zero, b)) {
                    freeCluster(c);
                    return rc;
                }
                if (int rc = release(b, true)) {
                    freeCluster(c);
                    return rc;
                }
            } else {
                fresh = true;
            }
            ptr = c;
            s.changed = true;
        }
        if (!validCluster(ptr))
            return QFS_EIO;
        out = ptr;
        return 0;
    };
    // entry idx of the indirect block of cluster ind
    auto viaBlock = [&](uint32_t ind, uint64_t idx, bool zeroIt, uint32_t &out) -> int {
        Buffer *b;
        if (!alloc && (uint64_t(ind) << shift) < totalBlocks)
            if ((b = readCached(findCached(uint64_t(ind) << shift), true))) {
                const uint32_t ptr = get32(b->data.get() + idx * 4);
                if (ptr && !validCluster(ptr))
                    return QFS_EIO;
                out = ptr;
                return 0;
            }
        if (int rc = getBuffer(uint64_t(ind) << shift, Fill::Read, b))
            return rc;
        uint32_t ptr = get32(b->data.get() + idx * 4);
        if (ptr == 0 && alloc) {
            uint32_t c;
            int rc = allocCluster(goal, c);
            if (!rc && zeroIt) {
                Buffer *z;
                rc = getBuffer(uint64_t(c) << shift, Fill::Zero, z);
                if (!rc)
                    rc = release(z, true);
                if (rc)
                    freeCluster(c);
            }
            if (rc) {
                release(b, true);
                return rc;
            }
            if (!zeroIt)
                fresh = true;
            put32(b->data.get() + idx * 4, c);
            markChanged(b, uint32_t(idx * 4), uint32_t(idx * 4 + 4));
            ptr = c;
        }
        int rc = release(b, true);
        if (rc)
            return rc;
        if (ptr && !validCluster(ptr))
            return QFS_EIO;
        out = ptr;
        return 0;
    };

    uint32_t data = 0;
    if (q < uint64_t(kDirectCount)) {
        if (int rc = viaInode(s.d.direct[q], false, data))
            return rc;
    } else if (q - kDirectCount < n) {
        uint32_t ind;
        if (int rc = viaInode(s.d.single, true, ind))
            return rc;
        if (ind)
            if (int rc = viaBlock(ind, q - kDirectCount, false, data))
                return rc;
    } else {
        uint64_t t = q - kDirectCount - n;
        if (t / n >= n)
            return alloc ? QFS_ENOSPC : 0;
        uint32_t dbl;
        if (int rc = viaInode(s.d.dbl, true, dbl))
            return rc;
        if (!dbl)
            return 0;
        uint32_t ind;
        if (int rc = viaBlock(dbl, t / n, true, ind))
            return rc;
        if (!ind)
            return 0;
        if (int rc = viaBlock(ind, t % n, false, data))
            return rc;
    }
    if (data)
        block = (uint64_t(data) << shift) + r;
    return 0;
}

int Volume::truncateFrom(InodeSlot &s, int64_t keepLast)
{
    const int64_t n = pointersPerBlock;
    const uint32_t shift = sb.clusterShift;
    int first = 0;
    auto note = [&](int rc) { if (rc && !first) first = rc; };
    // Clusters are freed only once no pointer on the volume leads to them
    // any more, so that a crash never leaves one cluster in two files.
    std::vector<uint32_t> freed;
    auto freeCluster = [&](uint32_t p) {
        freed.push_back(p);
        return 0;
    };
    auto drop = [&](uint32_t &p) {
        if (p && validCluster(p))
            note(freeCluster(p));
        p = 0;
    };
    // clears the entries of an indirect block from file cluster index `start`
    auto dropBlock = [&](uint32_t ind, int64_t start) {
        Buffer *b;
        int rc = getBuffer(uint64_t(ind) << shift, Fill::Read, b);
        if (rc) { note(rc); return; }
        for (int64_t i = 0; i < n; ++i) {
            if (start + i <= keepLast)
                continue;
            uint32_t p = get32(b->data.get() + i * 4);
            if (!p)
                continue;
            if (validCluster(p))
                note(freeCluster(p));
            put32(b->data.get() + i * 4, 0);
            markChanged(b, uint32_t(i * 4), uint32_t(i * 4 + 4));
        }
        note(release(b, true));
    };
    for (int64_t q = 0; q < kDirectCount; ++q)
        if (q > keepLast)
            drop(s.d.direct[q]);
    if (s.d.single) {
        if (validCluster(s.d.single))
            dropBlock(s.d.single, kDirectCount);
        if (keepLast < kDirectCount)
            drop(s.d.single);
    }
    if (s.d.dbl) {
        const int64_t base0 = kDirectCount + n;
        if (validCluster(s.d.dbl)) {
            Buffer *b;
            int rc = getBuffer(uint64_t(s.d.dbl) << shift, Fill::Read, b);
            if (rc) {
                note(rc);
            } else {
                for (int64_t j = 0; j < n; ++j) {
                    int64_t start = base0 + j * n;
                    if (start + n - 1 <= keepLast)
                        continue;
                    uint32_t sp = get32(b->data.get() + j * 4);
                    if (!sp)
                        continue;
                    if (validCluster(sp))
                        dropBlock(sp, start);
                    if (keepLast < start) {
                        if (validCluster(sp))
                            note(freeCluster(sp));
                        put32(b->data.get() + j * 4, 0);
                        markChanged(b, uint32_t(j * 4), uint32_t(j * 4 + 4));
                    }
                }
                note(release(b, true));
            }
        }
        if (keepLast < base0)
            drop(s.d.dbl);
    }
    s.changed = true;
    if (freed.empty())
        return first;
    const uint64_t reach = uint64_t(keepLast + 1) * clusterBytes();
    if (s.d.size > reach)
        s.d.size = uint32_t(reach);
    if (!readOnly && s.number)
        note(writeInode(s));
    if (first)
        return first; // left allocated: lost space, never a shared cluster
    for (uint32_t c : freed)
        note(this->freeCluster(c));
    return first;
}

// ---- file contents ------------------------------------------------------------

namespace {

// Marks the blocks a transfer of the file brings in (Volume::heapBlocks).
class BlocksOf {
public:
    BlocksOf(Volume &v, const InodeSlot &s) : v_(v), was_(v.heapBlocks) { v.heapBlocks = s.selfCached; }
    ~BlocksOf() { v_.heapBlocks = was_; }
    BlocksOf(const BlocksOf &) = delete;
    BlocksOf &operator=(const BlocksOf &) = delete;
private:
    Volume &v_;
    bool was_;
};

} // namespace

int Volume::rawRead(InodeSlot &s, uint32_t pos, uint8_t *dst, uint32_t count, bool meta, uint32_t &done,
                    int aheadHint)
{
    done = 0;
    if (pos >= s.d.size)
        return 0;
    const BlocksOf blocksOf(*this, s);
    count = std::min<uint32_t>(count, s.d.size - pos);
    while (done < count) {
        uint32_t p = pos + done;
        uint32_t fb = p / blockSize, off = p % blockSize;
        uint32_t piece = std::min(blockSize - off, count - done);
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, false, blk, fresh))
            return rc;
        if (!blk) {
            std::memset(dst + done, 0, piece);
        } else {
            if (!meta && around(s, blk)) {
                // the file's opener keeps its own copy of what it reads
                if (int rc = readBytes(blk, off, dst + done, piece))
                    return rc;
                done += piece;
                continue;
            }
            Buffer *hit = findCached(blk);
            if (aheadHint && cacheMode != QFS_CACHE_SINGLE && !hit) {
                uint32_t left = (count - done + off + blockSize - 1) / blockSize;
                int k = int(std::min<uint32_t>(left, uint32_t(batch)));
                if (aheadHint > k)
                    k = aheadHint;
                uint32_t toEnd = (s.d.size - (p - off) + blockSize - 1) / blockSize;
                k = int(std::min<uint32_t>(uint32_t(k), toEnd));
                // stays within the run of blocks the file maps contiguously:
                // the blocks behind it belong to other files
                int run = 1;
                for (uint64_t next; run < k; ++run) {
                    bool nextFresh;
                    if (bmap(s, fb + uint32_t(run), false, next, nextFresh) || next != blk + uint64_t(run))
                        break;
                }
                readAhead(blk, run);
                hit = findCached(blk);
            }
            Buffer *b = blk < totalBlocks ? readCached(hit, meta) : nullptr;
            if (b) {
                std::memcpy(dst + done, b->data.get() + off, piece);
            } else {
                if (int rc = getBufferAt(blk, Fill::Read, hit, b))
                    return rc;
                std::memcpy(dst + done, b->data.get() + off, piece);
                if (int rc = release(b, meta))
                    return rc;
            }
            if (!meta)
                passOn(s, b);
        }
        done += piece;
    }
    return 0;
}

int Volume::zeroRange(InodeSlot &s, uint64_t from, uint64_t to, bool meta)
{
    const BlocksOf blocksOf(*this, s);
    uint64_t cb = clusterBytes();
    uint64_t end = std::min<uint64_t>(to, (from / cb + 1) * cb);
    while (from < end) {
        uint32_t fb = uint32_t(from / blockSize), off = uint32_t(from % blockSize);
        uint32_t piece = uint32_t(std::min<uint64_t>(blockSize - off, end - from));
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, false, blk, fresh))
            return rc;
        if (blk) {
            Buffer *b;
            if (int rc = getBuffer(blk, piece == blockSize ? Fill::Zero : Fill::Read, b))
                return rc;
            std::memset(b->data.get() + off, 0, piece);
            markChanged(b, off, off + piece);
            if (int rc = release(b, meta))
                return rc;
        }
        from += piece;
    }
    return 0;
}

int Volume::rawWrite(InodeSlot &s, uint32_t pos, const uint8_t *src, uint32_t count, bool meta,
                     uint32_t &done)
{
    done = 0;
    if (readOnly)
        return QFS_EROFS;
    const BlocksOf blocksOf(*this, s);
    if (pos > s.d.size) {
        // bytes between the old end and the write read as zeros, even where
        // an earlier shrink left old data in the kept cluster
        if (int rc = zeroRange(s, s.d.size, pos, meta))
            return rc;
    }
    const uint32_t shift = sb.clusterShift;
    while (done < count) {
        uint32_t p = pos + done;
        uint32_t fb = p / blockSize, off = p % blockSize;
        uint32_t piece = std::min(blockSize - off, count - done);
        uint64_t blk;
        bool fresh;
        if (int rc = bmap(s, fb, true, blk, fresh))
            return rc;
        if (!blk)
            return QFS_ENOSPC;
        uint64_t blockStart = uint64_t(fb) * blockSize;
        if (fresh && shift > 0) {
            uint64_t firstBlk = blk - (fb & ((1u << shift) - 1));
            bool atEnd = blockStart == s.d.size && (fb & ((1u << shift) - 1)) == 0;
            if (!atEnd) {
                for (uint64_t k = 0; k < (1u << shift); ++k) {
                    if (firstBlk + k == blk)
                        continue;
                    Buffer *z;
                    if (int rc = getBuffer(firstBlk + k, Fill::Zero, z))
                        return rc;
                    if (int rc = release(z, meta))
                        return rc;
                }
            }
        }
        const bool newBlock = fresh || blockStart >= s.d.size;
        // a logged mount's changes wait in the cache for the log
        if (!meta && !wal && (!newBlock || !scrambled) && around(s, blk)) {
            // the file's opener keeps its own copy: straight to the host
            // file, a new block with its zeros as the cache would have sent it
            if (int rc = newBlock ? writeZeroedBlock(blk, off, src + done, piece)
                                  : writeBytes(blk, off, src + done, piece))
                return rc;
            done += piece;
            if (pos + done > s.d.size) {
                s.d.size = pos + done;
                s.changed = true;
            }
            continue;
        }
        Buffer *b;
        if (piece == blockSize) {
            if (int rc = getBuffer(blk, Fill::Overwrite, b))
                return rc;
            std::memcpy(b->data.get(), src + done, piece);
            markChanged(b, 0, blockSize);
        } else if (newBlock) {
            if (int rc = getBuffer(blk, Fill::Overwrite, b))
                return rc;
            std::memset(b->data.get(), 0, blockSize);
            std::memcpy(b->data.get() + off, src + done, piece);
            markChanged(b, 0, blockSize);
        } else {
            if (int rc = getBuffer(blk, Fill::Read, b))
                return rc;
            storeBytes(b, off, src + done, piece);
        }
        done += piece;
        if (pos + done > s.d.size) {
            s.d.size = pos + done;
            s.changed = true;
        }
        if (int rc = release(b, meta, s.unordered))
            return rc;
        if (!meta)
            passOn(s, b);
    }
    return 0;
}

int Volume::sync(Durable durable)
{
    if (readOnly)
        return 0;
    if (holding) {
        int rc = writeHeld();
        if (!rc && wal) {
            // What the batch held, the log's blocks too, is in place and
            // durable; the batch's side log names the log's generation, so
            // its groups need not be made void on the disk (the log starts
            // again when the batch ends).
            for (Buffer *b : walPending)
                b->unlogged = false;
            walPending.clear();
            walDue = false;
            for (Buffer *b : walDirty)
                b->inWal = false;
            walDirty.clear();
        }
        shareHost();
        return rc;
    }
    int first = settleBehind();
    if (wal) {
        for (InodeSlot &s : inodes)
            if (s.users > 0 && (s.changed || s.pending)) {
                int rc = writeInode(s);
                if (rc && !first) first = rc;
            }
        // a flush inside a table's gather takes what the gather has so far
        const int gathered = gathering;
        const bool deferred = walDeferred;
        gathering = 0;
        walDeferred = false;
        if (!first)
            first = walCommit(false);
        gathering = gathered;
        walDeferred = deferred;
        // A batch begun synced takes the log's blocks in; what came before
        // it is durable once the log's sync behind it settles (the host
        // file holds nothing that is not on the disk).
        if (durable == Durable::Behind) {
            // (and the container's, where the log's blocks went in place
            // since its last sync: the batch's side log is written against it)
            if (!first && walFd >= 0 && (walSynced < walEnd || walInPlace) && !syncBehind(true))
                first = QFS_EIO;
            if (!first && walFd >= 0 && !walNamed)
                first = walSyncNow();
            shareHost();
            return first;
        }
        if (!first && durable != Durable::No)
            first = walCheckpoint(true);
        shareHost();
        return first;
    }
    for (InodeSlot &s : inodes)
        if (s.users > 0 && (s.changed || s.pending)) {
            int rc = writeInode(s);
            if (rc && !first) first = rc;
        }
    int rc = flushChanged();
    if (rc && !first)
        first = rc;
    // a written block may have held another since it was marked: forgetting
    // a clean block costs no more than reading it again
    if (dropsMarked) {
        for (Buffer *b : bufferAt)
            if (b->dropWhenWritten) {
                b->dropWhenWritten = false;
                forget(b);
            }
        dropsMarked = 0;
    }
    if (!memory && fd >= 0) {
        if (durable == Durable::Behind) {
            if (!first && !syncBehind())
                first = QFS_EIO;
        } else if (durable != Durable::No) {
            if ((durable == Durable::Whole ? ::fsync(fd) : ::fdatasync(fd)) != 0 && !first)
                first = QFS_EIO;
            else if (!first)
                hostEndDurable = hostEnd;
            karstx::writehook::afterFileSync(fd);
        }
        // others may read the container from now on
        shareHost();
    }
    return first;
}

void Volume::shareHost()
{
    if (!memory && fd >= 0 && !hostShared)
        hostShared = hostLock(fd, Share::ReadOnly);
}

} // namespace qfs
