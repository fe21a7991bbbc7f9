/*
 * Runs the main window: it builds its menus, largely from tables, routes clicks by array name and
 * index, and keeps titles, check marks and enabled states in step with the environment held in
 * m_OrvoEnv. The environment is asked to open or close projects, and its signals come back to
 * slots here that set the menus anew. Windows of other layers are reached through handlers
 * installed in m_Tools, and items named in m_Gated stay disabled until their handler exists. File
 * names pass from modGeneral's selected title and path through m_SetupFileName into
 * m_ProjectFileName, so that step comes before OpenProject.
 */
#include "app/shell/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmAbout.h"
#include "app/shell/frmOptions.h"
#include "app/shell/kvDragCtrl.h"
#include "app/store/ProjectLog.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "frmMain";
// A description and its pattern, each closed by a null character that is part of the string and
// counts in its length.
const QString kProjectFilter = QStringLiteral("Projects (*.pjd)") + QChar(0) + QStringLiteral("*.pjd") + QChar(0);

// The current main window, or null when there is none. The constructor sets it and the destructor
// clears it, but only if it still names the window being destroyed.
frmMain *s_Instance = nullptr;

std::function<void(frmMain &)> &loadHook()
{
    // A static inside the function is created on first use, so the hook can be installed before
    // any window exists, and it outlives each window.
    static std::function<void(frmMain &)> hook;
    return hook;
}

QString productName() { return orvo::ui::applicationTitle(); }

QString projectCaption(const QString &file) { return productName() + QStringLiteral(" [") + file + QStringLiteral("]"); }

// The same project file: equal without regard to case, or the same file.
bool sameProjectFile(const QString &a, const QString &b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // Catches two spellings of one file, such as a path through a symbolic link. Both files must
    // exist, because canonicalFilePath gives an empty string for a missing one and two empty
    // strings would compare as equal.
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// Copies whole or not at all: the bytes go to a temporary file beside the
// target, which takes the target's name once complete.
bool copyProjectFile(const QString &from, const QString &to, QString &error)
{
    // a log a crash left beside the target belongs to the file there, not
    // to the copy: kept aside, never replayed over it
    if (!orvo::store::KeepLogAside(to)) {
        error = QStringLiteral("The file \"") + orvo::store::LogOf(to) +
                QStringLiteral("\" beside it cannot be moved aside.");
        return false;
    }
    // Neither QFile::copy nor QFile::rename overwrites an existing file, so whatever holds the
    // target's name has to go before the rename below.
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        error = QStringLiteral("The file there cannot be replaced.");
        return false;
    }
    // A leftover part file from an earlier attempt would make the copy fail, so it is removed
    // first; the result is ignored because usually there is none.
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part)) {
        QFile::remove(part);
        error = QStringLiteral("The project file cannot be copied there.");
        return false;
    }
    // Each failure from here back removes the part file and fills error; on success error is left
    // untouched.
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        error = QStringLiteral("The copy cannot be given that name.");
        return false;
    }
    return true;
}

// "PALETTE" at the start must be in capitals, while the ending may be in either case: "PALETTE3"
// and "tv.PAL" match, "palette3" does not.
bool isPaletteName(const QString &text)
{
    return text.startsWith(QLatin1String("PALETTE")) || text.endsWith(QLatin1String(".pal"), Qt::CaseInsensitive);
}

} // namespace

// One row of a menu table. The index becomes part of the action's object name and is what the
// click handler receives, so it need not follow the row's position. The defaults let a row end
// after its caption or shortcut.
struct frmMain::ItemSpec {
    int index;
    const char *caption; // "-" a separator
    QKeySequence shortcut = {};
    bool enabled = true;
    bool visible = true;
    bool checkable = false;
};

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    // Set before anything else, so that a call to Load made while the constructor is still running
    // finds this window instead of building a second one.
    s_Instance = this;
    setObjectName(QStringLiteral("frmMain"));
    // Closing the window also deletes it, so it has to be created with new, as Load does.
    setAttribute(Qt::WA_DeleteOnClose);
    // The two providers differ: this one may hand out null, while the next calls Load and so
    // creates the window when there is none. Neither lambda captures this, so both remain valid
    // after the window is gone.
    modGeneral::SetMainWindowServicesProvider([]() -> IMainWindowServices * { return s_Instance; });
    modGeneral::SetMainWindowProvider([]() -> IMainWindowSettings * { return &frmMain::Load(); });

    m_Client = new QMdiArea(this);
    m_Client->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_Client);
    m_Comm = new orvo::SerialComm(this);
    m_Comm->setObjectName(QStringLiteral("ocxComm"));
    m_Zipper = new CZipControl(this);
    m_Zipper->setObjectName(QStringLiteral("Zipper"));
    m_CZip = new CZipControl(this);
    m_CZip->setObjectName(QStringLiteral("CZip"));
    connect(m_CZip, &CZipControl::ListingFile, this, &frmMain::CZip_ListingFile, Qt::DirectConnection);
    // This slot answers through a bool reference that the sender reads after emitting. The direct
    // connection makes sure the answer is there when the emit returns.
    connect(m_CZip, &CZipControl::UnzipPreprocessingFile, this, &frmMain::CZip_UnzipPreprocessingFile,
            Qt::DirectConnection);
    // The drag carrier: invisible, across the top.
    m_kvDrag = new kvDragCtrl(this);
    m_kvDrag->setObjectName(QStringLiteral("kvDrag"));
    m_kvDrag->hide();

    // A placeholder for rows that have no shortcut but must set one of the later flags.
    const QKeySequence none;
    QMenuBar *bar = menuBar();
    // The indexes in these rows are the case labels of mnuFileItem_Click. Items 14 to 17 hold the
    // recent files and 18 is the separator below them; UpdateMRUFs fills and shows them, so
    // renumbering means changing those methods too.
    buildMenu(bar->addMenu(QStringLiteral("&File")), QStringLiteral("mnuFile"), QStringLiteral("mnuFileItem"),
              {{0, "New Project", QKeySequence(Qt::CTRL | Qt::Key_N)},
               {1, "Open Project", QKeySequence(Qt::CTRL | Qt::Key_O)},
               {2, "Save Project As", QKeySequence(Qt::CTRL | Qt::Key_S)},
               {3, "Close Project"},
               {4, "-"},
               {5, "Base Unit Transfer", QKeySequence(Qt::CTRL | Qt::Key_B), false},
               {6, "&KeyPad Icons DownLoad", QKeySequence(Qt::CTRL | Qt::Key_I), false},
               {7, "Sarvel Project Recovery"},
               {8, "-"},
               {9, "Import CCF"},
               {10, "Select Converted File", none, true, false},
               {11, "-"},
               {12, "Preferences", QKeySequence(Qt::Key_F2)},
               {13, "-"},
               {14, "", none, true, false, true},
               {15, "", none, true, false},
               {16, "", none, true, false},
               {17, "", none, true, false},
               {18, "-"},
               {19, "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)}},
              &frmMain::mnuFileItem_Click);
    buildMenu(bar->addMenu(QStringLiteral("&Base Unit")), QStringLiteral("mnuBase"), QStringLiteral("mnuBaseItem"),
              {{0, "Lunet  (Setup Environment)", none, true, true, true},
               {1, "Sarvel (Setup Environment)", none, true, true, true},
               {2, "-"},
               {3, "Who am I?"}},
              &frmMain::mnuBaseItem_Click);
    buildMenu(bar->addMenu(QStringLiteral("&Lunet")), QStringLiteral("mnuLunet"), QStringLiteral("mnuLunetItems"),
              {{0, "&Query Firmware Version", QKeySequence(Qt::CTRL | Qt::Key_F1)},
               {1, "&Warm Firmware Upgrade"},
               {2, "&Cold Firmware Upgrade"}},
              &frmMain::mnuLunetItems_Click);
    buildMenu(bar->addMenu(QStringLiteral("&Component")), QStringLiteral("mnuComponent"),
              QStringLiteral("mnuComponentItem"),
              {{0, "Palette Editor", QKeySequence(Qt::Key_F3)},
               {1, "RS232 Palette Editor", none, false, false},
               {2, "-"},
               {3, "Add Brand"},
               {4, "Add Regular Component"},
               {5, "Add Tolvane Component"}},
              &frmMain::mnuComponentItem_Click);
    buildMenu(bar->addMenu(QStringLiteral("&Palette")), QStringLiteral("mnuPalette"), QStringLiteral("mnuPaletteItem"),
              {{0, "Select IR Command Palette", QKeySequence(Qt::Key_F4)},
               {1, "Select Pirro+ Command Palette", QKeySequence(Qt::Key_F5)},
               {2, "Orvo Amplifier Command Generator", QKeySequence(Qt::Key_F6)},
               {3, "IR Library"},
               {4, "Select RS232 Command Palette"},
               {5, "Close All Palettes"}},
              &frmMain::mnuPaletteItem_Click);
    buildMenu(bar->addMenu(QStringLiteral("&X10")), QStringLiteral("mnuX10"), QStringLiteral("mnuX10Items"),
              {{0, "Select Marrek file"}, {1, "Create Marrek file"}, {2, "-"}, {3, "Blank Marrek file"}},
              &frmMain::mnuX10Items_Click);
    // The rows end with a separator because AddLinkItem appends the user's own links after it,
    // from index 3 upwards.
    buildMenu(bar->addMenu(QStringLiteral("&Links")), QStringLiteral("mnuLinks"), QStringLiteral("mnuLinksItem"),
              {{0, "Edit Links"}, {1, "Remote Central Help"}, {2, "-"}}, &frmMain::mnuLinksItem_Click);
    buildMenu(bar->addMenu(QStringLiteral("User Settings")), QStringLiteral("mnuLunetUserSettings"),
              QStringLiteral("mnuUsersLevel"),
              {{0, "Advanced Tovrin", none, true, true, true}, {1, "Basic Tovrin", none, true, true, true}},
              &frmMain::mnuUsersLevel_Click);
    QMenu *window = bar->addMenu(QStringLiteral("&Window"));
    window->setObjectName(QStringLiteral("mnuWindow"));
    m_Menus.insert(window->objectName(), window);
    // This menu has no table: it is filled afresh each time it is about to open, so it needs no
    // update when child windows come and go.
    connect(window, &QMenu::aboutToShow, this, &frmMain::refreshWindowMenu);
    // Index 1 is not used here; Item gives null for it and item raises an error.
    buildMenu(bar->addMenu(QStringLiteral("&Help")), QStringLiteral("mnuHelp"), QStringLiteral("mnuHelpItem"),
              {{0, "Help Topics"}, {2, "-"}, {3, "About Tovrin Pelvan", QKeySequence(Qt::Key_F1)}},
              &frmMain::mnuHelpItem_Click);

    // Popups that the editors and palette windows show.
    buildMenu(new QMenu(this), QStringLiteral("mnuLunetGTL"), QStringLiteral("mnuGTLItems"),
              {{0, "Delete Key"},
               {1, "Delete Bank (Zone Level)"},
               {2, "Delete All (System Level)"},
               {3, "Punch (Zone Level)"},
               {4, "Punch All (System Level)"},
               {5, "Copy"},
               {6, "Paste"},
               {7, "Load Icon"}},
              &frmMain::mnuGTLItems_Click);
    // Like the other popups it belongs to the window but not to the menu bar, and is found by name
    // through Menu.
    buildMenu(new QMenu(this), QStringLiteral("mnuLunetPirro"), QStringLiteral("mnuPirroItems"),
              {{0, "Delete Key"},
               {1, "Delete Bank (Zone Level)"},
               {2, "Delete All (System Level)"},
               {3, "Punch (System Level)"},
               {4, "Punch All (System Level)"},
               {5, "Copy"},
               {6, "Paste"}},
              &frmMain::mnuPirroItems_Click);
    buildMenu(new QMenu(this), QStringLiteral("PopCCF"), QStringLiteral("popCCFItem"),
              {{0, "Add Link"}, {1, "Delete Link"}, {2, "Rename Link"}, {3, "Test Link"}}, &frmMain::popCCFItem_Click);
    buildMenu(new QMenu(this), QStringLiteral("mnuPaletteEd"), QStringLiteral("mnuPaletteEdItem"),
              {{0, "Delete"},
               {1, "Delete Palette"},
               {2, "Rename"},
               {3, "New Function"},
               {4, "Import Discrete IR Code"},
               {5, "Properties"}},
              &frmMain::mnuPaletteEdItem_Click);

    // The Preferences dialog is the shell's own.
    m_Tools.insert(QStringLiteral("DisplayOptions"), [this] {
        // The dialog is built for each call and is gone when exec returns. Both groups are enabled
        // before it shows.
        frmOptions options(this);
        options.EnablePorts();
        options.EnablePrefs();
        options.exec();
    });
    // Items whose windows come from the layers above stay off until their
    // opener is installed.
    for (const char *name : {"mnuFileItem_5", "mnuFileItem_6", "mnuFileItem_7", "mnuFileItem_9", "mnuFileItem_10",
                             "mnuFileItem_12", "mnuBaseItem_3", "mnuLunetItems_0", "mnuLunetItems_1",
                             "mnuLunetItems_2", "mnuComponentItem_0", "mnuComponentItem_1", "mnuComponentItem_3",
                             "mnuComponentItem_4", "mnuComponentItem_5", "mnuPaletteItem_0", "mnuPaletteItem_1",
                             "mnuPaletteItem_2", "mnuPaletteItem_3", "mnuPaletteItem_4", "mnuX10Items_0",
                             "mnuX10Items_1", "mnuX10Items_3", "mnuLinksItem_0"})
        m_Gated.insert(QString::fromLatin1(name));
    // Runs after DisplayOptions was put into m_Tools, so Preferences can stay enabled while gated
    // items without a handler go grey. The state each item has at this point is recorded as the
    // one to return to later.
    for (QAction *a : std::as_const(m_Items))
        if (m_Gated.contains(a->objectName()))
            setEnabled(a, a->isEnabled());

    // The standard way to show the About box; SetAboutRunner can put another in its place.
    m_RunAbout = [](QWidget *owner) {
        frmAbout box(owner);
        box.exec();
    };

    // Load.
    orvo::trapped(kModule, "MDIForm_Load", [&] {
        MOrvoGlobals::InitializeObjects();
        // Taken after InitializeObjects. It may be null, which is why the methods of this class
        // test m_OrvoEnv before they use it.
        m_OrvoEnv = MOrvoGlobals::ShellEnvironmentRef();
        if (m_OrvoEnv) {
            // Direct connections let the slots finish inside the environment's call, so menus and
            // captions are up to date when OpenProject or ProjectCloseNotify continues after the
            // signal.
            connect(m_OrvoEnv.get(), &IShellEnvironment::ProjectFileOpen, this, &frmMain::m_OrvoEnv_ProjectFileOpen,
                    Qt::DirectConnection);
            connect(m_OrvoEnv.get(), &IShellEnvironment::ProjectFileClose, this,
                    &frmMain::m_OrvoEnv_ProjectFileClose, Qt::DirectConnection);
            connect(m_OrvoEnv.get(), &IShellEnvironment::UserSettingsChangedEvent, this,
                    &frmMain::m_OrvoEnv_UserSettingsChanged, Qt::DirectConnection);
            connect(
                m_OrvoEnv.get(), &IShellEnvironment::MemoryUseChanged, this,
                [this](std::int32_t size) {
                    // The size is stored first because DisplayMemory reads it from ShellValues.
                    ShellValues::MemoryUsed = size;
                    DisplayMemory();
                },
                Qt::DirectConnection);
            connect(
                m_OrvoEnv.get(), &IShellEnvironment::AmpGeneratorMenuVisible, this,
                [this](bool visible) {
                    if (QAction *a = Item(QStringLiteral("mnuPaletteItem"), 2))
                        setBoth(a, visible);
                }, Qt::DirectConnection);
            // Comes after the connections, so a signal raised during this call already reaches its
            // slot.
            m_OrvoEnv->SetMainWindow(this);
        }
        // The palette choices beyond the first stay hidden until a project opens, when
        // m_OrvoEnv_ProjectFileOpen shows those that fit its model and user level.
        for (int i : {1, 2, 3, 4})
            setShown(item("mnuPaletteItem", i), false);
        QAction *about = item("mnuHelpItem", 3);
        about->setText(about->text() + QStringLiteral(" Orvo"));
        setUserLevelMenu(ProgramSettings::Instance().UserLevel);
        m_kvDrag->SetAcceptDragIcon(kvDragCtrl::AcceptDropResource());
        m_kvDrag->SetRejectDragIcon(kvDragCtrl::DropRejectResource());
        CSarvelBaseMenus::SetKeyMenuHost(this);
        // Brings the menus into the state without a project before the hook gets the window.
        m_PrepeareForNoProjects();
        // The hook runs last, when menus, environment and gates are in place, so it can install
        // handlers with SetToolHandler and the like.
        if (loadHook())
            loadHook()(*this);
    });
}

frmMain::~frmMain()
{
    // Withdrawn first, so that nothing asks a window under destruction for its key menus.
    CSarvelBaseMenus::SetKeyMenuHost(nullptr);
    orvo::trapped(kModule, "MDIForm_Unload", [&] {
        // Others may hold the environment too, so dropping the reference alone might not end it.
        // Cutting the connections keeps its later signals away from this window.
        if (m_OrvoEnv)
            disconnect(m_OrvoEnv.get(), nullptr, this, nullptr);
        // The window's own reference goes before the shared objects are freed.
        m_OrvoEnv.reset();
        MOrvoGlobals::FreeObjects();
    });
    if (s_Instance == this)
        s_Instance = nullptr;
}

frmMain *frmMain::Instance() { return s_Instance; }

frmMain &frmMain::Load()
{
    // The result of new is not kept here, because the constructor stores it in s_Instance. The
    // window has no parent and deletes itself on close.
    if (!s_Instance)
        new frmMain();
    return *s_Instance;
}

QMenu *frmMain::buildMenu(QMenu *menu, const QString &name, const QString &array, std::initializer_list<ItemSpec> items,
                          void (frmMain::*click)(std::int16_t))
{
    // Fills a menu from its table and records the menu and its actions by name, which is how the
    // rest of the class finds them. A click on a row calls the given member function with that
    // row's index.
    menu->setObjectName(name);
    m_Menus.insert(name, menu);
    for (const ItemSpec &spec : items) {
        const bool separator = QLatin1String(spec.caption) == QLatin1String("-");
        // A separator keeps no text: styles show a separator's text as a
        // section heading.
        auto *a = new QAction(separator ? QString() : QString::fromLatin1(spec.caption), menu);
        // Array name, underscore and index: row 14 of the File menu becomes "mnuFileItem_14". The
        // names in m_Gated and m_Tools use the same form.
        a->setObjectName(array + QLatin1Char('_') + QString::number(spec.index));
        if (separator) {
            a->setSeparator(true);
        } else {
            a->setShortcut(spec.shortcut);
            a->setCheckable(spec.checkable);
            // Copied by value, since the table row is gone long before the user clicks.
            const auto index = static_cast<std::int16_t>(spec.index);
            connect(a, &QAction::triggered, this, [this, click, index] { (this->*click)(index); });
        }
        a->setEnabled(spec.enabled);
        a->setVisible(spec.visible);
        menu->addAction(a);
        m_Items.insert(a->objectName(), a);
    }
    return menu;
}

QAction *frmMain::Item(const QString &array, int index) const
{
    // Gives null for an unknown name. Use this form where an item may be missing, and the one
    // below where its absence is an error.
    return m_Items.value(array + QLatin1Char('_') + QString::number(index), nullptr);
}

QAction *frmMain::item(const char *array, int index) const
{
    QAction *a = Item(QString::fromLatin1(array), index);
    // The fixed items are expected to exist, so callers use the result without testing it for
    // null.
    if (!a)
        orvo::raise(orvo::err::ControlArrayElementMissing);
    return a;
}

QMenu *frmMain::Menu(const QString &name) const { return m_Menus.value(name, nullptr); }

QMenu *frmMain::mnuLunetGTL() { return Menu(QStringLiteral("mnuLunetGTL")); }
QMenu *frmMain::mnuLunetPirro() { return Menu(QStringLiteral("mnuLunetPirro")); }
void frmMain::PopupMenu(QMenu &menu) { menu.exec(QCursor::pos()); }

bool frmMain::available(const QAction *a) const
{
    // Tells whether the thing behind an item is installed. Items outside m_Gated need nothing.
    // Transfers depend on a flag, the download items on the two wizard handlers, Preferences on
    // "DisplayOptions", and the remaining gated items on a tool stored under their own name.
    const QString &name = a->objectName();
    if (!m_Gated.contains(name))
        return true;
    if (name == QLatin1String("mnuFileItem_5") || name == QLatin1String("mnuFileItem_6"))
        return m_TransfersAvailable;
    if (name == QLatin1String("mnuFileItem_7"))
        return static_cast<bool>(m_SarvelDownload);
    if (name == QLatin1String("mnuFileItem_12"))
        return m_Tools.contains(QStringLiteral("DisplayOptions"));
    if (name == QLatin1String("mnuBaseItem_3") || name.startsWith(QLatin1String("mnuLunetItems_")))
        return static_cast<bool>(m_LunetDownload);
    return m_Tools.contains(name);
}

void frmMain::setEnabled(QAction *a, bool enabled)
{
    // The wanted state is kept apart from the real one. An item that should be on but has no
    // handler yet is grey with stateEnabled true, and SetToolHandler turns it on once the handler
    // arrives. Calling QAction::setEnabled directly on a gated item would bypass this.
    a->setProperty("stateEnabled", enabled);
    a->setEnabled(enabled && available(a));
}

void frmMain::setShown(QAction *a, bool visible) { a->setVisible(visible); }

void frmMain::setBoth(QAction *a, bool on)
{
    setShown(a, on);
    setEnabled(a, on);
}

void frmMain::SetToolHandler(const QString &name, std::function<void()> run)
{
    // An empty function takes the handler away, which greys the item again in the loop below.
    if (run)
        m_Tools.insert(name, std::move(run));
    else
        m_Tools.remove(name);
    // The recorded states are applied again to all gated items, because one handler may serve an
    // item of a different name, as "DisplayOptions" does for mnuFileItem_12.
    for (QAction *a : std::as_const(m_Items))
        if (m_Gated.contains(a->objectName()))
            setEnabled(a, a->property("stateEnabled").toBool());
}

void frmMain::SetWizardHandlers(std::function<void(int)> lunetDownload, std::function<void(int)> sarvelDownload)
{
    m_LunetDownload = std::move(lunetDownload);
    m_SarvelDownload = std::move(sarvelDownload);
    // With an empty name and no function nothing is installed; the call is made for its second
    // half, which evaluates the gated items again with the new wizard handlers.
    SetToolHandler(QString(), {});
}

void frmMain::SetTransfersAvailable(bool available)
{
    m_TransfersAvailable = available;
    // Used only to evaluate the gated items again, as in SetWizardHandlers.
    SetToolHandler(QString(), {});
}

void frmMain::SetAboutRunner(std::function<void(QWidget *)> run) { m_RunAbout = std::move(run); }

// The hook is called by the constructor, so it has to be set before the window is created to take
// effect.
void frmMain::SetLoadHook(std::function<void(frmMain &)> hook) { loadHook() = std::move(hook); }

std::function<void(frmMain &)> frmMain::LoadHook() { return loadHook(); }

bool frmMain::runTool(const QString &name)
{
    // A missing handler is not an error: the method returns false and the click has no effect.
    // True means that the handler was run, not that it succeeded.
    auto it = m_Tools.constFind(name);
    if (it == m_Tools.constEnd())
        return false;
    it.value()();
    return true;
}

void frmMain::refreshWindowMenu()
{
    QMenu *window = Menu(QStringLiteral("mnuWindow"));
    // Removes the entries of the last opening, which the menu owns and deletes, so that the list
    // does not grow.
    window->clear();
    const auto subs = m_Client->subWindowList();
    for (QMdiSubWindow *sub : subs) {
        QAction *a = window->addAction(sub->windowTitle());
        a->setCheckable(true);
        // The mark is taken from the area's active window at this moment.
        a->setChecked(sub == m_Client->activeSubWindow());
        connect(a, &QAction::triggered, m_Client, [this, sub] { m_Client->setActiveSubWindow(sub); });
    }
}

// ---- States

void frmMain::setUserLevelMenu(std::int32_t level)
{
    // Level 0 is Advanced and any other value counts as Basic. The two items are set together, so
    // exactly one is checked, like a pair of radio buttons.
    const bool basic = level != 0;
    Menu(QStringLiteral("mnuLunetUserSettings"))
        ->setTitle(QStringLiteral("User Settings ") + (basic ? QStringLiteral("(Basic)") : QStringLiteral("(Advanced)")));
    item("mnuUsersLevel", 1)->setChecked(basic);
    item("mnuUsersLevel", 0)->setChecked(!basic);
}

void frmMain::m_PrepeareForNoProjects()
{
    orvo::trapped(kModule, "m_PrepeareForNoProjects", [&] {
        // The base caption goes back to the product name, which also drops the closed project's
        // file name from titles that DisplayMemory builds later.
        ShellValues::CaptionBase = productName();
        setWindowTitle(ShellValues::CaptionBase);
        EnableBaseitem(false);
        EnableMenu(false);
        QMenu *settings = Menu(QStringLiteral("mnuLunetUserSettings"));
        // The user level can be changed without a project, so this menu stays available while the
        // unit's own menu is hidden.
        settings->menuAction()->setVisible(true);
        settings->setEnabled(true);
        setShown(item("mnuComponentItem", 1), false);
        setEnabled(item("mnuComponentItem", 1), false);
        Menu(QStringLiteral("mnuLunet"))->menuAction()->setVisible(false);
        item("mnuBaseItem", 0)->setChecked(false);
        item("mnuBaseItem", 1)->setChecked(false);
        // Hidden and disabled together. Item 0 is left out and so remains in the menu without a
        // project.
        for (int i : {1, 3, 2, 5, 4})
            setBoth(item("mnuPaletteItem", i), false);
        for (int i = 14; i <= 19; ++i)
            item("mnuFileItem", i)->setChecked(false);
    });
}

void frmMain::EnableBaseitem(bool enable)
{
    orvo::trapped(kModule, "EnableBaseitem", [&] {
        // These two are not gated, so the flag applies directly.
        setEnabled(item("mnuBaseItem", 0), enable);
        setEnabled(item("mnuBaseItem", 1), enable);
    });
}

void frmMain::EnableMenu(bool enable)
{
    orvo::trapped(kModule, "EnableMenu", [&] {
        // Save As, Close and the two transfer items need a project. For 5 and 6 that is not
        // enough: they stay grey until SetTransfersAvailable has allowed them.
        for (int i : {2, 3, 5, 6})
            setEnabled(item("mnuFileItem", i), enable);
        setShown(item("mnuPaletteItem", 1), enable);
        // The amplifier generator belongs to level 0. Nothing is done to it when disabling;
        // m_PrepeareForNoProjects hides it.
        if (enable)
            setShown(item("mnuPaletteItem", 2), ProgramSettings::Instance().UserLevel == 0);
    });
}

void frmMain::UncheckBaseItems()
{
    // Item passes over a missing index, where item would raise an error.
    for (int i = 0; i <= 3; ++i)
        if (QAction *a = Item(QStringLiteral("mnuBaseItem"), i))
            a->setChecked(false);
}

void frmMain::DisplayMemory()
{
    orvo::trapped(kModule, "DisplayMemory", [&] {
        // Built from CaptionBase and not from the current title, so repeated calls replace the
        // memory text instead of adding another.
        setWindowTitle(ShellValues::CaptionBase + QStringLiteral(" (Memory: ") +
                       QString::number(ShellValues::MemoryUsed) + QStringLiteral(" bytes of ") +
                       QString::number(ShellValues::MemoryCapacity) + QStringLiteral(" used)"));
    });
}

void frmMain::m_OrvoEnv_ProjectFileOpen(std::int32_t model)
{
    // Sets the menus for an opened project by model and user level. Model 48 is Lunet and anything
    // else is treated as Sarvel. Model 96 at level 0 turns on palette items 1 to 4 and the RS232
    // editor; model 48 at level 0 turns on items 1 and 2 and keeps the editor off.
    orvo::trapped(kModule, "m_OrvoEnv_ProjectFileOpen", [&] {
        EnableMenu(true);
        UpdateMRUFs();
        EnableBaseitem(true);
        // The name is taken from the environment, which knows what was really opened.
        m_ProjectFileName = m_OrvoEnv ? m_OrvoEnv->DBName() : QString();
        // The path is shown in its own case: file names differ by case here.
        ShellValues::CaptionBase = projectCaption(m_ProjectFileName);
        setWindowTitle(ShellValues::CaptionBase);
        // Read from the environment and not from ProgramSettings. It is applied after EnableMenu,
        // so for palette item 2 this value is the one that lasts.
        const bool advanced = m_OrvoEnv && m_OrvoEnv->CurrentUserSettings() == 0;
        setBoth(item("mnuPaletteItem", 1), true);
        setBoth(item("mnuPaletteItem", 2), advanced);
        QMenu *unit = Menu(QStringLiteral("mnuLunet"));
        QMenu *settings = Menu(QStringLiteral("mnuLunetUserSettings"));
        const bool lunet = model == 48;
        if (!lunet) {
            // For a Lunet project items 3 and 4 are not touched and keep the hidden state set when
            // no project was open.
            setBoth(item("mnuPaletteItem", 3), true);
            setBoth(item("mnuPaletteItem", 4), advanced);
        }
        item("mnuBaseItem", 0)->setChecked(lunet);
        item("mnuBaseItem", 1)->setChecked(!lunet);
        unit->setTitle(lunet ? QStringLiteral("Lunet") : QStringLiteral("Sarvel"));
        unit->menuAction()->setVisible(true);
        unit->setEnabled(true);
        settings->menuAction()->setVisible(true);
        settings->setEnabled(true);
        // Both answers are written, so moving from one model or level to another also switches the
        // item off again.
        setBoth(item("mnuComponentItem", 1), !lunet && advanced);
    });
}

void frmMain::m_OrvoEnv_ProjectFileClose()
{
    // The child windows are closed while the old caption still stands; only then do the menus
    // change to the state without a project.
    ProjectClose();
    m_PrepeareForNoProjects();
}

void frmMain::m_OrvoEnv_UserSettingsChanged(std::int32_t level)
{
    orvo::trapped(kModule, "m_OrvoEnv_UserSettingsChanged", [&] {
        if (m_OrvoEnv) {
            // With a project open, the open routine is run again for the same model, because
            // several of its items depend on the user level. Without a current unit there is
            // nothing to redo.
            if (IBaseUnit *unit = m_OrvoEnv->CurrentBaseUnit())
                m_OrvoEnv_ProjectFileOpen(unit->BaseUnitModel());
        }
        // The menu index equals the level, so the click handler can be used to store it. Other
        // values are ignored.
        if (level == 0 || level == 1)
            mnuUsersLevel_Click(static_cast<std::int16_t>(level));
    });
}

// ---- File and Base Unit menus

void frmMain::mnuFileItem_Click(std::int16_t index)
{
    // The dialogs opened below run their own event loops, so another command could arrive before
    // this one is done. m_Busy turns it away here and in the Base Unit, Component, Palette and
    // Help handlers.
    if (index == -1 || m_Busy)
        return;
    m_Busy = true;
    ShellValues::PaletteUnderEdit.clear();
    orvo::trapped(kModule, "mnuFileItem_Click", [&] {
        IShellEnvironment *env = m_OrvoEnv.get();
        switch (index) {
        case 0:
            if (modGeneral::NewFile(QStringLiteral("pjd"), kProjectFilter, QStringLiteral("New Project"),
                                    ShellValues::ProjectsPath, QStringLiteral("Newproj1.pjd"))) {
                // The old project is closed only after the user has chosen a name, so cancelling
                // leaves it open.
                if (env && env->IsFileOpen())
                    env->ProjectCloseNotify();
                // Follows the close, because ProjectClose clears the folder and title that this
                // call fills.
                m_SetupFileName();
                ShellValues::CaptionBase = projectCaption(m_ProjectFileName);
                setWindowTitle(ShellValues::CaptionBase);
                // No project exists yet at this point. The user now picks a base unit, and
                // mnuBaseItem_Click creates the project under the name just stored.
                EnableBaseitem(true);
                UncheckBaseItems();
            }
            break;
        case 1:
            if (modGeneral::OpenFile(QStringLiteral("pjd"), kProjectFilter, QStringLiteral("Open Project"),
                                     ShellValues::ProjectsPath)) {
                // Must come before m_SetupFileName, since it empties ProjectFolder and
                // ProjectTitle.
                ProjectClose();
                m_SetupFileName();
                if (env)
                    env->OpenProject(m_ProjectFileName);
            }
            break;
        case 2:
            m_SaveProjectAs();
            break;
        case 3:
            if (env)
                env->ProjectCloseNotify();
            break;
        case 5:
            // Tested again although the item is grey without transfers, so the rule also holds
            // when the handler is called from code.
            if (m_TransfersAvailable)
                if (IBaseUnit *unit = MOrvoGlobals::CurrentBaseUnit())
                    unit->BaseUnitXfer();
            break;
        case 6:
            if (m_TransfersAvailable)
                if (IBaseUnit *unit = MOrvoGlobals::CurrentBaseUnit())
                    unit->IconXfer();
            break;
        case 7:
            if (m_SarvelDownload)
                m_SarvelDownload(7);
            break;
        case 9:
        case 10:
            // The CCF importer's own window runs the import.
            PalettesClose(true);
            // Both importer items share this branch, and the index picks the handler, for example
            // "mnuFileItem_9".
            runTool(QStringLiteral("mnuFileItem_%1").arg(index));
            break;
        case 12:
            DisplayOptions();
            break;
        case 14:
        case 15:
        case 16:
        case 17:
            // Item 14 is recent file 1 and item 17 is recent file 4. The project opens only if the
            // entry still leads to an existing file.
            if (m_OpenRecentFile(index - 13) && env)
                env->OpenProject(m_ProjectFileName);
            break;
        case 19:
            if (env)
                env->ProjectCloseNotify();
            // The deletion that follows a close is deferred to the event loop, so the members used
            // after the switch still exist.
            close();
            break;
        default:
            break;
        }
    });
    // A command may have left the shown palette editor disabled.
    for (QWidget *win : QApplication::topLevelWidgets())
        if (win->objectName() == QLatin1String("frmPaletteEd") && win->isVisible())
            win->setEnabled(true);
    // Cleared after the trapped block and the loop, so every command passes here.
    m_Busy = false;
}

void frmMain::mnuBaseItem_Click(std::int16_t index)
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "mnuBaseItem_Click", [&] {
        // "Who am I?" uses the same mode 5 as the firmware query in mnuLunetItems_Click.
        if (index == 3) {
            if (m_LunetDownload)
                m_LunetDownload(5);
            return;
        }
        if (index != 0 && index != 1)
            return;
        IShellEnvironment *env = m_OrvoEnv.get();
        bool yes = true;
        // Without a current unit nothing can be lost, so no question is asked and yes stays true.
        if (IBaseUnit *unit = MOrvoGlobals::CurrentBaseUnit()) {
            const std::int32_t chosen = index == 0 ? 48 : 96;
            // This inner trap supplies -1 when the model cannot be read. The test below then gives
            // up, rather than replace a project whose type is unknown.
            const std::int32_t current = orvo::trapped(kModule, "mnuBaseItem_Click", std::int32_t{-1},
                                                       [&] { return unit->BaseUnitModel(); });
            // Choosing the model already in use changes nothing and asks nothing.
            if (current == chosen || current == -1)
                yes = false;
            else
                yes = orvo::ui::MsgBox(QStringLiteral("The project will be lost if you change the Base Unit.") +
                                           QStringLiteral("\r\n\r\n") + QStringLiteral("Continue?"),
                                       orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::Question, productName()) ==
                      orvo::ui::MsgResult::Yes;
        }
        // Reached with yes still true either when there was no unit or when the user agreed to
        // lose the project.
        if (!yes || !env)
            return;
        if (index == 0)
            env->CreateLunetProject(m_ProjectFileName);
        else
            env->CreateTesselProject(m_ProjectFileName);
    });
}

void frmMain::m_SetupFileName()
{
    const QString &title = modGeneral::SelectedFileTitle;
    const QString &path = modGeneral::SelectedFilePath;
    // The path must be longer than the title by at least the slash. A bare "a.pjd" has 5
    // characters where 6 are needed and raises the error, as does an empty title.
    if (title.isEmpty() || path.size() < title.size() + 1)
        orvo::raise(orvo::err::InvalidCall);
    ShellValues::ProjectTitle = title;
    // Cuts the title and the slash before it: "/work/a.pjd" has 11 characters and "a.pjd" has 5,
    // so left(5) gives "/work". Joining the two below gives the full path again.
    ShellValues::ProjectFolder = path.left(path.size() - (title.size() + 1));
    m_ProjectFileName = ShellValues::ProjectFolder + QLatin1Char('/') + ShellValues::ProjectTitle;
}

void frmMain::m_SaveProjectAs()
{
    IShellEnvironment *env = m_OrvoEnv.get();
    if (!env)
        return;
    if (!modGeneral::NewFile(QStringLiteral("pjd"), kProjectFilter, QStringLiteral("Save Project as"),
                             ShellValues::ProjectsPath, QString()))
        return;
    // Copies, not references: closing and opening projects can change the shared selection and
    // m_ProjectFileName while both names are still needed.
    const QString target = modGeneral::SelectedFilePath;
    const QString original = m_ProjectFileName;
    // Saving onto itself has to stop here, because copyProjectFile removes the target before it
    // copies and would delete the only original.
    if (sameProjectFile(target, original)) {
        modGeneral::ShowUserMessage(33);
        return;
    }
    // The project is closed before its file is copied, so the copy is not taken from a project
    // still in use.
    env->ProjectCloseNotify();
    QString error;
    if (copyProjectFile(original, target, error)) {
        // The selection still names the target chosen in the dialog, so this switches the stored
        // project name to the copy.
        m_SetupFileName();
        env->OpenProject(m_ProjectFileName);
        // OpenProject is not asked for a result; whether a file is open afterwards decides. If
        // not, control falls through to the message and the original.
        if (env->IsFileOpen()) {
            UpdateMRUFs();
            return;
        }
        error = QStringLiteral("The copy cannot be opened.");
    }
    // Nothing is lost: the user hears of it and gets the original back.
    orvo::ui::MsgBox(QStringLiteral("The project could not be saved as ") + target + QStringLiteral(".\r\n") + error +
                         QStringLiteral("\r\nThe original project is opened again."),
                     orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation);
    // The selection is set back by hand, since m_SetupFileName reads its input from there.
    modGeneral::SelectedFilePath = original;
    modGeneral::SelectedFileTitle = ParseCmdLine(original);
    m_SetupFileName();
    env->OpenProject(m_ProjectFileName);
    UpdateMRUFs();
}

void frmMain::ProjectClose()
{
    orvo::trapped(kModule, "ProjectClose", [&] {
        orvo::store::SetScreenPointer(Qt::WaitCursor);
        // Callers that open another project must set these again afterwards through
        // m_SetupFileName.
        ShellValues::ProjectFolder.clear();
        ShellValues::ProjectTitle.clear();
        // The commands that need a project go off before the windows close, so they cannot be
        // chosen during the wait below.
        EnableMenu(false);
        m_UnloadChildForms();
        modGeneral::WaitSeconds(0.35f, true);
        orvo::store::SetScreenPointer(Qt::ArrowCursor);
        // Redraws the recent list, which checks the first entry only while the environment still
        // reports an open file.
        UpdateMRUFs();
    });
}

void frmMain::m_UnloadChildForms()
{
    // The open editor belongs to the environment, which unloads it itself.
    QWidget *editor = nullptr;
    // A cast across to QWidget; it gives null when there is no unit or the unit is not a widget,
    // and then no window is spared as the editor.
    if (m_OrvoEnv)
        editor = dynamic_cast<QWidget *>(m_OrvoEnv->CurrentBaseUnit());
    const auto subs = m_Client->subWindowList(QMdiArea::CreationOrder);
    // Newest first, so windows opened from others close before those they came from.
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) {
        QMdiSubWindow *sub = *it;
        // The editor may itself be the subwindow or sit inside one, so both are compared.
        if (editor && (sub == editor || sub->widget() == editor))
            continue;
        sub->close();
    }
    const auto tops = QApplication::topLevelWidgets();
    for (auto it = tops.crbegin(); it != tops.crend(); ++it) {
        QWidget *w = *it;
        // The main window is a top level widget as well and must be left out, or closing a project
        // would close the program's window. Menus, tool tips and the desktop are not child forms.
        if (w == this || w == editor || qobject_cast<QMenu *>(w) || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Desktop)
            continue;
        w->close();
    }
}

bool frmMain::m_OpenRecentFile(std::int32_t position)
{
    auto &entries = ProgramSettings::Instance().RecentFiles;
    if (position < 1 || position > 4)
        return false;
    // A reference into the settings, so clearing it below removes the stored entry and not a copy.
    QString &entry = entries[static_cast<size_t>(position - 1)];
    return orvo::trappedWith(
        [&] {
            modGeneral::SelectedFileTitle = ParseCmdLine(entry);
            modGeneral::SelectedFilePath = entry;
            // An empty entry has an empty title, which makes this call raise an error and leads to
            // the handler below.
            m_SetupFileName();
            if (!QFileInfo::exists(m_ProjectFileName)) {
                m_ProjectFileName.clear();
                modGeneral::ShowUserMessage(39);
                // The file is gone, so its entry is dropped and the menu redrawn at once.
                entry.clear();
                UpdateMRUFs();
                ShellValues::ProjectFolder.clear();
                return false;
            }
            return true;
        },
        [&](const orvo::TrappedError &e) {
            modGeneral::ShowUserMessage(36, {}, QString::fromLatin1(kModule), QStringLiteral("m_OpenRecentFile"),
                                        e.description, e.number, e.line);
            // The folder may already have been set when the error came, so it is emptied in this
            // case too.
            ShellValues::ProjectFolder.clear();
            return false;
        });
}

void frmMain::UpdateMRUFs()
{
    orvo::trapped(kModule, "UpdateMRUFs", [&] {
        auto &entries = ProgramSettings::Instance().RecentFiles;
        item("mnuFileItem", 14)->setChecked(false);
        const QString open = m_OrvoEnv ? m_OrvoEnv->DBName() : QString();
        if (!open.isEmpty()) {
            // The open project goes to the front, so the check mark belongs to the first entry.
            item("mnuFileItem", 14)->setChecked(true);
            // With A, B, C, D stored, opening C gives C, A, B, D, and opening E gives E, A, B, C,
            // with D dropped.
            std::array<QString, 4> fresh;
            fresh[0] = open;
            size_t n = 1;
            for (const QString &old : entries) {
                if (n == fresh.size())
                    break;
                // The old entry of the open file is skipped, so it is not listed twice.
                if (old.compare(open, Qt::CaseInsensitive) == 0)
                    continue;
                fresh[n++] = old;
            }
            entries = fresh;
        }
        bool any = false;
        for (int pos = 1; pos <= 4; ++pos) {
            const QString &e = entries[static_cast<size_t>(pos - 1)];
            // Position 1 is menu item 14 and position 4 is item 17.
            QAction *a = item("mnuFileItem", 13 + pos);
            if (e.isEmpty()) {
                a->setText(QString());
                a->setVisible(false);
            } else {
                a->setText(CleanMRUFCap(e));
                a->setVisible(true);
                any = true;
            }
        }
        // The separator is shown only when at least one recent file stands above it.
        item("mnuFileItem", 18)->setVisible(any);
    });
}

QString frmMain::CleanMRUFCap(const QString &entry)
{
    // The entry keeps its own case: file names differ by case here.
    if (entry.size() <= 54)
        return entry;
    const QString name = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
    // A name that fits keeps the end of the path: a path of 100 characters becomes its first 3,
    // three dots and its last 55, together 61.
    if (name.size() < 56)
        return entry.left(3) + QStringLiteral("...") + entry.right(55);
    // For a longer name the folders are dropped and the name itself is cut: 3 + 3 + 52 + 3 is
    // again 61 characters.
    return entry.left(3) + QStringLiteral("...") + name.left(52) + QStringLiteral("...");
}

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is returned.
QString frmMain::ParseCmdLine(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

void frmMain::ProjectOpenCmdLine()
{
    orvo::trappedWith(
        [&] {
            // The command line is treated as one path and put where a file dialog would leave its
            // choice, so the normal route through m_SetupFileName applies.
            modGeneral::SelectedFileTitle = ParseCmdLine(ShellValues::CommandLine);
            modGeneral::SelectedFilePath = ShellValues::CommandLine;
            m_SetupFileName();
            if (m_ProjectFileName.isEmpty())
                orvo::raise(orvo::err::BadFileName);
            if (m_OrvoEnv)
                m_OrvoEnv->OpenProject(m_ProjectFileName);
        },
        [&](const orvo::TrappedError &e) {
            // The error is logged with its details, while the user gets only the advice to open
            // the file by hand.
            MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("ProjectOpenCmdLine"), e.number,
                                    e.description, e.line);
            orvo::ui::MsgBox(QStringLiteral("There was an error.  Try opening this file manually."),
                             orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Critical,
                             QStringLiteral("Unexpected error!"));
        });
}

void frmMain::CZip_ListingFile(const QString &) { ++ShellValues::ListingCount; }

void frmMain::CZip_UnzipPreprocessingFile(const QString &name, bool exists, bool &excluded)
{
    // Without a file in the way, excluded keeps the value the sender gave it.
    if (!exists)
        return;
    // The unzip runs under the wait pointer, so the arrow is shown for the question and the wait
    // pointer is put back afterwards.
    orvo::store::SetScreenPointer(Qt::ArrowCursor);
    // Only Yes writes to excluded. After No it keeps the sender's value, so the sender's default
    // decides what a refusal means.
    if (orvo::ui::MsgBox(name.toUpper() + QStringLiteral(" already exists.  Do you want to overwrite?"),
                         orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::None,
                         QStringLiteral("File Already Exists")) == orvo::ui::MsgResult::Yes)
        excluded = false;
    orvo::store::SetScreenPointer(Qt::WaitCursor);
}

// ---- Tool menus

void frmMain::DisplayOptions()
{
    orvo::trapped(kModule, "DisplayOptions", [&] { runTool(QStringLiteral("DisplayOptions")); });
}

void frmMain::mnuComponentItem_Click(std::int16_t index)
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "mnuComponentItem_Click", [&] {
        ShellValues::PaletteUnderEdit.clear();
        // The palette editors start with other palette windows and pick lists closed. Items 4 and
        // 5 close only frmList, and item 3 closes nothing.
        if (index == 0 || index == 1) {
            PalettesClose(true);
            unloadWindows({QStringLiteral("frmList"), QStringLiteral("FRS232PalList"), QStringLiteral("FRs232BrandComp")});
        } else if (index == 4 || index == 5) {
            unloadWindows({QStringLiteral("frmList")});
        }
        runTool(QStringLiteral("mnuComponentItem_%1").arg(index));
    });
}

void frmMain::unloadWindows(const QStringList &names)
{
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    // The name may be on the frame or on the widget inside it, so both are collected.
    for (QMdiSubWindow *sub : m_Client->subWindowList())
        windows << sub << sub->widget();
    // A subwindow can be without an inner widget, hence the test for null.
    for (QWidget *w : windows)
        if (w && names.contains(w->objectName()))
            w->close();
}

void frmMain::mnuPaletteItem_Click(std::int16_t index)
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "mnuPaletteItem_Click", [&] {
        // Only items 0 and 5 forget the palette under edit; the others leave it as it is.
        if (index == 0 || index == 5)
            ShellValues::PaletteUnderEdit.clear();
        if (index == 0)
            unloadWindows({QStringLiteral("frmList")});
        if (index == 5) {
            PalettesClose(true);
            return;
        }
        // For items 0 and 1 the state of the whole menu counts too, so disabling the Palette menu
        // also stops them here.
        if ((index == 0 || index == 1) && !Menu(QStringLiteral("mnuPalette"))->isEnabled())
            return;
        runTool(QStringLiteral("mnuPaletteItem_%1").arg(index));
    });
}

void frmMain::PalettesClose(bool closeAll)
{
    orvo::trapped(kModule, "PalettesClose", [&] {
        QList<QWidget *> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != this && !qobject_cast<QMenu *>(w))
                windows << w;
        // The list is complete before anything closes, so closing a window does not disturb the
        // walk. As subwindows come last, the reversed loop below closes them first.
        for (QMdiSubWindow *sub : m_Client->subWindowList(QMdiArea::CreationOrder))
            windows << sub;
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            QWidget *w = *it;
            const QString tag = w->property("Tag").toString();
            const QString caption = w->windowTitle();
            // A palette name in the Tag property closes the window in either mode. With closeAll a
            // title such as "Palette Editor" closes too, while "Select IR Command Palette" stays
            // because of "Select". The CCF Importer closes regardless of closeAll.
            if (isPaletteName(tag) ||
                (closeAll && caption.contains(QLatin1String("Palette"), Qt::CaseInsensitive) &&
                 !caption.contains(QLatin1String("Select"), Qt::CaseInsensitive)) ||
                caption.contains(QLatin1String("CCF Importer"), Qt::CaseInsensitive))
                w->close();
        }
        // These two are known by object name and close whatever their tag, title or closeAll says.
        for (QWidget *w : windows)
            if (w->objectName() == QLatin1String("FrmPirro") || w->objectName() == QLatin1String("frmAmpCmd"))
                w->close();
        // Not a menu item but a hook under its own name, for palette windows kept elsewhere.
        // Without a handler it does nothing.
        runTool(QStringLiteral("CRS232FrmPalList.CloseAll"));
    });
}

void frmMain::mnuGTLItems_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuGTLItems_Click", [&] {
        if (m_OrvoEnv)
            m_OrvoEnv->HandleGTLMenu(index);
    });
}

void frmMain::mnuPirroItems_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuPirroItems_Click", [&] {
        if (m_OrvoEnv)
            m_OrvoEnv->HandlePirroMenu(index);
    });
}

void frmMain::mnuLunetItems_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuLunetItems_Click", [&] {
        // Maps the menu row to the wizard's mode: query is 5, warm upgrade 0 and cold upgrade 1.
        // The range test below guards the array access.
        static constexpr int kModes[] = {5, 0, 1};
        if (index >= 0 && index <= 2 && m_LunetDownload)
            m_LunetDownload(kModes[index]);
    });
}

void frmMain::mnuUsersLevel_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuUsersLevel_Click", [&] {
        // The environment is asked first and may refuse; the level is stored only after it has
        // agreed. Without an environment the choice is accepted.
        if (m_OrvoEnv && !m_OrvoEnv->UserSettingsChanged(index)) {
            // The menu keeps its state: undo the toggle of the click.
            setUserLevelMenu(ProgramSettings::Instance().UserLevel);
            return;
        }
        ProgramSettings::Instance().UserLevel = index;
        // Sets both items, because the click toggled only the one that was chosen.
        setUserLevelMenu(index);
    });
}

void frmMain::mnuX10Items_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuX10Items_Click", [&] { runTool(QStringLiteral("mnuX10Items_%1").arg(index)); });
}

void frmMain::mnuLinksItem_Click(std::int16_t index)
{
    orvo::trapped(kModule, "mnuLinksItem_Click", [&] {
        if (index == 0) {
            runTool(QStringLiteral("mnuLinksItem_0"));
            return;
        }
        if (index == 1) {
            modGeneral::ShowHelpTopic(ShellValues::HelpPath, QStringLiteral("Remote Central IR Code Imports"));
            return;
        }
        // Indexes from 2 on arrive here. Links added by AddLinkItem carry their address as the
        // action's data; an item without data does nothing.
        QAction *a = Item(QStringLiteral("mnuLinksItem"), index);
        if (!a)
            return;
        const QString tag = a->data().toString();
        if (tag.isEmpty())
            return;
        orvo::store::SetScreenPointer(Qt::WaitCursor);
        modGeneral::OpenLink(tag);
        orvo::store::SetScreenPointer(Qt::ArrowCursor);
    });
}

// Stored one higher than the index, so "Add Link" gives 1 and "Test Link" gives 4.
void frmMain::popCCFItem_Click(std::int16_t index) { ShellValues::PopupMenuChoice = static_cast<std::uint8_t>(index + 1); }

void frmMain::mnuPaletteEdItem_Click(std::int16_t index)
{
    // The same numbering as in popCCFItem_Click, and the same variable, so it holds the choice of
    // whichever popup was used last.
    ShellValues::PopupMenuChoice = static_cast<std::uint8_t>(index + 1);
}

void frmMain::mnuHelpItem_Click(std::int16_t index)
{
    if (m_Busy)
        return;
    orvo::trapped(kModule, "mnuHelpItem_Click", [&] {
        // Help topics and the About box are the only rows with an action; an empty runner leaves
        // the last one without effect.
        if (index == 0)
            modGeneral::ShowHelpTopic(ShellValues::HelpPath);
        else if (index == 3 && m_RunAbout)
            m_RunAbout(this);
    });
}

// ---- Place, links and recent files for the settings

QRect frmMain::PlaceTwips() const
{
    using orvo::platform::pixelsToTwips;
    // The settings keep the window's place in twips while Qt works in pixels, so values are
    // converted on the way out here and on the way in by Move.
    return QRect(pixelsToTwips(x()), pixelsToTwips(y()), pixelsToTwips(width()), pixelsToTwips(height()));
}

std::int32_t frmMain::Left() const { return orvo::platform::pixelsToTwips(x()); }
std::int32_t frmMain::Top() const { return orvo::platform::pixelsToTwips(y()); }
// Each setter changes one coordinate and passes the other on unconverted, so it does not drift
// through rounding.
void frmMain::SetLeft(std::int32_t twips) { move(orvo::platform::twipsToPixels(twips), y()); }
void frmMain::SetTop(std::int32_t twips) { move(x(), orvo::platform::twipsToPixels(twips)); }

void frmMain::Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    move(twipsToPixels(left), twipsToPixels(top));
    resize(twipsToPixels(width), twipsToPixels(height));
}

bool frmMain::IsMaximised() const { return windowState() & Qt::WindowMaximized; }

void frmMain::SetMaximised(bool maximised)
{
    // Only the maximised bit changes; other state bits, such as minimised, are kept.
    setWindowState(maximised ? (windowState() | Qt::WindowMaximized) : (windowState() & ~Qt::WindowMaximized));
}

void frmMain::AddLinkItem(std::int32_t index, const QString &caption, const QString &tag)
{
    orvo::trapped(kModule, "AddLinkItem", [&] {
        // Adds a link or updates the one already at this index, so loading the links twice does
        // not double them.
        const QString name = QStringLiteral("mnuLinksItem_%1").arg(index);
        QAction *a = m_Items.value(name, nullptr);
        if (!a) {
            QMenu *links = Menu(QStringLiteral("mnuLinks"));
            a = new QAction(links);
            a->setObjectName(name);
            const auto i = static_cast<std::int16_t>(index);
            connect(a, &QAction::triggered, this, [this, i] { mnuLinksItem_Click(i); });
            links->addAction(a);
            // Registered like the table items, so that Item, LinkItem and the click handler find
            // it.
            m_Items.insert(name, a);
        }
        a->setText(caption);
        a->setData(tag);
    });
}

bool frmMain::LinkItem(std::int32_t index, QString &caption, QString &tag) const
{
    QAction *a = Item(QStringLiteral("mnuLinksItem"), index);
    // Indexes 0 to 2 are the fixed rows and the separator, not the user's links. When false is
    // returned, caption and tag are unchanged.
    if (!a || index < 3)
        return false;
    caption = a->text();
    tag = a->data().toString();
    return true;
}

void frmMain::SetFileItemCaption(std::int32_t index, const QString &caption)
{
    // An unknown index is ignored.
    if (QAction *a = Item(QStringLiteral("mnuFileItem"), index))
        a->setText(caption);
}

void frmMain::SetFileItemVisible(std::int32_t index, bool visible)
{
    if (QAction *a = Item(QStringLiteral("mnuFileItem"), index))
        a->setVisible(visible);
}

void frmMain::storePlace()
{
    // Only the normal size and place are stored. Otherwise a maximised window would overwrite the
    // values needed to restore it.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    ProgramSettings &s = ProgramSettings::Instance();
    const QRect place = PlaceTwips();
    s.MainLeft = place.x();
    s.MainTop = place.y();
    s.MainWidth = place.width();
    s.MainHeight = place.height();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    orvo::trapped(kModule, "MDIForm_Resize", [&] { storePlace(); });
}

void frmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Moving uses the same routine as resizing, so the stored place follows both.
    orvo::trapped(kModule, "MDIForm_Resize", [&] { storePlace(); });
}

void frmMain::closeEvent(QCloseEvent *event)
{
    orvo::trapped(kModule, "MDIForm_QueryUnload", [&] {
        // The place and the closing of the project come before SaveData, so that what they change
        // in the settings is there when it saves.
        storePlace();
        if (m_OrvoEnv)
            m_OrvoEnv->ProjectCloseNotify();
        modGeneral::SaveData();
    });
    // Outside the trapped block and without a condition, so the window closes whatever the steps
    // above did.
    event->accept();
}

} // namespace orvo::shell
