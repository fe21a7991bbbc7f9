/*
 * Lays out and paints a check box caption itself so that it can wrap. CaptionRect gives the space
 * beside the indicator, and both sizeHint and paintEvent use it, so measuring and painting agree.
 */
#include "app/widgets/WrappedCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace orvo::widgets {

namespace {
constexpr int kFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

WrappedCheckBox::WrappedCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent)
{
    setProperty("wordWrap", true);
}

QRect WrappedCheckBox::CaptionRect() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this);
    // QRect::right() is the last column inside, hence the + 1: an indicator in columns 0 to 12
    // with a gap of 6 starts the caption at 19.
    return QRect(indicator.right() + 1 + gap, 0, std::max(0, width() - indicator.right() - 1 - gap), height());
}

QSize WrappedCheckBox::sizeHint() const
{
    // As wide as the design made it, as tall as the wrapped caption needs.
    const QRect caption = CaptionRect();
    // The width is at least 1 so that wrapping has a line to work with; 10000 only leaves ample
    // height.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(1, caption.width()), 10000), kFlags, this->text());
    return QSize(width(), std::max(QCheckBox::sizeHint().height(), text.height() + 2));
}

void WrappedCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    // With the text cleared the style draws the indicator alone, and the caption is not painted
    // twice.
    opt.text.clear();
    p.drawControl(QStyle::CE_CheckBox, opt);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(CaptionRect(), kFlags, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = CaptionRect();
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace orvo::widgets
