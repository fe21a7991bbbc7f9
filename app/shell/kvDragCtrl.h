#pragma once
// The drag carrier: one invisible control on the main window that every drag
// of a command in the program drags. A drag source stores what is dragged
// in it (a palette a command-data record, the macro tree a command object)
// and starts the drag; the drop target reads it back. The drag itself is a
// QDrag whose data is one entry of our own MIME type naming this carrier, so
// a target can tell the carrier's drags from any other drop.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/model/OrvoCommandData.h"

class QDrag;
class QMimeData;

namespace orvo::model {
class KvCommand;
}

namespace orvo::shell {

using OrvoCommandData = model::OrvoCommandData;
using OrvoRoutingData = model::RoutingData;

class kvDragCtrl : public QWidget {
    Q_OBJECT
public:
    // The MIME type of the carrier's drags.
    static QString MimeType();

    explicit kvDragCtrl(QWidget *parent = nullptr);
    ~kvDragCtrl() override;

    std::int32_t CommandType() const { return m_CommandType; }
    // The control the current drag started from; nullptr before the first.
    QWidget *SourceHwnd() const { return m_SourceHwnd.data(); }
    std::shared_ptr<model::KvCommand> CmdObj() const { return m_CmdObj; }
    // Setting a command takes its type; setting none keeps the type.
    void SetCmdObj(std::shared_ptr<model::KvCommand> command);
    // A copy in either direction; storing a record takes its type.
    model::OrvoCommandData OrvoCommandData() const { return m_Record; }
    void SetOrvoCommandData(const model::OrvoCommandData &record);
    // What a drop from another control inserts: the stored record, or,
    // when a command object was stored after it, a record of that command
    // (its texts, bytes and type; the routing is the target's to fill).
    model::OrvoCommandData DroppedCommandData() const;

    // Places the carrier under the point (twips in the source's client area)
    // and begins the drag.
    void StartDrag(QWidget *sourceHwnd, float x, float y);
    void RejectDrag();
    void AcceptDrag();
    // True while the reject icon is the drag icon.
    bool IsRejecting() const { return m_Rejecting; }

    QPixmap AcceptDragIcon() const { return m_AcceptIcon; }
    void SetAcceptDragIcon(const QPixmap &icon) { m_AcceptIcon = icon; }
    QPixmap RejectDragIcon() const { return m_RejectIcon; }
    void SetRejectDragIcon(const QPixmap &icon) { m_RejectIcon = icon; }

    // The carrier's place on its window in twips.
    QPoint PlaceTwips() const { return m_PlaceTwips; }

    // True when the drag data is this carrier's.
    bool IsCarrierData(const QMimeData *data) const;
    // The drag data that names this carrier.
    QMimeData *CreateMimeData() const;

    // What runs a prepared drag: QDrag::exec while a mouse button is down,
    // by default; tests install their own. An empty function restores it.
    using DragRunner = std::function<void(QDrag &drag)>;
    static void SetDragRunner(DragRunner run);

    // The pictures of the icon resources "ACCEPTDROP" and "DROPREJECT".
    static QPixmap AcceptDropResource();
    static QPixmap DropRejectResource();

private:
    void begin();

    QPixmap m_AcceptIcon;
    QPixmap m_RejectIcon;
    model::OrvoCommandData m_Record;
    std::shared_ptr<model::KvCommand> m_CmdObj;
    bool m_CmdObjLast = false;
    QPointer<QWidget> m_SourceHwnd;
    std::int32_t m_CommandType = 0;
    bool m_Rejecting = false;
    QPoint m_PlaceTwips;
    QByteArray m_Token;
};

// The application's drag-and-drop object: drag sources load the carrier
// through it and start the drag.
class CDragDrop {
public:
    // Binds to the main window's carrier. The newest live object is the
    // one Current() answers.
    explicit CDragDrop(kvDragCtrl *carrier);
    ~CDragDrop();
    CDragDrop(const CDragDrop &) = delete;
    CDragDrop &operator=(const CDragDrop &) = delete;

    // Starts the drag of what was stored from the control at the point
    // (twips in that control).
    void StartDragProcess(QWidget *ctrlDrag, float x, float y) noexcept;
    void SetCmdObj(std::shared_ptr<model::KvCommand> command) noexcept;
    void SetCommandData(const model::OrvoCommandData &record) noexcept;
    // 0 when there is no carrier.
    std::int32_t CommandType() const noexcept;

    kvDragCtrl *Carrier() const { return m_Drag.data(); }
    static CDragDrop *Current();

private:
    QPointer<kvDragCtrl> m_Drag;
    CDragDrop *m_Previous = nullptr;
};

} // namespace orvo::shell
