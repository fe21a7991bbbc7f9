// The program's four-zone parts give the main window's palette menu the
// amplifier command generator, after whatever the main window was given
// before.
#include <QApplication>

#include "app/lunet/model/FourZoneModel.h"
#include "tests/app/shell/ShellFixture.h"

namespace lunettest {
namespace {

struct GeneratorMenuTest : orvo::shell::test::ShellFixture {
    void SetUp() override
    {
        orvo::shell::frmMain::SetLoadHook([this](orvo::shell::frmMain &) { ++earlierHookRuns; });
        orvo::lunet::InstallFourZoneModel();
        orvo::lunet::InstallFourZoneModel();
        ShellFixture::SetUp();
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        orvo::lunet::RemoveFourZoneModel();
        ASSERT_TRUE(orvo::shell::frmMain::LoadHook()) << "the earlier hook is back";
        orvo::shell::frmMain::SetLoadHook({});
    }
    int earlierHookRuns = 0;
};

TEST_F(GeneratorMenuTest, PaletteItemTwoOpensTheGenerator)
{
    EXPECT_EQ(earlierHookRuns, 1) << "once, however often the parts were installed";
    openProject(project(QStringLiteral("House.pjd")));
    QAction *generator = item("mnuPaletteItem", 2);
    ASSERT_TRUE(generator);
    EXPECT_TRUE(generator->isVisible());
    EXPECT_TRUE(generator->isEnabled()) << "the item has its window";
    // Over a stand-in environment the window finds no project and closes.
    generator->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_NE(top->objectName(), QStringLiteral("frmAmpCmd"));
}

} // namespace
} // namespace lunettest
