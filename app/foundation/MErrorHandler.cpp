/*
 * Appends one entry per error to a log file named after the day, and lets the caller go on
 * whatever fails. logTrapped passes a trapped error to LogError, which reads the clock, builds the
 * path and the entry, and appends the bytes. The project name and the time can come from installed
 * hooks, and a hook that throws counts as absent. Nothing here runs inside orvo::trapped, because
 * a trap that caught a logging failure would call the writer again.
 */
#include "app/foundation/MErrorHandler.h"

#include "app/foundation/ErrorTrap.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/LocaleFormats.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

namespace MErrorHandler {

namespace {
// A static inside the function is built on first use, so a hook can be set, or an error logged,
// while other units' globals are still being constructed.
std::function<QString()> &dbNameHook()
{
    static std::function<QString()> hook;
    return hook;
}
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

QDateTime now()
{
    // A clock that throws must not cost the entry, so the system time is used instead.
    try {
        if (clock())
            return clock()();
    } catch (...) {
    }
    return QDateTime::currentDateTime();
}

QString dbName()
{
    try {
        if (dbNameHook())
            return dbNameHook()();
    } catch (...) {
    }
    return {};
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // Appending, creating, and sharing: others may read and write meanwhile.
    const QByteArray p = QFile::encodeName(path);
    // With O_APPEND each write lands at the current end of the file, so another writer's entries
    // are not overwritten. The mode counts only when the file is created.
    const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest. An error or a
        // count of 0 ends it, which can leave part of an entry in the file.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
    ::close(fd);
}
} // namespace

void SetDBNameHook(std::function<QString()> hook) { dbNameHook() = std::move(hook); }

QString OpenDBName() noexcept { return dbName(); }
void SetClock(std::function<QDateTime()> c) { clock() = std::move(c); }

QString LogFilePath(const QString &folder, QDate date)
{
    QString name = orvo::platform::longDateText(date);
    // A "/" in the date form would name a folder that does not exist.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + QStringLiteral(".log");
}

QByteArray FormatEntry(const QString &db, QTime time, const QString &module, const QString &procedure,
                       std::int32_t number, const QString &description, std::int32_t line)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    if (db.isEmpty())
        text += QStringLiteral("No project file Open") + crlf;
    else
        text += QStringLiteral("Project File: ") + db + crlf;
    text += orvo::platform::longTimeText(time) + crlf;
    text += QStringLiteral("Module: ") + module + crlf;
    text += QStringLiteral("Proc: ") + procedure + crlf;
    text += QStringLiteral("Error No: ") + QString::number(number) + crlf;
    text += QStringLiteral("Description: ") + description + crlf;
    text += QStringLiteral("Line No: ") + QString::number(line) + crlf;
    text += crlf;
    return orvo::platform::toCp1252(text);
}

void LogError(const QString &module, const QString &procedure, std::int32_t number, const QString &description,
              std::int32_t line) noexcept
{
    try {
        // The time is read once, so the date in the file name and the time in the entry belong to
        // the same moment, even around midnight.
        const QDateTime at = now();
        const QString path = LogFilePath(orvo::platform::applicationFolder(), at.date());
        writeAll(path, FormatEntry(dbName(), at.time(), module, procedure, number, description, line));
    } catch (...) {
        // The entry is lost; the caller goes on.
    }
}

void HandleApplicationError(const QString &module, const QString &procedure, const QVariantList &texts) noexcept
{
    try {
        QString description = QStringLiteral("App Generated Error\r\n");
        for (const QVariant &v : texts) {
            // A null value skips the check, since an empty QVariant cannot convert to a string but
            // still gives an empty text. Any other value without a text form stops the loop; the
            // texts gathered so far are dropped and the type mismatch is logged in their place.
            if (!v.isNull() && !v.canConvert<QString>())
                orvo::raise(orvo::err::TypeMismatch);
            description += v.toString() + QStringLiteral("\r\n");
        }
        LogError(module, procedure, 0, description, 0);
    } catch (...) {
        // No trap supplies a line here, so the fallback is 0; for the mismatch raised above, the
        // line of that raise is logged.
        const orvo::TrappedError e = orvo::currentError(0);
        LogError(QStringLiteral("MErrorHandler"), QStringLiteral("HandleApplicationError"), e.number, e.description,
                 e.line);
    }
}

} // namespace MErrorHandler

namespace orvo::detail {
// The traps' log entry lives with the log writer, which itself only raises.
void logTrapped(const char *module, const char *procedure, const TrappedError &e) noexcept
{
    // Converting the names can fail before LogError's own try block is entered, and an exception
    // leaving a noexcept function would end the program.
    try {
        MErrorHandler::LogError(QString::fromUtf8(module), QString::fromUtf8(procedure), e.number, e.description,
                                e.line);
    } catch (...) {
    }
}
} // namespace orvo::detail
