// The RS232 Input tab of the advanced eight-zone editor, driven as a user:
// a click on an input command shows that command's macro, and the list
// marks blue the commands whose macros hold commands, from the project when
// the window opens and for the shown command as its macro changes.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include "app/sarvel/controls/kvSarvelRs232.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::kvSarvelRs232;

class AdvRs232Input : public AdvWindowTest {
protected:
    kvSarvelRs232 *list() { return child<kvSarvelRs232>(QStringLiteral("kvSarvelRs232")); }
    bool marked(std::int32_t id) { return list()->EntryColor(id) == kvSarvelRs232::kMarked; }
    void clickEntry(std::int32_t id)
    {
        QTreeWidget *tree = list()->tvRs232();
        QTreeWidgetItem *item = tree->topLevelItem(id - 1);
        tree->scrollToItem(item);
        const QPointF at = tree->visualItemRect(item).center();
        mouse(tree->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(tree->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    std::int32_t storedCommands(std::int32_t id)
    {
        for (const auto &entry : P().RS232List().NewEnum())
            if (entry->ID() == id)
                return entry->CommandCount();
        return -1;
    }
};

TEST_F(AdvRs232Input, ACommandsMacroIsShownAndMarkedWhileItHoldsCommands)
{
    selectTab(3);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_TRUE(child(QStringLiteral("FraMacCmdLst"))->isVisible());
    EXPECT_EQ(list()->SelectedID(), 1) << "the zone interface's first input";
    clickEntry(200);
    EXPECT_EQ(zones().ActiveRS232ID(), 200);
    EXPECT_EQ(window->CurrentMacro(), zones().RS232Macro());
    EXPECT_TRUE(treeTexts().isEmpty());
    EXPECT_FALSE(marked(200));
    place(QStringLiteral("On 200"));
    EXPECT_TRUE(marked(200));
    clickEntry(1);
    EXPECT_TRUE(treeTexts().isEmpty());
    EXPECT_TRUE(marked(200)) << "the mark stays with its command";
    EXPECT_FALSE(marked(1));
    clickEntry(200);
    EXPECT_EQ(treeTexts().size(), 1);

    reopenWindow();
    EXPECT_TRUE(marked(200)) << "marked from the project when the window opens";
    EXPECT_FALSE(marked(1));
    EXPECT_FALSE(marked(199));
    EXPECT_EQ(list()->SelectedID(), 1);

    selectTab(3);
    clickEntry(200);
    choose = QStringLiteral("&Delete");
    rightClickCommand(1);
    EXPECT_TRUE(treeTexts().isEmpty());
    EXPECT_FALSE(marked(200)) << "its last command deleted";
    reopenWindow();
    EXPECT_FALSE(marked(200));
    reopenFile();
    EXPECT_EQ(storedCommands(200), 0);
}

TEST_F(AdvRs232Input, OtherScreensLeaveTheMarksAlone)
{
    // The keypad's key 3 shows its default commands while input 1 is the
    // active input: that macro is not input 1's.
    ASSERT_GT(window->CurrentCommandCount(), 0);
    EXPECT_FALSE(marked(1));
    releaseKey(12);
    place(QStringLiteral("Keypad"));
    EXPECT_FALSE(marked(1));
    click(button(QStringLiteral("OptKeypadType_1")));
    EXPECT_FALSE(marked(1));
    selectTab(3);
    EXPECT_FALSE(marked(1)) << "input 1's own macro is empty";
    place(QStringLiteral("Input one"));
    EXPECT_TRUE(marked(1));
    selectTab(1);
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(list()->isVisible());
}

} // namespace
