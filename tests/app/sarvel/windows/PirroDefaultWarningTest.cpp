// The warning window of the reserved set-page-volume Pirro key, driven as
// the advanced editor drives it, and the main window's Pirro key menu as the
// zone interface and the clipboard answer it.
#include "tests/app/sarvel/model/SarvelFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>

#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FPirroDefaultWarning.h"
#include "app/sarvel/model/SarvelKeys.h"
#include "app/sarvel/controls/kvPirroKeypad.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelClipboard;
using orvo::sarvel::CSarvelZoneInterface;
using orvo::sarvel::FPirroDefaultWarning;
using orvo::sarvel::IPirroDefaultHost;
using orvo::sarvel::kvPirroKeypad;

// The main window's Pirro key menu, remembering what each popup offered.
class MenuHost : public orvo::shell::IKeyMenuHost {
public:
    // The actions are named mnuPirroItems_0 to mnuPirroItems_6 in the order of the texts, so
    // Delete Key is item 0 and Paste is item 6. A new text must keep its place in this order, and
    // the loop's 7 must follow the list.
    MenuHost()
    {
        const char *texts[] = {"Delete Key", "Delete Bank (Zone Level)", "Delete All (System Level)",
                               "Punch (System Level)", "Punch All (System Level)", "Copy", "Paste"};
        for (int i = 0; i < 7; ++i)
            pirro.addAction(QString::fromLatin1(texts[i]))->setObjectName(QStringLiteral("mnuPirroItems_%1").arg(i));
    }
    QMenu *mnuLunetGTL() override { return &gtl; }
    QMenu *mnuLunetPirro() override { return &pirro; }
    // Instead of opening a menu, which would wait for a user, this notes what is on offer at the
    // moment of the call. Later changes to the actions leave the noted lists as they were.
    void PopupMenu(QMenu &menu) override { popups.push_back(offered(menu)); }
    static QStringList offered(QMenu &menu)
    {
        QStringList out;
        // A hidden item and a greyed one both count as not offered.
        for (QAction *a : menu.actions())
            if (a->isVisible() && a->isEnabled())
                out << a->text();
        return out;
    }
    QMenu gtl, pirro;
    std::vector<QStringList> popups;
};

// The advanced editor's part: the key becomes active and its macro shows
// in the tree its controller is hooked on.
class EditorHost : public IPirroDefaultHost {
public:
    EditorHost(CSarvelZoneInterface &zones, orvo::shell::CTreeView &tree) : zones(zones), tree(tree) {}
    // The key is made active first, because PirroMacroObj is asked for without a key and has to
    // answer for the new one. The tree then gets that macro before it is told to draw.
    void kvPirroKeypad_KeySelected(std::int32_t key) override
    {
        zones.SetActivePirroKey(key);
        tree.SetCurrentMacro(zones.PirroMacroObj());
        tree.DisplayMacro();
    }
    CSarvelZoneInterface &zones;
    orvo::shell::CTreeView &tree;
};

// Sends the release alone, without a press before it. The right button is named as the cause and
// no button as still held, which is how Qt reports the end of a single-button click.
void rightClick(kvPirroKeypad &pad, std::int32_t key)
{
    QPushButton *b = pad.btnPirro(key);
    const QPointF at(5, 5);
    QMouseEvent e(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &e);
}

class PirroDefaultWarning : public SarvelTest {
protected:
    void SetUp() override
    {
        SarvelTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this test the
        // lines below would run on a project that was never set up.
        if (HasFatalFailure())
            return;
        editor.screen = orvo::shell::ScreenPirroKeypad;
        // Zone 3's reserved key holds two more commands.
        auto m = NewMacroRow();
        // Position 0 appends: the two commands later come out as IR A, IR B, not reversed. With
        // the key's own default command the macro then holds three.
        m->AddCommand(irCommand(QStringLiteral("IR A"), 70), 0);
        m->AddCommand(irCommand(QStringLiteral("IR B"), 71), 0);
        zone(3)->CreatePirro(42)->SetMacro(m);
        zones = std::make_unique<CSarvelZoneInterface>();
        clip = std::make_unique<CSarvelClipboard>();
        clip->Initialize();
        tree.SetCurrentBase(&editor);
        // The tree is hooked on the editor's widget before the warning starts, so that the first
        // test can see the hook move to the window and come back on OK.
        tree.HookTreeView(&editorTree);
        host = std::make_unique<EditorHost>(*zones, tree);
        warning = std::make_unique<FPirroDefaultWarning>(&menus);
    }
    void TearDown() override
    {
        // The window was handed plain pointers to the zone interface, the clipboard, the tree and
        // the host, so it goes before them; the host goes before the zones it refers to.
        warning.reset();
        host.reset();
        clip.reset();
        zones.reset();
        SarvelTest::TearDown();
    }
    // Lets the window's timer tick until the condition holds (or 2 s pass).
    template <typename F>
    bool waitFor(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is asked once more after the loop, so a change made by the last round of
        // events still counts although the time is up.
        return done();
    }
    // The active zone is set before Initialize, because the window selects key 42 while it
    // initializes and the host then looks up that key's macro through the zone interface.
    void start(std::int32_t z)
    {
        zones->SetActiveZone(z);
        warning->Initialize(zones.get(), clip.get(), &tree, host.get(), z);
    }

    MenuHost menus;
    QTreeWidget editorTree;
    orvo::shell::CTreeView tree;
    std::unique_ptr<CSarvelZoneInterface> zones;
    std::unique_ptr<CSarvelClipboard> clip;
    std::unique_ptr<EditorHost> host;
    std::unique_ptr<FPirroDefaultWarning> warning;
};

TEST_F(PirroDefaultWarning, OkWaitsUntilTheReservedKeyHoldsItsDefaultAlone)
{
    ASSERT_TRUE(zones->DoesPirroDefaultNeedsClear());
    ASSERT_TRUE(zones->ClearDefPirroSetPageVol(3));
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Warning"));
    start(3);
    EXPECT_EQ(warning->windowTitle(), QStringLiteral("Warning (Zone 3)"));
    EXPECT_EQ(tree.HookedTreeView(), warning->TVMacCmdList());
    ASSERT_EQ(warning->TVMacCmdList()->topLevelItemCount(), 1);
    EXPECT_EQ(warning->TVMacCmdList()->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(warning->PirroKeypad()->SelectedKey(), 42);
    EXPECT_EQ(zones->ActivePirroKey(), 42);
    EXPECT_FALSE(warning->btnOk()->isEnabled());
    EXPECT_TRUE(warning->lblOk()->isHidden());
    EXPECT_TRUE(warning->tmrMacroCheck()->isActive());
    EXPECT_EQ(warning->tmrMacroCheck()->interval(), 250);
    // A few ticks later nothing has changed.
    QElapsedTimer t;
    t.start();
    // 300 ms is longer than the timer's 250 ms interval, so at least one check falls due while key
    // 42 still holds all three commands.
    while (t.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(warning->btnOk()->isEnabled());
    EXPECT_TRUE(warning->tmrMacroCheck()->isActive());

    // The user moves the commands to key 50 and deletes them from key 42.
    clip->PlacePirro(3, 42);
    // The paste alone does not free the OK button; key 42 must be emptied of its extra commands as
    // well. Key 50 ends up with IR A and IR B only, so the default command is not carried along.
    clip->PastePirro(3, 50);
    clip->DeletePirro(3, 42);
    EXPECT_TRUE(waitFor([&] { return warning->btnOk()->isEnabled(); }));
    EXPECT_FALSE(warning->lblOk()->isHidden());
    EXPECT_FALSE(warning->tmrMacroCheck()->isActive());
    EXPECT_EQ(names(pirroMacro(3, 50)), (QStringList{"IR A", "IR B"}));

    std::vector<std::int32_t> done;
    QObject::connect(warning.get(), &FPirroDefaultWarning::Done, [&](std::int32_t z) { done.push_back(z); });
    // All seven items are hidden first, so the count of 7 after the click shows that closing the
    // window made them visible again.
    for (QAction *a : menus.pirro.actions())
        a->setVisible(false);
    warning->btnOk()->click();
    EXPECT_EQ(done, std::vector<std::int32_t>{3});
    EXPECT_EQ(tree.HookedTreeView(), &editorTree);
    EXPECT_EQ(MenuHost::offered(menus.pirro).size(), 7);
}

TEST_F(PirroDefaultWarning, TheKeyMenuOffersWhatTheKeyAllows)
{
    start(3);
    // Key 42 with more than its default: Delete Key and Copy only.
    rightClick(*warning->PirroKeypad(), 42);
    ASSERT_EQ(menus.popups.size(), 1u);
    EXPECT_EQ(menus.popups.back(), (QStringList{"Delete Key", "Copy"}));
    // This fills the clipboard, which is why Paste is missing from the first menu and present in
    // the second.
    clip->PlacePirro(3, 42);
    // A key that takes commands, empty, with a Pirro copy: Paste only.
    rightClick(*warning->PirroKeypad(), 50);
    ASSERT_EQ(menus.popups.size(), 2u);
    EXPECT_EQ(menus.popups.back(), QStringList{"Paste"});
    EXPECT_EQ(zones->ActivePirroKey(), 50);
    clip->PastePirro(3, 50);
    clip->DeletePirro(3, 42);
    // Key 42 with its default alone: no menu.
    rightClick(*warning->PirroKeypad(), 42);
    // The count stays at 2 because a key with nothing to offer opens no popup at all, not an empty
    // one.
    EXPECT_EQ(menus.popups.size(), 2u);
}

TEST_F(PirroDefaultWarning, TheWindowIsPlacedOnTheMainWindowAndCannotBeClosedByTheUser)
{
    QWidget main;
    main.resize(900, 700);
    main.show();
    warning->Form_Load(&main);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->windowFlags() & Qt::WindowStaysOnTopHint);
    const QPoint origin = main.mapToGlobal(main.contentsRect().topLeft());
    // The spare width is halved in whole pixels: a window 401 wide on the 900 wide main window
    // would start (900 - 401) / 2 = 249 pixels from its left edge.
    EXPECT_EQ(warning->pos().x(), origin.x() + (main.contentsRect().width() - warning->width()) / 2);
    EXPECT_EQ(warning->pos().y(), origin.y() + (main.contentsRect().height() - warning->height()) / 2);
    EXPECT_FALSE(warning->windowFlags() & Qt::WindowCloseButtonHint) << "no close command";
}

TEST_F(PirroDefaultWarning, TheShellsKeyMenuReadsTheZoneInterfaceAndTheClipboard)
{
    // The host is set on the class, not on one menu object, so it outlasts this test unless it is
    // cleared. The last line does that before the fixture's menus are destroyed.
    orvo::shell::CSarvelBaseMenus::SetKeyMenuHost(&menus);
    orvo::shell::CSarvelBaseMenus menu;
    zones->SetActiveZone(2);
    zones->SetActivePirroKey(16); // defaults only, takes no commands
    menu.ShowPirroMenu(*zones, *clip);
    EXPECT_TRUE(menus.popups.empty());
    // The key now holds a user command but nothing has been copied yet, so Copy must be offered
    // and Paste must not.
    setPirro(2, 50, {"P"});
    zones->SetActivePirroKey(50);
    menu.ShowPirroMenu(*zones, *clip);
    ASSERT_EQ(menus.popups.size(), 1u);
    EXPECT_TRUE(menus.popups.back().contains(QStringLiteral("Copy")));
    EXPECT_FALSE(menus.popups.back().contains(QStringLiteral("Paste")));
    orvo::shell::CSarvelBaseMenus::SetKeyMenuHost(nullptr);
}

} // namespace
