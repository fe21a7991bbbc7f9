// The advanced eight-zone editor inside the program's main window: a new
// eight-zone project in the Advanced mode opens in it as a child window,
// and closing either the child window or the project lets go of both.
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/sarvel/FSarvelAdvBase.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/store/StoreFixture.h"

namespace {

using namespace orvo::shell;
using orvo::sarvel::FSarvelAdvBase;

class AdvWindowInMain : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        modVarnet::SetSettingsFile(home() + QStringLiteral("/settings.ini"));
        ProgramSettings::Instance() = ProgramSettings{};
        ShellValues::FillPaths(home(), home());
        QDir(home()).mkdir(QStringLiteral("Projects"));
        modGeneral::SetTimerClock([this] { return clock += 0.5; });
        InstallProgramParts();
        FSarvelAdvBase::Install();
        w = new frmMain;
    }
    void TearDown() override
    {
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FSarvelAdvBase::Remove();
        RemoveProgramParts();
        modGeneral::SetTimerClock({});
        modVarnet::SetSettingsFile({});
        StoreTest::TearDown();
    }
    IShellEnvironment &env() { return *MOrvoGlobals::ShellEnvironment(); }
    QMdiSubWindow *child() const
    {
        for (QMdiSubWindow *sub : w->ClientHandle()->subWindowList())
            if (qobject_cast<FSarvelAdvBase *>(sub->widget()))
                return sub;
        return nullptr;
    }
    void create(std::int32_t level)
    {
        ProgramSettings::Instance().UserLevel = level;
        env().CreateTesselProject(ShellValues::ProjectsPath + QStringLiteral("/Big house.pjd"));
        ASSERT_TRUE(env().IsFileOpen());
    }

    orvo::ui::ScriptedDialogs dialogs;
    QPointer<frmMain> w;
    double clock = 0;
};

TEST_F(AdvWindowInMain, AdvancedProjectOpensInTheChildWindow)
{
    create(0);
    QMdiSubWindow *sub = child();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->widget()->windowTitle(), QStringLiteral("Sarvel System"));
    EXPECT_EQ(env().CurrentBaseUnit(), dynamic_cast<IBaseUnit *>(sub->widget()));
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);
    env().CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child(), nullptr);
    EXPECT_FALSE(env().IsFileOpen());
}

TEST_F(AdvWindowInMain, ClosingTheChildWindowClosesTheProject)
{
    create(0);
    QPointer<QMdiSubWindow> sub = child();
    ASSERT_TRUE(sub);
    sub->close();
    EXPECT_FALSE(env().IsFileOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sub);
    EXPECT_EQ(env().CurrentBaseUnit(), nullptr);
}

TEST_F(AdvWindowInMain, BasicModeProjectDoesNotUseIt)
{
    create(1);
    EXPECT_EQ(child(), nullptr);
}

} // namespace
