/*
 * Works out which folders hold the program's own files, the user's data and the temporary files.
 * applicationFolder tries the override, the executable's folder and the installed share folder in
 * turn and ends at userDataFolder. sessionFolder prefers the runtime folder and falls back to
 * privateTempFolder; both accept only a real directory that the effective user owns and that is
 * closed to everyone else. This code remembers nothing between calls except one fallback temporary
 * folder, so a changed environment variable counts from the next call.
 */
#include "platform/ui/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo::platform {

namespace {

QString clean(const QString &path) { return QDir::cleanPath(QDir(path).absolutePath()); }

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// Makes path a private folder if it is missing; true when it is one of ours.
bool makePrivate(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    // A name that already exists is not a failure yet; the checks below decide whether it can be
    // used.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails S_ISDIR even when it points to a
    // folder of this user.
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // A folder of ours with mode 0755, for example, is tightened to 0700 rather than refused.
    if ((st.st_mode & 077) != 0 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString applicationFolder()
{
    if (!qgetenv("ORVO_HOME").isEmpty())
        return userDataFolder();
    // applicationDirPath needs the application object; before that exists only the user's data
    // folder can be answered.
    if (QCoreApplication::instance()) {
        const QString exe = QCoreApplication::applicationDirPath();
        if (!exe.isEmpty() && QFileInfo(exe + QStringLiteral("/Icons")).isDir())
            return clean(exe);
        const QString share = installedShareFolder(exe);
        if (!exe.isEmpty() && QFileInfo(share + QStringLiteral("/Icons")).isDir())
            return share;
    }
    return userDataFolder();
}

QString userDataFolder()
{
    const QByteArray home = qgetenv("ORVO_HOME");
    if (!home.isEmpty())
        return ensured(clean(QFile::decodeName(home)));
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return ensured(clean(data + QStringLiteral("/Tolvane Corporation/Tovrin Pelvan Orvo450")));
}

QString installedShareFolder(const QString &exeFolder)
{
    return QDir::cleanPath(exeFolder + QStringLiteral("/../share/tovrin-orvo"));
}

bool isInstalledShareFolder(const QString &path)
{
    if (!QCoreApplication::instance() || path.isEmpty())
        return false;
    const QString share = installedShareFolder(QCoreApplication::applicationDirPath());
    if (QDir::cleanPath(path) == share)
        return true;
    // Resolving links lets two spellings of one folder match. canonicalFilePath is empty for a
    // path that does not exist, so two missing folders never count as equal.
    const QString a = QFileInfo(path).canonicalFilePath(), b = QFileInfo(share).canonicalFilePath();
    return !a.isEmpty() && a == b;
}

bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    return ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

QString privateTempFolder()
{
    const QString base = clean(QDir::tempPath());
    const QString uid = QString::number(::geteuid());
    const QString fixed = base + QStringLiteral("/orvo-") + uid;
    if (makePrivate(fixed))
        return fixed;
    // Somebody else holds the name: one unique folder for the rest of the run
    // (kept per base so a changed TMPDIR is honoured).
    static QString fallbackBase;
    static QString fallback;
    // Tested again on each call: if the folder was removed or opened to others since, a new one is
    // made.
    if (fallbackBase == base && isPrivateFolder(fallback))
        return fallback;
    // mkdtemp writes the name it chose over the X's in this buffer, so the result is read back
    // from templ.
    QByteArray templ = QFile::encodeName(fixed + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(templ.data()))
        return {};
    fallbackBase = base;
    fallback = QFile::decodeName(templ);
    return fallback;
}

QString sessionFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return clean(runtime);
    return privateTempFolder();
}

} // namespace orvo::platform
