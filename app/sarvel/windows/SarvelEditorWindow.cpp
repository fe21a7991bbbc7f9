/*
 * Takes a Sarvel editor window through its life in the main window's client area: placed in a
 * frame, loaded on first show, held in the top left corner and unloaded once. Both ways out,
 * HideBase and the close box, run Form_QueryUnload and then Form_Unload, but only the close box
 * has the environment close the project. m_Loaded and m_Unloaded guard the steps, and resizes are
 * acted on only between the two.
 */
#include "app/sarvel/windows/SarvelEditorWindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/ChildWindowRoom.h"
#include "app/shell/frmMain.h"

namespace orvo::sarvel {

SarvelEditorWindow::SarvelEditorWindow(Steps steps, QWidget *parent) : QWidget(parent), m_Steps(steps) {}

std::uint32_t SarvelEditorWindow::TextColour(const QWidget *button) { return editor::TextColour(button); }

void SarvelEditorWindow::HideBase()
{
    StepLog log = m_Steps("IBaseUnit_HideBase");
    log.step([&] { Form_QueryUnload(1); });
    log.step([&] { Form_Unload(); });
}

void SarvelEditorWindow::closeEvent(QCloseEvent *event)
{
    // The event is refused because Form_Unload takes the window out itself; accepting it would let
    // Qt carry out its own close as well. After the unload nothing more happens.
    event->ignore();
    if (m_Unloaded)
        return;
    StepLog log = m_Steps("Form_QueryUnload");
    log.step([&] { Form_QueryUnload(0); });
    log.step([&] { Form_Unload(); });
}

void SarvelEditorWindow::Form_QueryUnload(std::int32_t unloadMode)
{
    StepLog log = m_Steps("Form_QueryUnload");
    if (unloadMode != 1)
        log.step([&] { present(m_Environment)->ProjectCloseNotify(); });
}

void SarvelEditorWindow::Form_Unload()
{
    if (m_Unloaded)
        return;
    // Set before the objects go, so a call that comes back here during releaseObjects returns at
    // once and nothing is released twice.
    m_Unloaded = true;
    StepLog log = m_Steps("Form_Unload");
    releaseObjects(log);
    log.step([&] {
        hide();
        if (QMdiSubWindow *sub = m_SubWindow.data()) {
            // The window object lives on until the environment lets it go.
            setParent(nullptr);
            // Its frame goes now: a deferred delete waits for the event loop
            // of this call, so the empty frame would stay behind a dialog
            // that follows, and the next editor would be placed beside it.
            sub->hide();
            if (QMdiArea *area = sub->mdiArea())
                area->removeSubWindow(sub);
            sub->deleteLater();
        }
    });
}

void SarvelEditorWindow::placeInClientArea()
{
    shell::frmMain *main = shell::frmMain::Instance();
    if (!main || !main->ClientHandle())
        return;
    m_SubWindow = main->ClientHandle()->addSubWindow(
        this, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_SubWindow->setFixedSize(m_SubWindow->sizeHint());
    main->ClientHandle()->installEventFilter(this);
}

void SarvelEditorWindow::Form_Resize()
{
    StepLog log = m_Steps("Form_Resize");
    log.step([&] {
        if (QMdiSubWindow *sub = m_SubWindow.data()) {
            if (sub->pos() != QPoint(0, 0))
                sub->move(0, 0);
        }
    });
}

bool SarvelEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the client area, so that area's resizes arrive here. m_SubWindow turns
    // null when its frame is deleted, so it is checked before mdiArea is asked.
    if (event->type() == QEvent::Resize && m_SubWindow && watched == m_SubWindow->mdiArea() && m_Loaded && !m_Unloaded)
        Form_Resize();
    return QWidget::eventFilter(watched, event);
}

void SarvelEditorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_Loaded && !m_Unloaded)
        Form_Resize();
}

void SarvelEditorWindow::loadOnce()
{
    if (m_Loaded)
        return;
    // Set before Form_Load, so a nested call does not load again.
    m_Loaded = true;
    Form_Load();
}

void SarvelEditorWindow::showPlaced()
{
    if (m_SubWindow) {
        m_SubWindow->show();
        shell::MakeRoomFor(m_SubWindow);
    } else {
        show();
    }
}

} // namespace orvo::sarvel
