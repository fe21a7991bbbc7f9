/*
 * Packs one file into a new zip archive, and lists or extracts the entries of an existing one,
 * through libzip. Reading starts in openForReading, and both extraction calls end in extractOpen,
 * which checks the recorded size and streams the data into a ReplacingFile, so the destination
 * changes only once the entry is whole. A ZipPtr discards the archive on every way out except
 * after a successful zip_close. Failures return false with a text in error.
 */
#include "app/store/CZipArchive.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text is copied before zip_error_fini, which frees the string behind it.
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

struct Discard {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, Discard>;

ZipPtr openForReading(const QString &path, QString &error)
{
    // Opening a pipe or device named like an archive would wait for ever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = QStringLiteral("Not a regular file: ") + path;
        return nullptr;
    }
    int code = 0;
    // ZIP_CHECKCONS makes libzip refuse an inconsistent archive at once, before a name or size
    // from it is used.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z)
        error = zipErrorText(code);
    return ZipPtr(z);
}

// The stored names of the open archive in its order.
bool storedNames(zip_t *z, QStringList &names, QString &error)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) {
            error = QString::fromLocal8Bit(zip_strerror(z));
            return false;
        }
        // A name's position in the list is the entry's index in the archive; ExtractEntries relies
        // on this when it passes i to zip_stat_index.
        names << QString::fromUtf8(name);
    }
    return true;
}

} // namespace

bool CZipArchive::ZipFile(const QString &archivePath, const QString &sourcePath, const QString &storedName,
                          std::int32_t level, QString &error)
{
    int code = 0;
    ZipPtr z(zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        error = zipErrorText(code);
        return false;
    }
    // This only sets up the source: the contents are read in zip_close, so the file must stay in
    // place until then. A length of -1 means up to the end.
    zip_source_t *src = zip_source_file(z.get(), QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!src) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    const zip_int64_t at = zip_file_add(z.get(), storedName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (at < 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        // The archive owns the source only after a successful add; on failure it is freed here,
        // and after later errors it must not be.
        zip_source_free(src);
        return false;
    }
    // The level is clamped to 0 to 9: -3 becomes 0 and 12 becomes 9.
    if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level < 0 ? 0 : level > 9 ? 9 : level))
        != 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    // The archive is compressed and written here. If that fails, the handle stays alive and z
    // still has to discard it.
    if (zip_close(z.get()) != 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    (void)z.release(); // zip_close freed it
    return true;
}

// Takes what follows the last "/": "docs/a.txt" gives "a.txt", and a folder entry such as "docs/"
// gives nothing.
QString CZipArchive::EntryFileName(const QString &storedName)
{
    const QString bare = QFileInfo(storedName).fileName();
    if (bare.isEmpty() || bare == QLatin1String("..") || bare == QLatin1String("."))
        return {};
    return bare;
}

bool CZipArchive::ListEntries(const QString &archivePath, QStringList &names, QString &error)
{
    names.clear();
    ZipPtr z = openForReading(archivePath, error);
    return z && storedNames(z.get(), names, error);
}

namespace {
// Writes entry index of the open archive to destPath (see ExtractEntry).
bool extractOpen(zip_t *z, std::int32_t index, const QString &destPath, std::int64_t maxBytes, QString &error);
} // namespace

bool CZipArchive::ExtractEntry(const QString &archivePath, std::int32_t index, const QString &destPath,
                               std::int64_t maxBytes, QString &error)
{
    ZipPtr z = openForReading(archivePath, error);
    if (!z)
        return false;
    return extractOpen(z.get(), index, destPath, maxBytes, error);
}

// One round picks entries and adds up sizes, a second one writes. The names callback sees the full
// list before the limits are checked; if it returns false, the call succeeds with nothing written.
// An empty path from destFor skips that entry.
bool CZipArchive::ExtractEntries(const QString &archivePath, const Limits &limits,
                                 const std::function<bool(const QStringList &)> &names,
                                 const std::function<QString(const QString &)> &destFor, QString &error)
{
    ZipPtr z = openForReading(archivePath, error);
    if (!z)
        return false;
    QStringList stored;
    if (!storedNames(z.get(), stored, error))
        return false;
    const qsizetype n = stored.size();
    if (!names(stored))
        return true;
    // Counts every entry of the archive, including those destFor would skip; a count equal to the
    // limit passes.
    if (n > limits.entries) {
        error = QStringLiteral("The archive holds %1 files, more than the %2 it may hold").arg(n).arg(limits.entries);
        return false;
    }
    // Every chosen entry and its size are known before the first write.
    std::vector<std::pair<std::int32_t, QString>> chosen;
    std::int64_t total = 0;
    for (std::int32_t i = 0; i < stored.size(); ++i) {
        const QString dest = destFor(stored[i]);
        if (dest.isEmpty())
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            error = QString::fromLocal8Bit(zip_strerror(z.get()));
            return false;
        }
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(limits.entryBytes)) {
            error = QStringLiteral("The archived file %1 is too large").arg(stored[i]);
            return false;
        }
        // With a total limit of 100, chosen entries of 60 and 50 bytes reach 110 at the second,
        // and nothing is written.
        total += static_cast<std::int64_t>(st.size);
        if (total > limits.totalBytes) {
            error = QStringLiteral("The archived files are too large together (more than %1 bytes)")
                        .arg(limits.totalBytes);
            return false;
        }
        chosen.emplace_back(i, dest);
    }
    for (const auto &[index, dest] : chosen)
        if (!extractOpen(z.get(), index, dest, limits.entryBytes, error))
            return false;
    return true;
}

namespace {

// An extracted file is written beside its destination and renamed onto its
// name once whole: a symbolic link at the name is replaced, never followed,
// so neither the file it points to nor a file where a dangling link points
// is written. A file the name held keeps its permissions.
class ReplacingFile {
public:
    // Call Open, then Write as often as needed, then Commit; destruction without a successful
    // Commit deletes the temporary file.
    explicit ReplacingFile(const QString &dest) : m_dest(QFile::encodeName(dest)) {}
    ~ReplacingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.isEmpty())
            ::unlink(m_temp.constData());
    }
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // A rename needs write permission on the folder, not on the file it replaces, so a read-only
    // file would be overwritten if access were not asked first.
    bool Open(QString &error)
    {
        const qsizetype slash = m_dest.lastIndexOf('/');
        // The temporary file shares the destination's folder because rename cannot cross file
        // systems: "/p/House.pjd" gets "/p/.orvo-XXXXXX", and mkostemp fills in the X's.
        QByteArray name = (slash < 0 ? QByteArray(".") : m_dest.left(slash + 1)) + ".orvo-XXXXXX";
        // Zeroed, so that when nothing exists at the name the mode is 0 and the destination is
        // treated as new.
        struct stat st{};
        if (::lstat(m_dest.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail(EISDIR, error);
        // A file the user may not change is left alone.
        if (S_ISREG(st.st_mode) && ::access(m_dest.constData(), W_OK) != 0)
            return fail(EACCES, error);
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return fail(errno, error);
        m_temp = name;
        mode_t mode = 0;
        if (S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        } else {
            // The mask can be read only by setting it, so it is put back at once. A mask of 022
            // gives 0666 & ~022 = 0644 in place of the 0600 mkostemp uses.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(m_fd, mode) != 0)
            return fail(errno, error);
        return true;
    }
    bool Write(const char *data, std::size_t size, QString &error)
    {
        // A call may take only part of the buffer, so data and size move on by what was taken. A
        // return of 0 sets no errno and is reported as EIO, which also ends the loop.
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : EIO, error);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    bool Commit(QString &error)
    {
        // The data must reach the disk before the name does; otherwise a crash after the rename
        // could leave a partial file at the destination.
        if (::fsync(m_fd) != 0)
            return fail(errno, error);
        const int fd = m_fd;
        // Given up before close, so the destructor does not close the descriptor again even when
        // close reports an error.
        m_fd = -1;
        if (::close(fd) != 0)
            return fail(errno, error);
        if (::rename(m_temp.constData(), m_dest.constData()) != 0)
            return fail(errno, error);
        // Emptied so the destructor has nothing left to unlink.
        m_temp.clear();
        return true;
    }

private:
    bool fail(int code, QString &error) const
    {
        error = QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(": ") + QFile::decodeName(m_dest);
        return false;
    }

    QByteArray m_dest;
    QByteArray m_temp;
    int m_fd = -1;
};

bool extractOpen(zip_t *z, std::int32_t index, const QString &destPath, std::int64_t maxBytes, QString &error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        error = QString::fromLocal8Bit(zip_strerror(z));
        return false;
    }
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > static_cast<zip_uint64_t>(maxBytes)) {
        error = QStringLiteral("The archived file is too large");
        return false;
    }
    // No destructor closes f: each return up to the zip_fclose after the loop has to do it, while
    // out cleans up after itself.
    zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        error = QString::fromLocal8Bit(zip_strerror(z));
        return false;
    }
    ReplacingFile out(destPath);
    if (!out.Open(error)) {
        zip_fclose(f);
        return false;
    }
    char buf[65536];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            error = QString::fromLocal8Bit(zip_file_strerror(f));
            zip_fclose(f);
            return false;
        }
        if (got == 0)
            break;
        // Tested before the write, so no more than the recorded size, already held to maxBytes,
        // reaches the temporary file.
        total += static_cast<zip_uint64_t>(got);
        if (total > st.size) {
            error = QStringLiteral("The archived file is longer than recorded");
            zip_fclose(f);
            return false;
        }
        if (!out.Write(buf, static_cast<std::size_t>(got), error)) {
            zip_fclose(f);
            return false;
        }
    }
    // Closing comes before Commit, so an error it reports, or a short entry (900 bytes read of
    // 1000 recorded), leaves the destination untouched.
    const int closed = zip_fclose(f);
    if (closed != 0 || total != st.size) {
        error = closed != 0 ? zipErrorText(closed) : QStringLiteral("The archived file is shorter than recorded");
        return false;
    }
    if (!out.Commit(error))
        return false;
    return true;
}
} // namespace
