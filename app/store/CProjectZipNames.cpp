// The names of the zip image, apart from the rest of the class: they need
// Qt's core alone, so the image's fuzz harness builds them on their own.
#include "app/store/CProjectZip.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace {
constexpr int kMaxStoredName = 1024;
constexpr int kMaxBareNameBytes = 255;
} // namespace

QString CProjectZip::StoredName(const QString &path)
{
    QString name = QDir::cleanPath(path);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

QString CProjectZip::BareProjectName(const QString &storedName)
{
    if (storedName.isEmpty() || storedName.size() > kMaxStoredName)
        return {};
    if (storedName.startsWith(QLatin1Char('/')) || storedName.startsWith(QLatin1Char('\\'))
        || (storedName.size() >= 2 && storedName[1] == QLatin1Char(':')))
        return {};
    for (const QChar c : storedName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return {};
    const QStringList parts = storedName.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return {};
    const QString bare = parts.last();
    if (bare.isEmpty() || bare == QLatin1String(".") || bare.toUtf8().size() > kMaxBareNameBytes
        || !bare.endsWith(QLatin1String(".pjd"), Qt::CaseInsensitive) || bare.size() <= 4)
        return {};
    return bare;
}
