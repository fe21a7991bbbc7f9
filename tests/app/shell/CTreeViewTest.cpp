// The macro tree: its nodes, root texts, colours and pictures, the drop
// rules with the 40-command limit, drags of commands started in a tree and
// dropped on the same or another tree (the drop handlers driven with the
// drag's own data, offscreen), deletion requests, auto-scroll and the root
// that cannot be closed.
#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>

#include "FakeBaseUnit.h"
#include "app/model/CMacroList.h"
#include "app/model/kvMacro.h"
#include "app/shell/CTreeView.h"
#include "app/shell/kvDragCtrl.h"
#include "tests/app/compiler/SarvelFixture.h"

using namespace shelltest;
using namespace orvo::model;
using orvo::shell::CDragDrop;
using orvo::shell::CTreeView;
using orvo::shell::kvDragCtrl;

namespace {

OrvoCommandData record(std::int32_t type, ByteArray code, const char *name, ByteArray toggle = {})
{
    OrvoCommandData d = sarveltest::commandData(type, std::move(code), std::move(toggle));
    d.Name = QLatin1String(name);
    return d;
}

// One tree with its controller and owner window.
struct Tree {
    // The control is sized and shown before the view is hooked to it. The view gets both the
    // control and the base unit by address, and members are destroyed in reverse order, so the
    // view is gone before its control.
    explicit Tree(QStringList &journal, const char *name) : base(QLatin1String(name), journal)
    {
        // The height has to hold nine rows and still leave a blank strip at the bottom, since
        // emptySpace points five pixels above the viewport's lower edge and expects no node there.
        widget.resize(300, 400);
        widget.show();
        view.HookTreeView(&widget);
        view.SetCurrentBase(&base);
    }
    QTreeWidget widget;
    CTreeView view;
    FakeBaseUnit base;
};

} // namespace

// Drives a real view with hand-made Qt events sent straight to the viewport, and reads the outcome
// from the fake base unit's journal. An entry such as "one external 3" names the tree, the kind of
// drop and the command position; an internal entry carries two positions, from and to. Positions
// count commands from 1, while node indexes count the root as 1, so node 4 is command 3.
class TreeTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        if (HasFatalFailure())
            return;
        // Takes the place of running the drag, so the drag returns at once and the test delivers
        // the events itself. The formats are copied one by one because the QDrag owns its mime
        // data and the copy must outlive it. The lambda captures this, so TearDown has to take it
        // out again.
        kvDragCtrl::SetDragRunner([this](QDrag &d) {
            ++drags;
            dragData = std::make_unique<QMimeData>();
            for (const QString &f : d.mimeData()->formats())
                dragData->setData(f, d.mimeData()->data(f));
        });
        carrier.SetAcceptDragIcon(kvDragCtrl::AcceptDropResource());
        carrier.SetRejectDragIcon(kvDragCtrl::DropRejectResource());
        macro = NewMacroRow();
        ASSERT_TRUE(macro);
        // IR, IR toggle, delay, repeat, amplifier, RS232, library, default.
        add(record(1, {5, 6}, "Power"));
        // The one record of this macro built through CreateLunetCommand, and the only one with
        // toggle bytes. It becomes command 2, at node 3.
        add(record(1, {10, 20}, "Toggle", {30, 40}), false);
        add(record(3, {2}, "Delay"));
        add(record(5, {3}, ""));
        add(record(6, {2, 40}, "Vol"));
        add(record(13, {65, 66}, "Text"));
        add(record(14, {7, 8, 9}, "Lib"));
        add(record(134, {7}, "Def"));
        one.view.SetCurrentMacro(macro);
        one.view.DisplayMacro();
    }

    void TearDown() override
    {
        // The runner points at this fixture, so it is removed before the fixture goes. The view
        // and the carrier then let go of the macro and its command before the macro is reset and
        // the base fixture is torn down.
        kvDragCtrl::SetDragRunner({});
        one.view.SetCurrentMacro(nullptr);
        carrier.SetCmdObj(nullptr);
        macro.reset();
        ModelTest::TearDown();
    }

    // Position 0 appends, so the commands stand in the order of the calls. A failed assertion
    // leaves only this helper: that command is not added, the caller carries on, and the node
    // numbers after it shift by one.
    void add(const OrvoCommandData &d, bool sarvel = true)
    {
        auto c = std::make_shared<KvCommand>();
        ASSERT_TRUE(sarvel ? c->CreateSarvelCommand(d) : c->CreateLunetCommand(d));
        macro->AddCommand(c, 0);
    }

    QPoint centreOf(Tree &t, std::int32_t index)
    {
        return t.widget.visualItemRect(t.view.Node(index)).center();
    }
    // Below the last node.
    QPoint emptySpace(Tree &t) { return QPoint(20, t.widget.viewport()->height() - 5); }

    // A drag-over at the point; true when the tree takes the drop there.
    bool over(Tree &t, QPoint at, const QMimeData &data)
    {
        // Qt sends an enter before the first move, and the handlers get the same order here. The
        // answer is read from the move, so it belongs to the point and not just to entering the
        // tree.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.widget.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.widget.viewport(), &move);
        return move.isAccepted();
    }
    void drop(Tree &t, QPoint at, const QMimeData &data)
    {
        // The drop is sent even when the drag-over was refused, which Qt itself would not do. The
        // drop handler thus has to refuse on its own, and an empty journal proves that it did.
        over(t, at, data);
        QDropEvent e(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(t.widget.viewport(), &e);
    }
    void mouse(Tree &t, QEvent::Type type, Qt::MouseButton button, QPoint at,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, at, t.widget.viewport()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, mods);
        QCoreApplication::sendEvent(t.widget.viewport(), &e);
    }
    void moveTo(Tree &t, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseMove, at, t.widget.viewport()->mapToGlobal(at), Qt::NoButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(t.widget.viewport(), &e);
    }
    // A left press and a move of the platform's drag distance.
    void dragFrom(Tree &t, QPoint at)
    {
        // The move is exactly startDragDistance, the shortest that counts as a drag. No release
        // follows, so the press is still open on return; if a drag started, dragData already holds
        // its data.
        mouse(t, QEvent::MouseButtonPress, Qt::LeftButton, at);
        moveTo(t, at + QPoint(0, QApplication::startDragDistance()));
    }
    // A palette's drag of a record.
    std::unique_ptr<QMimeData> paletteDrag(const OrvoCommandData &d)
    {
        // A throwaway widget serves as the source, so the drag comes from something other than a
        // tree's control. The result is moved out, which leaves dragData empty, so a later check
        // cannot take this palette drag for a new one.
        QWidget palette;
        dd.SetCommandData(d);
        dd.StartDragProcess(&palette, 0, 0);
        return std::move(dragData);
    }

    QStringList journal;
    kvDragCtrl carrier;
    CDragDrop dd{&carrier};
    Tree one{journal, "one"};
    std::shared_ptr<kvMacro> macro;
    std::unique_ptr<QMimeData> dragData;
    int drags = 0;
};

TEST_F(TreeTest, RootAndOneNodePerCommandInMacroOrder)
{
    CTreeView &v = one.view;
    ASSERT_EQ(v.NodeCount(), 9);
    EXPECT_EQ(CTreeView::NodeKey(v.Node(1)), QStringLiteral("Parent Node"));
    EXPECT_EQ(v.Node(1)->text(0), QStringLiteral("KeyPad IR Command Macro"));
    EXPECT_EQ(CTreeView::NodeImage(v.Node(1)), QStringLiteral("Start"));
    EXPECT_TRUE(v.Node(1)->isExpanded());
    // Entry i - 1 belongs to command i at node i + 1. The first two commands are both type 1; the
    // toggle bytes of the second turn Cmd into ToggleCmd.
    const QStringList images{"Cmd", "ToggleCmd", "Delay", "RptCmd", "AmpCmd", "RS232", "UEI", "AmpCmdDef"};
    for (int i = 1; i <= 8; ++i) {
        QTreeWidgetItem *n = v.Node(i + 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(n->parent(), v.Node(1));
        EXPECT_EQ(CTreeView::NodeTag(n), QString::number(i));
        EXPECT_EQ(CTreeView::NodeImage(n), images[i - 1]);
        EXPECT_TRUE(CTreeView::NodeKey(n).isEmpty());
        EXPECT_EQ(n->text(0), one.base.GetCmdName(*macro->Command(i)));
        EXPECT_EQ(n->foreground(0).color(), CTreeView::Blue());
    }
    EXPECT_EQ(one.widget.currentItem(), v.Node(1));
    EXPECT_EQ(CTreeView::NodeIcon(99, false), QStringLiteral("Cmd"));
    EXPECT_EQ(CTreeView::NodeIcon(2, true), QStringLiteral("ToggleCmd"));
}

TEST_F(TreeTest, RootTextAndColourFollowTheOwnersScreen)
{
    const QColor blue = CTreeView::Blue(), red = CTreeView::Red(), black(Qt::black);
    struct Case {
        std::int32_t screen, model, config;
        std::int16_t tier;
        const char *text; // nullptr: no root at all
        QColor colour;
    };
    // On screens 1 and 6 red needs tier 1 together with config 0; with config 1, 2 or 3 the same
    // tier stays blue. On screen 1, model 48 with config 1 also changes the text from KeyPad to
    // Pirro. In the rows for screens 2, 8 and 9 the tier sets both text and colour: Power On in
    // blue at tier 0, otherwise Power Off in red. Screen 7 is blue even at tier 1, and the last
    // two screens have no root.
    const Case cases[] = {
        {1, 96, 0, 0, "KeyPad IR Command Macro", blue},  {1, 96, 0, 1, "KeyPad IR Command Macro", red},
        {1, 96, 3, 1, "KeyPad IR Command Macro", blue},  {1, 48, 1, 1, "Pirro IR Command Macro", blue},
        {1, 48, 0, 1, "KeyPad IR Command Macro", red},   {2, 48, 0, 0, "Power On IR Command Macro", blue},
        {2, 48, 0, 1, "Power Off IR Command Macro", red}, {8, 96, 0, 0, "Power On IR Command Macro", blue},
        {9, 96, 5, 2, "Power Off IR Command Macro", red}, {6, 96, 0, 0, "Pirro IR Command Macro", blue},
        {6, 96, 0, 1, "Pirro IR Command Macro", red},    {6, 96, 2, 1, "Pirro IR Command Macro", blue},
        {7, 96, 0, 1, "RS232 Input Macro", blue},        {3, 96, 0, 0, nullptr, black},
        {12, 96, 0, 0, nullptr, black},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("screen %1 model %2 config %3 tier %4")
                         .arg(c.screen).arg(c.model).arg(c.config).arg(c.tier).toStdString());
        one.base.screen = c.screen;
        one.base.model = c.model;
        one.base.config = c.config;
        one.base.tier = c.tier;
        one.view.DisplayMacro();
        if (!c.text) {
            EXPECT_EQ(one.view.NodeCount(), 0);
            EXPECT_EQ(one.widget.topLevelItemCount(), 0);
            one.view.AddCmdToTV(*macro->Command(1), 1);
            EXPECT_EQ(one.widget.topLevelItemCount(), 0);
            continue;
        }
        ASSERT_EQ(one.view.NodeCount(), 9);
        EXPECT_EQ(one.view.Node(1)->text(0), QLatin1String(c.text));
        for (int i = 1; i <= 9; ++i)
            EXPECT_EQ(one.view.Node(i)->foreground(0).color(), c.colour) << i;
    }
}

TEST_F(TreeTest, EmptyOrMissingMacroShowsTheRootAlone)
{
    one.view.SetCurrentMacro(NewMacroRow());
    one.view.DisplayMacro();
    EXPECT_EQ(one.view.NodeCount(), 1);
    one.view.SetCurrentMacro(nullptr);
    one.view.DisplayMacro();
    EXPECT_EQ(one.view.NodeCount(), 1);
    // AddCmdToTV appends with the caller's tag, renumbering nothing.
    one.view.AddCmdToTV(*macro->Command(3), 7);
    one.view.AddCmdToTV(*macro->Command(1), 2);
    ASSERT_EQ(one.view.NodeCount(), 3);
    // The number passed is only a label. Tag 7 lands at node 2, right below the root, and tag 2
    // given afterwards still goes behind it.
    EXPECT_EQ(CTreeView::NodeTag(one.view.Node(2)), QStringLiteral("7"));
    EXPECT_EQ(CTreeView::NodeImage(one.view.Node(2)), QStringLiteral("Delay"));
    EXPECT_EQ(CTreeView::NodeTag(one.view.Node(3)), QStringLiteral("2"));
}

TEST_F(TreeTest, APictureMissingFromTheImageListEmptiesTheMacro)
{
    QMap<QString, QIcon> images = CTreeView::DefaultImageList();
    // RS232 belongs to the sixth command, so the five before it have their pictures. The count of
    // 1 below shows that they are not kept either: one missing picture leaves the root alone
    // instead of a partial list.
    images.remove(QStringLiteral("RS232"));
    one.view.SetImageList(images);
    one.view.DisplayMacro();
    EXPECT_EQ(one.view.NodeCount(), 1);
    EXPECT_TRUE(one.view.Node(1)->isExpanded());
}

TEST_F(TreeTest, RootCannotBeClosedOrRenamed)
{
    // The call closes the item from code, without a click, so blocking the mouse alone would not
    // be enough to keep the root open.
    one.widget.collapseItem(one.view.Node(1));
    EXPECT_TRUE(one.view.Node(1)->isExpanded());
    EXPECT_EQ(one.widget.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(one.widget.rootIsDecorated());
    // A double click on the root neither closes it nor edits it.
    mouse(one, QEvent::MouseButtonDblClick, Qt::LeftButton, centreOf(one, 1));
    EXPECT_TRUE(one.view.Node(1)->isExpanded());
    EXPECT_EQ(one.widget.itemWidget(one.view.Node(1), 0), nullptr);
}

TEST_F(TreeTest, PaletteDropsInsertBeforeTheTargetOrAppend)
{
    const OrvoCommandData pal = record(1, {1, 2, 3}, "FromPalette");
    auto data = paletteDrag(pal);
    ASSERT_TRUE(data);
    EXPECT_EQ(carrier.SourceHwnd() != &one.widget, true);

    EXPECT_TRUE(over(one, centreOf(one, 4), *data));
    EXPECT_FALSE(carrier.IsRejecting());
    EXPECT_EQ(one.view.DropHighlight(), one.view.Node(4));
    // Node 4 is command 3, which gives the first journal entry below. In empty space the position
    // is one past the eight commands, 9. The fake unit only records the drops, so the macro does
    // not grow between them.
    drop(one, centreOf(one, 4), *data);
    drop(one, emptySpace(one), *data);
    // The root and a default amplifier command take nothing.
    EXPECT_FALSE(over(one, centreOf(one, 1), *data));
    EXPECT_TRUE(carrier.IsRejecting());
    drop(one, centreOf(one, 1), *data);
    drop(one, centreOf(one, 9), *data);
    EXPECT_EQ(journal, (QStringList{"one external 3", "one external 9"}));
    ASSERT_EQ(one.base.external.size(), 2u);
    EXPECT_EQ(one.base.external[0].data.Name, QStringLiteral("FromPalette"));
    EXPECT_EQ(one.base.external[0].data.CodeBytes, (ByteArray{1, 2, 3}));
    EXPECT_EQ(one.base.acceptAsked.back(), 1);
}

TEST_F(TreeTest, DropRules)
{
    struct Case {
        const char *what;
        std::int32_t count;
        bool acceptable;
        bool internal;
        bool taken;
    };
    // The limit of forty applies to drops from outside: 39 held leaves room for one more, 40 does
    // not. A move inside the tree keeps the count, so it is taken at 40. A type the owner does not
    // accept is refused either way.
    const Case cases[] = {
        {"palette, room left", 39, true, false, true},
        {"palette, forty held", 40, true, false, false},
        {"palette, more than forty", 41, true, false, false},
        {"move inside, forty held", 40, true, true, true},
        {"type not taken here", 3, false, false, false},
        {"move of a type not taken", 3, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        one.base.count = c.count;
        one.base.acceptable = c.acceptable;
        journal.clear();
        std::unique_ptr<QMimeData> data;
        if (c.internal) {
            // Node 2 is command 1 and the drop below goes to node 5, command 4, hence "one
            // internal 1 4". The drag starts even when the type will be refused; the refusal comes
            // only over the tree.
            dragFrom(one, centreOf(one, 2));
            data = std::move(dragData);
        } else {
            data = paletteDrag(record(13, {65}, "P"));
        }
        ASSERT_TRUE(data);
        // The refusal shows wherever the pointer is over the tree.
        for (QPoint at : {centreOf(one, 3), emptySpace(one)}) {
            EXPECT_EQ(over(one, at, *data), c.taken);
            EXPECT_EQ(carrier.IsRejecting(), !c.taken);
        }
        drop(one, centreOf(one, 5), *data);
        const QString expected = c.internal ? QStringLiteral("one internal 1 4") : QStringLiteral("one external 4");
        EXPECT_EQ(journal, c.taken ? QStringList{expected} : QStringList{});
    }
}

TEST_F(TreeTest, DragOfACommandWithinItsTreeMovesIt)
{
    // A palette record still held by the carrier does not make the move
    // external.
    paletteDrag(record(3, {9}, "Old"));
    dragFrom(one, centreOf(one, 3));
    // One palette drag plus the tree's own. The second must replace what the carrier held: the
    // type reads 1 on both the carrier and dd, not the 3 of the palette record.
    ASSERT_EQ(drags, 2);
    EXPECT_EQ(carrier.SourceHwnd(), &one.widget);
    EXPECT_EQ(carrier.CmdObj(), macro->Command(2));
    EXPECT_EQ(carrier.CommandType(), 1);
    EXPECT_EQ(dd.CommandType(), 1);
    auto data = std::move(dragData);
    drop(one, centreOf(one, 6), *data);
    drop(one, emptySpace(one), *data);
    // Node 6 gives position 5. Empty space gives 9 even for a move, so the target position counts
    // the moved command as still in its old place.
    EXPECT_EQ(journal, (QStringList{"one internal 2 5", "one internal 2 9"}));
    EXPECT_TRUE(one.base.external.empty());
}

TEST_F(TreeTest, DragOfACommandToAnotherTreeInsertsThatCommand)
{
    Tree two(journal, "two");
    auto other = NewMacroRow();
    ASSERT_TRUE(other);
    two.view.SetCurrentMacro(other);
    two.view.DisplayMacro();
    paletteDrag(record(3, {9}, "StalePalette"));

    // The toggle command, node 3.
    dragFrom(one, centreOf(one, 3));
    auto data = std::move(dragData);
    ASSERT_TRUE(data);
    EXPECT_TRUE(over(two, emptySpace(two), *data));
    drop(two, emptySpace(two), *data);
    EXPECT_EQ(journal, QStringList{"two external 1"});
    ASSERT_EQ(two.base.external.size(), 1u);
    // The other tree gets a full record made from the command object. Type 1 and the toggle bytes
    // prove that it is not the type 3 palette record the carrier held before.
    const OrvoCommandData &got = two.base.external[0].data;
    const KvCommand &sent = *macro->Command(2);
    EXPECT_EQ(got.Name, sent.Name());
    EXPECT_EQ(got.Brand, sent.Brand());
    EXPECT_EQ(got.CommandType, 1);
    EXPECT_EQ(got.CodeBytes, sent.Command());
    EXPECT_EQ(got.CodeLen, sent.CmdLen());
    EXPECT_EQ(got.ToggleBytes, sent.ToggleCommand());
    EXPECT_GT(got.ToggleLen, 0);
    EXPECT_TRUE(one.base.external.empty());
}

TEST_F(TreeTest, OnlyCommandNodesStartADrag)
{
    dragFrom(one, centreOf(one, 1));
    dragFrom(one, centreOf(one, 9)); // default amplifier
    dragFrom(one, emptySpace(one));
    mouse(one, QEvent::MouseButtonPress, Qt::RightButton, centreOf(one, 2));
    moveTo(one, centreOf(one, 2) + QPoint(0, 20), Qt::RightButton);
    EXPECT_EQ(drags, 0);
    EXPECT_EQ(carrier.SourceHwnd(), nullptr);
    dragFrom(one, centreOf(one, 8));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carrier.CommandType(), 14);
}

TEST_F(TreeTest, AClickSelectsAndADragNeedsTheDragDistance)
{
    const QPoint at = centreOf(one, 4);
    mouse(one, QEvent::MouseButtonPress, Qt::LeftButton, at);
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(4));
    // Short of the drag distance: still a click.
    moveTo(one, at + QPoint(QApplication::startDragDistance() - 1, 0));
    mouse(one, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(4));
    // A move after the release is no drag either.
    moveTo(one, at + QPoint(0, 30), Qt::NoButton);
    EXPECT_EQ(drags, 0);
    // Far enough: the drag is of the node pressed, not of the one reached.
    mouse(one, QEvent::MouseButtonPress, Qt::LeftButton, at);
    // The pointer jumps from node 4 to node 7 in one move. The command is fixed at the press, so
    // the carrier gets command 3 and not 6.
    moveTo(one, centreOf(one, 7));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carrier.CmdObj(), macro->Command(3));
    moveTo(one, centreOf(one, 8));
    EXPECT_EQ(drags, 1) << "one drag per press";
}

TEST_F(TreeTest, DoubleClicksSelectAndLeaveTheRootOpen)
{
    // The double click comes without a press before it, so the selection has to be made by the
    // double-click handling itself.
    mouse(one, QEvent::MouseButtonDblClick, Qt::LeftButton, centreOf(one, 1));
    EXPECT_TRUE(one.view.Node(1)->isExpanded());
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(1));
    mouse(one, QEvent::MouseButtonDblClick, Qt::LeftButton, centreOf(one, 5));
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(5));
    EXPECT_EQ(drags, 0);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(TreeTest, DropsNotFromTheCarrierAreIgnored)
{
    QMimeData foreign;
    foreign.setText(QStringLiteral("x"));
    EXPECT_FALSE(over(one, centreOf(one, 3), foreign));
    drop(one, centreOf(one, 3), foreign);
    // Our type, but another carrier's (another run of the program).
    kvDragCtrl otherCarrier;
    // This data is made by the same CreateMimeData as a genuine drag, so a test of the format
    // alone would let it through. It has to be tied to the carrier that made it.
    std::unique_ptr<QMimeData> stranger(otherCarrier.CreateMimeData());
    EXPECT_FALSE(over(one, centreOf(one, 3), *stranger));
    drop(one, centreOf(one, 3), *stranger);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(TreeTest, RightButtonAsksToDeleteTheSelectedCommand)
{
    std::vector<std::int32_t> asked;
    QObject::connect(&one.view, &CTreeView::NodeDelete, [&](std::int32_t p) { asked.push_back(p); });
    one.widget.setCurrentItem(one.view.Node(4));
    // Over another node: the selected one is meant.
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 6));
    // Ctrl and Shift each suppress the question, as does the left button, and the default
    // amplifier command and the root are not offered for deletion. Of these six releases only the
    // first, with node 4 selected, reports a position: 3.
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 6), Qt::ControlModifier);
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 6), Qt::ShiftModifier);
    mouse(one, QEvent::MouseButtonRelease, Qt::LeftButton, centreOf(one, 6));
    one.widget.setCurrentItem(one.view.Node(9));
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 9));
    one.widget.setCurrentItem(one.view.Node(1));
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 1));
    EXPECT_EQ(asked, std::vector<std::int32_t>{3});
    // A right click selects the command under the pointer and asks about it.
    mouse(one, QEvent::MouseButtonPress, Qt::RightButton, centreOf(one, 5));
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(5));
    mouse(one, QEvent::MouseButtonRelease, Qt::RightButton, centreOf(one, 5));
    EXPECT_EQ(asked, (std::vector<std::int32_t>{3, 4}));
    // Over empty space the selection stays.
    mouse(one, QEvent::MouseButtonPress, Qt::RightButton, emptySpace(one));
    EXPECT_EQ(one.widget.currentItem(), one.view.Node(5));
}

TEST_F(TreeTest, DragOverTheEdgesScrollsOneLine)
{
    for (int i = 0; i < 30; ++i)
        add(record(3, {static_cast<std::uint8_t>(i + 10)}, "Delay"));
    one.widget.resize(200, 120);
    one.view.HookTreeView(&one.widget);
    one.view.DisplayMacro();
    QScrollBar *bar = one.widget.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2);
    auto data = paletteDrag(record(3, {1}, "D"));
    // The lower edge zone is reached at a fifteenth of UsableHeight. The cast drops the fraction
    // and the 1 puts the point just past it: a usable height of 1500 would give 100 + 1 = 101.
    const int bottom = static_cast<int>(one.view.UsableHeight() / 15.0f) + 1;
    over(one, QPoint(10, bottom), *data);
    const int down = bar->value();
    EXPECT_GT(down, 0);
    over(one, QPoint(10, 0), *data);
    EXPECT_LT(bar->value(), down);
    const int middle = bar->value();
    over(one, QPoint(10, 30), *data);
    EXPECT_EQ(bar->value(), middle);
}

TEST_F(TreeTest, OnlyTheNewlyHookedControlIsHeard)
{
    QTreeWidget borrowed;
    borrowed.resize(300, 400);
    borrowed.show();
    QTreeWidget *kept = one.view.HookedTreeView();
    EXPECT_EQ(kept, &one.widget);
    // The point is taken while the nodes still live in the fixture's control. After the next hook
    // the view's nodes belong to borrowed, and their places could no longer be asked from the old
    // control.
    const QPoint third = centreOf(one, 3);
    one.view.HookTreeView(&borrowed);
    one.view.DisplayMacro();
    EXPECT_EQ(borrowed.topLevelItemCount(), 1);
    auto data = paletteDrag(record(1, {1}, "P"));
    drop(one, third, *data); // the old control is no longer heard
    // Going back to the kept control also frees the view from borrowed, which is destroyed at the
    // end of the test, before the view. The single journal entry comes from the second drop, on
    // node 3, command 2.
    one.view.HookTreeView(kept);
    one.view.DisplayMacro();
    drop(one, third, *data);
    EXPECT_EQ(journal, QStringList{"one external 2"});
}
