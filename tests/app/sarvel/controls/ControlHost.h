#pragma once
// A small host for the settings controls: it writes down every event a
// control raises, as "Name(arg, arg)", in the order raised, and presses
// the mouse on a child as the user would.
#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <sstream>
#include <string>

#include "tests/app/model/LogFixture.h"

namespace controltest {

inline QString arg(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
template <typename T>
QString arg(T v)
{
    return QString::number(static_cast<long long>(v));
}
inline QString arg(const QString &v) { return QLatin1Char('"') + v + QLatin1Char('"'); }

class EventLog {
public:
    // A handler that records the event under name.
    template <typename... A>
    auto record(const char *name)
    {
        return [this, name](A... a) {
            QStringList parts;
            (parts.append(arg(a)), ...);
            events.append(QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) +
                          QLatin1Char(')'));
        };
    }
    QStringList take()
    {
        QStringList out = events;
        events.clear();
        return out;
    }
    QStringList events;
};

class ControlTest : public listtest::LogTest {
protected:
    // A press and a release of the button at the widget's middle.
    static void click(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF at = QRectF(w->rect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
    // The procedures logged, in order.
    QStringList loggedProcedures() const
    {
        QStringList out;
        for (const QString &line : log().split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("Proc: ")))
                out.append(line.trimmed().mid(6));
        return out;
    }
    EventLog host;
};

} // namespace controltest

inline std::ostream &operator<<(std::ostream &os, const QStringList &l)
{
    return os << '[' << l.join(QStringLiteral("; ")).toStdString() << ']';
}
