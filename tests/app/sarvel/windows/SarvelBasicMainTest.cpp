// The basic eight-zone editor inside the program's main window: a new
// eight-zone project in the Basic mode opens in it as a child window, keeps
// its edits across closing and opening, and switches to the advanced
// window when the user changes to the Advanced mode.
#include "tests/app/sarvel/windows/EditorInMainFixture.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/KvCommand.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/widgets/kvBtnKey.h"
#include "tests/app/sarvel/controls/UserInput.h"

namespace {

using namespace orvo::shell;
using orvo::sarvel::FSarvelAdvBase;
using orvo::sarvel::FSarvelBasicBase;

// Runs the basic editor inside the main window, with a project created through the shell and edits
// made through the keypad and the command palette. createBasic makes the project and requires its
// window; placeOnKey12 then selects a key and places a command; keyMacro reads the outcome from
// the project model without going through the window. Windows are destroyed through Qt's deferred
// deletion, so the tests send the posted DeferredDelete events before they look for windows that
// should be gone.
class BasicWindowInMain : public sarveltest::EditorInMainTest {
protected:
    FSarvelBasicBase *basic() const
    {
        QMdiSubWindow *sub = child<FSarvelBasicBase>();
        return sub ? static_cast<FSarvelBasicBase *>(sub->widget()) : nullptr;
    }
    void createBasic()
    {
        create(COrvoEnvironment::kBasic);
        ASSERT_NE(basic(), nullptr);
    }
    // Key 12 of source 1 selected on the keypad and a palette command placed.
    void placeOnKey12(const QString &name)
    {
        FSarvelBasicBase *window = basic();
        auto *keypad = window->findChild<orvo::sarvel::kvSarvelKeypad *>(QStringLiteral("kvSarvelKeypad"));
        // The release alone selects the key. It goes to the key's picture, reached as const, and
        // the cast is there because an event can only be sent to a non-const widget.
        sarveltest::mouse(const_cast<QWidget *>(static_cast<const QWidget *>(keypad->btnKey(12)->imgKey())),
                          QEvent::MouseButtonRelease, Qt::LeftButton);
        orvo::model::OrvoCommandData d;
        d.Name = name;
        d.Brand = QStringLiteral("Brand");
        d.Component = QStringLiteral("Comp");
        d.CodeBytes = {60, 7, 8, 9};
        d.CodeLen = 4;
        d.CommandType = 1;
        // Goes through the environment's palette door to the current editor, so key 12 must
        // already be selected.
        MOrvoGlobals::OrvoEnvironment()->PlaceDBPalCmd(d);
    }
    std::shared_ptr<orvo::model::kvMacro> keyMacro(std::int32_t z, std::int32_t s, std::int32_t k)
    {
        // Walks zone, first keypad, source page and key in turn; a missing step makes the result
        // null instead of being followed.
        auto zone = orvo::model::Project().ZoneObj(z);
        auto pad = zone ? zone->Keypad(1) : nullptr;
        auto page = pad ? pad->Page(s) : nullptr;
        auto gtl = page ? page->GTL(k) : nullptr;
        return gtl ? gtl->Tier1Macro() : nullptr;
    }
};

TEST_F(BasicWindowInMain, BasicProjectOpensInTheBasicChildWindowAndKeepsItsEdits)
{
    createBasic();
    QMdiSubWindow *sub = child<FSarvelBasicBase>();
    EXPECT_EQ(sub->widget()->windowTitle(), QStringLiteral("Sarvel System"));
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    // The environment holds the editor by its IBaseUnit interface, so the widget is cast across to
    // that type before the two are compared.
    EXPECT_EQ(env().CurrentBaseUnit(), dynamic_cast<IBaseUnit *>(sub->widget()));
    EXPECT_EQ(child<FSarvelAdvBase>(), nullptr);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseModel(), 96);
    placeOnKey12(QStringLiteral("Everywhere"));

    env().CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(child<FSarvelBasicBase>(), nullptr);
    env().OpenProject(project);
    ASSERT_NE(basic(), nullptr) << "the project stays a Basic one";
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
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w->mnuUsersLevel_Click(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(env().IsFileOpen());
    EXPECT_EQ(child<FSarvelBasicBase>(), nullptr);
    QMdiSubWindow *sub = child<FSarvelAdvBase>();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(env().CurrentBaseUnit(), dynamic_cast<IBaseUnit *>(sub->widget()));
    EXPECT_EQ(ProgramSettings::Instance().UserLevel, COrvoEnvironment::kAdvanced);
    // Zone 5 is looked at to show that the conversion keeps what the basic editor spread beyond
    // zone 1.
    const auto m = keyMacro(5, 1, 12);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Command(1)->Name().trimmed(), QStringLiteral("Kept"));
    env().CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A Basic program meeting the converted Advanced file asks a question, hence the Yes queued
    // before the project is opened again.
    ProgramSettings::Instance().UserLevel = COrvoEnvironment::kBasic;
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    env().OpenProject(project);
    EXPECT_NE(child<FSarvelAdvBase>(), nullptr) << "a converted project opens in the advanced window";
}

TEST_F(BasicWindowInMain, ClosingTheChildWindowClosesTheProject)
{
    createBasic();
    QPointer<QMdiSubWindow> sub = child<FSarvelBasicBase>();
    sub->close();
    EXPECT_FALSE(env().IsFileOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QPointer turns null when its object is destroyed, so this proves the deletion itself and not
    // merely a hidden window.
    EXPECT_FALSE(sub);
    EXPECT_EQ(env().CurrentBaseUnit(), nullptr);
}

} // namespace

// The switch replaces the editor, and the environment's current zone has to follow the new window,
// which opens on zone 1.
TEST_F(BasicWindowInMain, AfterSwitchingToAdvancedTheCurrentZoneIsTheZoneShown)
{
    createBasic();
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w->mnuUsersLevel_Click(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(child<FSarvelAdvBase>(), nullptr);
    EXPECT_EQ(MOrvoGlobals::OrvoEnvironment()->CurrentZone(), 1);
}
