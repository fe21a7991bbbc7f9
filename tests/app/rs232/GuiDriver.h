#pragma once
// Driving widgets as a user would, without a screen: mouse presses, moves
// and releases at a point, clicks on a tree's or list's row, keys typed.
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QWidget>

namespace gui {

inline void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget *w, QPoint at, Qt::MouseButton b = Qt::LeftButton) { mouse(w, QEvent::MouseButtonPress, at, b, b); }
inline void release(QWidget *w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    mouse(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}
inline void moveHeld(QWidget *w, QPoint at) { mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
inline void click(QWidget *w, QPoint at, Qt::MouseButton b = Qt::LeftButton)
{
    press(w, at, b);
    release(w, at, b);
}

// The centre of a row of a view, in its viewport.
inline QPoint rowPoint(QAbstractItemView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}
inline void clickRow(QAbstractItemView *view, int row, Qt::MouseButton b = Qt::LeftButton)
{
    click(view->viewport(), rowPoint(view, row), b);
}

inline void key(QWidget *w, int key, const QString &text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}
// Types the text one character at a time.
inline void type(QWidget *w, const QString &text)
{
    for (QChar c : text)
        key(w, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
}

inline QStringList treeTexts(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

} // namespace gui

#include <QComboBox>

namespace gui {

// Walks a drop-down list with the arrow keys to the entry of that text.
inline void pick(QComboBox *list, const QString &text)
{
    const int target = list->findText(text);
    for (int guard = 0; guard < 64 && list->currentIndex() != target; ++guard)
        key(list, list->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

} // namespace gui

#include "app/foundation/CMenuPopup.h"

#include <QMenu>

#include <functional>

namespace gui {

// The next popup menus answer with the item whose text begins with caption
// (none: dismissed); offered collects the texts of the visible top items.
inline void answerMenu(const QString &caption, QStringList *offered = nullptr)
{
    CMenuPopup::SetMenuRunner([caption, offered](QMenu &menu, const QPoint &) -> QAction * {
        QAction *found = nullptr;
        std::function<void(QMenu &)> walk = [&](QMenu &m) {
            for (QAction *a : m.actions()) {
                if (a->menu())
                    walk(*a->menu());
                if (&m == &menu && offered && a->isVisible() && !a->isSeparator())
                    *offered << a->text();
                if (!found && !caption.isEmpty() && a->text().startsWith(caption))
                    found = a;
            }
        };
        walk(menu);
        return found;
    });
}

} // namespace gui
