#include "app/store/CZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

QString zipErrorText(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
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
    zip_source_t *src = zip_source_file(z.get(), QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!src) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    const zip_int64_t at = zip_file_add(z.get(), storedName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (at < 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        zip_source_free(src);
        return false;
    }
    if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level < 0 ? 0 : level > 9 ? 9 : level))
        != 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    if (zip_close(z.get()) != 0) {
        error = QString::fromLocal8Bit(zip_strerror(z.get()));
        return false;
    }
    (void)z.release(); // zip_close freed it
    return true;
}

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
    zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!f) {
        error = QString::fromLocal8Bit(zip_strerror(z));
        return false;
    }
    QSaveFile out(destPath);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        zip_fclose(f);
        error = out.errorString();
        return false;
    }
    char buf[65536];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            error = QString::fromLocal8Bit(zip_file_strerror(f));
            zip_fclose(f);
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<zip_uint64_t>(got);
        if (total > st.size || out.write(buf, got) != got) {
            error = total > st.size ? QStringLiteral("The archived file is longer than recorded") : out.errorString();
            zip_fclose(f);
            out.cancelWriting();
            return false;
        }
    }
    const int closed = zip_fclose(f);
    if (closed != 0 || total != st.size) {
        error = closed != 0 ? zipErrorText(closed) : QStringLiteral("The archived file is shorter than recorded");
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}
} // namespace
