// A mounted volume's host lock, clock, teardown and sync.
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
    walCloseFd();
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
    leaveBudget();
    unmapHost();
    if (fd >= 0)
        ::close(fd);
}

int Volume::sync(Durable durable)
{
    if (readOnly)
        return 0;
    if (holding) {
        int rc = writeHeld();
        ++walPlaced;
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
        // A flush inside a table's gather takes what the gather has so far;
        // one inside a long call or an engine call's group sends nothing of
        // the group, which stays whole.
        const int gathered = gathering;
        gathering = 0;
        if (!first && !walGroups)
            first = walCommit(false);
        gathering = gathered;
        // A batch begun synced takes the log's blocks in; what came before
        // it is durable once the log's sync behind it settles (the host
        // file holds nothing that is not on the disk).
        if (durable == Durable::Behind) {
            // (and the container's, where the log's blocks went in place
            // since its last sync: the batch's side log is written against it)
            if (!first && walFd >= 0 && (walSyncOwed() || walInPlace) && !syncBehind(true))
                first = QFS_EIO;
            if (!first && walFd >= 0 && !walNamed)
                first = walSyncNow();
            shareHost();
            return first;
        }
        if (!first && durable != Durable::No && walGroups) {
            // What the log holds is durable now; writing in place must wait
            // for the group, so its end makes the container durable.
            first = walSyncNow();
            walCheckpointOwed = true;
        } else if (!first && durable != Durable::No) {
            first = walCheckpoint(true);
        }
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
            if ((durable == Durable::Whole ? hostSync(fd) : hostDataSync(fd)) != 0 && !first)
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
