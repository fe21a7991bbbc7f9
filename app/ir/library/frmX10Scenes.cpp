// The Marrek editor's editing: popup menus, scenes, memberships by drag
// and drop, levels, the house and unit buttons and showing a module.
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/ir/library/X10Codes.h"
#include "app/ir/library/frmX10.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::ir {

namespace {

constexpr const char *kModule = "frmX10";
// Item data role of the record tag. It is stored in column 0 as a decimal string, and dispRec
// compares it in that form.
constexpr int kTagRole = Qt::UserRole;
const QString kDragTag = QStringLiteral("Mod-Drag");
// isModuleDrag knows a module drag by this format alone; the data stored under it is not read when
// the module is dropped.
const QString kDragMime = QStringLiteral("application/x-orvo-marrek-module");

// The keys are those that m_Menu_MnuClick switches on, so a new entry needs a case in both. Keys 2
// and 4 share a caption but edit different controls: 2 the module list, 4 the scene tree.
QString menuCaption(int key)
{
    switch (key) {
    case 1:
        return QStringLiteral("Add Module");
    case 2:
    case 4:
        return QStringLiteral("Rename");
    case 3:
        return QStringLiteral("Delete Module");
    case 5:
        return QStringLiteral("Delete This Scene");
    case 6:
        return QStringLiteral("Add Light/Appliance Scene");
    case 7:
        return QStringLiteral("Add Shutter Scene");
    case 8:
        return QStringLiteral("Delete from this Scene");
    default:
        return {};
    }
}

// A function-local static, so one runner serves the whole program and exists before its first use.
// While it is empty, startModuleDrag calls QDrag::exec.
frmX10::DragRunner &dragRunner()
{
    static frmX10::DragRunner run;
    return run;
}

bool isModuleDrag(const QMimeData *data) { return data && data->hasFormat(kDragMime); }

} // namespace

void frmX10::SetDragRunner(DragRunner run) { dragRunner() = std::move(run); }

// ---- Popup menus

void frmX10::popup(std::initializer_list<int> keys)
{
    if (!m_Menu)
        return;
    // One menu object serves the list and the tree, so the entries of the previous popup have to
    // go first.
    m_Menu->Clear();
    for (int key : keys) {
        auto item = std::make_shared<CMenuItem>();
        item->SetCaption(menuCaption(key));
        item->SetKey(key);
        item->SetFlags(0);
        m_Menu->Add(item);
    }
    m_Menu->PopupMenu();
}

void frmX10::m_PopMenuLvList(bool itemSelected)
{
    orvo::trapped(kModule, "m_PopMenuLvList", [&] {
        if (itemSelected)
            popup({2, 3});
        else
            popup({1});
    });
}

// False means that no node is selected, which offers the two kinds of new scene. A selected scene
// node goes to m_PopMenuScene instead.
void frmX10::m_PopMenutvMods(bool memberSelected)
{
    orvo::trapped(kModule, "m_PopMenutvMods", [&] {
        if (memberSelected)
            popup({8});
        else
            popup({6, 7});
    });
}

void frmX10::m_PopMenuScene()
{
    orvo::trapped(kModule, "m_PopMenuScene", [&] { popup({4, 5}); });
}

void frmX10::m_Menu_MnuClick(const CMenuItemPtr &item)
{
    orvo::trapped(kModule, "m_Menu_MnuClick", [&] {
        if (!item)
            return;
        switch (item->Key()) {
        case 1:
            AddModule();
            break;
        case 2:
            m_ListItem = selectedItem();
            if (m_ListItem)
                lvList->editItem(m_ListItem, 0);
            break;
        case 3:
            if (QTreeWidgetItem *sel = selectedItem()) {
                DeleteMod(TagRecord(ItemTag(sel)));
                dispMods();
            }
            break;
        case 4:
            if (QTreeWidgetItem *node = selectedNode())
                tvMods->editItem(node, 0);
            break;
        case 5:
            // Rebuilds the display itself after the user agrees, so unlike the AddScene cases no
            // dispMods follows here.
            m_DeleteScene();
            break;
        case 6:
            AddScene(x10kind::LightScene);
            dispMods();
            break;
        case 7:
            AddScene(x10kind::ShutterScene);
            dispMods();
            break;
        case 8:
            m_DeleteFromScene();
            break;
        default:
            break;
        }
    });
}

// ---- Scenes and modules in the file

void frmX10::DeleteMod(std::int32_t record)
{
    orvo::trapped(kModule, "DeleteMod", [&] { m_File.DeleteItem(record); });
}

void frmX10::AddScene(std::uint8_t kind)
{
    orvo::trapped(kModule, "AddScene", [&] {
        const std::vector<X10Rec> items = m_File.Items();
        // The lowest number its house does not yet use for the kind.
        std::int32_t n = 1;
        // Records are in no set order, so the scan restarts after each hit. With 1, 2 and 4 in
        // use, n goes from 1 to 2 to 3, and the next pass finds no 3 and stops.
        for (bool found = true; found && n <= 4;) {
            found = false;
            for (const X10Rec &r : items)
                if (r.Kind == kind && r.House == m_House && r.SceneNumber == n) {
                    ++n;
                    found = true;
                    break;
                }
        }
        // All four numbers are taken, so nothing is added and no message appears. The two scene
        // kinds are numbered apart, which allows four of each in one house.
        if (n > 4)
            return;
        X10Rec scene;
        scene.Unit = 0;
        scene.SceneNumber = static_cast<std::uint8_t>(n);
        scene.House = m_House;
        scene.Kind = kind;
        scene.Name = X10Rec::PadName(kind == x10kind::LightScene ? QStringLiteral("L/A Scene")
                                                                 : QStringLiteral("Shutter Scene"));
        m_File.Append(scene);
    });
}

// Needs a top-level scene node. It clears the membership of each listed module before the scene's
// own record goes; the module records themselves stay in the file.
void frmX10::DeleteScene(QTreeWidgetItem *node)
{
    orvo::trapped(kModule, "DeleteScene", [&] {
        // The count is taken before the loop because each pass removes the first child, which
        // makes the next one child 0.
        const int c = node->childCount();
        for (int i = 0; i < c; ++i) {
            QTreeWidgetItem *child = node->child(0);
            const std::uint32_t tag = ItemTag(child);
            const std::int32_t r = TagRecord(tag);
            X10Rec rec = m_File.Read(r);
            // Membership is kept by scene number in the module's record. If it stayed set, the
            // module would show up in a later scene of the same house, kind and number.
            rec.MemberOf(TagScene(tag)) = 0;
            m_File.Write(r, rec);
            delete node->takeChild(0);
        }
        // Comes last because the writes above use record numbers from tags that were made before
        // the deletion.
        DeleteMod(TagRecord(ItemTag(node)));
    });
}

void frmX10::m_DeleteScene()
{
    orvo::trapped(kModule, "m_DeleteScene", [&] {
        QTreeWidgetItem *node = selectedNode();
        if (!node)
            return;
        const auto answer = orvo::ui::MsgBox(
            QStringLiteral("This will delete any modules that may be under this scene!\r\nDo you want to continue?"),
            orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::None, QStringLiteral("Warning"));
        if (answer != orvo::ui::MsgResult::Yes)
            return;
        DeleteScene(node);
        dispMods();
    });
}

// Clears only the membership flag. The module's level for this scene stays in its record and shows
// again if the module is dropped back.
void frmX10::m_DeleteFromScene()
{
    orvo::trapped(kModule, "m_DeleteFromScene", [&] {
        QTreeWidgetItem *node = selectedNode();
        if (!node || !node->parent())
            return;
        const std::uint32_t tag = ItemTag(node);
        X10Rec rec = m_File.Read(TagRecord(tag));
        rec.MemberOf(TagScene(tag)) = 0;
        m_File.Write(TagRecord(tag), rec);
        // Rebuilding the scene frees its member nodes, including the selected one, so node must
        // not be used after this call.
        RefreshTree(node->parent(), true);
    });
}

// The node belongs to the scene as soon as it is constructed. Scene numbers count from 1 and the
// level array from 0, so scene 3 reads Level[2]; a module Lamp at 50 there shows as "Lamp 50%".
QTreeWidgetItem *frmX10::addMemberNode(QTreeWidgetItem *scene, std::int32_t record, const X10Rec &module,
                                       std::int32_t sceneNumber)
{
    auto *node = new QTreeWidgetItem(scene);
    node->setText(0, TrimBlanks(module.Name) + QStringLiteral(" ") +
                         QString::number(module.Level[static_cast<std::size_t>(sceneNumber - 1)]) + QStringLiteral("%"));
    node->setIcon(0, Image(ModImageKey(module.Kind)));
    // The scene number goes into the member's tag too, so the level, delete and drop handlers can
    // find the right slot from the member node alone.
    node->setData(0, kTagRole,
                  QString::number(MakeItemTag(record, module.Unit, module.House, module.Kind, sceneNumber)));
    return node;
}

// Rebuilds one scene's members from the file. It takes the scene node or one of its members, and
// any pointer to a member node is invalid afterwards.
void frmX10::RefreshTree(QTreeWidgetItem *node, bool expanded)
{
    orvo::trapped(kModule, "RefreshTree", [&] {
        if (!node)
            return;
        QTreeWidgetItem *scene = node->parent() ? node->parent() : node;
        const std::uint32_t tag = ItemTag(scene);
        const std::int32_t s = TagScene(tag), k = TagKind(tag), h = TagHouse(tag);
        qDeleteAll(scene->takeChildren());
        const std::vector<X10Rec> items = m_File.Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            X10Rec r = items[i];
            if (!IsX10Module(r.Kind) || r.House != h)
                continue;
            // A light scene and a shutter scene of one house can share a number, and the flag does
            // not tell them apart; the check on the kind does.
            if (r.MemberOf(s) != 1 || !FitsX10Scene(r.Kind, k))
                continue;
            // Record numbers count from 1 while the vector counts from 0, so items[0] is record 1.
            addMemberNode(scene, static_cast<std::int32_t>(i + 1), r, s);
            scene->setExpanded(expanded);
        }
    });
}

std::optional<QString> frmX10::tvMods_AfterLabelEdit(const QString &text)
{
    return orvo::trappedWith(
        [&]() -> std::optional<QString> {
            QTreeWidgetItem *node = selectedNode();
            if (!node)
                return std::nullopt;
            const std::uint32_t tag = ItemTag(node);
            const std::int32_t r = TagRecord(tag), s = TagScene(tag), h = TagHouse(tag), k = TagKind(tag);
            // The label's fixed head, for example "(A-1) ": six characters with a one-letter house
            // and a one-digit scene number. The left(6) and mid(6) below depend on that length.
            const QString prefix = QStringLiteral("(") + optHouse.at(static_cast<std::size_t>(h))->text() +
                                   QStringLiteral("-") + QString::number(s) + QStringLiteral(") ");
            // The user may keep or remove the head: "(A-1) Porch" and "Porch" both give the name
            // Porch.
            QString name = text.left(6) != prefix ? TrimBlanks(text) : TrimBlanks(text.mid(6));
            name = name.left(X10Rec::kNameWidth);
            // An empty name falls back to the one AddScene gives, so clearing the label restores
            // the default.
            if (name.isEmpty())
                name = k == x10kind::LightScene ? QStringLiteral("L/A Scene") : QStringLiteral("Shutter Scene");
            const QString padded = X10Rec::PadName(name);
            // The record is read again and written back whole, so that only its name changes.
            X10Rec rec = m_File.Read(r);
            rec.Name = padded;
            m_File.Write(r, rec);
            const QString shown = prefix + padded;
            setOptFuncCaption(shown);
            return shown;
        },
        [](const orvo::TrappedError &) -> std::optional<QString> {
            unexpected("Marrek tvMods AfterLabelEdit");
            return std::nullopt;
        });
}

// Takes the first five characters of a scene label, so "(A-1) Porch" makes row 10 read "Scene Cmd
// - (A-1)". cmdPlace_Click uses this row's text as the name of a placed scene command.
void frmX10::setOptFuncCaption(const QString &text)
{
    orvo::trapped(kModule, "setOptFuncCaption", [&] {
        if (lstFunc->count() > 10)
            lstFunc->item(10)->setText(QStringLiteral("Scene Cmd - ") + TrimBlanks(text).left(5));
    });
}

// ---- Showing a module, the buttons and the list

void frmX10::dispRec(std::int32_t record)
{
    orvo::trapped(kModule, "dispRec", [&] {
        X10Rec rec = m_File.Read(record);
        // A house past the 16 buttons is set to 0 in the file as well, so the repair lasts; the
        // unit gets the same treatment below.
        if (rec.House > 15) {
            rec.House = 0;
            m_File.Write(record, rec);
        }
        m_SetHouse(rec.House);
        if (rec.Unit > 15) {
            rec.Unit = 0;
            m_File.Write(record, rec);
        }
        m_SetUnit(rec.Unit);
        // The whole tag is compared, not just the record number, so the list's tags must be made
        // from the same values and without a scene number.
        const QString tag = QString::number(MakeItemTag(record, rec.Unit, rec.House, rec.Kind));
        for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = lvList->topLevelItem(i);
            if (item->data(0, kTagRole).toString() == tag) {
                setListSelection(item);
                lvList->scrollToItem(item);
                break;
            }
        }
        // Kinds 7 to 10 map to entries 0 to 3, so kind 9 selects entry 2. Other kinds leave the
        // box without a choice.
        cmbMod->setCurrentIndex(rec.Kind >= 7 && rec.Kind <= 10 ? rec.Kind - 7 : -1);
    });
}

void frmX10::lvList_ItemClick(QTreeWidgetItem *item)
{
    orvo::trapped(kModule, "lvList_ItemClick", [&] {
        if (item)
            dispRec(TagRecord(ItemTag(item)));
    });
}

void frmX10::lvList_ColumnClick(int column)
{
    orvo::trapped(kModule, "lvList_ColumnClick", [&] {
        // The column number passed in counts from 1 and Qt's from 0, so column 1 sorts by Qt's
        // column 0.
        lvList->setProperty("SortKey", column - 1);
        lvList->sortItems(column - 1, m_SortOrder);
        if (QTreeWidgetItem *sel = selectedItem())
            lvList->scrollToItem(sel);
    });
}

void frmX10::optHouse_MouseUp(int index)
{
    orvo::trapped(kModule, "optHouse_MouseUp", [&] {
        // Has to run before m_SetHouse, while m_House still holds the old house. Another house no
        // longer fits the selected module, so the list selection is dropped.
        if (index != m_House && selectedItem())
            setListSelection(nullptr);
        m_SetHouse(index);
    });
}

void frmX10::optUnit_MouseUp(int index)
{
    orvo::trapped(kModule, "optUnit_MouseUp", [&] {
        // Clicking the chosen unit again switches it off, which leaves a choice of house without
        // unit.
        m_SetUnit(index == m_Unit ? kX10None : index);
        if (selectedItem())
            setListSelection(nullptr);
    });
}

// ---- The scene tree and the levels

void frmX10::tvMods_NodeClick(QTreeWidgetItem *node)
{
    orvo::trappedWith(
        [&] {
            if (!node)
                return;
            // A scene has no level of its own, so its node only updates the scene command row and
            // turns the level slider off.
            if (!node->parent()) {
                setOptFuncCaption(node->text(0));
                slLevel2->setEnabled(false);
                return;
            }
            slLevel2->setEnabled(true);
            setOptFuncCaption(node->parent()->text(0));
            m_Scene = static_cast<std::uint8_t>(TagScene(ItemTag(node->parent())));
            const std::int32_t r = TagRecord(ItemTag(node));
            dispRec(r);
            X10Rec rec = m_File.Read(r);
            // A stored level above 100 is cut to 100 in the file too: 150 becomes 100 on the first
            // click.
            if (rec.LevelOf(m_Scene) > 100) {
                slLevel2->setValue(100);
                rec.LevelOf(m_Scene) = 100;
                m_File.Write(r, rec);
            } else {
                slLevel2->setValue(rec.LevelOf(m_Scene));
            }
            // QSlider reports no change when it is set to the value it already has, so the label
            // is refreshed directly.
            slLevel2_Change();
            setTreeSelection(node);
        },
        [](const orvo::TrappedError &) { unexpected("Marrek NodeClick"); });
}

void frmX10::slLevel_Change()
{
    orvo::trapped(kModule, "slLevel_Change", [&] {
        // cmdPlace_Click cuts the first six characters of this text to form the command name, so a
        // new wording here changes that name too.
        if (lstFunc->count() > 9)
            lstFunc->item(9)->setText(QStringLiteral("Preset Level ") + QString::number(slLevel->sliderPosition()) +
                                      QStringLiteral("%"));
    });
}

// Moving the preset slider also chooses the preset function, so that the place button sends the
// level just set.
void frmX10::slLevel_Scroll()
{
    orvo::trapped(kModule, "slLevel_Scroll", [&] {
        lstFunc->setCurrentRow(9);
        m_Func = 9;
        slLevel_Change();
    });
}

void frmX10::slLevel2_Change()
{
    orvo::trapped(kModule, "slLevel2_Change", [&] {
        lblLevel->setText(QStringLiteral("Scene Module Level ") + QString::number(slLevel2->sliderPosition()) +
                          QStringLiteral("%"));
    });
}

QTreeWidgetItem *frmX10::selectedModule()
{
    QTreeWidgetItem *node = selectedNode();
    if (node && node->parent())
        return node;
    slLevel2->setEnabled(false);
    return nullptr;
}

// Shows the new level while the slider moves but leaves the file alone; slLevel2_MouseUp writes
// the level once the slider is released.
void frmX10::slLevel2_Scroll()
{
    orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = selectedModule();
            if (!node)
                return;
            slLevel2_Change();
            const std::int32_t r = TagRecord(ItemTag(node));
            for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = lvList->topLevelItem(i);
                // The node's text already ends in the old level, so the plain name is taken from
                // the module's list item. Only record numbers are compared, because the list's
                // tags carry no scene.
                if (TagRecord(ItemTag(item)) == r) {
                    node->setText(0, TrimBlanks(item->text(0)) + QStringLiteral(" ") +
                                         QString::number(slLevel2->sliderPosition()) + QStringLiteral("%"));
                    break;
                }
            }
        },
        [](const orvo::TrappedError &) { unexpected("Marrek slLevel2 Scroll"); });
}

// Writes the slider's value as the selected module's level for the scene in its tag; levels for
// other scenes stay as read.
void frmX10::slLevel2_MouseUp()
{
    orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = selectedModule();
            if (!node)
                return;
            const std::uint32_t tag = ItemTag(node);
            X10Rec rec = m_File.Read(TagRecord(tag));
            rec.LevelOf(TagScene(tag)) = static_cast<std::uint8_t>(slLevel2->value());
            m_File.Write(TagRecord(tag), rec);
        },
        [](const orvo::TrappedError &) { unexpected("Marrek slLevel2 Mouseup"); });
}

void frmX10::tvMods_KeyPress(int key)
{
    orvo::trapped(kModule, "tvMods_KeyPress", [&] {
        QTreeWidgetItem *node = selectedNode();
        if (!node || !node->parent() || key < Qt::Key_0 || key > Qt::Key_9)
            return;
        // A digit stands for tens of percent: 7 sets 70 and 0 sets 0. The slider must be set
        // first, because the next two calls read the level back from it to update the node's text
        // and the file.
        slLevel2->setValue((key - Qt::Key_0) * 10);
        slLevel2_Scroll();
        slLevel2_MouseUp();
    });
}

// ---- Mouse, keys and drags

void frmX10::lvListMouseDown(const QPoint &at)
{
    QTreeWidgetItem *item = lvList->itemAt(at);
    setListSelection(item);
    m_ListPress = at;
}

// Runs for every button, and a press on empty space clears the selection, so the menu opened on
// release fits the spot that was pressed.
void frmX10::tvModsMouseDown(const QPoint &at) { setTreeSelection(tvMods->itemAt(at)); }

void frmX10::tvModsMouseUp(Qt::MouseButton button, const QPoint &at)
{
    orvo::trapped(kModule, "tvMods_MouseUp", [&] {
        if (button == Qt::LeftButton) {
            QTreeWidgetItem *node = tvMods->itemAt(at);
            // The press has selected its node, so a release over another node does not count as a
            // click.
            if (node && node == selectedNode())
                tvMods_NodeClick(node);
            return;
        }
        if (button != Qt::RightButton)
            return;
        QTreeWidgetItem *node = selectedNode();
        if (!node)
            m_PopMenutvMods(false);
        else if (!node->parent())
            m_PopMenuScene();
        else
            m_PopMenutvMods(true);
    });
}

// Returning true keeps an event from the control. List presses, moves and releases are taken over
// completely, while tree presses are also passed on to the tree.
bool frmX10::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == lvList->viewport()) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            lvListMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            QTreeWidgetItem *item = lvList->itemAt(e->position().toPoint());
            if (e->button() == Qt::LeftButton && item && item == selectedItem())
                lvList_ItemClick(item);
            else if (e->button() == Qt::RightButton)
                orvo::trapped(kModule, "lvList_MouseUp", [&] { m_PopMenuLvList(selectedItem() != nullptr); });
            return true;
        }
        if (type == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            // Tests for the left button alone; a move with a second button held starts no drag.
            if (e->buttons() == Qt::LeftButton)
                startModuleDrag(e->position().toPoint());
            return true;
        }
    } else if (watched == tvMods->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            tvModsMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            tvModsMouseUp(e->button(), e->position().toPoint());
            return true;
        }
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto *e = static_cast<QDragMoveEvent *>(event);
            if (!isModuleDrag(e->mimeData()))
                return false;
            treeDragMove(e);
            return true;
        }
        if (type == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            if (!isModuleDrag(e->mimeData()))
                return false;
            treeDrop(e);
            return true;
        }
    } else if (watched == tvMods && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Digits are kept from the tree even when no module is selected; otherwise its keyboard
        // search would use them to jump between nodes.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            tvMods_KeyPress(key);
            return true;
        }
    } else if (watched == slLevel2 && (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease)) {
        // The slider holds its new value by the release.
        slLevel2_MouseUp();
    }
    return QWidget::eventFilter(watched, event);
}

void frmX10::startModuleDrag(const QPoint &at)
{
    orvo::trapped(kModule, "lvList_MouseMove", [&] {
        QTreeWidgetItem *item = selectedItem();
        // Moves that arrive while a drag runs must not start another. Temperature modules cannot
        // be dragged into a scene.
        if (m_Dragging || !item || TagKind(ItemTag(item)) == x10kind::Temperature)
            return;
        const QFontMetrics fm(font());
        const int h = fm.height();
        const int w = fm.horizontalAdvance(item->text(0));
        const QPoint inWindow = lvList->viewport()->mapTo(this, at);
        // Centres the label on the pointer: a name 60 pixels wide starts 30 to its left.
        lblDrag->setGeometry(inWindow.x() - w / 2, inWindow.y() - h / 4, w, h);
        lblDrag->setProperty("Tag", kDragTag);
        m_ListItem = item;
        auto *data = new QMimeData;
        data->setData(kDragMime, kDragTag.toLatin1());
        QDrag drag(lblDrag);
        drag.setMimeData(data);
        drag.setPixmap(lblDrag->grab());
        // Set before the timer starts, because timerDrag_Timer takes a cleared flag as the end of
        // the drag and stops the timer.
        m_Dragging = true;
        timerDrag->start();
        if (dragRunner())
            dragRunner()(drag);
        else
            drag.exec(Qt::MoveAction);
        m_Dragging = false;
        // Called directly with the flag cleared, so the cursor and timer are reset at once instead
        // of on the next tick.
        timerDrag_Timer();
    });
}

// Acts on the state left by the last drag move: 1 scrolls the tree up, 2 scrolls it down, -1 only
// clears the selection and 0, set over the tree itself, does nothing.
void frmX10::timerDrag_Timer()
{
    orvo::trapped(kModule, "timerDrag_Timer", [&] {
        if (!m_Dragging) {
            lblDrag->unsetCursor();
            timerDrag->stop();
            lvList->viewport()->update();
            return;
        }
        switch (DragScrollState) {
        case 1:
        case 2:
            tvMods->verticalScrollBar()->triggerAction(DragScrollState == 1 ? QAbstractSlider::SliderSingleStepSub
                                                                            : QAbstractSlider::SliderSingleStepAdd);
            // treeDrop takes the selected node as its target, so clearing the selection leaves a
            // drop without one.
            setTreeSelection(nullptr);
            break;
        case -1:
            setTreeSelection(nullptr);
            break;
        default:
            break;
        }
    });
}

void frmX10::treeDragMove(QDragMoveEvent *event)
{
    orvo::trappedWith(
        [&] {
            DragScrollState = 0;
            event->acceptProposedAction();
            QTreeWidgetItem *node = tvMods->itemAt(event->position().toPoint());
            if (!node || !m_ListItem)
                return;
            QTreeWidgetItem *scene = node->parent() ? node->parent() : node;
            const std::uint32_t module = ItemTag(m_ListItem), sceneTag = ItemTag(scene);
            // The selection doubles as the drop target: a node is selected only if its scene has
            // the module's house and accepts its kind.
            if (TagHouse(module) == TagHouse(sceneTag) && FitsX10Scene(TagKind(module), TagKind(sceneTag)))
                setTreeSelection(node);
            else
                setTreeSelection(nullptr);
        },
        [](const orvo::TrappedError &) { unexpected("Marrek tvMods Dragover"); });
}

void frmX10::treeDrop(QDropEvent *event)
{
    orvo::trappedWith(
        [&] {
            QTreeWidgetItem *node = selectedNode();
            QTreeWidgetItem *item = selectedItem();
            if (!node || !item)
                return;
            event->acceptProposedAction();
            const std::int32_t r = TagRecord(ItemTag(item));
            X10Rec rec = m_File.Read(r);
            // Works for a scene node and for a member node, since both tags carry the scene
            // number. Dropping a module twice just sets the same flag again.
            rec.MemberOf(TagScene(ItemTag(node))) = 1;
            m_File.Write(r, rec);
            RefreshTree(node, true);
        },
        [](const orvo::TrappedError &) { unexpected("Marrek tvMods_DragDrop"); });
}

void frmX10::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends drag moves to a widget only after it has accepted the enter event, and
    // dragMoveEvent needs them to steer the scrolling.
    if (isModuleDrag(event->mimeData()))
        event->acceptProposedAction();
}

void frmX10::dragMoveEvent(QDragMoveEvent *event)
{
    if (!isModuleDrag(event->mimeData()))
        return;
    // Beside the tree nothing drops; above or below it the timer scrolls it.
    const QPoint at = event->position().toPoint();
    QWidget *child = childAt(at);
    // childAt returns the innermost widget, such as a radio button, so the loop climbs to the
    // window's direct child before the comparisons below.
    while (child && child->parentWidget() != this)
        child = child->parentWidget();
    if (child == fFunc || child == fHouse || child == fUnit || child == lvList)
        DragScrollState = -1;
    else if (child == lblLevel || child == slLevel2)
        DragScrollState = 1;
    else if (at.y() < tvMods->y())
        DragScrollState = 1;
    else if (at.y() > tvMods->geometry().bottom())
        DragScrollState = 2;
    else
        DragScrollState = -1;
    // The window itself takes no module; the move serves only to set the scroll state.
    event->ignore();
}

void frmX10::dropEvent(QDropEvent *event) { event->ignore(); }

} // namespace orvo::ir
