#pragma once
// The RS-232 library's folders, file names, extensions and name cleaning.
// The paths are fixed when the object is made; each ends in "/" where a
// folder is meant.
#include <QString>

#include <cstdint>

namespace orvo::rs232 {

class CRS232NamesAndUtils {
public:
    // Takes the application folder now and makes the palette folder.
    CRS232NamesAndUtils();

    QString RS232PalPath() const { return m_RS232PalPath; }
    QString RS232PalFileExt() const { return QStringLiteral("RSL"); }
    // Trimmed and upper case.
    static QString CleanName(const QString &name);
    QString RSIFileExt() const { return QStringLiteral(".RSI"); }
    QString ComponentIdentifier() const { return QStringLiteral("COMPONENT="); }
    // Files are never kept open here; kept for callers that store the result.
    std::int16_t CloseFile(std::int16_t fileNumber) const;
    QString AppPath() const { return m_AppPath; }
    QString BrandsPath() const { return m_VarnetPath + QStringLiteral("brands.lst"); }
    QString ComponentsPath() const { return m_VarnetPath + QStringLiteral("cmpnnt.lst"); }
    QString TolvanePath() const { return m_VarnetPath + QStringLiteral("qorcomp.lst"); }
    QString VarnetPath() const { return m_VarnetPath; }
    // The name as a file-name part: cleaned, blanks as "_", without & * , ; @,
    // only what follows the last "/", and at most 8 characters when short.
    static QString CleanFileName(const QString &name, bool makeShort);

private:
    QString m_AppPath;
    QString m_VarnetPath;
    QString m_RS232PalPath;
};

} // namespace orvo::rs232
