// Gathered write-through: the data blocks an engine call changes go out
// together when the call ends, in the order they were released, with
// neighbouring blocks joined into one pwritev.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "karst2nt/volume/QfsVolume.h"
#include "records/KarstWriteHook.h"

namespace qfs {
namespace {

// A write takes in a neighbouring waiting block only while the unchanged
// bytes between the two changes stay below this: a call of its own costs
// more than copying that many bytes again.
constexpr uint32_t kMaxGap = 32768;
constexpr size_t kMaxRun = kMaxJoinedBlocks;

} // namespace

int Volume::gatherBuffer(Buffer *b, bool unordered)
{
    // An ordered block keeps its place: getBufferAt writes everything out
    // before one that others followed is taken again.
    if (b->gathered == 1 || (unordered && b->gathered == 2))
        return 0;
    try {
        if (unordered) {
            gatherUnordered.push_back(b);
            b->gathered = 2;
            return 0;
        }
        gatherOrdered.push_back(b);
        if (b->gathered == 2)
            forgetGathered(*b);
        b->gathered = 1;
        return 0;
    } catch (const std::bad_alloc &) {
        // no room to wait: out now, after what waits already
        if (int rc = writeGathered())
            return rc;
        return writeBuffer(*b);
    }
}

int writeJoined(Volume &v, Buffer *const *run, size_t count)
{
    iovec iov[kMaxRun];
    const Buffer &first = *run[0], &last = *run[count - 1];
    for (size_t k = 0; k < count; ++k)
        iov[k] = {run[k]->data.get(), v.blockSize};
    iov[0].iov_base = first.data.get() + first.dirtyLo;
    iov[0].iov_len = v.blockSize - first.dirtyLo;
    iov[count - 1].iov_len -= v.blockSize - last.dirtyHi;
    size_t total = 0;
    for (size_t k = 0; k < count; ++k)
        total += iov[k].iov_len;
    const uint64_t off = v.base + first.block * v.blockSize + first.dirtyLo;
    karstx::writehook::beforeFileWrite();
    // Into the mapping only the changed bytes go: the blocks between hold
    // what the file holds.
    Volume::Piece pieces[kMaxRun];
    for (size_t k = 0; k < count; ++k) {
        const Buffer &b = *run[k];
        pieces[k] = {v.base + b.block * v.blockSize + b.dirtyLo, b.data.get() + b.dirtyLo,
                     b.changed ? size_t(b.dirtyHi - b.dirtyLo) : 0};
    }
    if (v.putMapped(pieces, count)) {
        for (size_t k = 0; k < count; ++k)
            run[k]->changed = false;
        return 0;
    }
    ssize_t n;
    do
        n = ::pwritev(v.fd, iov, int(count), off_t(off));
    while (n < 0 && errno == EINTR);
    if (n != ssize_t(total))
        return n < 0 ? QFS_ENOSPC : QFS_EIO;
    v.hostEnd = std::max<uint64_t>(v.hostEnd, off + total);
    v.noteWritten(off, total);
    for (size_t k = 0; k < count; ++k)
        run[k]->changed = false;
    return 0;
}


void Volume::forgetGathered(Buffer &b)
{
    std::vector<Buffer *> &list = b.gathered == 1 ? gatherOrdered : gatherUnordered;
    list.erase(std::remove(list.begin(), list.end(), &b), list.end());
    b.gathered = 0;
}

int Volume::writeGathered()
{
    if (gatherOrdered.empty() && gatherUnordered.empty())
        return 0;
    // the lists are tidied once at the end, not by each write
    struct Writing {
        bool &flag;
        explicit Writing(bool &f) : flag(f) { flag = true; }
        ~Writing() { flag = false; }
    } writing(writingGathered);
    // Blocks are joined only where they go to the host file as they are.
    const bool join = !scrambled && fd >= 0;
    auto gapOk = [&](const Buffer &lower, const Buffer &upper) {
        return blockSize - lower.dirtyHi + upper.dirtyLo <= kMaxGap;
    };
    Buffer *run[kMaxRun];
    Buffer *order[kMaxRun];   // the run's ordered blocks, in their order
    int rc = 0;
    // Writes one run; on failure its blocks one by one, ordered ones first.
    auto put = [&](size_t count, size_t ordered) {
        if (count > 1 && run[0]->block + count <= totalBlocks && writeJoined(*this, run, count) == 0) {
            for (size_t k = 0; k < count; ++k)
                run[k]->gathered = 0;
            return 0;
        }
        for (size_t k = 0; k < ordered; ++k) {
            if (int r = writeBuffer(*order[k]))
                return r;
            order[k]->gathered = 0;
        }
        for (size_t k = 0; k < count; ++k) {
            if (!run[k]->gathered)
                continue;
            if (int r = writeBuffer(*run[k]))
                return r;
            run[k]->gathered = 0;
        }
        return 0;
    };
    size_t i = 0;
    Buffer *next = nullptr;   // the next block in order, while it may join a run
    auto nextOf = [&] {
        next = i + 1 < gatherOrdered.size() ? gatherOrdered[i + 1] : nullptr;
        if (next && (!next->gathered || !next->changed))
            next = nullptr;
    };
    // The waiting block at n that may join: unordered, or the next in order.
    auto waitingAt = [&](uint64_t n) -> Buffer * {
        Buffer *c = n < totalBlocks ? findCached(n) : nullptr;
        if (!c || !c->changed || !c->gathered)
            return nullptr;
        return c->gathered == 2 || c == next ? c : nullptr;
    };
    // A block between two waiting ones that holds what the file holds.
    auto cleanAt = [&](uint64_t n) -> Buffer * {
        Buffer *c = n < totalBlocks ? findCached(n) : nullptr;
        return c && c->volumeId && !c->changed && !c->gathered && c->users == 0 ? c : nullptr;
    };
    size_t count = 0, ordered = 0;
    auto took = [&](Buffer *c) {
        if (c == next) {
            order[ordered++] = c;
            ++i;
            nextOf();
        }
    };
    // Grows run[0..count) by waiting neighbours on either side, and by a
    // clean block that lies between the run and a waiting one.
    auto grow = [&] {
        for (bool grew = join; grew;) {
            grew = false;
            Buffer *hi = run[count - 1], *lo = run[0];
            if (count < kMaxRun) {
                if (Buffer *c = waitingAt(hi->block + 1); c && gapOk(*hi, *c)) {
                    took(c);
                    run[count++] = c;
                    grew = true;
                    continue;
                }
                if (Buffer *c = lo->block > 0 ? waitingAt(lo->block - 1) : nullptr; c && gapOk(*c, *lo)) {
                    took(c);
                    std::move_backward(run, run + count, run + count + 1);
                    run[0] = c;
                    ++count;
                    grew = true;
                    continue;
                }
            }
            if (count + 1 < kMaxRun) {
                if (Buffer *f = cleanAt(hi->block + 1)) {
                    Buffer *c = waitingAt(hi->block + 2);
                    if (c && blockSize - hi->dirtyHi + blockSize + c->dirtyLo <= kMaxGap) {
                        took(c);
                        run[count++] = f;
                        run[count++] = c;
                        grew = true;
                        continue;
                    }
                }
                if (Buffer *f = lo->block > 1 ? cleanAt(lo->block - 1) : nullptr) {
                    Buffer *c = waitingAt(lo->block - 2);
                    if (c && blockSize - c->dirtyHi + blockSize + lo->dirtyLo <= kMaxGap) {
                        took(c);
                        std::move_backward(run, run + count, run + count + 2);
                        run[0] = c;
                        run[1] = f;
                        count += 2;
                        grew = true;
                    }
                }
            }
        }
    };
    for (; i < gatherOrdered.size() && !rc; ++i) {
        Buffer *b = gatherOrdered[i];
        if (!b->gathered)
            continue;
        if (!b->changed) {
            b->gathered = 0;
            continue;
        }
        count = ordered = 1;
        run[0] = order[0] = b;
        nextOf();
        grow();
        rc = put(count, ordered);
    }
    if (!rc) {
        // what is left waits in any order: by block, neighbours together
        next = nullptr;
        std::vector<Buffer *> &rest = gatherUnordered;
        std::sort(rest.begin(), rest.end(), [](const Buffer *a, const Buffer *b) { return a->block < b->block; });
        for (size_t k = 0; k < rest.size() && !rc; ++k) {
            if (rest[k]->gathered != 2)
                continue;
            if (!rest[k]->changed) {
                rest[k]->gathered = 0;
                continue;
            }
            count = 1;
            ordered = 0;
            run[0] = rest[k];
            grow();
            rc = put(count, 0);
        }
    }
    // what did not go keeps waiting, in its order
    auto waiting = [](const Buffer *b) { return b->gathered == 0; };
    gatherOrdered.erase(std::remove_if(gatherOrdered.begin(), gatherOrdered.end(), waiting), gatherOrdered.end());
    gatherUnordered.erase(std::remove_if(gatherUnordered.begin(), gatherUnordered.end(), waiting),
                          gatherUnordered.end());
    return rc;
}

} // namespace qfs
