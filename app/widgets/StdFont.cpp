/*
 * Copies font attributes between a StdFont and a QFont. Charset is not carried, so a round trip
 * returns it as 0.
 */
#include "app/widgets/StdFont.h"

#include <algorithm>

namespace orvo::widgets {

StdFont StdFont::FromQFont(const QFont &f)
{
    StdFont s;
    s.m_name = f.family();
    s.m_size = f.pointSizeF() > 0 ? f.pointSizeF() : 8.25;
    // Qt's weights are the same 100 to 900 scale.
    s.m_weight = static_cast<std::int16_t>(f.weight());
    s.m_italic = f.italic();
    s.m_underline = f.underline();
    s.m_strikethrough = f.strikeOut();
    return s;
}

QFont StdFont::ToQFont() const
{
    QFont f(m_name);
    if (m_size > 0)
        f.setPointSizeF(m_size);
    // QFont takes weights from 1 to 1000, so a stored 0 goes out as 1.
    f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(m_weight, 1, 1000)));
    f.setItalic(m_italic);
    f.setUnderline(m_underline);
    f.setStrikeOut(m_strikethrough);
    return f;
}

} // namespace orvo::widgets
