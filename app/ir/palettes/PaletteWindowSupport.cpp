/*
 * Supplies what palette windows share: placing in twips, tree nodes with pictures and a drop mark,
 * popup menus, and handing a command to the open project. Image keys and the drop mark are stored
 * as data on the tree items, so later calls read them back from the tree itself. A choice in a
 * menu built here reaches the caller through ShellValues::PopupMenuChoice. Popups, placing and
 * dragging each try an installed function first and fall back on the application's own objects.
 */
#include "app/ir/palettes/PaletteWindowSupport.h"

#include "app/shell/COrvoEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/shell/kvDragCtrl.h"
#include "app/widgets/WidgetSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <cmath>

namespace orvo::ir {

namespace {
constexpr int kImageRole = Qt::UserRole + 1;
// Must differ from kImageRole, or marking a drop target would overwrite the node's image key.
constexpr int kHighlightRole = Qt::UserRole + 2;
int g_beeps = 0;

// The screen point that window positions are measured from: the main window's client area, or 0,0
// for the main window itself and when there is none.
QPoint origin(const QWidget *window)
{
    auto *main = orvo::shell::frmMain::Instance();
    if (!main || main == window)
        return {};
    QWidget *client = main->ClientHandle() ? static_cast<QWidget *>(main->ClientHandle()) : main;
    return client->mapToGlobal(QPoint(0, 0));
}

// A twip is 1/1440 inch, so at 96 pixels an inch a pixel is 15 twips: 20 pixels give 300.
std::int32_t twips(int pixels) { return pixels * 15; }

// A small picture per key: a command and a toggle pair.
QIcon picture(const QString &image)
{
    // Drawn on the first call and then kept. Pixmaps need the running application, so these icons
    // cannot be made as globals at program start.
    static QIcon cmd, toggle;
    if (cmd.isNull()) {
        for (int k = 0; k < 2; ++k) {
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter g(&p);
            g.setBrush(k == 0 ? QColor(0, 128, 0) : QColor(0, 0, 192));
            g.drawEllipse(2, 2, 11, 11);
            if (k == 1)
                g.drawEllipse(6, 6, 9, 9);
            // Painting has to end before the pixmap is copied into an icon.
            g.end();
            (k == 0 ? cmd : toggle) = QIcon(p);
        }
    }
    if (image == QLatin1String("Cmd"))
        return cmd;
    if (image == QLatin1String("ToggleCmd"))
        return toggle;
    if (image == QLatin1String("Import")) {
        // A file marked for import: a tick in a box.
        static const QIcon tick = [] {
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(QPen(QColor(0, 96, 0), 1));
            g.setBrush(QColor(220, 255, 220));
            g.drawRect(QRectF(1.5, 1.5, 13, 13));
            g.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            g.drawPolyline(QPolygonF({QPointF(4, 8.5), QPointF(7, 11.5), QPointF(12.5, 4.5)}));
            g.end();
            return QIcon(p);
        }();
        return tick;
    }
    // An unknown key gives an empty icon, which also clears a node's former picture.
    return {};
}

std::function<void(QMenu &)> &popupRunner()
{
    // A static inside the function exists from the first call, whatever the start-up order of
    // other files. While it is empty, RunPopup shows the real menu.
    static std::function<void(QMenu &)> run;
    return run;
}

CommandPlacing &placing()
{
    static CommandPlacing p;
    return p;
}
} // namespace

void PlaceTwips(QWidget *window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    const QPoint o = origin(window);
    window->move(o + QPoint(orvo::widgets::Px(left), orvo::widgets::Px(top)));
    // At least one pixel each way, so a zero or negative size still leaves a window.
    window->resize(std::max(1, orvo::widgets::Px(width)), std::max(1, orvo::widgets::Px(height)));
}

TwipsRect WindowTwips(const QWidget *window)
{
    // Suits top-level windows, whose pos() is in screen coordinates as origin() is.
    const QPoint at = window->pos() - origin(window);
    return {twips(at.x()), twips(at.y()), twips(window->width()), twips(window->height())};
}

void MoveTwips(QWidget *control, std::int32_t left, std::int32_t top)
{
    // No origin is added, because a child's position is relative to its parent.
    control->move(orvo::widgets::Px(left), orvo::widgets::Px(top));
}

void Beep()
{
    ++g_beeps;
    QApplication::beep();
}

int BeepCount() { return g_beeps; }

QTreeWidget *MakePaletteTree(QWidget *parent, const QString &name)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setColumnCount(1);
    tree->header()->hide();
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The trees show no tool tips.
    tree->setToolTipDuration(0);
    return tree;
}

QTreeWidgetItem *AddNode(QTreeWidget *tree, const QString &text, const QString &image)
{
    // Made with the tree as parent, the item is added at the end and the tree owns it.
    auto *node = new QTreeWidgetItem(tree, QStringList{text});
    SetNodeImage(node, image);
    return node;
}

QString NodeImage(const QTreeWidgetItem *node) { return node ? node->data(0, kImageRole).toString() : QString(); }

void SetNodeImage(QTreeWidgetItem *node, const QString &image)
{
    // The key is kept beside the icon because it cannot be got back from a picture; NodeImage
    // returns it.
    node->setData(0, kImageRole, image);
    node->setIcon(0, picture(image));
}

std::int32_t NodePosition(const QTreeWidgetItem *node)
{
    // A missing node, or one taken out of its tree, has position 0. So has a nested node, since
    // indexOfTopLevelItem gives -1 for it.
    if (!node || !node->treeWidget())
        return 0;
    return node->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(node)) + 1;
}

QTreeWidgetItem *NodeAt(QTreeWidget *tree, std::int32_t position)
{
    // Position 0 from NodePosition therefore leads to null here.
    if (position < 1 || position > tree->topLevelItemCount())
        return nullptr;
    return tree->topLevelItem(position - 1);
}

void SetDropHighlight(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // Every item is set, not just the new one, so at most one stays marked; a null node clears
    // them all.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *n = tree->topLevelItem(i);
        const bool on = n == node;
        n->setData(0, kHighlightRole, on);
        // The empty brush gives the item back the tree's normal background.
        n->setBackground(0, on ? tree->palette().highlight() : QBrush());
    }
}

QTreeWidgetItem *DropHighlight(QTreeWidget *tree)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, kHighlightRole).toBool())
            return tree->topLevelItem(i);
    return nullptr;
}

namespace {
// One of the main window's hidden popups, or a menu of our own with the
// same items when there is no main window.
QMenu *mainPopup(const char *name, const char *itemArray, std::initializer_list<const char *> captions)
{
    if (auto *main = orvo::shell::frmMain::Instance())
        if (QMenu *m = main->Menu(QString::fromLatin1(name)))
            return m;
    static QHash<QString, QPointer<QMenu>> own;
    // Looking up a new name already inserts a null pointer, so own.size() is 1 when the first menu
    // is made, and that is when the clean-up is registered. QPointer turns null if a menu is
    // deleted elsewhere, and the menu is then built again.
    QPointer<QMenu> &menu = own[QString::fromLatin1(name)];
    if (!menu) {
        // Gone with the application, as the main window's would be.
        if (own.size() == 1)
            qAddPostRoutine([] {
                for (const QPointer<QMenu> &m : std::as_const(own))
                    delete m.data();
                own.clear();
            });
        menu = new QMenu;
        menu->setObjectName(QString::fromLatin1(name));
        int i = 0;
        for (const char *caption : captions) {
            QAction *a = menu->addAction(QString::fromLatin1(caption));
            // Gives names such as "popCCFItem_2", whose number SetMenuItemsShown reads back.
            a->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(itemArray)).arg(i));
            // The index is captured by value because i goes on changing. Choices count from 1, so
            // "Rename" at index 2 of the palette menu stores 3; closing the menu without a choice
            // stores nothing.
            QObject::connect(a, &QAction::triggered,
                             [i] { ShellValues::PopupMenuChoice = static_cast<std::uint8_t>(i + 1); });
            ++i;
        }
    }
    return menu;
}
} // namespace

QMenu *PaletteEditMenu()
{
    // The order of the captions fixes the choice numbers, so a new item in between would shift
    // those after it.
    return mainPopup("mnuPaletteEd", "mnuPaletteEdItem",
                     {"Delete", "Delete Palette", "Rename", "New Function", "Import Discrete IR Code", "Properties"});
}

QMenu *PopCcfMenu()
{
    return mainPopup("PopCCF", "popCCFItem", {"Add Link", "Delete Link", "Rename Link", "Test Link"});
}

void SetMenuItemsShown(QMenu *menu, const QString &itemArray, const std::vector<bool> &shown)
{
    for (QAction *a : menu->actions()) {
        const QString name = a->objectName();
        // The underscore is part of the test, so an array whose name merely begins the same is not
        // taken for this one.
        if (!name.startsWith(itemArray + QLatin1Char('_')))
            continue;
        const auto i = static_cast<std::size_t>(name.mid(itemArray.size() + 1).toInt());
        // Items beyond the end of shown keep their present visibility.
        if (i < shown.size())
            a->setVisible(shown[i]);
    }
}

void SetPopupRunner(std::function<void(QMenu &)> run) { popupRunner() = std::move(run); }

void RunPopup(QMenu &menu)
{
    // An installed runner takes the place of the real popup, so no menu has to wait for a user.
    if (popupRunner()) {
        popupRunner()(menu);
        return;
    }
    if (auto *main = orvo::shell::frmMain::Instance())
        main->PopupMenu(menu);
    else
        menu.exec(QCursor::pos());
}

// Replaces all three functions together. Each is tested on its own when used, so one left empty
// falls back on the application.
void SetCommandPlacing(CommandPlacing p) { placing() = std::move(p); }

bool ProjectIsOpen()
{
    if (placing().isFileOpen)
        return placing().isFileOpen();
    auto *env = MOrvoGlobals::OrvoEnvironment();
    // Without an environment no project counts as open.
    return env && env->IsFileOpen();
}

void PlaceCommand(orvo::model::OrvoCommandData &record)
{
    if (placing().place) {
        placing().place(record);
        return;
    }
    // With neither a function nor an environment the command is dropped without a message.
    if (auto *env = MOrvoGlobals::OrvoEnvironment())
        env->PlaceDBPalCmd(record);
}

void DragCommand(QWidget *source, float xTwips, float yTwips, const orvo::model::OrvoCommandData &record)
{
    if (placing().drag) {
        placing().drag(source, xTwips, yTwips, record);
        return;
    }
    if (auto *drag = MOrvoGlobals::DragDropObj()) {
        // The record goes in before the drag starts, so that the drag carries this command and not
        // an earlier one.
        drag->SetCommandData(record);
        drag->StartDragProcess(source, xTwips, yTwips);
    }
}

} // namespace orvo::ir
