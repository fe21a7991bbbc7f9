// The four-zone editor windows inside the program's main window: a new
// four-zone project opens in its editor window as a document of the main
// window, the main window's key menu items reach it, and its close box
// closes the project.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "tests/app/lunet/model/LunetFixture.h"
#include "MainWindowFixture.h"
#include "app/lunet/model/frmAmpCmd.h"
#include "app/lunet/windows/frmLunetBaseUnit.h"
#include "tests/support/PrintQString.h"
#include "tests/support/WindowPlaceCheck.h"

namespace lunettest {
namespace {

using namespace orvo::shell;

class LunetMainWindowTest : public mainwindowtest::MainWindowTest {
protected:
    void installParts() override
    {
        MPirroCodes::Initialize();
        orvo::lunet::InstallFourZoneModel();
        orvo::lunet::InstallLunetWindows();
        COrvoEnvironment::SetDefaultProjectWriter(
            [](std::int32_t model, const QString &at) { return WriteDefaultProject(at, model); });
    }
    void removeParts() override
    {
        orvo::lunet::RemoveLunetWindows();
        orvo::lunet::RemoveFourZoneModel();
        COrvoEnvironment::SetDefaultProjectWriter({});
    }
};

TEST_F(LunetMainWindowTest, AFourZoneProjectOpensInItsEditorWindow)
{
    // The main window as it first opens.
    w->show();
    QCoreApplication::processEvents();
    const QString at = ShellValues::ProjectsPath + QStringLiteral("/Four.pjd");
    dialogs.answerFile({at});
    w->mnuFileItem_Click(0);
    w->mnuBaseItem_Click(0);
    IShellEnvironment &env = *MOrvoGlobals::ShellEnvironment();
    ASSERT_TRUE(env.IsFileOpen());
    ASSERT_EQ(w->ClientHandle()->subWindowList().size(), 1);
    QMdiSubWindow *frame = w->ClientHandle()->subWindowList().front();
    auto *editor = qobject_cast<orvo::lunet::frmLunetBaseUnit *>(frame->widget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(MOrvoGlobals::CurrentBaseUnit(), static_cast<IBaseUnit *>(editor));
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Lunet System     ")));
    // It opens whole, at a size that shows the keypad and the macro list,
    // and keeps it: the border is fixed.
    frame->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
    EXPECT_TRUE(frame->rect().contains(editor->geometry()))
        << frame->size().width() << "x" << frame->size().height();
    EXPECT_EQ(editor->size().expandedTo(editor->minimumSizeHint()), editor->size());
    EXPECT_GE(editor->width(), editor->FraMacCmdLst->geometry().right());
    EXPECT_FALSE(editor->FraMacCmdLst->isHidden());
    EXPECT_FALSE(editor->FraKeyPad->isHidden());
    // The main window at its first size makes room for it, as far as the
    // screen lets it grow.
    QCoreApplication::processEvents();
    const QSize screen = w->screen()->availableGeometry().size();
    const bool fits = w->ClientHandle()->rect().contains(frame->geometry());
    EXPECT_TRUE(fits || w->width() == screen.width() || w->height() == screen.height())
        << w->ClientHandle()->width() << "x" << w->ClientHandle()->height() << " on a screen of "
        << screen.width() << "x" << screen.height();
    // The main window's key menu reaches the editor: a copy, then a paste.
    auto model = std::dynamic_pointer_cast<CLunetPrjInterface>(MOrvoGlobals::OrvoEnvironment()->KeypadsObj());
    ASSERT_TRUE(model);
    editor->btnKey_Click(5);
    OrvoCommandData d;
    d.Name = QStringLiteral("Lamp");
    d.CodeBytes = {1, 2};
    d.CodeLen = 2;
    d.CommandType = 1;
    MOrvoGlobals::OrvoEnvironment()->PlaceDBPalCmd(d);
    w->mnuGTLItems_Click(5);
    editor->btnKey_Click(6);
    w->mnuGTLItems_Click(6);
    EXPECT_EQ(model->GetCurrentMacro()->Command(model->GetCurrentMacro()->CommandCount())->Name(),
              QStringLiteral("Lamp"));
    // The close box closes the project.
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(env.IsFileOpen());
    EXPECT_TRUE(w->ClientHandle()->subWindowList().isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tovrin Pelvan Orvo"));
}

TEST_F(LunetMainWindowTest, AfterSwitchingToAdvancedTheCurrentZoneIsTheZoneShown)
{
    ProgramSettings::Instance().UserLevel = COrvoEnvironment::kBasic;
    dialogs.answerFile({ShellValues::ProjectsPath + QStringLiteral("/Four.pjd")});
    w->mnuFileItem_Click(0);
    w->mnuBaseItem_Click(0);
    ASSERT_TRUE(MOrvoGlobals::ShellEnvironment()->IsFileOpen());
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    w->mnuUsersLevel_Click(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(w->ClientHandle()->subWindowList().size(), 1);
    ASSERT_TRUE(qobject_cast<orvo::lunet::frmLunetBaseUnit *>(w->ClientHandle()->subWindowList().front()->widget()));
    // 150 twips in from the client area's corner.
    EXPECT_EQ(w->ClientHandle()->subWindowList().front()->pos(), QPoint(150 / 15, 150 / 15));
    EXPECT_EQ(MOrvoGlobals::OrvoEnvironment()->CurrentZone(), 1);

    // The amplifier command generator stands at the top right of the client
    // area and builds for the zone shown.
    w->move(150, 100);
    w->show();
    QCoreApplication::processEvents();
    w->mnuPaletteItem_Click(2);
    orvo::lunet::frmAmpCmd *amp = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<orvo::lunet::frmAmpCmd *>(top))
            amp = found;
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(amp->txtVal[0]->text(), QStringLiteral("1"));
    using orvo::test::WindowAnchor;
    EXPECT_EQ(orvo::test::describe(orvo::test::checkWindowPlace(amp, w, w->ClientHandle(), WindowAnchor::ClientTopRight)),
              QString());
}

} // namespace
} // namespace lunettest
