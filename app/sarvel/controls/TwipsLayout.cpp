/*
 * Converts between twips and pixels for layouts: scaledRect shrinks or stretches a design place,
 * and placeTwips rounds the result to pixels and moves the widget.
 */
#include "app/sarvel/controls/TwipsLayout.h"

#include <QWidget>

#include <cmath>

#include "platform/ui/Screen.h"

namespace orvo::sarvel {

namespace {
// Halves round away from zero.
int px(double twips) { return static_cast<int>(std::lround(twips / orvo::platform::kTwipsPerPixel)); }
} // namespace

QRect twipsToPixelRect(const QRectF &t) { return QRect(px(t.left()), px(t.top()), px(t.width()), px(t.height())); }

QRectF pixelRectToTwips(const QRect &p)
{
    constexpr double k = orvo::platform::kTwipsPerPixel;
    return QRectF(p.x() * k, p.y() * k, p.width() * k, p.height() * k);
}

void placeTwips(QWidget *w, const QRectF &twips, bool keepHeight)
{
    QRect r = twipsToPixelRect(twips);
    // The height stays in pixels, so it is not rounded again.
    if (keepHeight)
        r.setHeight(w->height());
    w->setGeometry(r);
}

// The factors divide: with fx 2, a width of 3000 becomes 1500. Neither may be 0.
QRectF scaledRect(const QRectF &d, double fx, double fy)
{
    return QRectF(d.left() / fx, d.top() / fy, d.width() / fx, d.height() / fy);
}

double innerWidthTwips(const QWidget *w) { return w->width() * double(orvo::platform::kTwipsPerPixel); }
double innerHeightTwips(const QWidget *w) { return w->height() * double(orvo::platform::kTwipsPerPixel); }

} // namespace orvo::sarvel
