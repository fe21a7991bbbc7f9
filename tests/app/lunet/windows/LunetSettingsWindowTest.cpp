// The advanced four-zone window's controller and zone-linking tabs and the
// keypad options, and the basic window's group code: each change as it
// lands in the project's system records, expansion and contraction included.
#include <QMouseEvent>

#include "tests/app/lunet/windows/LunetWindowFixture.h"

namespace lunettest {
namespace {

// Each test changes a control of an editor window, checks the live settings object at once, and
// then checks a second settings object built after the file has been closed and read again. The
// first check shows that the control is wired to the right record, the second that the change was
// saved. reopened() ends the window, so a test that goes on takes a new pointer from advanced(),
// which also refreshes the fixture's settings and model. The zone matrix is reached by row and
// column through cellOf() and clickCell().
class LunetSettingsWindowTest : public LunetWindowTest {
protected:
    // The settings as the file holds them after closing and opening again.
    std::unique_ptr<CLunetSystemSettings> reopened()
    {
        // The fixture's own settings pointer still refers to the closed project's object, hence
        // the new one built below.
        closeAndReload();
        return std::make_unique<CLunetSystemSettings>();
    }
    // Rows and columns count from 1 in a grid 16 cells wide: row 3, column 2 is 2 * 16 + 2 = 34,
    // and its mirror, row 2, column 3, is 16 + 3 = 19.
    static int cellOf(int row, int column) { return (row - 1) * 16 + column; }
    void clickCell(frmLunetBaseUnit &w, int row, int column)
    {
        QLabel *cell = w.kvZoneLinking->Cell(cellOf(row, column));
        const QPointF at(1, 1);
        // A release without a press is enough to make a cell act. It is delivered before sendEvent
        // returns, so the caller can read the new text right away.
        QMouseEvent release(QEvent::MouseButtonRelease, at, cell->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(cell, &release);
    }
    QString cellText(frmLunetBaseUnit &w, int row, int column) const
    {
        return w.kvZoneLinking->Cell(cellOf(row, column))->text();
    }
};

TEST_F(LunetSettingsWindowTest, ClicksOnACellCycleItsPair)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(4);
    // An unlinked pair becomes static, then dynamic, then unlinked again, so three clicks come
    // back to the start.
    const QStringList expected = {"S", "D", ""};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        clickCell(*w, 3, 2);
        EXPECT_EQ(cellText(*w, 3, 2), expected[i]);
        EXPECT_EQ(cellText(*w, 2, 3), expected[i]);
        // The zones are given in opposite orders here and in the next check, because a link
        // belongs to the pair and not to a direction.
        EXPECT_EQ(settings->StaticZoneLinking(2, 3), i == 0);
        EXPECT_EQ(settings->DynamicZoneLinking(3, 2), i == 1);
    }
    // A single click leaves zones 1 and 4 statically linked, which gives the reloaded file one
    // link to show beside the pair that was cycled back to none.
    clickCell(*w, 4, 1);
    auto stored = reopened();
    EXPECT_TRUE(stored->StaticZoneLinking(1, 4));
    EXPECT_FALSE(stored->StaticZoneLinking(2, 3));
    EXPECT_FALSE(stored->DynamicZoneLinking(2, 3));
}

TEST_F(LunetSettingsWindowTest, TheButtonsLinkEveryPairOfTheZonesInUse)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(4);
    w->btnLinkAllDyn->click();
    // Static comes second on purpose: the loop below can then show that it replaces the dynamic
    // links and does not add to them.
    w->btnLinkAllStatic->click();
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            if (a != b) {
                EXPECT_TRUE(settings->StaticZoneLinking(a, b)) << a << b;
                EXPECT_FALSE(settings->DynamicZoneLinking(a, b)) << a << b;
                EXPECT_EQ(cellText(*w, a, b), QStringLiteral("S"));
            }
    // Row 5 is outside the four zones in use, so the button must leave it blank.
    EXPECT_EQ(cellText(*w, 5, 1), QString());
    EXPECT_TRUE(w->isEnabled());
    auto stored = reopened();
    EXPECT_TRUE(stored->StaticZoneLinking(1, 4));
    EXPECT_FALSE(stored->StaticZoneLinking(1, 5));
    // Opened again, the matrix shows the stored links; Clear removes them.
    frmLunetBaseUnit *again = advanced();
    ASSERT_TRUE(again);
    EXPECT_EQ(cellText(*again, 2, 4), QStringLiteral("S"));
    again->TabCtrl->SetSelectedTab(4);
    again->btnLinkClear->click();
    EXPECT_EQ(cellText(*again, 2, 4), QString());
    EXPECT_FALSE(settings->StaticZoneLinking(2, 4));
}

TEST_F(LunetSettingsWindowTest, ModeOfOperationAndMonitorLockout)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(3);
    w->OptConfigMode[1]->setChecked(true);
    EXPECT_FALSE(settings->WholeHouseEnable());
    EXPECT_TRUE(settings->PriorityLockout());
    // The boxes run in rows of eight zones, four rows for the sources and a fifth for the
    // administrators: index = (row - 1) * 8 + zone. Box 4 is source 1 of zone 4, and box 5 is zone
    // 5, which a four-zone system does not have.
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[4]));
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[5]));
    w->ChkMonLckOut[10]->setChecked(true); // source 2 of zone 2
    w->ChkMonLckOut[35]->setChecked(true); // administrator of zone 3
    EXPECT_TRUE(settings->MonitorLockout(2, 2));
    EXPECT_TRUE(settings->Administrator(3));
    {
        auto stored = reopened();
        EXPECT_TRUE(stored->MonitorLockout(2, 2));
        EXPECT_TRUE(stored->Administrator(3));
        EXPECT_FALSE(stored->WholeHouseEnable());
    }
    w = advanced();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->OptConfigMode[1]->isChecked());
    EXPECT_TRUE(w->ChkMonLckOut[10]->isChecked());
    EXPECT_TRUE(w->ChkMonLckOut[35]->isChecked());
    w->OptConfigMode[0]->setChecked(true);
    // Going back to the first mode clears and disables the whole grid of 5 * 8 = 40 boxes, and the
    // settings behind it are cleared too.
    for (int i = 1; i <= 40; ++i) {
        EXPECT_FALSE(w->ChkMonLckOut[i]->isChecked()) << i;
        EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[i])) << i;
    }
    EXPECT_FALSE(settings->MonitorLockout(2, 2));
    EXPECT_FALSE(settings->Administrator(3));
    w->OptConfigMode[1]->setChecked(true);
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[36]));
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[37]));
    // Returning to the second mode enables the boxes again but does not bring back the old ticks.
    EXPECT_FALSE(w->ChkMonLckOut[10]->isChecked());
}

TEST_F(LunetSettingsWindowTest, BacklightRoutingAndIntensity)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(3);
    w->OptBackLight[1]->setChecked(true);
    EXPECT_EQ(settings->BackLight(), 0);
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->cboBacklight));
    w->OptBackLight[2]->setChecked(true);
    // The setting is the list index plus one, with 0 kept for the option that disables the list.
    // Choosing the third option starts at 6, which is index 5.
    EXPECT_EQ(settings->BackLight(), 6);
    EXPECT_EQ(w->cboBacklight->currentIndex(), 5);
    w->cboBacklight->setCurrentIndex(2);
    EXPECT_EQ(settings->BackLight(), 3);
    w->OptIRRouting[1]->setChecked(true);
    EXPECT_FALSE(settings->IRRoutingEnable());
    w->optIROutSettings[0][3]->setChecked(true);
    w->optIROutSettings[2][1]->setChecked(true);
    // The first index of the option array is the output less 3, so groups 0 and 2 are outputs 3
    // and 5. The second index is the intensity itself.
    EXPECT_EQ(settings->IrOutIntensity(3), 3);
    EXPECT_EQ(settings->IrOutIntensity(5), 1);
    w->OptBackLight[0]->setChecked(true);
    w->OptBackLight[2]->setChecked(true);
    // Leaving the third option and returning gives 6 again: the 3 chosen earlier is not
    // remembered.
    EXPECT_EQ(settings->BackLight(), 6);
    w->cboBacklight->setCurrentIndex(8);
    {
        auto stored = reopened();
        EXPECT_EQ(stored->BackLight(), 9);
        EXPECT_FALSE(stored->IRRoutingEnable());
        EXPECT_EQ(stored->IrOutIntensity(3), 3);
        EXPECT_EQ(stored->IrOutIntensity(5), 1);
    }
    w = advanced();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->OptBackLight[2]->isChecked());
    EXPECT_EQ(w->cboBacklight->currentIndex(), 8);
    EXPECT_TRUE(w->OptIRRouting[1]->isChecked());
    EXPECT_TRUE(w->optIROutSettings[0][3]->isChecked());
    EXPECT_TRUE(w->optIROutSettings[2][1]->isChecked());
}

TEST_F(LunetSettingsWindowTest, TheKeypadOptionsOfAZone)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    // The zone has to be chosen before the keypad options are shown, since they load and store the
    // values of the current zone.
    w->btnZone[3]->click();
    w->btnKeyPadOptions_Click();
    const std::uint8_t primary = settings->LCDContrast(3, true);
    EXPECT_EQ(w->SliderContrastSettings[0]->value(), primary);
    w->SliderContrastSettings[1]->setValue(40);
    EXPECT_EQ(settings->LCDContrast(3, false), 40);
    // The two sliders store separate values for one zone, so moving the second must not disturb
    // the first.
    EXPECT_EQ(settings->LCDContrast(3, true), primary);
    // The signal is emitted directly, standing in for a user's change in the group code control.
    emit w->kvPirroGroupCode->GroupCodeChanged(0x5A);
    EXPECT_EQ(settings->ZoneGroupCode(3), 0x5A);
    EXPECT_NE(settings->ZoneGroupCode(2), 0x5A);
    auto stored = reopened();
    EXPECT_EQ(stored->LCDContrast(3, false), 40);
    EXPECT_EQ(stored->ZoneGroupCode(3), 0x5A);
}

TEST_F(LunetSettingsWindowTest, TheBasicGroupCodeServesZonesOneToFour)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->kvPirroGroupCode->GroupCode(), settings->ZoneGroupCode(1));
    // The system is expanded behind the window's back, to show that the basic window still writes
    // zones 1 to 4 and leaves zone 6 with the code read below.
    settings->SetExpandedSystem(true);
    const std::uint8_t zone6 = settings->ZoneGroupCode(6);
    emit w->kvPirroGroupCode->GroupCodeChanged(0x33);
    auto stored = reopened();
    for (int z = 1; z <= 4; ++z)
        EXPECT_EQ(stored->ZoneGroupCode(z), 0x33) << z;
    EXPECT_EQ(stored->ZoneGroupCode(6), zone6);
}

TEST_F(LunetSettingsWindowTest, ExpandingAndContracting)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(3);
    // The lockout boxes are usable in this mode alone, so it is set before the expansion is
    // expected to enable those of zones 5 to 8.
    w->OptConfigMode[1]->setChecked(true);
    w->optExpanded[1]->setChecked(true);
    EXPECT_TRUE(settings->ExpandedSystem());
    EXPECT_TRUE(env->ExpandedSystem());
    EXPECT_EQ(model->ZoneCount(), 8);
    EXPECT_EQ(w->ZoneCount(), 8);
    EXPECT_TRUE(shown(w->btnZone[8]));
    EXPECT_TRUE(w->kvZoneLinking->Expanded());
    EXPECT_TRUE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[14]));
    EXPECT_TRUE(env->LunetPrjObj().CalculateProjectSize());
    w->ChkMonLckOut[14]->setChecked(true); // source 2 of zone 6
    EXPECT_TRUE(settings->MonitorLockout(6, 2));
    // This link crosses from a zone that stays to one that goes, so contraction has to remove it
    // although zone 1 remains.
    settings->SetStaticZoneLinking(1, 6, true);
    // Zone 6 chosen on the zones tab, then the system contracted.
    w->TabCtrl->SetSelectedTab(1);
    w->btnZone[6]->click();
    EXPECT_EQ(w->CurrentZone(), 6);
    w->TabCtrl->SetSelectedTab(3);
    w->optExpanded[0]->setChecked(true);
    EXPECT_FALSE(settings->ExpandedSystem());
    EXPECT_FALSE(env->ExpandedSystem());
    EXPECT_FALSE(settings->MonitorLockout(6, 2));
    EXPECT_FALSE(settings->StaticZoneLinking(1, 6));
    EXPECT_FALSE(w->ChkMonLckOut[14]->isChecked());
    EXPECT_FALSE(LunetEditorWindow::OwnEnabled(w->ChkMonLckOut[14]));
    EXPECT_FALSE(shown(w->btnZone[6]));
    // Zone 6 was current when it disappeared, so the window has to fall back to zone 1 or it would
    // go on editing a zone that no longer exists.
    EXPECT_TRUE(w->btnZone[1]->isChecked());
    EXPECT_EQ(w->CurrentZone(), 1);
    EXPECT_EQ(model->ZoneCount(), 4);
    EXPECT_EQ(w->ZoneCount(), 4);
    closeAndReload();
    // The contraction reaches the file as well: after the reload there is no object for zone 6.
    EXPECT_FALSE(P().ZoneObj(6));
}

} // namespace
} // namespace lunettest
