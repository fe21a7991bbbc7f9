/*
 * Points ORVO_HOME at a temporary folder before a test and freezes the error handler's clock, so
 * the path of the log file is known in advance. logged() depends on both: it builds the path from
 * that folder and the frozen day, then parses the file into LogEntry values. A derived fixture
 * that overrides SetUp has to call this one first. The input helpers use sendEvent, which runs the
 * widget's handlers before it returns, so a test can check the outcome on the next line.
 */
#pragma once
// Each test gets its own application folder, so the error log it reads is
// its own; and helpers that press keys and the mouse on a widget.
#include "TempDir.h"
#include "app/foundation/MErrorHandler.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace widgettest {

// One entry of the error log: module, procedure and error number.
struct LogEntry {
    QString module;
    QString procedure;
    int number = 0;
    bool operator==(const LogEntry &) const = default;
};

// GoogleTest prints values with this operator when a comparison fails; it finds it because it
// stands in the namespace of LogEntry.
inline std::ostream &operator<<(std::ostream &os, const LogEntry &e)
{
    return os << e.module.toStdString() << " | " << e.procedure.toStdString() << " | " << e.number;
}

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = qgetenv("ORVO_HOME");
        ::setenv("ORVO_HOME", home.path().c_str(), 1);
        MErrorHandler::SetClock([] { return QDateTime(QDate(2026, 5, 2), QTime(10, 0, 0)); });
    }
    void TearDown() override
    {
        MErrorHandler::SetClock({});
        // An empty value and an unset variable look the same in saved_, so both end up unset.
        if (saved_.isEmpty())
            ::unsetenv("ORVO_HOME");
        else
            ::setenv("ORVO_HOME", saved_.constData(), 1);
    }

    // A log file that cannot be opened gives an empty list, which the tests read as "nothing was
    // logged".
    std::vector<LogEntry> logged() const
    {
        QFile f(MErrorHandler::LogFilePath(QString::fromStdString(home.path().string()), QDate(2026, 5, 2)));
        std::vector<LogEntry> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        LogEntry e;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QString l = QString::fromLatin1(line).trimmed();
            if (l.startsWith("Module: "))
                e.module = l.mid(8);
            else if (l.startsWith("Proc: "))
                e.procedure = l.mid(6);
            else if (l.startsWith("Error No: ")) {
                e.number = l.mid(10).toInt();
                // The error number closes an entry, so it must follow the module and procedure
                // lines. The entry is reused, not reset: a block without one of those lines would
                // carry the previous block's value.
                out.push_back(e);
            }
        }
        return out;
    }

    static void press(QWidget *w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), button, button, mods);
        QApplication::sendEvent(w, &e);
    }
    static void release(QWidget *w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), button, Qt::NoButton, mods);
        QApplication::sendEvent(w, &e);
    }
    // A move has no button of its own; the ones held down go in separately.
    static void move(QWidget *w, QPoint at, Qt::MouseButtons held = Qt::NoButton,
                     Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, held, mods);
        QApplication::sendEvent(w, &e);
    }
    static void key(QWidget *w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, qtKey, mods);
        QApplication::sendEvent(w, &e);
    }
    static void focus(QWidget *w, bool in)
    {
        QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &e);
    }

    TempDir home;
    QByteArray saved_;
};

} // namespace widgettest
