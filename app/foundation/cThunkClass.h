#pragma once
// Window subclassing: the messages of a widget go first to the cThunkClass
// attached to it, which by a mode per message number lets the widget handle
// them alone (0), asks its owner first (1), lets the widget handle them and
// then shows the owner the result (2), or drops them (any other mode).
//
// Qt has no window procedures: the entry point is an event filter bound to
// its cThunkClass, the messages are the Qt events given their Windows
// message numbers (WM_KILLFOCUS 8 for a focus-out, ...; see mThunkClass::
// MessageOf), and "the previous procedure" is the widget's own handling of
// the event, which the entry point delivers in place when the mode asks for
// it. Events without a message number, and message numbers 912 and above,
// always reach the widget as before.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QEvent;
class cThunkClass;

// What the owner of a cThunkClass implements.
class iThunkClass {
public:
    virtual ~iThunkClass() = default;
    virtual void Message(QWidget *hwnd, std::int32_t lMsg, std::int32_t wParam, std::int32_t lParam, bool &bHandled,
                         std::int32_t &lReturnValue) = 0;
};

namespace mThunkClass {

// Windows message numbers of the events the entry point passes on.
namespace wm {
inline constexpr std::int32_t Move = 0x3, Size = 0x5, SetFocus = 0x7, KillFocus = 0x8, Enable = 0xA, Paint = 0xF,
                              Close = 0x10, ShowWindow = 0x18, ContextMenu = 0x7B, KeyDown = 0x100, KeyUp = 0x101,
                              MouseMove = 0x200, LButtonDown = 0x201, LButtonUp = 0x202, LButtonDblClk = 0x203,
                              RButtonDown = 0x204, RButtonUp = 0x205, RButtonDblClk = 0x206, MButtonDown = 0x207,
                              MButtonUp = 0x208, MButtonDblClk = 0x209, MouseWheel = 0x20A;
}

struct Message {
    std::int32_t msg = 0;
    std::int32_t wParam = 0;
    std::int32_t lParam = 0;
};
// The message an event stands for; none for the others.
std::optional<Message> MessageOf(const QEvent &event);

using Target = std::int32_t (*)(cThunkClass *object, QWidget *hwnd, std::int32_t msg, std::int32_t wParam,
                                std::int32_t lParam);

// One object's entry point: an event filter with the object and the shared
// target fixed into it.
class EntryPoint : public QObject {
public:
    EntryPoint() = default;
    void bind(cThunkClass *object, Target target)
    {
        m_object = object;
        m_target = target;
    }
    // The previous procedure: the widget handles the event now in dispatch
    // (once); 0 outside a dispatch.
    std::int32_t CallPrevious(QWidget *hwnd, std::int32_t msg);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Dispatch {
        QWidget *window = nullptr;
        QEvent *event = nullptr;
        std::int32_t msg = 0;
        bool delivered = false;
        std::int32_t result = 0;
    };
    cThunkClass *m_object = nullptr;
    Target m_target = nullptr;
    Dispatch *m_dispatch = nullptr;
};

// The subclassing record: where the entry point is installed (a previous
// procedure is saved while it is) and the entry point itself.
struct SubclassRecord {
    QPointer<QWidget> window;
    bool installed = false;
    std::unique_ptr<EntryPoint> entry;
};

void SubClass(SubclassRecord &record, QWidget *hwnd, cThunkClass *object) noexcept;
void UnSubClass(SubclassRecord &record, QWidget *hwnd) noexcept;
std::int32_t RedirectClassWindowProc(cThunkClass *object, QWidget *hwnd, std::int32_t msg, std::int32_t wParam,
                                     std::int32_t lParam) noexcept;
void InitPushParamThunk(EntryPoint &entry, cThunkClass *object, Target target) noexcept;

} // namespace mThunkClass

class cThunkClass : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kMessageCount = 912;

    explicit cThunkClass(QObject *parent = nullptr);
    ~cThunkClass() override;

    // The owner is not owned: it must outlive the attachment (it usually
    // holds this object). Without one the WindowMessage signal stands in.
    void Attach(QWidget *hwnd, iThunkClass *Owner) noexcept;
    void Detach() noexcept;
    // Mode 0 to 255 for a message below 912; larger message numbers are
    // ignored, a negative one or a mode outside 0 to 255 logs.
    void SetMsg(std::int32_t lMsg, std::int32_t nHandle) noexcept;
    std::int32_t Mode(std::int32_t lMsg) const noexcept;
    // Dispatches one message (for the entry point).
    std::int32_t WindowProc(QWidget *hwnd, std::int32_t msg, std::int32_t wParam, std::int32_t lParam) noexcept;

    QWidget *Window() const { return m_window; }

signals:
    void WindowMessage(QWidget *hwnd, std::int32_t lMsg, std::int32_t wParam, std::int32_t lParam, bool &bHandled,
                       std::int32_t &lReturnValue);

private:
    void tellOwner(QWidget *hwnd, std::int32_t msg, std::int32_t wParam, std::int32_t lParam, bool &handled,
                   std::int32_t &result);
    std::int32_t callPrevious(QWidget *hwnd, std::int32_t msg);

    mThunkClass::SubclassRecord m_record;
    QPointer<QWidget> m_window;
    iThunkClass *m_owner = nullptr;
    std::array<std::uint8_t, kMessageCount> m_modes{};
};
