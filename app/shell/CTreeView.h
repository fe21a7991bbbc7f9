#pragma once
// The macro tree of the editor windows: a controller hooked onto a
// QTreeWidget that shows one macro as a root node naming the kind of macro
// and one child per command, is the drop target of every command drag,
// refuses drops the editor would not take, starts the drag of a command and
// tells its owner when the user asks to delete one. Every text, screen, tier
// and placement comes from or goes to the owner through IBaseUnit.
#include <QColor>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <memory>

class QMimeData;

namespace orvo::model {
class KvCommand;
class kvMacro;
} // namespace orvo::model

namespace orvo::shell {

class CDragDrop;
class IBaseUnit;

class CTreeView : public QObject {
    Q_OBJECT
public:
    static QString RootKey() { return QStringLiteral("Parent Node"); }

    explicit CTreeView(QObject *parent = nullptr);
    ~CTreeView() override;

    void SetCurrentBase(IBaseUnit *base) { m_CurrentBase = base; }
    std::shared_ptr<model::kvMacro> CurrentMacro() const { return m_CurrentMacro; }
    // Does not redraw.
    void SetCurrentMacro(std::shared_ptr<model::kvMacro> macro) { m_CurrentMacro = std::move(macro); }
    // Appends one command node with the position as its tag; no other node
    // is renumbered.
    void AddCmdToTV(model::KvCommand &command, std::int32_t position);
    void DisplayMacro();
    QTreeWidget *HookedTreeView() const { return m_TreeView.data(); }
    // From now on only this control's notifications arrive here.
    void HookTreeView(QTreeWidget *control);
    // Removes every node and adds the root of the owner's current screen.
    void ClearTreeView();

    // The drag-and-drop object; CDragDrop::Current() unless one is set.
    void SetDragDropObj(CDragDrop *dragDrop) { m_DragDrop = dragDrop; }

    // The host window's pictures by image key. Until one is set the tree
    // uses plain pictures of its own.
    void SetImageList(const QMap<QString, QIcon> &images) { m_Images = images; }
    static QMap<QString, QIcon> DefaultImageList();

    // The tree's nodes in list order: 1 the root, i + 1 command i; nullptr
    // outside 1 to NodeCount.
    std::int32_t NodeCount() const;
    QTreeWidgetItem *Node(std::int32_t index) const;
    static QString NodeKey(const QTreeWidgetItem *node);
    static QString NodeTag(const QTreeWidgetItem *node);
    static QString NodeImage(const QTreeWidgetItem *node);
    // The node the last drag-over marked as the drop place.
    QTreeWidgetItem *DropHighlight() const { return m_DropHighlight; }
    // The drag-over height (twips) below which the tree scrolls down.
    float UsableHeight() const { return m_UsableHeight; }

    // The macro tree's image keys and colours.
    static QString NodeIcon(std::int32_t commandType, bool toggles);
    static const QColor &Blue();
    static const QColor &Red();

signals:
    // The right button went up over the tree on a movable selected node.
    void NodeDelete(std::int32_t cmdPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_GetNodeIcon(model::KvCommand &command);
    QColor m_GetNodeColor();
    QString m_GetTVRootText();
    void m_AddMacroToTv();
    bool m_CanNodebeMoved(const QTreeWidgetItem *node) const;
    bool m_IsDropRejected(bool internal);
    // Adds a command node under the root; false when it cannot be added.
    bool addCommandNode(const QString &text, const QString &image, const QColor &colour, std::int32_t tag);
    void setDropHighlight(QTreeWidgetItem *node);
    void unhook();

    // The control's notifications; points in twips of its client area.
    void m_TreeView_DragOver(const QMimeData *data, float x, float y);
    void m_TreeView_DragDrop(const QMimeData *data, float x, float y);
    void m_TreeView_MouseDown(Qt::MouseButton button, float x, float y);
    void m_TreeView_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void m_TreeView_Collapse(QTreeWidgetItem *node);

    CDragDrop *dragDrop() const;
    bool isCarrierData(const QMimeData *data) const;
    QTreeWidgetItem *hitTest(float x, float y) const;

    QPointer<QTreeWidget> m_TreeView;
    IBaseUnit *m_CurrentBase = nullptr;
    std::shared_ptr<model::kvMacro> m_CurrentMacro;
    float m_UsableHeight = 0;
    // The tag of the node pressed last (0: none, or not a command).
    std::int32_t m_DragNodeTag = 0;
    bool m_DragNodeSet = false;
    // A left press not yet moved far enough to be a drag, and where it was.
    bool m_PressPending = false;
    QPoint m_PressPoint;
    QTreeWidgetItem *m_DropHighlight = nullptr;
    CDragDrop *m_DragDrop = nullptr;
    QMap<QString, QIcon> m_Images;
    QMetaObject::Connection m_CollapseConnection;
};

} // namespace orvo::shell
