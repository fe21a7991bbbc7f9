/*
 * Shows a matrix of 144 check boxes, 16 zones by 9 rows, and turns the user's toggles into signals
 * carrying zone, source and new state. Boxes are numbered from 1, row by row, and the same index
 * arithmetic serves placing, setting and reporting. Changes the host makes through LockZone or
 * AdminZone run under m_Busy and stay silent, while boxes cleared by closing the matrix do report.
 * Design places in twips are kept beside the child widgets and scaled anew on a resize, once the
 * control has been brought to its fixed ratio.
 */
#include "app/sarvel/controls/kvSarvelMonitorLock.h"

#include "app/foundation/StepLog.h"

#include <QCheckBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <cmath>

#include "app/foundation/ErrorTrap.h"
#include "app/sarvel/controls/TwipsLayout.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSarvelMonitorLock";
#define LOCK_PROC(name) "OrvoTovrin.kvSarvelMonitorLock." name

constexpr double kDesignWidth = 7095;
constexpr double kDesignHeight = 3615;
// The matrix keeps this width to height, whichever side the user drags.
constexpr float kAspect = 1.96f;

// The same keys serve loading, storing and change notices, so a renamed key would no longer find
// settings stored under the old one.
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kExpandedKey = QStringLiteral("Expanded");

// Columns are 403 twips apart: zone 16 starts at 750 + 15 * 403 = 6795, and its 255 wide box ends
// at 7050, inside the design width of 7095.
double columnLeft(int zone) { return 750 + (zone - 1) * 403; }
double rowTop(int row) { return 420 + (row - 1) * 360; }
// Indexes start at 1, hence the subtraction before dividing: 19 is zone 3 in row 2, and 144 is
// zone 16 in row 9.
int zoneOf(int index) { return (index - 1) % 16 + 1; }
int rowOf(int index) { return (index - 1) / 16 + 1; }
int px(float twips) { return static_cast<int>(std::lround(twips / 15.0f)); }
} // namespace

kvSarvelMonitorLock::kvSarvelMonitorLock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelMonitorLock"));
    for (int i = 1; i <= kBoxes; ++i) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("ChkMonLckOut_%1").arg(i));
        box->installEventFilter(this);
        // Without tracking, a box gets mouse moves only while a button is held, and the balloon
        // text would not follow the pointer.
        box->setMouseTracking(true);
        connect(box, &QCheckBox::toggled, this, [this, i] { ChkMonLckOut_Click(i); });
        m_boxes[i - 1] = box;
        // m_Children and m_Design run in parallel. A push into one needs its partner in the other,
        // in the same order, because the layout pairs them by position.
        m_Children.push_back(box);
        m_Design.emplace_back(columnLeft(zoneOf(i)), rowTop(rowOf(i)), 255, 255);
    }
    for (int z = 1; z <= kZones; ++z) {
        auto *label = new QLabel(QString::number(z), this);
        label->setObjectName(QStringLiteral("LblZone_%1").arg(z));
        label->setAlignment(Qt::AlignCenter);
        m_zoneLabels[z - 1] = label;
        m_Children.push_back(label);
        m_Design.emplace_back(columnLeft(z) - 30, 180, 315, 195); // centred over the column
    }
    for (int r = 1; r <= kRows; ++r) {
        auto *label = new QLabel(r < kRows ? QStringLiteral("Source %1").arg(r) : QStringLiteral("Admin"), this);
        label->setObjectName(QStringLiteral("lblSource_%1").arg(r));
        m_rowLabels[r - 1] = label;
        m_Children.push_back(label);
        m_Design.emplace_back(0, rowTop(r), 705, 255);
    }
    m_heading = new QLabel(QStringLiteral("Zones"), this);
    m_heading->setObjectName(QStringLiteral("LblHeading"));
    m_Children.push_back(m_heading);
    m_Design.emplace_back(3345, 0, 450, 195);
    for (std::size_t c = 0; c < m_Children.size(); ++c)
        placeTwips(m_Children[c], m_Design[c]);
    // This makes 473 x 241 pixels. m_LastWidth is still 0, so the first resize event takes the
    // width as the side that changed.
    resize(qRound(kDesignWidth / 15), qRound(kDesignHeight / 15));
    InitProperties();
}

QString kvSarvelMonitorLock::TooltipText(int index)
{
    const int row = rowOf(index);
    const QString zone = QStringLiteral("Zone %1").arg(zoneOf(index));
    return row < kRows ? zone + QStringLiteral(" <-> Source %1").arg(row) : zone + QStringLiteral(" <-> Admin");
}

void kvSarvelMonitorLock::m_SetBox(const char *procedure, std::int32_t index, bool checked)
{
    // Qt delivers toggled inside setChecked, so ChkMonLckOut_Click runs while m_Busy is set and
    // emits nothing. The host does not hear its own change.
    m_Busy = true;
    orvo::trapped(kModule, procedure, [&] {
        if (index < 1 || index > kBoxes)
            orvo::raise(orvo::err::ControlArrayElementMissing);
        m_boxes[index - 1]->setChecked(checked);
    });
    m_Busy = false;
}

void kvSarvelMonitorLock::LockZone(std::int32_t zone, std::int32_t source, bool locked)
{
    // Zone 3 of source 2 is box (2 - 1) * 16 + 3 = 19.
    m_SetBox(LOCK_PROC("LockZone"), (source - 1) * kZones + zone, locked);
}

void kvSarvelMonitorLock::AdminZone(std::int32_t zone, bool administrator)
{
    m_SetBox(LOCK_PROC("AdminZone"), 8 * kZones + zone, administrator);
}

void kvSarvelMonitorLock::SetEnabled(bool enabled)
{
    orvo::trapped(kModule, LOCK_PROC("Enabled"), [&] {
        if (enabled == m_Enabled)
            return;
        // The field must change before the display is refreshed, since the refresh reads it to
        // decide which boxes to close.
        m_Enabled = enabled;
        m_ChangeEnabledDisplay();
        m_site.PropertyChanged(kEnabledKey);
    });
}

void kvSarvelMonitorLock::SetExpanded(bool expanded)
{
    orvo::trapped(kModule, LOCK_PROC("Expanded"), [&] {
        if (expanded == m_Expanded)
            return;
        m_Expanded = expanded;
        m_ChangeEnabledDisplay();
        m_site.PropertyChanged(kExpandedKey);
    });
}

void kvSarvelMonitorLock::m_ChangeEnabledDisplay()
{
    // Not busy: every box cleared here reports itself, as a click would.
    orvo::StepLog run(kModule, LOCK_PROC("m_ChangeEnabledDisplay"), orvo::StepLog::Text::Bare);
    // Closing a box loses its tick: opening the matrix again enables the box but does not restore
    // the tick. With eight zones, columns 9 to 16 are closed in each row, the administrator row
    // included.
    for (int i = 1; i <= kBoxes; ++i) {
        QCheckBox *box = m_boxes[i - 1];
        run.step([&] {
            if (!m_Enabled) {
                box->setEnabled(false);
                box->setChecked(false);
            } else if (!m_Expanded && zoneOf(i) > 8) {
                box->setChecked(false);
                box->setEnabled(false);
            } else {
                box->setEnabled(true);
            }
        });
    }
}

void kvSarvelMonitorLock::ChkMonLckOut_Click(int index)
{
    orvo::trapped(kModule, LOCK_PROC("ChkMonLckOut_Click"), [&] {
        if (m_Busy)
            return;
        const int row = rowOf(index);
        // Box 130 lies in row 129 / 16 + 1 = 9, so its zone is 130 - 128 = 2 and AdminSet is
        // emitted instead of MonitorLocked.
        const int zone = index - (row - 1) * kZones;
        const bool flag = m_boxes[index - 1]->isChecked();
        if (row < kRows)
            emit MonitorLocked(zone, row, flag);
        else
            emit AdminSet(zone, flag);
    });
}

void kvSarvelMonitorLock::ChkMonLckOut_MouseMove(int index)
{
    orvo::trapped(kModule, LOCK_PROC("ChkMonLckOut_MouseMove"), [&] {
        // A closed box leaves the text empty, which blnMonitor_ShowPopup takes as no balloon in
        // user mode.
        m_BalloonText = m_boxes[index - 1]->isEnabled() ? TooltipText(index) : QString();
    });
}

bool kvSarvelMonitorLock::blnMonitor_ShowPopup() const
{
    // In a designer the balloon decides alone.
    return !m_site.UserMode() || !m_BalloonText.isEmpty();
}

bool kvSarvelMonitorLock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::ToolTip)
        return QWidget::eventFilter(watched, event);
    for (int i = 1; i <= kBoxes; ++i) {
        if (watched != m_boxes[i - 1])
            continue;
        // The text is refreshed for a tooltip event too, so it belongs to this box even if no move
        // came first.
        ChkMonLckOut_MouseMove(i);
        if (event->type() == QEvent::ToolTip) {
            if (blnMonitor_ShowPopup())
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_BalloonText, m_boxes[i - 1]);
            else
                QToolTip::hideText();
            // The tooltip event ends here, so the box does not handle it again. A mouse move goes
            // on to the box.
            return true;
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void kvSarvelMonitorLock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvSarvelMonitorLock::UserControl_Resize()
{
    // The resize() below can send another resize event from inside this one; the guard makes that
    // inner call return at once.
    if (m_Busy)
        return;
    m_Busy = true;
    // The width is tested first and wins when both sides changed. A width of 473 pixels gives 7095
    // twips, and 7095 / 1.96 is about 3620 twips, or 241 pixels.
    orvo::trapped(kModule, LOCK_PROC("UserControl_Resize"), [&] {
        // Compared as whole pixels, the unit the sizes are applied in.
        if (width() != px(m_LastWidth)) {
            m_LastWidth = static_cast<float>(width() * 15);
            m_LastHeight = m_LastWidth / kAspect;
        } else if (height() != px(m_LastHeight)) {
            m_LastHeight = static_cast<float>(height() * 15);
            m_LastWidth = m_LastHeight * kAspect;
        }
        resize(px(m_LastWidth), px(m_LastHeight));
    });
    m_Busy = false;
    // The inner resize event skipped the layout, so it is done here, with the corrected size.
    m_ResizeControls();
}

void kvSarvelMonitorLock::m_ResizeControls()
{
    orvo::StepLog run(kModule, LOCK_PROC("m_ResizeControls"), orvo::StepLog::Text::Bare);
    const double w = innerWidthTwips(this);
    const double h = innerHeightTwips(this);
    if (w <= 0 || h <= 0)
        return; // nothing to scale to
    // The factors are design over actual size, so places are divided by them: at double width fx
    // is 0.5 and a left of 750 becomes 1500.
    const double fx = kDesignWidth / w;
    const double fy = kDesignHeight / h;
    for (std::size_t c = 0; c < m_Children.size(); ++c) {
        const QRectF &d = m_Design[c];
        // Widths follow the height, like heights; only lefts follow the width.
        run.step([&] { placeTwips(m_Children[c], QRectF(d.left() / fx, d.top() / fy, d.width() / fy, d.height() / fy)); });
    }
}

void kvSarvelMonitorLock::InitProperties()
{
    orvo::trapped(kModule, LOCK_PROC("UserControl_InitProperties"), [&] {
        // The setters would not do here: the fields are already false, so they would return early
        // and leave the boxes enabled, as Qt creates them.
        m_Enabled = false;
        m_Expanded = false;
        m_ChangeEnabledDisplay();
    });
}

void kvSarvelMonitorLock::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    orvo::StepLog run(kModule, LOCK_PROC("UserControl_ReadProperties"), orvo::StepLog::Text::Bare);
    // Both fields are loaded before the single refresh, so no box is judged by one new and one old
    // value.
    run.step([&] { m_Enabled = bag.Read<bool>(kEnabledKey, false); });
    run.step([&] { m_Expanded = bag.Read<bool>(kExpandedKey, false); });
    m_ChangeEnabledDisplay();
}

void kvSarvelMonitorLock::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::StepLog run(kModule, LOCK_PROC("UserControl_WriteProperties"), orvo::StepLog::Text::Bare);
    // The default given here is the one ReadProperties passes for the same key; the two must
    // change together.
    run.step([&] { bag.Write<bool>(kEnabledKey, m_Enabled, false); });
    run.step([&] { bag.Write<bool>(kExpandedKey, m_Expanded, false); });
}

} // namespace orvo::sarvel
