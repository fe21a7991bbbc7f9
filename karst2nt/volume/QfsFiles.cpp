// The file calls on a mounted volume: paths, directories, open files.
#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

using namespace qfs;

namespace {

using Name = std::u16string;
using NameView = std::u16string_view;

bool isSep(char16_t c) { return c == u'/' || c == u'\\'; }

// The components of a path, as views into the caller's text: no path can
// hold more than half its length limit of them.
class PathParts {
public:
    bool empty() const { return n_ == 0; }
    size_t size() const { return n_; }
    NameView operator[](size_t i) const { return NameView(base_ + item_[i].start, item_[i].length); }
    // Needs at least one component: on an empty path n_ - 1 would wrap. Callers test empty()
    // first.
    NameView back() const { return (*this)[n_ - 1]; }
    void start(const char16_t *base)
    {
        // Only the pointer is kept, so the path text must outlive this object.
        base_ = base;
        n_ = 0;
    }
    // There is no bounds check here. The array suffices because splitPath refuses texts longer
    // than kMaxPath first, and two components always have a separator between them.
    void push(size_t start, size_t length) { item_[n_++] = {uint16_t(start), uint16_t(length)}; }

private:
    struct Span {
        uint16_t start, length;
    };
    const char16_t *base_ = nullptr;
    size_t n_ = 0;
    Span item_[kMaxPath / 2 + 1];   // only the first n_ are set
};

// Splits a path into components; 0 or an errno.
int splitPath(const char16_t *path, PathParts &parts)
{
    parts.start(path);
    // An empty text is an error, while a path of separators alone succeeds with no components and
    // means the root.
    if (!path || !path[0])
        return QFS_EINVAL;
    size_t len = 0;
    while (path[len]) {
        if (++len > size_t(kMaxPath))
            return QFS_ENAMETOOLONG;
    }
    // Leading, doubled and trailing separators vanish: \a//b/ gives the two components a and b.
    size_t i = 0;
    while (i < len) {
        while (i < len && isSep(path[i]))
            ++i;
        size_t start = i;
        while (i < len && !isSep(path[i]))
            ++i;
        // names are cut to what an entry holds; a last one that long is
        // refused below all the same
        if (i > start)
            parts.push(start, std::min(i - start, size_t(kNameChars)));
    }
    // The cut must leave more than kMaxName characters. Otherwise an overlong last name would be
    // shortened to a legal one and pass the test below.
    static_assert(kNameChars > kMaxName);
    if (!parts.empty() && parts.back().size() > size_t(kMaxName))
        return QFS_ENAMETOOLONG;
    return 0;
}

// An inode number of 0 marks a free slot, whatever the name says.
struct Entry {
    uint32_t inode = 0;
    Name name;
};

// An entry is a 4-byte inode number followed by kNameChars 16-bit characters. A name that fills
// all of them has no terminating 0, hence the bound on the loop.
void decodeEntry(const Volume &v, const uint8_t *p, Entry &e)
{
    e.inode = v.get32(p);
    e.name.clear();
    for (int i = 0; i < kNameChars; ++i) {
        char16_t c = char16_t(v.get16(p + 4 + 2 * i));
        if (!c)
            break;
        e.name += c;
    }
}

void encodeEntry(const Volume &v, uint8_t *p, uint32_t inode, NameView name)
{
    // Clearing first ends a short name with a 0 and wipes what a former entry left in the slot,
    // the old number kept by removeEntry included.
    std::memset(p, 0, kEntrySize);
    v.put32(p, inode);
    for (size_t i = 0; i < name.size() && i < size_t(kNameChars); ++i)
        v.put16(p + 4 + 2 * i, name[i]);
}

// Only the low three bits of the mode count: 4 to read, 2 to write, 1 to search a directory. All
// the bits asked for must be set, so mode bits 5 refuse a request for 3, and a request for 0 is
// always granted.
bool permits(const Inode &d, int bits) { return (d.mode & 7 & bits) == bits; }
bool isDir(const Inode &d) { return (d.mode & kTypeMask) == kTypeDir; }
bool isFile(const Inode &d) { return (d.mode & kTypeMask) == kTypeFile; }

// Walks a directory's entries from index `from` on, block by block; fn
// returns true to stop. Entries are decoded from the cached block while it
// is held: fn must not call back into the volume.
template <class Fn>
int forEachEntry(Volume &v, InodeSlot &dir, Fn fn, uint32_t from = 0)
{
    // Rounded down, so a trailing piece smaller than an entry is ignored.
    const uint32_t count = dir.d.size / kEntrySize;
    const uint32_t perBlock = v.blockSize / kEntrySize;
    Entry en;
    for (uint32_t e = from; e < count;) {
        uint32_t fb = e / perBlock;
        uint64_t blk;
        bool fresh;
        if (int rc = v.bmap(dir, fb, false, blk, fresh))
            return rc;
        // Entries left in this block, or in the directory if fewer. With 4 per block, a start at 6
        // and 10 in all, the first round takes 6 and 7, the second 8 and 9.
        uint32_t inBlock = std::min(perBlock - e % perBlock, count - e);
        // A hole stands for a block of free entries; fn still sees each index, with inode 0 and an
        // empty name.
        if (!blk) {
            Entry empty;
            for (uint32_t k = 0; k < inBlock; ++k)
                if (fn(e + k, empty))
                    return 0;
        } else {
            Buffer *b;
            if (int rc = v.getBuffer(blk, Fill::Read, b))
                return rc;
            // The stop is only noted inside the loop, because the block has to be released before
            // returning. An error from that release is returned even if fn had found what it
            // wanted.
            bool stop = false;
            for (uint32_t k = 0; k < inBlock && !stop; ++k) {
                decodeEntry(v, b->data.get() + (e % perBlock + k) * kEntrySize, en);
                stop = fn(e + k, en);
            }
            if (int rc = v.release(b, true))
                return rc;
            if (stop)
                return 0;
        }
        e += inBlock;
    }
    return 0;
}

// Finds a name in a directory: 0 with the inode and slot index, or ENOENT.
// Whether a raw entry bears the name: its characters up to the first 0 (or
// all kNameChars of them) are the name's.
bool entryNamed(const Volume &v, const uint8_t *p, NameView name)
{
    if (name.size() > size_t(kNameChars))
        return false;
    for (size_t i = 0; i < size_t(kNameChars); ++i) {
        char16_t c = char16_t(v.get16(p + 4 + 2 * i));
        // The stored name must end where the wanted one does, otherwise "ab" would match an entry
        // called "abc". Case matters here, unlike in matchPattern.
        if (i == name.size())
            return c == 0;
        if (c != name[i])
            return false;
    }
    // Reached only by a name of exactly kNameChars characters, which has no 0 behind it to check.
    return true;
}

// Looks the name up in the directory's blocks in place, without decoding
// every entry on the way (opens look up a name each time).
int findEntry(Volume &v, InodeSlot &dir, NameView name, uint32_t &inode, uint32_t &index)
{
    const uint32_t count = dir.d.size / kEntrySize;
    const uint32_t perBlock = v.blockSize / kEntrySize;
    for (uint32_t e = 0; e < count;) {
        uint32_t fb = e / perBlock;
        uint64_t blk;
        bool fresh;
        if (int rc = v.bmap(dir, fb, false, blk, fresh))
            return rc;
        uint32_t inBlock = std::min(perBlock - e % perBlock, count - e);
        // A hole holds free entries only, so there is nothing to look for in it.
        if (blk) {
            Buffer *b;
            if (int rc = v.getBuffer(blk, Fill::Read, b))
                return rc;
            bool found = false;
            for (uint32_t k = 0; k < inBlock && !found; ++k) {
                const uint8_t *p = b->data.get() + (e % perBlock + k) * kEntrySize;
                uint32_t number = v.get32(p);
                // The number must be tested along with the name: removeEntry clears the number but
                // leaves the name's characters in the slot.
                if (number && entryNamed(v, p, name)) {
                    // inode and index are set only on a match. After QFS_ENOENT they still hold
                    // what the caller put there.
                    inode = number;
                    index = e + k;
                    found = true;
                }
            }
            if (int rc = v.release(b, true))
                return rc;
            if (found)
                return 0;
        }
        e += inBlock;
    }
    return QFS_ENOENT;
}

// The first free slot of a directory (a hole reads as free), else the
// index past its last entry; only the inode numbers are looked at.
int firstFreeSlot(Volume &v, InodeSlot &dir, uint32_t &slot)
{
    const uint32_t count = dir.d.size / kEntrySize;
    const uint32_t perBlock = v.blockSize / kEntrySize;
    for (uint32_t e = 0; e < count;) {
        uint64_t blk;
        bool fresh;
        if (int rc = v.bmap(dir, e / perBlock, false, blk, fresh))
            return rc;
        const uint32_t inBlock = std::min(perBlock - e % perBlock, count - e);
        // The first entry of a hole is handed out at once; writing it makes rawWrite allocate the
        // block.
        if (!blk) {
            slot = e;
            return 0;
        }
        Buffer *b;
        if (int rc = v.getBuffer(blk, Fill::Read, b))
            return rc;
        uint32_t k = 0;
        while (k < inBlock && v.get32(b->data.get() + (e % perBlock + k) * kEntrySize))
            ++k;
        if (int rc = v.release(b, true))
            return rc;
        if (k < inBlock) {
            slot = e + k;
            return 0;
        }
        e += inBlock;
    }
    // No free slot: the index just past the end makes the next writeEntry grow the directory by
    // one entry.
    slot = count;
    return 0;
}

int writeEntry(Volume &v, InodeSlot &dir, uint32_t index, const uint8_t *raw)
{
    // done needs no look, as rawWrite either stores the whole entry or returns an error. The entry
    // goes out as metadata.
    uint32_t done;
    return v.rawWrite(dir, index * kEntrySize, raw, kEntrySize, true, done);
}

// Adds a name. An entry past the directory's end counts only once the
// directory's size is written, so that size goes out right after it: a kill
// between the two leaves the name unseen, never seen without its file. A
// new file's inode (made) must be whole before its name can be seen: before
// an entry in a free slot, else in the same write as the directory's size
// when both inodes share a block.
int addEntry(Volume &v, InodeSlot &dir, NameView name, uint32_t inode, InodeSlot *made = nullptr)
{
    uint32_t slot = 0;
    if (int rc = firstFreeSlot(v, dir, slot))
        return rc;
    // With 3 entries in the directory, slot 3 grows it and slots 0 to 2 do not.
    const bool grows = slot >= dir.d.size / kEntrySize;
    if (made && !grows)
        if (int rc = v.writeInode(*made))
            return rc;
    uint8_t raw[kEntrySize];
    encodeEntry(v, raw, inode, name);
    if (int rc = writeEntry(v, dir, slot, raw))
        return rc;
    dir.pending |= kPendingModify | kPendingChange;
    dir.changed = true;
    // The directory's size is unchanged, so the entry is already visible and the directory's
    // inode, now marked changed, can be written later.
    if (!grows)
        return 0;
    return made ? v.writeInodes(*made, dir) : v.writeInode(dir);
}

// Frees the slot in place: the directory does not shrink and other entries keep their indexes, so
// an index found earlier stays valid. firstFreeSlot hands the slot out again.
int removeEntry(Volume &v, InodeSlot &dir, uint32_t index)
{
    uint8_t raw[kEntrySize];
    uint32_t done;
    if (int rc = v.rawRead(dir, index * kEntrySize, raw, kEntrySize, true, done))
        return rc;
    // A read shorter than an entry means the index lies at or past the directory's end.
    if (done != kEntrySize)
        return QFS_EIO;
    // the old number stays at offset 120 for recovery tools
    std::memcpy(raw + 120, raw, 4);
    std::memset(raw, 0, 4);
    if (int rc = writeEntry(v, dir, index, raw))
        return rc;
    dir.pending |= kPendingModify | kPendingChange;
    dir.changed = true;
    return 0;
}

// Resolves the first `upto` components from the root; returns a held slot,
// or -1 and nothing held on failure.
int walk(Volume &v, const PathParts &parts, size_t upto, int &slot)
{
    // The walk starts with a hold on the root, counted by hand since its slot is already known.
    // Each further slot is held before the previous one is let go.
    slot = v.rootSlot;
    ++v.inodes[slot].users;
    for (size_t i = 0; i < upto; ++i) {
        InodeSlot &dir = v.inodes[slot];
        int rc = 0;
        uint32_t ino = 0, index;
        // The directory being searched must grant the search bit. The last component's own mode is
        // not looked at, so callers check what they need on the returned slot.
        if (!isDir(dir.d))
            rc = QFS_ENOTDIR;
        else if (!permits(dir.d, 1))
            rc = QFS_EACCES;
        else
            rc = findEntry(v, dir, parts[i], ino, index);
        int next = -1;
        if (!rc)
            rc = v.iget(ino, next);
        v.iput(slot);
        if (rc) {
            slot = -1;   // nothing is held: callers must not release it again
            return rc;
        }
        slot = next;
    }
    return 0;
}

// The parent directory of a path, held, and the last name.
int walkParent(Volume &v, const PathParts &parts, int &dirSlot)
{
    // The path must have a component, else size() - 1 would wrap; callers deal with the root
    // beforehand.
    if (int rc = walk(v, parts, parts.size() - 1, dirSlot))
        return rc;
    // walk checks only the directories it searches, and the last one it reaches has not been
    // searched yet.
    if (!isDir(v.inodes[dirSlot].d)) {
        v.iput(dirSlot);
        return QFS_ENOTDIR;
    }
    return 0;
}

void fail(Volume *v, int rc) { v->lastError = rc; }

// Runs before the lock is taken, because the volume to lock is found through the handle. entryOf
// makes the check against the descriptor table once the lock is held.
bool validHandle(QfsFile *f) { return f && f != QFS_BAD_FILE && f->volume; }

// A handle counts only while the table at its descriptor points back to that same handle. Needs
// the volume's lock.
OpenFile *entryOf(Volume &v, QfsFile *f)
{
    if (f->descriptor < 0 || f->descriptor >= kTableSize || v.descriptors[f->descriptor] != f)
        return nullptr;
    return &v.files[f->descriptor];
}

// Runs fn under the volume's lock and turns a std::bad_alloc into QFS_ENOMEM, so that it does not
// leave through the C interface. For a null volume there is nowhere to record an error, only the
// failure value.
template <class R, class Fn>
R locked(QfsVolume *v, R failure, Fn fn)
{
    if (!v)
        return failure;
    Guard g(v);
    if (!g) {
        v->lastError = QFS_E_LOCK;
        return failure;
    }
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        v->lastError = QFS_ENOMEM;
        return failure;
    }
}

// Picks a descriptor first, then finds or makes the inode and holds its slot in `slot`, then
// checks rights and truncates. The hold ends up in the table entry, or is given back at the one
// error exit near the end. The caller holds the volume's lock.
QfsFile *openFile(QfsVolume *v, const char16_t *path, int32_t flags, int32_t mode)
{
    PathParts parts;
    if (int rc = splitPath(path, parts)) {
        fail(v, rc);
        return QFS_BAD_FILE;
    }
    // Indexed by the low two flag bits: 0 reads (4), 1 writes (2), 2 does both (6). Value 3 asks
    // for no access, which permits always grants; fileIo then refuses each transfer with QFS_EIO.
    static const int accessOf[4] = {4, 2, 6, 0};
    const int access = accessOf[flags & 3];
    int fd = -1;
    for (int i = 0; i < kTableSize && fd < 0; ++i)
        if (!v->descriptors[i])
            fd = i;
    if (fd < 0) {
        fail(v, QFS_EMFILE);
        return QFS_BAD_FILE;
    }
    // closeFile clears the descriptor even when the entry's user count stays above 0, so a free
    // descriptor does not prove a free entry.
    if (v->files[fd].users != 0) {
        fail(v, QFS_ENFILE);
        return QFS_BAD_FILE;
    }
    int slot = -1;
    // A file made by this call skips the checks on existing files below. Its creator can therefore
    // write to it through this handle even if the given mode grants no writing.
    bool made = false;
    int rc = 0;
    if (parts.empty()) {
        // the root itself
        slot = v->rootSlot;
        ++v->inodes[slot].users;
        if (flags & QFS_O_CREAT && flags & QFS_O_EXCL)
            rc = QFS_EEXIST;
    } else if (flags & QFS_O_CREAT) {
        int dir;
        rc = walkParent(*v, parts, dir);
        if (!rc) {
            uint32_t ino, index;
            rc = findEntry(*v, v->inodes[dir], parts.back(), ino, index);
            if (!rc) {
                // An existing file is simply opened, unless the caller insisted on making it.
                rc = flags & QFS_O_EXCL ? QFS_EEXIST : v->iget(ino, slot);
            } else if (rc == QFS_ENOENT) {
                InodeSlot &p = v->inodes[dir];
                if (v->readOnly)
                    rc = QFS_EROFS;
                else if (!permits(p.d, 3))
                    rc = QFS_EACCES;
                else
                    rc = v->allocInode(ino);
                if (!rc) {
                    // If no slot can be had, the number is returned with freeInode. Once the slot
                    // is held, a failure sets the link count to 0 and puts the slot instead.
                    rc = v->iget(ino, slot);
                    if (rc)
                        v->freeInode(ino);
                }
                if (!rc) {
                    InodeSlot &s = v->inodes[slot];
                    // A reused inode still carries its former file's fields, so it starts from a
                    // blank one.
                    s.d = Inode{};
                    // The mask drops bit 0x200 of the caller's mode, which qfs_mkdirW lets through
                    // with its 0x0FFF.
                    s.d.mode = uint16_t(kTypeFile | (mode & 0x0DFF));
                    s.d.links = 1;
                    s.pending = kPendingAccess | kPendingChange | kPendingModify;
                    s.changed = true;
                    // Passing the new slot makes addEntry write the inode no later than the name
                    // becomes visible.
                    rc = addEntry(*v, p, parts.back(), ino, &s);
                    if (rc) {
                        s.d.links = 0;
                        v->iput(slot);
                        slot = -1;
                    } else {
                        made = true;
                    }
                }
            }
            v->iput(dir);
        }
    } else {
        rc = walk(*v, parts, parts.size(), slot);
    }
    // A parked handle on this inode would see nothing of the new one.
    if (!rc && !made && v->inodes[slot].parked) {
        // closeParked returns a count, not an error. A failure in an owner's close function is
        // kept on the volume, fetched on the next line, and fails this open.
        v->closeParked(slot);
        rc = v->takeParkedError();
    }
    if (!rc && !made) {
        InodeSlot &s = v->inodes[slot];
        if (!isDir(s.d) && !isFile(s.d))
            rc = QFS_EIO;   // a freed or damaged inode
        else if (!permits(s.d, access))
            rc = QFS_EACCES;
        else if ((access & 2) && v->readOnly)
            rc = QFS_EROFS;
        else if (isDir(s.d) && (access & 2))
            rc = QFS_EISDIR;
        else if (isFile(s.d) && (flags & QFS_O_TRUNC)) {
            if (!permits(s.d, 2))
                rc = QFS_EACCES;
            else if (v->readOnly)
                rc = QFS_EROFS;
            else {
                // changeSize passes the index of the last cluster to keep; -1 lies below the
                // first, so no cluster is kept.
                rc = v->truncateFrom(s, -1);
                s.d.size = 0;
                s.pending |= kPendingAccess | kPendingChange | kPendingModify;
                s.changed = true;
                // The emptied file's inode is written before the open returns rather than left for
                // the close.
                if (!rc)
                    rc = v->writeInode(s);
            }
        }
    }
    // Every failure after the descriptor search ends here. slot is -1 unless a hold is still owed.
    if (rc) {
        if (slot >= 0)
            v->iput(slot);
        fail(v, rc);
        return QFS_BAD_FILE;
    }
    // The nothrow form matters: an exception would be caught in locked, past the point where the
    // slot can be given back.
    QfsFile *h = new (std::nothrow) QfsFile{fd, v};
    if (!h) {
        v->iput(slot);
        fail(v, QFS_ENOMEM);
        return QFS_BAD_FILE;
    }
    // From here the table entry owns the hold on the slot, and closeFile gives it back.
    OpenFile &e = v->files[fd];
    e.flags = flags;
    e.users = 1;
    e.slot = slot;
    e.position = 0;
    e.access = access;
    v->descriptors[fd] = h;
    return h;
}

// The handle is deleted even when putting the inode fails, so after an error other than QFS_EBADF
// the caller must not use it again.
int closeFile(Volume &v, QfsFile *f)
{
    OpenFile *e = entryOf(v, f);
    if (!e)
        return QFS_EBADF;
    int rc = 0;
    if (--e->users <= 0) {
        rc = v.iput(e->slot);
        *e = OpenFile{};
    }
    v.descriptors[f->descriptor] = nullptr;
    delete f;
    return rc;
}

// One routine for both directions: a non-null src means write. transferLocked relies on this and
// passes a dummy address for an empty write from null.
int fileIo(Volume &v, QfsFile *f, uint8_t *dst, const uint8_t *src, uint32_t count, int32_t &result)
{
    OpenFile *e = entryOf(v, f);
    if (!e)
        return QFS_EBADF;
    const bool writing = src != nullptr;
    // Handles opened with access value 3 get QFS_EIO, others that lack the right get QFS_EBADF.
    if (!(e->access & (writing ? 2 : 4)))
        return (e->flags & 3) == 3 ? QFS_EIO : QFS_EBADF;
    if (count == 0) {
        result = 0;
        return 0;
    }
    InodeSlot &s = v.inodes[e->slot];
    // Append moves to the current end before each write, so an earlier seek on such a handle has
    // no effect on where the bytes go.
    if (writing && (e->flags & QFS_O_APPEND))
        e->position = s.d.size;
    // The sum is made in 64 bits, as 32 would wrap. Position 0xFFFFFFF0 with 15 bytes just fits,
    // with 16 it is refused, for reads as well as writes.
    if (uint64_t(e->position) + count > 0xFFFFFFFFull)
        return QFS_EINVAL;
    uint32_t done = 0;
    int rc;
    if (writing) {
        if (v.readOnly)
            return QFS_EROFS;
        // Written as a subtraction so that nothing overflows. With a maximum of 1000, a write of
        // 300 at 800 is refused since 700 < 800.
        if (count > v.sb.maxFileSize || v.sb.maxFileSize - count < e->position)
            return QFS_EFBIG;
        if ((rc = v.settleInodes(&s)))
            return rc;
        // A copy from before the write, compared afterwards to see whether the size or the block
        // pointers in the inode moved.
        const Inode shape = s.d;
        const uint32_t end = s.d.size;
        if (e->position < end && count > end - e->position && v.cacheMode == QFS_CACHE_WRITE_THROUGH &&
            !v.holding && !v.deferring && !isDir(s.d)) {
            // A rewrite that also grows the file (a catalog written whole):
            // the bytes past the old end and the new length go first, so that
            // a kill before the rest leaves the old contents whole.
            const uint32_t head = end - e->position;
            uint32_t tail = 0;
            rc = v.rawWrite(s, end, src + head, count - head, false, tail);
            if (!rc)
                rc = v.writeInode(s);
            if (!rc)
                rc = v.rawWrite(s, e->position, src, head, false, done);
            // After a failure done counts only bytes of the head, so the position never moves over
            // bytes that were not written in front of it.
            done = rc ? done : head + tail;
        } else {
            rc = v.rawWrite(s, e->position, src, count, isDir(s.d), done);
        }
        // A rewrite in place leaves the shape equal and needs no note. Otherwise the inode is
        // remembered, and the next write or size change calls settleInodes before it starts.
        if (v.cacheMode != QFS_CACHE_LAZY &&
            (s.d.size != shape.size || std::memcmp(s.d.direct, shape.direct, sizeof shape.direct) != 0 ||
             s.d.single != shape.single || s.d.dbl != shape.dbl))
            v.unsettled = &s;
    } else {
        int ahead = 1;
        // Read-ahead is for sequential reading: after a seek the hint drops to 1, so rawRead
        // fetches no more than the request touches. The flag sits on the inode's slot, so a seek
        // on one handle also affects others open on the same file.
        if (!s.repositioned)
            ahead = v.buffers.size() < 50 ? 18 : 32;
        rc = v.rawRead(s, e->position, dst, count, false, done, ahead);
    }
    // The position moves by what was transferred even when the call then reports an error; result
    // stays unset in that case.
    e->position += done;
    s.repositioned = false;
    if (rc)
        return rc;
    // A read leaves only its access time pending: the slot's image stays
    // what its block holds (changed stays as it was).
    if (writing) {
        s.pending |= kPendingModify | kPendingChange;
        s.changed = true;
    } else {
        s.pending |= kPendingAccess;
    }
    result = int32_t(done);
    return 0;
}

int seekFile(Volume &v, QfsFile *f, int32_t offset, int32_t whence, int32_t &result)
{
    OpenFile *e = entryOf(v, f);
    if (!e)
        return QFS_EBADF;
    InodeSlot &s = v.inodes[e->slot];
    int64_t from;
    switch (whence) {
    case 0: from = 0; break;
    case 1: from = e->position; break;
    case 2: from = s.d.size; break;
    default: return QFS_EINVAL;
    }
    int64_t to = from + offset;
    // Positions run from 0 to 0xFFFFFFFF and may lie past the file's end. Seeking there does not
    // grow the file; a later write does, with zeros in the gap.
    if (to < 0 || to > int64_t(0xFFFFFFFF))
        return QFS_EINVAL;
    // A seek to where the position already is leaves the flag alone, so a run of adjoining
    // qfs_readAt calls still reads ahead.
    if (uint32_t(to) != e->position) {
        e->position = uint32_t(to);
        s.repositioned = true;
    }
    result = int32_t(uint32_t(to));
    return 0;
}

int changeSize(Volume &v, QfsFile *f, uint32_t size)
{
    OpenFile *e = entryOf(v, f);
    if (!e)
        return QFS_EBADF;
    if (!(e->access & 2))
        return QFS_EBADF;
    if (v.readOnly)
        return QFS_EROFS;
    InodeSlot &s = v.inodes[e->slot];
    if (int rc = v.settleInodes(&s))
        return rc;
    const uint32_t old = e->position;
    if (size > s.d.size) {
        // Growth goes through rawWrite in steps of up to 512 zero bytes, each of which moves the
        // size the loop tests. From 1000 to 2100 that makes 512, 512 and 76.
        static const uint8_t zeros[512] = {};
        if (size > v.sb.maxFileSize)
            return QFS_EFBIG;
        while (s.d.size < size) {
            uint32_t piece = std::min<uint32_t>(512, size - s.d.size);
            uint32_t done;
            if (int rc = v.rawWrite(s, s.d.size, zeros, piece, isDir(s.d), done))
                return rc;
        }
        e->position = old;
    } else if (size < s.d.size) {
        const uint32_t oldEnd = s.d.size;
        // The cluster that holds the new end stays. With clusters of 4096 and a new size of 5000,
        // keep is 1. Old bytes behind 5000 remain in it, and rawWrite zeroes them should a later
        // write start past the end.
        int64_t keep = int64_t(size / v.clusterBytes());
        if (int rc = v.truncateFrom(s, keep))
            return rc;
        // Set only after truncateFrom succeeded, so an error leaves the old size.
        s.d.size = size;
        e->position = old <= size ? old : oldEnd;
    }
    s.pending |= kPendingModify | kPendingChange;
    s.changed = true;
    return 0;
}

void fillStat(Volume &v, InodeSlot &s, QfsStat *st)
{
    // A slot may only have marks in pending for times still due, so these are applied before the
    // times are copied.
    v.applyTimes(s);
    st->volumeId = 1;
    st->inode = s.number;
    st->mode = s.d.mode;
    st->links = s.d.links;
    st->owner = s.d.owner;
    st->group = s.d.group;
    st->zero = 0;
    st->size = s.d.size;
    st->atime = s.d.atime;
    st->mtime = s.d.mtime;
    st->ctime = s.d.ctime;
}

// Upper case for ASCII and for 0xE0 to 0xFE, e.g. 0xE9 to 0xC9. 0xF7 is the division sign, not a
// letter, and 0xFF has no capital 32 places below it, so both stay. Only find patterns use this;
// path lookups compare exactly.
char16_t fold(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

bool isWild(char16_t c) { return c == u'*' || c == u'?'; }

bool matchPattern(const Name &pat, const Name &name)
{
    // Taken as "everything", so names without a dot are found too.
    if (pat == u"*.*")
        return true;
    if (!pat.empty() && pat.back() == u'.' && name.find(u'.') == Name::npos)
        return true;
    size_t p = 0, n = 0;
    while (p < pat.size()) {
        char16_t c = pat[p];
        if (c == u'*') {
            ++p;
            while (p < pat.size() && pat[p] == u'?')
                ++p;   // absorbed by the star
            if (p == pat.size())
                return true;
            // The plain characters up to the next wildcard are searched as one run, and the first
            // place they fit is taken without ever trying a later one. For "*.txt" and "a.txt" the
            // run of 4 fits at 1 and n becomes 5. Between two stars the run is empty and fits at
            // once.
            size_t q = p;
            while (q < pat.size() && !isWild(pat[q]))
                ++q;
            const size_t len = q - p;
            bool found = false;
            for (size_t i = n; i + len <= name.size(); ++i) {
                bool ok = true;
                for (size_t k = 0; k < len && ok; ++k)
                    ok = fold(pat[p + k]) == fold(name[i + k]);
                if (ok) {
                    n = i + len;
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
            p = q;
        } else if (c == u'?') {
            if (n >= name.size())
                return false;
            ++n;
            ++p;
        } else {
            if (n >= name.size() || fold(c) != fold(name[n]))
                return false;
            ++n;
            ++p;
        }
    }
    return true;
}

int findNext(Volume &v, QfsFind *f, QfsFindData *data)
{
    InodeSlot &dir = v.inodes[f->slot];
    // The match is copied out of the walk because fn must not call the volume; its inode is
    // fetched after the walk has released the block.
    Entry hit;
    bool found = false;
    uint32_t start = f->index;
    int rc = forEachEntry(
        v, dir,
        [&](uint32_t i, const Entry &e) {
            if (!e.inode || !matchPattern(f->pattern, e.name))
                return false;
            hit = e;
            // The next call resumes behind this entry, even if fetching its inode fails below.
            f->index = i + 1;
            found = true;
            return true;
        },
        start);
    if (rc)
        return rc;
    if (!found) {
        // Left at the end, so another call looks only at entries added since.
        f->index = dir.d.size / kEntrySize;
        return QFS_ENOENT;
    }
    int slot;
    if (int r = v.iget(hit.inode, slot))
        return r;
    InodeSlot &s = v.inodes[slot];
    v.applyTimes(s);
    if (data) {
        data->mode = s.d.mode;
        data->ctime = s.d.ctime;
        data->atime = s.d.atime;
        data->mtime = s.d.mtime;
        data->size = s.d.size;
        // The name is cut to kMaxName characters, and the terminating 0 goes behind them.
        size_t n = std::min<size_t>(hit.name.size(), kMaxName);
        std::copy(hit.name.begin(), hit.name.begin() + n, data->name);
        data->name[n] = 0;
    }
    return v.iput(slot);
}

// Only a search still listed on the volume is closed, so a stale pointer gets QFS_EBADF without
// being read. The search is freed even if putting its directory fails.
int closeFind(Volume &v, QfsFind *f)
{
    auto it = std::find(v.finds.begin(), v.finds.end(), f);
    if (it == v.finds.end())
        return QFS_EBADF;
    v.finds.erase(it);
    int rc = v.iput(f->slot);
    delete f;
    return rc;
}

// True when `ancestor` lies on the way from `from` up to the root.
int isAncestor(Volume &v, uint32_t ancestor, uint32_t from, bool &result)
{
    result = false;
    // Climbs through the ".." entries until it meets the ancestor or the root, inode 1. `from`
    // itself counts, so a directory cannot be moved straight into itself.
    uint32_t cur = from;
    // A way up without a loop visits no inode twice, so more steps than there are inodes prove a
    // loop.
    for (uint32_t steps = 0; steps <= v.sb.inodeCount; ++steps) {
        if (cur == ancestor) {
            result = true;
            return 0;
        }
        if (cur == 1)
            return 0;
        int slot;
        if (int rc = v.iget(cur, slot))
            return rc;
        uint32_t up = 0, index;
        int rc = isDir(v.inodes[slot].d) ? findEntry(v, v.inodes[slot], u"..", up, index) : QFS_ENOTDIR;
        v.iput(slot);
        // A directory without ".." is damaged. Passing QFS_ENOENT on would look to the caller like
        // a missing path.
        if (rc)
            return rc == QFS_ENOENT ? QFS_EIO : rc;
        cur = up;
    }
    return QFS_EIO;   // a loop in the directory tree
}

int renameFile(Volume &v, const char16_t *oldPath, const char16_t *newPath)
{
    PathParts a, b;
    if (int rc = splitPath(oldPath, a))
        return rc;
    if (int rc = splitPath(newPath, b))
        return rc;
    if (a.empty())
        return QFS_EBUSY;
    if (b.empty())
        return QFS_EBUSY;
    // -1 marks a slot not held yet. done puts the held ones in the reverse order they were taken;
    // a parent common to both paths is held twice and put twice.
    int p1 = -1, p2 = -1, c1 = -1, c2 = -1;
    auto done = [&](int rc) {
        for (int s : {c2, c1, p2, p1})
            if (s >= 0)
                v.iput(s);
        return rc;
    };
    if (int rc = walkParent(v, a, p1))
        return rc;
    uint32_t ino1, idx1;
    if (int rc = findEntry(v, v.inodes[p1], a.back(), ino1, idx1))
        return done(rc);
    if (int rc = walkParent(v, b, p2))
        return done(rc);
    if (int rc = v.iget(ino1, c1))
        return done(rc);
    InodeSlot *P1 = &v.inodes[p1], *P2 = &v.inodes[p2], *C1 = &v.inodes[c1];
    const bool sameParent = P1->number == P2->number;
    // A directory must not move below itself, which would cut the subtree off from the root.
    // Moving /a to /a/b/c climbs from /a/b, meets a and is refused. Within one parent this cannot
    // happen.
    if (isDir(C1->d) && !sameParent) {
        bool inside;
        if (int rc = isAncestor(v, C1->number, P2->number, inside))
            return done(rc);
        if (inside)
            return done(QFS_EINVAL);
    }
    auto dots = [](NameView n) { return n == u"." || n == u".."; };
    if (dots(a.back()) || dots(b.back()))
        return done(QFS_EINVAL);
    // Changing a directory's entries takes write and search rights, 2 + 1, on both parents.
    if (!permits(P1->d, 3) || !permits(P2->d, 3))
        return done(QFS_EACCES);
    if (v.readOnly)
        return done(QFS_EROFS);
    uint32_t ino2 = 0, idx2 = 0;
    int rc = findEntry(v, *P2, b.back(), ino2, idx2);
    if (rc && rc != QFS_ENOENT)
        return done(rc);
    const bool exists = rc == 0;
    if (exists) {
        // Both names already lead to the same inode, so there is nothing to do, and both stay.
        if (ino2 == ino1)
            return done(0);
        if ((rc = v.iget(ino2, c2)))
            return done(rc);
        InodeSlot *C2 = &v.inodes[c2];
        if (isDir(C1->d) && !isDir(C2->d))
            return done(QFS_ENOTDIR);
        if (!isDir(C1->d) && isDir(C2->d))
            return done(QFS_EISDIR);
        if (isDir(C2->d)) {
            if (C2->number == 1)
                return done(QFS_EBUSY);
            bool empty = true;
            // The walk stops at the first entry in use other than the two dot names.
            if ((rc = forEachEntry(v, *C2, [&](uint32_t, const Entry &e) {
                     if (e.inode && e.name != u"." && e.name != u"..")
                         empty = false;
                     return !empty;
                 })))
                return done(rc);
            if (!empty)
                return done(QFS_ENOTEMPTY);
            // its "." and ".." go with it
            std::vector<uint32_t> dotSlots;
            forEachEntry(v, *C2, [&](uint32_t i, const Entry &e) {
                if (e.inode)
                    dotSlots.push_back(i);
                return false;
            });
            for (uint32_t i : dotSlots)
                if ((rc = removeEntry(v, *C2, i)))
                    return done(rc);
            // The replaced directory's \"..\" counted as a link on its parent, so the parent loses
            // one as well.
            C2->d.links = 0;
            if (P2->d.links > 0)
                --P2->d.links;
            P2->changed = true;
        } else if (C2->d.links > 0) {
            --C2->d.links;
        }
        // The old target's name goes first, as addEntry does not look for duplicates.
        if ((rc = removeEntry(v, *P2, idx2)))
            return done(rc);
        C2->pending |= kPendingChange;
        C2->changed = true;
    } else if (isDir(C1->d) && !sameParent && P2->d.links > 32766) {
        // A moved directory's ".." adds a link to its new parent, so the count must have room for
        // it. Replacing a directory takes one link away first and needs no such test.
        return done(QFS_EMLINK);
    }
    if (sameParent) {
        // Within one directory the old name goes first. The slot it frees guarantees addEntry a
        // place, so the directory does not grow.
        if ((rc = removeEntry(v, *P1, idx1)))
            return done(rc);
        if ((rc = addEntry(v, *P1, b.back(), ino1)))
            return done(rc);
    } else {
        // Between two directories the new name goes in first, so a failure halfway leaves the file
        // with two names rather than none.
        if ((rc = addEntry(v, *P2, b.back(), ino1)))
            return done(rc);
        if ((rc = removeEntry(v, *P1, idx1)))
            return done(rc);
        if (isDir(C1->d)) {
            uint32_t up, upIdx;
            // The moved directory must point to its new parent, and the link its ".." stands for
            // moves along from P1 to P2.
            if ((rc = findEntry(v, *C1, u"..", up, upIdx)) == 0) {
                uint8_t raw[kEntrySize];
                encodeEntry(v, raw, P2->number, u"..");
                rc = writeEntry(v, *C1, upIdx, raw);
            }
            if (rc)
                return done(rc);
            ++P2->d.links;
            if (P1->d.links > 0)
                --P1->d.links;
            P1->changed = P2->changed = true;
        }
    }
    C1->pending |= kPendingChange;
    C1->changed = true;
    return done(0);
}

} // namespace

int qfs::Volume::closeParked(int slot)
{
    // A negative slot closes all parked handles, otherwise only those on that inode. Returns how
    // many were closed; errors are kept in parkedError.
    if (parked.empty())
        return 0;
    std::vector<Parked> gone;
    for (auto it = parked.begin(); it != parked.end();) {
        if (it->out) {
            // handed back: its owner has it; a flush point forgets the entry
            if (slot < 0)
                it = parked.erase(it);
            else
                ++it;
        } else if (slot < 0 || it->slot == slot) {
            // Entries leave the list and the counters before any close function runs, so whatever
            // such a function does to the list cannot disturb this loop.
            --inodes[it->slot].parked;
            --parkedNow;
            gone.push_back(std::move(*it));
            it = parked.erase(it);
        } else {
            ++it;
        }
    }
    // in the order they were parked
    std::stable_sort(gone.begin(), gone.end(),
                     [](const Parked &a, const Parked &b) { return a.parkedAt < b.parkedAt; });
    // Each object is closed even after one has failed, and only the first error is kept. Codes 1
    // to 99 are stored as they are, others, such as -1 or 250, as QFS_EIO.
    for (Parked &p : gone)
        if (int rc = p.close(p.object); rc && !parkedError)
            parkedError = rc > 0 && rc < 100 ? rc : QFS_EIO;
    return int(gone.size());
}

namespace {

// An exact comparison, so /a and \a differ. A shorter path stops the loop at its terminating 0,
// which differs from the kept character there, so nothing behind it is read.
bool samePath(const std::u16string &kept, const char16_t *path)
{
    const size_t n = kept.size();
    const char16_t *k = kept.data();
    for (size_t i = 0; i < n; ++i)
        if (path[i] != k[i])
            return false;
    return path[n] == 0;
}

} // namespace

extern "C" {

QfsFile *qfs_openW(QfsVolume *volume, const char16_t *path, int32_t flags, int32_t mode)
{
    return locked(volume, QFS_BAD_FILE, [&] { return openFile(volume, path, flags, mode); });
}

QfsFile *qfs_creatW(QfsVolume *volume, const char16_t *path, int32_t mode)
{
    return qfs_openW(volume, path, QFS_O_CREAT | QFS_O_TRUNC | QFS_O_RDWR, mode);
}

int32_t qfs_unordered(QfsFile *file)
{
    if (!validHandle(file))
        return QFS_EINVAL;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(QFS_E_LOCK), [&]() -> int32_t {
        OpenFile *e = entryOf(*v, file);
        if (!e)
            return QFS_EBADF;
        // The mark belongs to the inode's slot, not to this handle. rawWrite passes it to release
        // for writes through any handle on the file.
        v->inodes[e->slot].unordered = true;
        return 0;
    });
}

int32_t qfs_gather(QfsVolume *volume, int32_t op)
{
    return locked(volume, int32_t(-1), [&]() -> int32_t {
        if (op == QFS_GATHER_BEGIN) {
            // Groups nest: begin, begin, end, end writes only at the second end, when the count is
            // back at 0. An end without a begin is refused.
            ++volume->gathering;
            return 0;
        }
        if (op != QFS_GATHER_END || volume->gathering <= 0) {
            fail(volume, QFS_EINVAL);
            return -1;
        }
        if (--volume->gathering > 0)
            return 0;
        // The gathered changes must be written before the commit, and a failure here leaves the
        // commit out.
        if (int rc = volume->writeGathered()) {
            fail(volume, rc);
            return -1;
        }
        // the gathered changes go to the write-ahead log as one group
        if (int rc = volume->walCommit()) {
            fail(volume, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_park(QfsFile *file, int32_t kind, const void *record, const char16_t *path, void *object,
                 QfsParkedClose closeParked)
{
    // Errors come back as the return value here, not through the volume's last error.
    if (!validHandle(file) || !path || !object || !closeParked)
        return QFS_EINVAL;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(QFS_E_LOCK), [&]() -> int32_t {
        OpenFile *e = entryOf(*v, file);
        if (!e || e->users != 1)
            return QFS_EBADF;
        InodeSlot &s = v->inodes[e->slot];
        // Only a handle whose close would be the inode's last is kept, so
        // that its inode is written now exactly as that close would write it.
        if (s.users != 1 || s.d.links == 0)
            return QFS_EBUSY;
        // Reads alone within the second the inode's access time holds
        // would write the same bytes: nothing to write.
        if (!s.changed && s.pending == kPendingAccess && s.d.atime == nowSeconds())
            s.pending = 0;
        // A lazy volume promises nothing at the end of a call: the inode's
        // block waits in the cache like the file's own blocks.
        if (s.changed || s.pending)
            if (int rc = v->writeInode(s, true))
                return rc;
        // parkedNow counts the entries not handed back, so with the limit reached there is one to
        // evict. The lowest parkedAt is the one parked longest ago.
        if (v->parkedNow >= kMaxParked) {
            auto oldest = v->parked.end();
            for (auto it = v->parked.begin(); it != v->parked.end(); ++it)
                if (!it->out && (oldest == v->parked.end() || it->parkedAt < oldest->parkedAt))
                    oldest = it;
            // The entry is taken off the list and the counters before its owner's close function
            // is called.
            Parked gone = std::move(*oldest);
            v->parked.erase(oldest);
            --v->parkedNow;
            --v->inodes[gone.slot].parked;
            gone.close(gone.object);
        }
        // Entries of files handed back and never parked again (closed by
        // their owners) must not pile up: any out entry may go, at worst
        // its file's next park makes it anew.
        if (v->parked.size() >= 2 * kMaxParked)
            v->parked.erase(std::remove_if(v->parked.begin(), v->parked.end(), [](const Parked &q) { return q.out; }),
                            v->parked.end());
        // the entry this file had when it was handed back, else a new one
        Parked *p = nullptr;
        for (auto it = v->parked.rbegin(); it != v->parked.rend() && !p; ++it)
            if (it->out && it->kind == kind && it->record == record && it->file == file)
                p = &*it;
        if (!p) {
            v->parked.emplace_back();
            p = &v->parked.back();
            p->kind = kind;
            p->record = record;
            p->file = file;
        }
        // The kept string is reused when the path is the same, which spares an allocation on each
        // park.
        if (!samePath(p->path, path))
            p->path = path;
        // The entry notes the slot but takes no hold of its own: the parked handle stays open, and
        // its hold keeps the slot in use.
        p->slot = e->slot;
        p->object = object;
        p->close = closeParked;
        p->out = false;
        // A running number rather than a clock, so the order of parking is exact even within one
        // second.
        p->parkedAt = ++v->parkings;
        ++v->parkedNow;
        ++s.parked;
        return 0;
    });
}

void *qfs_unpark(QfsVolume *volume, int32_t kind, const void *record, const char16_t *path)
{
    if (!volume || !path)
        return nullptr;
    return locked(volume, static_cast<void *>(nullptr), [&]() -> void * {
        auto &list = volume->parked;
        // Searched from the newest end, and kind, record and path must all match. The entry stays
        // in the list marked out, so that the file's next park can use it again; the object is the
        // caller's to close from now on.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!it->out && it->kind == kind && it->record == record && samePath(it->path, path)) {
                it->out = true;
                --volume->parkedNow;
                --volume->inodes[it->slot].parked;
                return it->object;
            }
        }
        return nullptr;
    });
}

int32_t qfs_closeparked(QfsVolume *volume)
{
    if (!volume)
        return 0;
    return locked(volume, int32_t(0), [&] { return int32_t(volume->closeParked(-1)); });
}

int32_t qfs_selfcached(QfsFile *file)
{
    if (!validHandle(file))
        return QFS_EBADF;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(QFS_E_LOCK), [&]() -> int32_t {
        OpenFile *e = entryOf(*v, file);
        if (!e)
            return QFS_EBADF;
        // Set on the inode's slot, so it covers each handle on the file. rawRead, rawWrite and
        // zeroRange carry it to the volume for the length of a transfer.
        v->inodes[e->slot].selfCached = true;
        return 0;
    });
}

int32_t qfs_close(QfsFile *file)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] {
        if (int rc = closeFile(*v, file)) {
            fail(v, rc);
            return -1;
        }
        return 0;
    });
}

namespace {

// One read (dst) or write (src) at the file's position, or first at
// offset from the start when seek is set, under the volume lock the caller
// holds: bytes moved, or seekFail / ioFail with the volume's error set.
int32_t transferLocked(QfsVolume *v, QfsFile *file, bool writing, bool seek, int32_t offset, uint8_t *dst,
                       const void *src, uint32_t count, int32_t seekFail, int32_t ioFail)
{
    int32_t n = -1;
    // If the seek succeeds and the transfer then fails, the position stays where the seek put it.
    if (seek) {
        if (int rc = seekFile(*v, file, offset, QFS_SEEK_SET, n)) {
            fail(v, rc);
            return seekFail;
        }
    }
    // fileIo tells a write by its non-null source. An empty write from null gets this address
    // instead, and with a count of 0 the byte is never read.
    static const uint8_t none = 0;
    const void *given = writing ? src : static_cast<const void *>(dst);
    // A null buffer is accepted only when nothing is to be moved.
    if (!given && count) {
        fail(v, QFS_EINVAL);
        return ioFail;
    }
    const uint8_t *from = writing ? (src ? static_cast<const uint8_t *>(src) : &none) : nullptr;
    if (int rc = fileIo(*v, file, dst, from, count, n)) {
        fail(v, rc);
        return ioFail;
    }
    return n;
}

} // namespace

// Returns the bytes read, fewer than count near the end of the file and 0 at it; -1 on failure.
int32_t qfs_read(QfsFile *file, void *buffer, uint32_t count)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1),
                  [&] { return transferLocked(v, file, false, false, 0, static_cast<uint8_t *>(buffer), nullptr, count, -1, -1); });
}

int32_t qfs_write(QfsFile *file, const void *buffer, uint32_t count)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] { return transferLocked(v, file, true, false, 0, nullptr, buffer, count, -1, -1); });
}

int32_t qfs_lseek(QfsFile *file, int32_t offset, int32_t whence)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] {
        int32_t pos = -1;
        if (int rc = seekFile(*v, file, offset, whence, pos)) {
            fail(v, rc);
            return -1;
        }
        return pos;
    });
}

// A seek by 0 from the current position changes nothing, so asking does not turn read-ahead off.
int32_t qfs_tell(QfsFile *file) { return qfs_lseek(file, 0, 1); }

// Seek and read happen under one lock, so no other call can move the position between them. -1
// means a bad handle or offset, -2 a failed read. The position ends up behind the bytes read.
int32_t qfs_readAt(QfsFile *file, int32_t offset, void *buffer, uint32_t count)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] {
        return transferLocked(v, file, false, true, offset, static_cast<uint8_t *>(buffer), nullptr, count, -1, -2);
    });
}

int32_t qfs_readWithin(QfsFile *file, int32_t offset, void *buffer, uint32_t count, uint32_t end)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&]() -> int32_t {
        OpenFile *e = entryOf(*v, file);
        // A file shorter than `end` gives 0 without moving the position. A handle not in the table
        // falls through, so that transferLocked records the error.
        if (e && v->inodes[e->slot].d.size < end)
            return 0;
        return transferLocked(v, file, false, true, offset, static_cast<uint8_t *>(buffer), nullptr, count, -1, -2);
    });
}

// Returns -1 or -2 like qfs_readAt. On a handle opened for append the offset does not decide the
// place, since fileIo moves to the end before writing.
int32_t qfs_writeAt(QfsFile *file, int32_t offset, const void *buffer, uint32_t count)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] { return transferLocked(v, file, true, true, offset, nullptr, buffer, count, -1, -2); });
}

int32_t qfs_filelength(QfsFile *file)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] {
        OpenFile *e = entryOf(*v, file);
        if (!e) {
            fail(v, QFS_EBADF);
            return -1;
        }
        // Taken from the slot in memory, so it includes growth the inode on the volume may not
        // show yet.
        return int32_t(v->inodes[e->slot].d.size);
    });
}

int32_t qfs_chsize(QfsFile *file, uint32_t size)
{
    if (!validHandle(file))
        return -1;
    QfsVolume *v = file->volume;
    return locked(v, int32_t(-1), [&] {
        if (int rc = changeSize(*v, file, size)) {
            fail(v, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_statW(QfsVolume *volume, const char16_t *path, QfsStat *status)
{
    return locked(volume, int32_t(-1), [&] {
        PathParts parts;
        int slot = -1;
        // Rights on the target itself are not checked, only the search bit of the directories on
        // the way.
        int rc = status ? splitPath(path, parts) : QFS_EINVAL;
        if (!rc)
            rc = walk(*volume, parts, parts.size(), slot);
        if (rc) {
            fail(volume, rc);
            return -1;
        }
        fillStat(*volume, volume->inodes[slot], status);
        volume->iput(slot);
        return 0;
    });
}

int32_t qfs_accessW(QfsVolume *volume, const char16_t *path, int32_t bits)
{
    return locked(volume, int32_t(-1), [&] {
        PathParts parts;
        int slot = -1;
        // Bits of 0 ask only whether the path can be reached, as permits grants an empty request.
        int rc = bits < 0 || bits > 7 ? QFS_EINVAL : splitPath(path, parts);
        if (!rc)
            rc = walk(*volume, parts, parts.size(), slot);
        if (!rc && !permits(volume->inodes[slot].d, bits))
            rc = QFS_EACCES;
        if (slot >= 0)
            volume->iput(slot);
        if (rc) {
            fail(volume, rc);
            return -1;
        }
        return 0;
    });
}

QfsFind *qfs_findfirstW(QfsVolume *volume, const char16_t *pattern, QfsFindData *data)
{
    return locked(volume, QFS_BAD_FIND, [&]() -> QfsFind * {
        if (!pattern) {
            fail(volume, QFS_EINVAL);
            return QFS_BAD_FIND;
        }
        size_t len = 0;
        while (pattern[len] && len <= size_t(kMaxPath))
            ++len;
        if (len > size_t(kMaxPath)) {
            fail(volume, QFS_ENAMETOOLONG);
            return QFS_BAD_FIND;
        }
        Name all(pattern, len);
        size_t cut = all.find_last_of(u"/\\");
        Name dirPart = cut == Name::npos ? Name() : all.substr(0, cut + 1);
        Name namePart = cut == Name::npos ? all : all.substr(cut + 1);
        if (dirPart.empty())
            dirPart = u"/";   // the current directory is always the root
        if (namePart.size() > size_t(kMaxName) || dirPart.size() > 254) {
            fail(volume, QFS_ENAMETOOLONG);
            return QFS_BAD_FIND;
        }
        PathParts parts;
        int rc = splitPath(dirPart.c_str(), parts);
        int slot = -1;
        if (!rc)
            rc = walk(*volume, parts, parts.size(), slot);
        if (!rc && !isDir(volume->inodes[slot].d))
            rc = QFS_ENOTDIR;
        // Listing takes the directory's read bit, on top of the search bits walk asked for on the
        // way.
        if (!rc && !permits(volume->inodes[slot].d, 4))
            rc = QFS_EACCES;
        if (rc) {
            if (slot >= 0)
                volume->iput(slot);
            fail(volume, rc);
            return QFS_BAD_FIND;
        }
        QfsFind *f = new QfsFind;
        f->volume = volume;
        f->slot = slot;
        f->pattern = namePart;
        f->directory = dirPart;
        // The search must be listed before findNext runs, because closeFind below accepts only
        // listed ones.
        volume->finds.push_back(f);
        rc = findNext(*volume, f, data);
        // No match at all is a failure of the call itself: the search is closed again and
        // QFS_ENOENT is the recorded error.
        if (rc) {
            closeFind(*volume, f);
            fail(volume, rc);
            return QFS_BAD_FIND;
        }
        return f;
    });
}

int32_t qfs_findnextW(QfsFind *find, QfsFindData *data)
{
    if (!find || find == QFS_BAD_FIND || !find->volume)
        return -1;
    QfsVolume *v = find->volume;
    return locked(v, int32_t(-1), [&] {
        // The pointer is looked up in the volume's list, so a search closed before the lock was
        // had is not used.
        if (std::find(v->finds.begin(), v->finds.end(), find) == v->finds.end()) {
            fail(v, QFS_EBADF);
            return -1;
        }
        if (int rc = findNext(*v, find, data)) {
            fail(v, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_findclose(QfsFind *find)
{
    if (!find || find == QFS_BAD_FIND || !find->volume)
        return -1;
    QfsVolume *v = find->volume;
    return locked(v, int32_t(-1), [&] {
        if (int rc = closeFind(*v, find)) {
            fail(v, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_removeW(QfsVolume *volume, const char16_t *path)
{
    return locked(volume, int32_t(-1), [&] {
        Volume &v = *volume;
        // Parked handles keep their inodes in use, so the removed file's must go first. The path
        // is not resolved yet, hence all of them are closed.
        v.closeParked(-1);
        PathParts parts;
        int rc = splitPath(path, parts);
        // Each step runs only while rc is 0, so the first error is the one reported and nothing is
        // changed after it.
        if (!rc && parts.empty())
            rc = QFS_EBUSY;
        int dir = -1, child = -1;
        uint32_t ino = 0, index = 0;
        if (!rc)
            rc = walkParent(v, parts, dir);
        if (!rc)
            rc = findEntry(v, v.inodes[dir], parts.back(), ino, index);
        // The root can be reached by name too, through a ".." entry.
        if (!rc && ino == 1)
            rc = QFS_EBUSY;
        if (!rc)
            rc = v.iget(ino, child);
        if (!rc && isDir(v.inodes[child].d))
            rc = QFS_EPERM;
        if (!rc && !permits(v.inodes[dir].d, 3))
            rc = QFS_EACCES;
        if (!rc && v.readOnly)
            rc = QFS_EROFS;
        // The name goes before the link count drops, so a failed removal leaves the count as it
        // was.
        if (!rc)
            rc = removeEntry(v, v.inodes[dir], index);
        if (!rc) {
            InodeSlot &c = v.inodes[child];
            if (c.d.links > 0)
                --c.d.links;
            c.pending |= kPendingChange;
            c.changed = true;
        }
        int r1 = child >= 0 ? v.iput(child) : 0;
        int r2 = dir >= 0 ? v.iput(dir) : 0;
        // An error from putting the slots is reported only if nothing failed before, the file's
        // ahead of the directory's.
        if (!rc)
            rc = r1 ? r1 : r2;
        if (rc) {
            fail(volume, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_renameW(QfsVolume *volume, const char16_t *oldPath, const char16_t *newPath)
{
    return locked(volume, int32_t(-1), [&] {
        // Either path may belong to a parked file, and parked entries are found by path, so none
        // may outlive the rename.
        volume->closeParked(-1);
        if (int rc = renameFile(*volume, oldPath, newPath)) {
            fail(volume, rc);
            return -1;
        }
        return 0;
    });
}

int32_t qfs_mkdirW(QfsVolume *volume, const char16_t *path, int32_t mode)
{
    return locked(volume, int32_t(-1), [&] {
        Volume &v = *volume;
        PathParts parts;
        int rc = splitPath(path, parts);
        if (!rc && parts.empty())
            rc = QFS_EEXIST;
        int dir = -1, slot = -1;
        uint32_t ino = 0, index;
        if (!rc)
            rc = walkParent(v, parts, dir);
        if (!rc) {
            rc = findEntry(v, v.inodes[dir], parts.back(), ino, index);
            // The lookup is meant to miss: a hit becomes QFS_EEXIST, QFS_ENOENT becomes success,
            // and other errors stay.
            rc = rc == 0 ? QFS_EEXIST : rc == QFS_ENOENT ? 0 : rc;
        }
        if (!rc && v.readOnly)
            rc = QFS_EROFS;
        if (!rc && !permits(v.inodes[dir].d, 3))
            rc = QFS_EACCES;
        // The new directory's ".." adds a link to this parent, so 32766 may still grow to 32767,
        // but no further.
        if (!rc && v.inodes[dir].d.links > 32766)
            rc = QFS_EMLINK;
        if (!rc)
            rc = v.allocInode(ino);
        if (!rc && (rc = v.iget(ino, slot)))
            v.freeInode(ino);
        if (!rc) {
            InodeSlot &s = v.inodes[slot];
            s.d = Inode{};
            s.d.mode = uint16_t(kTypeDir | (mode & 0x0FFF));
            // One link for the name in the parent and one for its own ".".
            s.d.links = 2;
            s.pending = kPendingAccess | kPendingChange | kPendingModify;
            s.changed = true;
            InodeSlot &p = v.inodes[dir];
            uint8_t raw[2 * kEntrySize];
            encodeEntry(v, raw, ino, u".");
            encodeEntry(v, raw + kEntrySize, p.number, u"..");
            uint32_t done;
            // The entries and then the inode are written before addEntry makes the name visible,
            // so the name never leads to a directory without its "." and "..".
            rc = v.rawWrite(s, 0, raw, sizeof raw, true, done);
            if (!rc)
                rc = v.writeInode(s);
            if (!rc)
                rc = addEntry(v, p, parts.back(), ino);
            if (rc) {
                // The inode has no name in the parent, so its slot is put with no links.
                s.d.links = 0;
            } else {
                // Counted only once the name is in place; the mark gets the parent's new count
                // written later.
                ++p.d.links;
                p.changed = true;
            }
        }
        if (slot >= 0)
            v.iput(slot);
        if (dir >= 0)
            v.iput(dir);
        if (rc) {
            fail(volume, rc);
            return -1;
        }
        return 0;
    });
}

} // extern "C"
