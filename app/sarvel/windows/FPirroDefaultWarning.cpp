/*
 * Keeps the user at one zone's reserved key until its macro is down to a single command.
 * Initialize moves the borrowed tree controller from the editor's tree to this window's own,
 * selects the reserved key through the editor and starts a timer that polls the macro's command
 * count. A count of one enables Ok, which hands the tree back and emits Done with the zone.
 * Closing and destroying the window go through the same clean-up, which may run more than once.
 * The key menu is borrowed too, so clean-up shows its items again.
 */
#include "app/sarvel/windows/FPirroDefaultWarning.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>

#include <algorithm>

#include "app/foundation/CMenuPopup.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPirro.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/foundation/StepLog.h"
#include "app/sarvel/controls/kvPirroKeypad.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"

#include <QMdiArea>

namespace orvo::sarvel {

namespace {

constexpr const char *kModule = "FPirroDefaultWarning";

StepLog steps(const char *member)
{
    return StepLog(kModule, member, StepLog::Text::Bare, StepLog::Numbers::PositiveOnly);
}

// Items of the main window's Pirro key menu.
constexpr int kDeleteKey = 0;
constexpr int kCopy = 5;
constexpr int kPaste = 6;
// One more than the highest index, so a loop below it covers items 0 to 6.
constexpr int kPirroItems = 7;

// Items are found by object name: index 5 looks for mnuPirroItems_5. A missing item gives null,
// which showItem skips.
QAction *pirroItem(QMenu &menu, int index)
{
    return menu.findChild<QAction *>(QStringLiteral("mnuPirroItems_%1").arg(index));
}

void showItem(QMenu &menu, int index, bool on)
{
    if (QAction *a = pirroItem(menu, index)) {
        a->setEnabled(on);
        a->setVisible(on);
    }
}

QFont warningFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    return f;
}

} // namespace

// Without a menu host the main window's is used, and that can be null as well, so later uses of
// m_Menus test for it.
FPirroDefaultWarning::FPirroDefaultWarning(shell::IKeyMenuHost *menus, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_Menus(menus ? menus : shell::frmMain::Instance())
{
    setObjectName(QStringLiteral("FPirroDefaultWarning"));
    setWindowTitle(QStringLiteral("Warning"));
    // No button of its own on the task bar.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_Keypad = new kvPirroKeypad(this);
    m_Keypad->move(0, 0);
    m_Warning = new QLabel(
        QStringLiteral("Under this version of Tovrin Pelvan the Pirro command 89 has been reserved for setting the "
                       "maximun volume for Paging. The commands under this button must be moved or deleted from "
                       "this Pirro Key in order to continue."),
        this);
    m_Warning->setObjectName(QStringLiteral("lblWarning"));
    m_Warning->setWordWrap(true);
    m_Warning->setFont(warningFont());
    m_Tree = new QTreeWidget(this);
    m_Tree->setObjectName(QStringLiteral("TVMacCmdList"));
    m_Tree->setHeaderHidden(true);
    m_LblOk = new QLabel(QStringLiteral("Click Ok when finish"), this);
    m_LblOk->setObjectName(QStringLiteral("lblOk"));
    m_LblOk->setFont(warningFont());
    m_Ok = new QPushButton(QStringLiteral("Ok"), this);
    m_Ok->setObjectName(QStringLiteral("btnOk"));
    m_Ok->setDefault(true);
    m_Timer.setObjectName(QStringLiteral("tmrMacroCheck"));
    m_Timer.setInterval(kCheckInterval);

    // Beside the keypad: the warning as tall as its wrapped text needs in
    // this machine's font, the macro tree, and the Ok line at the bottom.
    const int right = m_Keypad->width() + 8;
    const int w = 300;
    const int warning = m_Warning->fontMetrics()
                            .boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, m_Warning->text())
                            .height();
    m_Warning->setGeometry(right, 8, w, warning);
    const int treeTop = 8 + warning + 6;
    const int okLine = std::max(m_Ok->sizeHint().height(), m_LblOk->fontMetrics().height() + 4);
    // The second term leaves the tree at least 120 pixels. With a warning 100 high, treeTop is
    // 114; an okLine of 24 then gives a height of 274, okTop is 242 and the tree gets 242 - 8 -
    // 114 = 120.
    const int height = std::max(m_Keypad->height(), treeTop + 120 + 8 + okLine + 8);
    const int okTop = height - 8 - okLine;
    m_Tree->setGeometry(right, treeTop, w, okTop - 8 - treeTop);
    m_Ok->setGeometry(right + w - 75, okTop, 75, okLine);
    m_LblOk->setGeometry(right, okTop, w - 85, okLine);
    setFixedSize(right + w + 8, height);

    // The keypad reports its stored key as it loads, before anyone listens.
    m_Keypad->ReadProperties({});
    connect(m_Keypad, &kvPirroKeypad::KeySelected, this, &FPirroDefaultWarning::kvPirroKeypad_KeySelected);
    connect(m_Keypad, &kvPirroKeypad::ContextMenu, this, [this](std::int32_t) { m_ShowPirroMenu(); });
    connect(&m_Timer, &QTimer::timeout, this, &FPirroDefaultWarning::tmrMacroCheck_Timer);
    connect(m_Ok, &QPushButton::clicked, this, &FPirroDefaultWarning::btnOK_Click);
}

FPirroDefaultWarning::~FPirroDefaultWarning()
{
    StepLog log = steps("Form_Unload");
    log.step([&] { m_ClearObjects(); });
}

// The order matters. The controller must be on this window's tree before the key is selected,
// because the selection makes the editor display the macro through it, and the active Pirro object
// is fetched only after the selection it depends on.
void FPirroDefaultWarning::Initialize(CSarvelZoneInterface *zones, CSarvelClipboard *clipboard,
                                      shell::CTreeView *treeView, IPirroDefaultHost *editor, std::int32_t zone)
{
    StepLog log = steps("Initialize");
    m_EnableOkButton(false);
    m_Zone = zone;
    setWindowTitle(QStringLiteral("Warning (Zone %1)").arg(zone));
    m_Zones = zones;
    m_Editor = editor;
    m_Clipboard = clipboard;
    log.step([&] {
        // Everything the controller shows now appears in this window.
        m_TreeView = present(treeView);
        // Taken before the hook is replaced, since m_ClearObjects needs it to give the editor its
        // tree back. Another Initialize must follow a clean-up, or this would record m_Tree
        // itself.
        m_EditorTree = treeView->HookedTreeView();
        treeView->HookTreeView(m_Tree);
    });
    const std::int32_t key = MOrvoGlobals::DefaultPirroSetPageVolKey();
    m_Keypad->SetSelectedKey(key);
    // Called directly, so the editor gets the key without relying on the keypad to signal a
    // selection made by code.
    kvPirroKeypad_KeySelected(key);
    log.step([&] { m_Watched = present(m_Zones)->ActivePirroObj(); });
    m_EnableTimer(true);
}

void FPirroDefaultWarning::kvPirroKeypad_KeySelected(std::int32_t key)
{
    StepLog log = steps("kvPirroKeypad_KeySelected");
    log.step([&] { present(m_Editor)->kvPirroKeypad_KeySelected(key); });
}

void FPirroDefaultWarning::tmrMacroCheck_Timer()
{
    StepLog log = steps("tmrMacroCheck_Timer");
    m_EnableOkButton(false);
    log.step([&] {
        const auto macro = m_Watched ? m_Watched->Macro() : nullptr;
        // Exactly one: an emptied macro keeps Ok disabled just as two or more commands do. The
        // first success stops the timer, so the count is not looked at again until Initialize
        // restarts it.
        if (macro && macro->CommandCount() == 1) {
            m_EnableOkButton(true);
            m_EnableTimer(false);
        }
    });
}

void FPirroDefaultWarning::btnOK_Click()
{
    StepLog log = steps("btnOK_Click");
    // Clean-up comes before Done: a receiver that calls Initialize for another zone then finds the
    // controller back on the editor's tree, and its newly started timer is not stopped afterwards.
    m_ClearObjects();
    emit Done(m_Zone);
}

void FPirroDefaultWarning::m_EnableOkButton(bool enabled)
{
    m_Ok->setEnabled(enabled);
    m_LblOk->setVisible(enabled);
}

void FPirroDefaultWarning::m_EnableTimer(bool enabled)
{
    if (enabled)
        m_Timer.start(kCheckInterval);
    else
        m_Timer.stop();
}

// Setting m_TreeView to null makes a repeated call skip the hand-back, so Ok followed by a close
// and destruction restores the tree once. Both tree pointers also turn null by themselves when
// their object is destroyed, and then there is nothing to hook.
void FPirroDefaultWarning::m_ClearObjects()
{
    StepLog log = steps("m_ClearObjects");
    log.step([&] {
        if (m_EditorTree && m_TreeView) {
            m_TreeView->HookTreeView(m_EditorTree);
            m_TreeView = nullptr;
        }
    });
    m_Watched.reset();
    m_EnableTimer(false);
    m_EnablePirroMenuItems(true);
}

void FPirroDefaultWarning::m_EnablePirroMenuItems(bool enabled)
{
    // Clears its error without logging it.
    orvo::trappedWith(
        [&] {
            if (!m_Menus || !m_Menus->mnuLunetPirro())
                return;
            for (int i = 0; i < kPirroItems; ++i)
                showItem(*m_Menus->mnuLunetPirro(), i, enabled);
        },
        [](const orvo::TrappedError &) {});
}

// Opens the menu in two cases: when IsIDCmdEnabled accepts the active key, or when it is the
// reserved key and its macro can be copied. The second case offers copy and delete but no paste.
// For other keys no menu opens.
void FPirroDefaultWarning::m_ShowPirroMenu()
{
    StepLog log = steps("m_ShowPirroMenu");
    log.step([&] {
        CSarvelZoneInterface &zones = *present(m_Zones);
        CSarvelClipboard &clipboard = *present(m_Clipboard);
        // A missing host leaves menu null too, so checking menu before its first use also covers
        // the later m_Menus->PopupMenu calls.
        QMenu *menu = m_Menus ? m_Menus->mnuLunetPirro() : nullptr;
        const std::int32_t key = zones.ActivePirroKey();
        const bool canCopy = clipboard.CanPirroBeCopied(zones.ActiveZone(), key);
        if (zones.IsIDCmdEnabled(key, 1)) {
            // Everything is switched off first and the usable items are then brought back one by
            // one. The rest stay hidden in the main window's menu until m_ClearObjects shows them
            // again.
            m_EnablePirroMenuItems(false);
            showItem(*present(menu), kCopy, canCopy);
            showItem(*menu, kDeleteKey, canCopy);
            showItem(*menu, kPaste, static_cast<bool>(clipboard.PirroMacroCopy()));
            m_Menus->PopupMenu(*menu);
        } else if (key == MOrvoGlobals::DefaultPirroSetPageVolKey() && canCopy) {
            m_EnablePirroMenuItems(false);
            showItem(*present(menu), kCopy, true);
            showItem(*menu, kDeleteKey, true);
            m_Menus->PopupMenu(*menu);
        }
    });
}

void FPirroDefaultWarning::Form_Load(QWidget *mainWindow)
{
    StepLog log = steps("Form_Load");
    MMenuUtilities::DisableWndCloseBtn(this);
    log.step([&] {
        if (mainWindow) {
            // Centred on the client area, below the menus.
            QWidget *client = mainWindow;
            if (auto *main = qobject_cast<shell::frmMain *>(mainWindow); main && main->ClientHandle())
                client = main->ClientHandle();
            const QPoint origin = client->mapToGlobal(QPoint(0, 0));
            // With a client area starting at x = 100, 1000 wide, and this window 400 wide, x
            // becomes 100 + 600 / 2 = 400.
            move(origin.x() + (client->width() - width()) / 2, origin.y() + (client->height() - height()) / 2);
        }
    });
    // Qt hides a window when its flags change, so show has to come after this.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
}

void FPirroDefaultWarning::closeEvent(QCloseEvent *event)
{
    StepLog log = steps("Form_Unload");
    // Closing without Ok gives the tree back in the same way but does not emit Done.
    m_ClearObjects();
    QDialog::closeEvent(event);
}

} // namespace orvo::sarvel
