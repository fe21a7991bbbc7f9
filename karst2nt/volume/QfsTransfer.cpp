// Moving blocks and bytes between a volume's cache and its host file or memory image.
#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qfs {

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

bool Volume::readsAround(uint64_t block, uint32_t len)
{
    // Only a budgeted cache that cannot grow, and only reads whose bytes
    // the host file holds as they are: the log's overlay and a memory
    // image are read through the cache.
    if (!budgeted || memory || !overlay.empty() || cacheMode == QFS_CACHE_SINGLE || len > blockSize / 4 ||
        buffers.size() < bufferLimit || !lruHead || !lruHead->volumeId)
        return false;
    // inside a call that changes many rows the blocks read are about to
    // change: they come in whole
    if (walGroups || deferring || gathering)
        return false;
    // a walk through the file (a pack's copy) takes its blocks whole
    const bool onward = block == readAroundLast + 1;
    readAroundLast = block;
    if (onward)
        return false;
    constexpr size_t kSlots = 4096;
    if (readAroundLately.empty())
        readAroundLately.assign(kSlots, ~uint64_t(0));
    uint64_t &slot = readAroundLately[size_t((block * 0x9E3779B97F4A7C15ull) >> 52) & (kSlots - 1)];
    if (slot == block) {
        slot = ~uint64_t(0);
        return false;
    }
    slot = block;
    return true;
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
            followContainer();
            return 0;
        }
        // a sparse extension: a disk that is really full shows in the block write
        if (::ftruncate(fd, off_t(newEnd)) == 0) {
            hostEnd = newEnd;
            followContainer();
            return 0;
        }
    }
    return QFS_ENOSPC;
}

} // namespace qfs
