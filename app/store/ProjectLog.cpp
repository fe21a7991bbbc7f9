/*
 * Names, finds and moves aside the log file beside a project, and words the messages about it.
 * KeepLogAside renames the log to the first free kept name, and KeptLogsOf looks for the same
 * names through keptName, so the two must keep the same range of numbers.
 */
#include "app/store/ProjectLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace orvo::store {

namespace {

bool there(const QByteArray &path)
{
    // lstat does not follow links, so a dangling symbolic link counts as present. So does a path
    // that fails with an error other than ENOENT, such as a denied directory.
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

QString keptName(const QString &log, int n)
{
    return log + QStringLiteral(".kept") + (n > 1 ? QString::number(n) : QString());
}

} // namespace

QString LogOf(const QString &project) { return project + QStringLiteral("-qfw"); }

QStringList KeptLogsOf(const QString &project)
{
    QStringList kept;
    const QString log = LogOf(project);
    // A missing number does not end the search, as an earlier kept log may have been removed by
    // hand.
    for (int n = 1; n <= 99; ++n)
        if (there(QFile::encodeName(keptName(log, n))))
            kept << keptName(log, n);
    return kept;
}

bool KeepLogAside(const QString &project, QString *keptAs)
{
    if (keptAs)
        keptAs->clear();
    const QString log = LogOf(project);
    const QByteArray from = QFile::encodeName(log);
    if (!there(from))
        return true;
    for (int n = 1; n <= 99; ++n) {
        const QString to = keptName(log, n);
        // never over a file already kept
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(), RENAME_NOREPLACE) ==
            0) {
            if (keptAs)
                *keptAs = to;
            return true;
        }
        // Only a taken name is worth another number; other errors would come back for the next
        // name too.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

QString KeptLogText(const QString &project, const QString &keptAs)
{
    return QStringLiteral("The file \"%1\" beside the project was not written for it and was not used; it is kept as "
                          "\"%2\", and the project opened as it was last stored.")
        .arg(QFileInfo(LogOf(project)).fileName(), QFileInfo(keptAs).fileName());
}

QString StuckLogText(const QString &project)
{
    return QStringLiteral("The file \"%1\" beside the project is not its log and cannot be moved aside. Move or rename "
                          "it, then open the project again.")
        .arg(QDir::toNativeSeparators(LogOf(project)));
}

bool LogIsNoFile(const QString &project)
{
    struct stat st{};
    // A symbolic link counts as no file even when it leads to a regular one; a missing log gives
    // false.
    return ::lstat(QFile::encodeName(LogOf(project)).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace orvo::store
