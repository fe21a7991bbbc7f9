#pragma once
// The program's zip archives, on libzip: standard archives that the usual
// unzip tools open. Reading never follows a name from the archive: the
// caller names every file written.
#include <QString>
#include <QStringList>

#include <cstdint>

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
};
