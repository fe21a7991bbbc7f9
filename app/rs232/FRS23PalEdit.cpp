/*
 * Edits the commands of one RS-232 component in the left tree and collects copies of them into a
 * palette in the right one. Load supplies the single window; then ShowForm starts with a component
 * and no palette, or EditPal starts with a palette and derives the component from it. A click on a
 * left command runs the operation last chosen with the buttons, while right clicks open menus that
 * end in m_Menu_MnuClick. Changes go into m_Component or m_Palette and are written to file by
 * m_Save. m_Updating silences the handlers while the program itself fills controls, and closing
 * gives the palette window back.
 */
#include "app/rs232/FRS23PalEdit.h"

#include "app/foundation/CFileDlg.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/link/CTestIR.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/CRS232NamesAndUtils.h"
#include "app/rs232/CRS232Output.h"
#include "app/rs232/CRSFileHandler.h"
#include "app/rs232/FRS232CmdName.h"
#include "app/rs232/FRS232Entry.h"
#include "app/rs232/FRs232PalEntries.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/widgets/CaptionPlace.h"
#include "app/widgets/WidgetSupport.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

namespace orvo::rs232 {

namespace {

// Hands every committed label edit to the window, the unchanged text too
// (the tree signals no change then); the window sets the label itself.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    LabelEditDelegate(QObject *parent, std::function<void(const QModelIndex &, const QString &)> edited)
        : QStyledItemDelegate(parent), m_edited(std::move(edited))
    {
    }
    // Qt calls this when the editor commits; an edit given up with Escape does not get here. The
    // model is deliberately not written.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_edited(index, line->text());
    }

private:
    std::function<void(const QModelIndex &, const QString &)> m_edited;
};
constexpr const char *kModule = "RS232Edit.FRS23PalEdit";
constexpr const char *kBare = "FRS23PalEdit";
// The 1-based position of the command in the component, stored as text. It is used to put a
// renamed command back in its place.
constexpr int kTagRole = Qt::UserRole;
// The name under which the component knows the command. It is kept apart from the label so that
// the old name is still at hand when a new label arrives.
constexpr int kNameRole = Qt::UserRole + 1;
// In twips, 1440 to the inch: at 96 dots per inch this is 460 by 378 pixels. The width is fixed,
// the height is a minimum.
constexpr int kWidth = 6900, kMinHeight = 5670;
const QString kDuplicate = QStringLiteral("Command already listed! Duplicates not allowed.");

QPointer<FRS23PalEdit> &theWindow()
{
    static QPointer<FRS23PalEdit> w;
    return w;
}

// Looks the handler up on each call and raises an error when there is none, so callers can use the
// result without a check.
CRSFileHandler &files()
{
    CRSFileHandler *f = MRs232ObjHandles::RS232FileHandlerObj();
    if (!f)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
    return *f;
}

const CRS232NamesAndUtils &names()
{
    const CRS232NamesAndUtils *n = MRs232ObjHandles::NameAndUtilsObj();
    if (!n)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The RS-232 library is not in place."));
    return *n;
}

// Windows are disabled for the time of a test and enabled again on every
// way out.
class GuiOff {
public:
    GuiOff() { MOrvoGlobals::EnableGUI(false); }
    ~GuiOff() { MOrvoGlobals::EnableGUI(true); }
    GuiOff(const GuiOff &) = delete;
    GuiOff &operator=(const GuiOff &) = delete;
};

QComboBox *list(QWidget *parent, const char *name, const QStringList &entries, QRect place)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(entries);
    box->setGeometry(place);
    box->setToolTip(QStringLiteral("Settings valid for test purposes only"));
    return box;
}

// Only the top left corner of the place is used. The size comes from the text, which is why the
// callers pass zero for width and height.
QLabel *label(QWidget *parent, const char *name, const char *text, QRect place)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(place.topLeft());
    l->adjustSize();
    return l;
}
} // namespace

FRS23PalEdit *FRS23PalEdit::Loaded() { return theWindow().data(); }

FRS23PalEdit &FRS23PalEdit::Load()
{
    if (!theWindow()) {
        // A child of the main window's client area; a tool window over the
        // main window while that has no client area.
        shell::frmMain *main = shell::frmMain::Instance();
        QMdiArea *client = main ? main->ClientHandle() : nullptr;
        // Created without a parent when there is a client area, because addSubWindow gives it the
        // new frame as parent.
        theWindow() = new FRS23PalEdit(client ? nullptr : mainWindow());
        if (client) {
            QMdiSubWindow *frame =
                client->addSubWindow(theWindow(), Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                                      Qt::WindowCloseButtonHint);
            frame->setObjectName(QStringLiteral("FRS23PalEditFrame"));
            // Closing deletes the inner window; this link makes the frame go with it.
            QObject::connect(theWindow(), &QObject::destroyed, frame, &QObject::deleteLater);
        }
        // Runs after the framing, since Form_Load asks m_Frame whether to size a frame or to place
        // a tool window.
        theWindow()->Form_Load();
    }
    return *theWindow();
}

FRS23PalEdit::FRS23PalEdit(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FRS23PalEdit"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto tree = [&](const char *name, QRect place) {
        auto *t = new QTreeWidget(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setHeaderHidden(true);
        t->setRootIsDecorated(false);
        // Neither a click nor a key starts editing a label, so clicks stay free for the
        // operations. m_RenameEntry opens the editor explicitly.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setGeometry(place);
        // The mouse events of a tree arrive at its viewport, so that is where eventFilter has to
        // listen.
        t->viewport()->installEventFilter(this);
        return t;
    };
    tvRS232RCI = tree("tvRS232RCI", twipsRect(0, 15, 2685, 3135));
    tvRS232Pal = tree("tvRS232Pal", twipsRect(4050, 15, 2685, 3135));
    // The empty first entry makes the index equal to the operation number, 1 to 4, as used in
    // m_Operation.
    const char *captions[] = {"", "Record", "PC Test", "Sarvel Test", "Add >>"};
    for (int i = 1; i <= 4; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("btnOperation_%1").arg(i));
        b->setCheckable(true);
        // The buttons are stacked without gaps: the fourth starts at 480 + 3 * 330 = 1470 and ends
        // at 1800, where Close begins.
        b->setGeometry(twipsRect(2760, 480 + (i - 1) * 330, 1200, 330));
        connect(b, &QPushButton::clicked, this, [this, i] { btnOperation_Click(i); });
        btnOperation[static_cast<std::size_t>(i)] = b;
    }
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(twipsRect(2760, 1800, 1200, 330));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    fraRS232Settings = new QGroupBox(QStringLiteral("Test RS232 Settings"), this);
    fraRS232Settings->setObjectName(QStringLiteral("fraRS232Settings"));
    fraRS232Settings->setGeometry(twipsRect(60, 3240, 6675, 1815));
    QGroupBox *f = fraRS232Settings;
    lblRS232Port = label(f, "lblRS232Port", "RS232 Port:", twipsRect(1740, 360, 0, 0));
    cboRS232Port = list(f, "cboRS232Port", {"Com 1", "Com 2", "Com 3", "Com 4"}, twipsRect(2700, 300, 2055, 315));
    QLabel *baud = label(f, "lblSettings_0", "Baud Rate:", twipsRect(450, 780, 0, 0));
    // The order of the entries matters: settingsList_Click stores the index and not the text, so
    // choosing 9600 stores 5. The same holds for parity, data bits and stop bits, and these
    // indexes also go into the record built by SarvelTestRecord.
    cboBitsPerSec = list(f, "cboBitsPerSec", {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600"},
                         twipsRect(1335, 780, 2115, 315));
    QLabel *parity = label(f, "lblSettings_2", "Parity:", twipsRect(3945, 780, 0, 0));
    cboParity = list(f, "cboParity", {"Even", "Odd", "None"}, twipsRect(4455, 780, 2115, 315));
    QLabel *data = label(f, "lblSettings_1", "Data bits:", twipsRect(120, 1260, 0, 0));
    cboDataBits = list(f, "cboDataBits", {"5", "6", "7", "8"}, twipsRect(1335, 1260, 2115, 315));
    QLabel *stop = label(f, "lblSettings_3", "Stop bits:", twipsRect(3600, 1260, 0, 0));
    cboStopBits = list(f, "cboStopBits", {"1", "1.5", "2"}, twipsRect(4440, 1260, 2115, 315));
    // Captions end before their lists in this machine's font too.
    const int gap = orvo::widgets::Px(60);
    orvo::widgets::KeepCaptionBefore(lblRS232Port, cboRS232Port, gap);
    orvo::widgets::KeepCaptionBefore(baud, cboBitsPerSec, gap);
    orvo::widgets::KeepCaptionBefore(data, cboDataBits, gap);
    // The parity and stop bits captions have a list to their left, so their limit is the first
    // free pixel after that list plus the gap. QRect::right is the last pixel inside, hence the +
    // 1.
    orvo::widgets::KeepCaptionBefore(parity, cboParity, cboBitsPerSec->geometry().right() + 1 + gap);
    orvo::widgets::KeepCaptionBefore(stop, cboStopBits, cboDataBits->geometry().right() + 1 + gap);
    btnPreferences = new QPushButton(QStringLiteral("Preferences"), f);
    btnPreferences->setObjectName(QStringLiteral("btnPreferences"));
    btnPreferences->setGeometry(twipsRect(2820, 240, 1695, 435));
    btnPreferences->setToolTip(QStringLiteral("Base Unit RS232 Port"));
    // Shares its place with the port list; m_UpdateDisplay shows one or the other depending on the
    // test.
    btnPreferences->hide();
    btnPreferences->setEnabled(false);

    // These connections are made after the lists were filled, so the index change caused by the
    // first entry is not taken for a choice. The member pointer tells the shared handler which
    // field belongs to the list.
    connect(cboBitsPerSec, &QComboBox::currentIndexChanged, this,
            [this] { settingsList_Click(cboBitsPerSec, &Rs232PortSettings::BaudRate, "cboBitsPerSec_Click"); });
    connect(cboDataBits, &QComboBox::currentIndexChanged, this,
            [this] { settingsList_Click(cboDataBits, &Rs232PortSettings::DataBits, "cboDataBits_Click"); });
    connect(cboParity, &QComboBox::currentIndexChanged, this,
            [this] { settingsList_Click(cboParity, &Rs232PortSettings::Parity, "cboParity_Click"); });
    connect(cboStopBits, &QComboBox::currentIndexChanged, this,
            [this] { settingsList_Click(cboStopBits, &Rs232PortSettings::StopBits, "cboStopBits_Click"); });
    connect(cboRS232Port, &QComboBox::currentIndexChanged, this, &FRS23PalEdit::cboRS232Port_Click);
    connect(btnPreferences, &QPushButton::clicked, this, [] {
        orvo::trapped(kBare, "btnPreferences_Click", [] {
            if (shell::frmMain *main = shell::frmMain::Instance())
                main->DisplayOptions();
        });
    });
    // The tree does not take ownership of a delegate, so it is made the parent here.
    tvRS232RCI->setItemDelegate(new LabelEditDelegate(tvRS232RCI, [this](const QModelIndex &index, const QString &text) {
        tvRS232RCI_AfterLabelEdit(tvRS232RCI->itemFromIndex(index), text);
    }));
}

void FRS23PalEdit::Form_Load()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.Form_Load");
    run.step([&] {
        m_Menu = std::make_unique<CMenuPopup>();
        connect(m_Menu.get(), &CMenuPopup::MnuClick, this, &FRS23PalEdit::m_Menu_MnuClick);
    });
    run.step([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmPaletteEd"))
                w->close();
    });
    run.step([&] {
        // In a frame the inner size is asked for and the frame grows around it; a tool window is
        // placed in the client area directly.
        if (QMdiSubWindow *frame = m_Frame()) {
            frame->move(0, 0);
            m_FitInside(twipsRect(0, 0, kWidth, kMinHeight).size());
        } else {
            placeInClient(this, 0, 0, kWidth, kMinHeight);
        }
    });
    // No operation yet: a left click on a command just selects it, and the test settings stay
    // disabled.
    m_Operation = 0;
    run.step([&] {
        m_RS232Port = std::make_unique<CRS232Output>();
        connect(m_RS232Port.get(), &CRS232Output::CommError, this, &FRS23PalEdit::m_RS232Port_CommError);
        // The lists start from the port's own settings. Later choices are collected in
        // m_TestSettings and go to the port when a PC test runs.
        m_TestSettings = m_RS232Port->Settings();
    });
    run.step([&] {
        // Needs m_TestSettings, so it has to follow the step that creates the port.
        m_UpdateRS232Display();
        m_UpdateDisplay();
    });
}

FRS23PalEdit::~FRS23PalEdit() = default;

// ---- Opening

void FRS23PalEdit::ShowForm(const CRs232ComponentPtr &component)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.ShowForm");
    run.step([&] {
        m_Component = component;
        // Starts without a palette, so the first command added asks for a file name.
        m_Palette.reset();
        if (m_Component)
            m_DisplayRSITree();
        m_DisplayPalTree();
        setWindowTitle(QStringLiteral("Palette Editor ") + (component ? component->BrandName() : QString()) +
                       QLatin1Char(' ') + (component ? component->ComponentName() : QString()));
        m_ShowMe();
    });
}

void FRS23PalEdit::EditPal(FRs232PalEntries *palWindow, const CRs232ComponentPtr &palette)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.EditPal");
    run.step([&] {
        // Stored before the checks, so that closing on a missing palette or component still hands
        // control back to the palette window in closeEvent.
        m_PalWindow = palWindow;
        m_Palette = palette;
        if (!m_Palette) {
            close();
            return;
        }
        m_Component = files().CreateRCIFromPal(*m_Palette);
        if (!m_Component) {
            close();
            return;
        }
        m_DisplayRSITree();
        m_DisplayPalTree();
        // Hidden just for the time of the edit; closeEvent calls its ShowFormAfterEdit.
        if (m_PalWindow)
            m_PalWindow->hide();
        setWindowTitle(QStringLiteral("Palette Editor ") + m_Component->BrandName() + QLatin1Char(' ') +
                       m_Component->ComponentName());
        m_ShowMe();
    });
}

// ---- Trees

void FRS23PalEdit::m_DisplayRSITree()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_DisplayRSITree");
    FlagHold updating(m_Updating);
    // Clearing the tree deletes its nodes. The remembered node must be forgotten first, or a later
    // mouse release could be compared with a node that is gone.
    m_PressedRCI = nullptr;
    run.step([&] { tvRS232RCI->clear(); });
    if (!m_Component)
        return;
    int n = 1;
    const QIcon icon = rs232Icon();
    for (const CRS232CommandPtr &command : *m_Component)
        run.step([&] {
            auto *node = new QTreeWidgetItem(tvRS232RCI, QStringList{command->CommandName()});
            // Without this flag editItem would not open an editor on the node.
            node->setFlags(node->flags() | Qt::ItemIsEditable);
            // The icon marks commands that have recorded bytes.
            if (command->CmdLen() > 0)
                node->setIcon(0, icon);
            // The positions are counted anew on every rebuild, so adding and deleting commands
            // rebuild this tree instead of patching it.
            node->setData(0, kTagRole, QString::number(n++));
            node->setData(0, kNameRole, command->CommandName());
        });
}

void FRS23PalEdit::m_DisplayPalTree()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_DisplayPalTree");
    m_PressedPal = nullptr;
    run.step([&] { tvRS232Pal->clear(); });
    if (!m_Palette)
        return;
    const QIcon icon = rs232Icon();
    // These nodes carry no position or stored name: palette entries are not renamed in the tree,
    // and deleting finds them by their label.
    for (const CRS232CommandPtr &command : *m_Palette)
        run.step([&] { new QTreeWidgetItem(tvRS232Pal, QStringList{command->CommandName()}); });
    for (int i = 0; i < tvRS232Pal->topLevelItemCount(); ++i)
        tvRS232Pal->topLevelItem(i)->setIcon(0, icon);
}

void FRS23PalEdit::m_SelectNode(QTreeWidget *tree, int index)
{
    // Also catches -1, which callers get from count - 1 on an empty tree.
    if (index < 0 || index >= tree->topLevelItemCount())
        return;
    QTreeWidgetItem *node = tree->topLevelItem(index);
    tree->setCurrentItem(node);
    tree->scrollToItem(node);
}

// ---- Operations and settings

void FRS23PalEdit::btnOperation_Click(int index)
{
    orvo::trapped(kModule, "RS232Edit.FRS23PalEdit.btnOperation_Click", [&] {
        QPushButton *b = btnOperation[static_cast<std::size_t>(index)];
        QPalette red = b->palette();
        // clicked arrives after the button has changed its state, so this is the new state.
        if (b->isChecked()) {
            m_Operation = index;
            // One operation at a time: the button that was down comes up.
            for (int i = 1; i <= 4; ++i)
                if (i != index && btnOperation[static_cast<std::size_t>(i)]->isChecked()) {
                    // setChecked does not emit clicked, so this handler is not entered again for
                    // the other button.
                    btnOperation[static_cast<std::size_t>(i)]->setChecked(false);
                    btnOperation[static_cast<std::size_t>(i)]->setPalette(QPalette());
                }
            red.setColor(QPalette::ButtonText, QColor(255, 0, 0));
            b->setPalette(red);
            m_UpdateDisplay();
        } else {
            b->setPalette(QPalette());
        }
    });
}

void FRS23PalEdit::m_UpdateDisplay()
{
    StepTrap run(kBare, "m_UpdateDisplay");
    // The settings serve the two tests alone; recording and adding leave the group disabled.
    const bool active = m_Operation == 2 || m_Operation == 3;
    run.step([&] {
        fraRS232Settings->setEnabled(active);
        for (QWidget *w : fraRS232Settings->findChildren<QWidget *>())
            w->setEnabled(active);
    });
    // Must follow the step above, which enables all children of the group, hidden ones too. Here
    // the control that does not belong to the chosen test is disabled again. For other operations
    // the visible choice stays as it was.
    run.step([&] {
        if (m_Operation == 2) {
            lblRS232Port->show();
            cboRS232Port->show();
            btnPreferences->setEnabled(false);
            btnPreferences->hide();
            cboRS232Port->raise();
        } else if (m_Operation == 3) {
            lblRS232Port->hide();
            cboRS232Port->hide();
            lblRS232Port->setEnabled(false);
            cboRS232Port->setEnabled(false);
            btnPreferences->show();
            btnPreferences->setEnabled(true);
            btnPreferences->raise();
        }
    });
}

void FRS23PalEdit::m_UpdateRS232Display()
{
    StepTrap run("OrvoTovrin.FRs232Config", "OrvoTovrin.FRs232Config.m_UpdateRS232Display");
    // Setting an index fires the same signals as a choice by the user; while this is held they do
    // not write back into the settings.
    FlagHold updating(m_Updating);
    run.step([&] { cboBitsPerSec->setCurrentIndex(m_TestSettings.BaudRate); });
    run.step([&] { cboDataBits->setCurrentIndex(m_TestSettings.DataBits); });
    run.step([&] { cboParity->setCurrentIndex(m_TestSettings.Parity); });
    run.step([&] { cboStopBits->setCurrentIndex(m_TestSettings.StopBits); });
    // The stored port number starts at 1 and the list index at 0: port 3 is index 2.
    // cboRS232Port_Click adds the 1 again.
    run.step([&] { cboRS232Port->setCurrentIndex(ProgramSettings::Instance().SerialPort - 1); });
}

void FRS23PalEdit::settingsList_Click(QComboBox *box, std::int32_t Rs232PortSettings::*field, const char *procedure)
{
    if (m_Updating)
        return;
    StepTrap run(kBare, procedure);
    run.step([&] {
        // The index is -1 when the list has no current entry; the field then keeps its value.
        if (box->currentIndex() >= 0)
            m_TestSettings.*field = box->currentIndex();
    });
}

void FRS23PalEdit::cboRS232Port_Click()
{
    if (m_Updating)
        return;
    StepTrap run(kBare, "cboRS232Port_Click");
    run.step([&] {
        // The port number is not part of m_TestSettings and goes to the port object at once.
        if (cboRS232Port->currentIndex() >= 0 && m_RS232Port)
            m_RS232Port->SetCommPort(static_cast<std::int16_t>(cboRS232Port->currentIndex() + 1));
    });
}

// ---- Mouse

bool FRS23PalEdit::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (press || release) {
        auto *e = static_cast<QMouseEvent *>(event);
        const QPoint at = e->position().toPoint();
        if (watched == tvRS232RCI->viewport()) {
            if (press) {
                tvRS232RCI_MouseDown(at, e->button());
                // A right press is used up here, so the tree does not act on it; a left press
                // continues to the tree for its normal selection.
                return e->button() == Qt::RightButton;
            }
            QTreeWidgetItem *node = tvRS232RCI->itemAt(at);
            // It counts as a click when the button is released over the node it was pressed on, so
            // dragging to another node does nothing. The pointers are compared without being
            // followed.
            if (node && node == m_PressedRCI)
                tvRS232RCI_NodeClick(node);
        } else if (watched == tvRS232Pal->viewport()) {
            // In the palette tree just the release of the right button has a meaning; all else is
            // left to the tree.
            if (release && e->button() == Qt::RightButton) {
                tvRS232Pal_MouseUp(at, e->button());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FRS23PalEdit::tvRS232RCI_MouseDown(QPoint at, Qt::MouseButton button)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.tvRS232RCI_MouseDown");
    run.step([&] {
        QTreeWidgetItem *node = tvRS232RCI->itemAt(at);
        m_LastButton = button;
        // Remembered for the release: eventFilter compares the node, and tvRS232RCI_NodeClick uses
        // the button to choose between menu and operation.
        m_PressedRCI = node;
        if (!node && button == Qt::RightButton) {
            tvRS232RCI->setCurrentItem(nullptr);
            tvRS232RCI->clearSelection();
            m_ShowMenu({{3, "&New Function"}});
        }
        // Done by hand because a right press does not reach the tree. The menu actions work on the
        // current item, so the clicked node has to be it.
        if (node)
            tvRS232RCI->setCurrentItem(node);
    });
}

void FRS23PalEdit::tvRS232RCI_NodeClick(QTreeWidgetItem *node)
{
    StepTrap run(kBare, "tvRS232RCI_NodeClick");
    run.step([&] {
        tvRS232RCI->setCurrentItem(node);
        if (m_LastButton == Qt::RightButton) {
            // Reset before the menu opens, so the right click is used up and cannot open the menu
            // a second time.
            m_LastButton = Qt::LeftButton;
            m_ShowMenu({{1, "&Delete"}, {2, "&Rename"}});
            return;
        }
        const QString name = node->text(0);
        switch (m_Operation) {
        case 4:
            m_OperationAdd(name);
            break;
        case 1: {
            // Taken before the modal recording window opens, so that the same row can be selected
            // again afterwards.
            const int index = tvRS232RCI->indexOfTopLevelItem(node);
            m_OperationRecord(node);
            m_SelectNode(tvRS232RCI, index);
            break;
        }
        case 2:
            m_OperationPCTest(name);
            break;
        case 3:
            m_OperationSarvelTest(name);
            break;
        default:
            break;
        }
    });
}

void FRS23PalEdit::tvRS232Pal_MouseUp(QPoint at, Qt::MouseButton button)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.tvRS232Pal_MouseUp");
    run.step([&] {
        if (button != Qt::RightButton)
            return;
        QTreeWidgetItem *node = tvRS232Pal->itemAt(at);
        if (node) {
            tvRS232Pal->setCurrentItem(node);
            tvRS232Pal->scrollToItem(node);
            // A click on an entry offers to delete that entry; a click on the empty area below
            // offers the actions for the whole palette.
            m_ShowMenu({{4, "&Delete"}});
        } else {
            tvRS232Pal->setCurrentItem(nullptr);
            tvRS232Pal->clearSelection();
            m_ShowMenu({{5, "&Delete Palette"}, {6, "Save &As"}});
        }
    });
}

void FRS23PalEdit::m_ShowMenu(std::initializer_list<std::pair<std::int32_t, const char *>> items)
{
    // One menu object serves all the popups, so the items of the previous one have to go first.
    // The key is what comes back in m_Menu_MnuClick, so the numbers used by the callers must match
    // the cases there.
    m_Menu->Clear();
    for (const auto &[key, caption] : items) {
        auto item = std::make_shared<CMenuItem>();
        item->SetKey(key);
        item->SetCaption(QString::fromLatin1(caption));
        m_Menu->Add(item);
    }
    m_Menu->PopupMenu();
}

void FRS23PalEdit::m_Menu_MnuClick(const CMenuItemPtr &item)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_Menu_MnuClick");
    run.step([&] {
        switch (item->Key()) {
        case 1:
            m_DeleteRCIEntry();
            break;
        case 2:
            m_RenameEntry();
            break;
        case 3:
            m_AddFunction();
            break;
        case 4:
            m_DeletePalEntry();
            break;
        case 5:
            m_DeletePal();
            break;
        case 6:
            m_SavePalAs();
            break;
        default:
            break;
        }
    });
}

void FRS23PalEdit::m_RS232Port_CommError(const QString &description)
{
    orvo::trapped(kBare, "m_RS232Port_CommError", [&] {
        orvo::ui::MsgBox(description, orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Information,
                         orvo::ui::applicationTitle());
    });
}

// ---- The operations

bool FRS23PalEdit::m_Save(const CRs232Component &component)
{
    // A failed write raises an error instead of returning false. The rest of the caller's step is
    // then skipped, for example adding the new node to the tree.
    if (!files().SaveComponent(component))
        orvo::raise(orvo::err::PathFileAccess, QStringLiteral("%1 could not be written.").arg(component.FileName()));
    return true;
}

void FRS23PalEdit::m_OperationRecord(QTreeWidgetItem *node)
{
    StepTrap run(kBare, "m_OperationRecord");
    CRS232CommandPtr command;
    run.step([&] { command = m_Component ? m_Component->Item(node->text(0)) : nullptr; });
    if (!command)
        return;
    run.step([&] {
        FRS232Entry entry(mainWindow());
        entry.EditCommand(command);
    });
    // Saved after the window closes, with OK or without, as EditCommand does not report which it
    // was.
    run.step([&] { m_Save(*m_Component); });
    run.step([&] {
        FlagHold updating(m_Updating);
        // Set in both directions, because the user may have removed all the bytes as well as
        // recorded the first ones.
        node->setIcon(0, command->CmdLen() > 0 ? rs232Icon() : QIcon());
    });
}

void FRS23PalEdit::m_OperationAdd(const QString &name)
{
    StepTrap run(kBare, "m_OperationAdd");
    run.step([&] { m_AddToPal(m_Component ? m_Component->Item(name) : nullptr); });
}

void FRS23PalEdit::m_AddToPal(const CRS232CommandPtr &command)
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_AddToPal");
    run.step([&] {
        // A command without recorded bytes cannot go into a palette.
        if (!command || command->CmdLen() == 0)
            return;
        CRS232CommandPtr entry;
        if (!m_Palette) {
            const QString path = m_GetPalFileName();
            // The dialog was cancelled. No palette has been created yet, so the next attempt asks
            // again.
            if (path.isEmpty())
                return;
            m_Palette = std::make_shared<CRs232Component>();
            m_Palette->SetBrandName(m_Component->BrandName());
            m_Palette->SetComponentName(m_Component->ComponentName());
            m_Palette->SetFileName(path);
            // A copy, so that recording the command again on the left does not change what the
            // palette already holds.
            entry = command->Clone();
        } else if (!m_Palette->CommandExists(command->CommandName())) {
            entry = command->Clone();
        } else {
            // The palette already has a command of this name, and lookups and deletion go by name.
            // The user has to settle on another one; no result means the addition is dropped.
            FRS232CmdName dialog(mainWindow());
            dialog.SetComponent(m_Palette);
            dialog.SetRS232Cmd(command);
            entry = dialog.ModifyCmdName();
            if (!entry)
                return;
        }
        // Position 0 is used for a new command that goes to the end, matching the node appended
        // below. Real positions start at 1.
        m_Palette->AddRS232Cmd(entry, 0);
        m_Save(*m_Palette);
        auto *node = new QTreeWidgetItem(tvRS232Pal, QStringList{entry->CommandName()});
        node->setIcon(0, rs232Icon());
    });
}

QString FRS23PalEdit::m_GetPalFileName()
{
    // Declared outside the step, so a cancelled dialog and an error both come back as an empty
    // path.
    QString path;
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_GetPalFileName");
    run.step([&] {
        const QString ext = names().RS232PalFileExt();
        CFileDlg dlg;
        dlg.SetDefaultExt(ext);
        dlg.SetInitDir(names().RS232PalPath());
        dlg.SetDialogTitle(QStringLiteral("Enter RS232 Pallete FileName"));
        dlg.SetFilter(QStringLiteral("RS232 Pallette Files (") + ext + QStringLiteral(")|*.") + ext);
        dlg.SetFlags(0x8000A);
        dlg.SetHwnd(this);
        if (dlg.ShowSave())
            path = dlg.FileName();
    });
    return path;
}

void FRS23PalEdit::m_OperationPCTest(const QString &name)
{
    StepTrap run(kBare, "m_OperationPCTest");
    run.step([&] {
        CRS232CommandPtr command = m_Component ? m_Component->Item(name) : nullptr;
        if (!command || command->CmdLen() < 1 || !m_RS232Port)
            return;
        GuiOff off;
        // Handed over before every send, so choices made in the lists since the last test take
        // effect.
        m_RS232Port->SetSettings(m_TestSettings);
        m_RS232Port->SendData(command->RS232Data());
    });
}

// Builds three zero bytes, four setting indexes, a length byte and then the data. With 9600, 8,
// None and 1 the indexes are 5, 3, 2 and 0, so the data 41 42 (hex) gives 0 0 0 5 3 2 0 2 41 42.
// The length has a single byte, so the data may hold at most 255 bytes.
ByteArray FRS23PalEdit::SarvelTestRecord(const Rs232PortSettings &s, const ByteArray &data)
{
    ByteArray record{0,
                     0,
                     0,
                     static_cast<std::uint8_t>(s.BaudRate),
                     static_cast<std::uint8_t>(s.DataBits),
                     static_cast<std::uint8_t>(s.Parity),
                     static_cast<std::uint8_t>(s.StopBits),
                     static_cast<std::uint8_t>(data.size())};
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

void FRS23PalEdit::m_OperationSarvelTest(const QString &name)
{
    StepTrap run(kBare, "m_OperationSarvelTest");
    run.step([&] {
        CRS232CommandPtr command = m_Component ? m_Component->Item(name) : nullptr;
        if (!command || command->CmdLen() < 1)
            return;
        // Placed after the checks, so a command without bytes does not make the windows flicker
        // off and on.
        GuiOff off;
        const ByteArray record = SarvelTestRecord(m_TestSettings, command->RS232Data());
        CTestIR test;
        test.SetCommandCount(1);
        if (IMainWindowServices *main = modGeneral::MainWindowServices())
            test.SetMsCommObj(&main->ocxComm());
        test.TestIR(testtype::PaletteRs232, record);
    });
}

void FRS23PalEdit::m_AddFunction()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_AddFunction");
    run.step([&] {
        if (!m_Component)
            return;
        const std::optional<QString> answer = orvo::ui::InputBox(
            {QStringLiteral("What is the name of the command you would like to add?"), QStringLiteral("New Command"), {}, this});
        if (!answer || answer->isEmpty())
            return;
        // Names must be unique in a component, because commands are fetched, renamed and removed
        // by name.
        if (m_Component->CommandExists(*answer)) {
            orvo::ui::MsgBox(kDuplicate, orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Information);
            return;
        }
        auto command = std::make_shared<CRS232Command>();
        command->SetCommandName(*answer);
        command->SetComponentName(m_Component->ComponentName());
        m_Component->AddRS232Cmd(command, 0);
        m_Save(*m_Component);
        // Rebuilt as a whole so that the new node gets its position and stored name; being the
        // last, it is then selected by count - 1.
        m_DisplayRSITree();
        m_SelectNode(tvRS232RCI, tvRS232RCI->topLevelItemCount() - 1);
    });
}

// Only opens the editor in the tree. The new name arrives later, through the delegate, in
// tvRS232RCI_AfterLabelEdit.
void FRS23PalEdit::m_RenameEntry()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_RenameEntry");
    run.step([&] {
        if (QTreeWidgetItem *node = tvRS232RCI->currentItem())
            tvRS232RCI->editItem(node, 0);
    });
}

void FRS23PalEdit::tvRS232RCI_AfterLabelEdit(QTreeWidgetItem *node, const QString &newText)
{
    if (m_Updating || !node)
        return;
    // Held until the end, so a second commit that arrives while the message box is open is
    // ignored.
    FlagHold updating(m_Updating);
    const QString oldName = node->data(0, kNameRole).toString();
    bool accepted = false;
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.tvRS232RCI_AfterLabelEdit");
    run.step([&] {
        if (!m_Component)
            return;
        if (m_Component->CommandExists(newText)) {
            orvo::ui::MsgBox(kDuplicate, orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Information);
            return;
        }
        const int position = node->data(0, kTagRole).toString().toInt();
        CRS232CommandPtr command = m_Component->Item(oldName);
        if (!command) {
            node->setText(0, newText);
            accepted = true;
            return;
        }
        // Removed under the old name before the rename, since the component finds it by name, and
        // then put back at the same position. A tag of 3 means position 3 and therefore row 2 in
        // the selection below.
        m_Component->RemoveRS232Cmd(oldName);
        command->SetCommandName(newText);
        m_Component->AddRS232Cmd(command, position);
        m_Save(*m_Component);
        node->setText(0, command->CommandName());
        // Keeps the stored name in step with the component; the next rename looks the command up
        // by it.
        node->setData(0, kNameRole, command->CommandName());
        accepted = true;
        m_SelectNode(tvRS232RCI, position - 1);
    });
    // Puts the old label back after a duplicate, a missing component or an error on the way,
    // because accepted is set at the very end of a successful change.
    if (!accepted)
        node->setText(0, oldName);
}

void FRS23PalEdit::m_DeleteRCIEntry()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_DeleteRCIEntry");
    run.step([&] {
        QTreeWidgetItem *node = tvRS232RCI->currentItem();
        if (!node || !m_Component)
            return;
        m_Component->RemoveRS232Cmd(node->text(0));
        m_Save(*m_Component);
        // The rebuild closes the gap in the positions: after deleting the second of three
        // commands, the third gets position 2.
        m_DisplayRSITree();
    });
}

void FRS23PalEdit::m_DeletePalEntry()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_DeletePalEntry");
    run.step([&] {
        QTreeWidgetItem *node = tvRS232Pal->currentItem();
        if (!node || !m_Palette)
            return;
        m_Palette->RemoveRS232Cmd(node->text(0));
        // Removing the last entry deletes the palette with its file instead of saving an empty
        // one.
        if (m_Palette->Count() == 0) {
            m_DeletePal();
            return;
        }
        m_DisplayPalTree();
        m_Save(*m_Palette);
    });
}

void FRS23PalEdit::m_DeletePal()
{
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.m_DeletePal");
    run.step([&] {
        if (m_Palette) {
            // The file goes first, while the palette still knows its name.
            files().DeleteFile(m_Palette->FileName());
            m_Palette->Clear();
        }
    });
    // From here on the window has no palette, so the next command added asks for a file name and
    // starts a new one.
    m_Palette.reset();
    run.step([&] { tvRS232Pal->clear(); });
}

void FRS23PalEdit::m_SavePalAs()
{
    StepTrap run(kBare, "m_SavePalAs");
    run.step([&] {
        const QString ext = names().RS232PalFileExt();
        CFileDlg dlg;
        dlg.SetFlags(0x282002);
        dlg.SetDialogTitle(QStringLiteral("Save as "));
        shell::frmMain *main = shell::frmMain::Instance();
        // The dialog belongs to the client area if there is one, otherwise to the main window. The
        // cast gives both branches of the choice a common type.
        dlg.SetHwnd(main && main->ClientHandle() ? static_cast<QWidget *>(main->ClientHandle()) : main);
        dlg.SetDefaultExt(ext);
        dlg.SetFilter(QStringLiteral("RS232 Pals|*.") + ext);
        dlg.SetInitDir(names().RS232PalPath());
        if (!dlg.ShowSave())
            return;
        const QString path = dlg.FileName();
        // An existing file is removed before the copy is written, and not before the dialog was
        // confirmed.
        if (MFileUtilities::FileExists(path))
            MFileUtilities::KillFile(path);
        // A copy of the palette (of the component while there is none) goes
        // to the chosen file; what this window edits keeps its own file.
        CRs232ComponentPtr copy = (m_Palette ? m_Palette : m_Component)->Clone();
        copy->SetFileName(path);
        m_Save(*copy);
    });
}

// ---- Layout and closing

void FRS23PalEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_FitInside changes the size and so causes another resize event; the flag stops that one
    // from starting the layout again.
    if (m_Resizing)
        return;
    FlagHold resizing(m_Resizing);
    StepTrap run("OrvoTovrin.FRS23PalEdit", "OrvoTovrin.FRS23PalEdit.Form_Resize");
    run.step([&] {
        const QSize min = twipsRect(0, 0, kWidth, kMinHeight).size();
        // The width always returns to its fixed value, while the height may grow but not fall
        // below the minimum.
        const QSize inside(min.width(), std::max(height(), min.height()));
        if (inside != size())
            m_FitInside(inside);
        const int frame = fraRS232Settings->height();
        // The settings stay at the bottom and the trees take the rest. At the minimum height, in
        // twips, the group starts at 5670 - (1815 + 100) = 3755 and the trees are 5670 - (1815 +
        // 300) = 3555 high. The wanted size is used rather than the current one.
        fraRS232Settings->move(fraRS232Settings->x(), inside.height() - (frame + orvo::platform::twipsToPixels(100)));
        const int treeHeight = inside.height() - (frame + orvo::platform::twipsToPixels(300));
        tvRS232Pal->resize(tvRS232Pal->width(), treeHeight);
        tvRS232RCI->resize(tvRS232RCI->width(), treeHeight);
    });
}

// Gives nullptr when the window runs as a tool window, and callers use that to tell the two cases
// apart.
QMdiSubWindow *FRS23PalEdit::m_Frame() const { return qobject_cast<QMdiSubWindow *>(parentWidget()); }

void FRS23PalEdit::m_FitInside(QSize inside)
{
    // Inside the client area the frame carries the size.
    QMdiSubWindow *frame = m_Frame();
    if (!frame) {
        resize(inside);
        return;
    }
    // Brings the inner window to its present size first, because the difference below is measured
    // from it.
    if (QLayout *l = frame->layout())
        l->activate();
    // The frame grows by what the inside lacks, so its border and title bar need not be known:
    // from 440 by 360 to 460 by 378 it gains 20 by 18.
    frame->resize(frame->size() + (inside - size()));
    // Passes the new size on to the inner window now instead of at the next pass of the event
    // loop.
    if (QLayout *l = frame->layout())
        l->activate();
}

void FRS23PalEdit::m_ShowMe()
{
    // Frame and inner window each have their own visibility, so both are shown and raised.
    if (QMdiSubWindow *frame = m_Frame()) {
        frame->show();
        frame->raise();
        if (QMdiArea *client = frame->mdiArea())
            client->setActiveSubWindow(frame);
    }
    show();
    raise();
}

void FRS23PalEdit::closeEvent(QCloseEvent *event)
{
    // A further close event finds the work done; releasing the objects and handing back to the
    // palette window must happen once.
    if (m_Closed) {
        event->accept();
        return;
    }
    m_Closed = true;
    StepTrap run(kModule, "RS232Edit.FRS23PalEdit.Form_Unload");
    run.step([&] {
        m_Component.reset();
        m_Palette.reset();
        m_Menu.reset();
        m_RS232Port.reset();
    });
    run.step([&] {
        // The palette window may have been destroyed in the meantime, or there was none because
        // ShowForm opened this window; the pointer is null then.
        if (m_PalWindow)
            m_PalWindow->ShowFormAfterEdit();
        m_PalWindow.clear();
    });
    event->accept();
}

} // namespace orvo::rs232
