// The advanced eight-zone editor inside the program's main window: a new
// eight-zone project in the Advanced mode opens in it as a child window,
// and closing either the child window or the project lets go of both.
#include "tests/app/sarvel/windows/EditorInMainFixture.h"

#include <QScreen>

#include <algorithm>
#include <functional>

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

// Both eight-zone editors, at the main window's default size (9780 x 7020
// twips): shown whole, and back in the client area's corner after every
// resize of the main window.
TEST_F(AdvWindowInMain, EditorsAreShownWholeAndKeepToTheCorner)
{
    const struct {
        std::int32_t level;
        std::function<QMdiSubWindow *()> child;
    } levels[] = {{0, [this] { return EditorInMainTest::child<FSarvelAdvBase>(); }},
                  {1, [this] { return EditorInMainTest::child<orvo::sarvel::FSarvelBasicBase>(); }}};
    for (const auto &l : levels) {
        SCOPED_TRACE(l.level);
        w->resize(652, 468);
        QCoreApplication::processEvents();
        // The first opens before the main window is shown, as a project
        // named on the command line does.
        create(l.level);
        w->show();
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = l.child();
        ASSERT_NE(sub, nullptr);
        // Room is made for it, as far as the screen lets the main window grow.
        const QSize screen = w->screen()->availableGeometry().size();
        EXPECT_TRUE(w->ClientHandle()->width() >= sub->width() || w->width() == screen.width())
            << w->ClientHandle()->width() << " for " << sub->width() << " on " << screen.width();
        EXPECT_TRUE(w->ClientHandle()->height() >= sub->height() || w->height() == screen.height())
            << w->ClientHandle()->height() << " for " << sub->height() << " on " << screen.height();
        EXPECT_LE(w->width(), std::max(652, sub->width() + 40)) << "grown only as far as the window needs";
        for (const QSize grow : {QSize(30, 20), QSize(-10, 0), QSize(0, 15)}) {
            sub->move(40, 25);
            w->resize(w->size() + grow);
            QCoreApplication::processEvents();
            EXPECT_EQ(sub->pos(), QPoint(0, 0)) << grow.width() << "," << grow.height();
        }
        env().CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

namespace {
// A new project's first opening fills its blank source icons and loads the
// editor of either mode; nothing of that is an error, nor is a later open.
TEST_F(AdvWindowInMain, ANewProjectOpensWithoutErrorLogEntries)
{
    for (std::int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        create(level);
        EXPECT_EQ(log(), QString());
        env().CloseCurrentProject();
        env().OpenProject(project);
        ASSERT_TRUE(env().IsFileOpen());
        EXPECT_EQ(log(), QString());
        env().CloseCurrentProject();
    }
}
} // namespace
