// The four-zone windows as a user sees them: in each tab and view, at the
// size the window opens with, every control lies inside its frame, no two
// frames overlap, and every caption fits its control.
#include <QApplication>
#include <QComboBox>

#include "LayoutCheck.h"
#include "tests/app/lunet/windows/LunetWindowFixture.h"
#include "app/lunet/model/frmAmpCmd.h"

namespace lunettest {
namespace {

class LunetLayoutTest : public LunetWindowTest {
protected:
    void settle(QWidget *w)
    {
        w->show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

// Drawn over one another on purpose: the keys and source icons on the
// keypad picture, the icon editor window over the tab strip's client area,
// and the editor's two colour swatches, one over the other on their frame.
QStringList intendedOverlaps()
{
    QStringList pairs{QStringLiteral("TabCtrl|frmIconBuilder"), QStringLiteral("Frame1|PicWhite"),
                      QStringLiteral("Frame1|PicBlack"), QStringLiteral("PicWhite|PicBlack"),
                      QStringLiteral("ImgKeyPad|txtKeypadIcon")};
    for (int k = 1; k <= 16; ++k)
        pairs << QStringLiteral("ImgKeyPad|btnKey_%1").arg(k);
    for (int i = 1; i <= 4; ++i)
        pairs << QStringLiteral("ImgKeyPad|ImgSource_%1").arg(i) << QStringLiteral("txtKeypadIcon|ImgSource_%1").arg(i);
    return pairs;
}

struct View {
    const char *name;
    int userLevel;
    std::function<void(LunetEditorWindow &)> show;
};

frmLunetBaseUnit &adv(LunetEditorWindow &w) { return static_cast<frmLunetBaseUnit &>(w); }

TEST_F(LunetLayoutTest, EveryTabShowsItsControlsWhole)
{
    const View views[] = {
        {"basic keypad", 1, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(1); }},
        {"basic power management", 1, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(2); }},
        {"basic icon editor", 1, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(3); }},
        {"zones, wall keypad", 0, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(1); }},
        {"zones, keypad options", 0,
         [](LunetEditorWindow &w) {
             w.TabCtrl->SetSelectedTab(1);
             adv(w).btnKeyPadOptions_Click();
         }},
        {"sense set-up, power management", 0, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(2); }},
        {"sense set-up, triggers", 0,
         [](LunetEditorWindow &w) {
             w.TabCtrl->SetSelectedTab(2);
             adv(w).cboSetupType->setCurrentIndex(1);
         }},
        {"controller", 0, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(3); }},
        {"zone linking", 0, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(4); }},
        {"icon editor", 0, [](LunetEditorWindow &w) { w.TabCtrl->SetSelectedTab(5); }},
    };
    int level = -1;
    QSize opened;
    for (const View &v : views) {
        SCOPED_TRACE(v.name);
        if (v.userLevel != level) {
            if (env->IsFileOpen()) {
                env->CloseCurrentProject();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            open(v.userLevel);
            level = v.userLevel;
            settle(window);
            opened = window->size();
        }
        settle(window);
        v.show(*window);
        settle(window);
        const auto problems = orvo::test::checkLayout(window, intendedOverlaps());
        // The window is fixed at a size that holds the tab.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_EQ(window->size(), opened) << "one size for every tab";
        EXPECT_TRUE(window->size().expandedTo(window->minimumSizeHint()) == window->size());
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    }
}

TEST_F(LunetLayoutTest, TheAmplifierCommandWindowShowsItsControlsWhole)
{
    open(0);
    orvo::lunet::frmAmpCmd amp;
    settle(&amp);
    const auto problems = orvo::test::checkLayout(&amp);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

} // namespace
} // namespace lunettest
