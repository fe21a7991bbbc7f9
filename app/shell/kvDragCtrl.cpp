/*
 * Carries a command from a drag source to a drop target inside the program. The source stores a
 * record or a command object, directly or through CDragDrop, then starts the drag, which places
 * the hidden widget and runs a QDrag. The drag data hold only a token: the target checks it with
 * IsCarrierData and reads the command from the carrier, so storing must come before starting.
 * Record and object are kept side by side, and m_CmdObjLast tells which was stored last.
 */
#include "app/shell/kvDragCtrl.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QUuid>

#include "app/foundation/ErrorTrap.h"
#include "app/model/KvCommand.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "OrvoTovrin.kvDragCtrl";

kvDragCtrl::DragRunner &dragRunner()
{
    static kvDragCtrl::DragRunner run;
    return run;
}

// An installed runner takes over the whole drag, without the test for a held button. Otherwise
// copy and move are both offered, with copy as the default.
void runDrag(QDrag &drag)
{
    if (dragRunner()) {
        dragRunner()(drag);
        return;
    }
    // A drag follows a held button; without one there is nothing to drag.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

CDragDrop *&currentDragDrop()
{
    static CDragDrop *current = nullptr;
    return current;
}

} // namespace

QString kvDragCtrl::MimeType() { return QStringLiteral("application/x-tovrin-orvo-command"); }

void kvDragCtrl::SetDragRunner(DragRunner run) { dragRunner() = std::move(run); }

// The token is a fresh UUID for each carrier, so a drag from a second running program, which uses
// the same MIME type, is not taken for this one's.
kvDragCtrl::kvDragCtrl(QWidget *parent)
    : QWidget(parent), m_Token(QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
{
    setObjectName(QStringLiteral("kvDrag"));
    setFixedSize(1, 1);
    hide();
}

kvDragCtrl::~kvDragCtrl() = default;

// Null empties the object but leaves m_CmdObjLast alone: after a record, a command and then null,
// DroppedCommandData falls back to the record while CommandType still answers the command's type.
void kvDragCtrl::SetCmdObj(std::shared_ptr<model::KvCommand> command)
{
    orvo::trapped(kModule, "OrvoTovrin.kvDragCtrl.CmdObj", [&] {
        m_CmdObj = std::move(command);
        if (m_CmdObj) {
            m_CmdObjLast = true;
            m_CommandType = m_CmdObj->CommandType();
        }
    });
}

void kvDragCtrl::SetOrvoCommandData(const model::OrvoCommandData &record)
{
    m_Record = record;
    m_CmdObjLast = false;
    m_CommandType = record.CommandType;
}

model::OrvoCommandData kvDragCtrl::DroppedCommandData() const
{
    return orvo::trapped(kModule, "OrvoTovrin.kvDragCtrl.OrvoCommandData", m_Record, [&] {
        if (!m_CmdObjLast || !m_CmdObj)
            return m_Record;
        const model::KvCommand &c = *m_CmdObj;
        model::OrvoCommandData r;
        r.Name = c.Name();
        r.Brand = c.Brand();
        r.Component = c.Component();
        r.CodeBytes = c.Command();
        r.CodeLen = c.CmdLen();
        r.ToggleBytes = c.ToggleCommand();
        r.ToggleLen = c.ToggleCmdLen();
        r.CommandType = c.CommandType();
        return r;
    });
}

void kvDragCtrl::StartDrag(QWidget *sourceHwnd, float x, float y)
{
    using platform::CLng;
    constexpr std::int32_t tpp = platform::kTwipsPerPixel;
    QPoint point;
    // Each step goes on after a failing one: the drag starts regardless.
    orvo::trapped(kModule, "OrvoTovrin.kvDragCtrl.StartDrag",
                  [&] { point = QPoint(CLng(x) / tpp, CLng(y) / tpp); });
    // Set before the null test, so a start without a source also clears the source of the previous
    // drag.
    m_SourceHwnd = sourceHwnd;
    orvo::trapped(kModule, "OrvoTovrin.kvDragCtrl.StartDrag", [&] {
        if (!sourceHwnd)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The drag has no source window."));
        // The point goes from the source's client area through screen coordinates to the parent's,
        // because move works in the parent's; without a parent the screen position stands.
        point = sourceHwnd->mapToGlobal(point);
        if (QWidget *holder = parentWidget())
            point = holder->mapFromGlobal(point);
        m_PlaceTwips = QPoint(CLng(double(point.x()) * tpp), CLng(double(point.y()) * tpp));
        move(point);
    });
    AcceptDrag();
    begin();
}

void kvDragCtrl::begin()
{
    orvo::trapped(kModule, "OrvoTovrin.kvDragCtrl.StartDrag", [&] {
        QDrag drag(this);
        drag.setMimeData(CreateMimeData());
        if (!m_AcceptIcon.isNull()) {
            drag.setDragCursor(m_AcceptIcon, Qt::CopyAction);
            drag.setDragCursor(m_AcceptIcon, Qt::MoveAction);
        }
        if (!m_RejectIcon.isNull())
            drag.setDragCursor(m_RejectIcon, Qt::IgnoreAction);
        runDrag(drag);
    });
}

void kvDragCtrl::RejectDrag() { m_Rejecting = true; }

void kvDragCtrl::AcceptDrag() { m_Rejecting = false; }

bool kvDragCtrl::IsCarrierData(const QMimeData *data) const
{
    return data && data->hasFormat(MimeType()) && data->data(MimeType()) == m_Token;
}

QMimeData *kvDragCtrl::CreateMimeData() const
{
    auto *data = new QMimeData;
    data->setData(MimeType(), m_Token);
    return data;
}

QPixmap kvDragCtrl::AcceptDropResource()
{
    // A hollow rectangle two pixels thick, 32 wide and 17 high, in the middle.
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    // Rows 7 to 23: bottom() is 7 + 17 - 1 = 23, so the lower bar starts at 22 and fills rows 22
    // and 23. The right bar likewise fills columns 30 and 31.
    const QRect r(0, 7, 32, 17);
    g.drawRect(r.left(), r.top(), r.width(), 2);
    g.drawRect(r.left(), r.bottom() - 1, r.width(), 2);
    g.drawRect(r.left(), r.top(), 2, r.height());
    g.drawRect(r.right() - 1, r.top(), 2, r.height());
    return p;
}

QPixmap kvDragCtrl::DropRejectResource()
{
    // A black circle of about 20 pixels with a bar from upper left to lower
    // right, outlined in white.
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    const QRectF ring(6, 6, 20, 20);
    g.setBrush(Qt::NoBrush);
    // White at width 6 goes under black at width 3 on the same lines, leaving 1.5 pixels of white
    // on either side; the reverse order would hide the black.
    g.setPen(QPen(Qt::white, 6));
    g.drawEllipse(ring);
    g.drawLine(QPointF(9, 9), QPointF(23, 23));
    g.setPen(QPen(Qt::black, 3));
    g.drawEllipse(ring);
    g.drawLine(QPointF(9, 9), QPointF(23, 23));
    return p;
}

// ---- CDragDrop

CDragDrop::CDragDrop(kvDragCtrl *carrier) : m_Drag(carrier), m_Previous(currentDragDrop())
{
    currentDragDrop() = this;
}

CDragDrop::~CDragDrop()
{
    // Only the newest object hands the place back to the one before it; ending an older one leaves
    // Current() as it is.
    if (currentDragDrop() == this)
        currentDragDrop() = m_Previous;
}

CDragDrop *CDragDrop::Current() { return currentDragDrop(); }

void CDragDrop::StartDragProcess(QWidget *ctrlDrag, float x, float y) noexcept
{
    // An exception leaving a noexcept function would end the program, so it stops here. Once the
    // carrier is destroyed the QPointer is null and the call does nothing.
    try {
        if (m_Drag)
            m_Drag->StartDrag(ctrlDrag, x, y);
    } catch (...) {
    }
}

void CDragDrop::SetCmdObj(std::shared_ptr<model::KvCommand> command) noexcept
{
    try {
        if (m_Drag)
            m_Drag->SetCmdObj(std::move(command));
    } catch (...) {
    }
}

void CDragDrop::SetCommandData(const model::OrvoCommandData &record) noexcept
{
    try {
        if (m_Drag)
            m_Drag->SetOrvoCommandData(record);
    } catch (...) {
    }
}

std::int32_t CDragDrop::CommandType() const noexcept { return m_Drag ? m_Drag->CommandType() : 0; }

} // namespace orvo::shell
