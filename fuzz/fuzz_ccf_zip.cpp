// CCF zips are mailed and downloaded: any bytes as an archive must be
// refused or expanded in one open into the target folder alone, as the
// CCF import does it (the ".ccf" and ".txt" entries under their bare
// names), within the caps on the entries written and their total size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "app/store/CZipArchive.h"

namespace {
// As the import caps a CCF zip, scaled down so that each run stays short.
constexpr CZipArchive::Limits kLimits{1LL * 1024 * 1024, 2LL * 1024 * 1024, 1000};

QString scratch()
{
    static const QString dir = [] {
        std::string tmpl = QDir::tempPath().toStdString() + "/fuzz-ccf-zip-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        static std::string made = tmpl;
        std::atexit([] { QDir(QString::fromStdString(made)).removeRecursively(); });
        return QString::fromStdString(tmpl);
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString archive = scratch() + QStringLiteral("/in.zip");
    const QString target = scratch() + QStringLiteral("/out");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    }
    QSet<QString> written;
    QString error;
    int listings = 0;
    const bool done = CZipArchive::ExtractEntries(
        archive, kLimits,
        [&](const QStringList &) {
            ++listings;
            return true;
        },
        [&](const QString &name) {
            const QString bare = CZipArchive::EntryFileName(name);
            if (bare.isEmpty() || written.contains(bare) ||
                !(bare.endsWith(QLatin1String(".ccf"), Qt::CaseInsensitive) ||
                  bare.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)))
                return QString();
            written.insert(bare);
            return QDir(target).filePath(bare);
        },
        error);
    if (listings > 1 || (!done && error.isEmpty()))
        std::abort();
    // Nothing beside the archive and the target folder, nothing but plain
    // files inside it, none beyond the caps.
    if (QDir(scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 2)
        std::abort();
    qint64 total = 0;
    const QFileInfoList files = QDir(target).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (!file.isFile() || file.size() > kLimits.entryBytes || !written.contains(file.fileName()))
            std::abort();
        total += file.size();
    }
    if (total > kLimits.totalBytes || files.size() > kLimits.entries)
        std::abort();
    return 0;
}
