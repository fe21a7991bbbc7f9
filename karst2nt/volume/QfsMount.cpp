// Making, mounting, flushing, unmounting and deleting containers, and the
// host file layer beneath them.
#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <new>
#include <random>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <ctime>
#include "records/KarstWriteHook.h"

namespace qfs {

// Takes the lock, or gives up after wait. The word is 0 when free, 1 when held and 2 when held
// with sleepers; a waiter sets 2 and sleeps in the kernel until a release wakes it. Since later
// arrivals can keep winning the race, one waiter that has waited kStarveAfter claims starving_,
// and the others stand back until it has had the lock or timed out.
bool VolumeMutex::try_lock_for(std::chrono::milliseconds wait)
{
    if (try_lock())
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now(), deadline = began + wait;
    bool first = false;   // this thread is the one that goes first
    for (;;) {
        // A thread that gets the lock here leaves the word at 2 though it may be the last waiter.
        // That costs at most one needless wake; writing 1 could hide other sleepers from the
        // release.
        if (first || !starving_.load(std::memory_order_acquire)) {
            // Marked as waited for, so that the holder's release wakes a waiter.
            if (word_.exchange(2, std::memory_order_acquire) == 0) {
                if (first)
                    starving_.store(false, std::memory_order_release);
                take(::pthread_self());
                return true;
            }
        } else {
            // another waiter goes first: stand back till it has had the lock
            uint32_t held = 1;
            // On failure held receives the word's real value. 0 means the lock is free but kept
            // for the starving waiter, and sleeping on the value 2 would return at once, so the
            // thread yields; 2 means the word is already marked, and the thread goes on to sleep.
            word_.compare_exchange_strong(held, 2, std::memory_order_relaxed);
            if (held == 0) {
                ::sched_yield();
                continue;
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            // The claim has to be given back on a timeout too, else the other waiters would stand
            // back for a thread that has left.
            if (first)
                starving_.store(false, std::memory_order_release);
            return false;
        }
        bool none = false;
        // The exchange from false to true succeeds for one thread at a time, so no two waiters
        // both believe they go first.
        if (!first && now - began >= kStarveAfter &&
            starving_.compare_exchange_strong(none, true, std::memory_order_acq_rel))
            first = true;
        // a short sleep until the wait may turn into going first
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        if (!first)
            left = std::min<long long>(left, std::chrono::duration_cast<std::chrono::nanoseconds>(kStarveAfter).count());
        // The pause is relative, as FUTEX_WAIT expects. The kernel sleeps only while the word is
        // still 2, so a release that falls between the marking and this call is not slept through;
        // the loop then simply tries again.
        timespec pause{static_cast<std::time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word_), FUTEX_WAIT_PRIVATE, 2u, &pause, nullptr, 0);
    }
}

void VolumeMutex::wakeWaiter()
{
    // with a waiter that goes first, every waiter: one woken that must
    // stand back would leave it asleep
    const int count = starving_.load(std::memory_order_relaxed) ? INT_MAX : 1;
    ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word_), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Sixteen copies of these 32 bytes form the 512-byte marker that makeVolume puts before an
// appended volume and findMarker looks for. Changing a byte would make existing appended volumes
// impossible to find by search.
const uint8_t kStaggerPattern[32] = {
    0xfa, 0x12, 0x1a, 0x67, 0x22, 0x01, 0x00, 0x90, 0x65, 0x56, 0x33, 0x11, 0x02, 0xd1, 0xdd, 0x32,
    0xfd, 0x47, 0x71, 0x99, 0x37, 0x88, 0x86, 0xac, 0xc2, 0xb6, 0xed, 0xbb, 0x51, 0xde, 0x44, 0x06,
};

// XORed over the 32 units of the stored password and key by maskField, and again by unmaskField to
// get them back. Volumes already made depend on these exact values.
const uint16_t kMaskTable[32] = {
    0x5a3c, 0x1e87, 0xc2d1, 0x7b46, 0x0f93, 0xe4a8, 0x36bd, 0x9152, 0x48e7, 0xad0c, 0x63f1, 0xd826,
    0x2b9a, 0x85cf, 0xf034, 0x1769, 0xbc4e, 0x4a13, 0xe7b8, 0x325d, 0x9f02, 0x6ac7, 0xc51c, 0x08e1,
    0x7396, 0xde3b, 0x2170, 0x84a5, 0xfb5a, 0x560f, 0xa9c4, 0x3d79,
};

// ---- host files ---------------------------------------------------------------

std::string hostPath(const char16_t *path)
{
    // Turns zero-terminated UTF-16 into the UTF-8 bytes that host calls take.
    std::string out;
    for (size_t i = 0; path[i]; ++i) {
        uint32_t c = path[i];
        // Looking at path[i + 1] stays within the string, since at worst it is the closing zero.
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes the
        // four-byte branch. A surrogate without its partner is not combined and goes out as three
        // bytes.
        if (c >= 0xD800 && c < 0xDC00 && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(path[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Several host errors share one code, so the exact host cause is lost here; an error not listed
// comes out as QFS_EINVAL.
int32_t mapHostErrno(int error)
{
    switch (error) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return QFS_ENOENT;
    case EMFILE: case ENFILE: return QFS_EMFILE;
    case EACCES: case EPERM: case EROFS: case EBUSY: case ETXTBSY: case EAGAIN: return QFS_EACCES;
    case EBADF: return QFS_EBADF;
    case ENOMEM: return QFS_ENOMEM;
    case EEXIST: return QFS_EEXIST;
    case ENOSPC: case EDQUOT: return QFS_ENOSPC;
    case ENOTEMPTY: return 41;
    default: return QFS_EINVAL;
    }
}

// Opens a regular file and locks it in the way share asks, or returns -1 with nothing left open.
// O_NONBLOCK serves only the open itself and is taken off again before the descriptor is handed
// out.
static int openHost(const std::string &path, int flags, Share share)
{
    // Without waiting for a FIFO's writer: only a regular file is kept.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !hostLock(fd, share)) {
        ::close(fd);
        // Set after the close, which may change errno itself. A wrong file type and a refused lock
        // therefore look the same to the caller.
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Counts at most cap + 1 units, so that a result above cap means "too long" without reading
// further. With cap 33 it looks at units 0 to 33 and returns 34 at most.
static size_t length16(const char16_t *s, size_t cap)
{
    size_t n = 0;
    while (n <= cap && s[n])
        ++n;
    return n;
}

// ---- masking and the volume key -------------------------------------------------

void maskField(const char16_t *text, size_t length, uint16_t field[34])
{
    // The text is reversed within its own length and then all 32 units are masked; the last two
    // units stay 0. For a text of 6, units 0 to 5 land at 5 to 0, and places 6 to 31 hold the bare
    // mask. The field does not show its length, so the caller has to store that beside it.
    std::fill(field, field + 34, 0);
    for (size_t i = 0; i < length && i < 32; ++i)
        field[i] = text[i];
    std::reverse(field, field + std::min<size_t>(length, 32));
    for (int i = 0; i < 32; ++i)
        field[i] ^= kMaskTable[i];
}

// Undoes maskField in the opposite order: mask first, then the reversal. The length must be the
// one used for masking; with 8 for a text of 6, two zero units would come out in front.
std::u16string unmaskField(const uint16_t field[34], size_t length)
{
    uint16_t w[34];
    std::copy(field, field + 34, w);
    for (int i = 0; i < 32; ++i)
        w[i] ^= kMaskTable[i];
    length = std::min<size_t>(length, 32);
    std::reverse(w, w + length);
    return std::u16string(w, w + length);
}

// Fills block with the bytes that scrambled blocks are XORed with. The key's low bytes are raised
// by one on each pass, and one zero follows each pass: a key of bytes 41 42 gives 42 43 00 43 44
// 00 44 45 00 and so on. An empty key leaves the block all zeros, and XOR with that changes
// nothing.
void deriveXorBlock(const std::u16string &key, uint8_t *block, size_t size)
{
    std::fill(block, block + size, 0);
    if (key.empty())
        return;
    std::string k;
    for (char16_t c : key)
        k += char(uint8_t(c));
    size_t pos = 0;
    while (pos < size) {
        for (size_t i = 0; i < k.size() && pos < size; ++i) {
            // The sum wraps from FF to 0, which is replaced by 1, so the zeros in the block come
            // only from the gaps between passes. The raised byte is kept in k for the next pass to
            // go on from.
            uint8_t v = uint8_t(uint8_t(k[i]) + 1);
            if (v == 0)
                v = 1;
            k[i] = char(v);
            block[pos++] = v;
        }
        ++pos;   // one position left 0 after each pass
    }
}

// ---- making a volume -------------------------------------------------------------

namespace {

// Copies fields in the machine's own byte order to places that need not be aligned. mountVolume
// learns the order from how the signature reads.
struct Maker {
    bool swap = false;   // volumes are made in native order
    void put16(uint8_t *p, uint16_t v) const { std::memcpy(p, &v, 2); }
    void put32(uint8_t *p, uint32_t v) const { std::memcpy(p, &v, 4); }
};

// Finds ".qfs" in any ASCII case and anywhere in the path, not only at its end: "/a.QFSdir/b"
// matches too. Each unit is tested before the next one is read, so the search does not run past
// the closing zero.
bool containsQfs(const char16_t *path)
{
    for (size_t i = 0; path[i]; ++i) {
        const char16_t *p = path + i;
        auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; };
        if (p[0] == '.' && p[1] && lower(p[1]) == 'q' && p[2] && lower(p[2]) == 'f' && p[3] &&
            lower(p[3]) == 's')
            return true;
    }
    return false;
}

// The whole of len bytes at off through pread or pwrite, across short
// transfers and interruptions; false when the host stops short.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, Byte *p, size_t len, uint64_t off)
{
    size_t done = 0;
    while (done < len) {
        ssize_t n = transfer(fd, p + done, len - done, off_t(off + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A transfer of 0 bytes ends the loop as well: pread returns 0 at the file's end, and
        // trying again would go round for good.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The hook runs once for the whole piece, however many pwrite calls it takes.
bool writeAll(int fd, const uint8_t *p, size_t len, uint64_t off)
{
    karstx::writehook::beforeFileWrite();
    return transferAll(::pwrite, fd, p, len, off);
}

// Checks the arguments, works out the geometry, builds the first blocks in memory, then writes and
// syncs them. The volume is laid out as mark block, superblock, inode bitmap, cluster bitmap,
// inode table and data clusters, the first of which holds the root directory.
int32_t makeVolume(const char16_t *path, const char16_t *password, int32_t blockSizeCode,
                   int32_t clusterCode, int32_t maxBlocks, int32_t files, int32_t flags)
{
    flags &= 7;
    Super sb;
    std::u16string key;
    if (flags & QFS_MKFS_PASSWORD) {
        if (!password)
            return QFS_EINVAL;
        size_t n = length16(password, 33);
        if (n < 6 || n > 32)
            return QFS_EINVAL;
        sb.passwordLength = uint8_t(n);
        maskField(password, n, sb.password);
    }
    if (flags & QFS_MKFS_SCRAMBLE) {
        // The key is drawn here and not taken from the password. It goes into the superblock under
        // the mask, where mountVolume reads it back.
        std::mt19937 gen(uint32_t(nowSeconds()) ^ uint32_t(std::random_device{}()));
        std::uniform_int_distribution<int> pick(33, 122);
        for (int i = 0; i < 32; ++i)
            key += char16_t(pick(gen));
        sb.keyLength = 32;
        maskField(key.data(), 32, sb.key);
    }
    sb.flags = uint16_t(flags);
    if (flags & QFS_MKFS_SCRAMBLE)
        sb.flags |= kFlagScrambledToo;

    // These checks come before the host file is opened, so refused arguments leave an existing
    // file as it was.
    if (!path || blockSizeCode < 1 || blockSizeCode > 8 || clusterCode < 1 || clusterCode > 5 ||
        maxBlocks < 5 || maxBlocks > int32_t(kMaxBlocks) || files < 1 || files > 65533)
        return QFS_EINVAL;
    // Codes 1 to 8 give 128 to 16384 bytes, the same sizes that mountVolume tries when it looks
    // for the signature.
    const uint32_t B = 64u << blockSizeCode;
    if (B < 256 && (flags & (QFS_MKFS_PASSWORD | QFS_MKFS_SCRAMBLE)))
        return QFS_EINVAL;
    const uint32_t shift = uint32_t(clusterCode - 1);
    const uint64_t perCluster = 1u << shift;

    const std::string host = hostPath(path);
    int fd;
    uint64_t base = 0;
    if (flags & QFS_MKFS_STAGGER) {
        if (containsQfs(path))
            return QFS_E_CREATE;
        // Without O_CREAT: this kind of volume is appended to a file that already exists.
        fd = openHost(host, O_RDWR, Share::Exclusive);
        if (fd < 0)
            return QFS_E_CREATE;
        struct stat st {};
        ::fstat(fd, &st);
        // The old length is rounded up to 512 because findMarker looks only at multiples of 512. A
        // file of 1000 bytes grows to 1024, the marker takes 1024 to 1535, and the volume's base
        // is 1536.
        uint64_t len = (uint64_t(st.st_size) + 511) / 512 * 512;
        uint8_t marker[512];
        for (int i = 0; i < 16; ++i)
            std::memcpy(marker + 32 * i, kStaggerPattern, 32);
        if ((len != uint64_t(st.st_size) && ::ftruncate(fd, off_t(len)) != 0) ||
            !writeAll(fd, marker, 512, len)) {
            ::close(fd);
            return QFS_EIO;
        }
        base = len + 512;
    } else {
        // O_TRUNC is left out on purpose of the lock: the file is emptied only after openHost has
        // locked it, so a container in use elsewhere keeps its contents when the lock is refused.
        fd = openHost(host, O_RDWR | O_CREAT, Share::Exclusive);
        if (fd < 0)
            return QFS_E_CREATE;
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return QFS_E_CREATE;
        }
    }

    // geometry
    const uint64_t T = (uint64_t(maxBlocks) + perCluster - 1) / perCluster * perCluster;
    // Worked example with 1024-byte blocks, one block a cluster, 1000 blocks and 100 files: 1000
    // clusters, 102 inodes, one block for each bitmap, (102 + 15) / 16 = 7 inode table blocks, and
    // data from cluster 2 + 1 + 1 + 7 = 11.
    sb.clusterCount = uint32_t(T >> shift);
    sb.inodeCount = uint32_t(files) + 2;
    const uint32_t ib = (sb.inodeCount + 1 + 8 * B - 1) / (8 * B);
    const uint32_t cb = (sb.clusterCount + 8 * B - 1) / (8 * B);
    const uint32_t it = (sb.inodeCount + B / 64 - 1) / (B / 64);
    sb.inodeBitmapBlocks = int16_t(ib);
    sb.clusterBitmapBlocks = int16_t(cb);
    // Rounded up so that data starts on a cluster boundary: with 4 blocks a cluster, 11 metadata
    // blocks put the first data cluster at 3, which is block 12.
    sb.firstDataCluster = uint32_t((2 + ib + cb + it + perCluster - 1) / perCluster);
    sb.clusterShift = shift;
    // Seven direct blocks, B / 4 behind one pointer block and (B / 4) squared behind two levels.
    // For 1024 that is 65799 blocks, or 67378176 bytes. At 4096 the product would be 4299190272,
    // more than 32 bits hold, so larger blocks get the highest 32-bit value.
    sb.maxFileSize = B <= 2048 ? B * ((B / 4) * (B / 4 + 1) + 7) : 0xFFFFFFFFu;
    sb.signature = kSignature;
    // the root's two entries need two clusters only with 128-byte clusters
    const uint32_t rootClusters = B * perCluster < 2 * 128 ? 2 : 1;
    if (sb.firstDataCluster + rootClusters > sb.clusterCount) {
        ::close(fd);
        return QFS_E_NOSIZE;
    }

    Maker m;
    std::map<uint64_t, std::vector<uint8_t>> blocks;   // blocks written; others read as zeros
    // Gives block n, zeroed at first use. References stay valid while further blocks are added,
    // because std::map does not move its elements; the root directory code below relies on this.
    auto blockAt = [&](uint64_t n) -> std::vector<uint8_t> & {
        auto &b = blocks[n];
        if (b.empty())
            b.assign(B, 0);
        return b;
    };
    // mark block
    {
        auto &b = blockAt(0);
        std::fill(b.begin(), b.end(), 0x80);
        m.put32(&b[8], 0x82A30D69u);
        m.put32(&b[24], 0x93B41E7Au);
    }
    // superblock; a 128-byte block holds only its first 128 bytes, so such
    // volumes can carry neither password nor key (refused above)
    {
        uint8_t sbBytes[512] = {};
        uint8_t *p = sbBytes;
        // mountVolume reads the fields back from these same offsets, and its search for the block
        // size depends on the signature at byte 24, so both places have to change together.
        m.put32(p + 0, sb.inodeCount);
        m.put32(p + 4, sb.clusterCount);
        m.put16(p + 8, uint16_t(sb.inodeBitmapBlocks));
        m.put16(p + 10, uint16_t(sb.clusterBitmapBlocks));
        m.put32(p + 12, sb.firstDataCluster);
        m.put32(p + 16, sb.clusterShift);
        m.put32(p + 20, sb.maxFileSize);
        m.put16(p + 24, sb.signature);
        p[26] = sb.passwordLength;
        p[27] = sb.keyLength;
        for (int i = 0; i < 34; ++i) {
            m.put16(p + 28 + 2 * i, sb.password[i]);
            m.put16(p + 96 + 2 * i, sb.key[i]);
        }
        m.put16(p + 164, sb.flags);
        std::memcpy(blockAt(1).data(), sbBytes, std::min<size_t>(B, sizeof sbBytes));
    }
    const uint64_t metaEnd = 2 + ib + cb + it;
    // Touching a block enters it in the map, so the zeroed bitmaps and inode table are really
    // written and not left as holes.
    for (uint64_t n = 2; n < metaEnd; ++n)
        blockAt(n);
    // inode bitmap: bit 0 and the root (1); cluster bitmap: bit 0 and the root's cluster (1)
    m.put16(blockAt(2).data(), 0x0003);
    // Bit 1 stands for the first data cluster, bit 2 for the one after it; a root of two clusters
    // therefore sets bits 0 to 2, which is 7.
    m.put16(blockAt(2 + ib).data(), rootClusters == 2 ? 0x0007 : 0x0003);
    // root inode
    {
        // Inode numbers start at 1, so the root is the first record of the table. Its size of 256
        // is the two 128-byte entries written below, and bytes 24 and 28 hold its first two
        // cluster pointers.
        uint8_t *p = blockAt(2 + ib + cb).data();
        m.put16(p + 0, 0x41FF);
        m.put16(p + 2, 3);
        m.put32(p + 8, 256);
        m.put32(p + 16, nowSeconds());
        m.put32(p + 24, sb.firstDataCluster);
        if (rootClusters == 2)
            m.put32(p + 28, sb.firstDataCluster + 1);
    }
    // root directory
    const uint64_t rootBlock = uint64_t(sb.firstDataCluster) << shift;
    const uint64_t rootBlocks = perCluster * rootClusters;
    for (uint64_t k = 0; k < rootBlocks; ++k)
        blockAt(rootBlock + k);
    {
        uint8_t *p = blockAt(rootBlock).data();
        m.put32(p, 1);
        m.put16(p + 4, '.');
        // One entry fills a 128-byte block, so there the second entry starts the next block.
        uint8_t *q = B >= 256 ? p + 128 : blockAt(rootBlock + 1).data();
        m.put32(q, 1);
        m.put16(q + 4, '.');
        m.put16(q + 6, '.');
    }
    // Only the root directory's blocks are scrambled, since mountVolume treats what lies before
    // the first data cluster as plain. It comes after the entries are filled in, and the same XOR
    // restores them.
    if (flags & QFS_MKFS_SCRAMBLE) {
        std::vector<uint8_t> x;
        try {
            x.resize(B);
        } catch (const std::bad_alloc &) {
            ::close(fd);
            ::unlink(host.c_str());
            return QFS_ENOMEM;
        }
        deriveXorBlock(key, x.data(), B);
        for (uint64_t k = 0; k < rootBlocks; ++k) {
            auto &b = blockAt(rootBlock + k);
            for (uint32_t i = 0; i < B; ++i)
                b[i] ^= x[i];
        }
    }
    // The map hands the blocks over in ascending order. Nothing past the root directory is
    // written, so a new host file ends there, however many blocks were asked for.
    for (auto &[n, data] : blocks) {
        if (!writeAll(fd, data.data(), B, base + n * B)) {
            ::close(fd);
            return QFS_EIO;
        }
    }
    if (hostSync(fd) != 0) {
        ::close(fd);
        return QFS_EIO;
    }
    karstx::writehook::afterFileSync(fd);
    ::close(fd);
    return 0;
}

// Searches from the front for the first sector made of sixteen copies of the pattern and sets base
// just behind it. Pieces of 4096 hold whole sectors, so a marker at a multiple of 512 is not split
// between two reads.
int findMarker(int fd, uint64_t &base)
{
    std::vector<uint8_t> piece(4096);
    uint64_t off = 0;
    for (;;) {
        ssize_t n = ::pread(fd, piece.data(), piece.size(), off_t(off));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QFS_E_OPEN;
        for (size_t at = 0; at + 512 <= size_t(n); at += 512) {
            if (std::memcmp(&piece[at], kStaggerPattern, 32) != 0)
                continue;
            bool all = true;
            for (int k = 1; k < 16 && all; ++k)
                all = std::memcmp(&piece[at + 32 * k], kStaggerPattern, 32) == 0;
            if (all) {
                base = off + at + 512;
                return 0;
            }
        }
        // A short read is taken as the file's end.
        if (size_t(n) < piece.size())
            return QFS_E_OPEN;
        off += piece.size();
    }
}

bool readExact(int fd, uint8_t *p, size_t len, uint64_t off)
{
    return transferAll(::pread, fd, p, len, off);
}

// The order matters: the host file is locked first, then base and block size are found, then both
// logs are recovered, and only after that are the size, the image and the superblock read, as
// recovery may change them. *out stays null until the mount has fully succeeded.
int32_t mountVolume(const char16_t *path, const char16_t *password, int32_t offset, int32_t mode,
                    int32_t buffers, QfsVolume **out)
{
    if (!path || !out)
        return QFS_EINVAL;
    *out = nullptr;
    std::unique_ptr<QfsVolume> v(new (std::nothrow) QfsVolume);
    if (!v)
        return QFS_ENOMEM;
    // The low two bits choose the cache mode, and 3 is refused.
    if ((mode & 3) == 3 || buffers < 1)
        return QFS_EINVAL;
    v->cacheMode = mode & 3;
    v->readOnly = (mode & QFS_MOUNT_READONLY) != 0;
    v->memory = (mode & QFS_MOUNT_MEMORY) != 0;
    v->batch = std::min(buffers, 64);
    int buckets = 1;
    while (buckets * 2 <= buffers)
        buckets *= 2;
    // The largest power of two not above buffers, held between 64 and 512: 100 gives 64, 300 gives
    // 256, 5000 gives 512. Both limits are powers of two, so the result is one as well.
    buckets = std::clamp(buckets, 64, 512);
    v->hash.assign(size_t(buckets), nullptr);

    const std::string host = hostPath(path);
    v->fd = openHost(host, v->readOnly ? O_RDONLY : O_RDWR, v->readOnly ? Share::ReadOnly : Share::Exclusive);
    if (v->fd < 0)
        return QFS_E_OPEN;
    // A negative offset asks for a search for the marker; any other is taken as the volume's
    // start.
    if (offset < 0) {
        uint64_t base;
        if (int rc = findMarker(v->fd, base))
            return rc;
        v->base = base;
    } else {
        v->base = uint64_t(offset);
    }
    // the block size whose superblock shows the signature
    uint8_t sig[2];
    uint32_t B = 0;
    // The superblock is block 1, so its signature lies at base + b + 24 for block size b. Sizes
    // are tried from the smallest up and the first match wins; a file too short for one try just
    // moves on to the next.
    for (uint32_t b = 128; b <= 16384; b *= 2) {
        if (!readExact(v->fd, sig, 2, v->base + b + 24))
            continue;
        uint16_t s;
        std::memcpy(&s, sig, 2);
        if (s == kSignature || s == kSignatureSwapped) {
            B = b;
            v->swap = s == kSignatureSwapped;
            break;
        }
    }
    if (!B)
        return QFS_E_NOFS;
    v->blockSize = B;
    v->mountedBy = thisProcess();
    // The resolved name does not depend on the working directory. When realpath fails it returns
    // null, the given path is used, and free accepts the null.
    char *full = ::realpath(host.c_str(), nullptr);
    v->hostPath = full ? full : host;
    std::free(full);
    // the blocks of a batch a crash cut off on their way to their places
    if (int rc = recoverLog(*v))
        return rc;
    // the plain edits' groups a cut left in the write-ahead log
    if (int rc = recoverWal(*v))
        return rc;
    struct stat st {};
    ::fstat(v->fd, &st);
    v->hostEnd = uint64_t(st.st_size);
    long page = ::sysconf(_SC_PAGESIZE);
    v->pageSize = page > 0 ? uint64_t(page) : 4096;
    if (v->memory) {
        try {
            // The image sets aside twice the file's size but starts with a sixteenth more than the
            // file, in whole pages. For 1048576 bytes and 4096-byte pages that is 1114112 bytes,
            // or 272 pages, out of 2097152.
            v->imageReserve = std::max<uint64_t>(2 * v->hostEnd, v->pageSize);
            uint64_t commit = v->hostEnd + v->hostEnd / 16;
            commit = (commit + v->pageSize - 1) / v->pageSize * v->pageSize;
            v->image.assign(std::min(commit, v->imageReserve), 0);
        } catch (const std::bad_alloc &) {
            return QFS_ENOMEM;
        }
        if (v->hostEnd && !readExact(v->fd, v->image.data(), v->hostEnd, 0))
            return QFS_E_READ;
        // Copied after the file's own bytes, so that the overlay's win where both cover a place.
        for (auto &[off, bytes] : v->overlay)
            if (off + bytes.size() <= v->image.size())
                std::memcpy(v->image.data() + off, bytes.data(), bytes.size());
        v->overlay.clear();
    }

    // superblock
    std::vector<uint8_t> blk(std::max<uint32_t>(B, 512), 0);
    if (v->memory) {
        if (v->base + 2 * B > v->image.size())
            return QFS_E_NOFS;
        std::memcpy(blk.data(), v->image.data() + v->base + B, B);
    } else if (!readExact(v->fd, blk.data(), B, v->base + B)) {
        return QFS_E_NOFS;
    }
    Super &sb = v->sb;
    // The buffer has at least 512 zeroed bytes, so with 128-byte blocks the fields past the first
    // block read as zeros: no key, no password and no flags.
    const uint8_t *p = blk.data();
    sb.inodeCount = v->get32(p);
    sb.clusterCount = v->get32(p + 4);
    sb.inodeBitmapBlocks = int16_t(v->get16(p + 8));
    sb.clusterBitmapBlocks = int16_t(v->get16(p + 10));
    sb.firstDataCluster = v->get32(p + 12);
    sb.clusterShift = v->get32(p + 16);
    sb.maxFileSize = v->get32(p + 20);
    sb.signature = v->get16(p + 24);
    sb.passwordLength = p[26];
    sb.keyLength = p[27];
    for (int i = 0; i < 34; ++i) {
        sb.password[i] = v->get16(p + 28 + 2 * i);
        sb.key[i] = v->get16(p + 96 + 2 * i);
    }
    sb.flags = v->get16(p + 164);
    if (sb.inodeBitmapBlocks <= 0 || sb.clusterBitmapBlocks <= 0 || sb.inodeCount == 0 ||
        sb.clusterCount == 0 || sb.clusterShift > 4)
        return QFS_EINVAL;
    // a geometry this driver could not have made would lead outside the metadata
    const uint64_t bitsPerBlock = uint64_t(B) * 8;
    // Worked out in 64 bits, as an inode count near the 32-bit limit would otherwise wrap and pass
    // the checks below.
    const uint64_t it = (uint64_t(sb.inodeCount) + B / 64 - 1) / (B / 64);
    const uint64_t metaEnd = 2 + uint64_t(sb.inodeBitmapBlocks) + uint64_t(sb.clusterBitmapBlocks) + it;
    // The test of firstDataCluster against clusterCount has to stay before the subtraction, which
    // would wrap if it were the larger. With 1000 clusters and data from 11, the bitmap needs 989
    // + 1 = 990 bits.
    if (uint64_t(sb.inodeBitmapBlocks) * bitsPerBlock < sb.inodeCount ||
        (uint64_t(sb.firstDataCluster) << sb.clusterShift) < metaEnd ||
        sb.firstDataCluster >= sb.clusterCount ||
        // bit 0 plus one bit per data cluster
        uint64_t(sb.clusterBitmapBlocks) * bitsPerBlock < uint64_t(sb.clusterCount - sb.firstDataCluster) + 1 || sb.inodeCount < 2 || sb.passwordLength > 32 ||
        (uint64_t(sb.clusterCount) << sb.clusterShift) > uint64_t(kMaxBlocks) + 15 ||
        sb.keyLength > 32)
        return QFS_EINVAL;
    v->readOnly = (mode & QFS_MOUNT_READONLY) != 0;
    v->inodesPerBlock = B / 64;
    v->pointersPerBlock = B / 4;
    v->totalBlocks = uint64_t(sb.clusterCount) << sb.clusterShift;
    v->inodeTableStart = 2 + uint64_t(sb.inodeBitmapBlocks) + uint64_t(sb.clusterBitmapBlocks);
    v->clusterBitmapStart = 2 + uint64_t(sb.inodeBitmapBlocks);

    if (sb.flags & kFlagPassword) {
        // The password is only compared and takes no part in the scrambling. None given counts as
        // a wrong one, and one longer than 33 units comes out as 34, which cannot equal a stored
        // text of at most 32.
        std::u16string stored = unmaskField(sb.password, sb.passwordLength);
        if (!password || stored != std::u16string(password, length16(password, 33)))
            return QFS_E_PASSWORD;
    }
    try {
        v->scratch.assign(B, 0);
        v->xorBlock.assign(B, 0);
        // A large cache starts with the batch size and grows as blocks come in.
        v->bufferLimit = size_t(buffers);
        const int first = std::min(buffers, kInitialBuffers);
        for (int i = 0; i < first; ++i)
            v->newBuffer();
        for (int i = 0; i < first; ++i)
            v->appendLru(&v->buf(i), false);
    } catch (const std::bad_alloc &) {
        return QFS_ENOMEM;
    }
    if (sb.flags & kFlagScrambled) {
        deriveXorBlock(unmaskField(sb.key, sb.keyLength), v->xorBlock.data(), B);
        v->scrambled = true;
        v->firstScrambled = uint64_t(sb.firstDataCluster) << sb.clusterShift;
    }
    int root;
    if (int rc = v->iget(1, root))
        return rc;
    if ((v->inodes[root].d.mode & kTypeMask) != kTypeDir)
        return QFS_EINVAL;
    ++v->inodes[root].users;   // root and current directory
    v->rootSlot = root;
    if (int rc = checkVolume(*v))
        return rc;
    v->budgeted = (mode & QFS_MOUNT_BUDGETED) != 0;
    v->followContainer();
    // A log asked for in combination with a read-only or memory mount, or another cache mode, is
    // not an error: the mount goes on without it.
    v->wal = (mode & QFS_MOUNT_LOGGED) && !v->readOnly && !v->memory && v->cacheMode == QFS_CACHE_WRITE_THROUGH;
    // a mount that writes without a log: no log of an earlier one may be
    // replayed over what it writes
    if (!v->wal && !v->readOnly && !v->memory)
        if (int rc = untie(*v))
            return rc;
    // Text that is not a number reads as 0 and is raised to 1 ms.
    if (const char *window = std::getenv("KARST_WAL_WINDOW_MS"))
        v->walWindow = std::chrono::milliseconds(std::clamp(std::atol(window), 1l, 2000l));
    // Given in units of 1024 bytes; the clamp comes before the shift, so a huge value cannot
    // overflow it.
    if (const char *kb = std::getenv("KARST_WAL_RESTART_KB"))
        v->walRestartAt = std::clamp<uint64_t>(std::strtoull(kb, nullptr, 10), 1, kWalRestartBehind >> 10) << 10;
    // the log is made and named at once (made again at the first change
    // should that fail)
    if (v->wal && v->walOpen() != 0 && v->walFd >= 0) {
        v->walCloseFd();
    }
    *out = v.release();
    return 0;
}

} // namespace
} // namespace qfs

using namespace qfs;

extern "C" {

// Failed allocations are turned into a code here, so that they do not pass through the C interface
// as exceptions.
int32_t qfs_mkfsW(const char16_t *path, const char16_t *password, int32_t blockSizeCode, int32_t clusterCode,
                  int32_t maxBlocks, int32_t files, int32_t flags)
{
    try {
        return makeVolume(path, password, blockSizeCode, clusterCode, maxBlocks, files, flags);
    } catch (const std::bad_alloc &) {
        return QFS_ENOMEM;
    }
}

int32_t qfs_mountW(const char16_t *path, const char16_t *password, int32_t offset, int32_t mode,
                   int32_t buffers, QfsVolume **out)
{
    try {
        return mountVolume(path, password, offset, mode, buffers, out);
    } catch (const std::bad_alloc &) {
        if (out)
            *out = nullptr;
        return QFS_ENOMEM;
    }
}

// Returns -1 when the flush or a parked close failed, and QFS_E_CLOSE when only closing the host
// file did. If the lock cannot be had, the volume is not deleted and still belongs to the caller.
int32_t qfs_umount(QfsVolume *volume)
{
    if (!volume)
        return -1;
    int rc = 0;
    // the syncer takes the volume lock: it ends before the unmount takes it
    volume->walStopSyncer();
    bool closeFailed = false;
    {
        // The inner block ends the guard before the volume, and with it the mutex, is deleted.
        Guard g(volume);
        if (!g) {
            volume->lastError = QFS_E_LOCK;
            return -1;
        }
        try {
            volume->closeParked(-1);
            // Closing writes what is left to the host file, as every plain
            // edit does, and waits for no disk: what a commit made durable
            // it synced itself, and nothing else was promised the disk.
            // A logged mount's edits reach the disk at the close.
            rc = volume->wal ? closeWal(*volume) : volume->sync(Volume::Durable::No);
            // The error is fetched in either case but reported only if the flush had none of its
            // own.
            if (int parkedRc = volume->takeParkedError(); parkedRc && !rc)
                rc = parkedRc;
        } catch (const std::bad_alloc &) {
            rc = QFS_ENOMEM;
        }
        forgetLog(*volume);
        if (volume->fd >= 0) {
            closeFailed = ::close(volume->fd) != 0;
            volume->fd = -1;
        }
    }
    // released even when the final flush failed
    delete volume;
    if (rc)
        return -1;
    return closeFailed ? QFS_E_CLOSE : 0;
}

int32_t qfs_sync(QfsVolume *volume)
{
    if (!volume)
        return -1;
    Guard g(volume);
    if (!g) {
        volume->lastError = QFS_E_LOCK;
        return -1;
    }
    // What was kept open between calls is closed at each flush point.
    // its bytes and length reach the disk; its times need not
    return reported(volume, [&] { return volume->flushPoint(Volume::Durable::Data); });
}

int32_t qfs_destroyW(const char16_t *path)
{
    if (!path)
        return QFS_EINVAL;
    const std::string host = hostPath(path);
    // a container someone holds open is not deleted
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QFS_E_DELETE;
    // Zeroed fields matter: length 0 means up to the file's end, and F_OFD_GETLK requires a pid of
    // 0. The call takes no lock; it sets l_type to F_UNLCK when a write lock would be granted. A
    // failed query counts as busy.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool busy = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    // The container goes first, so that its log stays when the removal is refused. A log that does
    // not exist is no error.
    if (busy || ::unlink(host.c_str()) != 0)
        return QFS_E_DELETE;
    ::unlink(logPathOf(host).c_str());
    return 0;
}

// Reads the code under the volume's lock, so it waits for a call still running on the volume.
int32_t qfs_geterrno(QfsVolume *volume)
{
    if (!volume)
        return -1;
    Guard g(volume);
    if (!g) {
        volume->lastError = QFS_E_LOCK;
        return -1;
    }
    return volume->lastError;
}

} // extern "C"
