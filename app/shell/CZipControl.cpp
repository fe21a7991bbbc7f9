/*
 * Lists an archive or unpacks its entries into a single folder, announcing files by signal as it
 * goes. CZipArchive does the reading and writing; the callback given to it picks each entry's
 * destination, where an empty string means the entry is skipped.
 */
#include "app/shell/CZipControl.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "app/store/CZipArchive.h"

bool CZipControl::List(const QString &archivePath, QStringList &names, QString &error)
{
    names.clear();
    if (!CZipArchive::ListEntries(archivePath, names, error))
        return false;
    // Names are announced after the whole listing has succeeded, so a failed one sends no signal.
    for (const QString &n : names)
        emit ListingFile(n);
    return true;
}

bool CZipControl::UnzipAll(const QString &archivePath, const QString &folder, QString &error)
{
    return ListAndUnzip(archivePath, folder, [](const QStringList &) { return true; }, error);
}

bool CZipControl::ListAndUnzip(const QString &archivePath, const QString &folder,
                               const std::function<bool(const QStringList &)> &accept, QString &error)
{
    QSet<QString> written;
    return CZipArchive::ExtractEntries(
        archivePath, m_limits, accept,
        [&](const QString &name) {
            const QString bare = CZipArchive::EntryFileName(name);
            // Entries lose their folders, so names can collide; the first one given a destination
            // wins.
            if (bare.isEmpty() || written.contains(bare))
                return QString();
            const QString dest = QDir(folder).filePath(bare);
            // A link at the name, even one that points nowhere, is a file
            // the expansion would replace: asked about like any other.
            const QFileInfo info(dest);
            const bool exists = info.exists() || info.isSymLink();
            // An existing file is skipped unless a listener clears the flag during the emit.
            bool excluded = exists;
            emit UnzipPreprocessingFile(bare, exists, excluded);
            if (excluded)
                return QString();
            if (written.isEmpty())
                QDir().mkpath(folder);
            written.insert(bare);
            return dest;
        },
        error);
}
