#pragma once
// A test without a project: the application folder, and so the error log,
// in a fresh folder of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

#include "TempDir.h"

namespace listtest {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("ORVO_HOME", dir.file("home").c_str(), 1);
        QDir().mkpath(QString::fromStdString(dir.file("home")));
    }
    void TearDown() override { ::unsetenv("ORVO_HOME"); }

    QString log() const
    {
        QString all;
        const QDir home(QString::fromStdString(dir.file("home")));
        for (const QString &f : home.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(home.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromLatin1(file.readAll());
        }
        return all;
    }

    TempDir dir;
};

} // namespace listtest
