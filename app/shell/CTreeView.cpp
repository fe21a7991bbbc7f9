/*
 * Shows a macro as one root node with a child for each command, and turns mouse and drag events on
 * the control into calls on the owner window. HookTreeView installs an event filter on the
 * viewport; eventFilter converts pixel points to twips and passes them to the m_TreeView_
 * handlers, which find the node again with hitTest. Each node carries its key, tag and image key
 * in item data, and a command's tag is the 1-based position handed to the owner on drops and
 * deletions. Set the owner, macro and control before calling DisplayMacro, since the root's text
 * and colour come from the owner's current screen.
 */
#include "app/shell/CTreeView.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

#include "app/foundation/ErrorTrap.h"
#include "app/model/KvCommand.h"
#include "app/model/kvMacro.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/kvDragCtrl.h"
#include "platform/ui/Screen.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "OrvoTovrin.CTreeView";
// Key, tag and image key sit side by side on column 0 under separate roles. The picture drawn
// cannot be read back as a name, so the image key is stored next to it for m_CanNodebeMoved.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr float kTwips = static_cast<float>(platform::kTwipsPerPixel);

QString proc(const char *name) { return QStringLiteral("OrvoTovrin.CTreeView.") + QLatin1String(name); }

// Runs a body that returns nothing under the error trap, labelled with its procedure name. The
// temporary behind constData() lives until the whole call ends, so the name stays valid while the
// body runs.
template <class F>
void step(const char *name, F &&body)
{
    orvo::trapped(kModule, proc(name).toLatin1().constData(), std::forward<F>(body));
}

// Turns a null owner into a raised error, so callers inside a trapped body can use the reference
// without a check of their own.
IBaseUnit &owner(IBaseUnit *base)
{
    if (!base)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The macro tree has no owner window."));
    return *base;
}

// A node's tag as a number; raises for a node without one.
std::int32_t tagValue(const QTreeWidgetItem *node)
{
    bool ok = false;
    // The root has no tag, so its empty string fails the conversion and raises. Callers that may
    // meet the root test m_CanNodebeMoved first.
    const std::int32_t v = CTreeView::NodeTag(node).toInt(&ok);
    if (!ok)
        orvo::raise(orvo::err::TypeMismatch);
    return v;
}

QIcon plainPicture(const QColor &colour, bool hollow)
{
    QPixmap p(16, 16);
    // A new pixmap has undefined contents, so it is made transparent before the shape is drawn on
    // it.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QPen(colour, 2));
    g.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(colour));
    g.drawRoundedRect(QRect(2, 2, 12, 12), 3, 3);
    return QIcon(p);
}

} // namespace

const QColor &CTreeView::Blue()
{
    static const QColor c(0, 0, 255);
    return c;
}

const QColor &CTreeView::Red()
{
    static const QColor c(255, 0, 0);
    return c;
}

QMap<QString, QIcon> CTreeView::DefaultImageList()
{
    // These keys must include "Start" and every name NodeIcon can return, because addCommandNode
    // refuses a command whose key is not in the map. The same holds for a map given to
    // SetImageList.
    return {
        {QStringLiteral("Start"), plainPicture(Qt::darkGreen, false)},
        {QStringLiteral("Cmd"), plainPicture(Qt::darkBlue, false)},
        {QStringLiteral("ToggleCmd"), plainPicture(Qt::darkBlue, true)},
        {QStringLiteral("Delay"), plainPicture(Qt::darkYellow, false)},
        {QStringLiteral("RptCmd"), plainPicture(Qt::darkCyan, false)},
        {QStringLiteral("AmpCmd"), plainPicture(Qt::darkMagenta, false)},
        {QStringLiteral("AmpCmdDef"), plainPicture(Qt::darkMagenta, true)},
        {QStringLiteral("UEI"), plainPicture(Qt::darkRed, false)},
        {QStringLiteral("RS232"), plainPicture(Qt::darkGray, false)},
        {QStringLiteral("IROut"), plainPicture(Qt::darkRed, true)},
    };
}

CTreeView::CTreeView(QObject *parent) : QObject(parent), m_Images(DefaultImageList()) {}

CTreeView::~CTreeView() { unhook(); }

QString CTreeView::NodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kKeyRole).toString() : QString();
}
QString CTreeView::NodeTag(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kTagRole).toString() : QString();
}
QString CTreeView::NodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, kImageRole).toString() : QString();
}

std::int32_t CTreeView::NodeCount() const
{
    // m_TreeView is a QPointer and turns null when the control is destroyed, so a vanished tree
    // counts as zero nodes.
    if (!m_TreeView || m_TreeView->topLevelItemCount() == 0)
        return 0;
    // The single root counts as a node: a macro of three commands gives 1 + 3 = 4.
    return 1 + m_TreeView->topLevelItem(0)->childCount();
}

QTreeWidgetItem *CTreeView::Node(std::int32_t index) const
{
    // NodeCount is 0 without a control or a root, so this range check also protects the
    // dereference below.
    if (index < 1 || index > NodeCount())
        return nullptr;
    QTreeWidgetItem *root = m_TreeView->topLevelItem(0);
    // List index 2 is the root's child 0, hence the offset of two. With three commands, Node(4) is
    // child(2), the third command.
    return index == 1 ? root : root->child(index - 2);
}

// ---- Texts, pictures and colours

QString CTreeView::NodeIcon(std::int32_t commandType, bool toggles)
{
    // The toggle flag matters for types 1 and 2 alone. A type not listed gets the plain "Cmd"
    // picture, so a new type still shows up in the tree.
    switch (commandType) {
    case 1:
    case 2:
        return toggles ? QStringLiteral("ToggleCmd") : QStringLiteral("Cmd");
    case 3:
        return QStringLiteral("Delay");
    case 5:
        return QStringLiteral("RptCmd");
    case 6:
        return QStringLiteral("AmpCmd");
    case 13:
        return QStringLiteral("RS232");
    case 14:
        return QStringLiteral("UEI");
    case 134:
        return QStringLiteral("AmpCmdDef");
    default:
        return QStringLiteral("Cmd");
    }
}

QString CTreeView::m_GetNodeIcon(model::KvCommand &command)
{
    const std::int32_t type = command.CommandType();
    // The short circuit means IsCmdToggle is asked of types 1 and 2 and of no other command.
    return NodeIcon(type, (type == 1 || type == 2) && command.IsCmdToggle());
}

QColor CTreeView::m_GetNodeColor()
{
    return orvo::trapped(kModule, "OrvoTovrin.CTreeView.m_GetNodeColor", QColor(Qt::black), [&] {
        const IBaseUnit &base = owner(m_CurrentBase);
        switch (base.CurrentUserScreen()) {
        case ScreenKeypad:
        case ScreenPirroKeypad:
            // On the keypad screens a nonzero configuration is blue whatever the tier; with
            // configuration 0 the tier decides, red for a nonzero flag. The power screens look at
            // the tier alone.
            if (base.ConfigType() != 0)
                return Blue();
            return base.TierFlag() != 0 ? Red() : Blue();
        case ScreenSourcePower:
        case ScreenPowerOn:
        case ScreenPowerOff:
            return base.TierFlag() != 0 ? Red() : Blue();
        case ScreenRs232Input:
            return Blue();
        default:
            return QColor(Qt::black);
        }
    });
}

QString CTreeView::m_GetTVRootText()
{
    return orvo::trapped(kModule, "OrvoTovrin.CTreeView.m_GetTVRootText", QString(), [&] {
        const IBaseUnit &base = owner(m_CurrentBase);
        // A screen not listed yields an empty text, which ClearTreeView takes as the order to
        // leave the tree without a root.
        switch (base.CurrentUserScreen()) {
        case ScreenKeypad:
            // The keypad screen is titled as Pirro when both conditions hold: the four-zone model
            // and a nonzero configuration. Either one alone keeps the KeyPad title.
            if (base.BaseUnitModel() == BaseModelFourZone && base.ConfigType() != 0)
                return QStringLiteral("Pirro IR Command Macro");
            return QStringLiteral("KeyPad IR Command Macro");
        case ScreenSourcePower:
        case ScreenPowerOn:
        case ScreenPowerOff:
            return base.TierFlag() == 0 ? QStringLiteral("Power On IR Command Macro")
                                        : QStringLiteral("Power Off IR Command Macro");
        case ScreenPirroKeypad:
            return QStringLiteral("Pirro IR Command Macro");
        case ScreenRs232Input:
            return QStringLiteral("RS232 Input Macro");
        default:
            return QString();
        }
    });
}

// ---- Building the tree

void CTreeView::ClearTreeView()
{
    const QString text = m_GetTVRootText();
    const QColor colour = m_GetNodeColor();
    step("ClearTreeView", [&] {
        // clear() below deletes the items, so the highlight pointer is dropped first; otherwise
        // the next setDropHighlight would write to a deleted node.
        m_DropHighlight = nullptr;
        if (!m_TreeView)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No tree view is hooked."));
        m_TreeView->clear();
        // Without a root NodeCount is 0, and both m_AddMacroToTv and addCommandNode then decline
        // to add commands.
        if (text.isEmpty())
            return;
        auto *root = new QTreeWidgetItem(m_TreeView.data(), QStringList{text});
        root->setData(0, kKeyRole, RootKey());
        root->setData(0, kImageRole, QStringLiteral("Start"));
        root->setIcon(0, m_Images.value(QStringLiteral("Start")));
        root->setForeground(0, colour);
        root->setExpanded(true);
    });
}

bool CTreeView::addCommandNode(const QString &text, const QString &image, const QColor &colour, std::int32_t tag)
{
    QTreeWidgetItem *root = Node(1);
    // Both conditions are tested before the item is created, so a false result leaves the tree
    // unchanged. On false the callers go back to the bare root.
    if (!root || !m_Images.contains(image))
        return false;
    auto *node = new QTreeWidgetItem(root, QStringList{text});
    node->setData(0, kImageRole, image);
    node->setIcon(0, m_Images.value(image));
    node->setForeground(0, colour);
    node->setData(0, kTagRole, QString::number(tag));
    return true;
}

void CTreeView::m_AddMacroToTv()
{
    // Declared outside the trapped step so that its destructor runs after every way out of the
    // body, early returns included. Without it a return after setUpdatesEnabled(false) would leave
    // the control frozen.
    struct ExpandOnExit {
        CTreeView &t;
        ~ExpandOnExit()
        {
            if (t.m_TreeView)
                t.m_TreeView->setUpdatesEnabled(true);
            if (QTreeWidgetItem *root = t.Node(1))
                root->setExpanded(true);
        }
    } expand{*this};
    step("m_AddMacroToTv", [&] {
        // More than one node means commands are already shown; rebuilding the root first keeps
        // them from being listed twice.
        if (NodeCount() > 1)
            ClearTreeView();
        if (NodeCount() == 0)
            return;
        // One redraw for the whole macro.
        m_TreeView->setUpdatesEnabled(false);
        const QColor colour = m_GetNodeColor();
        IBaseUnit &base = owner(m_CurrentBase);
        const std::int32_t count = m_CurrentMacro->CommandCount();
        // Commands are numbered from 1, and i becomes the node's tag, so tag, command position and
        // list order agree after a full build.
        for (std::int32_t i = 1; i <= count; ++i) {
            std::shared_ptr<model::KvCommand> command = m_CurrentMacro->Command(i);
            if (!command)
                orvo::raise(orvo::err::ObjectNotSet);
            if (!addCommandNode(base.GetCmdName(*command), m_GetNodeIcon(*command), colour, i)) {
                // One command that cannot be shown empties the list back to the root, so the user
                // does not see part of a macro as if it were the whole.
                ClearTreeView();
                return;
            }
        }
        if (QTreeWidgetItem *root = Node(1)) {
            m_TreeView->scrollToItem(root);
            m_TreeView->setCurrentItem(root);
        }
    });
}

void CTreeView::DisplayMacro()
{
    // The root is rebuilt before the macro is looked at, so a missing or empty macro still shows
    // its title. It also leaves at most one node, which m_AddMacroToTv needs to fill the tree
    // without clearing again.
    ClearTreeView();
    step("DisplayMacro", [&] {
        if (m_CurrentMacro && m_CurrentMacro->CommandCount() > 0)
            m_AddMacroToTv();
    });
}

void CTreeView::AddCmdToTV(model::KvCommand &command, std::int32_t position)
{
    step("AddCmdToTV", [&] {
        const QString text = owner(m_CurrentBase).GetCmdName(command);
        const QColor colour = m_GetNodeColor();
        const QString image = m_GetNodeIcon(command);
        // The new node needs the root that ClearTreeView made. If the node is refused, the
        // commands already listed are removed too, and DisplayMacro is needed to bring them back.
        if (!addCommandNode(text, image, colour, position))
            ClearTreeView();
    });
}

// ---- Hooking the control

void CTreeView::unhook()
{
    // Null when nothing was hooked or the control has already been destroyed; Qt has then dropped
    // the filter and the connection itself.
    if (!m_TreeView)
        return;
    m_TreeView->viewport()->removeEventFilter(this);
    disconnect(m_CollapseConnection);
}

void CTreeView::HookTreeView(QTreeWidget *control)
{
    step("HookTreeView", [&] {
        // Must come before the assignment, because unhook works on the control m_TreeView still
        // points to. Hooking the same control twice therefore does not connect the collapse signal
        // twice.
        unhook();
        m_TreeView = control;
        // The highlighted item belongs to the previous control and means nothing in the new one.
        m_DropHighlight = nullptr;
        if (!control)
            return;
        // The filter goes on the viewport, not the tree, because a scroll area's mouse and drag
        // events arrive there, with points in viewport coordinates.
        control->viewport()->installEventFilter(this);
        m_CollapseConnection = connect(control, &QTreeWidget::itemCollapsed, this, &CTreeView::m_TreeView_Collapse);
        const int clientHeight = control->contentsRect().height();
        const int scrollBar = control->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, control);
        // The drag-over handler compares this with y in twips, so the pixel height is converted
        // here. It is measured once, at hooking, so the control should have its size by then.
        m_UsableHeight = static_cast<float>(clientHeight - scrollBar) * kTwips -
                         static_cast<float>(control->font().pointSizeF());
        // Labels change only from code; no plus and minus buttons.
        control->setEditTriggers(QAbstractItemView::NoEditTriggers);
        control->setRootIsDecorated(false);
        control->setItemsExpandable(false);
        control->setExpandsOnDoubleClick(false);
        control->setHeaderHidden(true);
        // Qt's own item drags stay off because m_TreeView_MouseDown starts the drag through
        // CDragDrop.
        control->setDragEnabled(false);
        control->setAcceptDrops(true);
        control->viewport()->setAcceptDrops(true);
        control->setSelectionMode(QAbstractItemView::SingleSelection);
    });
}

// ---- Drops

CDragDrop *CTreeView::dragDrop() const { return m_DragDrop ? m_DragDrop : CDragDrop::Current(); }

bool CTreeView::isCarrierData(const QMimeData *data) const
{
    const CDragDrop *dd = dragDrop();
    // A true result also proves that the drag object and its carrier exist; the drag handlers rely
    // on this when they dereference both without a check.
    return dd && dd->Carrier() && dd->Carrier()->IsCarrierData(data);
}

QTreeWidgetItem *CTreeView::hitTest(float x, float y) const
{
    if (!m_TreeView)
        return nullptr;
    // Takes twips, while itemAt wants viewport pixels. The result is null over empty space, which
    // the drop handlers read as "after the last command".
    return m_TreeView->itemAt(QPoint(static_cast<int>(x / kTwips), static_cast<int>(y / kTwips)));
}

bool CTreeView::m_CanNodebeMoved(const QTreeWidgetItem *node) const
{
    // No node stands for the empty space below the last command.
    if (!node)
        return true;
    const QTreeWidgetItem *root = Node(1);
    // Serves both as the test for picking a node up and as the test for dropping onto it. The root
    // fails because its parent is null, and an "AmpCmdDef" node is fixed in place.
    return root && node->parent() == root && NodeImage(node) != QLatin1String("AmpCmdDef");
}

bool CTreeView::m_IsDropRejected(bool internal)
{
    try {
        IBaseUnit &base = owner(m_CurrentBase);
        // The command limit applies to drops from outside, which add a command. Moving a command
        // within the tree leaves the count as it is, so a full macro can still be reordered.
        if (base.CurrentCommandCount() >= model::kvMacro::kMaxCommands && !internal)
            return true;
        const CDragDrop *dd = dragDrop();
        return !base.IsCmdAcceptable(dd ? dd->CommandType() : 0);
    } catch (...) {
        // Deciding failed: refused, and nothing to tell.
        return true;
    }
}

void CTreeView::setDropHighlight(QTreeWidgetItem *node)
{
    if (m_DropHighlight == node)
        return;
    // The old mark is removed before the new one is set, so at most one node is highlighted. An
    // empty brush gives the item back its default background.
    if (m_DropHighlight)
        m_DropHighlight->setBackground(0, QBrush());
    m_DropHighlight = node;
    if (node && m_TreeView)
        node->setBackground(0, m_TreeView->palette().brush(QPalette::Highlight).color().lighter(160));
}

void CTreeView::m_TreeView_DragOver(const QMimeData *data, float x, float y)
{
    step("m_TreeView_DragOver", [&] {
        if (!isCarrierData(data))
            return;
        kvDragCtrl &carrier = *dragDrop()->Carrier();
        // Near the bottom edge, or at the top, each drag-over scrolls one step. The hit test comes
        // after the scroll so that it finds the row now under the pointer.
        if (y >= m_UsableHeight)
            m_TreeView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        else if (y <= 0)
            m_TreeView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QTreeWidgetItem *target = hitTest(x, y);
        // A drag counts as internal when its source widget is this very tree.
        if (m_IsDropRejected(carrier.SourceHwnd() == m_TreeView.data())) {
            carrier.RejectDrag();
        } else if (!target) {
            carrier.AcceptDrag();
            setDropHighlight(nullptr);
        } else if (m_CanNodebeMoved(target)) {
            setDropHighlight(target);
            carrier.AcceptDrag();
        } else {
            carrier.RejectDrag();
        }
    });
}

void CTreeView::m_TreeView_DragDrop(const QMimeData *data, float x, float y)
{
    step("m_TreeView_DragDrop", [&] {
        if (!isCarrierData(data))
            return;
        kvDragCtrl &carrier = *dragDrop()->Carrier();
        const bool internal = carrier.SourceHwnd() == m_TreeView.data();
        // The tests of the drag-over are made again here, since this handler does the actual
        // change and does not depend on what the last move displayed.
        if (m_IsDropRejected(internal))
            return;
        QTreeWidgetItem *target = hitTest(x, y);
        if (!m_CanNodebeMoved(target))
            return;
        IBaseUnit &base = owner(m_CurrentBase);
        std::int32_t position = 0;
        if (!target) {
            if (!m_CurrentMacro)
                orvo::raise(orvo::err::ObjectNotSet);
            // Empty space means append: with five commands the position is 6. A drop on a node
            // uses that node's own tag instead, so on the third command it is 3.
            position = m_CurrentMacro->CommandCount() + 1;
        } else {
            position = static_cast<std::int16_t>(tagValue(target));
        }
        if (internal) {
            if (position > 0) {
                // m_TreeView_MouseDown sets this flag and the tag when the drag starts; without
                // them there is no source position to move from.
                if (!m_DragNodeSet)
                    orvo::raise(orvo::err::ObjectNotSet);
                base.DragDropInternal(m_DragNodeTag, position);
            }
        } else {
            model::OrvoCommandData record = carrier.DroppedCommandData();
            base.DragDropExternal(position, record);
        }
    });
}

// ---- Mouse

void CTreeView::m_TreeView_MouseDown(Qt::MouseButton button, float x, float y)
{
    step("m_TreeView_MouseDown", [&] {
        if (button != Qt::LeftButton)
            return;
        QTreeWidgetItem *node = hitTest(x, y);
        m_DragNodeSet = node != nullptr;
        // Reset before any early return, so a press on the root or on a fixed node cannot leave
        // the tag of an earlier drag behind.
        m_DragNodeTag = 0;
        if (!node || !m_CanNodebeMoved(node))
            return;
        m_DragNodeTag = tagValue(node);
        if (!m_CurrentMacro)
            orvo::raise(orvo::err::ObjectNotSet);
        CDragDrop *dd = dragDrop();
        if (!dd)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No drag-and-drop object."));
        // The command object is handed over before the drag process starts, so the drag has its
        // command from the beginning.
        dd->SetCmdObj(m_CurrentMacro->Command(m_DragNodeTag));
        // The point in the control's own client area.
        const QPoint at = m_TreeView->viewport()->mapTo(m_TreeView.data(),
                                                        QPoint(static_cast<int>(x / kTwips), static_cast<int>(y / kTwips)));
        dd->StartDragProcess(m_TreeView.data(), static_cast<float>(at.x()) * kTwips,
                             static_cast<float>(at.y()) * kTwips);
    });
}

void CTreeView::m_TreeView_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift)
{
    step("m_TreeView_MouseUp", [&] {
        // A right click with Shift, Ctrl or Alt held is not a delete request.
        if (button != Qt::RightButton || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return;
        QTreeWidgetItem *selected = m_TreeView ? m_TreeView->currentItem() : nullptr;
        // The node is the selected one, not one looked up at the release point; the press handler
        // selected what was under the pointer. The root and fixed nodes send no signal.
        if (selected && m_CanNodebeMoved(selected))
            emit NodeDelete(tagValue(selected));
    });
}

void CTreeView::m_TreeView_Collapse(QTreeWidgetItem *node)
{
    // The root cannot be closed.
    if (node && node == Node(1))
        node->setExpanded(true);
}

bool CTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_TreeView || watched != m_TreeView->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!isCarrierData(e->mimeData())) {
            e->ignore();
            return true;
        }
        const QPointF p = e->position();
        m_TreeView_DragOver(e->mimeData(), static_cast<float>(p.x()) * kTwips, static_cast<float>(p.y()) * kTwips);
        // The enter is always taken, so the moves keep coming over places
        // refused now; a move over a refused place shows the refusal.
        if (event->type() == QEvent::DragEnter || !dragDrop()->Carrier()->IsRejecting())
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setDropHighlight(nullptr);
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const QPointF p = e->position();
        m_TreeView_DragDrop(e->mimeData(), static_cast<float>(p.x()) * kTwips, static_cast<float>(p.y()) * kTwips);
        // Qt sends no drag-leave after a drop, so the mark has to be cleared here. If the drop
        // rebuilt the tree, ClearTreeView has already forgotten the node and this does nothing.
        setDropHighlight(nullptr);
        e->acceptProposedAction();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint p = e->position().toPoint();
        m_TreeView->setFocus(Qt::MouseFocusReason);
        // Either button selects what it is over, so the right button's menu
        // is about the node under the pointer.
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
            if (QTreeWidgetItem *node = m_TreeView->itemAt(p))
                m_TreeView->setCurrentItem(node);
        }
        // A left press becomes a drag only once the pointer has moved the
        // platform's drag distance; a click just selects.
        m_PressPending = e->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress;
        // Kept so that a drag starts from the node that was pressed, even if the pointer has
        // reached another row by the time the distance is passed.
        m_PressPoint = p;
        // The tree's own press handling would start drags of its own and
        // fold the root on a double click.
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_PressPending || !(e->buttons() & Qt::LeftButton)) {
            m_PressPending = false;
            return true;
        }
        // The distance is the horizontal plus the vertical movement. With a limit of 10, moving 4
        // across and 5 down gives 9 and is still a click; one pixel more starts the drag.
        if ((e->position().toPoint() - m_PressPoint).manhattanLength() < QApplication::startDragDistance())
            return true;
        // Cleared before the drag starts, so later moves of the same press cannot start a second
        // one.
        m_PressPending = false;
        m_TreeView_MouseDown(Qt::LeftButton, static_cast<float>(m_PressPoint.x()) * kTwips,
                             static_cast<float>(m_PressPoint.y()) * kTwips);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_PressPending = false;
        m_TreeView_MouseUp(e->button(), e->modifiers());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvo::shell
