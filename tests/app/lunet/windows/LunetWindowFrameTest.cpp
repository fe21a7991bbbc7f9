// The two four-zone editor windows as the environment opens them: which
// window a project gets, their state after loading, their tabs and the
// frames each tab shows, and the two ways they end.
#include <QComboBox>
#include <QTimer>

#include "tests/app/lunet/windows/LunetWindowFixture.h"
#include "app/widgets/icons/frmIconBuilder.h"

namespace lunettest {
namespace {

// These tests follow an editor window from opening to closing: the user level picks its class,
// loading puts it on the first tab and zone 1, each tab swaps the visible frames, and closing it
// either ends the project or leaves it open. Visibility is judged by shown(), which asks whether a
// widget was hidden explicitly, so frames can be checked without the window being on screen. The
// basic and advanced windows number their tabs differently but report comparable screen numbers.
// Where a test opens a second window, the first project is closed and its deletions are sent
// beforehand.
class LunetWindowFrameTest : public LunetWindowTest {};

TEST_F(LunetWindowFrameTest, TheUserLevelChoosesTheWindow)
{
    FLunetBasic *b = basic();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->objectName(), QStringLiteral("FLunetBasic"));
    EXPECT_EQ(b->BaseUnitModel(), 48);
    // One file serves both levels, so this project has to be closed before advanced() opens it
    // again.
    env->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmLunetBaseUnit *a = advanced();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->objectName(), QStringLiteral("frmLunetBaseUnit"));
}

TEST_F(LunetWindowFrameTest, TheBasicWindowAfterLoading)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->CurrentUserScreen(), 1);
    EXPECT_EQ(w->CurrentZone(), 1);
    EXPECT_EQ(w->ActiveSense(), 1);
    EXPECT_EQ(env->CurrentZone(), 1);
    // The title is a fixed text padded with five spaces, followed by the name of the open
    // database.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Lunet System     ") + MDBase::DBName());
    EXPECT_EQ(w->TabCtrl->Tabs(), 3);
    EXPECT_EQ(w->TabCtrl->Caption(1), QStringLiteral("Keypad"));
    EXPECT_EQ(w->TabCtrl->Caption(2), QStringLiteral("Power Management"));
    EXPECT_EQ(w->TabCtrl->Caption(3), QStringLiteral("Icon Editor"));
    // The selected tier button is coloured 0xFF0000 and the other has colour 0, so tier 1 is the
    // tier being edited after loading.
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTierSel[0]), 0xFF0000u);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTierSel[1]), 0u);
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_TRUE(shown(w->FraMacCmdLst));
    EXPECT_FALSE(shown(w->fraPowerMgmt));
    // Every sense's option pair ends disabled; key 1 of zone 1 is on show.
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->fraPwrOptions[n])) << n;
    // A result of 1 means that the key shows its tier 1 picture, in step with the tier button
    // above.
    EXPECT_EQ(picture(1), 1);
    EXPECT_EQ(w->TreeView()->Node(1)->text(0), QStringLiteral("KeyPad IR Command Macro"));
}

TEST_F(LunetWindowFrameTest, TheAdvancedWindowAfterLoading)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->CurrentUserScreen(), 1);
    EXPECT_EQ(w->CurrentZone(), 1);
    EXPECT_FALSE(w->DisplayGuard());
    EXPECT_EQ(w->TabCtrl->Tabs(), 5);
    EXPECT_EQ(w->TabCtrl->Caption(1), QStringLiteral("Zone 1"));
    EXPECT_EQ(w->TabCtrl->Caption(5), QStringLiteral("Icon Editor"));
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_TRUE(shown(w->fraZones));
    EXPECT_FALSE(shown(w->fraPirroKeyPad));
    EXPECT_EQ(w->cboSetupType->currentText(), QStringLiteral("Power Management"));
    EXPECT_FALSE(shown(w->fraSenseTriggersConfig));
    ASSERT_EQ(w->cboBacklight->count(), 10);
    // The entry at index i stands for i + 1 seconds, and the first is spelled in the singular.
    EXPECT_EQ(w->cboBacklight->itemText(0), QStringLiteral("1 Second"));
    EXPECT_EQ(w->cboBacklight->itemText(9), QStringLiteral("10 Seconds"));
    EXPECT_TRUE(w->btnZone[1]->isChecked());
    EXPECT_TRUE(w->OptKeypadType[0]->isChecked());
    EXPECT_TRUE(w->kvZoneLinking->Lunet());
    // The button exists but stays hidden while the system has four zones.
    EXPECT_FALSE(shown(w->btnZone[5]));
    EXPECT_EQ(env->CurrentZone(), 1);
}

TEST_F(LunetWindowFrameTest, TheBasicTabsShowTheirFrames)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    frmIconBuilder *icons = w->IconBuilder();
    ASSERT_TRUE(icons);
    w->TabCtrl->SetSelectedTab(2);
    EXPECT_EQ(w->CurrentUserScreen(), 2);
    EXPECT_TRUE(shown(w->fraPowerMgmt));
    EXPECT_FALSE(shown(w->FraKeyPad));
    // The two tier buttons are shared between tabs and renamed: the second selects the power-off
    // macro here and tier 2 on the keypad tab.
    EXPECT_EQ(w->vaBtnTierSel[1]->text(), QStringLiteral("Power off"));
    EXPECT_EQ(w->ActiveZone(), 255);
    w->TabCtrl->SetSelectedTab(3);
    // The screen number is not the tab number: the icon editor is the third tab here but reports
    // 5, the same as in the advanced window.
    EXPECT_EQ(w->CurrentUserScreen(), 5);
    EXPECT_TRUE(icons->isVisible());
    // The preview timer has to follow the visibility of the icon editor, or it would keep running
    // behind the other tabs.
    EXPECT_TRUE(icons->PreviewTimer()->isActive());
    EXPECT_FALSE(shown(w->FraMacCmdLst));
    EXPECT_FALSE(shown(w->fraPowerMgmt));
    w->TabCtrl->SetSelectedTab(1);
    EXPECT_FALSE(icons->isVisible());
    EXPECT_FALSE(icons->PreviewTimer()->isActive());
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_EQ(w->vaBtnTierSel[1]->text(), QStringLiteral("Tier 2"));
    // The tab already chosen shows again.
    w->TabCtrl->SetSelectedTab(1);
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_EQ(w->CurrentUserScreen(), 1);
}

TEST_F(LunetWindowFrameTest, TheAdvancedTabsShowTheirFrames)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    struct Case {
        short tab;
        std::vector<QWidget *> shownFrames;
        std::vector<QWidget *> hiddenFrames;
        QString firstCaption;
        // Expected ActiveZone(): 255 on the sense tab, 0 on the tabs that edit no zone's keys, and
        // the zone number on the keypad tab.
        std::int32_t zone;
    };
    // The order matters. Tab 1 is on show after loading, so it comes last, which tests the way
    // back to it and the return of its caption from "Zones " to "Zone 1".
    const std::vector<Case> cases = {
        {2, {w->FraSenseSetup, w->FraMacCmdLst}, {w->FraKeyPad, w->fraZones, w->FraSysSetup, w->fraZoneLinking},
         QStringLiteral("Zones "), 255},
        {3, {w->FraSysSetup}, {w->FraMacCmdLst, w->FraSenseSetup, w->fraZones, w->FraKeyPad}, QStringLiteral("Zones "), 0},
        {4, {w->fraZoneLinking}, {w->FraSysSetup, w->FraMacCmdLst, w->fraZones}, QStringLiteral("Zones "), 0},
        {5, {}, {w->fraZoneLinking, w->FraMacCmdLst, w->FraKeyPad, w->fraZones}, QStringLiteral("Zones "), 0},
        {1, {w->FraKeyPad, w->FraMacCmdLst, w->fraZones}, {w->FraSysSetup, w->fraZoneLinking, w->FraSenseSetup},
         QStringLiteral("Zone 1"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        w->TabCtrl->SetSelectedTab(c.tab);
        // In this window the screen number and the tab number agree for all five tabs.
        EXPECT_EQ(w->CurrentUserScreen(), c.tab);
        for (QWidget *f : c.shownFrames)
            EXPECT_TRUE(shown(f)) << f->objectName().toStdString();
        for (QWidget *f : c.hiddenFrames)
            EXPECT_FALSE(shown(f)) << f->objectName().toStdString();
        EXPECT_EQ(w->TabCtrl->Caption(1), c.firstCaption);
        EXPECT_EQ(w->ActiveZone(), c.zone);
        EXPECT_EQ(w->IconBuilder()->isVisible(), c.tab == 5);
        EXPECT_EQ(w->IconBuilder()->PreviewTimer()->isActive(), c.tab == 5);
    }
}

TEST_F(LunetWindowFrameTest, TheCloseBoxClosesTheProjectAndHideBaseDoesNot)
{
    for (std::int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        open(level);
        window->close();
        EXPECT_FALSE(env->IsFileOpen());
        // The environment lets go of the window during close() itself, before the deferred
        // deletion on the next line is carried out.
        EXPECT_FALSE(env->CurrentBaseUnit());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    open(0);
    // A QPointer turns null when its object is destroyed, so it can be tested after HideBase()
    // where a plain pointer would dangle.
    QPointer<frmIconBuilder> icons = window->IconBuilder();
    window->HideBase();
    EXPECT_TRUE(env->IsFileOpen());
    EXPECT_FALSE(window->isVisible());
    // No deferred deletions have been sent since HideBase(), so the icon editor was destroyed
    // within that call, while the window itself is merely hidden.
    EXPECT_TRUE(icons.isNull());
    // The environment's close does not ask the window again.
    env->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(env->IsFileOpen());
}

TEST_F(LunetWindowFrameTest, TransfersAndCountsThroughTheEditorInterface)
{
    FLunetBasic *b = basic();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ZoneCount(), 4);
    EXPECT_EQ(b->SourceCount(), 4);
    b->BaseUnitXfer();
    b->IconXfer();
    // The runner installed by the fixture records each requested mode and transfers nothing: 2 for
    // the base unit, 4 for the icons.
    EXPECT_EQ(transfers, (std::vector<std::int32_t>{2, 4}));
    env->CloseCurrentProject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Emptying the list lets the advanced window's requests be compared on their own.
    transfers.clear();
    frmLunetBaseUnit *a = advanced();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ZoneCount(), 4);
    a->BaseUnitXfer();
    // The flag is held both by the settings and by the environment. The expansion option of the
    // window changes both, so a test that goes around it sets the two together.
    settings->SetExpandedSystem(true);
    env->SetExpandedSystem(true);
    EXPECT_EQ(a->ZoneCount(), 8);
    a->BaseUnitXfer();
    // The base unit transfer asks for mode 2 with four zones and mode 6 once the system has eight.
    EXPECT_EQ(transfers, (std::vector<std::int32_t>{2, 6}));
}

} // namespace
} // namespace lunettest
