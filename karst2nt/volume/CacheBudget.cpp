// The process-wide cache budget and a volume's share of it.
#include "karst2nt/volume/CacheBudget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "karst2nt/volume/QfsVolume.h"

namespace qfs {
namespace {

std::atomic<uint64_t> taken{0};

uint64_t defaultBudget()
{
    constexpr uint64_t mb = uint64_t(1) << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    const uint64_t physical = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 64 * mb;
    return std::clamp<uint64_t>(physical / 4, 16 * mb, 256 * mb);
}

} // namespace

uint64_t cacheBudgetBytes()
{
    if (const char *text = std::getenv("KARST_CACHE_MB")) {
        const long mb = std::atol(text);
        if (mb > 0)
            return uint64_t(std::min(mb, 65536l)) << 20;
    }
    static const uint64_t fallback = defaultBudget();
    return fallback;
}

uint64_t takeCache(uint64_t bytes)
{
    const uint64_t budget = cacheBudgetBytes();
    uint64_t now = taken.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t got = now >= budget ? 0 : std::min(bytes, budget - now);
        if (got == 0)
            return 0;
        if (taken.compare_exchange_weak(now, now + got, std::memory_order_relaxed))
            return got;
    }
}

void giveCache(uint64_t bytes)
{
    uint64_t now = taken.load(std::memory_order_relaxed);
    while (!taken.compare_exchange_weak(now, now >= bytes ? now - bytes : 0, std::memory_order_relaxed)) {
    }
}

uint64_t cacheTaken() { return taken.load(std::memory_order_relaxed); }

void Volume::followContainer()
{
    if (!budgeted || blockSize == 0)
        return;
    // A cache never holds more blocks than the container has, nor more
    // than three quarters of the budget: the rest stays for the page
    // caches of kept indexes, whose pages serve many more lookups a byte
    // (the container's blocks count their files too).
    const uint64_t blocks = hostEnd > base ? (hostEnd - base + blockSize - 1) / blockSize : 0;
    const uint64_t want = std::max(std::min(blocks * blockSize, cacheBudgetBytes() / 4 * 3),
                                   uint64_t(kInitialBuffers) * blockSize);
    if (want > cacheShare)
        cacheShare += takeCache(want - cacheShare);
    const size_t limit = std::max<size_t>(size_t(kInitialBuffers), size_t(cacheShare / blockSize));
    if (limit <= bufferLimit)
        return;
    bufferLimit = limit;
    // Chains stay short as the cache grows.
    size_t buckets = hash.size();
    while (buckets * 2 <= bufferLimit)
        buckets *= 2;
    if (buckets == hash.size())
        return;
    try {
        std::vector<Buffer *> wider(buckets, nullptr);
        hash.swap(wider);
    } catch (const std::bad_alloc &) {
        return;
    }
    for (Buffer &b : buffers) {
        b.hashNext = nullptr;
        if (b.volumeId)
            hashInsert(&b);
    }
}

void Volume::leaveBudget()
{
    giveCache(cacheShare);
    cacheShare = 0;
}

} // namespace qfs
