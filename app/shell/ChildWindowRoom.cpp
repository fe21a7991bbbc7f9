#include "app/shell/ChildWindowRoom.h"

#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>

namespace orvo::shell {

void MakeRoomFor(QMdiSubWindow *sub)
{
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    QWidget *main = area ? area->window() : nullptr;
    if (!main || main->isMaximized() || main->isFullScreen())
        return;
    // A main window that is not shown yet (a project named on the command
    // line) has not laid out its document area.
    if (QLayout *frame = main->layout())
        frame->activate();
    const QRect place = sub->geometry();
    const QSize short_(std::max(0, place.right() + 1 + place.left() - area->width()),
                       std::max(0, place.bottom() + 1 + place.top() - area->height()));
    if (short_.isNull())
        return;
    QSize grown = main->size() + short_;
    if (const QScreen *screen = main->screen())
        grown = grown.boundedTo(screen->availableGeometry().size());
    if (grown != main->size())
        main->resize(grown.expandedTo(main->size()));
}

} // namespace orvo::shell
