/*
 * Presents a widget's Qt events as numbered window messages and lets an owner see, replace or drop
 * them. Attach installs an EntryPoint as event filter on the widget. Its eventFilter translates
 * the event with MessageOf and, for messages with a nonzero mode, calls WindowProc through the
 * bound target. WindowProc orders the owner and the widget by that mode, and reaches the widget
 * through CallPrevious, which delivers the event being filtered. Attach clears the modes, so
 * SetMsg calls belong after it.
 */
#include "app/foundation/cThunkClass.h"

#include "app/foundation/ErrorTrap.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWheelEvent>

namespace mThunkClass {

namespace {

// Packs two 16-bit halves: (10, 20) gives 0x0014000A. The masks keep a negative half from spilling
// into the other, so (5, -1) gives 0xFFFF0005; values beyond 16 bits lose their upper part.
std::int32_t makeLong(int low, int high)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high & 0xFFFF) << 16)
                                     | static_cast<std::uint32_t>(low & 0xFFFF));
}

// Combines the held buttons and modifiers as Windows' MK_ flags: the left button with Ctrl gives
// 0x1 | 0x8 = 0x9.
std::int32_t keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    std::int32_t k = 0;
    if (buttons & Qt::LeftButton)
        k |= 0x1;
    if (buttons & Qt::RightButton)
        k |= 0x2;
    if (mods & Qt::ShiftModifier)
        k |= 0x4;
    if (mods & Qt::ControlModifier)
        k |= 0x8;
    if (buttons & Qt::MiddleButton)
        k |= 0x10;
    return k;
}

// Windows' virtual-key code of a Qt key; 0 for keys without one here.
std::int32_t virtualKey(int key)
{
    // Qt numbers these keys by their ASCII capitals and digits, as Windows does, so the code
    // passes unchanged.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // Both ranges are consecutive: F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

std::int32_t buttonMessage(Qt::MouseButton b, std::int32_t left, std::int32_t right, std::int32_t middle)
{
    switch (b) {
    case Qt::LeftButton: return left;
    case Qt::RightButton: return right;
    case Qt::MiddleButton: return middle;
    default: return 0;
    }
}

} // namespace

// Gives nothing for events without a message here, which the filter then leaves to the widget.
// Positions are packed with x in the low half and y in the high half.
std::optional<Message> MessageOf(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::FocusIn: return Message{wm::SetFocus, 0, 0};
    case QEvent::FocusOut: return Message{wm::KillFocus, 0, 0};
    case QEvent::Move: {
        const auto &e = static_cast<const QMoveEvent &>(event);
        return Message{wm::Move, 0, makeLong(e.pos().x(), e.pos().y())};
    }
    case QEvent::Resize: {
        const auto &e = static_cast<const QResizeEvent &>(event);
        return Message{wm::Size, 0, makeLong(e.size().width(), e.size().height())};
    }
    case QEvent::EnabledChange: return Message{wm::Enable, 0, 0};
    case QEvent::Paint: return Message{wm::Paint, 0, 0};
    case QEvent::Close: return Message{wm::Close, 0, 0};
    case QEvent::Show: return Message{wm::ShowWindow, 1, 0};
    case QEvent::Hide: return Message{wm::ShowWindow, 0, 0};
    case QEvent::ContextMenu: {
        const auto &e = static_cast<const QContextMenuEvent &>(event);
        return Message{wm::ContextMenu, 0, makeLong(e.globalPos().x(), e.globalPos().y())};
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &e = static_cast<const QKeyEvent &>(event);
        // lParam carries only the repeat count, at least 1, and none of the other bits of a
        // Windows key message. A key without a code still gives a message, with wParam 0.
        return Message{event.type() == QEvent::KeyPress ? wm::KeyDown : wm::KeyUp, virtualKey(e.key()),
                       std::max(1, e.count())};
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto &e = static_cast<const QMouseEvent &>(event);
        // A move keeps this value; the other three types replace it, with 0 for a button other
        // than left, right or middle.
        std::int32_t msg = wm::MouseMove;
        if (event.type() == QEvent::MouseButtonPress)
            msg = buttonMessage(e.button(), wm::LButtonDown, wm::RButtonDown, wm::MButtonDown);
        else if (event.type() == QEvent::MouseButtonRelease)
            msg = buttonMessage(e.button(), wm::LButtonUp, wm::RButtonUp, wm::MButtonUp);
        else if (event.type() == QEvent::MouseButtonDblClick)
            msg = buttonMessage(e.button(), wm::LButtonDblClk, wm::RButtonDblClk, wm::MButtonDblClk);
        if (msg == 0)
            return std::nullopt;
        const QPoint p = e.position().toPoint();
        return Message{msg, keyState(e.buttons(), e.modifiers()), makeLong(p.x(), p.y())};
    }
    case QEvent::Wheel: {
        const auto &e = static_cast<const QWheelEvent &>(event);
        const QPoint p = e.globalPosition().toPoint();
        // The wheel delta goes into the high half: 120 with Ctrl held gives 0x00780008. Unlike the
        // other mouse messages, the position is on the screen, not in the widget.
        return Message{wm::MouseWheel, makeLong(keyState(e.buttons(), e.modifiers()), e.angleDelta().y()),
                       makeLong(p.x(), p.y())};
    }
    default: return std::nullopt;
    }
}

// False lets Qt deliver the event as usual; true stops it, so from the call of m_target on the
// widget gets the event only if CallPrevious runs.
bool EntryPoint::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_object || !m_target || !watched->isWidgetType())
        return false;
    QWidget *w = static_cast<QWidget *>(watched);
    if (w != m_object->Window())
        return false;
    const std::optional<Message> m = MessageOf(*event);
    // Mode 0 and the high messages: the widget alone, as before.
    if (!m || m->msg >= cThunkClass::kMessageCount || m_object->Mode(m->msg) == 0)
        return false;
    Dispatch d{w, event, m->msg, false, 0};
    // Handling one event can bring another through this filter before it ends. Saving the outer
    // record and restoring it afterwards gives each level its own event to deliver.
    Dispatch *outer = m_dispatch;
    m_dispatch = &d;
    m_target(m_object, w, m->msg, m->wParam, m->lParam);
    m_dispatch = outer;
    // Delivered in place already, consumed by the owner, or dropped.
    return true;
}

std::int32_t EntryPoint::CallPrevious(QWidget *hwnd, std::int32_t msg)
{
    Dispatch *d = m_dispatch;
    // Only the message being filtered can be delivered, as the Qt event exists only during that
    // call; anything else gives 0.
    if (!d || d->window != hwnd || d->msg != msg)
        return 0;
    if (!d->delivered) {
        // Marked before delivery, so a further call for the same message returns the stored result
        // instead of delivering the event twice.
        d->delivered = true;
        // event() is protected in QWidget but public in QObject, hence the base pointer. Calling
        // it directly also bypasses the event filters, so this one is not entered again for the
        // same event.
        QObject *target = d->window;
        d->result = target->event(d->event) ? 1 : 0;
    }
    return d->result;
}

void InitPushParamThunk(EntryPoint &entry, cThunkClass *object, Target target) noexcept { entry.bind(object, target); }

std::int32_t RedirectClassWindowProc(cThunkClass *object, QWidget *hwnd, std::int32_t msg, std::int32_t wParam,
                                     std::int32_t lParam) noexcept
{
    return object ? object->WindowProc(hwnd, msg, wParam, lParam) : 0;
}

void UnSubClass(SubclassRecord &record, QWidget *) noexcept
{
    orvo::trapped("OrvoTovrin.mThunkClass", "OrvoTovrin.mThunkClass.UnSubClass", [&] {
        if (!record.installed)
            return;
        if (record.window && record.entry)
            record.window->removeEventFilter(record.entry.get());
        // The entry itself is kept: SubClass binds it again, and a Detach made by the owner during
        // a message does not destroy the filter that is still running.
        record.window = nullptr;
        record.installed = false;
    });
}

void SubClass(SubclassRecord &record, QWidget *hwnd, cThunkClass *object) noexcept
{
    orvo::trapped("OrvoTovrin.mThunkClass", "OrvoTovrin.mThunkClass.SubClass", [&] {
        // The old window is released before the new arguments are checked, so a failed call leaves
        // nothing subclassed.
        if (record.installed)
            UnSubClass(record, record.window);
        if (!hwnd || !object)
            orvo::raise(orvo::err::ObjectNotSet);
        if (!record.entry)
            record.entry = std::make_unique<EntryPoint>();
        InitPushParamThunk(*record.entry, object, &RedirectClassWindowProc);
        hwnd->installEventFilter(record.entry.get());
        record.window = hwnd;
        record.installed = true;
    });
}

} // namespace mThunkClass

cThunkClass::cThunkClass(QObject *parent) : QObject(parent) {}

// Takes the filter off the widget, which may outlive this object.
cThunkClass::~cThunkClass() { Detach(); }

void cThunkClass::Attach(QWidget *hwnd, iThunkClass *Owner) noexcept
{
    orvo::trapped("OrvoTovrin.cThunkClass", "OrvoTovrin.cThunkClass.Attach", [&] {
        // Checked before anything is stored, so a null window leaves an existing attachment as it
        // was.
        if (!hwnd)
            orvo::raise(orvo::err::ObjectNotSet);
        m_owner = Owner;
        m_window = hwnd;
        // Every message starts in mode 0, with the widget alone; modes set for an earlier window
        // do not carry over.
        m_modes.fill(0);
        mThunkClass::SubClass(m_record, hwnd, this);
    });
}

void cThunkClass::Detach() noexcept
{
    orvo::trapped("OrvoTovrin.cThunkClass", "OrvoTovrin.cThunkClass.Detach", [&] {
        if (!m_record.installed && !m_window)
            return;
        mThunkClass::UnSubClass(m_record, m_window);
        m_window = nullptr;
    });
}

void cThunkClass::SetMsg(std::int32_t lMsg, std::int32_t nHandle) noexcept
{
    orvo::trapped("OrvoTovrin.cThunkClass", "OrvoTovrin.cThunkClass.SetMsg", [&] {
        if (lMsg < 0)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        // A message above the table is ignored without an error, whereas a negative one is an
        // error. Such high messages stay with the widget alone.
        if (lMsg >= kMessageCount)
            return;
        // The modes are stored as bytes, so a larger value would be cut: 256 would become 0.
        if (nHandle < 0 || nHandle > 255)
            orvo::raise(orvo::err::Overflow);
        m_modes[static_cast<std::size_t>(lMsg)] = static_cast<std::uint8_t>(nHandle);
    });
}

std::int32_t cThunkClass::Mode(std::int32_t lMsg) const noexcept
{
    return lMsg >= 0 && lMsg < kMessageCount ? m_modes[static_cast<std::size_t>(lMsg)] : 0;
}

std::int32_t cThunkClass::callPrevious(QWidget *hwnd, std::int32_t msg)
{
    return m_record.entry ? m_record.entry->CallPrevious(hwnd, msg) : 0;
}

void cThunkClass::tellOwner(QWidget *hwnd, std::int32_t msg, std::int32_t wParam, std::int32_t lParam,
                            bool &handled, std::int32_t &result)
{
    // The signal is sent only when there is no owner object; one message never goes both ways.
    if (m_owner)
        m_owner->Message(hwnd, msg, wParam, lParam, handled, result);
    else
        emit WindowMessage(hwnd, msg, wParam, lParam, handled, result);
}

std::int32_t cThunkClass::WindowProc(QWidget *hwnd, std::int32_t msg, std::int32_t wParam,
                                     std::int32_t lParam) noexcept
{
    // Declared outside the trapped body, so an error part way still returns the result reached by
    // then.
    std::int32_t result = 0;
    orvo::trapped("OrvoTovrin.cThunkClass", "OrvoTovrin.cThunkClass.WindowProc", [&] {
        if (msg < 0 || msg >= kMessageCount) {
            result = callPrevious(hwnd, msg);
            return;
        }
        bool handled = false;
        switch (m_modes[static_cast<std::size_t>(msg)]) {
        case 0: result = callPrevious(hwnd, msg); break;
        // Owner first: if it sets handled, its result stands and the widget never sees the event.
        case 1:
            tellOwner(hwnd, msg, wParam, lParam, handled, result);
            if (!handled)
                result = callPrevious(hwnd, msg);
            break;
        // Widget first: the owner is told afterwards and can still change the result, but handled
        // has no effect because the event is already delivered.
        case 2:
            result = callPrevious(hwnd, msg);
            tellOwner(hwnd, msg, wParam, lParam, handled, result);
            break;
        // Modes 3 to 255 drop the message: neither side is called, and eventFilter still returns
        // true, so the widget does not get it.
        default: result = 0; break;
        }
    });
    return result;
}
