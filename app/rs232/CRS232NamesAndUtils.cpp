/*
 * Works out the library's folders once, at construction, and turns free text into names fit for
 * comparing or for use in a file name. The folder members all derive from one root, and the
 * palette folder is created after they are set.
 */
#include "app/rs232/CRS232NamesAndUtils.h"

#include "app/rs232/Rs232Records.h"
#include "app/rs232/Rs232Steps.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/AppFolders.h"

#include <QDir>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.CRS232NamesAndUtils";

QString withSlash(QString path)
{
    // Folder names are appended directly to the result, so it must end in exactly one added slash
    // at most: "C:/Data" becomes "C:/Data/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

CRS232NamesAndUtils::CRS232NamesAndUtils()
{
    StepTrap run(kModule, "OrvoTovrin.CRS232NamesAndUtils.Class_Initialize");
    run.step([&] {
        // The data folders lie where start-up put them; before start-up (and
        // in tests) under the application folder.
        const QString root = ShellValues::DataPath.isEmpty() ? orvo::platform::applicationFolder() : ShellValues::DataPath;
        m_AppPath = withSlash(root);
        m_VarnetPath = m_AppPath + QStringLiteral("Varnet/");
        m_RS232PalPath = m_AppPath + QStringLiteral("RS232Pals/");
    });
    run.step([&] {
        // mkpath also succeeds when the folder already exists, so only a real failure raises.
        if (!QDir().mkpath(m_RS232PalPath))
            orvo::raise(orvo::err::PathFileAccess, QStringLiteral("The palette folder %1 cannot be made.").arg(m_RS232PalPath));
    });
}

QString CRS232NamesAndUtils::CleanName(const QString &name) { return name.trimmed().toUpper(); }

std::int16_t CRS232NamesAndUtils::CloseFile(std::int16_t) const { return 0; }

// The order matters: trimming comes before blanks turn into underscores, and shortening comes last
// so that it counts only what follows the slash. "Room/TV & Video" becomes "TV__VIDEO", and
// "TV__VIDE" when short. The result can be empty, as for "A/".
QString CRS232NamesAndUtils::CleanFileName(const QString &name, bool makeShort)
{
    QString text;
    StepTrap run(kModule, "OrvoTovrin.CRS232NamesAndUtils.CleanFileName");
    run.step([&] {
        // Control characters (NUL included) would cut or garble the name.
        text = CleanName(WithoutControls(name));
        text.replace(QLatin1Char(' '), QLatin1Char('_'));
        for (QChar c : {QChar('&'), QChar('*'), QChar(','), QChar(';'), QChar(64)})
            text.remove(c);
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            text = text.mid(slash + 1);
        if (makeShort && text.size() > 8)
            text = text.left(8);
    });
    return text;
}

} // namespace orvo::rs232
