// The editors' command menu (its parts, keys and the events of a choice)
// and the enabling of the main window's GTL and Pirro key menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <functional>
#include <memory>

#include "app/shell/CSarvelBaseMenus.h"

using namespace orvo::shell;

namespace {

// The menu as lines: "Caption", "Caption (off)", "-" for a separator, and a
// submenu's items after "Title >" indented by two blanks.
void describe(const QMenu &menu, QStringList &out, const QString &indent = {})
{
    // Separators are tested first because they too are actions in the list. A submenu gets only
    // the " >" mark and its items, so its own enabled state doesn't show in the lines.
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            out << indent + QStringLiteral("-");
        else if (a->menu()) {
            out << indent + a->text() + QStringLiteral(" >");
            describe(*a->menu(), out, indent + QStringLiteral("  "));
        } else
            out << indent + a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
}

// The action at a path of captions ("RS232 Output/Com Port").
QAction *find(const QMenu &menu, const QString &path)
{
    // An empty path splits into one empty part, which could match the blank caption of a
    // separator. The menu runner below therefore handles an empty choice itself.
    const QStringList parts = path.split(QLatin1Char('/'));
    const QMenu *m = &menu;
    QAction *found = nullptr;
    for (const QString &p : parts) {
        found = nullptr;
        // The part before this one was a plain item with no submenu, so the rest of the path leads
        // nowhere.
        if (!m)
            return nullptr;
        // There is no break, so the last of several items with the same caption wins.
        for (QAction *a : m->actions())
            if (a->text() == p)
                found = a;
        if (!found)
            return nullptr;
        m = found->menu();
    }
    // A path that ends at a submenu title returns the title's own action, which lets a test
    // "choose" a title and expect no event.
    return found;
}

// Replaces the user at the command menu: a runner writes down what would be shown and answers with
// the prepared choice, and the signals are logged as text. A test sets flags and choice, calls
// ShowMenu, then compares layout and events.
class CommandMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runner is set on the class, not on one menu, and captures this fixture. TearDown
        // must take it out again, or a later test would call into a destroyed object.
        CMenuPopup::SetMenuRunner([this](QMenu &m, const QPoint &) -> QAction * {
            layout.clear();
            describe(m, layout);
            // A null action plays the part of a menu closed without a choice.
            return choice.isEmpty() ? nullptr : find(m, choice);
        });
        QObject::connect(&menus, &CSarvelBaseMenus::DeleteCmd,
                         [this](std::int32_t p) { events << QStringLiteral("delete %1").arg(p); });
        QObject::connect(&menus, &CSarvelBaseMenus::IRInZone, [this](std::int32_t z, std::int32_t p) {
            events << QStringLiteral("zone %1 at %2").arg(z).arg(p);
        });
        QObject::connect(&menus, &CSarvelBaseMenus::IRInSource, [this](std::int32_t s, std::int32_t p) {
            events << QStringLiteral("source %1 at %2").arg(s).arg(p);
        });
        // The log keeps the signal's order of port, router port, position: "rs232 0 7 at 7" is
        // port 0, router port 7, position 7.
        QObject::connect(&menus, &CSarvelBaseMenus::RS232Output,
                         [this](std::int32_t port, std::int32_t router, std::int32_t p) {
                             events << QStringLiteral("rs232 %1 %2 at %3").arg(port).arg(router).arg(p);
                         });
    }
    void TearDown() override { CMenuPopup::SetMenuRunner({}); }

    // Both ends are included, so zones(1, 8, ...) gives eight lines, Zone 1 to Zone 8.
    QStringList zones(int from, int to, const QString &indent)
    {
        QStringList z;
        for (int n = from; n <= to; ++n)
            z << indent + QStringLiteral("Zone %1").arg(n);
        return z;
    }

    CSarvelBaseMenus menus;
    // Lines of the last menu shown; the runner clears them first, so a second ShowMenu doesn't add
    // to the first.
    QStringList layout;
    QStringList events;
    // Caption path of the item to pick, with parts split by "/"; empty means the menu is
    // dismissed.
    QString choice;
};

} // namespace

TEST_F(CommandMenuTest, FourZoneEditorsOfferOnlyDelete)
{
    for (std::int32_t type : {1, 3}) {
        // The same object serves both rounds, and Clear also resets the position and the delete
        // flag, so the setters must come after it.
        menus.Clear();
        menus.SetCmdPos(4);
        menus.SetShowDelete(true);
        choice = QStringLiteral("&Delete");
        events.clear();
        menus.ShowMenu(type);
        // The whole list is compared, which also fixes that no separator stands between the RS232
        // item and Delete. Parts whose flags are unset stay in the menu, greyed.
        EXPECT_EQ(layout, (QStringList{"IR In Zone (off)", "-", "Source Output (off)", "-", "RS232 Output (off)",
                                       "&Delete"}));
        // The position given to SetCmdPos comes back as the signal's argument.
        EXPECT_EQ(events, QStringList{"delete 4"});
    }
}

TEST_F(CommandMenuTest, AmplifierCommandsChangeTheZone)
{
    menus.ShowMenu(6);
    EXPECT_EQ(layout.value(0), QStringLiteral("Change Zone (off)"));
    EXPECT_FALSE(layout.contains(QStringLiteral("&Delete")));
    menus.SetShowIRInZone(true);
    // The second call must build the menu from the current flags: the item that was greyed a
    // moment ago now opens a submenu.
    menus.ShowMenu(6);
    EXPECT_EQ(layout.value(0), QStringLiteral("Change Zone >"));
}

TEST_F(CommandMenuTest, ZoneCountAboveEightOffersSixteenZones)
{
    // Pairs of zone count and last zone offered. The list has two lengths, so 9 gives 16 zones and
    // not 9, and 0, the value after Clear, gives 8.
    const std::pair<std::int32_t, int> cases[] = {{8, 8}, {9, 16}, {16, 16}, {0, 8}};
    for (const auto &[count, last] : cases) {
        SCOPED_TRACE(count);
        menus.Clear();
        menus.SetShowIRInZone(true);
        menus.SetZoneCount(count);
        menus.ShowMenu(1);
        QStringList want{"IR In Zone >"};
        want << zones(1, last, QStringLiteral("  "));
        want << QStringLiteral("-") << QStringLiteral("Source Output (off)");
        EXPECT_EQ(layout.mid(0, want.size()), want);
        EXPECT_FALSE(layout.contains(QStringLiteral("  Zone %1").arg(last + 1)));
    }
}

TEST_F(CommandMenuTest, CurrentItemsOpenTheirParts)
{
    menus.SetShowIRInZone(true);
    menus.SetShowIRInSource(true);
    menus.SetShowCurrentZonemenu(true);
    menus.SetShowCurrentSourceMenu(true);
    menus.ShowMenu(1);
    // Current Zone is followed by a separator, while Current Source below stands directly above
    // Source 1. No zone count is set, so eight zones are expected.
    QStringList want{"IR In Zone >", "  Current Zone", "  -"};
    want << zones(1, 8, QStringLiteral("  "));
    want << QStringLiteral("-") << QStringLiteral("Source Output >") << QStringLiteral("  Current Source");
    for (int s = 1; s <= 8; ++s)
        want << QStringLiteral("  Source %1").arg(s);
    want << QStringLiteral("-") << QStringLiteral("RS232 Output (off)");
    EXPECT_EQ(layout, want);
}

TEST_F(CommandMenuTest, EachChoiceRaisesItsEvent)
{
    struct Case {
        std::int32_t type;
        bool router0, router1;
        const char *path;
        QStringList events;
    };
    // Zone and source numbers are sent as captioned, with 0 for the current one, but ports and
    // router ports count from 0: "Router Port 3" of the expanded port gives "rs232 1 2". A port
    // without a router sends router port 0, the same event as its Router Port 1.
    const Case cases[] = {
        {1, false, false, "IR In Zone/Current Zone", {"zone 0 at 7"}},
        {1, false, false, "IR In Zone/Zone 1", {"zone 1 at 7"}},
        {14, false, false, "IR In Zone/Zone 16", {"zone 16 at 7"}},
        {2, false, false, "Source Output/Current Source", {"source 0 at 7"}},
        {1, false, false, "Source Output/Source 8", {"source 8 at 7"}},
        {13, false, false, "RS232 Output/Com Port", {"rs232 0 0 at 7"}},
        {13, false, false, "RS232 Output/Expanded Port", {"rs232 1 0 at 7"}},
        {13, true, false, "RS232 Output/Com Port/Router Port 1", {"rs232 0 0 at 7"}},
        {13, true, false, "RS232 Output/Com Port/Router Port 8", {"rs232 0 7 at 7"}},
        {13, true, false, "RS232 Output/Expanded Port", {"rs232 1 0 at 7"}},
        {13, false, true, "RS232 Output/Expanded Port/Router Port 3", {"rs232 1 2 at 7"}},
        {13, true, true, "RS232 Output/Com Port", {}},     // a submenu title
        {1, false, false, "IR In Zone", {}},               // likewise
        {1, false, false, "", {}},                         // dismissed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        menus.Clear();
        menus.SetCmdPos(7);
        menus.SetShowDelete(true);
        menus.SetShowIRInZone(true);
        menus.SetShowIRInSource(true);
        menus.SetShowCurrentZonemenu(true);
        menus.SetShowCurrentSourceMenu(true);
        menus.SetZoneCount(16);
        // Clear leaves the router flags alone, so both are written in each round; otherwise a true
        // from an earlier row would carry over.
        menus.SetSystemPortUsesRouter(0, c.router0);
        menus.SetSystemPortUsesRouter(1, c.router1);
        choice = QLatin1String(c.path);
        events.clear();
        menus.ShowMenu(c.type);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(CommandMenuTest, RouterPortsAreSubmenusOfTheirPort)
{
    menus.SetSystemPortUsesRouter(0, true);
    menus.ShowMenu(13);
    const int at = static_cast<int>(layout.indexOf(QStringLiteral("RS232 Output >")));
    // indexOf gives -1 when the line is missing; stopping here keeps that value out of mid below.
    ASSERT_GE(at, 0);
    QStringList want{"RS232 Output >", "  Com Port >"};
    for (int r = 1; r <= 8; ++r)
        want << QStringLiteral("    Router Port %1").arg(r);
    want << QStringLiteral("  Expanded Port");
    // Comparing to the end of the layout also shows that nothing follows the RS232 part while the
    // delete flag is unset.
    EXPECT_EQ(layout.mid(at), want);
}

TEST_F(CommandMenuTest, ClearKeepsOnlyTheRouterFlags)
{
    menus.SetShowIRInZone(true);
    menus.SetShowIRInSource(true);
    menus.SetShowDelete(true);
    menus.SetShowLoadIcon(true);
    menus.SetCmdPos(3);
    menus.SetZoneCount(16);
    menus.SetShowPunchAll(true);
    menus.SetShowCurrentZonemenu(true);
    menus.SetShowCurrentSourceMenu(true);
    menus.SetSystemPortUsesRouter(0, true);
    menus.SetSystemPortUsesRouter(5, true); // any port but 0 is the expanded one
    menus.Clear();
    EXPECT_FALSE(menus.ShowIRInZone() || menus.ShowIRInSource() || menus.ShowDelete() || menus.ShowLoadIcon() ||
                 menus.ShowPunchAll() || menus.ShowCurrentZonemenu() || menus.ShowCurrentSourceMenu());
    EXPECT_EQ(menus.CmdPos(), 0);
    EXPECT_EQ(menus.ZoneCount(), 0);
    EXPECT_TRUE(menus.SystemPortUsesRouter(0));
    EXPECT_TRUE(menus.SystemPortUsesRouter(1));
}

TEST(RS232OutUserMsg, CaptionsOfThePorts)
{
    EXPECT_EQ(RS232OutUserMsg(false, 0), QStringLiteral("Com Port"));
    EXPECT_EQ(RS232OutUserMsg(false, 1), QStringLiteral("Expanded Port"));
    // Without the first argument set, only 0 and 1 have captions and 2 gives an empty text; with
    // it set, 1 and 7 share one caption.
    EXPECT_EQ(RS232OutUserMsg(false, 2), QString());
    EXPECT_EQ(RS232OutUserMsg(true, 0), QStringLiteral("Primary Unit"));
    EXPECT_EQ(RS232OutUserMsg(true, 1), QStringLiteral("Secondary Unit"));
    EXPECT_EQ(RS232OutUserMsg(true, 7), QStringLiteral("Secondary Unit"));
}

// ---- Key menus

namespace {

// Stands in for the zones: it gives fixed answers and logs each IsIDCmdEnabled query, so a test
// can check which key and kind were asked for.
struct Zones : ISarvelKeyZones {
    bool enabled = true;
    std::int32_t key = 11;
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
    bool IsIDCmdEnabled(std::int32_t k, std::int32_t kind) override
    {
        asked.push_back({k, kind});
        return enabled;
    }
    std::int32_t ActiveGTLKey() const override { return key; }
    std::int32_t ActivePirroKey() const override { return key; }
    std::int32_t ActiveZone() const override { return 2; }
    std::int32_t ActiveSource() const override { return 3; }
};

struct Clipboard : ISarvelKeyClipboard {
    bool copy = true, tier1 = false, tier2 = false, pirro = false;
    bool CanGTLKeyBeCopied(std::int32_t zone, std::int32_t source, std::int32_t) override
    {
        // Matches the zone 2 and source 3 that Zones reports, so swapped or wrong arguments make
        // the copy fail and show up in the item states.
        return copy && zone == 2 && source == 3;
    }
    bool CanPirroBeCopied(std::int32_t zone, std::int32_t) override { return copy && zone == 2; }
    bool HasTier1MacroCopy() const override { return tier1; }
    bool HasTier2MacroCopy() const override { return tier2; }
    bool HasPirroMacroCopy() const override { return pirro; }
};

// Owns the two key menus, filled by the real Fill functions, and notes the object name of a menu
// instead of opening it.
struct Host : IKeyMenuHost {
    QMenu gtl, pirro;
    QStringList shown;
    Host()
    {
        CSarvelBaseMenus::FillGTLMenu(gtl);
        CSarvelBaseMenus::FillPirroMenu(pirro);
    }
    QMenu *mnuLunetGTL() override { return &gtl; }
    QMenu *mnuLunetPirro() override { return &pirro; }
    void PopupMenu(QMenu &menu) override { shown << menu.objectName(); }
    // "1" enabled, "0" greyed, per item.
    static QString states(const QMenu &m)
    {
        QString s;
        for (QAction *a : m.actions())
            s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

class KeyMenuTest : public ::testing::Test {
protected:
    // The host pointer is shared by the whole class, so TearDown clears it before the host member
    // is destroyed.
    void SetUp() override { CSarvelBaseMenus::SetKeyMenuHost(&host); }
    void TearDown() override { CSarvelBaseMenus::SetKeyMenuHost(nullptr); }
    Host host;
    Zones zones;
    Clipboard clip;
    CSarvelBaseMenus menus;
};

} // namespace

TEST_F(KeyMenuTest, MenusCarryTheMainWindowsItems)
{
    // The size is asserted first because the indexes below would be out of range in a shorter
    // list.
    ASSERT_EQ(host.gtl.actions().size(), 8);
    EXPECT_EQ(host.gtl.actions()[7]->text(), QStringLiteral("Load Icon"));
    EXPECT_EQ(host.gtl.actions()[3]->objectName(), QStringLiteral("mnuGTLItems_3"));
    ASSERT_EQ(host.pirro.actions().size(), 7);
    EXPECT_EQ(host.pirro.actions()[3]->text(), QStringLiteral("Punch (System Level)"));
    EXPECT_EQ(host.pirro.actions()[6]->objectName(), QStringLiteral("mnuPirroItems_6"));
}

// Items 0 to 7: Delete Key, Delete Bank, Delete All, Punch, Punch All, Copy,
// Paste, Load Icon.
TEST_F(KeyMenuTest, GTLMenuEnabling)
{
    struct Case {
        std::int32_t key;
        bool copy, tier1, tier2, pirro, loadIcon, punchAll;
        const char *states;
    };
    // In the second row, "11011101" means that all but Delete All (item 2) and Paste (item 6) are
    // on. With copy false, Delete Key, Punch and Copy go off together, while Paste depends on the
    // three macro flags.
    const Case cases[] = {
        {11, true, false, false, false, false, false, "10010100"},
        {43, true, false, false, false, true, true, "11011101"},
        {5, true, false, false, false, false, true, "10001100"},   // source keys: no punch
        {37, true, true, false, false, false, false, "10000110"},
        {3, true, false, false, false, false, false, "10000100"},
        {42, true, false, false, false, false, false, "10000100"},
        {11, false, false, true, false, false, false, "00100010"},
        {11, false, false, false, true, false, false, "00100010"}, // a Pirro copy pastes too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        for (QAction *a : host.gtl.actions())
            a->setEnabled(false);
        // Item 2 is preset from the expected string, so the comparison passes only if ShowGTLMenu
        // leaves it as it was. The other items start greyed, so each other "1" must be switched on
        // by the call.
        host.gtl.actions()[2]->setEnabled(c.states[2] == '1');
        zones.key = c.key;
        clip.copy = c.copy;
        clip.tier1 = c.tier1;
        clip.tier2 = c.tier2;
        clip.pirro = c.pirro;
        menus.Clear();
        menus.SetShowLoadIcon(c.loadIcon);
        menus.SetShowPunchAll(c.punchAll);
        host.shown.clear();
        menus.ShowGTLMenu(zones, clip);
        EXPECT_EQ(Host::states(host.gtl), QLatin1String(c.states));
        EXPECT_EQ(host.shown, QStringList{"mnuLunetGTL"});
        // The log grows over the rows, so the last entry belongs to this one; the GTL menu asks
        // with kind 2.
        EXPECT_EQ(zones.asked.back(), (std::pair<std::int32_t, std::int32_t>{c.key, 2}));
    }
}

// Items 0 to 6: Delete Key, Delete Bank, Delete All, Punch, Punch All, Copy,
// Paste; items 1 and 2 keep their state.
TEST_F(KeyMenuTest, PirroMenuEnabling)
{
    struct Case {
        bool copy, tier1, pirro, keptOn;
        const char *states;
    };
    // Row two starts with all items on, and "0110100" shows 0, 3, 5 and 6 switched off. Punch All
    // (item 4) is on in all three rows, even from a greyed start and without SetShowPunchAll.
    const Case cases[] = {
        {true, false, false, false, "1001110"},
        {false, true, false, true, "0110100"}, // a tier copy does not paste here
        {false, false, true, false, "0000101"},
    };
    for (const Case &c : cases) {
        for (QAction *a : host.pirro.actions())
            a->setEnabled(c.keptOn);
        clip.copy = c.copy;
        clip.tier1 = c.tier1;
        clip.pirro = c.pirro;
        host.shown.clear();
        menus.ShowPirroMenu(zones, clip);
        EXPECT_EQ(Host::states(host.pirro), QLatin1String(c.states));
        EXPECT_EQ(host.shown, QStringList{"mnuLunetPirro"});
        EXPECT_EQ(zones.asked.back().second, 1);
    }
}

TEST_F(KeyMenuTest, AKeyWithoutCommandsOpensNoMenu)
{
    zones.enabled = false;
    // All items start enabled, so a call that greyed one before giving up would show in the
    // states.
    for (QAction *a : host.gtl.actions())
        a->setEnabled(true);
    menus.ShowGTLMenu(zones, clip);
    menus.ShowPirroMenu(zones, clip);
    EXPECT_TRUE(host.shown.isEmpty());
    EXPECT_EQ(Host::states(host.gtl), QStringLiteral("11111111"));
}

TEST_F(KeyMenuTest, WithoutTheMainWindowsMenusNothingIsShown)
{
    // Undoes SetUp's registration. The host object itself still exists, so its list can show that
    // neither menu reached it, though zones would allow the commands.
    CSarvelBaseMenus::SetKeyMenuHost(nullptr);
    menus.ShowGTLMenu(zones, clip);
    menus.ShowPirroMenu(zones, clip);
    EXPECT_TRUE(host.shown.isEmpty());
}
