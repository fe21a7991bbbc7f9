/*
 * Keeps at most one status window, held in a static guarded pointer, and centres it in the main
 * window while a project operation runs. ShowForm builds or reuses the frame, then show sets the
 * wait pointer, text and position. Unload destroys the frame and brings back the arrow.
 */
#include "app/store/windows/FLunetSplash.h"

#include <QCloseEvent>
#include <QLabel>

#include "app/store/windows/StatusWindowSupport.h"

using namespace orvo::store;

QPointer<FLunetSplash> FLunetSplash::s_Form;

FLunetSplash::FLunetSplash(QWidget *mainWindow) : QFrame(mainWindow)
{
    SetUpStatusFrame(this, "FLunetSplash", kWidthTwips, kHeightTwips, palette().color(QPalette::Window));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(SansSerifFont(12, true));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setAttribute(Qt::WA_TranslucentBackground);
    lblStatus->setForegroundRole(QPalette::WindowText);
}

QString FLunetSplash::StatusText(int message)
{
    switch (message) {
    case 0:
        return QStringLiteral("Please Wait while Tovrin creates new Project.");
    case 1:
        return QStringLiteral("Please Wait while Tovrin Retrieves Project.");
    default:
        return QStringLiteral("Please Wait while Tovrin Closes Project.");
    }
}

FLunetSplash *FLunetSplash::Instance() { return s_Form.data(); }

void FLunetSplash::ShowForm(QWidget *mainWindow, int message)
{
    // A failing step is skipped; the window is only a status.
    try {
        // A frame made for another parent is replaced, since a child widget appears only inside
        // its own parent. QPointer turns null if that parent has already destroyed the frame.
        if (!s_Form || s_Form->parentWidget() != mainWindow) {
            delete s_Form.data();
            s_Form = new FLunetSplash(mainWindow);
        }
        s_Form->show(message);
    } catch (...) {
    }
}

void FLunetSplash::show(int message)
{
    SetScreenPointer(Qt::WaitCursor);
    lblStatus->setText(StatusText(message));
    // Sizing to the new text comes first because the centring below uses the label's width.
    lblStatus->adjustSize();
    lblStatus->repaint();
    lblStatus->move((width() - lblStatus->width()) / 2, Px(10));
    SetScreenPointer(Qt::WaitCursor);
    if (QWidget *main = parentWidget())
        move((main->width() - width()) / 2, (main->height() - height()) / 2);
    QFrame::show();
    raise();
    // Paints at once instead of waiting for the event loop, which a long operation may hold up.
    repaint();
}

void FLunetSplash::Unload()
{
    // With no window loaded this deletes null, which does nothing.
    delete s_Form.data();
    SetScreenPointer(Qt::ArrowCursor);
}

void FLunetSplash::closeEvent(QCloseEvent *event)
{
    // Only the operation that showed it takes it away.
    event->ignore();
}
