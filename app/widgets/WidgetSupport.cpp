#include "app/widgets/WidgetSupport.h"

#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace orvo::widgets {

namespace {
// A system colour: a palette role, or the standard Windows colour where the
// palette has no role of that meaning.
struct SystemColour {
    int role; // QPalette::ColorRole, or -1
    QRgb rgb;
};

constexpr int kNoRole = -1;
const std::array<SystemColour, 31> &systemColours()
{
    static const std::array<SystemColour, 31> table{{
        {kNoRole, qRgb(212, 208, 200)},          // 0 scroll bar
        {kNoRole, qRgb(58, 110, 165)},           // 1 desktop
        {QPalette::Highlight, 0},                // 2 active caption
        {kNoRole, qRgb(128, 128, 128)},          // 3 inactive caption
        {QPalette::Window, 0},                   // 4 menu
        {QPalette::Base, 0},                     // 5 window
        {QPalette::Shadow, 0},                   // 6 window frame
        {QPalette::WindowText, 0},               // 7 menu text
        {QPalette::Text, 0},                     // 8 window text
        {QPalette::HighlightedText, 0},          // 9 caption text
        {QPalette::Window, 0},                   // 10 active border
        {QPalette::Window, 0},                   // 11 inactive border
        {QPalette::Dark, 0},                     // 12 application workspace
        {QPalette::Highlight, 0},                // 13 highlight
        {QPalette::HighlightedText, 0},          // 14 highlighted text
        {QPalette::Button, 0},                   // 15 button face
        {QPalette::Dark, 0},                     // 16 button shadow
        {kNoRole, qRgb(128, 128, 128)},          // 17 grey text
        {QPalette::ButtonText, 0},               // 18 button text
        {kNoRole, qRgb(212, 208, 200)},          // 19 inactive caption text
        {QPalette::Light, 0},                    // 20 button highlight
        {QPalette::Shadow, 0},                   // 21 3-D dark shadow
        {QPalette::Midlight, 0},                 // 22 3-D light
        {QPalette::ToolTipText, 0},              // 23 tool tip text
        {QPalette::ToolTipBase, 0},              // 24 tool tip background
        {kNoRole, qRgb(181, 181, 181)},          // 25
        {QPalette::Link, 0},                     // 26 hot track
        {kNoRole, qRgb(166, 202, 240)},          // 27 active caption gradient
        {kNoRole, qRgb(192, 192, 192)},          // 28 inactive caption gradient
        {QPalette::Highlight, 0},                // 29 menu highlight
        {QPalette::Window, 0},                   // 30 menu bar
    }};
    return table;
}
} // namespace

QColor OleColor(std::uint32_t ole)
{
    const std::uint32_t high = ole >> 24;
    if (high == 0x80) {
        const std::uint32_t index = ole & 0x00FFFFFFu;
        if (index >= systemColours().size())
            orvo::raise(orvo::err::InvalidCall);
        const SystemColour &s = systemColours()[index];
        if (s.role == kNoRole)
            return QColor(s.rgb);
        // Eight bits a channel, as every drawing surface keeps it.
        return QColor(QGuiApplication::palette().color(QPalette::Active, static_cast<QPalette::ColorRole>(s.role)).rgb());
    }
    // 0x02: an RGB value relative to the palette, which is the RGB itself.
    if (high != 0x00 && high != 0x02)
        orvo::raise(orvo::err::InvalidCall);
    return QColor(static_cast<int>(ole & 0xFF), static_cast<int>((ole >> 8) & 0xFF),
                  static_cast<int>((ole >> 16) & 0xFF));
}

std::uint32_t ToOleColor(const QColor &c)
{
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

int Px(std::int32_t twips) { return orvo::platform::twipsToPixels(twips); }

double PixelsToInches(double pixels) { return pixels * orvo::platform::kTwipsPerPixel / kTwipsPerInch; }

double PixelsToHimetric(double pixels) { return PixelsToInches(pixels) * kHimetricPerInch; }

std::int32_t HimetricToTwips(double himetric) { return orvo::platform::CLng(himetric * kTwipsPerInch / kHimetricPerInch); }

const QVariant *PropertyBag::find(const QString &key) const
{
    for (const auto &item : m_items) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return &item.second;
    }
    return nullptr;
}

void PropertyBag::Set(const QString &key, const QVariant &value)
{
    for (auto &item : m_items) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.append({key, value});
}

void PropertyBag::Remove(const QString &key)
{
    m_items.removeIf([&](const QPair<QString, QVariant> &item) { return item.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QVariant PropertyBag::Value(const QString &key) const
{
    const QVariant *v = find(key);
    return v ? *v : QVariant();
}

QStringList PropertyBag::Keys() const
{
    QStringList keys;
    for (const auto &item : m_items)
        keys.append(item.first);
    return keys;
}

} // namespace orvo::widgets
