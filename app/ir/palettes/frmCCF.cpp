/*
 * Runs one tool window in three guises chosen by its Tag: a box for a pasted code, a list of
 * converted files to mark and import, and an editor for the main window's links. InitCCFForm
 * replaces any open window and setUp shows the controls of the mode; for files CCFSetup must
 * follow, as it fills the tree. Tree nodes carry a file path or a link address as hidden data.
 * Names typed for a file wait behind m_Edited until another node, a mark or the import writes
 * them, whereas link changes reach the menu at once.
 */
#include "app/ir/palettes/frmCCF.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/CnvImport.h"
#include "app/ir/palettes/IrRecords.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmPaletteEd.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "app/widgets/CaptionPlace.h"
#include "app/widgets/WidgetSupport.h"
#include "platform/ui/DialogSeam.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace orvo::ir {

using orvo::widgets::KeepCaptionBefore;
using orvo::widgets::Px;

namespace {
const char *const kModule = "frmCCF";
constexpr std::int32_t kWidth = 6165;
constexpr std::int32_t kMinHeight = 2490;
// The text under this role is the file's full path in mode 1 and the link's address in mode 2.
constexpr int kTagRole = Qt::UserRole;
// This picture key doubles as the mark: cmdImport_Click imports the nodes whose picture is
// kImport.
const QString kImport = QStringLiteral("Import");

// A QPointer turns null by itself once the window is destroyed, so no stale address is handed out;
// closeEvent clears it earlier still.
QPointer<frmCCF> &theWindow()
{
    static QPointer<frmCCF> w;
    return w;
}

QString nodeTag(const QTreeWidgetItem *node) { return node ? node->data(0, kTagRole).toString() : QString(); }

// The brand and component of a whole file are taken from its first record.
modVarnet::PaletteRecord firstRecord(const QString &path)
{
    modVarnet::PaletteRecord r;
    modVarnet::PalRecordIO(path, 1, r, 1);
    return r;
}

// The main window's user links: menu items 3 to LinkCount + 2.
orvo::shell::frmMain *links() { return orvo::shell::frmMain::Instance(); }
// Turns a tree position into a menu item: position 1 is item 3, position 5 is item 7. The result
// is null without a main window, so callers test it.
QAction *linkItem(std::int32_t position)
{
    return links() ? links()->Item(QStringLiteral("mnuLinksItem"), position + 2) : nullptr;
}
} // namespace

frmCCF *frmCCF::Instance() { return theWindow().data(); }

// Only a close button: the narrow window leaves its caption the room.
frmCCF::frmCCF(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmCCF"));
    setAttribute(Qt::WA_DeleteOnClose);
    tvCNVShow = MakePaletteTree(this, QStringLiteral("tvCNVShow"));
    tvCNVShow->setGeometry(Px(80), Px(80), Px(2655), Px(1935));
    tvCNVShow->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse events of an item view arrive at its viewport, not at the tree itself.
    tvCNVShow->viewport()->installEventFilter(this);
    connect(tvCNVShow, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { tvCNVShow_NodeClick(n); });
    connect(tvCNVShow, &QTreeWidget::itemDoubleClicked, this, [this] { tvCNVShow_DblClick(); });
    // The signal is raised for any data written to a node, such as its address, so m_Renaming
    // decides whether a change is treated as a label edit.
    connect(tvCNVShow, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *n) {
        if (m_Renaming)
            afterLabelEdit(n);
    });
    txtProntoCode = new QPlainTextEdit(this);
    txtProntoCode->setObjectName(QStringLiteral("txtProntoCode"));
    txtProntoCode->setGeometry(Px(80), Px(2160), Px(4455), Px(1935));
    txtProntoCode->installEventFilter(this);
    txtBrand = new QLineEdit(this);
    txtBrand->setObjectName(QStringLiteral("txtBrand"));
    txtBrand->setGeometry(Px(4485), Px(80), Px(1455), Px(300));
    txtBrand->setMaxLength(modVarnet::kNameWidth);
    txtComp = new QLineEdit(this);
    txtComp->setObjectName(QStringLiteral("txtComp"));
    txtComp->setGeometry(Px(4485), Px(675), Px(1455), Px(300));
    txtComp->setMaxLength(modVarnet::kNameWidth);
    cmdImport = new QPushButton(QStringLiteral("Import"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setGeometry(Px(4956), Px(1640), Px(975), Px(375));
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    lblNote = new QLabel(QStringLiteral("(Double-Click Files to Select)"), this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    MoveTwips(lblNote, 3000, 1320);
    lblBrand = new QLabel(QStringLiteral("Brand Name:"), this);
    lblBrand->setObjectName(QStringLiteral("lblBrand"));
    MoveTwips(lblBrand, 3000, 132);
    lblComp = new QLabel(QStringLiteral("Component Name:"), this);
    lblComp->setObjectName(QStringLiteral("lblComp"));
    MoveTwips(lblComp, 3000, 720);
    for (QLabel *l : {lblNote, lblBrand, lblComp})
        l->adjustSize();
    // Captions wider in this machine's font than in the design move left,
    // towards the tree, so that they end before their text boxes.
    KeepCaptionBefore(lblBrand, txtBrand, tvCNVShow->geometry().right() + Px(60));
    KeepCaptionBefore(lblComp, txtComp, tvCNVShow->geometry().right() + Px(60));
    tvCNVShow->hide();
    txtProntoCode->hide();
    lblNote->hide();
    // textChanged also fires for setText, so loading a file's names marks them as edited until
    // tvCNVShow_NodeClick clears the flag. In mode 2 each change goes straight to the current node
    // and its menu item, which is why links need no save step.
    connect(txtBrand, &QLineEdit::textChanged, this, [this] {
        if (Mode() == QLatin1String("1"))
            m_Edited = true;
        QTreeWidgetItem *node = tvCNVShow->currentItem();
        if (Mode() == QLatin1String("2") && node) {
            node->setData(0, kTagRole, txtBrand->text().trimmed());
            if (QAction *a = linkItem(NodePosition(node)))
                a->setData(txtBrand->text().trimmed());
        }
    });
    connect(txtComp, &QLineEdit::textChanged, this, [this] {
        if (Mode() == QLatin1String("1"))
            m_Edited = true;
    });
    // The stored place serves all modes, though closeEvent records it for mode 1 alone. It is
    // applied here because setUp works out the address box from the window's width.
    const ProgramSettings &s = ProgramSettings::Instance();
    PlaceTwips(this, s.CcfLeft, s.CcfTop, kWidth, s.CcfHeight);
}

frmCCF::~frmCCF() = default;

// The dynamic property is empty until setUp runs, so a comparison with a mode digit fails before
// that.
QString frmCCF::Mode() const { return property("Tag").toString(); }

void frmCCF::InitCCFForm(std::uint8_t mode)
{
    // Closing clears theWindow() at once, while the old object is deleted later by the event loop.
    if (frmCCF *open = Instance())
        open->close();
    if (mode > 2)
        return;
    theWindow() = new frmCCF(orvo::shell::frmMain::Instance());
    theWindow()->setUp(mode);
}

void frmCCF::setUp(std::uint8_t mode)
{
    setProperty("Tag", QString::number(mode));
    if (mode == 0) {
        for (QWidget *w : std::initializer_list<QWidget *>{txtBrand, txtComp, tvCNVShow, lblComp, lblBrand, lblNote})
            w->hide();
        txtProntoCode->show();
        MoveTwips(txtProntoCode, 80, 80);
        setWindowTitle(QStringLiteral("Paste Discrete IR Code Below"));
        cmdImport->setDefault(true);
    } else if (mode == 1) {
        for (QWidget *w : std::initializer_list<QWidget *>{txtBrand, txtComp, tvCNVShow, lblComp, lblBrand, lblNote})
            w->show();
        txtProntoCode->hide();
        setWindowTitle(QStringLiteral("CCF Importer: "));
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{txtProntoCode, lblNote, txtComp, lblComp})
            w->hide();
        txtBrand->show();
        // An address may be longer than a name, so the limit set in the constructor is raised.
        txtBrand->setMaxLength(150);
        tvCNVShow->show();
        lblBrand->setText(QStringLiteral("Web Address or Path:"));
        lblBrand->adjustSize();
        lblBrand->show();
        // The address box moves below its label and reaches almost to the right edge; max keeps
        // the width positive in a very narrow window.
        txtBrand->setGeometry(lblBrand->x(), lblBrand->y() + lblBrand->height() + Px(50),
                              std::max(1, width() - (lblBrand->x() + Px(100))), txtBrand->height());
        setWindowTitle(QStringLiteral("Links Editor"));
        cmdImport->setText(QStringLiteral("Close"));
        const std::int32_t count = ProgramSettings::Instance().LinkCount;
        // Nodes are added in menu order because position is the one tie between a node and its
        // menu item: node p stands for item p + 2.
        for (std::int32_t p = 1; p <= count; ++p)
            if (QAction *a = linkItem(p))
                AddNode(tvCNVShow, a->text(), QString())->setData(0, kTagRole, a->data().toString());
    }
    show();
}

void frmCCF::CCFSetup(const QString &path, const QString &name)
{
    // Works on the window that InitCCFForm opened and does nothing without one. A non-empty name
    // merely selects the single-file case, where path is the file itself; the text shown comes
    // from path, not from name. Otherwise path is a folder below CcfPath.
    frmCCF *f = Instance();
    if (!f)
        return;
    orvo::trapped(kModule, "CCFSetup", [&] {
        QTreeWidget *tree = f->tvCNVShow;
        if (!name.isEmpty()) {
            // The short circuit keeps CountedPaletteRecords away from a file that failed the
            // layout check.
            if (!modVarnet::PaletteFileProblem(path).isEmpty() || modVarnet::CountedPaletteRecords(path).empty()) {
                modGeneral::ShowUserMessage(40);
                f->close();
                return;
            }
            AddNode(tree, QFileInfo(path).fileName(), QString())->setData(0, kTagRole, path);
        } else {
            QDir folder(ShellValues::CcfPath + QLatin1Char('/') + path);
            folder.setNameFilters({QStringLiteral("*.cnv")});
            for (const QString &file : folder.entryList(QDir::Files)) {
                const QString full = folder.filePath(file);
                // A file of another layout is neither listed nor deleted; one
                // without commands (records beyond a damaged count are
                // commands too) is deleted.
                if (!modVarnet::PaletteFileProblem(full).isEmpty())
                    continue;
                // An empty result removes the file from disk, so the layout check above has to
                // stay ahead of this one.
                if (modVarnet::CountedPaletteRecords(full).empty()) {
                    MFileUtilities::KillFile(full);
                    continue;
                }
                AddNode(tree, file, QString())->setData(0, kTagRole, full);
            }
            if (tree->topLevelItemCount() == 0) {
                orvo::ui::MsgBox(QStringLiteral("No valid CNV files were found!"));
                f->close();
                return;
            }
            f->setWindowTitle(QStringLiteral("CCF Importer: ") + modGeneral::SelectedFileTitle.toUpper());
        }
        // With m_Edited cleared, the writeCurrent inside tvCNVShow_NodeClick has nothing to write.
        // That handler is called by hand because setCurrentItem does not raise itemClicked; it
        // fills the name boxes from the first file.
        f->m_CurrentFile = 1;
        f->m_Edited = false;
        tree->setCurrentItem(tree->topLevelItem(0));
        f->tvCNVShow_NodeClick(tree->topLevelItem(0));
        tree->scrollToItem(tree->topLevelItem(0));
        f->show();
    });
}

void frmCCF::writeCurrent()
{
    // The boxes belong to the file at m_CurrentFile, from which they were loaded. The tree's
    // current item would be wrong here: the mouse press has already moved it to the new node when
    // the click handler runs.
    if (!m_Edited)
        return;
    if (QTreeWidgetItem *node = NodeAt(tvCNVShow, m_CurrentFile))
        modVarnet::WriteBrandComponent(nodeTag(node), txtBrand->text(), txtComp->text());
    m_Edited = false;
}

void frmCCF::tvCNVShow_NodeClick(QTreeWidgetItem *node)
{
    orvo::trapped(kModule, "tvCNVShow_NodeClick", [&] {
        if (!node)
            return;
        if (Mode() == QLatin1String("2")) {
            // Unblocked, textChanged would write the loaded text back to the current node and its
            // menu item although nothing was typed.
            const QSignalBlocker quiet(txtBrand);
            txtBrand->setText(nodeTag(node));
            return;
        }
        if (Mode() != QLatin1String("1"))
            return;
        // The old file's names must be written before the boxes are refilled and m_CurrentFile
        // moves on.
        writeCurrent();
        const QString path = nodeTag(node);
        if (QFileInfo(path).isFile()) {
            const modVarnet::PaletteRecord first = firstRecord(path);
            txtBrand->setText(modVarnet::RecordText(first.Brand).toUpper());
            txtComp->setText(modVarnet::RecordText(first.Component).toUpper());
        }
        m_CurrentFile = NodePosition(node);
        // The setText calls above set m_Edited through textChanged, but loading is not an edit.
        m_Edited = false;
    });
}

// Toggles the import mark of the current node. A file gets the mark when its first record names
// both a brand and a component; taking the mark off needs no check.
void frmCCF::tvCNVShow_DblClick()
{
    orvo::trapped(kModule, "tvCNVShow_DblClick", [&] {
        QTreeWidgetItem *node = tvCNVShow->currentItem();
        if (!node || Mode() != QLatin1String("1"))
            return;
        // The checks below read the file, not the boxes, so typed names have to reach it first.
        if (m_Edited) {
            modVarnet::WriteBrandComponent(nodeTag(node), txtBrand->text(), txtComp->text());
            m_Edited = false;
        }
        if (NodeImage(node) == kImport) {
            SetNodeImage(node, QString());
            return;
        }
        const QString path = nodeTag(node);
        if (!QFileInfo(path).isFile())
            return;
        const modVarnet::PaletteRecord first = firstRecord(path);
        if (modVarnet::RecordText(first.Brand).isEmpty())
            orvo::ui::MsgBox(QStringLiteral("No Brand is specified for ") + node->text(0));
        else if (modVarnet::RecordText(first.Component).isEmpty())
            orvo::ui::MsgBox(QStringLiteral("No Component is specified for ") + node->text(0));
        else
            SetNodeImage(node, kImport);
    });
}

void frmCCF::cmdImport_Click()
{
    orvo::trapped(kModule, "cmdImport_Click", [&] {
        const QString mode = Mode();
        if (mode == QLatin1String("0")) {
            QString code = txtProntoCode->toPlainText().trimmed();
            // The window stays open with its text if there is no palette editor or
            // ImportDiscreteIR returns false.
            if (frmPaletteEd *ed = frmPaletteEd::Instance(); ed && ed->ImportDiscreteIR(code))
                close();
            return;
        }
        if (mode == QLatin1String("1")) {
            // The last typed names go to their file before ImportCnvFile is given its path.
            writeCurrent();
            bool any = false;
            for (int i = 0; i < tvCNVShow->topLevelItemCount(); ++i) {
                QTreeWidgetItem *node = tvCNVShow->topLevelItem(i);
                if (NodeImage(node) == kImport) {
                    any = true;
                    modVarnet::ImportCnvFile(nodeTag(node));
                }
            }
            // With nothing marked the window stays open for another choice.
            if (!any) {
                orvo::ui::MsgBox(QStringLiteral("No files were imported!"), orvo::ui::MsgButtons::OkOnly,
                                 orvo::ui::MsgIcon::None, QStringLiteral("No Selected files"));
                return;
            }
        }
        close();
    });
}

// ---- Links

void frmCCF::SetLinksMenuItems(bool nodeHit)
{
    // The four flags stand for add, delete, edit label and open, in the order of the choices 1 to
    // 4 in ShowLinksMenu. Empty space offers add alone. The first two links are fixed, so position
    // 2 offers just open, while position 3 offers delete, edit label and open.
    const std::int32_t p = NodePosition(tvCNVShow->currentItem());
    std::vector<bool> shown;
    if (!nodeHit || p == 0)
        shown = {true, false, false, false};
    else if (p <= 2)
        shown = {false, false, false, true};
    else
        shown = {false, true, true, true};
    SetMenuItemsShown(PopCcfMenu(), QStringLiteral("popCCFItem"), shown);
}

void frmCCF::ShowLinksMenu()
{
    orvo::trapped(kModule, "ShowLinksMenu", [&] {
        // Zero matches no branch below, so a menu closed without a choice does nothing. The value
        // is cleared again after reading so that it cannot be taken for a later menu's choice.
        ShellValues::PopupMenuChoice = 0;
        RunPopup(*PopCcfMenu());
        const int choice = ShellValues::PopupMenuChoice;
        ShellValues::PopupMenuChoice = 0;
        // This is a reference: raising or lowering count changes the program setting itself.
        std::int32_t &count = ProgramSettings::Instance().LinkCount;
        QTreeWidgetItem *node = tvCNVShow->currentItem();
        if (choice == 1) {
            if (count >= ProgramSettings::kMaxLinks) {
                orvo::ui::MsgBox(QStringLiteral("Maximum number of Web Links have been reached"));
                return;
            }
            ++count;
            QTreeWidgetItem *added = AddNode(tvCNVShow, QStringLiteral("Web Link %1").arg(count), QString());
            added->setData(0, kTagRole, QString());
            if (links()) {
                // count is already raised here: going from 4 to 5 links makes menu item 7, the one
                // that linkItem(5) finds.
                links()->AddLinkItem(count + 2, added->text(0), QString());
                if (QAction *a = linkItem(count))
                    a->setVisible(true);
            }
            tvCNVShow->setCurrentItem(added);
            m_Renaming = true;
            added->setFlags(added->flags() | Qt::ItemIsEditable);
            tvCNVShow->editItem(added);
        } else if (choice == 2 && node) {
            if (orvo::ui::MsgBox(QStringLiteral("Are you sure you want to delete this Web Link?"),
                                 orvo::ui::MsgButtons::YesNo) != orvo::ui::MsgResult::Yes)
                return;
            const std::int32_t p = NodePosition(node);
            // The menu items stay where they are and their contents move up by one. Deleting
            // position 3 of 5 copies link 4 to 3 and 5 to 4, which leaves the item of position 5
            // to be hidden.
            for (std::int32_t i = p; i < count; ++i) {
                QAction *to = linkItem(i), *from = linkItem(i + 1);
                if (to && from) {
                    to->setText(from->text());
                    to->setData(from->data());
                }
            }
            // takeTopLevelItem hands the node over to the caller, who has to delete it; its index
            // starts at 0 but p at 1.
            delete tvCNVShow->takeTopLevelItem(p - 1);
            // The main window keeps its items: the last one goes out of sight.
            if (QAction *last = linkItem(count)) {
                // count still holds the old number, so this is the item that the shift left over.
                last->setVisible(false);
                last->setText(QString());
                last->setData(QString());
            }
            --count;
        } else if (choice == 3 && node) {
            m_Renaming = true;
            node->setFlags(node->flags() | Qt::ItemIsEditable);
            tvCNVShow->editItem(node);
        } else if (choice == 4 && node && !nodeTag(node).isEmpty()) {
            orvo::store::SetScreenPointer(Qt::WaitCursor);
            modGeneral::OpenLink(nodeTag(node));
            orvo::store::SetScreenPointer(Qt::ArrowCursor);
        }
    });
}

// Settles a node's label: it is cut to 100 characters, and an empty one falls back to the text the
// menu item still has. Node and menu item end with the same text.
void frmCCF::afterLabelEdit(QTreeWidgetItem *node)
{
    m_Renaming = false;
    // The writes to the node below would raise itemChanged again.
    const QSignalBlocker quiet(tvCNVShow);
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    QAction *item = linkItem(NodePosition(node));
    QString label = node->text(0).left(100);
    if (label.isEmpty() && item)
        label = item->text();
    node->setText(0, label);
    if (item)
        item->setText(label);
}

// ---- Events

bool frmCCF::eventFilter(QObject *watched, QEvent *event)
{
    // In mode 0 Enter starts the import, and returning true keeps the line break out of the pasted
    // text.
    if (watched == txtProntoCode && event->type() == QEvent::KeyPress && Mode() == QLatin1String("0")) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmdImport_Click();
            return true;
        }
    }
    if (watched == tvCNVShow->viewport()) {
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        // A press of any button selects the node under the pointer before the tree handles it, so
        // a right click acts on the node it hits. A press on empty space leaves no current node.
        if (mouse && event->type() == QEvent::MouseButtonPress) {
            QTreeWidgetItem *node = tvCNVShow->itemAt(mouse->position().toPoint());
            tvCNVShow->setCurrentItem(node);
            if (!node)
                tvCNVShow->clearSelection();
            SetDropHighlight(tvCNVShow, node);
        } else if (mouse && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::RightButton &&
                   Mode() == QLatin1String("2")) {
            // The items are chosen from the selection that the press has just made, then the menu
            // runs. The release is consumed and does not reach the tree.
            SetLinksMenuItems(tvCNVShow->currentItem() != nullptr);
            ShowLinksMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmCCF::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_InResize)
        return;
    // resize() below can send a nested resize event; the flag stops that one from starting the
    // correction again. The tree is then fitted to the corrected height.
    m_InResize = true;
    orvo::trapped(kModule, "Form_Resize", [&] {
        if (width() != Px(kWidth) || height() < Px(kMinHeight))
            resize(Px(kWidth), std::max(height(), Px(kMinHeight)));
        // The tree ends 75 twips above the lower edge: at the minimum of 2490 it gets about 2335,
        // which is 2490 - 80 - 75.
        tvCNVShow->resize(tvCNVShow->width(), std::max(1, height() - tvCNVShow->y() - Px(75)));
    });
    m_InResize = false;
}

void frmCCF::closeEvent(QCloseEvent *event)
{
    orvo::trapped(kModule, "Form_QueryUnload", [&] {
        if (Mode() == QLatin1String("1")) {
            const TwipsRect r = WindowTwips(this);
            ProgramSettings &s = ProgramSettings::Instance();
            s.CcfTop = r.Top;
            s.CcfLeft = r.Left;
            s.CcfHeight = r.Height;
        }
    });
    // Deletion comes later, so the pointer is cleared now and Instance() no longer returns a
    // closed window. The comparison protects a newer window that may already be registered.
    if (theWindow() == this)
        theWindow() = nullptr;
    event->accept();
}

} // namespace orvo::ir
