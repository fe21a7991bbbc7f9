#pragma once
// The daily error log: the one place where trapped errors end up. The writer
// never throws, never shows anything and never fails its caller.
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <functional>

namespace MErrorHandler {

// Appends one entry to "<application folder>/<long date>.log" (Windows-1252,
// CR LF): the project line ("Project File: <path>" or "No project file Open"),
// the long time, "Module: ", "Proc: ", "Error No: ", "Description: ",
// "Line No: " and an empty line. Every failure is swallowed.
void LogError(const QString &module, const QString &procedure, std::int32_t number, const QString &description,
              std::int32_t line) noexcept;

// Logs a condition the program found itself: number 0, line 0, the
// description "App Generated Error" CR LF and each text CR LF.
void HandleApplicationError(const QString &module, const QString &procedure, const QVariantList &texts) noexcept;

// The open project's database path for the project line; the project store
// installs it (MDBase.DBName). Without one, or when it fails, no project is
// open.
void SetDBNameHook(std::function<QString()> hook);
// What that hook gives now: the open project database's path, or empty.
QString OpenDBName() noexcept;

// The clock of the log (the date names the file, the time heads the entry);
// tests set their own, an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);

// "<folder>/<long date>.log", with no doubled "/" when folder ends in one.
QString LogFilePath(const QString &folder, QDate date);

// The bytes of one entry as LogError writes it.
QByteArray FormatEntry(const QString &dbName, QTime time, const QString &module, const QString &procedure,
                       std::int32_t number, const QString &description, std::int32_t line);

} // namespace MErrorHandler
