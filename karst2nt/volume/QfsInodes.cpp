// Inodes of a mounted volume: reading, writing, the in-use slots and block maps.
#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <cerrno>

namespace qfs {

// An inode takes 64 bytes on the volume: four 16-bit fields, then 32-bit ones from byte 8. The
// direct pointers run from byte 24 and must end by byte 52, where the single indirect pointer
// sits, which leaves room for seven.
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

// The mirror of decodeInode: both must keep the same offsets. The reserved word is written back as
// it was read, since the whole 64-byte record is replaced.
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

// Inode numbers start at 1, so the place in the table counts from number - 1. With 16 inodes to a
// block, inode 17 has index 16: block 1 of the table, byte 0.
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

// Turns the time marks gathered in pending into real times just before an inode is encoded. They
// become an ordinary change, so a write that fails afterwards still leaves the slot marked
// changed.
void Volume::applyTimes(InodeSlot &s)
{
    if (readOnly || !s.pending)
        return;
    // One reading of the clock serves all three, so times marked together come out equal.
    uint32_t now = nowSeconds();
    if (s.pending & kPendingAccess) s.d.atime = now;
    if (s.pending & kPendingChange) s.d.ctime = now;
    if (s.pending & kPendingModify) s.d.mtime = now;
    s.pending = 0;
    s.changed = true;
}

// At most one slot is remembered as unsettled; it is written here unless it is the one the caller
// excepts. A slot without users needs no write, because iput wrote its changes when the last user
// left.
int Volume::settleInodes(const InodeSlot *except)
{
    InodeSlot *s = unsettled;
    if (!s || s == except)
        return 0;
    unsettled = nullptr;
    return s->users > 0 ? writeInode(*s) : 0;
}

// Replaces the inode's 64 bytes within its table block, so the block is read first and its other
// inodes stay as they are. The later flag has an effect only in the lazy cache mode.
int Volume::writeInode(InodeSlot &s, bool later)
{
    if (&s == unsettled)
        unsettled = nullptr;
    if (readOnly) {
        // Nothing can be written, so the mark is dropped and the call counts as a success.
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
    // Cleared only once the release has succeeded: after a failure the slot stays marked, and
    // writeHeld finds it again while it has users.
    if (!rc)
        s.changed = false;
    return rc;
}

// Two inodes in one table block share a single buffer and a single release. With 16 to a block,
// inodes 3 and 16 go together, while 16 and 17 are written one after the other, and a failure of
// the first leaves the second unwritten.
int Volume::writeInodes(InodeSlot &first, InodeSlot &second)
{
    const uint32_t block = (first.number - 1) / inodesPerBlock;
    if (readOnly || block != (second.number - 1) / inodesPerBlock) {
        if (int rc = writeInode(first))
            return rc;
        return writeInode(second);
    }
    // This path does not go through writeInode, so it must itself forget an unsettled slot that it
    // is about to write.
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

// An inode in use has one slot, shared by its users and counted; each successful call needs its
// own iput.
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
        // Stopping early relies on slotsInUse matching the nonzero entries of slotInode. Were it
        // too low, the scan could end above the slot that already holds the inode and load a
        // second copy of it. Without a spare slot the whole table is walked.
        if (spare >= 0 && seen == slotsInUse)
            break;
    }
    if (spare < 0)
        return QFS_ENFILE;
    // The slot is claimed only after the read succeeds; until then its entry in slotInode is 0, so
    // a failure leaves it free.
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

// Only the last user's call does the work; a slot out of range or without users is ignored. The
// slot is given up even when a write fails, and the first error is returned.
int Volume::iput(int slot)
{
    if (slot < 0 || slot >= kTableSize)
        return 0;
    InodeSlot &s = inodes[slot];
    if (s.users <= 0 || --s.users > 0)
        return 0;
    // The slot leaves the lookup table here, but s.number must last until the end: truncating,
    // freeing and writing the inode all use it.
    slotInode[slot] = 0;
    --slotsInUse;
    int rc = 0;
    // No link and no user remain, so the inode is deleted: its clusters go first (-1 keeps none),
    // then its number, and the record is written with mode 0 below. A mode already 0 means there
    // is nothing to delete.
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

// Finds the volume block of a file block. A result of 0 with block 0 means a hole. With alloc,
// missing clusters are added on the way, and fresh tells the caller that the data cluster is new
// and was not zeroed. With clusterShift 2, file block 13 is block 1 of file cluster 3; if
// direct[3] holds 50, the answer is 50 * 4 + 1 = 201.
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
            // A pointer block must start as zeros, or its old bytes would be taken for cluster
            // numbers. Only the first block of its cluster holds pointers, so only that one is
            // zeroed.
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
            // Set only when the cluster is ready, so a failure above leaves the inode as it was.
            // The inode is just marked changed here; writing it is left to the caller.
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
        // A plain lookup can be answered from a cached copy without taking the buffer; when there
        // is none, the ordinary read below does it.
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
            // The indirect block is still held at this point and must be released on failure too;
            // its entry has not been touched.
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
        // With 7 direct pointers and 256 to a block, file clusters 0 to 6 are direct, 7 to 262 go
        // through the single block, and the rest through the double one. For cluster 1000, t is
        // 737: entry 2 of the double block, then entry 225 of the block it names.
        uint64_t t = q - kDirectCount - n;
        // Past the reach of the double block, a lookup sees a hole and an allocation runs out of
        // space.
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

// Drops the file's clusters after index keepLast; -1 drops them all. Pointers are cleared and
// their clusters collected first, then the inode is written, and only then are the clusters freed.
int Volume::truncateFrom(InodeSlot &s, int64_t keepLast)
{
    const int64_t n = pointersPerBlock;
    const uint32_t shift = sb.clusterShift;
    int first = 0;
    auto note = [&](int rc) { if (rc && !first) first = rc; };
    // Clusters are freed only once no pointer on the volume leads to them
    // any more, so that a crash never leaves one cluster in two files.
    std::vector<uint32_t> freed;
    // Hides the member function of the same name: inside this method a plain freeCluster only
    // collects, and the real freeing is the this-> call at the end.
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
        // If the block cannot be read, the error is noted and its clusters are not collected; any
        // noted error also keeps the collected ones from being freed.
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
        // The indirect block itself goes only when none of its entries is kept, and after
        // dropBlock, which needs the pointer.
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
                    // With 7 direct pointers and 256 to a block, entry 1 covers file clusters 519
                    // to 774. For keepLast 600, entry 0 is skipped, entry 1 loses 601 to 774 but
                    // keeps its block, and later entries go whole.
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
    // The size may not reach past the clusters kept. With 4096-byte clusters and keepLast 1, a
    // size of 10000 becomes 8192, while 5000 stays.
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

} // namespace qfs
