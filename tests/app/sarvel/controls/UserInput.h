#pragma once
// What a user does to a widget, delivered as the events the screen sends.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace sarveltest {

inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

inline void pressKey(QWidget *w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    QApplication::sendEvent(w, &press);
}

inline void mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, QPointF at = QPointF(3, 3))
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release.
inline void click(QWidget *w, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonPress, button);
    mouse(w, QEvent::MouseButtonRelease, button);
}

// The events of a double click: a click, then the second press as a double
// click and its release.
inline void doubleClick(QWidget *w)
{
    click(w);
    mouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton);
}

inline void hover(QWidget *w) { mouse(w, QEvent::MouseMove, Qt::NoButton); }

} // namespace sarveltest
