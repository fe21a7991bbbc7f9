/*
 * Places 55 keys over a picture of the face, moves them as the widget is resized and keeps track
 * of one selected key. A mouse release on a key reaches eventFilter, which calls btnPirro_MouseUp;
 * that handler moves the mark and emits the signals. SetSelectedKey moves the mark without a
 * signal, while ReadProperties at run time goes through the mouse handler so that the host is
 * told. The selected number and the marks are held separately, so changing the number alone does
 * not move the mark. Key numbers start at 1, array slots at 0.
 */
#include "app/sarvel/controls/kvPirroKeypad.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/StepLog.h"
#include "app/widgets/PirroRemote.h"

namespace orvo::sarvel {

namespace {

constexpr const char *kModule = "OrvoTovrin.kvPirroKeypad";
constexpr double kTwipsPerPixel = 15.0;
// The reference frame of the design positions, in twips.
constexpr float kDesignWidth = 4050.142f;
constexpr float kDesignHeight = 6449.953125f;
// The same text names the property in the stored settings and in the change notice; with another
// spelling, saved values would no longer be found.
const QString kSelectedKey = QStringLiteral("SelectedKey");
const QString kEnabled = QStringLiteral("Enabled");
constexpr std::int32_t kDefaultKey = 6;

} // namespace

kvPirroKeypad::kvPirroKeypad(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvPirroKeypad"));
    // Made before the keys, because later children of a widget lie above earlier ones.
    m_Back = new orvo::widgets::PirroFace(this);
    m_Back->setObjectName(QStringLiteral("imgPirroBack"));
    for (std::int32_t k = 1; k <= kKeys; ++k) {
        auto *b = new orvo::widgets::PirroKey(k, this);
        b->setObjectName(QStringLiteral("btnPirro_%1").arg(k));
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
        m_Buttons[static_cast<std::size_t>(k - 1)] = b;
        mark(k, false);
    }
    // The face hands its legends to the keys as their tool tips.
    m_Back->SetOverlay(QStringLiteral("A"));
    resize(qRound(kDesignWidth / kTwipsPerPixel), qRound(kDesignHeight / kTwipsPerPixel));
    // A hidden widget gets its resize event only when it is first shown, so the keys are placed
    // here as well.
    m_PositionKeys();
}

// Null for a number outside 1..55.
QPushButton *kvPirroKeypad::btnPirro(std::int32_t key) const
{
    return m_IsKeyValid(key) ? m_Buttons[static_cast<std::size_t>(key - 1)] : nullptr;
}

bool kvPirroKeypad::IsMarked(std::int32_t key) const
{
    return m_IsKeyValid(key) && m_Buttons[static_cast<std::size_t>(key - 1)]->IsMarked();
}

void kvPirroKeypad::mark(std::int32_t key, bool on)
{
    if (m_IsKeyValid(key))
        m_Buttons[static_cast<std::size_t>(key - 1)]->SetMarked(on);
}

void kvPirroKeypad::SetSelectedKey(std::int32_t key)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.SelectedKey", [&] {
        // This return leaves only the lambda: the change notice below is sent even when the key is
        // rejected or already selected.
        if (key == m_SelectedKey || !m_IsKeyValid(key))
            return;
        // 0 stands for no selection, which ReadProperties leaves behind when the saved number is
        // out of range.
        if (m_SelectedKey != 0)
            mark(m_SelectedKey, false);
        m_SelectedKey = key;
        mark(key, true);
    });
    m_Site.PropertyChanged(kSelectedKey);
}

void kvPirroKeypad::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    m_Site.PropertyChanged(kEnabled);
}

void kvPirroKeypad::InitProperties()
{
    m_SelectedKey = kDefaultKey;
    m_Enabled = false;
}

void kvPirroKeypad::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    orvo::StepLog run(kModule, "OrvoTovrin.kvPirroKeypad.UserControl_ReadProperties", orvo::StepLog::Text::Bare);
    std::int32_t saved = kDefaultKey;
    run.step([&] { saved = bag.Read<std::int32_t>(kSelectedKey, kDefaultKey); });
    // With the selection at 0 the mouse handler sees a change for every valid key, so even a saved
    // 6 gets its mark and its signal. Button 0 keeps it from asking for a menu.
    if (m_Site.UserMode()) {
        // The mark follows the saved key and the host hears of it.
        m_SelectedKey = 0;
        if (m_IsKeyValid(saved))
            run.step([&] { btnPirro_MouseUp(saved, 0); });
    } else {
        m_SelectedKey = saved;
    }
    run.step([&] { m_Enabled = bag.Read<bool>(kEnabled, false); });
    m_Site.ClearChanged();
}

void kvPirroKeypad::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::StepLog run(kModule, "OrvoTovrin.kvPirroKeypad.UserControl_WriteProperties", orvo::StepLog::Text::Bare);
    run.step([&] { bag.Write(kSelectedKey, m_SelectedKey, kDefaultKey); });
    run.step([&] { bag.Write(kEnabled, m_Enabled, false); });
}

void kvPirroKeypad::btnPirro_MouseUp(std::int32_t index, std::int32_t button)
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.btnPirro_MouseUp", [&] {
        // Releasing on the selected key again emits no KeySelected, but the right button still
        // asks for the menu. For a newly chosen key KeySelected goes out before ContextMenu.
        if (index != m_SelectedKey) {
            if (m_SelectedKey > 0)
                mark(m_SelectedKey, false);
            m_SelectedKey = index;
            mark(index, true);
            emit KeySelected(index);
        }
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
            // The position is relative to the key that received the event, so it can be tested
            // against that key's own rect.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release outside the button is no click.
            if (m_Buttons[static_cast<std::size_t>(k - 1)]->rect().contains(mouse->position().toPoint()))
                btnPirro_MouseUp(k, mouse->button() == Qt::RightButton ? 2 : 1);
            break;
        }
    }
    // The release is passed on, so the button still does its own handling of it.
    return QWidget::eventFilter(watched, event);
}

void kvPirroKeypad::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.UserControl_Resize", [&] {
        m_Back->setGeometry(0, 0, width(), height());
        m_Back->lower();
        m_PositionKeys();
    });
}

void kvPirroKeypad::m_GetFixedPosition()
{
    for (std::int32_t k = 1; k <= kKeys; ++k) {
        const std::int32_t r = (k - 1) / 5, c = (k - 1) % 5;
        // Integer division gives the row, the remainder the column: key 7 has r = 1 and c = 1 and
        // lies at (1020, 795).
        m_Design[static_cast<std::size_t>(k - 1)] = QPointF(240 + 780 * c, 225 + 570 * r);
    }
}

void kvPirroKeypad::m_PositionKeys()
{
    orvo::trapped(kModule, "OrvoTovrin.kvPirroKeypad.m_PositionKeys", [&] {
        // The table starts as zeros and key 1 gets x = 240, so a zero here means that it is still
        // unfilled.
        if (m_Design[0].x() == 0)
            m_GetFixedPosition();
        // A zero size would make the divisions below divide by zero.
        if (width() <= 0 || height() <= 0)
            return;
        // The factor is design size over present size, so places are divided by it. At 540 pixels
        // wide fx is about 0.5 and key 1 goes from x = 16 to x = 32. Only places are scaled; the
        // keys keep their size.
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
