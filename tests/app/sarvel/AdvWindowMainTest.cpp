// The advanced eight-zone editor inside the program's main window: a new
// eight-zone project in the Advanced mode opens in it as a child window,
// and closing either the child window or the project lets go of both.
#include "EditorInMainFixture.h"

namespace {

using namespace orvo::shell;
using orvo::sarvel::FSarvelAdvBase;

class AdvWindowInMain : public sarveltest::EditorInMainTest {
protected:
    QMdiSubWindow *child() const { return EditorInMainTest::child<FSarvelAdvBase>(); }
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
