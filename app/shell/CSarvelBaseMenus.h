#pragma once
// The context menus of the editor windows: the command menu of one command
// of the current macro (where its IR or RS232 string goes, and its
// deletion), built anew on every ShowMenu with the choice coming back as one
// of four signals; and the main window's GTL and Pirro key menus, whose items
// this class enables or greys for the active key before it pops them up.
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "app/foundation/CMenuPopup.h"

class QAction;
class QMenu;

namespace orvo::shell {

class COrvoEnvironment;

// What the key menus ask of the eight-zone editing state (the zone
// interface).
class ISarvelKeyZones {
public:
    virtual ~ISarvelKeyZones() = default;
    // kind 2 a GTL key, 1 a Pirro key: whether the key takes commands.
    virtual bool IsIDCmdEnabled(std::int32_t key, std::int32_t kind) = 0;
    virtual std::int32_t ActiveGTLKey() const = 0;
    virtual std::int32_t ActivePirroKey() const = 0;
    virtual std::int32_t ActiveZone() const = 0;
    virtual std::int32_t ActiveSource() const = 0;
};

// What the key menus ask of the eight-zone clipboard.
class ISarvelKeyClipboard {
public:
    virtual ~ISarvelKeyClipboard() = default;
    virtual bool CanGTLKeyBeCopied(std::int32_t zone, std::int32_t source, std::int32_t key) = 0;
    virtual bool CanPirroBeCopied(std::int32_t zone, std::int32_t key) = 0;
    virtual bool HasTier1MacroCopy() const = 0;
    virtual bool HasTier2MacroCopy() const = 0;
    virtual bool HasPirroMacroCopy() const = 0;
};

// The main window's two hidden key menus (items "mnuGTLItems_0" to 7 and
// "mnuPirroItems_0" to 6) and its popup.
class IKeyMenuHost {
public:
    virtual ~IKeyMenuHost() = default;
    virtual QMenu *mnuLunetGTL() = 0;
    virtual QMenu *mnuLunetPirro() = 0;
    // Shows the menu at the mouse pointer; a choice goes to its handler.
    virtual void PopupMenu(QMenu &menu) = 0;
};

// The caption of an RS232 output port.
QString RS232OutUserMsg(bool expandedSystem, std::int32_t port);

class CSarvelBaseMenus : public QObject {
    Q_OBJECT
public:
    // Keys of the command menu's items.
    enum Key : std::int32_t {
        KeyDelete = 2,
        KeyCurrentSource = 3,
        KeySource1 = 4,       // to 11
        KeyCurrentZone = 12,
        KeyZone1 = 13,        // to 28
        KeyPort0 = 29,
        KeyPort0Router1 = 30, // to 37
        KeyPort1 = 38,
        KeyPort1Router1 = 39, // to 46
    };

    static const QStringList &GTLMenuCaptions();
    static const QStringList &PirroMenuCaptions();
    // Fills a menu with the key menu's items, named as the main window names
    // them.
    static void FillGTLMenu(QMenu &menu);
    static void FillPirroMenu(QMenu &menu);
    // The main window whose key menus are shown; none: nothing is shown.
    static void SetKeyMenuHost(IKeyMenuHost *host);

    // The environment tells whether the port captions name the units.
    explicit CSarvelBaseMenus(const COrvoEnvironment *environment = nullptr, QObject *parent = nullptr);
    ~CSarvelBaseMenus() override;

    bool SystemPortUsesRouter(std::int32_t port) const { return m_Router[port == 0 ? 0 : 1]; }
    void SetSystemPortUsesRouter(std::int32_t port, bool on) { m_Router[port == 0 ? 0 : 1] = on; }
    bool ShowCurrentSourceMenu() const { return m_ShowCurrentSourceMenu; }
    void SetShowCurrentSourceMenu(bool on) { m_ShowCurrentSourceMenu = on; }
    bool ShowCurrentZonemenu() const { return m_ShowCurrentZonemenu; }
    void SetShowCurrentZonemenu(bool on) { m_ShowCurrentZonemenu = on; }
    bool ShowPunchAll() const { return m_ShowPunchAll; }
    void SetShowPunchAll(bool on) { m_ShowPunchAll = on; }
    void ShowPirroMenu(ISarvelKeyZones &zones, ISarvelKeyClipboard &clipboard);
    void ShowGTLMenu(ISarvelKeyZones &zones, ISarvelKeyClipboard &clipboard);
    std::int32_t ZoneCount() const { return m_ZoneCount; }
    void SetZoneCount(std::int32_t count) { m_ZoneCount = count; }
    std::int32_t CmdPos() const { return m_CmdPos; }
    void SetCmdPos(std::int32_t position) { m_CmdPos = position; }
    // Resets everything but the router flags.
    void Clear();
    // Builds the command menu for a command of that type and pops it up;
    // the choice is signalled before it returns.
    void ShowMenu(std::int32_t cmdType);
    bool ShowLoadIcon() const { return m_ShowLoadIcon; }
    void SetShowLoadIcon(bool on) { m_ShowLoadIcon = on; }
    bool ShowDelete() const { return m_ShowDelete; }
    void SetShowDelete(bool on) { m_ShowDelete = on; }
    bool ShowIRInSource() const { return m_ShowIRInSource; }
    void SetShowIRInSource(bool on) { m_ShowIRInSource = on; }
    bool ShowIRInZone() const { return m_ShowIRInZone; }
    void SetShowIRInZone(bool on) { m_ShowIRInZone = on; }

    // The command menu as the last ShowMenu built it.
    const CMenuPopup &Menu() const { return *m_Menu; }

signals:
    void DeleteCmd(std::int32_t cmdPos);
    // 0: the current zone or source.
    void IRInZone(std::int32_t zoneNumber, std::int32_t cmdPos);
    void IRInSource(std::int32_t sourceNumber, std::int32_t cmdPos);
    // eSystemPort 0 the com port, 1 the expanded port; routerPort 0 to 7.
    void RS232Output(std::int32_t eSystemPort, std::int32_t routerPort, std::int32_t cmdPos);

private:
    void add(const QString &caption, std::int32_t flags, std::int32_t key = 0);
    void addZonePart(std::int32_t cmdType);
    void addSourcePart();
    void addRS232Part(std::int32_t cmdType);
    void addPort(std::int32_t port, std::int32_t key, std::int32_t firstRouterKey);
    void onMnuClick(const CMenuItemPtr &item);
    bool expandedSystem() const;

    bool m_ShowIRInZone = false;
    bool m_ShowIRInSource = false;
    bool m_ShowDelete = false;
    bool m_ShowLoadIcon = false;
    std::int32_t m_CmdPos = 0;
    std::int32_t m_ZoneCount = 0;
    bool m_ShowPunchAll = false;
    bool m_ShowCurrentZonemenu = false;
    bool m_ShowCurrentSourceMenu = false;
    std::array<bool, 2> m_Router{false, false};
    CMenuPopup *m_Menu;
    const COrvoEnvironment *m_Environment;
};

} // namespace orvo::shell
