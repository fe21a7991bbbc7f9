#include "app/shell/CZipControl.h"

#include <QDir>
#include <QFileInfo>

#include "app/store/CZipArchive.h"

namespace {
constexpr qint64 kMaxEntryBytes = 256LL * 1024 * 1024;
}

bool CZipControl::List(const QString &archivePath, QStringList &names, QString &error)
{
    names.clear();
    if (!CZipArchive::ListEntries(archivePath, names, error))
        return false;
    for (const QString &n : names)
        emit ListingFile(n);
    return true;
}

bool CZipControl::UnzipAll(const QString &archivePath, const QString &folder, QString &error)
{
    QStringList names;
    if (!CZipArchive::ListEntries(archivePath, names, error))
        return false;
    for (int i = 0; i < names.size(); ++i) {
        // Only the last part of a stored name: nothing lands outside folder.
        const QString bare = QFileInfo(names[i]).fileName();
        if (bare.isEmpty() || bare == QLatin1String("..") || bare == QLatin1String("."))
            continue;
        const QString dest = QDir(folder).filePath(bare);
        const bool exists = QFileInfo::exists(dest);
        bool excluded = exists;
        emit UnzipPreprocessingFile(bare, exists, excluded);
        if (excluded)
            continue;
        if (!CZipArchive::ExtractEntry(archivePath, i, dest, kMaxEntryBytes, error))
            return false;
    }
    return true;
}
