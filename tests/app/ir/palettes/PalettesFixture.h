/*
 * Redirects process-wide state for the length of a test: the home variable, the data paths, the
 * settings file and the error handler's clock. PalettesTest sets these up and offers file, log and
 * prompt readers; ListWindowTest builds on it by catching list showings in a field and writing zip
 * archives as input. A derived fixture calls the base SetUp first and the base TearDown last, so
 * its own hooks live inside the redirected folders.
 */
#pragma once
// Every test gets its own application folder with the data folders, its
// own settings file and error log, and a script that answers every dialog.
#include "TempDir.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/modVarnet.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>
#include <zip.h>

#include "app/ir/palettes/modVarnetLists.h"

// Readable failures.
#include "PrintQString.h"
// Stands in the global namespace so that GoogleTest finds it by argument lookup. A list of a and b
// prints as {a|b}.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join("|").toStdString() << '}'; }

class PalettesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = qgetenv("ORVO_HOME");
        ::setenv("ORVO_HOME", home.file("home").c_str(), 1);
        const QString root = homeDir();
        // mkpath also creates missing parents, so the root folder itself need not exist yet.
        for (const char *sub : {"Varnet", "Pallets", "Ccf", "Icons"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        ShellValues::FillPaths(root, root);
        modVarnet::SetSettingsFile(root + QStringLiteral("/settings.ini"));
        // The log file's name depends on the day, so the clock is frozen. logText() asks for the
        // same day, and the two must be changed together.
        MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); });
    }
    void TearDown() override
    {
        MErrorHandler::SetClock({});
        modVarnet::SetSettingsFile({});
        // An unset variable and an empty one both read as empty here, so either ends up unset.
        if (saved_.isEmpty())
            ::unsetenv("ORVO_HOME");
        else
            ::setenv("ORVO_HOME", saved_.constData(), 1);
    }

    QString homeDir() const { return QString::fromStdString(home.file("home")); }
    QString varnet(const QString &name) const { return ShellValues::VarnetPath + QLatin1Char('/') + name; }
    QString pallets(const QString &name) const { return ShellValues::PalettesPath + QLatin1Char('/') + name; }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, just like one with no content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray logText() const
    {
        return readFile(MErrorHandler::LogFilePath(homeDir(), QDate(2026, 3, 14)));
    }
    // The prompts of the message boxes shown so far.
    QStringList prompts() const
    {
        QStringList p;
        for (const auto &m : dialogs.messages)
            p << m.prompt;
        return p;
    }

    QByteArray saved_;
    TempDir home;
    orvo::ui::ScriptedDialogs dialogs;
};

// The list helpers with what they would show in the palette list window.
class ListWindowTest : public PalettesTest {
protected:
    void SetUp() override
    {
        PalettesTest::SetUp();
        // Each showing replaces the one before. shown stays without a value until the first.
        modVarnet::SetListWindow([this](const modVarnet::ListShowing &l) { shown = l; });
        // These are globals and would otherwise carry an earlier test's choice into this one.
        modVarnet::g_Brand.clear();
        modVarnet::g_Component.clear();
        modVarnet::g_CcfFolderName.clear();
    }
    void TearDown() override
    {
        modVarnet::SetListWindow({});
        PalettesTest::TearDown();
    }
    // A zip archive of name and content pairs.
    static void makeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &entries)
    {
        int err = 0;
        zip_t *z = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        for (const auto &[name, content] : entries) {
            // The last argument of zip_source_buffer hands the copy to libzip, which releases it
            // with free(), so it must come from malloc. libzip reads it as late as zip_close,
            // after the loop's own data is out of reach. The extra byte keeps an empty entry from
            // asking for zero bytes.
            auto *copy = static_cast<char *>(malloc(static_cast<size_t>(content.size()) + 1));
            memcpy(copy, content.constData(), static_cast<size_t>(content.size()));
            zip_source_t *src = zip_source_buffer(z, copy, static_cast<zip_uint64_t>(content.size()), 1);
            // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry.
            ASSERT_GE(zip_file_add(z, name.constData(), src, ZIP_FL_OVERWRITE), 0);
        }
        // The archive is written to disk here, so the result has to be checked.
        ASSERT_EQ(zip_close(z), 0);
    }

    std::optional<modVarnet::ListShowing> shown;
};
