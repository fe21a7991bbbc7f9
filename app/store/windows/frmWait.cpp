/*
 * Shows one wait window over the main window while the program's windows are disabled, and removes
 * it again. ShowForm and HideForm work on a single shared instance held in s_Form, and each pairs
 * the window with a matching EnableGUI call. The instance is a child of the main window; the
 * QPointer turns null when it is deleted, whether by HideForm or along with its parent.
 */
#include "app/store/windows/frmWait.h"

#include <QCloseEvent>
#include <QLabel>

#include "app/foundation/ErrorTrap.h"
#include "app/store/windows/StatusWindowSupport.h"

using namespace orvo::store;

QPointer<frmWait> frmWait::s_Form;

frmWait::frmWait(QWidget *mainWindow) : QFrame(mainWindow)
{
    SetUpStatusFrame(this, "frmWait", kWidthTwips, kHeightTwips, Qt::white);
    // The window stays disabled with the main window it lies in, so that it
    // takes no input; it is still drawn in its enabled colours to be read.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Text, QPalette::Base})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    setPalette(p);
    lblWait = new QLabel(QStringLiteral("Please Wait..."), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setFont(SansSerifFont(13.5, true));
    lblWait->setAttribute(Qt::WA_TranslucentBackground);
    // Sized to its text first, since the centring below needs the final width and height.
    lblWait->adjustSize();
    lblWait->move((width() - lblWait->width()) / 2, (height() - lblWait->height()) / 2);
}

frmWait *frmWait::Instance() { return s_Form.data(); }

void frmWait::ShowForm(QWidget *mainWindow)
{
    orvo::trapped("TovrinPelvanLunet.frmWait", "TovrinPelvanLunet.frmWait.ShowForm", [mainWindow] {
        EnableGUI(false);
        // An instance under the same main window is reused, so two ShowForm calls still leave one
        // window and one HideForm removes it.
        if (!s_Form || s_Form->parentWidget() != mainWindow) {
            delete s_Form.data();
            s_Form = new frmWait(mainWindow);
        }
        if (QWidget *main = s_Form->parentWidget()) {
            const QRect client = main->contentsRect();
            s_Form->move((client.width() - s_Form->width()) / 2, (client.height() - s_Form->height()) / 2);
        }
        s_Form->show();
        s_Form->raise();
        // Paints at once instead of waiting for the event loop, which the caller's work may hold
        // up.
        s_Form->repaint();
    });
}

void frmWait::HideForm()
{
    orvo::trapped("TovrinPelvanLunet.frmWait", "TovrinPelvanLunet.frmWait.HideForm", [] {
        if (s_Form)
            s_Form->hide();
        // Deleting null is harmless, so HideForm without a window just enables the GUI.
        delete s_Form.data();
        EnableGUI(true);
    });
}

void frmWait::closeEvent(QCloseEvent *event) { event->ignore(); }
