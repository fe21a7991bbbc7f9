/*
 * Provides one small window class that plays several parts: a sorted list of brands or components,
 * the picker of palette files, a form for new components, and open palettes whose commands are
 * clicked or dragged into the project. The controls are all created at the start, and the Show
 * methods reveal those they need. Tag texts on the window, the tree and the button hold the
 * current part, and the handlers read them to decide what a choice means. Lists, picker and form
 * share one default window, while palettes get windows of their own in numbered slots. New
 * components and window places are saved on closing.
 */
#include "app/ir/palettes/frmList.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/palettes/PaletteFile.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmPaletteEd.h"
#include "app/ir/palettes/modVarnetIR.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "app/widgets/WidgetSupport.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace orvo::ir {

using orvo::widgets::Px;

namespace {
const char *const kModule = "frmList";
// These list names also serve as Tag values: they tell which list is on show and which file a new
// component goes to.
const QString kBrands = QString::fromLatin1(modVarnet::kBrandList);
const QString kComponents = QString::fromLatin1(modVarnet::kComponentList);
const QString kOwnComponents = QString::fromLatin1(modVarnet::kOwnComponentList);
// Slots run from 0 to 4.
constexpr int kMaxPaletteWindows = 5;
// commandData passes the number under this role to PaletteCommandData to find the node's command.
constexpr int kSlotRole = Qt::UserRole;

QPointer<frmList> &defaultWindow()
{
    static QPointer<frmList> w;
    return w;
}

// Entries may turn null when a window is destroyed, so readers test each one.
QList<QPointer<frmList>> &paletteWindows()
{
    static QList<QPointer<frmList>> w;
    return w;
}

// Takes 15 twips for a pixel, which is 1440 twips an inch at 96 dots an inch; 100 pixels give
// 1500.
std::int32_t twips(int pixels) { return pixels * 15; }

void busy(bool on) { orvo::store::SetScreenPointer(on ? Qt::WaitCursor : Qt::ArrowCursor); }

// The list readers show their lists here.
const bool kInstalled = [] {
    // Runs during static initialisation and registers ShowList as the function that displays
    // lists. The bool exists so that the call has a place to happen.
    modVarnet::SetListWindow(&frmList::ShowList);
    return true;
}();
} // namespace

// Creates the shared window when there is none, so it is no test for an open window;
// DefaultIfLoaded is the one that may return null.
frmList &frmList::Default()
{
    if (!defaultWindow()) {
        defaultWindow() = new frmList(orvo::shell::frmMain::Instance());
        defaultWindow()->setObjectName(QStringLiteral("frmList"));
    }
    return *defaultWindow();
}

frmList *frmList::DefaultIfLoaded() { return defaultWindow().data(); }

// The new window is neither shown nor tagged here. PaletteWindows passes over it until its Tag
// starts with "PALETTE".
frmList *frmList::NewPaletteWindow()
{
    auto *w = new frmList(orvo::shell::frmMain::Instance());
    w->setObjectName(QStringLiteral("frmList_Palette"));
    paletteWindows().append(w);
    return w;
}

QList<frmList *> frmList::PaletteWindows()
{
    QList<frmList *> out;
    for (const QPointer<frmList> &w : std::as_const(paletteWindows()))
        if (w && w->Tag().startsWith(QLatin1String("PALETTE")))
            out << w.data();
    return out;
}

// Only a close button: the narrow window leaves its caption the room.
frmList::frmList(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("Tag", QString());
    tvPalettes = MakePaletteTree(this, QStringLiteral("tvPalettes"));
    tvPalettes->setProperty("Tag", QString());
    // The viewport delivers the mouse events, the tree itself the key and focus events, so both
    // are filtered. The same holds for sortedList below.
    tvPalettes->viewport()->installEventFilter(this);
    tvPalettes->installEventFilter(this);
    connect(tvPalettes, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { tvPalettes_NodeClick(node); });
    sortedList = new QListWidget(this);
    sortedList->setObjectName(QStringLiteral("sortedList"));
    sortedList->setSortingEnabled(true);
    sortedList->viewport()->installEventFilter(this);
    sortedList->installEventFilter(this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    fileList = new QListWidget(this);
    fileList->setObjectName(QStringLiteral("fileList"));
    connect(fileList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { fileList_Click(item->text()); });
    cmdEdit = new QPushButton(QStringLiteral("Edit Palette"), this);
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdEdit->setFont(QFont(QStringLiteral("Arial"), 8));
    cmdEdit->setProperty("Tag", QString());
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    txtComponent = new QLineEdit(this);
    txtComponent->setObjectName(QStringLiteral("txtComponent"));
    txtComponent->setMaxLength(modVarnet::kNameWidth);
    txtComponent->installEventFilter(this);
    lblDirect = new QLabel(QStringLiteral("Directions:"), this);
    lblDirect->setObjectName(QStringLiteral("lblDirect"));
    lblComponent = new QLabel(this);
    lblComponent->setObjectName(QStringLiteral("lblComponent"));
    lblComponent->setAlignment(Qt::AlignCenter);
    lblComponent->setFont(orvo::store::SansSerifFont(9.75, false));
    // Everything starts hidden. resizeEvent and the key handlers later take the hidden state of
    // lblDirect and txtComponent as the sign of the part being played.
    for (QWidget *w : std::initializer_list<QWidget *>{tvPalettes, sortedList, List, fileList, cmdEdit, txtComponent,
                                                      lblDirect, lblComponent})
        w->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{tvPalettes, sortedList, List, fileList})
        MoveTwips(w, 10, 10);
    PlaceTwips(this, 0, 0, 7350, 4515);
}

frmList::~frmList() = default;

QString frmList::Tag() const { return property("Tag").toString(); }
void frmList::SetTag(const QString &tag) { setProperty("Tag", tag); }
QString frmList::TreeTag() const { return tvPalettes->property("Tag").toString(); }
void frmList::SetTreeTag(const QString &tag) { tvPalettes->setProperty("Tag", tag); }

// The slot is kept as text in the button's Tag. An empty or non-numeric text gives -1, which
// queryUnload treats as no slot.
std::int32_t frmList::Slot() const
{
    bool ok = false;
    const int slot = cmdEdit->property("Tag").toString().toInt(&ok);
    return ok ? slot : -1;
}

void frmList::SetSlot(std::int32_t slot) { cmdEdit->setProperty("Tag", QString::number(slot)); }

// The path is all that follows the first comma of the tree's Tag, so a path with commas of its own
// survives. Without a comma the result is false and path is left alone.
bool frmList::PalettePathFromTag(QString &path) const
{
    const QString tag = TreeTag();
    const qsizetype comma = tag.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    path = tag.mid(comma + 1);
    return true;
}

// ---- The roles

void frmList::ShowList(const modVarnet::ListShowing &list)
{
    frmList &f = Default();
    f.sortedList->clear();
    f.sortedList->show();
    f.List->hide();
    f.fileList->hide();
    f.sortedList->setProperty("Tag", list.listTag);
    f.setWindowTitle(list.caption);
    // An empty windowTag leaves the earlier Tag in force, and ListItemChosen goes on acting by it.
    if (!list.windowTag.isEmpty())
        f.SetTag(list.windowTag);
    f.sortedList->addItems(list.items);
    if (list.atClientCorner)
        PlaceTwips(&f, 0, 0, 3500, 3600);
    f.show();
    f.raise();
}

void frmList::ShowSelectPalette()
{
    frmList &f = Default();
    f.fileList->show();
    f.tvPalettes->hide();
    const QString folder = ShellValues::PalettesPath;
    if (!QDir(folder).exists()) {
        orvo::ui::MsgBox(QStringLiteral("Path not found") + QLatin1Char(' ') + folder);
        f.close();
        return;
    }
    f.fillFiles(folder, QStringLiteral("*.pal"));
    f.setWindowTitle(QStringLiteral("Select Palette"));
    auto *main = orvo::shell::frmMain::Instance();
    // The picker sits near the right edge of the main window: with a width of 9780 it starts at
    // 7855 and, being 1725 wide, ends 200 twips short of the edge. 9780 stands in when there is no
    // main window.
    const std::int32_t mainWidth = main ? twips(main->width()) : 9780;
    PlaceTwips(&f, mainWidth - 1925, 0, 1725, modVarnet::ListHeight());
    f.show();
    f.raise();
}

void frmList::fillFiles(const QString &folder, const QString &pattern)
{
    m_Folder = folder;
    fileList->clear();
    QDir dir(folder);
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // Patterns match without regard to case, as the file list box does.
    fileList->addItems(dir.entryList());
}

void frmList::ShowAddComponent(const QString &listFile)
{
    frmList &f = Default();
    // The tree's Tag remembers the list the component is meant for. txtComponent_Enter picks its
    // duplicate check by it, and queryUnload the file to append to.
    f.SetTreeTag(listFile);
    f.SetTag(kComponents);
    f.lblDirect->setText(QStringLiteral("Directions:\r\n     1) Enter Component Name\r\n     2) Press 'Enter'"));
    f.setWindowTitle(QStringLiteral("Add Components"));
    for (QWidget *w : std::initializer_list<QWidget *>{f.lblDirect, f.tvPalettes, f.lblComponent, f.txtComponent})
        w->show();
    f.lblDirect->adjustSize();
    f.lblDirect->move(f.lblDirect->x(), Px(50));
    MoveTwips(f.tvPalettes, 50, 1050);
    MoveTwips(f.txtComponent, 50, 100);
    f.lblComponent->setGeometry(Px(50), Px(500), Px(1740), Px(520));
    // While lblDirect is shown, resizeEvent brings the window to a width of 4000 twips, so the
    // 2500 given here does not last.
    PlaceTwips(&f, 50, 50, 2500, 2950);
    f.show();
    modGeneral::SafeSetFocus(f.txtComponent);
}

void frmList::UpdateSelPal()
{
    // The picker is found by its caption, without regard to case. It is refreshed by opening it
    // again, through the main window's menu command if there is a main window, otherwise by
    // closing it and reading the folder anew.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const QString caption = w->windowTitle();
        if (w->isVisible() && caption.contains(QLatin1String("Select"), Qt::CaseInsensitive) &&
            caption.contains(QLatin1String("Palette"), Qt::CaseInsensitive)) {
            if (auto *main = orvo::shell::frmMain::Instance()) {
                main->mnuPaletteItem_Click(0);
            } else {
                if (frmList *f = DefaultIfLoaded())
                    f->close();
                ShowSelectPalette();
            }
            return;
        }
    }
}

void frmList::EnDis_AutoDetect()
{
    frmPaletteEd &ed = frmPaletteEd::Load();
    ed.chkToggle->setChecked(false);
    ed.chkToggle->setEnabled(true);
    ed.chkAutoDetect->setChecked(true);
    ed.chkAutoDetect->setEnabled(true);
}

// ---- Choices

void frmList::ListItemChosen()
{
    // A choice goes one level deeper: a brand brings up its components, a component opens the
    // editor. The window's Tag tells the level, and under any other Tag the choice does nothing.
    QListWidgetItem *item = sortedList->currentItem();
    if (!item)
        return;
    const QString tag = Tag();
    if (tag == kBrands) {
        busy(true);
        modVarnet::ReadComponents(item->text());
        busy(false);
        // Moves the window on to the component level, so the next choice opens the editor.
        SetTag(kComponents);
    } else if (tag == kComponents) {
        busy(true);
        OpenComponentEditor();
        busy(false);
    }
}

void frmList::OpenComponentEditor()
{
    orvo::trappedWith(
        [&] {
            // The name is copied first, as the list window is closed further down.
            const QString component = sortedList->currentItem()->text();
            modVarnet::SetPaletteComponent(component);
            // An open editor writes its changes before another opens.
            if (frmPaletteEd *open = frmPaletteEd::Instance())
                if (!open->close())
                    return;
            frmPaletteEd &ed = frmPaletteEd::Load();
            // A false result has two meanings. If the commands were refused, the editor is closed
            // again; otherwise the component gets a new set of commands.
            if (!ed.ReadCommands(modVarnet::g_Brand, component)) {
                if (ed.CommandsRefused()) {
                    ed.close();
                    return;
                }
                ed.CommandSetupNew();
            }
            ed.RefreshTreeFromArray();
            // The list window is deleted later by the event loop, so the remaining lines can still
            // run.
            close();
            EnDis_AutoDetect();
            ed.SetCaption();
            ed.show();
            ed.raise();
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(41, QStringLiteral("OpenComponentEditor - ") + e.description,
                                        QString::fromLatin1(kModule), QStringLiteral("OpenComponentEditor"),
                                        e.description, e.number, e.line);
        });
}

void frmList::fileList_Click(const QString &fileName)
{
    // While the palette editor exists, a click on a file just beeps and no palette window is
    // opened.
    if (frmPaletteEd::Instance()) {
        Beep();
        return;
    }
    OpenPaletteWindow(fileName);
}

void frmList::OpenPaletteWindow(const QString &fileName)
{
    // Checks the file, brings an already open window of the same name to the front, and otherwise
    // finds a slot for a new one. With every slot taken, an older window is closed to make room.
    orvo::trapped(kModule, "OpenPaletteWindow", [&] {
        const QString path = ShellValues::PalettesPath + QLatin1Char('/') + fileName;
        // Only a palette of this program's layout is opened, and nothing is
        // written to any other file.
        if (modGeneral::GetExtension(fileName) == QLatin1String(".pal")) {
            const QString problem = modVarnet::PaletteFileProblem(path);
            if (!problem.isEmpty()) {
                modGeneral::ShowUserMessage(42, problem);
                return;
            }
        }
        if (!modGeneral::FilesReady(path)) {
            orvo::ui::MsgBox(QLatin1Char('\'') + path + QStringLiteral("' is write-protected. This file cannot be opened!"));
            return;
        }
        std::array<bool, kMaxPaletteWindows> used{};
        const QList<frmList *> open = PaletteWindows();
        for (frmList *w : open) {
            if (w->windowTitle() == fileName) {
                w->show();
                w->raise();
                w->activateWindow();
                return;
            }
            // The slot is the number after the comma in the window's Tag: "PALETTE,3" gives 3. A
            // tag without a number counts as slot 0, because toInt returns 0 for it.
            const int slot = w->Tag().mid(w->Tag().indexOf(QLatin1Char(',')) + 1).trimmed().toInt();
            if (slot >= 0 && slot < kMaxPaletteWindows)
                used[static_cast<std::size_t>(slot)] = true;
        }
        int slot = -1;
        // Picks the lowest free slot: with 0, 1 and 3 in use it is 2.
        for (int s = 0; s < kMaxPaletteWindows && slot < 0; ++s)
            if (!used[static_cast<std::size_t>(s)])
                slot = s;
        if (slot < 0) {
            // Takes the slots in turn when none is free. m_Reuse counts from 1 to 5 and then
            // starts over, so 3 stands for slot 2.
            m_Reuse = m_Reuse < 5 ? static_cast<std::int16_t>(m_Reuse + 1) : std::int16_t(1);
            for (frmList *w : open)
                if (w->Tag().mid(w->Tag().indexOf(QLatin1Char(',')) + 1).trimmed().toInt() + 1 == m_Reuse) {
                    slot = m_Reuse - 1;
                    // Closing runs queryUnload, so the old window's place is in the settings
                    // before its slot is used again.
                    w->close();
                    break;
                }
            // No open window held the slot whose turn it was. The next attempt tries the following
            // one.
            if (slot < 0) {
                Beep();
                return;
            }
        }
        frmList *w = NewPaletteWindow();
        // The slot must be known before PaletteList gets the window, and queryUnload later saves
        // the place under the same number.
        w->SetSlot(slot);
        w->cmdEdit->show();
        MoveTwips(w->tvPalettes, 50, 390);
        MoveTwips(w->cmdEdit, 50, 15);
        w->setWindowTitle(fileName);
        if (modGeneral::GetExtension(fileName) == QLatin1String(".pal"))
            frmPaletteEd::PaletteList(path, *w);
    });
}

bool frmList::commandData(QTreeWidgetItem *node, orvo::model::OrvoCommandData &data) const
{
    // Builds the command of a node from the palette's path, the node's number and whether its
    // picture marks a toggle. It returns false without touching data when there is no node or the
    // tree's Tag holds no path.
    QString path;
    if (!node || !PalettePathFromTag(path))
        return false;
    data = modVarnet::PaletteCommandData(path, node->data(0, kSlotRole).toInt(),
                                         NodeImage(node) == QLatin1String("ToggleCmd"));
    return true;
}

void frmList::tvPalettes_NodeClick(QTreeWidgetItem *node)
{
    orvo::trapped(kModule, "tvPalettes_NodeClick", [&] {
        SetDropHighlight(tvPalettes, node);
        // Without an open project there is nowhere to place the command; a beep says so if the
        // caption contains "Select".
        if (!ProjectIsOpen()) {
            if (windowTitle().contains(QLatin1String("Select"), Qt::CaseInsensitive))
                Beep();
            return;
        }
        orvo::model::OrvoCommandData data;
        if (commandData(node, data))
            PlaceCommand(data);
    });
}

void frmList::treeMouseMove(const QPoint &at, Qt::MouseButtons buttons)
{
    orvo::trapped(kModule, "tvPalettes_MouseMove", [&] {
        // Dragging needs the left button alone, so left and right held together do not count.
        if (buttons != Qt::LeftButton || !tvPalettes->currentItem())
            return;
        // Six moves are swallowed and the seventh starts the drag, so a slight tremble during a
        // click does not become one.
        if (m_DragCount < 6) {
            ++m_DragCount;
            return;
        }
        m_DragCount = 0;
        QString path;
        if (!PalettePathFromTag(path) || !ProjectIsOpen())
            return;
        orvo::model::OrvoCommandData data;
        // The pointer position goes out in twips, as DragCommand expects, not in pixels.
        if (commandData(tvPalettes->currentItem(), data))
            DragCommand(tvPalettes, static_cast<float>(twips(at.x())), static_cast<float>(twips(at.y())), data);
    });
}

void frmList::cmdEdit_Click()
{
    orvo::trapped(kModule, "cmdEdit_Click", [&] {
        if (frmPaletteEd *open = frmPaletteEd::Instance())
            if (!open->close())
                return;
        // Name and slot are noted outside this window, which is about to close, for the edited
        // palette.
        EditedPaletteName() = windowTitle();
        EditedPaletteSlot = Slot();
        const QString tag = TreeTag();
        if (tag.right(3).compare(QLatin1String("pal"), Qt::CaseInsensitive) == 0 && tvPalettes->topLevelItemCount() > 0) {
            // Skips eight characters, so the Tag must have seven of them before its comma to give
            // the same path as PalettePathFromTag: "abcdefg,x.pal" yields "x.pal".
            const QString path = tag.mid(8);
            frmPaletteEd &ed = frmPaletteEd::Load();
            ed.SetPalette(path, windowTitle());
            // The palette's first record supplies the brand and component under which the editor
            // reads the commands.
            modVarnet::PaletteRecord first;
            modVarnet::PalRecordIO(path, 1, first, 1);
            ed.ReadCommands(modVarnet::RecordText(first.Brand), modVarnet::RecordText(first.Component));
            ed.RefreshTreeFromArray();
            ed.PaletteRead(path);
            EnDis_AutoDetect();
            ed.show();
            ed.raise();
        }
    });
    close();
}

void frmList::txtComponent_Enter()
{
    orvo::trappedWith(
        [&] {
            // Handles Enter in two stages, told apart by lblComponent. While that label is empty
            // the text is the component's name; afterwards each text becomes a command in the
            // tree. Nothing is written to disk until the window closes.
            const QString text = modGeneral::TrimUpper(txtComponent->text());
            if (text.isEmpty()) {
                Beep();
                return;
            }
            if (lblComponent->text().isEmpty()) {
                if (TreeTag() != kOwnComponents) {
                    const QStringList lines = modVarnet::ReadListLines(modVarnet::ListFilePath(modVarnet::kComponentList));
                    for (const QString &line : lines)
                        for (const QString &item : line.split(QLatin1Char(','))) {
                            // The name starts 10 characters after the match, the length of
                            // "Component=": "COMPONENT=TV" gives "TV". A line may hold several
                            // items parted by commas, so each is looked at.
                            const qsizetype at = item.indexOf(QLatin1String("Component="), 0, Qt::CaseInsensitive);
                            if (at >= 0 && modGeneral::TrimUpper(item.mid(at + 10)) == text) {
                                orvo::ui::MsgBox(QStringLiteral("There is already a component with that name.\r\n\n"
                                                                "Please re-name your component!"),
                                                 orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None,
                                                 QStringLiteral("Duplicate Name"));
                                return;
                            }
                        }
                } else if (!modVarnet::GetModelDefaults(text).isEmpty()) {
                    orvo::ui::MsgBox(QStringLiteral("There is already a default Tolvane component with that name.\r\n\n"
                                                    "Please re-name your component!"),
                                     orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None,
                                     QStringLiteral("Duplicate Name"));
                    return;
                }
                // Filling this label switches to the second stage, and the directions change with
                // it.
                lblComponent->setText(text);
                lblDirect->setText(QStringLiteral("Directions:\r\n     1) Enter Command Name\r\n     2) Press 'Enter' to "
                                                  "Save\r\n     3) Press 'ESC' to exit"));
                lblDirect->adjustSize();
            } else {
                // A command name may occur once in a component; the comparison ignores case and
                // outer blanks.
                for (int i = 0; i < tvPalettes->topLevelItemCount(); ++i)
                    if (modGeneral::TrimUpper(tvPalettes->topLevelItem(i)->text(0)) == text) {
                        modGeneral::ShowUserMessage(20);
                        return;
                    }
                tvPalettes->scrollToItem(AddNode(tvPalettes, text, QString()));
            }
            // Reached for accepted input alone. A refused text stays in the box to be corrected.
            txtComponent->clear();
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(41, QStringLiteral("txtComponent_KeyPress - ") + e.description,
                                        QString::fromLatin1(kModule), QStringLiteral("txtComponent_KeyPress"),
                                        e.description, e.number, e.line);
        });
}

// ---- Events

bool frmList::eventFilter(QObject *watched, QEvent *event)
{
    // A focus change restarts the count of moves that leads up to a drag.
    if (watched == tvPalettes && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_DragCount = 0;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A txtComponent that is not hidden marks the form for new components. Escape closes it,
        // and closing is also what saves the component.
        if (key->key() == Qt::Key_Escape && (watched == txtComponent || watched == tvPalettes) &&
            !txtComponent->isHidden()) {
            close();
            return true;
        }
        if (enter && watched == txtComponent) {
            txtComponent_Enter();
            return true;
        }
        if (enter && watched == sortedList) {
            ListItemChosen();
            return true;
        }
    }
    if (watched == sortedList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The press has already set the current item, so the release acts on it. Returning false
        // lets the list handle the release as well.
        if (sortedList->currentItem())
            ListItemChosen();
        return false;
    }
    if (watched == tvPalettes->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QTreeWidgetItem *node = tvPalettes->itemAt(mouse->position().toPoint());
            // The node under the pointer becomes current at the press, which treeMouseMove relies
            // on when it starts a drag.
            tvPalettes->setCurrentItem(node);
            if (!node)
                tvPalettes->clearSelection();
            SetDropHighlight(tvPalettes, node);
        } else if (event->type() == QEvent::MouseMove) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            treeMouseMove(mouse->position().toPoint(), mouse->buttons());
            // Moves are kept from the tree, so it does not drag out a selection of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmList::keyPressEvent(QKeyEvent *event)
{
    // Catches Escape when a control other than the filtered ones has the focus and passes the key
    // up.
    if (event->key() == Qt::Key_Escape && !txtComponent->isHidden()) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The resize() below can raise this event again while it is still running; the flag ends the
    // nested call early.
    if (m_InResize)
        return;
    m_InResize = true;
    orvo::trapped(kModule, "Form_Resize", [&] {
        // isHidden tells whether a control was hidden on purpose, so it also works before the
        // window itself is shown, when isVisible would be false for its children.
        if (!lblDirect->isHidden() && width() != Px(4000))
            resize(Px(4000), height());
        const int w = width(), h = height();
        // A control is stretched if its left margin fits twice into the width, once on each side.
        auto fits = [w](const QWidget *c) { return 2 * c->x() <= w; };
        // The tree comes first because the two lists below copy its height.
        tvPalettes->resize(std::max(1, w - 2 * tvPalettes->x()),
                           tvPalettes->y() < h ? h - tvPalettes->y() + Px(20) : tvPalettes->height());
        for (QListWidget *l : {sortedList, List})
            if (fits(l))
                l->resize(std::max(1, w - 2 * l->x()), tvPalettes->height());
        if (fits(fileList))
            fileList->resize(std::max(1, w - 2 * fileList->x()), h > Px(30) ? h - Px(30) : fileList->height());
        if (fits(cmdEdit))
            cmdEdit->resize(std::max(1, w - 2 * cmdEdit->x()), cmdEdit->height());
        if (fits(txtComponent)) {
            if (!lblDirect->isHidden()) {
                // Name box and directions share the width. With a window of 4000, a margin of 50
                // and directions 1500 wide, the box gets 4000 - (100 + 1500 + 200) = 2200, and the
                // directions run from 2350 to 3850.
                txtComponent->resize(std::max(1, w - (2 * txtComponent->x() + lblDirect->width() + Px(200))),
                                     txtComponent->height());
                lblDirect->move(txtComponent->x() + txtComponent->width() + Px(100), lblDirect->y());
                lblComponent->resize(std::max(1, w - (2 * lblComponent->x() + lblDirect->width() + Px(200))),
                                     lblComponent->height());
            } else {
                txtComponent->resize(std::max(1, w - 2 * txtComponent->x()), txtComponent->height());
                lblComponent->resize(std::max(1, w - 2 * lblComponent->x()), lblComponent->height());
            }
        }
    });
    m_InResize = false;
}

void frmList::queryUnload()
{
    orvo::trappedWith(
        [&] {
            // Saves what the window holds before it goes. A new component is stored if it has a
            // name and at least one command; a name alone is dropped.
            const QString treeTag = TreeTag();
            if ((treeTag == kComponents || treeTag == kOwnComponents) && tvPalettes->topLevelItemCount() > 0 &&
                !lblComponent->text().isEmpty()) {
                const QString path = modVarnet::ListFilePath(treeTag == kOwnComponents ? modVarnet::kOwnComponentList
                                                                                       : modVarnet::kComponentList);
                // Opening for append would fail on a read-only file.
                modGeneral::ClearFileAttr(path, modGeneral::attr::ReadOnly);
                // A component that is listed is never added again.
                if (!modVarnet::IsComponentListed(modVarnet::ReadListLines(path), lblComponent->text())) {
                    // The entry starts after a blank line, with "COMPONENT=NAME" on one line and
                    // each command on a line of its own, in upper case and in code page 1252.
                    QByteArray add = "\r\n\r\nCOMPONENT=" +
                                     orvo::platform::toCp1252(modGeneral::TrimUpper(lblComponent->text())) + "\r\n";
                    for (int i = 0; i < tvPalettes->topLevelItemCount(); ++i)
                        add += orvo::platform::toCp1252(modGeneral::TrimUpper(tvPalettes->topLevelItem(i)->text(0))) +
                               "\r\n";
                    QFile f(path);
                    // A failed open, a short write or a failed flush raises an error, which the
                    // handler below shows. The rest of this block is then skipped, but the window
                    // still closes.
                    if (!f.open(QIODevice::Append) || f.write(add) != add.size() || !f.flush())
                        orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
                }
            }
            // ShowSelectPalette reads this height when it next places the picker.
            if (windowTitle() == QLatin1String("Select Palette"))
                modVarnet::SetListHeight(twips(height()));
            const std::int32_t slot = Slot();
            // The place is kept for palette windows with a slot from 0 to 9; OpenPaletteWindow
            // hands out 0 to 4.
            if (!cmdEdit->isHidden() && !tvPalettes->isHidden() && Tag().startsWith(QLatin1String("PALETTE")) &&
                slot >= 0 && slot <= 9) {
                const TwipsRect r = WindowTwips(this);
                ProgramSettings::Instance().Palettes[static_cast<std::size_t>(slot)] = {r.Left, r.Top, r.Width,
                                                                                        r.Height};
            }
        },
        [](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(41, QStringLiteral("QueryUnload - ") + e.description,
                                        QString::fromLatin1(kModule), QStringLiteral("Form_QueryUnload"),
                                        e.description, e.number, e.line);
        });
}

void frmList::closeEvent(QCloseEvent *event)
{
    // Must run first, while the controls still hold their contents and the window its place.
    queryUnload();
    // The object outlives this call, so it is taken off the list at once and no longer occupies a
    // slot.
    paletteWindows().removeAll(this);
    // A closed window is gone: the next use makes a new one.
    if (defaultWindow() == this)
        defaultWindow() = nullptr;
    event->accept();
}

} // namespace orvo::ir
