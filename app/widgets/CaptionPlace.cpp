/*
 * Shifts a caption left by the amount its right edge plus a 60-twip gap passes the field's left
 * edge; both positions must be in the same parent's coordinates.
 */
#include "app/widgets/CaptionPlace.h"

#include <QWidget>

#include <algorithm>

#include "app/widgets/WidgetSupport.h"

namespace orvo::widgets {

void KeepCaptionBefore(QWidget *caption, const QWidget *field, int minLeft)
{
    const int over = caption->geometry().right() + 1 + Px(60) - field->x();
    if (over > 0)
        caption->move(std::max(minLeft, caption->x() - over), caption->y());
}

} // namespace orvo::widgets
