// One editor after the other in the main window: an eight-zone project, then
// a four-zone one opened from the File menu. The closed editor's frame goes
// at once and the main window keeps its size.
#include "tests/app/sarvel/windows/EditorInMainFixture.h"

#include "app/lunet/model/FourZoneModel.h"
#include "app/lunet/windows/LunetEditorWindow.h"
#include "app/model/MPirroCodes.h"

namespace sarveltest {
namespace {

class EditorSwitchTest : public EditorInMainTest {
protected:
    void installParts() override
    {
        EditorInMainTest::installParts();
        MPirroCodes::Initialize();
        orvo::lunet::InstallFourZoneModel();
        orvo::lunet::InstallLunetWindows();
    }
    void removeParts() override
    {
        orvo::lunet::RemoveLunetWindows();
        orvo::lunet::RemoveFourZoneModel();
        EditorInMainTest::removeParts();
    }
    // The document frames a user sees in the main window.
    QList<QMdiSubWindow *> shownFrames() const
    {
        QList<QMdiSubWindow *> shown;
        for (QMdiSubWindow *sub : w->ClientHandle()->subWindowList())
            if (sub->isVisible())
                shown << sub;
        return shown;
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(EditorSwitchTest, AClosedEightZoneEditorLeavesNoFrameAndTheFourZoneOneTakesItsPlace)
{
    const QString four = projectPath("Four.pjd");
    w->show();
    settle();
    // A four-zone project on disk, then an eight-zone one open.
    env().CreateLunetProject(four);
    ASSERT_TRUE(env().IsFileOpen());
    env().CloseCurrentProject();
    settle();
    create(1);
    settle();
    ASSERT_EQ(shownFrames().size(), 1);
    const QSize eightZone = w->size();

    // Closing the project takes the editor's frame away before anything
    // else can show (the recovery's file dialog, the next editor).
    env().CloseCurrentProject();
    EXPECT_TRUE(shownFrames().isEmpty()) << shownFrames().front()->windowTitle().toStdString();
    settle();

    dialogs.answerFile({four});
    w->mnuFileItem_Click(1);
    settle();
    ASSERT_TRUE(env().IsFileOpen());
    ASSERT_EQ(shownFrames().size(), 1);
    QMdiSubWindow *frame = shownFrames().front();
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Lunet System")));
    // Placed at the corner of the client area, not beside a frame that was.
    EXPECT_LT(frame->x(), 50);
    EXPECT_LT(frame->y(), 50);
    // The main window grows only as far as the four-zone editor needs.
    const QRect area = w->ClientHandle()->rect();
    const int need = frame->geometry().right() + 1 + frame->x();
    EXPECT_TRUE(w->width() == eightZone.width() || area.width() <= need + 1)
        << w->width() << " wide, the editor needs " << need << ", the eight-zone window had " << eightZone.width();
}

} // namespace
} // namespace sarveltest
