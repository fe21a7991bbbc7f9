/*
 * Gives each RS-232 test a temporary application folder and fresh library objects, with helpers to
 * build palette records and read files and the error log back. SetUp points ORVO_HOME at the
 * folder and clears the data path before InitObjects runs; TearDown frees the objects before it
 * puts both values back. A derived fixture therefore calls this SetUp first and this TearDown
 * last.
 */
#pragma once
// A fresh application folder per test with the RS-232 library's single
// objects made in it, and the error log read back.
#include "TempDir.h"

#include "app/foundation/MErrorHandler.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/shell/ShellValues.h"

#include <QByteArray>
#include <climits>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

class Rs232Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldHome = qgetenv("ORVO_HOME");
        qputenv("ORVO_HOME", QByteArray::fromStdString(dir.path().string()));
        m_OldData = ShellValues::DataPath;
        ShellValues::DataPath.clear();
        QDir().mkpath(home() + QStringLiteral("/Varnet"));
        MRs232ObjHandles::InitObjects();
    }
    void TearDown() override
    {
        MRs232ObjHandles::FreeObjects();
        ShellValues::DataPath = m_OldData;
        qputenv("ORVO_HOME", m_OldHome);
    }

    QString home() const { return QString::fromStdString(dir.path().string()); }
    QString varnet(const QString &name) const { return home() + QStringLiteral("/Varnet/") + name; }
    QString pals(const QString &name) const { return home() + QStringLiteral("/RS232Pals/") + name; }
    orvo::rs232::CRSFileHandler &files() { return *MRs232ObjHandles::RS232FileHandlerObj(); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Everything the error log holds today.
    QString log() const
    {
        return QString::fromLatin1(read(MErrorHandler::LogFilePath(home(), QDate::currentDate())));
    }
    int logEntries() const { return static_cast<int>(log().count(QStringLiteral("Module: "))); }

    TempDir dir;

private:
    QByteArray m_OldHome;
    QString m_OldData;
};

// One 178-byte record as the program writes it.
inline QByteArray rsRecord(const QByteArray &component, const QByteArray &brand, const QByteArray &name,
                           const QByteArray &data, int length = INT_MIN)
{
    // Data starts at byte 2, its length at 102, and the three names at 106, 126 and 146; unused
    // bytes stay zero.
    QByteArray r(178, '\0');
    r.replace(2, data.size(), data);
    // INT_MIN means "use the data's size", which leaves zero and other negative lengths free for
    // deliberately mismatched records.
    const int n = length == INT_MIN ? static_cast<int>(data.size()) : length;
    // The length is stored low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        r[102 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    // Names are padded with blanks or cut to exactly 20 bytes, so a long one cannot shift the
    // fields after it.
    r.replace(106, 20, component.leftJustified(20, ' ', true));
    r.replace(126, 20, brand.leftJustified(20, ' ', true));
    r.replace(146, 20, name.leftJustified(20, ' ', true));
    return r;
}

// The command names of a component in list order.
inline QStringList commandNames(const orvo::rs232::CRs232Component &c)
{
    QStringList out;
    for (const auto &cmd : c)
        out << cmd->CommandName();
    return out;
}
