#pragma once
// Component files (".RSI" in Varnet) and palette files (".RSL" in
// RS232Pals): fixed 178-byte records, one per command, no header. Every read
// and write of them goes through here; no file stays open between calls.
#include "app/rs232/CRs232Component.h"

#include <QString>

#include <cstdint>

namespace orvo::rs232 {

class CRS232NamesAndUtils;

class CRSFileHandler {
public:
    explicit CRSFileHandler(const CRS232NamesAndUtils *names);

    // The component's file read, or made from the component kind's standard
    // command names when there is none yet.
    CRs232ComponentPtr CreateCompListFromRCI(const QString &brand, const QString &component);
    // The component file of the palette's brand and component read, or made
    // as a copy of the palette when there is none yet.
    CRs232ComponentPtr CreateRCIFromPal(const CRs232Component &palette);
    QString FixCmdName(const QString &name) const;
    std::int32_t MaxNameLen() const { return kMaxRs232NameLen; }
    // Clears a read-only attribute and deletes the file when there is one.
    // Always true; a failure is logged.
    bool DeleteFile(const QString &path);
    // A missing file reads as a component without commands. A file that is
    // not a regular one, is too large or is not of the record layout is
    // refused: nothing comes back (no component), the user is told why and
    // the file stays as it is. What a read passes over (a tail shorter than
    // a record, out-of-range data lengths, repeated names) is logged and
    // told to the user; the readable commands still come back.
    CRs232ComponentPtr ReadComponents(const QString &path);
    // Writes the component whole to its FileName. A command of more than
    // 100 bytes cannot be stored: the save is refused and the file left as it
    // was. The old file is replaced only once the new one is complete.
    bool SaveComponent(const CRs232Component &component);

    // The records of a component as SaveComponent writes them.
    static QByteArray ComponentRecords(const CRs232Component &component);

private:
    QString m_GetBCIFileName(const QString &brand, const QString &component);
    CRs232ComponentPtr m_CreateRCIFile(const QString &brand, const QString &component, const QString &path);

    const CRS232NamesAndUtils *m_Names;
};

// The lines of a text list (ReadRs232List); a missing list has none, one
// that cannot be read raises with its reason (path/file access error).
QStringList ReadRs232TextList(const QString &path);

} // namespace orvo::rs232
