/*
 * Checks, deletes, renames, reads and writes whole files with POSIX calls and QFile, and reports
 * failure through the return value instead of an exception. Deleting, renaming and saving over a
 * file ask IsFileInUse first, because unlink and rename go by the folder's permissions and not by
 * the file's own write bit or locks. KillFile and SaveBinData share the internal remove for this.
 */
#include "app/foundation/MFileUtilities.h"

#include "app/foundation/ErrorTrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MFileUtilities {

namespace {
QByteArray native(const QString &path) { return QFile::encodeName(path); }

bool isRegularFile(const QString &path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove(const QString &path)
{
    if (IsFileInUse(path))
        return false;
    return ::unlink(native(path).constData()) == 0;
}
} // namespace

bool IsFileInUse(const QString &path)
{
    struct stat st {};
    const QByteArray p = native(path);
    // A missing path or a folder counts as not in use, so this answer says nothing about
    // existence.
    if (::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Mode 0444 ends here as in use; 0644 goes on to the lock test.
    if ((st.st_mode & S_IWUSR) == 0)
        return true;
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Zero l_start and l_len cover the file to its end, and the OFD commands require l_pid to be
    // 0. F_OFD_GETLK takes no lock: it sets l_type to F_UNLCK when a write lock would be granted,
    // so a read lock of another open counts as well.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

bool KillFile(const QString &path)
{
    try {
        // A missing file counts as killed. A folder gets as far as unlink, which refuses it.
        if (!FileExists(path))
            return true;
        return remove(path);
    } catch (...) {
        return false;
    }
}

bool IsDirectoryEmpty(const QString &folder)
{
    return orvo::trapped("MFileUtilities", "IsDirectoryEmpty", false, [&] {
        const QFileInfo info(folder);
        if (folder.isEmpty() || !info.isDir())
            return false;
        // Only files are listed, so a folder that holds nothing but subfolders gives true.
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    });
}

bool RenameFile(const QString &oldPath, const QString &newPath)
{
    try {
        // rename would silently replace an existing target, hence the test of the new path.
        if (!FileExists(oldPath) || newPath.isEmpty() || FileExists(newPath))
            return false;
        if (IsFileInUse(oldPath))
            return false;
        return ::rename(native(oldPath).constData(), native(newPath).constData()) == 0;
    } catch (...) {
        return false;
    }
}

bool FileExists(const QString &path)
{
    return orvo::trapped("MFileUtilities", "FileExists", false, [&] {
        if (path.isEmpty())
            return false;
        struct stat st {};
        return ::stat(native(path).constData(), &st) == 0;
    });
}

bool SaveBinData(const ByteArray &bytes, const QString &path)
{
    return orvo::trapped("MFileUtilities", "SaveBinData", false, [&] {
        if (path.isEmpty() || bytes.empty())
            return false;
        if (FileExists(path) && !remove(path))
            orvo::raise(orvo::err::PermissionDenied);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            orvo::raise(orvo::err::PathFileAccess);
        const auto n = f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        // QFile buffers, so a full disk may show only when close flushes; the error is therefore
        // checked after close.
        if (n != static_cast<qint64>(bytes.size()) || f.error() != QFileDevice::NoError)
            orvo::raise(orvo::err::DiskFull);
        return true;
    });
}

std::int32_t GetBinaryDataFromFile(const QString &path, ByteArray &bytes)
{
    return orvo::trappedWith(
        [&]() -> std::int32_t {
            if (path.isEmpty() || !isRegularFile(path))
                return orvo::err::PathNotFound;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                orvo::raise(orvo::err::PermissionDenied);
            const qint64 size = f.size();
            if (size <= 0)
                orvo::raise(orvo::err::SubscriptOutOfRange); // no array of length 0
            // Reading into a local array and swapping at the end leaves the caller's bytes
            // untouched on failure.
            ByteArray data(static_cast<size_t>(size));
            if (f.read(reinterpret_cast<char *>(data.data()), size) != size)
                orvo::raise(orvo::err::PathFileAccess);
            bytes.swap(data);
            return 0;
        },
        [&](const orvo::TrappedError &e) -> std::int32_t {
            orvo::detail::logTrapped("MFileUtilities", "GetBinaryDataFromFile", e);
            // 0 means success to the caller, so an error without a number must not return it.
            return e.number != 0 ? e.number : orvo::err::InternalError;
        });
}

} // namespace MFileUtilities
