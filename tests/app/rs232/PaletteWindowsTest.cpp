// The palette list and the palette windows: which palettes open where, and
// what a click or a drag hands to the editor.
#include "GuiDriver.h"
#include "Rs232Fixture.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modVarnet.h"
#include "app/rs232/Rs232Windows.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/FRS232PalList.h"
#include "app/rs232/FRs232PalEntries.h"
#include "app/shell/kvDragCtrl.h"

#include "platform/ui/Screen.h"

#include <QDrag>
#include <QListWidget>
#include <QMimeData>

using namespace orvo::rs232;

namespace {

// Works on state that outlives a single test: the program settings, the command placer and the
// library's window manager. SetUp puts the first two into a known condition, and TearDown takes
// the windows down while the manager they report to still exists.
class PaletteWindows : public Rs232Test {
protected:
    void SetUp() override
    {
        Rs232Test::SetUp();
        // The settings hold the saved window places, so a fresh value keeps a place saved by one
        // test from positioning the windows of the next.
        ProgramSettings::Instance() = ProgramSettings{};
        // The placer captures this fixture, so TearDown has to replace it with an empty one before
        // the fixture is destroyed.
        FRs232PalEntries::SetCommandPlacer([this](orvo::model::OrvoCommandData &r) { placed.push_back(r); });
    }
    void TearDown() override
    {
        manager().CloseAll();
        if (FRS232PalList *list = FRS232PalList::Loaded())
            list->close();
        // Deletions queued with deleteLater wait for an event loop, which these tests do not run.
        // Sending them here finishes the closed windows before the base TearDown frees the
        // manager.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FRs232PalEntries::SetCommandPlacer({});
        Rs232Test::TearDown();
    }
    CRS232FrmPalList &manager() { return *MRs232ObjHandles::RS232FrmListObj(); }
    void palette(const QString &file, const QByteArray &records) { write(pals(file), records); }
    void simple(const QString &file) { palette(file, rsRecord("TV", "ACME", "ON", "\x01")); }

    std::vector<orvo::model::OrvoCommandData> placed;
};

} // namespace

TEST_F(PaletteWindows, TheListShowsThePaletteFilesAndAClickOpensOne)
{
    // The files are written in reverse order and with different extension cases. The list must
    // therefore sort them, accept RSL in either case and leave out other.txt, which puts b.RSL in
    // row 1.
    simple(QStringLiteral("b.RSL"));
    simple(QStringLiteral("a.rsl"));
    write(pals("other.txt"), "x");
    FRS232PalList &list = FRS232PalList::Show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("RS232 Palletes"));
    QListWidget *files = list.FileList();
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->item(0)->text(), QStringLiteral("a.rsl"));
    gui::clickRow(files, 1);
    // Slots count from 1, so this is the first window opened; it has nothing to do with the row
    // number clicked above.
    FRs232PalEntries *w = manager().Form(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("b.RSL"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(gui::treeTexts(w->Tree()), QStringList{"ON"});

    // A palette saved meanwhile shows after a refresh.
    simple(QStringLiteral("c.rsl"));
    manager().Refresh();
    EXPECT_EQ(files->count(), 3);
}

TEST_F(PaletteWindows, TheListIsPlacedByTheMainClientArea)
{
    FRS232PalList &list = FRS232PalList::Show();
    const QSize client = mainClientTwips();
    const int h = modVarnet::ListHeight();
    using orvo::platform::twipsToPixels;
    EXPECT_EQ(list.width(), twipsToPixels(1725));
    // The list gets its full height when the client area holds it twice, else what remains below
    // one list height. With h = 3000, a client height of 7000 gives 3000 and one of 5000 gives
    // 2000.
    EXPECT_EQ(list.height(), twipsToPixels(client.height() >= 2 * h ? h : client.height() - h));
    // 3450 is twice the list's width of 1725, so the list's left edge lies two list widths from
    // the right side of the client area.
    EXPECT_EQ(list.pos().x(), twipsToPixels(client.width() - 3450));
    EXPECT_EQ(list.pos().y(), 0);
}

TEST_F(PaletteWindows, AnOpenPaletteComesToTheFrontInsteadOfOpeningTwice)
{
    simple(QStringLiteral("Lounge.rsl"));
    manager().ShowForm(QStringLiteral("Lounge.rsl"));
    FRs232PalEntries *first = manager().Form(1);
    // The same name in other letter case must find the open window; the empty second slot shows
    // that no copy was made.
    manager().ShowForm(QStringLiteral("LOUNGE.RSL"));
    EXPECT_EQ(manager().Form(1), first);
    EXPECT_EQ(manager().Form(2), nullptr);
}

TEST_F(PaletteWindows, TheSixthPaletteReplacesSlotOneAtItsPlace)
{
    // Five palettes fill the slots, the sixth has to push one out, and the seventh is kept for the
    // slot closed by hand further down.
    for (int i = 1; i <= 7; ++i)
        simple(QStringLiteral("p%1.rsl").arg(i));
    for (int i = 1; i <= 5; ++i)
        manager().ShowForm(QStringLiteral("p%1.rsl").arg(i));
    FRs232PalEntries *one = manager().Form(1);
    // A place is the frame's left and top and the inside's size.
    one->move(100, 110);
    one->resize(120, 130);
    manager().ShowForm(QStringLiteral("p6.rsl"));
    EXPECT_EQ(manager().NextFrmNumber(), 1);
    FRs232PalEntries *six = manager().Form(1);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(six->PalFileName(), QStringLiteral("p6.rsl"));
    EXPECT_EQ(six->pos(), QPoint(100, 110));
    EXPECT_EQ(six->size(), QSize(120, 130));
    // Replacing a window saves its place first, in twips: 100 pixels at 15 twips each give 1500.
    // Slot 1 is stored at index 5 and slot 2 at index 6, as the CloseAll test shows.
    EXPECT_EQ(ProgramSettings::Instance().Palettes[5].Left, 1500);

    // A slot the user closed is taken first; the counter stays.
    manager().Form(3)->close();
    EXPECT_EQ(manager().Form(3), nullptr);
    manager().ShowForm(QStringLiteral("p7.rsl"));
    EXPECT_EQ(manager().Form(3)->PalFileName(), QStringLiteral("p7.rsl"));
    EXPECT_EQ(manager().NextFrmNumber(), 1);
}

TEST_F(PaletteWindows, AClickPlacesACommandOfTypeThirteenButNotOneWithoutBytes)
{
    // A literal becomes a QByteArray only up to its first zero byte, so data containing a zero
    // would need an explicit length.
    palette(QStringLiteral("x.rsl"), rsRecord("TV", "ACME", "ON", "\x02P\x0D") + rsRecord("TV", "ACME", "EMPTY", {}));
    manager().ShowForm(QStringLiteral("x.rsl"));
    QTreeWidget *tree = manager().Form(1)->Tree();
    // The command without bytes is clicked first, so the single entry found later can only come
    // from the second click.
    gui::clickRow(tree, 1);
    EXPECT_TRUE(placed.empty());
    gui::clickRow(tree, 0);
    ASSERT_EQ(placed.size(), 1u);
    const orvo::model::OrvoCommandData &r = placed[0];
    EXPECT_EQ(r.Name, QStringLiteral("ON"));
    EXPECT_EQ(r.Brand, QStringLiteral("ACME"));
    EXPECT_EQ(r.Component, QStringLiteral("TV"));
    EXPECT_EQ(r.CodeBytes, (ByteArray{2, 'P', 13}));
    EXPECT_EQ(r.CodeLen, 3);
    EXPECT_EQ(r.CommandType, 13);
    EXPECT_EQ(r.ToggleLen, 0);
    EXPECT_TRUE(r.ToggleBytes.empty());
}

TEST_F(PaletteWindows, ADragStartsOnlyFivePixelsAwayFromThePressedNode)
{
    palette(QStringLiteral("d.rsl"),
            rsRecord("TV", "ACME", "ON", "\x01\x02") + rsRecord("TV", "ACME", "OFF", "\x03") +
                rsRecord("TV", "ACME", "EMPTY", {}));
    manager().ShowForm(QStringLiteral("d.rsl"));
    QTreeWidget *tree = manager().Form(1)->Tree();
    // The tree is made tall enough that a press at y 290 lands below its three rows, on empty
    // space.
    tree->resize(300, 300);
    orvo::shell::kvDragCtrl carrier;
    orvo::shell::CDragDrop dragDrop(&carrier);
    int drags = 0;
    // The runner takes the place of the real drag, which would block in its own loop until a drop.
    // It captures a local counter, so it is removed at the end of the test.
    orvo::shell::kvDragCtrl::SetDragRunner([&](QDrag &) { ++drags; });

    QWidget *view = tree->viewport();
    const QPoint on = gui::rowPoint(tree, 0);
    gui::press(view, on);
    // Four pixels on both axes add up to eight, yet nothing starts: the distance counts for each
    // axis separately, not as a sum.
    gui::moveHeld(view, on + QPoint(4, 4));
    EXPECT_EQ(drags, 0);
    // Over another node nothing starts, the drag stays armed.
    gui::moveHeld(view, gui::rowPoint(tree, 1));
    EXPECT_EQ(drags, 0);
    // Back over the pressed node, five pixels on one axis are enough, and the carrier then holds
    // the command of the node that was pressed.
    gui::moveHeld(view, on + QPoint(5, 0));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carrier.OrvoCommandData().Name, QStringLiteral("ON"));
    EXPECT_EQ(carrier.CommandType(), 13);
    // One press gives one drag, so moving on with the button still held must not start a second.
    gui::moveHeld(view, on + QPoint(9, 0));
    EXPECT_EQ(drags, 1);
    gui::release(view, on + QPoint(9, 0));

    // Empty space, and a command without bytes, start nothing.
    gui::press(view, QPoint(on.x(), 290));
    gui::moveHeld(view, QPoint(on.x() + 20, 290));
    gui::release(view, QPoint(on.x() + 20, 290));
    const QPoint empty = gui::rowPoint(tree, 2);
    gui::press(view, empty);
    gui::moveHeld(view, empty + QPoint(6, 0));
    gui::release(view, empty + QPoint(6, 0));
    EXPECT_EQ(drags, 1);
    orvo::shell::kvDragCtrl::SetDragRunner({});
}

TEST_F(PaletteWindows, AnEmptyPaletteOpensAnEmptyTreeAndASlotOutOfRangeIsLogged)
{
    write(pals("empty.rsl"), {});
    manager().ShowForm(QStringLiteral("empty.rsl"));
    ASSERT_NE(manager().Form(1), nullptr);
    EXPECT_EQ(manager().Form(1)->Tree()->topLevelItemCount(), 0);
    // Slot 7 lies beyond the five slots, so the notice is logged and the open window in slot 1 is
    // left alone.
    manager().f_FormClosedNotify(7);
    EXPECT_NE(manager().Form(1), nullptr);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CRS232FrmPalList.f_FormClosedNotify")));
}

TEST_F(PaletteWindows, CloseAllClosesEveryPaletteWindowAndSavesItsPlace)
{
    simple(QStringLiteral("a.rsl"));
    simple(QStringLiteral("b.rsl"));
    manager().ShowForm(QStringLiteral("a.rsl"));
    manager().ShowForm(QStringLiteral("b.rsl"));
    // Pixels go in and twips come out at 15 to 1: 30, 40, 50 and 60 are saved as 450, 600, 750 and
    // 900.
    manager().Form(2)->move(30, 40);
    manager().Form(2)->resize(50, 60);
    manager().CloseAll();
    EXPECT_EQ(manager().Form(1), nullptr);
    EXPECT_EQ(manager().Form(2), nullptr);
    const PalettePlace &p = ProgramSettings::Instance().Palettes[6];
    EXPECT_EQ(p.Left, 450);
    EXPECT_EQ(p.Top, 600);
    EXPECT_EQ(p.Width, 750);
    EXPECT_EQ(p.Height, 900);
}

TEST_F(PaletteWindows, NodeTextsCannotBeEdited)
{
    simple(QStringLiteral("a.rsl"));
    manager().ShowForm(QStringLiteral("a.rsl"));
    EXPECT_EQ(manager().Form(1)->Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
}
