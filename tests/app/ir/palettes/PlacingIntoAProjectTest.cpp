// A click in a palette window places the command through the application
// environment into the open project's editor, and only while one is open.
#include "IrFixtures.h"
#include "TempDir.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmList.h"
#include "tests/app/shell/EnvironmentFixture.h"

#include <QMouseEvent>
#include <QTreeWidget>

#include "app/ir/palettes/IrRecords.h"
#include "app/shell/ShellValues.h"

namespace {

using orvo::ir::frmList;
using shelltest::FakeBaseUnit;

// Connects the palette windows to a real environment instead of a recorder. A click runs through
// PlaceDBPalCmd to the fake unit of the open project, whose placed list the test reads. The drag
// handler stays empty because clicks are all that is driven here.
class PlacingIntoAProject : public shelltest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        const QString root = QString::fromStdString(data.path().string());
        ShellValues::FillPaths(root, root);
        QDir(root).mkdir("Pallets");
        // The open state is asked of the environment at each call, so the same window can be
        // clicked before and after a project is opened.
        orvo::ir::SetCommandPlacing({[this] { return env->IsFileOpen(); },
                                     [this](orvo::model::OrvoCommandData &r) { env->PlaceDBPalCmd(r); },
                                     {}});
    }
    void TearDown() override
    {
        for (auto *w : frmList::PaletteWindows())
            w->close();
        if (auto *f = frmList::DefaultIfLoaded())
            f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The handlers use env, so they are dropped before the base fixture takes it down.
        orvo::ir::SetCommandPlacing({});
        EnvironmentTest::TearDown();
    }
    void click(QTreeWidget *tree, int position)
    {
        const QPoint at = tree->visualItemRect(tree->topLevelItem(position - 1)).center();
        // A click needs both events; the release reports no button as still held.
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(tree->viewport()->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &e);
        }
    }
    TempDir data;
};

TEST_F(PlacingIntoAProject, AClickReachesTheEditor)
{
    // Two records of one name form a single node: the first supplies CodeBytes and the second
    // ToggleBytes, as the checks further down show.
    std::vector<modVarnet::PaletteRecord> records{irtest::pal("MUTE", irtest::code30(2, false)),
                                                  irtest::pal("MUTE", irtest::code30(3, false))};
    modVarnet::WritePaletteFile(ShellValues::PalettesPath + "/den.pal", irtest::counted(records));
    frmList::Default().OpenPaletteWindow("den.pal");
    ASSERT_EQ(frmList::PaletteWindows().size(), 1);
    QTreeWidget *tree = frmList::PaletteWindows()[0]->tvPalettes;

    // No project: nothing to place into.
    click(tree, 1);

    // Set before OpenProject, so that the unit made for the project already carries model 96, the
    // number the project file is written with.
    onMake = [](FakeBaseUnit &b) { b.model = 96; };
    env->OpenProject(makeProject("p.pjd", 96, 0));
    ASSERT_TRUE(env->IsFileOpen());
    click(tree, 1);
    // An assertion, because the next line takes the first element.
    ASSERT_EQ(current()->placed.size(), 1u);
    const auto &placed = current()->placed[0];
    EXPECT_EQ(placed.Name, "MUTE");
    EXPECT_EQ(placed.Component, "TV");
    EXPECT_EQ(placed.CodeBytes, irtest::code30(2, false));
    EXPECT_EQ(placed.ToggleBytes, irtest::code30(3, false));
    EXPECT_EQ(placed.CommandType, 1);
    // One question in all, about command type 1. The click made before the project was opened
    // added none.
    EXPECT_EQ(current()->acceptAsked, std::vector<std::int32_t>{1}) << "the editor was asked about an IR code";

    // A key that takes no commands: told, nothing placed.
    current()->acceptable = false;
    current()->screen = 1;
    current()->config = 0;
    click(tree, 1);
    // Still the one command from the click before, so the refused click added nothing.
    EXPECT_EQ(current()->placed.size(), 1u);
    EXPECT_EQ(messages().last(), "Commands cannot be assigned to this button.");
}

} // namespace
