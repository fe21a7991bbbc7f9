/*
 * Runs the single window in which a file of X10 modules and scenes is shown and edited. The record
 * file m_File is the store: the module list and the scene tree are filled from it, and each item
 * carries a packed tag with its record number, unit, house and kind, through which an edit finds
 * its record again. ShowForm leads through frmX10Ini, which loads on first use, restores the
 * placement, resets the choices and fills both views. Closing sorts the file, saves the placement
 * and hides the window, which lives on until Release. m_House, m_Unit and m_Func hold positions in
 * the controls, not X10 codes.
 */
#include "app/ir/library/frmX10.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "app/foundation/CFileDlg.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/ir/library/X10Codes.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

namespace orvo::ir {

namespace {

constexpr const char *kModule = "frmX10";
constexpr int kTagRole = Qt::UserRole;
// Keeps the image key beside the icon, as the key cannot be read back from a QIcon.
constexpr int kImageRole = Qt::UserRole + 1;
// The smallest frame size in twips; the width and height used when none is saved as well.
constexpr std::int32_t kMinWidth = 6030;
constexpr std::int32_t kMinHeight = 6540;

// Record kinds by row of cmbMod. The order must match modTypes, because AddModule indexes both
// with the same row.
const std::array<std::uint8_t, 4> kModKinds = {7, 8, 9, 10};

// Serves both as the rows of cmbMod and as the first name of a new module.
const QStringList &modTypes()
{
    static const QStringList t = {QStringLiteral("LAMP MODULE"), QStringLiteral("APPLIANCE MODULE"),
                                  QStringLiteral("SHUTTER MODULE"), QStringLiteral("TEMPERATURE MODULE")};
    return t;
}

// The row number is what lstFunc_Click stores in m_Func, so the order matters. dispMods also
// counts on exactly ten rows here to tell whether its two scene rows have been added.
const QStringList &funcTexts()
{
    static const QStringList t = {QStringLiteral("On"),
                                  QStringLiteral("On/Off Toggle"),
                                  QStringLiteral("Off"),
                                  QStringLiteral("All Lights On"),
                                  QStringLiteral("All Lights On/Off Toggle"),
                                  QStringLiteral("All Lights Off"),
                                  QStringLiteral("All Units Off"),
                                  QStringLiteral("Bright"),
                                  QStringLiteral("Dim"),
                                  QStringLiteral("Preset Level 100%")};
    return t;
}

} // namespace

// A kind that is not a module gives an empty key, for which Image returns an empty icon.
QString frmX10::ModImageKey(std::int32_t kind)
{
    switch (kind) {
    case x10kind::Lamp:
        return QStringLiteral("LAMP_MOD");
    case x10kind::Appliance:
        return QStringLiteral("APPLIANCE_MOD");
    case x10kind::Shutter:
        return QStringLiteral("SHUTTER_MOD");
    case x10kind::Temperature:
        return QStringLiteral("TEMPERATURE_MOD");
    default:
        return {};
    }
}

// The image list: a small plain picture per key.
QIcon frmX10::Image(const QString &key)
{
    // Each picture is drawn once and then shared by all items with that key. A key without a
    // colour of its own is drawn grey.
    static QHash<QString, QIcon> icons;
    if (key.isEmpty())
        return {};
    auto it = icons.constFind(key);
    if (it != icons.constEnd())
        return *it;
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("APPLIANCE_MOD"), QColor(0, 128, 0)},   {QStringLiteral("LAMP_MOD"), QColor(255, 200, 0)},
        {QStringLiteral("LA_SCENE"), QColor(0, 0, 160)},        {QStringLiteral("SHUTTER_MOD"), QColor(128, 64, 0)},
        {QStringLiteral("SHUTTER_SCENE"), QColor(96, 0, 128)},  {QStringLiteral("TEMPERATURE_MOD"), QColor(200, 0, 0)},
        {QStringLiteral("lt"), QColor(128, 128, 128)}};
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(colours.value(key, Qt::gray));
    p.setPen(Qt::black);
    p.drawRoundedRect(2, 2, 11, 11, 3, 3);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return icons.insert(key, QIcon(pm)).value();
}

namespace {

// Sizes are held at zero or more, since placeControls subtracts fixed margins and can come out
// negative in a small window.
void setTwips(QWidget *w, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), std::max(0, twipsToPixels(width)),
                   std::max(0, twipsToPixels(height)));
}

// The end of a label edit goes to the window, which answers the text the
// label keeps or refuses the edit.
class LabelEditDelegate : public QStyledItemDelegate {
public:
    using Handler = std::function<std::optional<QString>(const QString &)>;
    LabelEditDelegate(QObject *parent, Handler handler) : QStyledItemDelegate(parent), m_handler(std::move(handler)) {}
    // The handler runs before the model changes, so the record is written first. When it answers
    // nothing, the model is left alone and the item keeps its old text.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            return;
        if (const std::optional<QString> kept = m_handler(line->text()))
            model->setData(index, *kept);
    }

private:
    Handler m_handler;
};

// The QPointer clears itself when the window is deleted by another owner, such as its frame, so no
// stale pointer can be handed out.
QPointer<frmX10> &theWindow()
{
    static QPointer<frmX10> w;
    return w;
}

} // namespace

// Creates the window on first use, and again after Release. It starts without a parent; ShowForm
// puts it into the main window.
frmX10 &frmX10::Window()
{
    QPointer<frmX10> &w = theWindow();
    if (!w)
        w = new frmX10;
    return *w;
}

void frmX10::Release()
{
    QPointer<frmX10> &w = theWindow();
    if (!w)
        return;
    QWidget *frame = w->parentWidget();
    // The frame owns the window as its child, so deleting the frame takes both. Deleting just the
    // window would leave an empty frame behind.
    if (qobject_cast<QMdiSubWindow *>(frame))
        delete frame;
    else
        delete w.data();
    w = nullptr;
}

void frmX10::unexpected(const char *text) { modGeneral::ShowUserMessage(41, QString::fromLatin1(text)); }

// Builds and connects the controls only. The menu, the folder and the file contents wait for
// Form_Load and frmX10Ini.
frmX10::frmX10(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmX10"));
    setWindowTitle(QStringLiteral("Marrek"));
    setAcceptDrops(true);
    // Trouble met by the file object reaches the user through the same message number as
    // unexpected uses.
    m_File.SetReporter([](const QString &text) { modGeneral::ShowUserMessage(41, text); });

    cmbMod = new QComboBox(this);
    cmbMod->setObjectName(QStringLiteral("cmbMod"));
    cmbMod->addItems(modTypes());
    setTwips(cmbMod, 50, 55, 2780, 315);

    // Lays sixteen buttons out in two columns of eight, odd indexes on the right: index 5 lands at
    // left 700, top 240 + 2 * 300 = 840.
    auto buttons = [this](QGroupBox *frame, std::array<QRadioButton *, 16> &opts, const char *name, bool letters) {
        for (int i = 0; i < 16; ++i) {
            // These captions are read back by houseLetter and unitNumber, so the list and the tree
            // show the same letters and numbers.
            const QString caption = letters ? QString(QChar('A' + i)) : QString::number(i + 1);
            auto *b = new QRadioButton(caption, frame);
            b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            // With automatic exclusion Qt would not let the last checked button be cleared, and
            // m_SetUnit needs a state with none checked. m_SetHouse and m_SetUnit keep the choice
            // single instead.
            b->setAutoExclusive(false);
            // The tag is the X10 code, while the button's place in the array is the index: house A
            // is index 0 with code 6.
            b->setProperty("Tag", static_cast<int>(X10CodeOf(i)));
            setTwips(b, i % 2 ? 700 : 100, 240 + (i / 2) * 300, 550, 285);
            opts[static_cast<std::size_t>(i)] = b;
        }
    };
    fHouse = new QGroupBox(QStringLiteral("House Add."), this);
    fHouse->setObjectName(QStringLiteral("fHouse"));
    setTwips(fHouse, 50, 480, 1300, 2700);
    buttons(fHouse, optHouse, "optHouse", true);
    fUnit = new QGroupBox(QStringLiteral("Unit Add."), this);
    fUnit->setObjectName(QStringLiteral("fUnit"));
    setTwips(fUnit, 1530, 480, 1300, 2700);
    buttons(fUnit, optUnit, "optUnit", false);
    for (int i = 0; i < 16; ++i) {
        // The clicked signal comes from the user and not from setChecked, so m_SetHouse and
        // m_SetUnit can check buttons without calling these handlers again.
        connect(optHouse[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] { optHouse_MouseUp(i); });
        connect(optUnit[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] { optUnit_MouseUp(i); });
    }

    fFunc = new QGroupBox(QStringLiteral("Function"), this);
    fFunc->setObjectName(QStringLiteral("fFunc"));
    setTwips(fFunc, 50, 3200, 2790, 2850);
    lstFunc = new QListWidget(fFunc);
    lstFunc->setObjectName(QStringLiteral("lstFunc"));
    lstFunc->addItems(funcTexts());
    setTwips(lstFunc, 80, 240, 1875, 2500);
    // A row set from code sends no itemClicked, so whoever calls setCurrentRow must also set
    // m_Func.
    connect(lstFunc, &QListWidget::itemClicked, this, [this] { lstFunc_Click(); });
    slLevel = new QSlider(Qt::Horizontal, fFunc);
    slLevel->setObjectName(QStringLiteral("slLevel"));
    slLevel->setRange(0, 100);
    // Set before valueChanged is connected, so slLevel_Change does not run while the window is
    // still being built. slLevel2 below follows the same order.
    slLevel->setValue(100);
    setTwips(slLevel, 1965, 2000, 795, 300);
    connect(slLevel, &QSlider::valueChanged, this, [this] { slLevel_Change(); });
    // A user's move: the handlers read the slider's new position.
    connect(slLevel, &QSlider::actionTriggered, this, [this] { slLevel_Scroll(); });
    cmdPlace = new QPushButton(QStringLiteral("Place"), fFunc);
    cmdPlace->setObjectName(QStringLiteral("cmdPlace"));
    setTwips(cmdPlace, 2032, 2400, 660, 345);
    connect(cmdPlace, &QPushButton::clicked, this, [this] { cmdPlace_Click(); });

    lvList = new QTreeWidget(this);
    lvList->setObjectName(QStringLiteral("lvList"));
    lvList->setRootIsDecorated(false);
    lvList->setColumnCount(3);
    lvList->setHeaderLabels({QStringLiteral("Module Name"), QStringLiteral("House"), QStringLiteral("Unit")});
    lvList->setColumnWidth(1, 50);
    lvList->setColumnWidth(2, 50);
    // No click or key of the view opens an editor by itself; an edit has to be started from code.
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the name column goes through the handler. Once m_Destroying is set, an edit that
    // commits late is dropped before it can touch the file.
    lvList->setItemDelegateForColumn(
        0, new LabelEditDelegate(lvList, [this](const QString &t) {
            return m_Destroying ? std::nullopt : lvList_AfterLabelEdit(t);
        }));
    lvList->header()->setSectionsClickable(true);
    // Qt counts columns from 0, the handler from 1.
    connect(lvList->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvList_ColumnClick(c + 1); });
    // Item views receive mouse events on their viewport, not on the view itself.
    lvList->viewport()->installEventFilter(this);
    setTwips(lvList, 2880, 0, 3375, 3075);

    lblLevel = new QLabel(QStringLiteral("Scene Module Level 0%"), this);
    lblLevel->setObjectName(QStringLiteral("lblLevel"));
    lblLevel->setAlignment(Qt::AlignCenter);
    lblLevel->setWordWrap(true);
    setTwips(lblLevel, 2880, 3150, 1500, 390);
    slLevel2 = new QSlider(Qt::Horizontal, this);
    slLevel2->setObjectName(QStringLiteral("slLevel2"));
    slLevel2->setRange(0, 100);
    slLevel2->setValue(0);
    slLevel2->installEventFilter(this);
    setTwips(slLevel2, 4440, 3240, 1215, 300);
    connect(slLevel2, &QSlider::valueChanged, this, [this] { slLevel2_Change(); });
    connect(slLevel2, &QSlider::actionTriggered, this, [this] { slLevel2_Scroll(); });

    tvMods = new QTreeWidget(this);
    tvMods->setObjectName(QStringLiteral("tvMods"));
    tvMods->setHeaderHidden(true);
    tvMods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMods->setItemDelegate(new LabelEditDelegate(tvMods, [this](const QString &t) {
        return m_Destroying ? std::nullopt : tvMods_AfterLabelEdit(t);
    }));
    // The viewport gets the mouse and drag events and the tree itself the key events, so the
    // filter is needed on both.
    tvMods->viewport()->installEventFilter(this);
    tvMods->installEventFilter(this);
    tvMods->viewport()->setAcceptDrops(true);
    setTwips(tvMods, 2880, 3600, 3345, 2450);

    timerDrag = new QTimer(this);
    timerDrag->setObjectName(QStringLiteral("timerDrag"));
    // Given in milliseconds. The timer is only set up here, not started.
    timerDrag->setInterval(100);
    connect(timerDrag, &QTimer::timeout, this, [this] { timerDrag_Timer(); });
    lblDrag = new QLabel(QStringLiteral("Used for Dragging"), this);
    lblDrag->setObjectName(QStringLiteral("lblDrag"));
    lblDrag->hide();

    resize(orvo::platform::twipsToPixels(7455), orvo::platform::twipsToPixels(6135));
}

frmX10::~frmX10()
{
    // An editor still open commits while the views go; nothing is left to take it.
    m_Destroying = true;
}


void frmX10::Form_Load()
{
    orvo::trapped(kModule, "Form_Load", [&] {
        // Tool tips stay off: a tree item shows its whole text anyway.
        tvMods->setToolTip(QString());
        lstFunc->setCurrentRow(0);
        // Form_Unload destroys the menu together with its connection, so loading again leaves one
        // handler per click and not two.
        m_Menu = std::make_unique<CMenuPopup>();
        connect(m_Menu.get(), &CMenuPopup::MnuClick, this, &frmX10::m_Menu_MnuClick);
        m_CheckForX10Path();
        // Set last, so that a load which fails halfway is tried again by the next frmX10Ini.
        m_Loaded = true;
    });
}

// Undoes Form_Load but keeps the window and its controls. With m_Shown cleared, the next ShowForm
// skips the clean-up, which closeEvent has already done.
void frmX10::Form_Unload()
{
    orvo::trapped(kModule, "Form_Unload", [&] {
        m_Menu.reset();
        m_Shown = false;
        m_Loaded = false;
    });
}

void frmX10::closeEvent(QCloseEvent *event)
{
    // The query-unload never cancels.
    m_CleanUp();
    Form_Unload();
    event->accept();
    // The frame is hidden, not deleted, so that ShowForm can bring the same window back.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->hide();
}

// Tags hold record numbers, so views filled before the sort must not be relied on after it.
// ShowForm refills them through frmX10Ini, and closeEvent hides the window.
void frmX10::m_CleanUp()
{
    orvo::trapped(kModule, "m_CleanUp", [&] {
        m_File.SortX10File();
        m_SaveRegData();
    });
}

void frmX10::ShowForm()
{
    orvo::trapped(kModule, "ShowForm", [&] {
        // A window already on screen saves its place first, because frmX10Ini reads the saved
        // placement back. Without this it would jump to an older position.
        if (m_Shown)
            m_CleanUp();
        // The window sits in the main window's client area when there is one.
        if (!parentWidget()) {
            if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance()) {
                // A sizable tool window that is neither minimised nor maximised.
                QMdiSubWindow *sub = main->ClientHandle()->addSubWindow(
                    this, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint);
                // addSubWindow sets this attribute on the frame it creates. Left on, closing would
                // delete the frame and this window with it.
                sub->setAttribute(Qt::WA_DeleteOnClose, false);
            }
        }
        // Done before showing, so the window appears in its final place and already filled.
        frmX10Ini();
        m_Shown = true;
        setWindowTitle(m_Title.isEmpty() ? QStringLiteral("Marrek") : m_Title);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            sub->setWindowTitle(windowTitle());
            sub->show();
        }
        show();
        raise();
    });
}

// Shared by the open and the save dialog. Cancelling, declining to create the file, or an error
// all give false and leave the current file as it was. On success only the path and the title text
// change; the views follow at the next ShowForm.
bool frmX10::m_GetFileDlg(bool save)
{
    return orvo::trapped(kModule, "m_GetFileDlg", false, [&] {
        CFileDlg dlg;
        // Overwrite and create prompts, explorer style, long names.
        dlg.SetFlags(2629634);
        dlg.SetDialogTitle(save ? QStringLiteral("Create Marrek File") : QStringLiteral("Select Marrek File"));
        // The client area is preferred as owner, then the main window. Without a main window the
        // dialog has no owner.
        QWidget *owner = nullptr;
        if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance())
            owner = main->ClientHandle() ? static_cast<QWidget *>(main->ClientHandle()) : main;
        dlg.SetHwnd(owner);
        dlg.SetDefaultExt(QStringLiteral(".mrk"));
        dlg.SetFilter(QStringLiteral("Marrek Files|*.mrk"));
        dlg.SetInitDir(X10Path());
        if (!(save ? dlg.ShowSave() : dlg.ShowOpen()))
            return false;
        // The create prompt of the open dialog: a new name is asked about.
        if (!save && !QFileInfo::exists(dlg.FileName()) &&
            orvo::ui::MsgBox(dlg.FileName() + QStringLiteral("\r\nThis file does not exist.\r\nDo you want to create it?"),
                             orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::Exclamation,
                             dlg.DialogTitle()) != orvo::ui::MsgResult::Yes)
            return false;
        SetX10File(dlg.FileName());
        return true;
    });
}

bool frmX10::ShowOpenFileDlg()
{
    return orvo::trapped(kModule, "ShowOpenFileDlg", false, [&] { return m_GetFileDlg(false); });
}

bool frmX10::ShowSaveFileDlg()
{
    return orvo::trapped(kModule, "ShowSaveFileDlg", false, [&] { return m_GetFileDlg(true); });
}

// Points the file at a fixed working name in the Marrek folder. The title stays plain, so the user
// does not see the name temp.tmp.
void frmX10::CreateBlankFile()
{
    orvo::trapped(kModule, "CreateBlankFile", [&] {
        m_File.SetPath(X10Path() + QStringLiteral("/temp.tmp"));
        m_Title = QStringLiteral("Marrek");
    });
}

// Falls back to the program's own folder while no data path is set. This only builds the path;
// m_CheckForX10Path creates the folder.
QString frmX10::X10Path()
{
    return orvo::trapped(kModule, "X10Path", QString(), [&] {
        const QString root =
            ShellValues::DataPath.isEmpty() ? orvo::platform::applicationFolder() : ShellValues::DataPath;
        return root + QStringLiteral("/Marrek");
    });
}

void frmX10::m_CheckForX10Path()
{
    orvo::trapped(kModule, "m_CheckForX10Path", [&] {
        const QString path = X10Path();
        // mkpath also creates missing parent folders.
        if (!QFileInfo(path).isDir())
            QDir().mkpath(path);
    });
}

// The path is put in capitals for the title only; the file object gets it as given. The title bar
// changes when ShowForm next runs.
void frmX10::SetX10File(const QString &path)
{
    orvo::trapped(kModule, "X10File", [&] {
        m_File.SetPath(path);
        m_Title = QStringLiteral("Marrek [") + path.toUpper() + QStringLiteral("]");
    });
}

void frmX10::CreateMrkFile() { m_File.CreateMrkFile(); }

// ---- Placement

namespace {
// Placement concerns the MDI frame when there is one, so the saved geometry includes its border
// and title bar.
QWidget *frameOf(QWidget *w)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    return sub ? static_cast<QWidget *>(sub) : w;
}

// The main window's inner size in twips (the screen without one).
QSize innerTwips(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        if (QMdiArea *area = sub->mdiArea())
            return area->viewport()->size() * orvo::platform::kTwipsPerPixel;
    return {orvo::platform::screenWidthTwips(), orvo::platform::screenHeightTwips()};
}
} // namespace

// The size is settled before the position, because the default left edge puts the window against
// the right side: an inner width of 15000 and a width of 6030 give 8970. Saved values are cut to
// the present inner size, which may have shrunk since they were stored. The smallest size is not
// applied here but in Form_Resize.
void frmX10::m_GetRegData()
{
    orvo::trapped(kModule, "m_GetRegData", [&] {
        const QSize inner = innerTwips(this);
        std::int32_t width = kMinWidth, height = kMinHeight, left = 0, top = 0;
        if (!modVarnet::GetRegLong(QStringLiteral("X10Width"), width))
            width = kMinWidth;
        width = std::min(width, inner.width());
        if (width <= 0)
            width = 1;
        if (!modVarnet::GetRegLong(QStringLiteral("X10Height"), height))
            height = kMinHeight;
        height = std::min(height, inner.height());
        if (height <= 0)
            height = 1;
        if (!modVarnet::GetRegLong(QStringLiteral("X10Left"), left))
            left = inner.width() - width;
        left = std::max(0, std::min(left, inner.width()));
        if (!modVarnet::GetRegLong(QStringLiteral("X10Top"), top))
            top = 0;
        top = std::max(0, std::min(top, inner.height()));
        setTwips(frameOf(this), left, top, width, height);
    });
}

// Stored in twips, the unit in which m_GetRegData compares and applies the values.
void frmX10::m_SaveRegData()
{
    orvo::trapped(kModule, "m_SaveRegData", [&] {
        const QRect g = frameOf(this)->geometry();
        const std::int32_t tpp = orvo::platform::kTwipsPerPixel;
        modVarnet::SaveRegLong(QStringLiteral("X10Height"), g.height() * tpp);
        modVarnet::SaveRegLong(QStringLiteral("X10Left"), g.left() * tpp);
        modVarnet::SaveRegLong(QStringLiteral("X10Top"), g.top() * tpp);
        modVarnet::SaveRegLong(QStringLiteral("X10Width"), g.width() * tpp);
    });
}

void frmX10::frmX10Ini()
{
    orvo::trapped(kModule, "frmX10Ini", [&] {
        // True on the first show and again after each close.
        if (!m_Loaded)
            Form_Load();
        m_GetRegData();
        const QRect unit = fUnit->geometry();
        // x plus width is used because QRect::right() lies one pixel short of the real edge.
        lvList->move((unit.x() + unit.width()) + orvo::platform::twipsToPixels(50), orvo::platform::twipsToPixels(50));
        // placeControls keeps the left edges it finds, so both views must be lined up before it
        // runs.
        tvMods->move(lvList->x(), tvMods->y());
        m_SetHouse(0);
        m_SetUnit(0);
        lstFunc->setCurrentRow(0);
        m_Unit = 0;
        // Selecting the row above does not run lstFunc_Click, so the matching number is set by
        // hand.
        m_Func = 0;
        m_House = 0;
        cmbMod->setCurrentIndex(0);
        dispMods();
        // Called directly, because a restored size equal to the present one sends no resize event.
        Form_Resize();
    });
}

void frmX10::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmX10::Form_Resize()
{
    orvo::trapped(kModule, "Form_Resize", [&] {
        // Resizing the frame below can bring a resize event back into this method. The inner call
        // leaves at once, and the outer one places the controls with the final size.
        if (m_InResize)
            return;
        m_InResize = true;
        QWidget *frame = frameOf(this);
        const QSize min(orvo::platform::twipsToPixels(kMinWidth), orvo::platform::twipsToPixels(kMinHeight));
        if (frame->width() < min.width() || frame->height() < min.height())
            frame->resize(std::max(frame->width(), min.width()), std::max(frame->height(), min.height()));
        m_InResize = false;
        placeControls();
    });
}

// Splits the height below listTop into two equal views with the level slider between them. With
// innerH 6540, listTop 40 and a slider of 300, listH is 6500 / 2 - 280 = 2970, the slider starts
// at 3070 and the tree at 3430, which ends at 6400 and leaves 140 free. Positions are worked out
// in twips and turned into pixels when applied.
void frmX10::placeControls()
{
    using orvo::platform::twipsToPixels;
    const std::int32_t tpp = orvo::platform::kTwipsPerPixel;
    const std::int32_t innerW = width() * tpp, innerH = height() * tpp;
    const std::int32_t listTop = lvList->y() * tpp, listLeft = lvList->x() * tpp;
    const std::int32_t listH = (innerH - listTop) / 2 - 280;
    const std::int32_t listW = innerW - (listLeft + 30);
    setTwips(lvList, listLeft, listTop, listW, listH);
    const std::int32_t sliderTop = listTop + listH + 60;
    const std::int32_t labelTop = listTop + listH + 20;
    const std::int32_t treeTop = sliderTop + slLevel2->height() * tpp + 60;
    setTwips(tvMods, tvMods->x() * tpp, treeTop, listW, listH);
    const std::int32_t labelLeft = tvMods->x() * tpp + 80;
    lblLevel->move(twipsToPixels(labelLeft), twipsToPixels(labelTop));
    slLevel2->move(twipsToPixels(labelLeft + lblLevel->width() * tpp + 120), twipsToPixels(sliderTop));
    // The name column takes what the house and unit columns leave, less 350 twips. In a very
    // narrow window it keeps its old width.
    const std::int32_t nameWidth = listW - (lvList->columnWidth(1) + lvList->columnWidth(2)) * tpp - 350;
    if (nameWidth > 0)
        lvList->setColumnWidth(0, twipsToPixels(nameWidth));
}

// ---- Module list and scene tree

std::uint32_t frmX10::ItemTag(const QTreeWidgetItem *item)
{
    // No item gives tag 0, so callers may pass the result of a lookup unchecked.
    return item ? ParseItemTag(item->data(0, kTagRole).toString()) : 0;
}

// Takes the index 0 to 15, not the X10 code. Anything else gives an empty text.
QString frmX10::houseLetter(std::int32_t house) const
{
    return house >= 0 && house <= 15 ? optHouse[static_cast<std::size_t>(house)]->text() : QString();
}

// Index 0 reads as 1. A record without a unit, stored as 255, shows an empty cell.
QString frmX10::unitNumber(std::int32_t unit) const
{
    return unit >= 0 && unit <= 15 ? optUnit[static_cast<std::size_t>(unit)]->text() : QString();
}

void frmX10::dispMods()
{
    orvo::trappedWith(
        [&] {
            // Hidden while it is rebuilt; both the normal end and the error handler must show it
            // again.
            tvMods->hide();
            tvMods->clear();
            const std::vector<X10Rec> items = m_File.Items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                const X10Rec &r = items[i];
                if (!IsX10Scene(r.Kind))
                    continue;
                auto *node = new QTreeWidgetItem(tvMods);
                node->setText(0, QStringLiteral("(") + houseLetter(r.House) + QStringLiteral("-") +
                                     QString::number(r.SceneNumber) + QStringLiteral(") ") + r.Name);
                const QString key = r.Kind == x10kind::LightScene ? QStringLiteral("LA_SCENE") : QStringLiteral("SHUTTER_SCENE");
                node->setIcon(0, Image(key));
                node->setData(0, kImageRole, key);
                // Items() starts with record 1, so the record number is i + 1. Leaving out modules
                // in the loop does not disturb it, since i still counts them.
                node->setData(0, kTagRole,
                              QString::number(MakeItemTag(static_cast<std::int32_t>(i + 1), r.Unit, r.House, r.Kind,
                                                          r.SceneNumber)));
                node->setFlags(node->flags() | Qt::ItemIsEditable);
            }
            m_FillModuleList();
            const int n = tvMods->topLevelItemCount();
            for (int i = 0; i < n; ++i)
                RefreshTree(tvMods->topLevelItem(i), false);
            if (n > 0) {
                // Ten rows mean that the scene rows are not there yet. Row 10 is added empty
                // before setOptFuncCaption is called with the first scene's text, and row 11
                // follows. A later refill finds twelve rows and adds none.
                if (lstFunc->count() == 10) {
                    lstFunc->addItem(QString());
                    setOptFuncCaption(tvMods->topLevelItem(0)->text(0));
                    lstFunc->addItem(QStringLiteral("Scenes Setup"));
                }
                setTreeSelection(tvMods->topLevelItem(0));
            } else {
                // Row 10 is taken twice, because the second scene row moves up into its place.
                // takeItem hands over ownership, hence the delete.
                for (int k = 0; k < 2 && lstFunc->count() > 10; ++k)
                    delete lstFunc->takeItem(10);
            }
            tvMods->show();
        },
        [&](const orvo::TrappedError &) {
            unexpected("Marrek dispMods");
            tvMods->show();
        });
}

void frmX10::m_FillModuleList()
{
    // clear() deletes the items, so the remembered one must be forgotten first, or
    // lvList_AfterLabelEdit would follow a dangling pointer.
    m_ListItem = nullptr;
    lvList->clear();
    const std::vector<X10Rec> items = m_File.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const X10Rec &r = items[i];
        if (!IsX10Module(r.Kind))
            continue;
        auto *item = new QTreeWidgetItem;
        // Names are padded in the file and shown without the padding.
        item->setText(0, TrimBlanks(r.Name));
        item->setIcon(0, Image(ModImageKey(r.Kind)));
        item->setData(0, kTagRole,
                      QString::number(MakeItemTag(static_cast<std::int32_t>(i + 1), r.Unit, r.House, r.Kind)));
        item->setText(1, houseLetter(r.House));
        item->setText(2, unitNumber(r.Unit));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        lvList->addTopLevelItem(item);
    }
    // Until the SortKey property is set, the key is -1 and the list stays in file order. Sorting
    // moves only rows: each tag still names its record.
    const int key = lvList->property("SortKey").isValid() ? lvList->property("SortKey").toInt() : -1;
    if (key >= 0)
        lvList->sortItems(key, m_SortOrder);
}

// An index out of range becomes 0, so there is always a house. m_SetUnit differs in that it falls
// back to no unit.
void frmX10::m_SetHouse(std::int32_t index)
{
    if (index < 0 || index > 15)
        index = 0;
    m_House = static_cast<std::uint8_t>(index);
    // All sixteen are set, as the buttons do not clear one another.
    for (int i = 0; i < 16; ++i)
        optHouse[static_cast<std::size_t>(i)]->setChecked(i == index);
}

// An index of -1, for example, becomes 255, which matches none of the buttons, so the loop clears
// them all.
void frmX10::m_SetUnit(std::int32_t index)
{
    if (index < 0 || index > 15)
        index = kX10None;
    m_Unit = static_cast<std::uint8_t>(index);
    for (int i = 0; i < 16; ++i)
        optUnit[static_cast<std::size_t>(i)]->setChecked(i == index);
}

void frmX10::AddModule()
{
    // The message boxes below run their own event loop, through which a second request could
    // arrive while the first is still open.
    if (m_Busy == 1)
        return;
    m_Busy = 1;
    orvo::trappedWith(
        [&] {
            if (m_Unit >= 16) {
                modGeneral::ShowUserMessage(31);
                return;
            }
            // House and unit stand in bits 20 to 23 and 16 to 19, as in the item tags, so one
            // masked compare tests both. House index 2 with unit index 4 gives 0x00240000. The
            // check for 16 above keeps the unit out of the house bits.
            const std::uint32_t address = (static_cast<std::uint32_t>(m_House) << 20) | (static_cast<std::uint32_t>(m_Unit) << 16);
            for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
                if ((ItemTag(lvList->topLevelItem(i)) & 0x00FF0000u) == address) {
                    orvo::ui::MsgBox(QStringLiteral("Another module already is set to this House/Unit Code!"),
                                     orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None, QStringLiteral("Duplicate"));
                    return;
                }
            }
            // With nothing chosen the first type is used.
            const int type = std::max(0, cmbMod->currentIndex());
            // Record 1 also carries the record count. With 5 records, n is 6: the new count goes
            // into record 1 and the module into record 6. In an empty file n is 1 and the second
            // write replaces the first, but rec still holds the new count, so it is not lost.
            X10Rec rec = m_File.Read(1);
            const std::int32_t n = rec.Count + 1;
            rec.Count = static_cast<std::int16_t>(n);
            m_File.Write(1, rec);
            rec.House = m_House;
            rec.Unit = m_Unit;
            rec.Kind = kModKinds[static_cast<std::size_t>(type)];
            rec.Name = X10Rec::PadName(modTypes()[type]);
            // rec began as a copy of record 1, so its members and levels must be reset.
            rec.Member = {0, 0, 0, 0};
            rec.Level = {100, 100, 100, 100};
            m_File.Write(n, rec);
            m_FillModuleList();
            lvList->viewport()->update();
            // Built from the same values as in m_FillModuleList, so the text matches exactly. The
            // record number in it singles out the new row even if sorting has moved it.
            const QString tag = QString::number(MakeItemTag(n, rec.Unit, rec.House, rec.Kind));
            for (int i = 0; i < lvList->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = lvList->topLevelItem(i);
                if (item->data(0, kTagRole).toString() == tag) {
                    setListSelection(item);
                    lvList->scrollToItem(item);
                }
            }
        },
        [&](const orvo::TrappedError &) { unexpected("Marrek AddModule"); });
    // Reached after success, refusal and error alike, because the returns above leave only the
    // inner function.
    m_Busy = 0;
}

// Answers the name the label is to keep, or nothing to refuse the edit. The text is trimmed before
// it is cut to the record's width, so leading blanks do not use up room. An empty name is refused
// and the record stays unchanged.
std::optional<QString> frmX10::lvList_AfterLabelEdit(const QString &text)
{
    return orvo::trappedWith(
        [&]() -> std::optional<QString> {
            const QString name = TrimBlanks(text).left(X10Rec::kNameWidth);
            if (name.isEmpty() || !m_ListItem)
                return std::nullopt;
            // The record comes from m_ListItem, so that must be the item under edit.
            const std::int32_t r = TagRecord(ItemTag(m_ListItem));
            X10Rec rec = m_File.Read(r);
            rec.Name = X10Rec::PadName(name);
            m_File.Write(r, rec);
            // A module can stand under several scenes, so every matching child is renamed. The
            // child's own scene number picks the level: a module named Desk at 40 in that scene
            // reads "Desk 40%".
            for (int i = 0; i < tvMods->topLevelItemCount(); ++i) {
                QTreeWidgetItem *scene = tvMods->topLevelItem(i);
                for (int c = 0; c < scene->childCount(); ++c) {
                    QTreeWidgetItem *node = scene->child(c);
                    const std::uint32_t tag = ItemTag(node);
                    if (TagRecord(tag) == r)
                        node->setText(0, name + QStringLiteral(" ") + QString::number(rec.LevelOf(TagScene(tag))) +
                                             QStringLiteral("%"));
                }
            }
            return name;
        },
        [&](const orvo::TrappedError &) -> std::optional<QString> {
            unexpected("Marrek lvList AfterLabelEdit");
            return std::nullopt;
        });
}

// A second click on the chosen row takes the choice back: clicking row 3 sets m_Func to 3,
// clicking it again sets 255. The value is a row, not an X10 function code; Off is row 2 but code
// 3.
void frmX10::lstFunc_Click()
{
    orvo::trapped(kModule, "lstFunc_Click", [&] {
        const int row = lstFunc->currentItem() && lstFunc->currentItem()->isSelected() ? lstFunc->currentRow() : -1;
        if (row >= 0 && row == m_Func) {
            lstFunc->clearSelection();
            // Clearing the selection leaves the row current, so that is reset as well.
            lstFunc->setCurrentRow(-1);
            m_Func = kX10None;
        } else {
            m_Func = row >= 0 ? static_cast<std::uint8_t>(row) : kX10None;
        }
    });
}

// A null item is allowed and leaves nothing selected.
void frmX10::setListSelection(QTreeWidgetItem *item)
{
    lvList->clearSelection();
    lvList->setCurrentItem(item);
    if (item)
        item->setSelected(true);
}

void frmX10::setTreeSelection(QTreeWidgetItem *node)
{
    tvMods->clearSelection();
    tvMods->setCurrentItem(node);
    if (node)
        node->setSelected(true);
}

// Null when no node is selected, otherwise the first selected one. The current item is not used,
// as it can exist without being selected.
QTreeWidgetItem *frmX10::selectedNode() const
{
    const auto s = tvMods->selectedItems();
    return s.isEmpty() ? nullptr : s.front();
}

QTreeWidgetItem *frmX10::selectedItem() const
{
    const auto s = lvList->selectedItems();
    return s.isEmpty() ? nullptr : s.front();
}

} // namespace orvo::ir
