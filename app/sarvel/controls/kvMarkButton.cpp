/*
 * Marks a button by replacing only the ButtonText colour in a copy of its palette, so the other
 * palette colours stay as they were.
 */
#include "app/sarvel/controls/kvMarkButton.h"

#include <QPalette>

#include "app/widgets/WidgetSupport.h"

namespace orvo::sarvel {

kvMarkButton::kvMarkButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void kvMarkButton::SetColor(std::uint32_t ole)
{
    const QColor colour = orvo::widgets::OleColor(ole);
    m_color = ole;
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, colour);
    setPalette(p);
}

} // namespace orvo::sarvel
