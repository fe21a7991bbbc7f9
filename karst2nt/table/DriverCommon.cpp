/*
 * Gives table and variable-data code one file interface over two backends, and adds errno mapping
 * and UTF-16 text helpers. DrvFile::open picks the backend once: a container file when a volume is
 * passed, otherwise a host descriptor; later calls branch on which one is set. Positioned
 * transfers return distinct negative values for seek and transfer failures, which readAt and
 * writeAt turn into the caller's own codes. Container errors stay with the volume, while failed
 * host transfers save errno in the object for error() to map.
 */
#include "karst2nt/table/DriverCommon.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "records/KarstWriteHook.h"

namespace karst2nt {

using namespace karstx;

// Host errno values go through the same cases as container ones, so the QFS_ constants must match
// the host's numbers for these errors. Whatever is not listed becomes the general I/O code.
std::int32_t mapErrno(std::int32_t err)
{
    switch (err) {
    case QFS_ENOENT: return DBERR_CRT_ENOENT;
    case QFS_EBADF: return DBERR_CRT_EBADF;
    case QFS_ENOMEM: return DBERR_MEMORY_ALLOC;
    case QFS_EACCES: return DBERR_CRT_EACCES;
    case QFS_EMFILE: return DBERR_CRT_EMFILE;
    case QFS_ENOSPC: return DBERR_CRT_ENOSPC;
    default: return DBERR_CRT_IO;
    }
}

namespace {

// The container's open flags in the host's terms.
int hostFlags(std::int32_t flags)
{
    // The low two bits hold the access mode, a value rather than separate flags, so they are
    // switched on; anything but write-only or read-write opens read-only.
    int f = 0;
    switch (flags & 3) {
    case QFS_O_WRONLY: f = O_WRONLY; break;
    case QFS_O_RDWR: f = O_RDWR; break;
    default: f = O_RDONLY; break;
    }
    if (flags & QFS_O_CREAT)
        f |= O_CREAT;
    if (flags & QFS_O_EXCL)
        f |= O_EXCL;
    if (flags & QFS_O_TRUNC)
        f |= O_TRUNC;
    if (flags & QFS_O_APPEND)
        f |= O_APPEND;
    return f | O_CLOEXEC;
}

} // namespace

std::int32_t DrvFile::open(QfsVolume *volume, const char16_t *path, std::int32_t flags, std::int32_t mode,
                           DrvFile *&out)
{
    out = nullptr;
    if (!path || !path[0])
        return DBERR_CRT_ENOENT;
    auto *f = new (std::nothrow) DrvFile;
    if (!f)
        return DBERR_MEMORY_ALLOC;
    if (volume) {
        QfsFile *q = qfs_openW(volume, path, flags, mode);
        if (q == QFS_BAD_FILE || !q) {
            std::int32_t rc = mapErrno(qfs_geterrno(volume));
            // Deleting here closes nothing, since neither qfile_ nor fd_ has been set yet.
            delete f;
            return rc;
        }
        f->volume_ = volume;
        f->qfile_ = q;
    } else {
        std::string p = wideToUtf8(path);
        // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; it is cleared again
        // once the file proves regular. The mode argument reaches only container files; a new host
        // file gets 0666 less the umask.
        int fd = ::open(p.c_str(), hostFlags(flags) | O_NONBLOCK, 0666);
        if (fd < 0) {
            // errno is mapped before the delete, which could overwrite it.
            std::int32_t rc = mapErrno(errno);
            delete f;
            return rc;
        }
        // Table files are regular files; a device or FIFO is refused unread.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            // fd_ is still -1, so the destructor would not close the descriptor; it had to be
            // closed by hand first.
            delete f;
            return DBERR_CRT_IO;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        f->fd_ = fd;
    }
    out = f;
    return 0;
}

std::int32_t DrvFile::remove(QfsVolume *volume, const char16_t *path)
{
    if (volume)
        return qfs_removeW(volume, path) == 0 ? 0 : mapErrno(qfs_geterrno(volume));
    std::string p = wideToUtf8(path);
    return ::unlink(p.c_str()) == 0 ? 0 : mapErrno(errno);
}

// The result of the close is lost here; a caller that needs it calls close() first.
DrvFile::~DrvFile() { close(); }

// Both handles are reset even when closing fails, so a second call, or the destructor afterwards,
// does nothing and returns 0.
std::int32_t DrvFile::close()
{
    std::int32_t rc = 0;
    if (qfile_) {
        if (qfs_close(qfile_) != 0)
            rc = mapErrno(qfs_geterrno(volume_));
        qfile_ = nullptr;
    }
    if (fd_ >= 0) {
        if (::close(fd_) != 0)
            rc = mapErrno(errno);
        fd_ = -1;
    }
    return rc;
}

bool DrvFile::seek(std::uint32_t offset)
{
    if (qfile_) {
        // Container offsets are signed 32-bit: 0x80000000 would turn negative in the cast. Host
        // files take the full unsigned range.
        if (offset > 0x7FFFFFFFu)
            return false;
        return qfs_lseek(qfile_, static_cast<std::int32_t>(offset), SEEK_SET) == static_cast<std::int32_t>(offset);
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
        hostErrno_ = errno;
        return false;
    }
    return true;
}

std::int32_t DrvFile::read(void *buffer, std::uint32_t count)
{
    if (qfile_)
        return qfs_read(qfile_, buffer, count);
    std::uint32_t done = 0;
    auto *p = static_cast<std::uint8_t *>(buffer);
    // A host read may deliver less than asked, so it repeats until count is reached or the file
    // ends. A result below count therefore means end of file, not an error.
    while (done < count) {
        ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            hostErrno_ = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t DrvFile::write(const void *buffer, std::uint32_t count)
{
    if (qfile_)
        return qfs_write(qfile_, buffer, count);
    std::uint32_t done = 0;
    auto *p = static_cast<const std::uint8_t *>(buffer);
    // Runs once per host write, before the first byte, however many system calls the loop needs;
    // container writes do not pass through it.
    karstx::writehook::beforeFileWrite();
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            hostErrno_ = errno;
            return -1;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int64_t DrvFile::length()
{
    if (qfile_)
        return qfs_filelength(qfile_);
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        hostErrno_ = errno;
        return -1;
    }
    return st.st_size;
}

bool DrvFile::truncate(std::uint32_t size)
{
    if (qfile_)
        return qfs_chsize(qfile_, size) == 0;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        hostErrno_ = errno;
        return false;
    }
    return true;
}

// Meaningful only after a failed call: a later success does not clear the saved host errno.
std::int32_t DrvFile::error() const
{
    if (qfile_)
        return mapErrno(qfs_geterrno(volume_));
    return mapErrno(hostErrno_);
}

std::int32_t DrvFile::readFrom(std::uint32_t offset, void *buffer, std::uint32_t count)
{
    if (qfile_) {
        if (offset > 0x7FFFFFFFu)
            return -1;
        return qfs_readAt(qfile_, static_cast<std::int32_t>(offset), buffer, count);
    }
    if (!seek(offset))
        return -1;
    std::int32_t n = read(buffer, count);
    // read reports failure as -1, which here already means a failed seek, so it becomes -2.
    return n < 0 ? -2 : n;
}

std::int32_t DrvFile::writeTo(std::uint32_t offset, const void *buffer, std::uint32_t count)
{
    if (qfile_) {
        if (offset > 0x7FFFFFFFu)
            return -1;
        return qfs_writeAt(qfile_, static_cast<std::int32_t>(offset), buffer, count);
    }
    if (!seek(offset))
        return -1;
    std::int32_t n = write(buffer, count);
    return n < 0 ? -2 : n;
}

std::int32_t DrvFile::readAt(std::uint32_t offset, void *buffer, std::uint32_t count, std::int32_t seekFail,
                             std::int32_t shortFail)
{
    std::int32_t n = readFrom(offset, buffer, count);
    if (n == -1)
        return seekFail;
    // Both -2 and a short transfer end up as shortFail: asking for 512 bytes with 100 left in the
    // file gives n = 100.
    return n == static_cast<std::int32_t>(count) ? 0 : shortFail;
}

std::int32_t DrvFile::writeAt(std::uint32_t offset, const void *buffer, std::uint32_t count,
                              std::int32_t seekFail, std::int32_t shortFail)
{
    std::int32_t n = writeTo(offset, buffer, count);
    if (n == -1)
        return seekFail;
    return n == static_cast<std::int32_t>(count) ? 0 : shortFail;
}

std::size_t wideLength(const char16_t *s, std::size_t max)
{
    std::size_t n = 0;
    // The limit is tested before the unit is read, so text without a terminator is never read past
    // max. Null counts as empty.
    if (s)
        while (n < max && s[n])
            ++n;
    return n;
}

void wideCopy(char16_t *dst, std::size_t cap, const char16_t *src)
{
    if (!dst || cap == 0)
        return;
    // One unit is kept for the terminator: with cap 4, "table" becomes "tab". A null src leaves an
    // empty string.
    std::size_t n = wideLength(src, cap - 1);
    if (n)
        std::memcpy(dst, src, n * sizeof(char16_t));
    dst[n] = 0;
}

namespace {
char16_t foldCase(char16_t c)
{
    // Covers ASCII and Latin-1 letters: 0xE9 becomes 0xC9. 0xF7 is the division sign, which would
    // otherwise fold onto the multiplication sign 0xD7; 0xFF has no capital within Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}
} // namespace

bool wideEqualNoCase(const char16_t *a, const char16_t *b, std::size_t max)
{
    for (std::size_t i = 0; i < max; ++i) {
        char16_t x = foldCase(a[i]), y = foldCase(b[i]);
        if (x != y)
            return false;
        // x equals y here, so one test shows that both texts end together. Texts that agree for
        // max units also count as equal, terminated or not.
        if (!x)
            return true;
    }
    return true;
}

std::string wideToUtf8(const char16_t *s, std::size_t max)
{
    std::string out;
    std::size_t n = wideLength(s, max);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // below as F0 9F 98 80. A surrogate without its partner stays as it is and takes the
            // three-byte form.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::uint32_t nowSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

} // namespace karst2nt
