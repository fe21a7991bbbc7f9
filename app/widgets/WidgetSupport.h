#pragma once
// What the editor widgets share: OLE colours, the units of their places and
// pictures, the stored settings a host window keeps for each control, and
// the host's side of a control (design or run time, ambient colour, the
// settings a designer must write again).
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"

#include <source_location>

namespace orvo::widgets {

// OLE colours: 0x00BBGGRR, or with the high bit set a system-colour index in
// the low byte.
inline constexpr std::uint32_t kSysColorBit = 0x80000000u;
inline constexpr std::uint32_t SysColor(std::uint32_t index) { return kSysColorBit | index; }

// The RGB colour of an OLE colour. System colours follow the application's
// palette where it has a matching role. Throws RuntimeError 5 for a system
// index past 30 or an unknown high byte.
QColor OleColor(std::uint32_t ole);
// The OLE colour (0x00BBGGRR) of an RGB colour.
std::uint32_t ToOleColor(const QColor &c);

// Units: twips on the host, pixels on the surface (15 twips a pixel), inches
// for a key's mouse positions, HIMETRIC for picture sizes (2540 to an inch).
inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kHimetricPerInch = 2540.0;
// Twips to whole pixels, half to even.
int Px(std::int32_t twips);
double PixelsToInches(double pixels);
double PixelsToHimetric(double pixels);
// HIMETRIC to whole twips, half to even.
std::int32_t HimetricToTwips(double himetric);

// The stored settings of one control, kept with its host window's layout.
// Keys are matched without regard to case; the order of writing is kept.
class PropertyBag {
public:
    // The stored value, or def when the key is missing. A value that does
    // not convert to T raises 13; a number outside T's range raises 6.
    template <typename T>
    T Read(const QString &key, const T &def) const
    {
        const QVariant *v = find(key);
        if (!v)
            return def;
        return Convert<T>(*v);
    }
    // Writes value under key; a value equal to def is left out (a key left
    // out reads back as its default).
    template <typename T>
    void Write(const QString &key, const T &value, const T &def)
    {
        if (value == def) {
            Remove(key);
            return;
        }
        Set(key, QVariant::fromValue(value));
    }
    // Writes value whatever it is.
    void Set(const QString &key, const QVariant &value);
    void Remove(const QString &key);
    bool Contains(const QString &key) const { return find(key) != nullptr; }
    QVariant Value(const QString &key) const;
    // Keys in the order written.
    QStringList Keys() const;
    void Clear() { m_items.clear(); }

    template <typename T>
    static T Convert(const QVariant &stored)
    {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            bool ok = false;
            const qlonglong n = stored.toLongLong(&ok);
            if (!ok)
                orvo::raise(orvo::err::TypeMismatch);
            if (n < std::numeric_limits<T>::min() || n > static_cast<qlonglong>(std::numeric_limits<T>::max()))
                orvo::raise(orvo::err::Overflow);
            return static_cast<T>(n);
        } else {
            QVariant v = stored;
            if (!v.convert(QMetaType::fromType<T>()))
                orvo::raise(orvo::err::TypeMismatch);
            return v.value<T>();
        }
    }

private:
    const QVariant *find(const QString &key) const;
    QList<QPair<QString, QVariant>> m_items;
};

// The host's side of one control.
class ControlSite {
public:
    // False while the host window is laid out in a designer.
    bool UserMode() const { return m_userMode; }
    void SetUserMode(bool running) { m_userMode = running; }
    // The container's background colour (OLE colour).
    std::uint32_t AmbientBackColor() const { return m_backColor; }
    void SetAmbientBackColor(std::uint32_t ole) { m_backColor = ole; }
    // A stored setting changed through the control's interface: the
    // designer writes the host's layout again.
    void PropertyChanged(const QString &key) { m_changed.append(key); }
    // The keys marked, in order, repeats kept.
    const QStringList &Changed() const { return m_changed; }
    void ClearChanged() { m_changed.clear(); }

private:
    bool m_userMode = true;
    std::uint32_t m_backColor = SysColor(15);
    QStringList m_changed;
};

} // namespace orvo::widgets
