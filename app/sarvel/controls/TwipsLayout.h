#pragma once
// What the settings controls share for their proportional layouts: places
// in twips (left, top, width, height) turned into the pixels of a widget.
#include <QRectF>

class QWidget;

namespace orvo::sarvel {

// Whole pixels of a place in twips, rounded to the nearest.
QRect twipsToPixelRect(const QRectF &twips);
// The widget's place in twips.
QRectF pixelRectToTwips(const QRect &pixels);
// Moves the widget to the place; keepHeight leaves its height alone (a
// drop-down list, whose height follows its font).
void placeTwips(QWidget *w, const QRectF &twips, bool keepHeight = false);
// The place scaled: lefts and widths divided by fx, tops and heights by fy.
QRectF scaledRect(const QRectF &design, double fx, double fy);
// The widget's inner width and height in twips.
double innerWidthTwips(const QWidget *w);
double innerHeightTwips(const QWidget *w);

} // namespace orvo::sarvel
