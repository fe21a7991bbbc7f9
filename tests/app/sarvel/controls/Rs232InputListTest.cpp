// The list of RS-232 input commands: its 255 entries, the user's click
// reported by id, the host's silent selection and its colouring of the ids
// that hold commands, and the stored font.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "app/sarvel/controls/kvSarvelRs232.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::kvSarvelRs232;
using orvo::widgets::PropertyBag;
using orvo::widgets::StdFont;

namespace {

// Fixture with the list as its own member, so the list is destroyed before anything the base class
// holds, including the host that records its events.
class Rs232InputList : public controltest::ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The host notes the signal under this name with its argument, so a click on entry 12
        // reads RS232IDSelected(12).
        QObject::connect(&list, &kvSarvelRs232::RS232IDSelected, host.record<std::int32_t>("RS232IDSelected"));
        // The geometry test expects exactly this size, and the list is shown so that its entries
        // have places that can be clicked.
        list.resize(400, 300);
        list.show();
    }
    // Ids count from 1 and tree items from 0, so id 255 is item 254. The id must have an entry,
    // because topLevelItem returns null outside the list.
    QString text(int id) const { return list.tvRs232()->topLevelItem(id - 1)->text(0); }
    // The user clicks the id's entry.
    void clickEntry(int id)
    {
        QTreeWidget *tree = list.tvRs232();
        QTreeWidgetItem *item = tree->topLevelItem(id - 1);
        // Scrolling comes before measuring: the 300 pixel view cannot show all 255 entries, and
        // visualItemRect depends on the scroll position.
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        // Item views take their mouse events on the viewport, and the item's rectangle is in
        // viewport coordinates too.
        QWidget *view = tree->viewport();
        // A click needs both halves on the same item. The press reports the left button as held,
        // the release reports none.
        QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(view, &up);
    }

    kvSarvelRs232 list;
};

TEST_F(Rs232InputList, ItHoldsTheTwoHundredFiftyFiveCommandsInOrder)
{
    // Asserted rather than expected, because text() below dereferences the items.
    ASSERT_EQ(list.tvRs232()->topLevelItemCount(), 255);
    const QString blanks(40, QLatin1Char(' '));
    // The command number is the id less one, padded to three digits. The samples sit where the
    // digit count changes: id 10 gives 009, 11 gives 010, 100 gives 099 and 101 gives 100.
    const std::pair<int, const char *> numbers[] = {{1, "000"},  {10, "009"},  {11, "010"},
                                                    {100, "099"}, {101, "100"}, {255, "254"}};
    for (const auto &[id, number] : numbers) {
        const QString n = QString::fromLatin1(number);
        EXPECT_EQ(text(id), QStringLiteral("Command ") + n + QLatin1Char(':') + blanks + QLatin1Char('!') + n +
                                QStringLiteral("MC+"))
            << id;
    }
    // The tree fills the whole control as resized in SetUp.
    EXPECT_EQ(list.tvRs232()->geometry(), QRect(0, 0, 400, 300));
    // Restoring never fills it twice.
    list.ReadProperties(PropertyBag());
    EXPECT_EQ(list.tvRs232()->topLevelItemCount(), 255);
}

TEST_F(Rs232InputList, AClickReportsTheEntrysPosition)
{
    // The first entry, the last and one between them, so the view has to scroll both down and back
    // up.
    for (int id : {1, 255, 12}) {
        clickEntry(id);
        // Each round expects just its own event, which also shows that one click reports once.
        EXPECT_EQ(host.take(), QStringList{QStringLiteral("RS232IDSelected(%1)").arg(id)});
        EXPECT_EQ(list.SelectedID(), id);
        EXPECT_EQ(list.DropHighlightID(), id);
    }
}

TEST_F(Rs232InputList, TheHostSelectsAnIdSilently)
{
    list.SelectRS232ID(12);
    EXPECT_EQ(list.SelectedID(), 12);
    EXPECT_EQ(list.DropHighlightID(), 12);
    // Id 12 carries command number 011, one less than the id.
    EXPECT_TRUE(text(12).startsWith(QStringLiteral("Command 011:")));
    EXPECT_TRUE(host.events.isEmpty());
    // An id without an entry changes nothing and is logged; the list still answers clicks.
    list.SelectRS232ID(0);
    // 0 and 256 are the nearest ids outside 1 to 255. Each call logs once, which gives the two
    // equal names below.
    list.SelectRS232ID(256);
    EXPECT_EQ(list.SelectedID(), 12);
    EXPECT_EQ(loggedProcedures(), QStringList(2, QStringLiteral("OrvoTovrin.kvSarvelRs232.SelectRS232ID")));
    clickEntry(3);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("RS232IDSelected(3)")});
}

TEST_F(Rs232InputList, IdsWithCommandsArePaintedBlue)
{
    list.HighLightRs232ID(5, true);
    EXPECT_EQ(list.EntryColor(5), kvSarvelRs232::kMarked);
    // The neighbour keeps colour 0, the value of an entry without a mark, and entry 5 returns to
    // it when the mark is removed.
    EXPECT_EQ(list.EntryColor(4), 0u);
    list.HighLightRs232ID(5, false);
    EXPECT_EQ(list.EntryColor(5), 0u);
    // An id without an entry is logged instead of raising an event or failing.
    list.HighLightRs232ID(300, true);
    EXPECT_TRUE(log().contains(QStringLiteral("Module: kvSarvelRs232")));
    EXPECT_EQ(loggedProcedures(), QStringList{QStringLiteral("HighLightRs232ID")});
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(Rs232InputList, TheFontIsStoredWhenItDiffersFromTheHosts)
{
    PropertyBag plain;
    // InitProperties sets the starting font, which then equals the default, so nothing is written.
    list.InitProperties();
    list.WriteProperties(plain);
    EXPECT_TRUE(plain.Keys().isEmpty());

    StdFont courier;
    courier.SetName(QStringLiteral("Courier New"));
    courier.SetSize(10);
    list.SetFont(courier);
    // Setting the font reports the property as changed, which tells the host that there is
    // something to save.
    EXPECT_EQ(list.Site().Changed(), QStringList{QStringLiteral("Font")});
    PropertyBag bag;
    list.WriteProperties(bag);
    // Without the stored entry the restored control would prove nothing, so the test stops here if
    // it is missing.
    ASSERT_TRUE(bag.Contains(QStringLiteral("font")));
    kvSarvelRs232 restored;
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.Font().Name(), QStringLiteral("Courier New"));
    EXPECT_EQ(restored.Font().Size(), 10);
}

} // namespace
