/*
 * Draws a strip of tabs and its body panel into an image, and turns clicks and arrow keys into a
 * selection. The setters store a value, mark its key with the site and call DrawTabs, which paints
 * the image and rebuilds the hit rectangles that MouseDown searches. paintEvent only copies the
 * finished image. ReadProperties and WriteProperties carry the same state to and from a
 * PropertyBag under shared keys and defaults. Tabs are numbered from 1 throughout, while the
 * vectors behind them count from 0.
 */
#include "app/widgets/ctlTabs.h"

#include "app/foundation/StepLog.h"

#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <limits>
#include <optional>

using orvo::widgets::OleColor;
using orvo::widgets::PropertyBag;
using orvo::widgets::SysColor;

namespace {

const QString kModule = QStringLiteral("OrvoTovrin.ctlTabs");
// Builds the full member name for the log: proc("Caption") gives "OrvoTovrin.ctlTabs.Caption".
QString proc(const char *member) { return kModule + QLatin1Char('.') + QLatin1String(member); }

// Each new strip takes the current number and moves it on, so destroying a strip does not free its
// number for another. The plain increment relies on widgets being created on the GUI thread.
std::int32_t g_nextHdc = 0x2000;

// 32-bit arithmetic of the drawing: a result out of range is an overflow.
std::int32_t fit(std::int64_t v)
{
    // Callers do their sums in 64 bits first. With W = 300, 30000 tabs and a width of 100000, the
    // first tab in style 1 would start at -2999999701, which is refused here instead of wrapping.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::int32_t>(v);
}

short fit16(std::int32_t v)
{
    // Guards steps past the range of a short: 32767 + 1 arrives as 32768 and raises Overflow.
    if (v < std::numeric_limits<short>::min() || v > std::numeric_limits<short>::max())
        orvo::raise(orvo::err::Overflow);
    return static_cast<short>(v);
}

// Edge sides.
constexpr int kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAllSides = 15;
// The kind picks the colour pair in drawEdge. The body and the selected tab use RaisedInner, the
// other tabs RaisedOuter.
enum class Edge { RaisedInner, RaisedOuter };

// A 3-D edge one pixel wide on the outermost pixels inside the rectangle:
// light on the left and top, dark on the right and bottom.
void drawEdge(QPainter &p, const ctlTabs::TabRect &r, Edge kind, int sides)
{
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    const QColor light = OleColor(SysColor(kind == Edge::RaisedInner ? 20 : 22));
    const QColor dark = OleColor(SysColor(kind == Edge::RaisedInner ? 16 : 21));
    auto line = [&](const QColor &c, int x1, int y1, int x2, int y2) {
        p.setPen(c);
        p.drawLine(x1, y1, x2, y2);
    };
    // Right and Bottom lie one past the last pixel: Left 10 and Right 60 cover columns 10 to 59.
    const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
    if (sides & kLeft)
        line(light, l, t, l, b);
    if (sides & kTop)
        line(light, l, t, rr, t);
    // The dark lines come after the light ones, so the top right and bottom left corners, which
    // both share, end up dark.
    if (sides & kRight)
        line(dark, rr, t, rr, b);
    if (sides & kBottom)
        line(dark, l, b, rr, b);
}

void fillRect(QPainter &p, const ctlTabs::TabRect &r, const std::optional<QColor> &brush)
{
    // Without a brush nothing is painted and what lies beneath stays visible.
    if (!brush || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    p.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), *brush);
}

// A dotted rectangle that inverts every other pixel of its border.
void drawFocusRect(QPainter &p, const ctlTabs::TabRect &r)
{
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    const int l = r.Left, t = r.Top, rr = r.Right - 1, b = r.Bottom - 1;
    p.save();
    // XOR with white flips every colour bit, so black turns white and the dots show on any tab
    // colour except near mid grey.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QColor(255, 255, 255));
    for (int x = l; x <= rr; x += 2) {
        p.drawPoint(x, t);
        // In a rectangle one pixel high both points are the same pixel, and a second XOR would
        // undo the first.
        if (b != t)
            p.drawPoint(x, b);
    }
    // Starts below the top row and stops before the bottom one, because the loop above has already
    // inverted those rows and a second pass would clear its dots.
    for (int y = t + 2; y < b; y += 2) {
        p.drawPoint(l, y);
        if (rr != l)
            p.drawPoint(rr, y);
    }
    // The caption is drawn later with the same painter, so the XOR mode must not stay set.
    p.restore();
}

struct StyleGeometry {
    ctlTabs::TabRect body;
    int sides;
};

} // namespace

ctlTabs::ctlTabs(QWidget *parent) : QWidget(parent), m_hdc(g_nextHdc++)
{
    setObjectName(QStringLiteral("ctlTabs"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background before a paint, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont own(QStringLiteral("MS Sans Serif"));
    own.setPointSizeF(8.25);
    // Must come before m_ownFont is taken from font() below, since that object supplies the
    // default for both tab fonts.
    setFont(own);
    orvo::StepLog run(kModule, proc("UserControl_Initialize"), orvo::StepLog::Text::Bare);
    run.step([&] { m_captions = {QStringLiteral("Tab 1"), QStringLiteral("Tab 2")}; });
    run.step([&] {
        m_ownFont = std::make_shared<StdFont>(StdFont::FromQFont(font()));
        m_tabFont = std::make_shared<StdFont>();
        // The attributes are copied into separate objects, so a change to one font leaves the
        // others alone.
        AssignFont(*m_tabFont, *m_ownFont);
        m_tabFontActive = std::make_shared<StdFont>();
        AssignFont(*m_tabFontActive, *m_ownFont);
        // Gives the active tab the opposite boldness: from a weight of 400, Bold() is false and
        // the weight becomes 700.
        m_tabFontActive->SetBold(!m_tabFontActive->Bold());
        m_surfaceFont = m_tabFont->ToQFont();
    });
}

ctlTabs::~ctlTabs() = default;

void ctlTabs::AssignFont(StdFont &target, const StdFont &source)
{
    target.SetBold(source.Bold());
    target.SetCharset(source.Charset());
    target.SetItalic(source.Italic());
    target.SetName(source.Name());
    target.SetSize(source.Size());
    target.SetStrikethrough(source.Strikethrough());
    target.SetUnderline(source.Underline());
    // Has to stay last. SetBold above writes 700 or 400 into the same field, so a weight of 600
    // would otherwise end as 700.
    target.SetWeight(source.Weight());
}

// ---- Properties

void ctlTabs::m_SetColor(std::uint32_t &field, std::uint32_t ole, const char *key, const char *member)
{
    orvo::StepLog run(kModule, proc(member), orvo::StepLog::Text::Bare);
    run.step([&] { field = ole; });
    run.step([&] { m_site.PropertyChanged(QLatin1String(key)); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::SetTextColor(std::uint32_t ole) { m_SetColor(m_textColor, ole, "TEXTCOLOR", "TextColor"); }
void ctlTabs::SetTextColorActive(std::uint32_t ole)
{
    m_SetColor(m_textColorActive, ole, "TEXTCOLORACTIVE", "TextColorActive");
}
void ctlTabs::SetTabColor(std::uint32_t ole) { m_SetColor(m_tabColor, ole, "TABCOLOR", "TabColor"); }
void ctlTabs::SetTabColorActive(std::uint32_t ole)
{
    m_SetColor(m_tabColorActive, ole, "TABCOLORACTIVE", "TabColorActive");
}

void ctlTabs::SetTabFont(const StdFont &font)
{
    orvo::StepLog run(kModule, proc("TabFont"), orvo::StepLog::Text::Bare);
    run.step([&] { AssignFont(*m_tabFont, font); });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("TABFONT")); });
    // m_surfaceFont is derived from the tab font and DrawTabs starts each tab from it, so it is
    // refreshed before the redraw. SetTabFontActive has no such step, as the active font does not
    // feed it.
    run.step([&] { m_surfaceFont = m_tabFont->ToQFont(); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::SetTabFontActive(const StdFont &font)
{
    orvo::StepLog run(kModule, proc("TabFontActive"), orvo::StepLog::Text::Bare);
    run.step([&] { AssignFont(*m_tabFontActive, font); });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("TABFONTACTIVE")); });
    run.step([&] { DrawTabs(); });
}

QString ctlTabs::Caption(short index) const
{
    return orvo::trapped("OrvoTovrin.ctlTabs", "OrvoTovrin.ctlTabs.Caption", QString(), [&] {
        // The list length is tested as well as the count, because ReadProperties sets the count in
        // one step and resizes the list in a later one.
        if (index < 1 || index > m_tabCount || static_cast<std::size_t>(index) > m_captions.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return m_captions[static_cast<std::size_t>(index - 1)];
    });
}

void ctlTabs::SetCaption(short index, const QString &text)
{
    orvo::StepLog run(kModule, proc("Caption"), orvo::StepLog::Text::Bare);
    run.step([&] {
        if (index < 1 || index > m_tabCount || static_cast<std::size_t>(index) > m_captions.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        m_captions[static_cast<std::size_t>(index - 1)] = text;
    });
    // The key carries the tab number, so tab 3 is marked as TABCAPTION3, the name WriteProperties
    // stores it under.
    run.step([&] { m_site.PropertyChanged(QStringLiteral("TABCAPTION") + QString::number(index)); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::SetStyle(std::int32_t style)
{
    // A value out of range is ignored: nothing is stored, marked or redrawn. Styles 0 and 1 put
    // the tabs above the body, 2 and 3 below, 4 and 6 on the left, 5 and 7 on the right.
    if (style < 0 || style > 7)
        return;
    m_SetInt(m_style, style, "TABSTYLE", "Style");
}

void ctlTabs::SetCaptionAlignment(std::int32_t alignment)
{
    // The nine values form a three by three grid that DrawTabs splits into a column (alignment %
    // 3) and a row (alignment / 3).
    if (alignment < 0 || alignment > 8)
        return;
    m_SetInt(m_alignment, alignment, "CAPTIONSTYLE", "CaptionAlignment");
}

// This width spaces the tabs in styles 1 to 3 and sets the strip's share of the body in styles 4
// to 7. The drawn width of a tab comes from its caption.
void ctlTabs::SetTabsWidth(std::int32_t pixels) { m_SetInt(m_tabWidth, pixels, "TABWIDE", "TabsWidth"); }
void ctlTabs::SetTabsHeight(std::int32_t pixels) { m_SetInt(m_tabHeight, pixels, "TABHIGH", "TabsHeight"); }

void ctlTabs::m_SetInt(std::int32_t &field, std::int32_t value, const char *key, const char *member)
{
    orvo::StepLog run(kModule, proc(member), orvo::StepLog::Text::Bare);
    run.step([&] { field = value; });
    run.step([&] { m_site.PropertyChanged(QLatin1String(key)); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::SetUseFocusRect(bool on)
{
    orvo::StepLog run(kModule, proc("UseFocusRect"), orvo::StepLog::Text::Bare);
    run.step([&] { m_useFocusRect = on; });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("FOCUSRECT")); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::m_ResizeCaptions(std::int32_t count)
{
    if (count < 1)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    // Captions that still fit are kept, new tabs get empty ones, and those past the new count are
    // dropped.
    m_captions.resize(static_cast<std::size_t>(count));
}

void ctlTabs::SetTabs(short count)
{
    if (count < 1)
        return;
    orvo::StepLog run(kModule, proc("Tabs"), orvo::StepLog::Text::Bare);
    // TabClick is held back until count, captions and image are up to date, so a handler sees the
    // new state. With tab 5 selected, SetTabs(3) emits TabClick(5, 3); with tab 2 selected it
    // emits nothing.
    bool eventDue = false;
    short previous = 0;
    run.step([&] {
        m_tabCount = count;
        m_ResizeCaptions(count);
    });
    run.step([&] {
        if (m_selection > count) {
            previous = m_selection;
            m_selection = count;
            eventDue = true;
        }
    });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("TABCOUNT")); });
    run.step([&] { DrawTabs(); });
    if (eventDue) {
        run.step([&] { m_site.PropertyChanged(QStringLiteral("TABSELECTED")); });
        run.step([&] { m_RaiseTabClick(previous, count); });
    }
}

void ctlTabs::SetSelectedTab(short tab)
{
    orvo::StepLog run(kModule, proc("SelectedTab"), orvo::StepLog::Text::Bare);
    // Read before the next step overwrites it, since the signal reports both the old and the new
    // tab.
    short previous = m_selection;
    run.step([&] {
        // Clamps rather than refuses: with four tabs, 0 selects tab 1 and 9 selects tab 4.
        short v = tab;
        if (v < 1)
            v = 1;
        else if (v > m_tabCount)
            v = m_tabCount;
        m_selection = v;
    });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("TABSELECTED")); });
    run.step([&] { DrawTabs(); });
    // Emitted even when the selection stays where it was, so choosing tab 4 again gives
    // TabClick(4, 4).
    run.step([&] { m_RaiseTabClick(previous, m_selection); });
}

void ctlTabs::m_RaiseTabClick(short previous, short now)
{
    // Copies, so that a handler that writes its arguments cannot move the
    // selection behind the strip's back.
    short oldTab = previous;
    short newTab = now;
    emit TabClick(oldTab, newTab);
}

ctlTabs::TabRect ctlTabs::HitRect(short tab) const
{
    // An unknown tab gives an empty rectangle. The others are as the last DrawTabs left them, one
    // pixel smaller on each side for a tab that is not selected.
    if (tab < 1 || static_cast<std::size_t>(tab) > m_hitRects.size())
        return {};
    return m_hitRects[static_cast<std::size_t>(tab - 1)];
}

// ---- Stored settings

namespace {
std::uint32_t readColour(const PropertyBag &bag, const QString &key, std::uint32_t def)
{
    // Stored as a 32-bit number, signed or not.
    const std::int64_t v = bag.Read<std::int64_t>(key, def);
    // Accepts both ways of storing the same bits: -2147483633 and 2147483663 both become
    // 0x8000000F, system colour 15.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::uint32_t>::max())
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::uint32_t>(v);
}
} // namespace

// Fields are set directly and not through the setters, so loading marks no key as changed and
// emits no TabClick. Each default must equal the one in WriteProperties, which leaves out a value
// equal to its default.
void ctlTabs::ReadProperties(const PropertyBag &bag)
{
    orvo::StepLog run(kModule, proc("UserControl_ReadProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { m_tabWidth = bag.Read<std::int32_t>(QStringLiteral("TABWIDE"), 70); });
    run.step([&] { m_tabHeight = bag.Read<std::int32_t>(QStringLiteral("TABHIGH"), 20); });
    run.step([&] {
        // A damaged layout never leaves the strip without a tab.
        const short count = bag.Read<short>(QStringLiteral("TABCOUNT"), 2);
        if (count < 1)
            orvo::raise(380, QStringLiteral("Invalid property value"));
        m_tabCount = count;
    });
    run.step([&] { m_selection = bag.Read<short>(QStringLiteral("TABSELECTED"), 1); });
    run.step([&] { m_style = bag.Read<short>(QStringLiteral("TABSTYLE"), 0); });
    run.step([&] { m_alignment = bag.Read<short>(QStringLiteral("CAPTIONSTYLE"), 4); });
    run.step([&] { m_useFocusRect = bag.Read<bool>(QStringLiteral("FOCUSRECT"), false); });
    // Needs the count read above and must precede the captions, which are written into existing
    // elements.
    run.step([&] { m_ResizeCaptions(m_tabCount); });
    for (int i = 1; i <= m_tabCount && static_cast<std::size_t>(i) <= m_captions.size(); ++i)
        run.step([&] {
            // A missing caption reads as empty, so the constructor's "Tab 1" and "Tab 2" do not
            // survive a load.
            m_captions[static_cast<std::size_t>(i - 1)] = bag.Read<QString>(QStringLiteral("TABCAPTION") + QString::number(i), QString());
        });
    // A missing font takes the attributes of the strip's own font, in an
    // object of the strip's own, so the two fonts never change together.
    run.step([&] { m_tabFont = std::make_shared<StdFont>(bag.Read<StdFont>(QStringLiteral("TABFONT"), *m_ownFont)); });
    run.step([&] {
        m_tabFontActive = std::make_shared<StdFont>(bag.Read<StdFont>(QStringLiteral("TABFONTACTIVE"), *m_ownFont));
    });
    run.step([&] { m_tabColor = readColour(bag, QStringLiteral("TABCOLOR"), kDefaultTabColor); });
    run.step([&] { m_tabColorActive = readColour(bag, QStringLiteral("TABCOLORACTIVE"), kDefaultTabColorActive); });
    run.step([&] { m_textColor = readColour(bag, QStringLiteral("TEXTCOLOR"), kDefaultTextColor); });
    run.step([&] { m_textColorActive = readColour(bag, QStringLiteral("TEXTCOLORACTIVE"), kDefaultTextColorActive); });
    // Follows the font just loaded, and has to be set before DrawTabs uses it.
    run.step([&] { m_surfaceFont = m_tabFont->ToQFont(); });
    run.step([&] { DrawTabs(); });
}

void ctlTabs::WriteProperties(PropertyBag &bag) const
{
    orvo::StepLog run(kModule, proc("UserControl_WriteProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { bag.Write<std::int32_t>(QStringLiteral("TABWIDE"), m_tabWidth, 70); });
    run.step([&] { bag.Write<std::int32_t>(QStringLiteral("TABHIGH"), m_tabHeight, 20); });
    run.step([&] { bag.Write<short>(QStringLiteral("TABCOUNT"), m_tabCount, 2); });
    run.step([&] { bag.Write<short>(QStringLiteral("TABSELECTED"), m_selection, 1); });
    // Held as 32 bits but stored as a short, so the value is checked before it is narrowed.
    run.step([&] { bag.Write<short>(QStringLiteral("TABSTYLE"), fit16(m_style), 0); });
    run.step([&] { bag.Write<short>(QStringLiteral("CAPTIONSTYLE"), fit16(m_alignment), 4); });
    run.step([&] { bag.Write<bool>(QStringLiteral("FOCUSRECT"), m_useFocusRect, false); });
    for (std::size_t i = 1; i <= m_captions.size() && i <= static_cast<std::size_t>(m_tabCount); ++i)
        run.step([&] { bag.Write<QString>(QStringLiteral("TABCAPTION") + QString::number(i), m_captions[i - 1], QString()); });
    // Fonts are stored whatever they hold, so loading them again does not depend on the strip's
    // own font.
    run.step([&] { bag.Set(QStringLiteral("TABFONT"), QVariant::fromValue(*m_tabFont)); });
    run.step([&] { bag.Set(QStringLiteral("TABFONTACTIVE"), QVariant::fromValue(*m_tabFontActive)); });
    run.step([&] { bag.Write<std::uint32_t>(QStringLiteral("TABCOLOR"), m_tabColor, kDefaultTabColor); });
    run.step([&] { bag.Write<std::uint32_t>(QStringLiteral("TABCOLORACTIVE"), m_tabColorActive, kDefaultTabColorActive); });
    run.step([&] { bag.Write<std::uint32_t>(QStringLiteral("TEXTCOLOR"), m_textColor, kDefaultTextColor); });
    run.step([&] { bag.Write<std::uint32_t>(QStringLiteral("TEXTCOLORACTIVE"), m_textColorActive, kDefaultTextColorActive); });
}

void ctlTabs::AmbientChanged(const QString &propertyName)
{
    orvo::StepLog run(kModule, proc("UserControl_AmbientChanged"), orvo::StepLog::Text::Bare);
    run.step([&] {
        // Only the background colour affects the image. DrawTabs reads it from the site, so the
        // site must hold the new colour before this call.
        if (propertyName == QLatin1String("BackColor"))
            DrawTabs();
    });
}

// ---- Drawing

void ctlTabs::DrawTabs()
{
    orvo::StepLog run(kModule, proc("DrawTabs"), orvo::StepLog::Text::Bare);
    // Empty until OleColor has accepted the colour; fillRect skips an empty brush.
    std::optional<QColor> tabBrush;
    std::optional<QColor> activeBrush;
    run.step([&] { tabBrush = OleColor(m_tabColor); });
    run.step([&] { activeBrush = OleColor(m_tabColorActive); });

    std::int32_t W = 0;
    std::int32_t H = 0;
    const double twipsPerPixel = orvo::platform::kTwipsPerPixel;
    run.step([&] { W = orvo::platform::CLng(orvo::platform::pixelsToTwips(width()) / twipsPerPixel); });
    run.step([&] { H = orvo::platform::CLng(orvo::platform::pixelsToTwips(height()) / twipsPerPixel); });

    // The palette's window colour stands until the container's colour has been converted.
    QColor back = palette().color(QPalette::Window);
    run.step([&] { back = OleColor(m_site.AmbientBackColor()); });
    // Drawn again at every property change: the surface is kept while its
    // size stays (a copy handed out keeps its own pixels).
    const QSize size(std::max(W, 0), std::max(H, 0));
    if (m_surface.size() != size)
        m_surface = QImage(size, QImage::Format_RGB32);
    m_surface.fill(back);
    QPainter p(&m_surface);

    // Widened to 64 bits so that products such as n * w cannot wrap before fit checks the result.
    const std::int64_t w = m_tabWidth;
    const std::int64_t h = m_tabHeight;
    const std::int64_t n = m_tabCount;
    // ReadProperties takes style and alignment unchecked, so other values can reach this point.
    // They are drawn as style 0 and alignment 4, while the fields keep what was loaded.
    const std::int32_t style = (m_style >= 0 && m_style <= 7) ? m_style : 0;
    const std::int32_t alignment = (m_alignment >= 0 && m_alignment <= 8) ? m_alignment : 4;

    // Step 4: the body panel.
    int sides = kLeft | kTop | kRight;
    run.step([&] {
        TabRect body{0, 0, W, H};
        switch (style) {
        // The body starts as the whole widget and gives up the strip's share. The sides leave out
        // the edge that faces the body, so a tab above it has no bottom line.
        case 0: case 1: body.Top = fit(h); sides = kLeft | kTop | kRight; break;
        case 2: case 3: body.Bottom = fit(H - h); sides = kLeft | kRight | kBottom; break;
        case 4: case 6: body.Left = fit(w); sides = kLeft | kTop | kBottom; break;
        default: body.Right = fit(W - w); sides = kTop | kRight | kBottom; break;
        }
        // The body shares the active tab's brush and is painted before the tabs, so the selected
        // tab can cover the body's edge and look joined to it.
        fillRect(p, body, activeBrush);
        drawEdge(p, body, Edge::RaisedInner, kAllSides);
    });

    run.step([&] { m_hitRects.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), TabRect{}); });
    TabRect tab;
    std::int32_t runningRight = 0;
    QColor foreColor(0, 0, 0);
    for (std::int64_t i = 1; i <= n; ++i) {
        // 7.1 the tab's corner by the style
        run.step([&] {
            switch (style) {
            // Style 0 packs the tabs by caption width: if tab 1 ends at 40, tab 2 starts at 40. No
            // other style reads runningRight.
            case 0: tab.Left = runningRight; tab.Top = 0; break;
            // Counts back from the right end: with W = 300, three tabs and a width of 70, the tabs
            // start at 89, 159 and 229.
            case 1: tab.Left = fit(W - n * w + (i - 1) * w - 1); tab.Top = 0; break;
            case 2: tab.Left = fit((i - 1) * w); tab.Top = fit(H - h - 1); break;
            case 3: tab.Left = fit(W - n * w + (i - 1) * w - 1); tab.Top = fit(H - h - 1); break;
            case 4: tab.Left = 0; tab.Top = fit((i - 1) * h); break;
            // The - 1 puts the tab over the body's last column: with W = 300 and a width of 70,
            // both are column 229.
            case 5: tab.Left = fit(W - w - 1); tab.Top = fit((i - 1) * h); break;
            // Stacks upward from the bottom: with H = 200, three tabs and a height of 20, the tops
            // are 139, 159 and 179, and the last tab ends at exactly 200.
            case 6: tab.Left = 0; tab.Top = fit(H - n * h + (i - 1) * h - 1); break;
            default: tab.Left = fit(W - w - 1); tab.Top = fit(H - n * h + (i - 1) * h - 1); break;
            }
        });
        const bool selected = i == m_selection;
        // 7.2 the tab's font
        QFont tabFont = m_surfaceFont;
        run.step([&] { tabFont = (selected ? m_tabFontActive : m_tabFont)->ToQFont(); });
        // Measured against the image itself, so the widths match the device the text is drawn on.
        const QFontMetricsF fm(tabFont, &m_surface);
        QString caption;
        if (static_cast<std::size_t>(i) <= m_captions.size())
            caption = m_captions[static_cast<std::size_t>(i - 1)];
        // 7.3 the tab's size by its caption
        run.step([&] { tab.Right = orvo::platform::CLng(fm.horizontalAdvance(caption) + 10 + tab.Left); });
        // The extra pixel overlaps the body's edge. In style 0 with a height of 20, the selected
        // tab covers rows 0 to 20 and hides the body's top line in row 20; an unselected tab stops
        // at row 19.
        run.step([&] { tab.Bottom = fit(static_cast<std::int64_t>(tab.Top) + h + 1); });
        runningRight = tab.Right;
        // 7.4 / 7.5
        if (selected) {
            run.step([&] {
                fillRect(p, tab, activeBrush);
                drawEdge(p, tab, Edge::RaisedInner, sides);
            });
            run.step([&] { m_hitRects.at(static_cast<std::size_t>(i - 1)) = tab; });
            run.step([&] {
                // Comes after the fill, because the dots invert whatever is already painted there.
                if (m_useFocusRect && m_hasFocus)
                    drawFocusRect(p, TabRect{tab.Left + 2, tab.Top + 2, tab.Right - 2, tab.Bottom - 2});
            });
            run.step([&] { foreColor = OleColor(m_textColorActive); });
        } else {
            TabRect inner;
            run.step([&] {
                // An unselected tab is drawn one pixel smaller on each side, which lets the
                // selected one stand out. The smaller rectangle is also the one stored for clicks.
                inner = TabRect{fit(tab.Left + std::int64_t{1}), fit(tab.Top + std::int64_t{1}),
                                fit(tab.Right - std::int64_t{1}), fit(tab.Bottom - std::int64_t{1})};
                fillRect(p, inner, tabBrush);
                drawEdge(p, inner, Edge::RaisedOuter, sides);
            });
            run.step([&] { m_hitRects.at(static_cast<std::size_t>(i - 1)) = inner; });
            run.step([&] { foreColor = OleColor(m_textColor); });
        }
        // 7.6 the caption
        run.step([&] {
            const double tw = fm.horizontalAdvance(caption);
            const double th = fm.height();
            const double L = tab.Left, T = tab.Top, R = tab.Right, B = tab.Bottom;
            double x = 0;
            double y = 0;
            // Alignment 5 gives column 2 (right) and row 1 (middle); the usual 4 is centred both
            // ways. A text 30 wide in a tab from 0 to 40 is centred at x = 20 - 15 - 1 = 4.
            switch (alignment % 3) {
            case 0: x = L + 3; break;
            case 1: x = (R - L) / 2 + L - tw / 2 - 1; break;
            default: x = R - tw - 4; break;
            }
            switch (alignment / 3) {
            case 0: y = T + 2; break;
            case 1: y = (B - T) / 2 + T - th / 2 - 1; break;
            default: y = B - th - 2; break;
            }
            p.setFont(tabFont);
            p.setPen(foreColor);
            // y is the top of the text, but drawText at a point expects the baseline, so the
            // ascent is added.
            p.drawText(QPointF(x, y + fm.ascent()), caption);
        });
    }
    p.end();
    // Only schedules a repaint; paintEvent copies the image after the painter on it has ended.
    update();
}

// ---- Platform events

void ctlTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.drawImage(0, 0, m_surface);
}

// The image has the widget's size, and most tab positions depend on it, so every resize draws
// again.
void ctlTabs::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::StepLog run(kModule, proc("UserControl_Resize"), orvo::StepLog::Text::Bare);
    run.step([&] { DrawTabs(); });
}

void ctlTabs::KeyDown(std::int32_t keyCode)
{
    orvo::StepLog run(kModule, proc("UserControl_KeyDown"), orvo::StepLog::Text::Bare);
    run.step([&] {
        switch (keyCode) {
        // Stepping past either end does not wrap round: from tab 1 this asks for 0, which
        // SetSelectedTab turns back into 1, and TabClick(1, 1) is still emitted.
        case 37: case 38: SetSelectedTab(fit16(m_selection - 1)); break;
        case 39: case 40: SetSelectedTab(fit16(m_selection + 1)); break;
        default: break;
        }
    });
}

void ctlTabs::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left: KeyDown(37); break;
    case Qt::Key_Up: KeyDown(38); break;
    case Qt::Key_Right: KeyDown(39); break;
    case Qt::Key_Down: KeyDown(40); break;
    // Other keys go to the base class and are not accepted here, so a parent can still handle
    // them.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void ctlTabs::MouseDown(std::int32_t x, std::int32_t y)
{
    orvo::StepLog run(kModule, proc("UserControl_MouseDown"), orvo::StepLog::Text::Bare);
    run.step([&] {
        for (int i = 1; i <= m_tabCount && static_cast<std::size_t>(i) <= m_hitRects.size(); ++i) {
            const TabRect &r = m_hitRects[static_cast<std::size_t>(i - 1)];
            // All four borders count as inside, and where two rectangles hold the point the lower
            // tab number wins.
            if (r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom) {
                // The redraw in this call rebuilds m_hitRects, which r refers into, so the search
                // has to end right after it.
                SetSelectedTab(static_cast<short>(i));
                return;
            }
        }
    });
}

void ctlTabs::mousePressEvent(QMouseEvent *event)
{
    // Qt has given the strip the focus already; the press stays here.
    event->accept();
    // The position is relative to the widget and the image is drawn at 0, 0, so it compares
    // directly with the hit rectangles.
    const QPoint at = event->position().toPoint();
    MouseDown(at.x(), at.y());
}

void ctlTabs::m_FocusChanged(bool focused, const char *member)
{
    orvo::StepLog run(kModule, proc(member), orvo::StepLog::Text::Bare);
    run.step([&] {
        // Recorded even while the focus rectangle is off, so that SetUseFocusRect(true) can show
        // it at once. Nothing else in the image depends on focus, hence the conditional redraw.
        m_hasFocus = focused;
        if (m_useFocusRect)
            DrawTabs();
    });
}

void ctlTabs::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_FocusChanged(true, "UserControl_GotFocus");
}

void ctlTabs::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_FocusChanged(false, "UserControl_LostFocus");
}
