/*
 * Paints a borderless white window centred on the screen, with a title, a band and a line of text
 * inside a drawn frame. The constructor only fixes size and place; ShowNow makes the window
 * visible and forces the first painting, so the picture does not depend on a running event loop.
 */
#include "app/shell/frmSplash.h"

#include <QCoreApplication>
#include <QPainter>

#include "app/foundation/ErrorTrap.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::shell {

namespace {

using orvo::platform::twipsToPixels;
constexpr std::int32_t kWidth = 8225, kHeight = 5660;

} // namespace

// Not kept on top: a message of the start-up (a project on the command line
// that does not open) must show over it.
frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    orvo::trapped("OrvoTovrin.frmSplash", "OrvoTovrin.frmSplash.Form_Load", [&] {
        setFixedSize(twipsToPixels(kWidth), twipsToPixels(kHeight));
        // On a screen lower than 5660 twips this is negative, and the window overhangs top and
        // bottom alike.
        const std::int32_t top = orvo::platform::CLng((orvo::platform::screenHeightTwips() - kHeight) / 2.0);
        const std::int32_t left = orvo::platform::CLng((orvo::platform::screenWidthTwips() - kWidth) / 2.0);
        move(twipsToPixels(left), twipsToPixels(top));
    });
}

void frmSplash::ShowNow()
{
    orvo::trapped("OrvoTovrin.frmSplash", "OrvoTovrin.frmSplash.ShowNow", [&] {
        show();
        raise();
        // repaint draws at once, where update would only queue a paint event; the pass after it
        // handles waiting events but leaves clicks and keys queued.
        repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

QRect frmSplash::FrameRect()
{
    // Ten twips in on each side: 10 + 8205 + 10 is kWidth, 10 + 5640 + 10 is kHeight, so these
    // change together.
    return {twipsToPixels(10), twipsToPixels(10), twipsToPixels(8205), twipsToPixels(5640)};
}

void frmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The picture: the product's name over a band, in the frame.
    const QRect frame = FrameRect().adjusted(1, 1, -1, -1);
    const QRect band(frame.left() + 24, frame.top() + frame.height() / 2 - 4, frame.width() - 48, 8);
    painter.fillRect(band, QColor(0, 51, 102));
    QFont title = font();
    title.setPointSize(28);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0, 51, 102));
    painter.drawText(QRect(frame.left(), frame.top(), frame.width(), band.top() - frame.top()),
                     Qt::AlignHCenter | Qt::AlignBottom, orvo::ui::applicationTitle());
    QFont line = font();
    line.setPointSize(11);
    painter.setFont(line);
    painter.setPen(Qt::black);
    painter.drawText(QRect(frame.left(), band.bottom() + 12, frame.width(), 40), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Tolvane Corporation"));
    // Drawn last, so the outline lies over the texts and the band.
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

} // namespace orvo::shell
