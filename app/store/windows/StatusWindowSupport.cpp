/*
 * Gives status windows their frame, font, pixel sizes and pointer, and switches the program's
 * windows on or off. The pointer's state lives in QApplication's override cursor, not here. The
 * one thing stored is the hook that SetEnableGUI installs and EnableGUI tries first.
 */
#include "app/store/windows/StatusWindowSupport.h"

#include <QApplication>
#include <QCursor>

#include "platform/ui/Screen.h"

namespace orvo::store {

namespace {
std::function<void(bool)> &enableHook()
{
    static std::function<void(bool)> f;
    return f;
}
} // namespace

Qt::CursorShape ScreenPointer()
{
    const QCursor *c = QApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

void SetScreenPointer(Qt::CursorShape shape)
{
    // The arrow stands for no override at all. Qt stacks override cursors, so after two pushes
    // elsewhere both must be popped here.
    if (shape == Qt::ArrowCursor) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // Changing the top entry keeps repeated calls from deepening the stack.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(shape));
    else
        QApplication::setOverrideCursor(QCursor(shape));
}

QFont SansSerifFont(double points, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void SetUpStatusFrame(QFrame *frame, const char *name, std::int32_t widthTwips, std::int32_t heightTwips,
                      const QColor &background)
{
    frame->setObjectName(QLatin1String(name));
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, background);
    frame->setPalette(p);
    // A child widget does not paint its Window colour unless this is set.
    frame->setAutoFillBackground(true);
    frame->setFixedSize(Px(widthTwips), Px(heightTwips));
}

int Px(std::int32_t twips) { return orvo::platform::twipsToPixels(twips); }

void SetEnableGUI(std::function<void(bool)> enableGUI) { enableHook() = std::move(enableGUI); }

void EnableGUI(bool enabled)
{
    // An installed hook takes over completely, including the pointer change below.
    if (enableHook()) {
        enableHook()(enabled);
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        w->setEnabled(enabled);
    SetScreenPointer(enabled ? Qt::ArrowCursor : Qt::WaitCursor);
}

} // namespace orvo::store
