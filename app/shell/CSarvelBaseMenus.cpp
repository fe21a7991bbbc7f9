/*
 * Builds and shows three popup menus for the eight-zone editor and turns choices in the command
 * menu into signals. The command menu is rebuilt by ShowMenu from the m_Show options, and
 * onMnuClick maps the chosen key back to a zone, source, port or delete signal. The two key menus
 * belong to the main window: the Fill methods create their entries once, and ShowGTLMenu and
 * ShowPirroMenu set the enabled states before the host pops them up. SetKeyMenuHost must have been
 * called before a key menu can appear.
 */
#include "app/shell/CSarvelBaseMenus.h"

#include <QAction>
#include <QMenu>

#include "app/foundation/ErrorTrap.h"
#include "app/shell/COrvoEnvironment.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "OrvoTovrin.CSarvelBaseMenus";
constexpr std::int32_t kPlain = 0;
constexpr std::int32_t kGreyed = 3;
constexpr std::int32_t kSeparator = 2050;
constexpr std::int32_t kOpensSubMenu = CMenuItem::kSubMenu;
constexpr std::int32_t kEndsSubMenu = CMenuItem::kEndSubMenu;
// For this command type the zone submenu is titled Change Zone instead of IR In Zone.
constexpr std::int32_t kAmplifierType = 6;
constexpr std::int32_t kRs232Type = 13;

// GTL key menu items.
enum GTLItem { GtlDeleteKey = 0, GtlDeleteBank = 1, GtlPunch = 3, GtlPunchAll = 4, GtlCopy = 5, GtlPaste = 6,
               GtlLoadIcon = 7 };
// Pirro key menu items.
enum PirroItem { PirroDeleteKey = 0, PirroPunch = 3, PirroPunchAll = 4, PirroCopy = 5, PirroPaste = 6 };

// Returns a reference to the static pointer, so SetKeyMenuHost writes the same variable that
// host() reads. The one host serves every instance of the class.
IKeyMenuHost *&keyMenuHost()
{
    static IKeyMenuHost *host = nullptr;
    return host;
}

// Raises instead of returning null, so callers run it inside a trapped step.
IKeyMenuHost &host()
{
    if (!keyMenuHost())
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No main window holds the key menus."));
    return *keyMenuHost();
}

QMenu &menuOf(QMenu *menu)
{
    if (!menu)
        orvo::raise(orvo::err::ObjectNotSet);
    return *menu;
}

// Entry i is named after the menu and its position: entry 3 of mnuGTLItems becomes mnuGTLItems_3.
// enableItem finds entries by that name, so the caption order must agree with the item enums.
void fill(QMenu &menu, const QStringList &captions, const QString &name)
{
    for (int i = 0; i < captions.size(); ++i) {
        QAction *a = menu.addAction(captions[i]);
        a->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        a->setData(i);
    }
}

// Raises when no entry has the name, which in ShowGTLMenu cancels the popup and in ShowPirroMenu
// skips that one state.
void enableItem(QMenu &menu, const char *name, int index, bool on)
{
    const QString wanted = QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
    for (QAction *a : menu.actions()) {
        if (a->objectName() == wanted) {
            a->setEnabled(on);
            return;
        }
    }
    orvo::raise(orvo::err::ControlArrayElementMissing);
}

// A step of a menu that goes on after a failure (logged).
template <class F>
void step(const char *procedure, F &&body)
{
    orvo::trapped(kModule, procedure, std::forward<F>(body));
}

// Two blocks of eight keys, 32 apart, both ends included: 10 and 35 are source keys, 11 and 34 are
// not.
bool isSourceKey(std::int32_t key) { return (key >= 3 && key <= 10) || (key >= 35 && key <= 42); }

} // namespace

// In an expanded system any port other than 0 is the secondary unit. Otherwise only ports 0 and 1
// have a name, and port 2 gives an empty text.
QString RS232OutUserMsg(bool expandedSystem, std::int32_t port)
{
    if (expandedSystem)
        return port == 0 ? QStringLiteral("Primary Unit") : QStringLiteral("Secondary Unit");
    if (port == 0)
        return QStringLiteral("Com Port");
    if (port == 1)
        return QStringLiteral("Expanded Port");
    return {};
}

const QStringList &CSarvelBaseMenus::GTLMenuCaptions()
{
    static const QStringList c{"Delete Key", "Delete Bank (Zone Level)", "Delete All (System Level)",
                               "Punch (Zone Level)", "Punch All (System Level)", "Copy", "Paste", "Load Icon"};
    return c;
}

const QStringList &CSarvelBaseMenus::PirroMenuCaptions()
{
    static const QStringList c{"Delete Key", "Delete Bank (Zone Level)", "Delete All (System Level)",
                               "Punch (System Level)", "Punch All (System Level)", "Copy", "Paste"};
    return c;
}

// Expects an empty menu: filling it again would append a second set of entries with the same
// names.
void CSarvelBaseMenus::FillGTLMenu(QMenu &menu)
{
    menu.setObjectName(QStringLiteral("mnuLunetGTL"));
    fill(menu, GTLMenuCaptions(), QStringLiteral("mnuGTLItems"));
}

void CSarvelBaseMenus::FillPirroMenu(QMenu &menu)
{
    menu.setObjectName(QStringLiteral("mnuLunetPirro"));
    fill(menu, PirroMenuCaptions(), QStringLiteral("mnuPirroItems"));
}

// Keeps the bare pointer without owning it, so the host must reset it with nullptr before it is
// destroyed.
void CSarvelBaseMenus::SetKeyMenuHost(IKeyMenuHost *h) { keyMenuHost() = h; }

// The popup is a child of this object and goes with it. The environment is not owned and may be
// null, which expandedSystem takes as not expanded.
CSarvelBaseMenus::CSarvelBaseMenus(const COrvoEnvironment *environment, QObject *parent)
    : QObject(parent), m_Menu(new CMenuPopup(this)), m_Environment(environment)
{
    connect(m_Menu, &CMenuPopup::MnuClick, this, &CSarvelBaseMenus::onMnuClick);
}

CSarvelBaseMenus::~CSarvelBaseMenus() = default;

bool CSarvelBaseMenus::expandedSystem() const { return m_Environment && m_Environment->ExpandedSystem(); }

// Resets the options and the command position, not the entries of the popup, which ShowMenu clears
// itself. Options wanted for the next menu must be set after this call.
void CSarvelBaseMenus::Clear()
{
    m_ShowIRInZone = false;
    m_ShowIRInSource = false;
    m_ShowDelete = false;
    m_ShowLoadIcon = false;
    m_CmdPos = 0;
    m_ZoneCount = 0;
    m_ShowPunchAll = false;
    m_ShowCurrentZonemenu = false;
    m_ShowCurrentSourceMenu = false;
}

// ---- The command menu

void CSarvelBaseMenus::add(const QString &caption, std::int32_t flags, std::int32_t key)
{
    auto item = std::make_shared<CMenuItem>();
    item->SetCaption(caption);
    item->SetFlags(flags);
    item->SetKey(key);
    // The command position travels with the entry as text, so onMnuClick reports the position the
    // menu was built for even if m_CmdPos changes later.
    item->SetTag(QString::number(m_CmdPos));
    m_Menu->Add(item);
}

void CSarvelBaseMenus::addZonePart(std::int32_t cmdType)
{
    const QString title = cmdType == kAmplifierType ? QStringLiteral("Change Zone") : QStringLiteral("IR In Zone");
    if (!m_ShowIRInZone) {
        add(title, kGreyed);
        return;
    }
    add(title, kOpensSubMenu);
    if (m_ShowCurrentZonemenu) {
        add(QStringLiteral("Current Zone"), kPlain, KeyCurrentZone);
        add(QString(), kSeparator);
    }
    // The list has 8 or 16 zones, nothing between: a count of 0 or 8 gives 8, a count of 9 gives
    // 16.
    const std::int32_t last = m_ZoneCount > 8 ? 16 : 8;
    for (std::int32_t z = 1; z <= last; ++z)
        add(QStringLiteral("Zone %1").arg(z), kPlain, KeyZone1 + z - 1);
    // Entries form one flat list, so this end mark is what puts the following entries back on the
    // outer level.
    add(QString(), kEndsSubMenu);
}

void CSarvelBaseMenus::addSourcePart()
{
    if (!m_ShowIRInSource) {
        add(QStringLiteral("Source Output"), kGreyed);
        return;
    }
    add(QStringLiteral("Source Output"), kOpensSubMenu);
    if (m_ShowCurrentSourceMenu)
        add(QStringLiteral("Current Source"), kPlain, KeyCurrentSource);
    // Source 1 gets KeySource1 and Source 8 gets KeySource1 + 7, the same range onMnuClick tests.
    for (std::int32_t s = 1; s <= 8; ++s)
        add(QStringLiteral("Source %1").arg(s), kPlain, KeySource1 + s - 1);
    add(QString(), kEndsSubMenu);
}

// A port without a router is a plain entry that carries the port's key. With a router it opens a
// submenu whose eight entries take consecutive keys from firstRouterKey, so Router Port 3 has
// firstRouterKey + 2.
void CSarvelBaseMenus::addPort(std::int32_t port, std::int32_t key, std::int32_t firstRouterKey)
{
    const QString caption = RS232OutUserMsg(expandedSystem(), port);
    if (!SystemPortUsesRouter(port)) {
        add(caption, kPlain, key);
        return;
    }
    add(caption, kOpensSubMenu, key);
    for (std::int32_t r = 0; r < 8; ++r)
        add(QStringLiteral("Router Port %1").arg(r + 1), kPlain, firstRouterKey + r);
    add(QString(), kEndsSubMenu);
}

void CSarvelBaseMenus::addRS232Part(std::int32_t cmdType)
{
    if (cmdType != kRs232Type) {
        add(QStringLiteral("RS232 Output"), kGreyed);
        return;
    }
    add(QStringLiteral("RS232 Output"), kOpensSubMenu);
    addPort(0, KeyPort0, KeyPort0Router1);
    addPort(1, KeyPort1, KeyPort1Router1);
    add(QString(), kEndsSubMenu);
}

// Every part runs as its own trapped step, so a failure in the source part, for instance, still
// leaves the RS232 part and the popup. Clearing comes first, as the entries of the previous menu
// would otherwise remain.
void CSarvelBaseMenus::ShowMenu(std::int32_t cmdType)
{
    const char *procedure = "OrvoTovrin.CSarvelBaseMenus.ShowMenu";
    step(procedure, [&] { m_Menu->Clear(); });
    step(procedure, [&] { addZonePart(cmdType); });
    step(procedure, [&] { add(QString(), kSeparator); });
    step(procedure, [&] { addSourcePart(); });
    step(procedure, [&] { add(QString(), kSeparator); });
    step(procedure, [&] { addRS232Part(cmdType); });
    step(procedure, [&] {
        if (m_ShowDelete)
            add(QStringLiteral("&Delete"), kPlain, KeyDelete);
    });
    step(procedure, [&] { m_Menu->PopupMenu(); });
}

void CSarvelBaseMenus::onMnuClick(const CMenuItemPtr &item)
{
    step("OrvoTovrin.CSarvelBaseMenus.m_Menu_MnuClick", [&] {
        const std::int32_t key = item->Key();
        const std::int32_t pos = item->Tag().toInt();
        // Zone and source numbers are distances from the Current key, where 0 means the current
        // one; Zone 1 arrives as 1 only if KeyZone1 directly follows KeyCurrentZone, and likewise
        // for sources. Router numbers count from 0, so Router Port 3 sends 2, while a plain port
        // entry also sends 0. A key outside these ranges emits nothing.
        if (key == KeyDelete)
            emit DeleteCmd(pos);
        else if (key == KeyCurrentSource)
            emit IRInSource(0, pos);
        else if (key >= KeySource1 && key <= KeySource1 + 7)
            emit IRInSource(key - KeyCurrentSource, pos);
        else if (key == KeyCurrentZone)
            emit IRInZone(0, pos);
        else if (key >= KeyZone1 && key <= KeyZone1 + 15)
            emit IRInZone(key - KeyCurrentZone, pos);
        else if (key == KeyPort0)
            emit RS232Output(0, 0, pos);
        else if (key >= KeyPort0Router1 && key <= KeyPort0Router1 + 7)
            emit RS232Output(0, key - KeyPort0Router1, pos);
        else if (key == KeyPort1)
            emit RS232Output(1, 0, pos);
        else if (key >= KeyPort1Router1 && key <= KeyPort1Router1 + 7)
            emit RS232Output(1, key - KeyPort1Router1, pos);
    });
}

// ---- The key menus

void CSarvelBaseMenus::ShowGTLMenu(ISarvelKeyZones &zones, ISarvelKeyClipboard &clipboard)
{
    // Stops at the first failure and shows nothing.
    step("OrvoTovrin.CSarvelBaseMenus.ShowGTLMenu", [&] {
        const std::int32_t key = zones.ActiveGTLKey();
        if (!zones.IsIDCmdEnabled(key, 2))
            return;
        const bool canCopy = clipboard.CanGTLKeyBeCopied(zones.ActiveZone(), zones.ActiveSource(), key);
        // One filled clipboard of the three is enough to offer Paste; the Pirro menu accepts its
        // own kind alone.
        const bool canPaste =
            clipboard.HasTier1MacroCopy() || clipboard.HasTier2MacroCopy() || clipboard.HasPirroMacroCopy();
        // Source keys can be copied but not punched: with canCopy true, key 36 gives false and key
        // 12 gives true.
        const bool canPunch = isSourceKey(key) ? false : canCopy;
        IKeyMenuHost &h = host();
        QMenu &menu = menuOf(h.mnuLunetGTL());
        const char *name = "mnuGTLItems";
        // The menu object lives on between popups and keeps its old states, so they are set again
        // before each showing. Load Icon and Delete Bank share one option.
        enableItem(menu, name, GtlLoadIcon, m_ShowLoadIcon);
        enableItem(menu, name, GtlDeleteBank, m_ShowLoadIcon);
        enableItem(menu, name, GtlPunch, canPunch);
        enableItem(menu, name, GtlCopy, canCopy);
        enableItem(menu, name, GtlPaste, canPaste);
        enableItem(menu, name, GtlDeleteKey, canCopy);
        enableItem(menu, name, GtlPunchAll, m_ShowPunchAll);
        h.PopupMenu(menu);
    });
}

void CSarvelBaseMenus::ShowPirroMenu(ISarvelKeyZones &zones, ISarvelKeyClipboard &clipboard)
{
    // A failing step is skipped; the rest runs.
    const char *procedure = "OrvoTovrin.CSarvelBaseMenus.ShowPirroMenu";
    // The fallback false makes a failed check count as a refusal, so no menu appears.
    const bool takesCommands = orvo::trapped(kModule, procedure, false,
                                             [&] { return zones.IsIDCmdEnabled(zones.ActivePirroKey(), 1); });
    if (!takesCommands)
        return;
    const bool canCopy = orvo::trapped(kModule, procedure, false, [&] {
        return clipboard.CanPirroBeCopied(zones.ActiveZone(), zones.ActivePirroKey());
    });
    const bool canPaste = orvo::trapped(kModule, procedure, false, [&] { return clipboard.HasPirroMacroCopy(); });
    const char *name = "mnuPirroItems";
    const std::pair<int, bool> states[] = {
        {PirroCopy, canCopy}, {PirroPaste, canPaste}, {PirroPunch, canCopy}, {PirroDeleteKey, canCopy},
        {PirroPunchAll, true}};
    // Host and menu are looked up inside the step, so a missing one is trapped there and not
    // thrown out of the loop.
    for (const auto &[index, on] : states)
        step(procedure, [&] { enableItem(menuOf(host().mnuLunetPirro()), name, index, on); });
    step(procedure, [&] {
        IKeyMenuHost &h = host();
        h.PopupMenu(menuOf(h.mnuLunetPirro()));
    });
}

} // namespace orvo::shell
