/*
 * Shows a grid of push buttons over a boxed background label and keeps at most one of them as the
 * selected key. An event filter on the buttons turns mouse releases into selection changes and
 * signals, while the host can also set the key directly without a signal. Key positions are kept
 * in twips against a fixed reference frame and scaled to the widget's current size on each resize.
 */
#include "app/sarvel/kvPirroKeypad.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include "app/foundation/ErrorTrap.h"

namespace orvo::sarvel {

namespace {

constexpr const char *kModule = "OrvoTovrin.kvPirroKeypad";
constexpr double kTwipsPerPixel = 15.0;
// The reference frame of the design positions, in twips.
constexpr float kDesignWidth = 4050.142f;
constexpr float kDesignHeight = 6449.953125f;
// Each key button is 525 by 315 twips.
constexpr int kKeyWidth = 35;
constexpr int kKeyHeight = 21;

} // namespace

kvPirroKeypad::kvPirroKeypad(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvPirroKeypad"));
    m_Back = new QLabel(this);
    m_Back->setObjectName(QStringLiteral("imgPirroBack"));
    m_Back->setFrameShape(QFrame::Box);
    for (std::int32_t k = 1; k <= kKeys; ++k) {
        auto *b = new QPushButton(this);
        b->setObjectName(QStringLiteral("btnPirro_%1").arg(k));
        b->setFixedSize(kKeyWidth, kKeyHeight);
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
        m_Buttons[static_cast<std::size_t>(k - 1)] = b;
        mark(k, false);
    }
    // A hidden widget gets its resize event only when shown, so the keys are placed explicitly
    // after this call. The size comes to 270 by 430 pixels.
    resize(qRound(kDesignWidth / kTwipsPerPixel), qRound(kDesignHeight / kTwipsPerPixel));
    m_PositionKeys();
}

QPushButton *kvPirroKeypad::btnPirro(std::int32_t key) const
{
    return m_IsKeyValid(key) ? m_Buttons[static_cast<std::size_t>(key - 1)] : nullptr;
}

bool kvPirroKeypad::IsMarked(std::int32_t key) const
{
    const QPushButton *b = btnPirro(key);
    return b && b->property("marked").toBool();
}

// The dynamic property holds the state that IsMarked reads; the style sheet only draws it, so both
// must change together.
void kvPirroKeypad::mark(std::int32_t key, bool on)
{
    QPushButton *b = btnPirro(key);
    if (!b)
        return;
    b->setProperty("marked", on);
    b->setStyleSheet(on ? QStringLiteral("QPushButton { border: 2px solid rgb(0, 0, 255); }")
                        : QStringLiteral("QPushButton { border: 1px solid rgb(0, 0, 0); }"));
}

// Moves the mark without emitting KeySelected, unlike the mouse path. An invalid key leaves the
// old selection in place.
void kvPirroKeypad::SetSelectedKey(std::int32_t key)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.SelectedKey", [&] {
        if (key == m_SelectedKey || !m_IsKeyValid(key))
            return;
        if (m_SelectedKey != 0)
            mark(m_SelectedKey, false);
        m_SelectedKey = key;
        mark(key, true);
    });
}

void kvPirroKeypad::ReadProperties(std::int32_t savedKey, bool enabled)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.UserControl_ReadProperties", [&] {
        // Clearing the selection first makes a saved nonzero key count as a change, so KeySelected
        // is emitted for it.
        m_SelectedKey = 0;
        if (savedKey != 0)
            btnPirro_MouseUp(savedKey, 0);
        m_Enabled = enabled;
    });
}

void kvPirroKeypad::btnPirro_MouseUp(std::int32_t index, std::int32_t button)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.btnPirro_MouseUp", [&] {
        if (index != m_SelectedKey) {
            if (m_SelectedKey > 0)
                mark(m_SelectedKey, false);
            m_SelectedKey = index;
            mark(index, true);
            emit KeySelected(index);
        }
        // Runs after the selection has moved, so the menu refers to the key just clicked, and it
        // also opens on a key that was already selected.
        if (button == 2)
            emit ContextMenu(m_SelectedKey);
    });
}

bool kvPirroKeypad::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (std::int32_t k = 1; k <= kKeys; ++k) {
            if (watched != m_Buttons[static_cast<std::size_t>(k - 1)])
                continue;
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release outside the button is no click.
            if (m_Buttons[static_cast<std::size_t>(k - 1)]->rect().contains(mouse->position().toPoint()))
                btnPirro_MouseUp(k, mouse->button() == Qt::RightButton ? 2 : 1);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void kvPirroKeypad::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.UserControl_Resize", [&] {
        m_Back->setGeometry(0, 0, width(), height());
        // Keeps the background behind the keys so that it does not cover them.
        m_Back->lower();
        m_PositionKeys();
    });
}

void kvPirroKeypad::m_GetFixedPosition()
{
    // Five keys to a row: key 7 gives row 1, column 1, hence 1020 by 795 twips.
    for (std::int32_t k = 1; k <= kKeys; ++k) {
        const std::int32_t r = (k - 1) / 5, c = (k - 1) % 5;
        m_Design[static_cast<std::size_t>(k - 1)] = QPointF(240 + 780 * c, 225 + 570 * r);
    }
}

void kvPirroKeypad::m_PositionKeys()
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.m_PositionKeys", [&] {
        // The first key's x is 240 once computed, so zero means the table is still unfilled.
        if (m_Design[0].x() == 0)
            m_GetFixedPosition();
        if (width() <= 0 || height() <= 0)
            return;
        // Ratio of reference size to current size, so dividing by it stretches the positions. At
        // 540 pixels wide it is about 0.5, and key 7 moves from x 68 to x 136. Only positions
        // scale; the buttons keep their fixed size.
        const double fx = kDesignWidth / (width() * kTwipsPerPixel);
        const double fy = kDesignHeight / (height() * kTwipsPerPixel);
        for (std::int32_t k = 1; k <= kKeys; ++k) {
            const QPointF &at = m_Design[static_cast<std::size_t>(k - 1)];
            m_Buttons[static_cast<std::size_t>(k - 1)]->move(qRound(at.x() / fx / kTwipsPerPixel),
                                                             qRound(at.y() / fy / kTwipsPerPixel));
        }
    });
}

} // namespace orvo::sarvel
