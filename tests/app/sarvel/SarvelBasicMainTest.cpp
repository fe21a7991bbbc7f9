// The basic eight-zone editor inside the program's main window: a new
// eight-zone project in the Basic mode opens in it as a child window, keeps
// its edits across closing and opening, and switches to the advanced
// window when the user changes to the Advanced mode.
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/KvCommand.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"
#include "app/sarvel/CSarvelZoneInterface.h"
#include "app/sarvel/FSarvelAdvBase.h"
#include "app/sarvel/FSarvelBasicBase.h"
#include "app/sarvel/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/widgets/kvBtnKey.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/sarvel/UserInput.h"
#include "tests/app/store/StoreFixture.h"

namespace {

using namespace orvo::shell;
using orvo::sarvel::FSarvelAdvBase;
using orvo::sarvel::FSarvelBasicBase;

// Runs the real main window with both eight-zone editors installed, so that a test can see which
// of them the environment opens for a project.
class BasicWindowInMain : public storetest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        // Settings and paths are pointed at the test's home directory before the main window is
        // made, so that it starts from there and from default settings, not from what an earlier
        // test left.
        modVarnet::SetSettingsFile(home() + QStringLiteral("/settings.ini"));
        ProgramSettings::Instance() = ProgramSettings{};
        ShellValues::FillPaths(home(), home());
        QDir(home()).mkdir(QStringLiteral("Projects"));
        // Each reading moves the clock on by half a second, so code that waits on it finishes
        // without real waiting.
        modGeneral::SetTimerClock([this] { return clock += 0.5; });
        InstallProgramParts();
        FSarvelAdvBase::Install();
        FSarvelBasicBase::Install();
        w = new frmMain;
        project = ShellValues::ProjectsPath + QStringLiteral("/Small house.pjd");
    }
    void TearDown() override
    {
        // The window goes first, and its deferred deletes are carried out while the window classes
        // and program parts are still installed. The pointer is guarded, so a window that is
        // already gone does no harm.
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FSarvelBasicBase::Remove();
        FSarvelAdvBase::Remove();
        RemoveProgramParts();
        // The clock function captures this fixture and must not outlive it.
        modGeneral::SetTimerClock({});
        modVarnet::SetSettingsFile({});
        StoreTest::TearDown();
    }
    IShellEnvironment &env() { return *MOrvoGlobals::ShellEnvironment(); }
    template <typename W>
    QMdiSubWindow *child() const
    {
        // Returns the first child window whose widget is of the class asked for, or null, which
        // the tests use to show that an editor is not open.
        for (QMdiSubWindow *sub : w->ClientHandle()->subWindowList())
            if (qobject_cast<W *>(sub->widget()))
                return sub;
        return nullptr;
    }
    FSarvelBasicBase *basic() const
    {
        QMdiSubWindow *sub = child<FSarvelBasicBase>();
        return sub ? static_cast<FSarvelBasicBase *>(sub->widget()) : nullptr;
    }
    void createBasic()
    {
        // The level must be Basic before the project is created, since it decides which editor
        // opens.
        ProgramSettings::Instance().UserLevel = COrvoEnvironment::kBasic;
        env().CreateTesselProject(project);
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(env().IsFileOpen());
        ASSERT_NE(basic(), nullptr);
    }
    // Key 12 of source 1 selected on the keypad and a palette command placed.
    void placeOnKey12(const QString &name)
    {
        FSarvelBasicBase *window = basic();
        auto *keypad = window->findChild<orvo::sarvel::kvSarvelKeypad *>(QStringLiteral("kvSarvelKeypad"));
        // Selects the key. This must come before PlaceDBPalCmd(), which is given no key and puts
        // the command on the one selected in the window.
        sarveltest::mouse(const_cast<QWidget *>(static_cast<const QWidget *>(keypad->btnKey(12)->imgKey())),
                          QEvent::MouseButtonRelease, Qt::LeftButton);
        orvo::model::OrvoCommandData d;
        d.Name = name;
        d.Brand = QStringLiteral("Brand");
        d.Component = QStringLiteral("Comp");
        d.CodeBytes = {60, 7, 8, 9};
        // Must match the number of bytes in CodeBytes.
        d.CodeLen = 4;
        d.CommandType = 1;
        MOrvoGlobals::OrvoEnvironment()->PlaceDBPalCmd(d);
    }
    std::shared_ptr<orvo::model::kvMacro> keyMacro(std::int32_t z, std::int32_t s, std::int32_t k)
    {
        // Goes from the zone through its first keypad, the page of the source and the key's entry
        // to the first tier's macro. A gap at any step gives null instead of a crash.
        auto zone = orvo::model::Project().ZoneObj(z);
        auto pad = zone ? zone->Keypad(1) : nullptr;
        auto page = pad ? pad->Page(s) : nullptr;
        auto gtl = page ? page->GTL(k) : nullptr;
        return gtl ? gtl->Tier1Macro() : nullptr;
    }

    orvo::ui::ScriptedDialogs dialogs;
    QPointer<frmMain> w;
    QString project;
    double clock = 0;
};

TEST_F(BasicWindowInMain, BasicProjectOpensInTheBasicChildWindowAndKeepsItsEdits)
{
    createBasic();
    QMdiSubWindow *sub = child<FSarvelBasicBase>();
    EXPECT_EQ(sub->widget()->windowTitle(), QStringLiteral("Sarvel System"));
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    EXPECT_EQ(env().CurrentBaseUnit(), dynamic_cast<IBaseUnit *>(sub->widget()));
    EXPECT_EQ(child<FSarvelAdvBase>(), nullptr);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);
    placeOnKey12(QStringLiteral("Everywhere"));

    // Closing and opening again makes the checks below read the saved project, not the one left in
    // memory.
    env().CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child<FSarvelBasicBase>(), nullptr);
    env().OpenProject(project);
    ASSERT_NE(basic(), nullptr) << "the project stays a Basic one";
    // The command was placed once, on one key, yet in Basic mode it must be in all eight zones,
    // and exactly once in each.
    for (std::int32_t z = 1; z <= 8; ++z) {
        const auto m = keyMacro(z, 1, 12);
        ASSERT_TRUE(m) << z;
        ASSERT_EQ(m->CommandCount(), 1) << z;
        EXPECT_EQ(m->Command(1)->Name().trimmed(), QStringLiteral("Everywhere")) << z;
    }
}

TEST_F(BasicWindowInMain, SwitchingToAdvancedOpensTheAdvancedWindowOnTheSameProject)
{
    createBasic();
    placeOnKey12(QStringLiteral("Kept"));
    // The switch asks a question while the menu click is being handled, so the answer is queued
    // first. Index 0 is the Advanced entry, as the level checked below shows.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w->mnuUsersLevel_Click(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(env().IsFileOpen());
    EXPECT_EQ(child<FSarvelBasicBase>(), nullptr);
    QMdiSubWindow *sub = child<FSarvelAdvBase>();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(env().CurrentBaseUnit(), dynamic_cast<IBaseUnit *>(sub->widget()));
    EXPECT_EQ(ProgramSettings::Instance().UserLevel, COrvoEnvironment::kAdvanced);
    // Zone 5 stands for the zones that were filled by the Basic edit; its command must survive the
    // switch.
    const auto m = keyMacro(5, 1, 12);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Command(1)->Name().trimmed(), QStringLiteral("Kept"));
    env().CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The user level goes back to Basic, so the advanced window below can only come from the mark
    // that the switch left in the project.
    ProgramSettings::Instance().UserLevel = COrvoEnvironment::kBasic;
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    env().OpenProject(project);
    EXPECT_NE(child<FSarvelAdvBase>(), nullptr) << "a converted project opens in the advanced window";
}

TEST_F(BasicWindowInMain, ClosingTheChildWindowClosesTheProject)
{
    createBasic();
    // A guarded pointer, because closing works in two steps: the project is closed at once, while
    // the child window itself goes with the deferred deletes, after which the pointer reads null.
    QPointer<QMdiSubWindow> sub = child<FSarvelBasicBase>();
    sub->close();
    EXPECT_FALSE(env().IsFileOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sub);
    EXPECT_EQ(env().CurrentBaseUnit(), nullptr);
}

} // namespace
