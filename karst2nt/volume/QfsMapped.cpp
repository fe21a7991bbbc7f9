// Stores into a shared mapping of the host file, for write-through and lazy mounts.
//
// A write call costs a few microseconds whatever it carries, a store into a
// mapped page that is already writable next to nothing, but the first store
// to a page costs a fault worth several calls. So the mapping takes only
// pages that a call of this mount wrote a moment ago (the headers, the leaf
// being filled and the block taking the new rows are written again and
// again; a page written once in a while stays with calls), and only such
// pages: they lie inside the host file (which never shrinks while mounted,
// and which the host lock keeps other writers from) and have their disk
// blocks, so a store can neither fault past the file's end nor find the
// disk full. The mapping shares the page cache with every read and write of
// the file, so another process reading it sees the bytes at once, and a
// sync of the file writes them like any other. The kill hook runs before a
// put into the mapping exactly as before the call it stands in for.
//
// The mapping itself costs: its first faults take in page tables, and giving
// pages back flushes the address caches (each about 0.1 to 0.3 ms on the
// build machine, whatever the count of pages). So a mount maps the file only
// once it has written a while, and gives the mapping back at a catalog
// change, which moves what is written next (a file made, packed or dropped)
// and comes at the end of a structural call, not at every edit.
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>

#include "karst2nt/volume/QfsVolume.h"

namespace qfs {
namespace {

// Pages kept writable in the mapping: they count in the process's memory.
// When they are this many, all of them go back at once: a call that gives
// pages back stops every processor the process ran on to flush its address
// cache, which costs more than the faults that take the few hot pages in
// again.
constexpr size_t kMaxTouchedPages = 256;
// A put larger than this (a long call's write-out) goes by a call.
constexpr size_t kMaxMappedPut = size_t(64) << 10;
// A page takes stores once calls wrote it this many times, each in the
// same period of 2^kPeriodShift writes of any kind as the one before or
// in the next: a page written again and again in a short while (the
// headers, the leaf being filled, the block taking the new rows) pays its
// fault back many times; a page written now and then would only pay
// faults.
constexpr uint32_t kCallsBeforeMapped = 2;
constexpr unsigned kPeriodShift = 9;
// The mapping is made once the mount wrote this many times since it was
// mounted or gave the mapping back: a structural call's few writes (a
// table and its index made: about twenty) stay calls.
constexpr uint64_t kWritesBeforeMapping = 64;

// The cache modes whose writes may go into the mapping: a single buffer
// rereads every block and gains nothing.
bool mapsInMode(int mode) { return mode == QFS_CACHE_WRITE_THROUGH || mode == QFS_CACHE_LAZY; }

// A page's note: the period of its last write in the high 24 bits (never
// 0), the run of such writes in the low 8.
uint32_t periodOf(uint64_t writes) { return uint32_t((writes >> kPeriodShift) % 0xFFFFFF + 1); }

bool recent(uint32_t note, uint32_t now)
{
    const uint32_t period = note >> 8;
    return period && (period == now || period % 0xFFFFFF + 1 == now);
}

uint32_t noted(uint32_t note, uint32_t now)
{
    const uint32_t run = recent(note, now) ? std::min<uint32_t>((note & 0xFF) + 1, 0xFF) : 1;
    return now << 8 | run;
}

// Counts the forks this process came from: a volume a child inherits
// from its parent keeps making calls (the parent made the mapping for its
// own writes; a limit the child sets itself, such as a smaller file size,
// holds for calls only).
std::atomic<uint32_t> forks{0};
void forked() { forks.fetch_add(1, std::memory_order_relaxed); }
uint32_t forkCount()
{
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &forked) == 0;
    (void)registered;
    return forks.load(std::memory_order_relaxed);
}

bool bitAt(const std::vector<uint64_t> &bits, uint64_t n)
{
    return n / 64 < bits.size() && (bits[n / 64] >> (n % 64) & 1);
}

} // namespace

void Volume::noteWritten(uint64_t off, uint64_t len)
{
    ++hostWrites;
    if (writingOut)
        startWriteOut(off, len);
    if (off + len >= writebackNext)
        startWriteback(off + len);
    if (!len || !mapsInMode(cacheMode) || memory || hostMapFailed)
        return;
    try {
        const uint64_t last = (off + len - 1) / pageSize;
        if (last >= pageWritten.size())
            pageWritten.resize(last + 1 + pageWritten.size() / 2, 0);
        const uint32_t now = periodOf(hostWrites);
        for (uint64_t page = off / pageSize; page <= last; ++page)
            pageWritten[page] = noted(pageWritten[page], now);
    } catch (const std::bad_alloc &) {
        // without the note the page simply keeps taking calls
    }
}

bool Volume::putMapped(const Piece *pieces, size_t count)
{
    if (!mapsInMode(cacheMode) || memory || readOnly || fd < 0 || hostMapFailed)
        return false;
    size_t total = 0, fresh = 0;
    const uint32_t now = periodOf(++hostWrites);
    // A batch's write-out (all that is written while holding) touches each
    // page once: a fault a page would cost more than the calls.
    if (holding)
        return false;
    if (!hostMap && hostWrites - writesAtRelease < kWritesBeforeMapping)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const Piece &piece = pieces[i];
        if (!piece.len)
            continue;
        if (piece.off + piece.len > hostEnd)
            return false;
        for (uint64_t page = piece.off / pageSize, last = (piece.off + piece.len - 1) / pageSize; page <= last;
             ++page) {
            if (bitAt(pagesTouched, page))
                continue;
            const uint32_t note = page < pageWritten.size() ? pageWritten[page] : 0;
            if (!recent(note, now) || (note & 0xFF) < kCallsBeforeMapped)
                return false;
            ++fresh;
        }
        total += piece.len;
    }
    if (!total || total > kMaxMappedPut)
        return false;
    if (hostMap && hostMapForks != forkCount())
        return false;
    if (!hostMap) {
        hostMapForks = forkCount();
        // A call to part of a page must give the whole page its disk blocks,
        // else a store to the rest of it could find the disk full.
        struct statvfs fs {};
        if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize < pageSize) {
            hostMapFailed = true;
            return false;
        }
        const uint64_t length = (base + totalBlocks * blockSize + pageSize - 1) / pageSize * pageSize;
        // stores are not held to the process's file size limit as calls
        // are: under a limit the file reaches, writes stay calls
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
            (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < length)) {
            hostMapFailed = true;
            return false;
        }
        void *at = ::mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) {
            hostMapFailed = true;
            return false;
        }
        hostMap = static_cast<uint8_t *>(at);
        hostMapLength = size_t(length);
    }
    if (touchedPages + fresh > kMaxTouchedPages)
        dropMapped();
    try {
        const uint64_t words = (hostEnd / pageSize + 64) / 64;
        if (pagesTouched.size() < words)
            pagesTouched.resize(words, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const Piece &piece = pieces[i];
        if (!piece.len)
            continue;
        for (uint64_t page = piece.off / pageSize, last = (piece.off + piece.len - 1) / pageSize; page <= last;
             ++page) {
            // a stored page stays as hot as a written one, to come back at once after a drop
            pageWritten[page] = noted(pageWritten[page], now);
            uint64_t &word = pagesTouched[page / 64];
            const uint64_t bit = uint64_t(1) << (page % 64);
            if (word & bit)
                continue;
            word |= bit;
            ++touchedPages;
            touchedLo = std::min(touchedLo, page);
            touchedHi = std::max(touchedHi, page + 1);
        }
        std::memcpy(hostMap + piece.off, piece.p, piece.len);
    }
    return true;
}

void Volume::dropMapped()
{
    if (!hostMap || !touchedPages)
        return;
    // one call for the whole span: pages between that were not touched are
    // not in the process's memory anyway
    ::madvise(hostMap + touchedLo * pageSize, size_t(touchedHi - touchedLo) * pageSize, MADV_DONTNEED);
    std::fill(pagesTouched.begin() + std::ptrdiff_t(touchedLo / 64),
              pagesTouched.begin() + std::ptrdiff_t((touchedHi + 63) / 64), 0);
    touchedPages = 0;
    touchedLo = UINT64_MAX;
    touchedHi = 0;
}

void Volume::unmapHost()
{
    if (hostMap)
        ::munmap(hostMap, hostMapLength);
    hostMap = nullptr;
    hostMapLength = 0;
}

void Volume::releaseMapped()
{
    writesAtRelease = hostWrites;
    if (!hostMap)
        return;
    unmapHost();
    std::fill(pagesTouched.begin(), pagesTouched.end(), 0);
    touchedPages = 0;
    touchedLo = UINT64_MAX;
    touchedHi = 0;
}

} // namespace qfs
