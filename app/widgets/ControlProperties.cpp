/*
 * Keeps a control's settings as named values and reads them back as checked types. The typed
 * readers fetch through ReadProperty, so a default goes through the same conversion as a stored
 * value, and the numeric ones share one check for kind and range. ToQColor stands apart and turns
 * a stored colour number into a colour to paint with.
 */
#include "app/widgets/ControlProperties.h"

#include <QApplication>
#include <QPalette>

#include <limits>

#include "app/foundation/ErrorTrap.h"

namespace orvo::widgets {

namespace {
bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The kind is checked before the range: text that is no number raises Type mismatch, while 256
// read as a byte raises Overflow.
qlonglong number(const QVariant &v, qlonglong low, qlonglong high)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        orvo::raise(orvo::err::TypeMismatch);
    if (n < low || n > high)
        orvo::raise(orvo::err::Overflow);
    return n;
}
} // namespace

QVariant PropertyBag::ReadProperty(const QString &name, const QVariant &defaultValue) const
{
    for (const auto &[n, v] : m_Values)
        if (sameName(n, name))
            return v;
    return defaultValue;
}

void PropertyBag::WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    // The old entry goes first, so a rewritten name moves to the end of the order and takes its
    // new spelling. Since defaults are not kept, the reader must pass the same default as the
    // writer to get the value back.
    std::erase_if(m_Values, [&](const auto &p) { return sameName(p.first, name); });
    if (value != defaultValue)
        m_Values.emplace_back(name, value);
}

bool PropertyBag::Contains(const QString &name) const
{
    for (const auto &p : m_Values)
        if (sameName(p.first, name))
            return true;
    return false;
}

QStringList PropertyBag::Names() const
{
    QStringList names;
    for (const auto &p : m_Values)
        names << p.first;
    return names;
}

bool ReadBool(const PropertyBag &bag, const QString &name, bool defaultValue)
{
    const QVariant v = bag.ReadProperty(name, defaultValue);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (sameName(t, QStringLiteral("true")))
            return true;
        if (sameName(t, QStringLiteral("false")))
            return false;
    }
    // Other values count as numbers, nonzero being true: the text "-1" gives true, "0" gives false
    // and "yes" raises Type mismatch.
    return number(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()) != 0;
}

std::int32_t ReadLong(const PropertyBag &bag, const QString &name, std::int32_t defaultValue)
{
    const QVariant v = bag.ReadProperty(name, defaultValue);
    // Colours are often kept unsigned: their bit pattern is the value.
    const qlonglong n = number(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::uint32_t>::max());
    // Going through the unsigned type keeps the low 32 bits: 4294967295 becomes -1, and -1 stays
    // -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

std::uint8_t ReadByte(const PropertyBag &bag, const QString &name, std::uint8_t defaultValue)
{
    return static_cast<std::uint8_t>(number(bag.ReadProperty(name, defaultValue), 0, 255));
}

QString ReadText(const PropertyBag &bag, const QString &name, const QString &defaultValue)
{
    const QVariant v = bag.ReadProperty(name, defaultValue);
    if (!v.canConvert<QString>())
        orvo::raise(orvo::err::TypeMismatch);
    return v.toString();
}

QColor ToQColor(OleColor colour)
{
    // Only the low byte picks the system colour: 0x80000005 has index 5 and gives the palette's
    // Base. An index without a case falls back to the window colour.
    if (colour & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (colour & 0xFFu) {
        case 5: return p.color(QPalette::Base);              // window background
        case 8: return p.color(QPalette::Text);              // window text
        case 11: return QColor(180, 180, 180);               // inactive border
        case 15: return p.color(QPalette::Button);           // button face
        case 18: return p.color(QPalette::ButtonText);
        default: return p.color(QPalette::Window);
        }
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace orvo::widgets
