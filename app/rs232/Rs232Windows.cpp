/*
 * Converts between the twips in which the library's windows are placed and Qt's pixels, and runs
 * its dialogs. placeInClient adds the origin of the main window's client area and
 * placeInClientTwips subtracts the same one, so a place read back can be used again, apart from
 * rounding to pixels. Without a main window both measure from the screen's origin.
 */
#include "app/rs232/Rs232Windows.h"

#include "app/shell/frmMain.h"
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace orvo::rs232 {

namespace {
ModalRunner &runner()
{
    static ModalRunner r;
    return r;
}
} // namespace

QRect twipsRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QSize mainClientTwips()
{
    using orvo::platform::pixelsToTwips;
    // The MDI client area counts first; the primary screen's free area stands in while there is no
    // main window or it has no client.
    QSize pixels;
    if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance(); main && main->ClientHandle())
        pixels = main->ClientHandle()->size();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        pixels = screen->availableGeometry().size();
    return QSize(pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height()));
}

namespace {
QPoint clientOrigin(const QWidget *window)
{
    orvo::shell::frmMain *main = orvo::shell::frmMain::Instance();
    // The main window can't be placed relative to its own client area, which moves with it, so it
    // gets the origin (0, 0).
    if (!main || main == window)
        return {};
    const QWidget *client = main->ClientHandle() ? static_cast<const QWidget *>(main->ClientHandle()) : main;
    return client->mapToGlobal(QPoint(0, 0));
}
} // namespace

void placeInClient(QWidget *window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    const QRect r = twipsRect(left, top, width, height);
    window->move(clientOrigin(window) + r.topLeft());
    // A size that comes out as zero or negative pixels is raised to 1.
    window->resize(std::max(1, r.width()), std::max(1, r.height()));
}

QRect placeInClientTwips(const QWidget *window)
{
    using orvo::platform::pixelsToTwips;
    const QPoint at = window->pos() - clientOrigin(window);
    return QRect(pixelsToTwips(at.x()), pixelsToTwips(at.y()), pixelsToTwips(window->width()),
                 pixelsToTwips(window->height()));
}

QWidget *mainWindow() { return orvo::shell::frmMain::Instance(); }

QIcon rs232Icon()
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter paint(&p);
    paint.setPen(QColor(0, 0, 160));
    paint.setBrush(QColor(200, 220, 255));
    paint.drawRoundedRect(1, 4, 14, 8, 2, 2);
    // Five dots, at x = 4, 6, 8, 10 and 12.
    for (int x = 4; x <= 12; x += 2)
        paint.drawPoint(x, 8);
    return QIcon(p);
}

void SetModalRunner(ModalRunner run) { runner() = std::move(run); }

void RunModal(QDialog &dialog)
{
    dialog.setModal(true);
    // An installed runner replaces exec() entirely, so it decides how the dialog ends; setting an
    // empty one brings exec() back.
    if (runner())
        runner()(dialog);
    else
        dialog.exec();
}

} // namespace orvo::rs232
