#pragma once
// What the editor widgets share with their host windows: the stored
// settings of a control inside its host's layout (named values whose names
// match without regard to letter case) and the colours they name.
#include <QColor>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

namespace orvo::widgets {

// One control's stored settings, in the order they were written.
class PropertyBag {
public:
    // The stored value, or defaultValue when the name is missing.
    QVariant ReadProperty(const QString &name, const QVariant &defaultValue) const;
    // Stores the value; a value equal to its default is not written (an
    // earlier value of that name is dropped).
    void WriteProperty(const QString &name, const QVariant &value, const QVariant &defaultValue);
    bool Contains(const QString &name) const;
    QStringList Names() const;

private:
    std::vector<std::pair<QString, QVariant>> m_Values;
};

// Typed reads that raise Type mismatch (13) for a value of another kind and
// Overflow (6) for a number out of the type's range.
bool ReadBool(const PropertyBag &bag, const QString &name, bool defaultValue);
std::int32_t ReadLong(const PropertyBag &bag, const QString &name, std::int32_t defaultValue);
std::uint8_t ReadByte(const PropertyBag &bag, const QString &name, std::uint8_t defaultValue);
QString ReadText(const PropertyBag &bag, const QString &name, const QString &defaultValue);

// A 32-bit OLE colour: 0x00BBGGRR, or with the high bit set a system colour
// index in its low byte.
using OleColor = std::uint32_t;
inline constexpr OleColor kSysWindow = 0x80000005;
inline constexpr OleColor kSysInactiveBorder = 0x8000000B;
// The RGB colour an OLE colour stands for.
QColor ToQColor(OleColor colour);

} // namespace orvo::widgets
