#pragma once
// The program's zip archives, on libzip: standard archives that the usual
// unzip tools open. Reading never follows a name from the archive: the
// caller names every file written.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CZipArchive {
public:
    // A new archive at archivePath (replacing the file) holding sourcePath
    // under storedName, deflated at the given level (0 to 9).
    static bool ZipFile(const QString &archivePath, const QString &sourcePath, const QString &storedName,
                        std::int32_t level, QString &error);
    // The stored names in the archive's order.
    static bool ListEntries(const QString &archivePath, QStringList &names, QString &error);
    // Writes entry index (from 0) to destPath, whole or not at all: the bytes
    // go to a temporary file beside it that replaces destPath once they are
    // complete and their checksum is right. An entry above maxBytes is refused.
    static bool ExtractEntry(const QString &archivePath, std::int32_t index, const QString &destPath,
                             std::int64_t maxBytes, QString &error);

    // The file name an entry is unpacked under: the last part of its stored
    // name, so that nothing lands outside the target folder; empty for an
    // entry that names no file ("", ".", "..", a folder).
    static QString EntryFileName(const QString &storedName);

    struct Limits {
        std::int64_t entryBytes = 0;  // one entry
        std::int64_t totalBytes = 0;  // the entries written, together
        std::int32_t entries = 0;     // entries the archive may hold
    };
    // One open of the archive for listing and unpacking. names sees every
    // stored name first and may decline (false: nothing is written, the
    // result is true); it is not called when the archive cannot be opened.
    // destFor gives each entry's file, or an empty text to leave it. An
    // archive of more entries than the limit, or chosen entries above their
    // caps, is refused before anything is written.
    static bool ExtractEntries(const QString &archivePath, const Limits &limits,
                               const std::function<bool(const QStringList &names)> &names,
                               const std::function<QString(const QString &name)> &destFor, QString &error);
};
