/*
 * Shared setup for the foundation tests. SetUp points the environment, the settings file, the
 * clock and the project hook at known values below a temporary folder; the test then runs, and
 * TearDown puts them back. The log readers work on the one file that belongs to the fixed date.
 */
#pragma once
// Every test gets its own application folder, temporary folder and settings
// file, so the cases of this program run side by side; and a script that
// answers every dialog.
#include "TempDir.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/modVarnet.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

class FoundationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the setenv calls, which overwrite both values.
        saved_ = {qgetenv("ORVO_HOME"), qgetenv("TMPDIR")};
        ::setenv("ORVO_HOME", home.file("home").c_str(), 1);
        ::setenv("TMPDIR", home.file("tmp").c_str(), 1);
        QDir().mkpath(QString::fromStdString(home.file("tmp")));
        modVarnet::SetSettingsFile(QString::fromStdString(home.file("settings.ini")));
        // logPath() uses the same date and the expected log entries the same time, so they must
        // change together.
        MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); });
        MErrorHandler::SetDBNameHook({});
    }
    void TearDown() override
    {
        MErrorHandler::SetClock({});
        MErrorHandler::SetDBNameHook({});
        modVarnet::SetSettingsFile({});
        restore("ORVO_HOME", saved_[0]);
        restore("TMPDIR", saved_[1]);
    }
    // qgetenv gives an empty value for a variable that was not set, so empty means unset it again.
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            ::unsetenv(name);
        else
            ::setenv(name, value.constData(), 1);
    }

    QString homeDir() const { return QString::fromStdString(home.file("home")); }
    QString logPath() const { return MErrorHandler::LogFilePath(homeDir(), QDate(2026, 3, 14)); }
    // A log that was not written reads as empty, which makes entries() and logged() give 0.
    QByteArray logText() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // How many entries name this procedure.
    int logged(const QString &procedure) const
    {
        // Matching the whole line keeps "Member" from also counting "Mod.Member".
        return static_cast<int>(logText().count(QByteArray("\r\nProc: ") + procedure.toLatin1() + "\r\n"));
    }
    int entries() const { return static_cast<int>(logText().count("\r\nLine No: ")); }

    // ORVO_HOME first, then TMPDIR; TearDown relies on this order.
    std::array<QByteArray, 2> saved_;
    TempDir home;
    orvo::ui::ScriptedDialogs dialogs;
};
