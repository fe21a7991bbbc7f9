#pragma once
// A font object as controls hold one: the attributes a host assigns and the
// control copies into the object it keeps. Bold and Weight are one value: a
// weight above 550 reads as bold, and setting Bold sets the weight.
#include <QFont>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace orvo::widgets {

class StdFont {
public:
    StdFont() = default;
    // The attributes of a Qt font (charset 0).
    static StdFont FromQFont(const QFont &f);
    QFont ToQFont() const;

    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // Points.
    double Size() const { return m_size; }
    void SetSize(double points) { m_size = points; }
    bool Bold() const { return m_weight > 550; }
    void SetBold(bool bold) { m_weight = bold ? 700 : 400; }
    bool Italic() const { return m_italic; }
    void SetItalic(bool on) { m_italic = on; }
    bool Underline() const { return m_underline; }
    void SetUnderline(bool on) { m_underline = on; }
    bool Strikethrough() const { return m_strikethrough; }
    void SetStrikethrough(bool on) { m_strikethrough = on; }
    std::int16_t Weight() const { return m_weight; }
    void SetWeight(std::int16_t weight) { m_weight = weight; }
    std::int16_t Charset() const { return m_charset; }
    void SetCharset(std::int16_t charset) { m_charset = charset; }

    bool operator==(const StdFont &) const = default;

private:
    QString m_name = QStringLiteral("MS Sans Serif");
    double m_size = 8.25;
    std::int16_t m_weight = 400;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikethrough = false;
    std::int16_t m_charset = 0;
};

} // namespace orvo::widgets

Q_DECLARE_METATYPE(orvo::widgets::StdFont)
