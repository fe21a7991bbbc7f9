/*
 * Runs a grid of labels whose texts are the link states of zone pairs. Mouse releases reach
 * lblZoneLink_Click through the event filter; it changes a cell and its mirror and emits a signal,
 * while the host's link calls go through m_SetPair and emit nothing. A layout change clears the
 * expansion cells in m_PrepareExpansion, then asks for width 0, so that UserControl_Resize falls
 * back to the layout's minimum and m_ResizeControls scales the recorded design geometry. m_Busy is
 * shared by these paths: while it is set, clicks and resize handling return at once.
 */
#include "app/widgets/kvZoneLinking.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>
#include <limits>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/StepLog.h"
#include "platform/ui/Screen.h"


namespace {
constexpr const char *kModule = "Project1.kvZoneLinking";
constexpr float kRatio = 1.23f;
// At these sizes the scale factors in m_ResizeControls are 1. The sixteenth column ends at 6360 +
// 255 = 6615 twips, inside 6675; the eighth, last of the smaller layout, ends at 3300 + 255 =
// 3555, inside 3665.
constexpr float kSarvelMinWidth = 6675, kSarvelMinHeight = 5415;
constexpr float kLunetMinWidth = 3665, kLunetMinHeight = 2995;

// The design geometry, in twips.
constexpr int kCellLeft[16] = {690, 1065, 1395, 1770, 2145, 2535, 2910, 3300,
                               3675, 4065, 4440, 4830, 5205, 5595, 5970, 6360};
constexpr int kCellTop[16] = {510, 816, 1122, 1428, 1734, 2040, 2346, 2652,
                              2958, 3264, 3570, 3876, 4185, 4488, 4794, 5100};
constexpr int kCellSide = 255;
constexpr int kColumnLeft[16] = {645, 1020, 1365, 1740, 2100, 2475, 2865, 3255,
                                 3615, 4005, 4395, 4770, 5130, 5520, 5895, 6285};
constexpr int kColumnTop = 300, kColumnWidth = 330, kHeaderHeight = 195;
constexpr int kDesignWidth = 6735, kDesignHeight = 5520;

// Fixed colours beside the three the host can set: the first is what a usable cell starts in, the
// second marks a cell that takes no clicks.
const std::uint32_t kWindowColour = orvo::widgets::SysColor(5);
const std::uint32_t kInactiveBorder = orvo::widgets::SysColor(11);

// The text of a cell is the only record of its link, with an empty text for no link. Clicks and
// recolouring compare against these two strings.
const QString kStatic = QStringLiteral("S");
const QString kDynamic = QStringLiteral("D");

// Zones and cells count from 1. Row 2, column 3 is cell 16 + 3 = 19, and 19 gives back 18 / 16 + 1
// = 2 and 18 % 16 + 1 = 3; its mirror is cell 34.
int cellOf(int row, int column) { return (row - 1) * 16 + column; }
int rowOf(int n) { return (n - 1) / 16 + 1; }
int columnOf(int n) { return (n - 1) % 16 + 1; }

int px(double twips) { return static_cast<int>(std::nearbyint(twips / orvo::platform::kTwipsPerPixel)); }

// Colours are kept as 32-bit integers, signed or not: their bit pattern is the colour.
std::uint32_t readColour(const orvo::widgets::PropertyBag &bag, const QString &key, std::uint32_t def)
{
    // Read as 64 bits so that both spellings of a colour fit: -1 and 4294967295 both end as
    // 0xFFFFFFFF. Anything outside the two 32-bit ranges raises Overflow instead of being cut to a
    // wrong colour.
    const qint64 n = bag.Read<qint64>(key, def);
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::uint32_t>::max())
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::uint32_t>(n);
}

QFont cellFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    return f;
}
} // namespace

// Creates all 256 cells and 32 zone headers at their design places, whatever layout is chosen
// later; the smaller layout hides what it does not use.
kvZoneLinking::kvZoneLinking(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvZoneLinking"));
    const QFont font = cellFont();
    for (int n = 1; n <= kCells; ++n) {
        const int r = rowOf(n), c = columnOf(n);
        auto *cell = new QLabel(this);
        cell->setObjectName(QStringLiteral("lblZoneLink_%1").arg(n));
        cell->setFrameStyle(QFrame::Box | QFrame::Plain);
        cell->setAlignment(Qt::AlignCenter);
        cell->setFont(font);
        // Without this the label leaves its background unfilled, and the palette colour from
        // m_PaintCell would not show.
        cell->setAutoFillBackground(true);
        // One filter serves all cells, so the number stored on the label is how a click finds its
        // cell.
        cell->setProperty("cellIndex", n);
        cell->installEventFilter(this);
        const auto i = static_cast<std::size_t>(n - 1);
        m_Cells[i] = cell;
        // m_Place moves the label through this pointer, so it has to be set first.
        m_CellPlaces[i].label = cell;
        m_Place(m_CellPlaces[i], QRectF(kCellLeft[c - 1], kCellTop[r - 1], kCellSide, kCellSide));
        // A zone cannot be linked to itself: the diagonal cell exists only to keep the numbering
        // regular, and stays hidden.
        if (r == c) {
            m_PaintCell(n, kInactiveBorder);
            cell->hide();
            cell->setEnabled(false);
        } else {
            const QString tag = QStringLiteral("%1 <-> %2").arg(r).arg(c);
            // Kept apart from the tool tip because m_ResizeControls sets the tip again from it.
            cell->setProperty("tag", tag);
            cell->setToolTip(tag);
            m_PaintCell(n, kWindowColour);
        }
    }
    for (int z = 1; z <= kZones; ++z) {
        const auto i = static_cast<std::size_t>(z - 1);
        auto *column = new QLabel(QString::number(z), this);
        column->setObjectName(QStringLiteral("LblZone1_%1").arg(z));
        column->setAlignment(Qt::AlignCenter);
        m_ColumnHeaders[i].label = column;
        m_Place(m_ColumnHeaders[i], QRectF(kColumnLeft[i], kColumnTop, kColumnWidth, kHeaderHeight));
        auto *row = new QLabel(QStringLiteral("Zone %1").arg(z), this);
        row->setObjectName(QStringLiteral("lblZone2_%1").arg(z));
        row->setAlignment(Qt::AlignCenter);
        m_RowHeaders[i].label = row;
        m_Place(m_RowHeaders[i], QRectF(0, kCellTop[i], z <= 9 ? 525 : 615, kHeaderHeight));
    }
    auto *title = new QLabel(QStringLiteral("Zones"), this);
    title->setObjectName(QStringLiteral("lblZones"));
    title->setAlignment(Qt::AlignCenter);
    m_Title.label = title;
    m_Place(m_Title, QRectF(630, 45, 6015, kHeaderHeight));
    resize(px(kDesignWidth), px(kDesignHeight));
}

// Keeps the exact twips beside the rounded pixel geometry. With resize false only the top left
// corner is taken from the argument, and the size stays what the last full placement stored.
void kvZoneLinking::m_Place(Placed &p, const QRectF &twips, bool resize)
{
    p.twips = resize ? twips : QRectF(twips.topLeft(), p.twips.size());
    p.label->setGeometry(px(p.twips.left()), px(p.twips.top()), px(p.twips.width()), px(p.twips.height()));
}

// Keeps the OLE value as well as the palette colour, since CellColor has to hand back the value
// that was given. Cells change colour only through here, which keeps the two in step.
void kvZoneLinking::m_PaintCell(int n, std::uint32_t colour)
{
    const auto i = static_cast<std::size_t>(n - 1);
    m_CellColors[i] = colour;
    QPalette p = m_Cells[i]->palette();
    p.setColor(QPalette::Window, orvo::widgets::OleColor(colour));
    m_Cells[i]->setPalette(p);
}

// ---- Pairs

void kvZoneLinking::m_SetPair(std::int32_t zone1, std::int32_t zone2, const QString &caption, std::uint32_t colour,
                              const char *procedure)
{
    // Holds off clicks and resize handling until both cells of the pair agree.
    m_Busy = true;
    orvo::trapped(kModule, procedure, [&] {
        // Checked before either cell is touched, so a bad zone number changes nothing. Without it,
        // zone 17 would give a cell number of another pair or one past the array.
        if (zone1 < 1 || zone1 > kZones || zone2 < 1 || zone2 > kZones)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        for (int n : {cellOf(zone1, zone2), cellOf(zone2, zone1)}) {
            Cell(n)->setText(caption);
            m_PaintCell(n, colour);
        }
    });
    m_Busy = false;
}

void kvZoneLinking::LinkZonesStatic(std::int32_t zone1, std::int32_t zone2)
{
    m_SetPair(zone1, zone2, kStatic, m_ColorStatic, "Project1.kvZoneLinking.LinkZonesStatic");
}

void kvZoneLinking::LinkZonesDynamic(std::int32_t zone1, std::int32_t zone2)
{
    m_SetPair(zone1, zone2, kDynamic, m_ColorDynamic, "Project1.kvZoneLinking.LinkZonesDynamic");
}

void kvZoneLinking::UnLinkZones(std::int32_t zone1, std::int32_t zone2)
{
    m_SetPair(zone1, zone2, QString(), m_ColorNoLink, "Project1.kvZoneLinking.UnLinkZones");
}

// Visits each unordered pair once, because m_SetPair already writes the mirrored cell: 4 zones
// take 6 calls, 8 take 28 and 16 take 120. Starting j at i + 1 leaves out the diagonal.
void kvZoneLinking::m_LinkAll(void (kvZoneLinking::*pair)(std::int32_t, std::int32_t), const char *procedure)
{
    orvo::trapped("kvZoneLinking", procedure, [&] {
        // Only zones in use are touched; greyed expansion zones stay as they are.
        const int n = m_Sarvel ? (m_Expanded ? 16 : 8) : (m_Expanded ? 8 : 4);
        for (int i = 1; i < n; ++i)
            for (int j = i + 1; j <= n; ++j)
                (this->*pair)(i, j);
    });
}

void kvZoneLinking::LinkAllDynamic() { m_LinkAll(&kvZoneLinking::LinkZonesDynamic, "LinkAllDynamic"); }
void kvZoneLinking::LinkAllStatic() { m_LinkAll(&kvZoneLinking::LinkZonesStatic, "LinkAllStatic"); }
void kvZoneLinking::ClearAll() { m_LinkAll(&kvZoneLinking::UnLinkZones, "ClearAll"); }

// ---- Clicks

bool kvZoneLinking::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *cell = qobject_cast<QLabel *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The label that got the press also gets the release, even when the pointer has left it,
        // so the position is tested. The filter runs before a disabled label drops the event, so
        // that state has to be tested here too.
        if (cell && mouse->button() == Qt::LeftButton && cell->rect().contains(mouse->position().toPoint()) &&
            cell->isEnabled() && cell->isVisibleTo(this)) {
            lblZoneLink_Click(cell->property("cellIndex").toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void kvZoneLinking::lblZoneLink_Click(int n)
{
    // Drops a click that arrives while a pair is being changed or while the host is still handling
    // an earlier signal.
    if (m_Busy)
        return;
    m_Busy = true;
    orvo::trapped(kModule, "Project1.kvZoneLinking.lblZoneLink_Click", [&] {
        const int r = rowOf(n), c = columnOf(n);
        const int mirror = cellOf(c, r);
        const QString now = Cell(n)->text();
        // Example: cell 19 is empty, so cells 19 and 34 both become "S" in the static colour and
        // ZonesLinkedStatic(2, 3) is emitted. The next click gives "D", the one after it clears
        // both.
        const QString next = now.isEmpty() ? kStatic : (now == kStatic ? kDynamic : QString());
        Cell(n)->setText(next);
        Cell(mirror)->setText(next);
        const std::uint32_t colour = next == kStatic ? m_ColorStatic : (next == kDynamic ? m_ColorDynamic : m_ColorNoLink);
        m_PaintCell(n, colour);
        m_PaintCell(mirror, colour);
        // The host writes the change into the project inside the event.
        if (next == kStatic)
            emit ZonesLinkedStatic(r, c);
        else if (next == kDynamic)
            emit ZonesLinkedDynamic(r, c);
        else
            emit ZonesUnlinked(r, c);
    });
    m_Busy = false;
}

// ---- Colours

void kvZoneLinking::m_UpdateColors(std::uint32_t colour, const QString &caption)
{
    // Cells are picked by caption, not by their present colour, so two link states may share a
    // colour. The enabled test matters for the empty caption: greyed cells are empty too and would
    // lose their grey.
    orvo::trapped(kModule, "Project1.kvZoneLinking.m_UpdateColors", [&] {
        for (int n = 1; n <= kCells; ++n)
            if (Cell(n)->isEnabled() && Cell(n)->text() == caption)
                m_PaintCell(n, colour);
    });
}

void kvZoneLinking::m_SetColor(std::uint32_t &held, std::uint32_t colour, const QString &caption, const QString &key,
                               const char *procedure)
{
    orvo::trapped(kModule, procedure, [&] {
        // Repainting is skipped for an equal colour, but the host is told of the property either
        // way.
        if (colour != held) {
            m_UpdateColors(colour, caption);
            held = colour;
        }
    });
    m_site.PropertyChanged(key);
}

void kvZoneLinking::SetColorStaticLink(std::uint32_t colour)
{
    m_SetColor(m_ColorStatic, colour, kStatic, QStringLiteral("ColorStaticLink"),
               "Project1.kvZoneLinking.ColorStaticLink");
}

void kvZoneLinking::SetColorDynLink(std::uint32_t colour)
{
    m_SetColor(m_ColorDynamic, colour, kDynamic, QStringLiteral("ColorDynLink"), "Project1.kvZoneLinking.ColorDynLink");
}

void kvZoneLinking::SetColorNoLink(std::uint32_t colour)
{
    m_SetColor(m_ColorNoLink, colour, QString(), QStringLiteral("ColorNoLink"), "Project1.kvZoneLinking.ColorNoLink");
}

// ---- Layouts

void kvZoneLinking::m_PrepareExpansion(bool enable, int firstExpansionZone, int lastZone, const char *procedure)
{
    orvo::trapped(kModule, procedure, [&] {
        const std::uint32_t colour = enable ? m_ColorNoLink : kInactiveBorder;
        for (int r = 1; r <= lastZone; ++r)
            for (int c = 1; c <= lastZone; ++c) {
                // Leaves the base zones alone, so what remains is every cell with at least one
                // zone in the expansion. For zones 5 to 8 that is 64 - 16 = 48 cells, 4 of them on
                // the diagonal.
                if (r < firstExpansionZone && c < firstExpansionZone)
                    continue;
                QLabel *cell = Cell(cellOf(r, c));
                // m_PrepareForLunet shows whole rows and columns from 9 up, diagonal included, so
                // the diagonal is hidden again here.
                if (r == c) {
                    cell->hide();
                    continue;
                }
                // The text goes both when enabling and when disabling: links of expansion zones do
                // not survive either change.
                cell->setText(QString());
                cell->setEnabled(enable);
                m_PaintCell(cellOf(r, c), colour);
            }
    });
    m_RequestZeroWidth();
}

void kvZoneLinking::m_PrepareForLunetExpansion(bool enable)
{
    m_PrepareExpansion(enable, 5, 8, "Project1.kvZoneLinking.m_PrepareForLunetExpansion");
}

void kvZoneLinking::m_PrepareforSarvelExpansion(bool enable)
{
    m_PrepareExpansion(enable, 9, 16, "Project1.kvZoneLinking.m_PrepareforSarvelExpansion");
}

void kvZoneLinking::m_PrepareForLunet()
{
    orvo::trapped(kModule, "Project1.kvZoneLinking.m_PrepareForLunet", [&] {
        // Zones 5 to 8 are ordinary zones in the eight-zone layout, so greying left from the
        // four-zone one is undone here. If four zones are wanted, the later
        // m_PrepareLinkUIForExpansion greys them again.
        if (!m_Expanded)
            m_PrepareForLunetExpansion(true);
        for (int n = 1; n <= kCells; ++n)
            if (rowOf(n) >= 9 || columnOf(n) >= 9) {
                Cell(n)->setVisible(m_Sarvel);
                Cell(n)->setEnabled(m_Sarvel);
            }
        for (int z = 9; z <= kZones; ++z)
            for (QLabel *header : {m_ColumnHeaders[z - 1].label, m_RowHeaders[z - 1].label}) {
                header->setVisible(m_Sarvel);
                header->setEnabled(m_Sarvel);
            }
    });
}

void kvZoneLinking::m_SetMinimum()
{
    m_MinWidth = m_Sarvel ? kSarvelMinWidth : kLunetMinWidth;
    m_MinHeight = m_Sarvel ? kSarvelMinHeight : kLunetMinHeight;
}

void kvZoneLinking::m_PrepareLinkUIForExpansion(bool enable)
{
    orvo::trapped(kModule, "Project1.kvZoneLinking.m_PrepareLinkUIForExpansion", [&] {
        // Must come first: the width request made by the steps below snaps to this minimum.
        m_SetMinimum();
        if (m_Sarvel)
            m_PrepareforSarvelExpansion(enable);
        else
            m_PrepareForLunetExpansion(enable);
    });
    m_RequestZeroWidth();
}

void kvZoneLinking::SetExpanded(bool expanded)
{
    orvo::trapped(kModule, "Project1.kvZoneLinking.Expanded", [&] {
        // The test protects the links: setting the same value again would otherwise clear the
        // expansion zones.
        if (expanded != m_Expanded) {
            m_Expanded = expanded;
            m_PrepareLinkUIForExpansion(expanded);
        }
    });
    m_site.PropertyChanged(QStringLiteral("Expanded"));
}

void kvZoneLinking::m_ChooseLayout(bool sarvel, const QString &firstKey, const QString &secondKey,
                                   const char *procedure)
{
    // Unlike SetExpanded this does its work even when the layout stays the same, so links in the
    // expansion zones are cleared each time.
    orvo::trapped(kModule, procedure, [&] {
        // The preparation calls below decide by m_Sarvel, so it is set before them. The two flags
        // are kept opposite here.
        m_Sarvel = sarvel;
        m_Lunet = !sarvel;
        m_site.PropertyChanged(firstKey);
        m_site.PropertyChanged(secondKey);
        m_PrepareForLunet();
        m_PrepareLinkUIForExpansion(m_Expanded);
    });
}

void kvZoneLinking::SetSarvel(bool sarvel)
{
    m_ChooseLayout(sarvel, QStringLiteral("Sarvel"), QStringLiteral("Lunet"), "Project1.kvZoneLinking.Sarvel");
}

void kvZoneLinking::SetLunet(bool lunet)
{
    // The flag is turned round: SetLunet(false) chooses the eight-zone layout.
    m_ChooseLayout(!lunet, QStringLiteral("Lunet"), QStringLiteral("Sarvel"), "Project1.kvZoneLinking.Lunet");
}

// ---- Size

void kvZoneLinking::m_RequestZeroWidth()
{
    // A hidden control gets its resize only when shown: size it now.
    m_Resized = false;
    // Once a minimum is set, width 0 lies below it, so UserControl_Resize takes the branch that
    // restores the minimum size.
    resize(0, height());
    if (!m_Resized)
        UserControl_Resize();
}

void kvZoneLinking::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvZoneLinking::UserControl_Resize()
{
    // The resize call below can send a resize event straight back into this method; the flag ends
    // that second pass.
    if (m_Busy)
        return;
    m_Busy = true;
    m_Resized = true;
    orvo::trapped(kModule, "Project1.kvZoneLinking.UserControl_Resize", [&] {
        const auto w = static_cast<float>(orvo::platform::pixelsToTwips(width()));
        const auto h = static_cast<float>(orvo::platform::pixelsToTwips(height()));
        // One side too small is enough to put both at the minimum. Otherwise a changed width
        // decides, even if the height changed too: 7380 twips wide gives a height of 7380 / 1.23 =
        // 6000.
        if (h < m_MinHeight || w < m_MinWidth) {
            m_LastWidth = m_MinWidth;
            m_LastHeight = m_MinHeight;
        } else if (w != m_LastWidth) {
            m_LastWidth = w;
            m_LastHeight = w / kRatio;
        } else if (h != m_LastHeight) {
            m_LastHeight = h;
            m_LastWidth = h * kRatio;
        }
        resize(px(m_LastWidth), px(m_LastHeight));
    });
    m_Busy = false;
    // Runs after the final size is set, since the scale is taken from the widget's actual width
    // and height.
    m_ResizeControls();
}

void kvZoneLinking::m_GetFixedSizes()
{
    orvo::trapped(kModule, "Project1.kvZoneLinking.m_GetFixedSizes", [&] {
        // The minimum may still be 0 if no layout was prepared yet, and the scale factors would
        // then be 0 and used as divisors.
        m_SetMinimum();
        for (std::size_t i = 0; i < kCells; ++i)
            m_FixedCells[i] = m_CellPlaces[i].twips;
        for (std::size_t i = 0; i < kZones; ++i) {
            m_FixedColumns[i] = m_ColumnHeaders[i].twips;
            m_FixedRows[i] = m_RowHeaders[i].twips;
        }
        m_FixedTitle = m_Title.twips;
    });
}

void kvZoneLinking::m_ResizeControls()
{
    orvo::trapped(kModule, "Project1.kvZoneLinking.m_ResizeControls", [&] {
        // Recorded on the first pass only, before m_Place overwrites the twips with scaled values;
        // later passes scale from the record, so rounding does not add up.
        if (m_FixedCells[0].width() == 0)
            m_GetFixedSizes();
        const auto w = static_cast<double>(orvo::platform::pixelsToTwips(width()));
        const auto h = static_cast<double>(orvo::platform::pixelsToTwips(height()));
        if (w == 0 || h == 0)
            orvo::raise(orvo::err::DivisionByZero);
        // The factors are minimum over actual, so dividing by them enlarges. At 13350 twips wide
        // in the eight-zone layout fx is 6675 / 13350 = 0.5, and a left of 690 becomes 1380.
        const double fx = m_MinWidth / w, fy = m_MinHeight / h;
        const auto scaled = [&](const QRectF &r) {
            // Only the left edge follows the width. Widths are scaled by fy like heights, which
            // keeps the cells square.
            return QRectF(r.left() / fx, r.top() / fy, r.width() / fy, r.height() / fy);
        };
        for (std::size_t i = 0; i < kCells; ++i) {
            // Cells of the four-zone layout keep their size.
            m_Place(m_CellPlaces[i], scaled(m_FixedCells[i]), m_Sarvel);
            m_Cells[i]->setToolTip(m_Cells[i]->property("tag").toString());
        }
        for (std::size_t i = 0; i < kZones; ++i) {
            m_Place(m_ColumnHeaders[i], scaled(m_FixedColumns[i]));
            m_Place(m_RowHeaders[i], scaled(m_FixedRows[i]));
            // A row header is as wide as its caption needs.
            QLabel *row = m_RowHeaders[i].label;
            const int need = row->fontMetrics().horizontalAdvance(row->text()) + 2;
            if (row->width() < need)
                row->resize(need, row->height());
        }
        const double left = m_FixedTitle.left() / fy;
        // The title fills the space from its left edge to the right border, so its centred text
        // follows the control's width.
        m_Place(m_Title, QRectF(left, m_FixedTitle.top() / fy, w - left, m_FixedTitle.height() / fy));
    });
}

// ---- Stored settings

void kvZoneLinking::InitProperties()
{
    // Sets the fields only; nothing is repainted or resized here.
    orvo::trapped(kModule, "Project1.kvZoneLinking.UserControl_InitProperties", [&] {
        m_Expanded = false;
        m_ColorStatic = kDefaultStatic;
        m_ColorDynamic = kDefaultDynamic;
        m_ColorNoLink = kDefaultNoLink;
    });
    m_Sarvel = true;
    m_Lunet = false;
}

void kvZoneLinking::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    // Each setting is a step of its own: one that does not read keeps its
    // value and the others are still read.
    orvo::StepLog run(kModule, "UserControl_ReadProperties");
    run.step([&] { m_Expanded = bag.Read<bool>(QStringLiteral("Expanded"), false); });
    run.step([&] { m_Sarvel = bag.Read<bool>(QStringLiteral("Sarvel"), true); });
    run.step([&] { m_Lunet = bag.Read<bool>(QStringLiteral("Lunet"), false); });
    // Makes zones 5 to 8 usable for a stored eight-zone layout even when Expanded is set, a case
    // in which m_PrepareForLunet skips them.
    run.step([&] {
        if (m_Sarvel)
            m_PrepareForLunetExpansion(true);
    });
    run.step([&] { m_PrepareForLunet(); });
    run.step([&] { m_PrepareLinkUIForExpansion(m_Expanded); });
    // The colours come after the layout steps, which paint with the colours held until then; each
    // m_UpdateColors call then repaints the cells of its own state.
    run.step([&] { m_ColorStatic = readColour(bag, QStringLiteral("ColorStaticLink"), kDefaultStatic); });
    run.step([&] { m_UpdateColors(m_ColorStatic, kStatic); });
    run.step([&] { m_ColorDynamic = readColour(bag, QStringLiteral("ColorDynLink"), kDefaultDynamic); });
    run.step([&] { m_UpdateColors(m_ColorDynamic, kDynamic); });
    run.step([&] { m_ColorNoLink = readColour(bag, QStringLiteral("ColorNoLink"), kDefaultNoLink); });
    run.step([&] { m_UpdateColors(m_ColorNoLink, QString()); });
}

void kvZoneLinking::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    // Value and default are both written as signed 32-bit numbers, so 0x80000005 is stored as
    // -2147483643. readColour turns that back into the same bits.
    const auto colour = [](std::uint32_t c) { return static_cast<qint32>(c); };
    {
        orvo::StepLog run(kModule, "UserControl_WriteProperties");
        run.step([&] { bag.Write<bool>(QStringLiteral("Expanded"), m_Expanded, false); });
        run.step([&] {
            bag.Write<qint32>(QStringLiteral("ColorStaticLink"), colour(m_ColorStatic), colour(kDefaultStatic));
        });
        run.step([&] {
            bag.Write<qint32>(QStringLiteral("ColorDynLink"), colour(m_ColorDynamic), colour(kDefaultDynamic));
        });
        run.step([&] {
            bag.Write<qint32>(QStringLiteral("ColorNoLink"), colour(m_ColorNoLink), colour(kDefaultNoLink));
        });
    }
    // The layout flags are written after the log, whatever happened before.
    bag.Write<bool>(QStringLiteral("Sarvel"), m_Sarvel, true);
    bag.Write<bool>(QStringLiteral("Lunet"), m_Lunet, false);
}
