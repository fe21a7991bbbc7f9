#pragma once
// Where a window stands against the main window, as a user sees it: at a
// place of the main window's client area (its frame's left and top given in
// twips from a corner of that area), or centred on the area or on the main
// window. Header-only, beside the layout check.
#include "tests/support/LayoutCheck.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orvo::test {

enum class WindowAnchor {
    ClientTopLeft,  // offset from the client area's top left corner
    ClientTopRight, // the window's right edge offset from the area's right edge
    ClientCentre,   // centred on the client area
    MainCentre,     // centred on the main window
};

namespace windowplace_detail {

// The client area on the screen: the viewport an MDI child stands in.
inline QRect clientOnScreen(const QWidget *client)
{
    const QWidget *area = client;
    if (auto *mdi = qobject_cast<const QMdiArea *>(client))
        area = mdi->viewport();
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

// The window's frame on the screen; an MDI child's frame is its sub-window.
inline QRect frameOnScreen(const QWidget *window)
{
    const QWidget *frame = window;
    if (!window->isWindow())
        if (auto *sub = qobject_cast<const QMdiSubWindow *>(window->parentWidget()))
            frame = sub;
    if (frame->isWindow())
        return QRect(frame->pos(), frame->frameGeometry().size());
    return QRect(frame->parentWidget()->mapToGlobal(frame->pos()), frame->size());
}

} // namespace windowplace_detail

// Problems of the window's place: empty when it stands where it should, to
// within `slack` pixels (rounding of twips and of halving).
inline std::vector<LayoutProblem> checkWindowPlace(const QWidget *window, const QWidget *mainWindow,
                                                   const QWidget *client, WindowAnchor anchor,
                                                   std::int32_t offsetLeftTwips = 0, std::int32_t offsetTopTwips = 0,
                                                   int slack = 1)
{
    using namespace windowplace_detail;
    std::vector<LayoutProblem> out;
    const QRect frame = frameOnScreen(window);
    const QRect area = clientOnScreen(client);
    const QRect whole = mainWindow->frameGeometry();
    const int dx = offsetLeftTwips / 15, dy = offsetTopTwips / 15;
    QPoint want;
    switch (anchor) {
    case WindowAnchor::ClientTopLeft:
        want = area.topLeft() + QPoint(dx, dy);
        break;
    case WindowAnchor::ClientTopRight:
        want = QPoint(area.x() + area.width() - frame.width() - dx, area.y() + dy);
        break;
    case WindowAnchor::ClientCentre:
        want = area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
        break;
    case WindowAnchor::MainCentre:
        want = whole.topLeft() + QPoint((whole.width() - frame.width()) / 2, (whole.height() - frame.height()) / 2);
        break;
    }
    // A centred window may be centred by its inside or by its frame.
    if (anchor == WindowAnchor::ClientCentre || anchor == WindowAnchor::MainCentre)
        slack += std::max(frame.width() - window->width(), frame.height() - window->height());
    if (std::abs(frame.x() - want.x()) > slack || std::abs(frame.y() - want.y()) > slack)
        out.push_back({QStringLiteral("misplaced"), layoutcheck_detail::nameOf(window), QString(),
                       QStringLiteral("at %1,%2 where it belongs at %3,%4 (client area %5)")
                           .arg(frame.x())
                           .arg(frame.y())
                           .arg(want.x())
                           .arg(want.y())
                           .arg(layoutcheck_detail::rectText(area))});
    return out;
}

} // namespace orvo::test
