// The IR library window as the user works it: the tree filled as nodes are
// first clicked, a click placing a library command, a drag handing it to the
// drag carrier, and the Test button sending it to the simulated unit.
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>

#include "LayoutCheck.h"
#include "X10Fixture.h"
#include "app/ir/library/FUEILibrary.h"
#include "app/ir/library/UEILibrary.h"
#include "app/shell/kvDragCtrl.h"
#include "tests/app/link/UnitOnPort.h"

namespace irtest {
namespace {

using orvo::ir::FUEILibrary;
using orvo::ir::MUEIObjectHandles::FreeObjects;
using orvo::ir::MUEIObjectHandles::InitObjects;

// The three Sony codes each fill the record bytes differently: 200 is 0x0C8 and fits in the low
// byte, 300 is 0x12C and 4095 is 0xFFF, so part of the latter two spills into the high byte next
// to NCode. Nobody has no codes at all, and so no command groups.
const char *const kLibrary = R"(<Library>
  <Component Name="TV" NCode="1">
    <Brand Name="Sony"><Code>200</Code><Code>300</Code><Code>4095</Code></Brand>
    <Brand Name="Nobody"/>
    <Function Name="Power" Code="21"/>
    <Function Name="Volume Up" Code="4"/>
  </Component>
  <Component Name="VCR" NCode="2"><Brand Name="Akai"><Code>1</Code></Brand></Component>
</Library>)";

// The window takes its environment, drag carrier and serial port from static setters, so the
// fixture owns those objects and has to keep them alive for as long as a window may exist. Each
// test writes its own library file with library() before it calls open().
class FUEILibraryTest : public X10Test {
protected:
    void SetUp() override
    {
        X10Test::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        // PalettesPath is shared by the whole process. It is kept here so that TearDown can put it
        // back for the tests that follow.
        savedPalettes = ShellValues::PalettesPath;
        ShellValues::PalettesPath = home() + QStringLiteral("/Pallets");
        QDir().mkpath(ShellValues::PalettesPath);
        carrier = new orvo::shell::kvDragCtrl;
        dragDrop = std::make_unique<orvo::shell::CDragDrop>(carrier);
        // A real drag would wait for mouse input. The runner takes its place and copies the
        // command the carrier holds at that moment, so the number of entries in drags is the
        // number of drags started.
        orvo::shell::kvDragCtrl::SetDragRunner([this](QDrag &d) {
            drags.push_back(carrier->OrvoCommandData());
            (void)d;
        });
        FUEILibrary::SetEnvironment(env.get());
        FUEILibrary::SetDragDrop(dragDrop.get());
    }
    void TearDown() override
    {
        // The window goes first, while everything it was given still exists. The static pointers
        // are cleared next, and only then are dragDrop and the carrier freed, in that order
        // because dragDrop was built on the carrier.
        if (FUEILibrary *lib = FUEILibrary::Window())
            delete lib;
        FUEILibrary::SetEnvironment(nullptr);
        FUEILibrary::SetDragDrop(nullptr);
        FUEILibrary::SetSerialPort(nullptr);
        orvo::shell::kvDragCtrl::SetDragRunner({});
        dragDrop.reset();
        delete carrier;
        FreeObjects();
        ShellValues::PalettesPath = savedPalettes;
        X10Test::TearDown();
    }
    // Writes the text as the installed library and loads it. An ASSERT failing in here ends only
    // this helper, not the test that called it.
    void library(const char *text)
    {
        QFile f(ShellValues::PalettesPath + QStringLiteral("/IRLibrary.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        InitObjects();
    }
    FUEILibrary *open()
    {
        FUEILibrary::ShowForm();
        // No event loop runs between the steps of a test, so a window that asked to be deleted
        // later would still be there. Sending the pending deletions now lets Window() return null
        // after an opening that failed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return FUEILibrary::Window();
    }
    static QStringList texts(QTreeWidgetItem *node)
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    QTreeWidgetItem *root(FUEILibrary *w) const { return w->tvUEI->topLevelItem(0); }
    // Opens the path of child positions by clicks, returning the last node.
    QTreeWidgetItem *walk(FUEILibrary *w, std::initializer_list<int> path)
    {
        QTreeWidgetItem *node = root(w);
        for (int i : path) {
            // Only a node without children is clicked, because a click on a filled node folds or
            // unfolds it. With a fresh tree {0, 0, 1, 0} clicks TV, Sony and the second group; the
            // root is filled already, and the node returned is not clicked.
            if (node->childCount() == 0)
                clickItem(w->tvUEI, node);
            node = node->child(i);
            // child() gives null for a position out of range, so a path that does not exist ends
            // as null for the caller to assert on.
            if (!node)
                return nullptr;
        }
        return node;
    }

    QString savedPalettes;
    orvo::shell::kvDragCtrl *carrier = nullptr;
    std::unique_ptr<orvo::shell::CDragDrop> dragDrop;
    std::vector<orvo::model::OrvoCommandData> drags;
};

TEST_F(FUEILibraryTest, WithoutALibraryTheWindowSaysSoAndDoesNotStay)
{
    FreeObjects();
    // No file: the message names the file and the folder it is looked for in.
    QFile::remove(ShellValues::PalettesPath + QStringLiteral("/IRLibrary.xml"));
    EXPECT_EQ(open(), nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt,
              QStringLiteral("No IR library is installed: the file \"IRLibrary.xml\" was not found in the folder ") +
                  QDir::toNativeSeparators(QFileInfo(ShellValues::PalettesPath).absoluteFilePath()) +
                  QStringLiteral(".\r\nPut an IR library file there to use the IR Library."));
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Information);
    // A broken file is a fault to report.
    library("<Library><Component>");
    EXPECT_EQ(open(), nullptr);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].prompt, QStringLiteral("Error Loading IR Library. Contact Tolvane Technical Support"));
    EXPECT_EQ(dialogs.messages[1].icon, orvo::ui::MsgIcon::Critical);
}

TEST_F(FUEILibraryTest, AnEmptyLibraryShowsTheRootAlone)
{
    // A well-formed file without components loads as an empty list, which differs from having no
    // library: the window stays and no children are added to the root.
    library("<Library/>");
    FUEILibrary *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("IR Library"));
    ASSERT_EQ(w->tvUEI->topLevelItemCount(), 1);
    EXPECT_EQ(root(w)->text(0), QStringLiteral("IR - Library"));
    EXPECT_EQ(root(w)->childCount(), 0);
}

TEST_F(FUEILibraryTest, TheTreeIsFilledNodeByNodeAsItIsClicked)
{
    library(kLibrary);
    FUEILibrary *w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(root(w)->isExpanded());
    EXPECT_EQ(texts(root(w)), QStringList({"TV", "VCR"}));
    QTreeWidgetItem *tv = root(w)->child(0);
    EXPECT_EQ(tv->childCount(), 0) << "nothing below the components until clicked";
    clickItem(w->tvUEI, tv);
    EXPECT_EQ(texts(tv), QStringList({"Sony", "Nobody"}));
    EXPECT_TRUE(tv->isExpanded());
    // The second click folds the node but keeps its two children. The third one unfolds it again
    // without adding them twice.
    clickItem(w->tvUEI, tv);
    EXPECT_FALSE(tv->isExpanded());
    EXPECT_EQ(tv->childCount(), 2);
    clickItem(w->tvUEI, tv);
    QTreeWidgetItem *sony = tv->child(0);
    clickItem(w->tvUEI, sony);
    // There is one group for each code of the brand, labelled by position from 1 and not by the
    // code's value, so 200, 300 and 4095 show as 1, 2 and 3.
    EXPECT_EQ(texts(sony), QStringList({"Cmd Group1", "Cmd Group2", "Cmd Group3"}));
    for (int g = 0; g < 3; ++g) {
        clickItem(w->tvUEI, sony->child(g));
        // Functions belong to the component and not to the brand, so the same two appear under
        // every group. What differs is the setup code that goes into the command.
        EXPECT_EQ(texts(sony->child(g)), QStringList({"Power", "Volume Up"}));
        EXPECT_EQ(FUEILibrary::ImageKey(sony->child(g)->child(0)), QStringLiteral("Function"));
    }
    QTreeWidgetItem *nobody = tv->child(1);
    clickItem(w->tvUEI, nobody);
    // A brand without codes stays empty after its click, since there is no group to show.
    EXPECT_EQ(nobody->childCount(), 0);
    // No label can be edited.
    EXPECT_EQ(w->tvUEI->editTriggers(), QAbstractItemView::NoEditTriggers);
    const auto problems = orvo::test::checkLayout(w);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

TEST_F(FUEILibraryTest, AClickOnAFunctionPlacesItsLibraryCommand)
{
    library(kLibrary);
    openProject();
    FUEILibrary *w = open();
    QTreeWidgetItem *power = walk(w, {0, 0, 1, 0}); // TV, Sony, the second code, Power
    ASSERT_NE(power, nullptr);
    clickItem(w->tvUEI, power);
    ASSERT_EQ(base()->placed.size(), 1u);
    const auto &r = base()->placed[0];
    EXPECT_EQ(r.CommandType, 14);
    // The third byte holds NCode in its upper half and the top four bits of the setup code in its
    // lower half. 300 is 0x12C, so NCode 1 gives 0x11, the next byte is 0x2C, and the last is the
    // function's code 21.
    EXPECT_EQ(r.CodeBytes, (ByteArray{7, 1, 0x11, 0x2C, 21})) << "NCode 1, setup code 300";
    EXPECT_EQ(r.Parameter, 0);
    EXPECT_EQ(r.Name, QStringLiteral("Power"));
    EXPECT_EQ(r.Brand, QStringLiteral("Sony"));
    EXPECT_EQ(r.Component, QStringLiteral("TV"));
    // TV and Sony are filled by now, so this walk clicks only the third group. Code 4095 is 0xFFF,
    // which gives 0x1F and 0xFF.
    clickItem(w->tvUEI, walk(w, {0, 0, 2, 1}));
    ASSERT_EQ(base()->placed.size(), 2u);
    EXPECT_EQ(base()->placed[1].CodeBytes, (ByteArray{7, 1, 0x1F, 0xFF, 4}));
    // Parameter follows the function code: Volume Up with code 4 gets 1, where Power with code 21
    // got 0.
    EXPECT_EQ(base()->placed[1].Parameter, 1);
}

TEST_F(FUEILibraryTest, DraggingAFunctionStartsAtFivePixels)
{
    library(kLibrary);
    FUEILibrary *w = open();
    QTreeWidgetItem *power = walk(w, {0, 0, 0, 0});
    QTreeWidgetItem *brand = root(w)->child(0)->child(0);
    QWidget *vp = w->tvUEI->viewport();
    // The events go to the viewport, which is where an item view receives the mouse. The move
    // carries the held left button, without which it would be no drag.
    auto drag = [&](QTreeWidgetItem *from, QPoint by) {
        const QPoint at = centre(w->tvUEI, from);
        mouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(vp, QEvent::MouseMove, at + by, Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, at + by, Qt::LeftButton);
    };
    // Each axis is measured by itself. This move is about 5.7 pixels long in a straight line and 8
    // along both axes together, yet it starts nothing because neither axis reaches 5.
    drag(power, QPoint(4, 4));
    EXPECT_TRUE(drags.empty());
    drag(power, QPoint(5, 0));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].CommandType, 14);
    EXPECT_EQ(drags[0].CodeBytes, (ByteArray{7, 1, 0x10, 200, 21}));
    // Starting a drag also makes the function the current item.
    EXPECT_EQ(w->tvUEI->currentItem(), power);
    // In test mode a drag only selects.
    w->btnTest->click();
    // Eight pixels is past the threshold, so only test mode can be what holds this drag back.
    drag(power, QPoint(8, 0));
    EXPECT_EQ(drags.size(), 1u);
    w->btnTest->click();
    // The click before has left test mode and 20 pixels is far enough, so it is the kind of node
    // that prevents the drag.
    drag(brand, QPoint(20, 0));
    EXPECT_EQ(drags.size(), 1u) << "only functions are dragged";
}

TEST_F(FUEILibraryTest, TestModeSendsTheCommandToTheUnitInsteadOfPlacingIt)
{
    UnitOnPort port;
    port.start(path("settings.ini"), 96);
    // start() reports trouble through fatal failures, which do not leave this function by
    // themselves.
    if (HasFatalFailure())
        return;
    FUEILibrary::SetSerialPort(&port.comm);
    library(kLibrary);
    openProject();
    FUEILibrary *w = open();
    w->btnTest->click();
    EXPECT_TRUE(w->TestMode());
    EXPECT_EQ(w->btnTest->property("ForeColor").toInt(), 255);
    EXPECT_EQ(w->btnTest->property("ButtonStyle").toInt(), 2);
    // The walk clicks TV, Sony and the first group in test mode too. Those clicks still only fill
    // the tree, so a single command reaches the unit.
    clickItem(w->tvUEI, walk(w, {0, 0, 0, 1}));
    // A project is open, so the click could have placed the command; test mode is what redirects
    // it.
    EXPECT_TRUE(base()->placed.empty());
    ASSERT_EQ(port.unit->Tests().size(), 1u);
    EXPECT_EQ(port.unit->Tests()[0].type, 16);
    // The unit receives the same five bytes that placing would have stored: NCode 1 with code 200
    // gives 0x10 and 200, then Volume Up's code 4.
    EXPECT_EQ(port.unit->Tests()[0].record, (Bytes{7, 1, 0x10, 200, 4}));
    EXPECT_FALSE(port.comm.PortOpen()) << "the session ends after its one command";
    EXPECT_TRUE(w->isEnabled());
    w->btnTest->click();
    EXPECT_FALSE(w->TestMode());
    EXPECT_EQ(w->btnTest->property("ForeColor").toInt(), 0);
    EXPECT_EQ(w->btnTest->property("ButtonStyle").toInt(), 1);
    port.stop();
}

TEST_F(FUEILibraryTest, OpeningAgainStartsAfresh)
{
    library(kLibrary);
    FUEILibrary *w = open();
    // Walking to Sony clicks TV and so fills it. Together with the pressed Test button this leaves
    // state that the next opening has to clear.
    walk(w, {0, 0});
    w->btnTest->click();
    // The window object is used again and not replaced, so w stays valid. Its tree is rebuilt from
    // the root, TV is unfilled once more and test mode is off.
    ASSERT_EQ(open(), w);
    EXPECT_EQ(w->tvUEI->topLevelItemCount(), 1);
    EXPECT_EQ(root(w)->childCount(), 2);
    EXPECT_EQ(root(w)->child(0)->childCount(), 0);
    EXPECT_FALSE(w->btnTest->isChecked());
    EXPECT_FALSE(w->TestMode());
}

} // namespace
} // namespace irtest
