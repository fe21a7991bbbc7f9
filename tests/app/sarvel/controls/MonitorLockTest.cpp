// The monitor lockout matrix: the host's boxes set silently, the user's
// clicks reported by zone and source or administrator zone, the boxes that
// switching off or to eight zones clears reported as the user's would be,
// the balloon help, the fixed aspect and the layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include "app/sarvel/controls/kvSarvelMonitorLock.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::kvSarvelMonitorLock;
using orvo::widgets::PropertyBag;

namespace {

// The matrix has 16 zones across and nine rows down: eight sources and the administrator row. Box
// numbers run from 1 by row, so source s and zone z give (s - 1) * 16 + z, and administrator zone
// z is 128 + z.
class MonitorLock : public controltest::ControlTest {
protected:
    // The signals are connected before any test touches the matrix, so a change that should be
    // silent would show up in the event log.
    void SetUp() override
    {
        ControlTest::SetUp();
        QObject::connect(&matrix, &kvSarvelMonitorLock::MonitorLocked,
                         host.record<std::int32_t, std::int32_t, bool>("MonitorLocked"));
        QObject::connect(&matrix, &kvSarvelMonitorLock::AdminSet, host.record<std::int32_t, bool>("AdminSet"));
        matrix.show();
    }
    // The host's set-up of an expanded system with the matrix on.
    void open(bool expanded)
    {
        matrix.SetExpanded(expanded);
        matrix.SetEnabled(true);
    }
    // isChecked adds 1 or 0, which makes the sum the number of ticked boxes over all 144.
    int checkedCount() const
    {
        int n = 0;
        for (int i = 1; i <= 144; ++i)
            n += matrix.ChkMonLckOut(i)->isChecked();
        return n;
    }
    // The move is sent to the box itself, even when it is disabled, so the matrix has to find out
    // which box the mouse is over and whether it is open.
    void moveOver(int index)
    {
        QCheckBox *box = matrix.ChkMonLckOut(index);
        QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), box->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    }

    kvSarvelMonitorLock matrix;
};

TEST_F(MonitorLock, ANewMatrixIsClearAndClosed)
{
    EXPECT_FALSE(matrix.Enabled());
    EXPECT_FALSE(matrix.Expanded());
    for (int i = 1; i <= 144; ++i) {
        EXPECT_FALSE(matrix.ChkMonLckOut(i)->isEnabled()) << i;
        EXPECT_FALSE(matrix.ChkMonLckOut(i)->isChecked()) << i;
    }
    EXPECT_TRUE(matrix.isEnabled()); // the control itself stays enabled
    EXPECT_EQ(matrix.lblSource(9)->text(), QStringLiteral("Admin"));
    EXPECT_EQ(matrix.LblZone(16)->text(), QStringLiteral("16"));
}

TEST_F(MonitorLock, TheHostsBoxesAreSetSilentlyAndTheUsersClicksReported)
{
    open(true);
    matrix.LockZone(3, 2, true);
    // Zone 3, source 2 is box (2 - 1) * 16 + 3 = 19, and administrator zone 5 below is 128 + 5 =
    // 133.
    EXPECT_TRUE(matrix.ChkMonLckOut(19)->isChecked());
    matrix.AdminZone(5, true);
    EXPECT_TRUE(matrix.ChkMonLckOut(133)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());

    // The first two boxes were ticked by the host, so the user's click clears them and reports
    // false; the other three were empty and report true.
    matrix.ChkMonLckOut(19)->click();
    matrix.ChkMonLckOut(133)->click();
    matrix.ChkMonLckOut(128)->click();
    matrix.ChkMonLckOut(1)->click();
    matrix.ChkMonLckOut(144)->click();
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("MonitorLocked(3, 2, false)"), QStringLiteral("AdminSet(5, false)"),
                                        QStringLiteral("MonitorLocked(16, 8, true)"),
                                        QStringLiteral("MonitorLocked(1, 1, true)"), QStringLiteral("AdminSet(16, true)")}));
}

TEST_F(MonitorLock, ABoxOutsideTheMatrixIsLoggedAndTheMatrixGoesOn)
{
    open(true);
    // Source 10, zone 1 would be box 145, and so would administrator zone 17. Both lie just past
    // the last box, 144.
    matrix.LockZone(1, 10, true);
    matrix.AdminZone(17, true);
    EXPECT_EQ(checkedCount(), 0);
    EXPECT_EQ(loggedProcedures(), (QStringList{QStringLiteral("OrvoTovrin.kvSarvelMonitorLock.LockZone"),
                                               QStringLiteral("OrvoTovrin.kvSarvelMonitorLock.AdminZone")}));
    matrix.ChkMonLckOut(2)->click();
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("MonitorLocked(2, 1, true)")});
}

TEST_F(MonitorLock, ContractingClearsAndClosesZonesNineToSixteenReportingEachCheckedBox)
{
    open(true);
    // Two source locks and one administrator box are set in the upper zones, and one lock in zone
    // 8, the last zone that stays open.
    matrix.LockZone(9, 1, true);
    matrix.LockZone(16, 8, true);
    matrix.AdminZone(12, true);
    matrix.LockZone(8, 3, true);
    matrix.SetExpanded(false);
    // The reports come in box order, 9, 128 and 140, so the source rows come before the
    // administrator row.
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("MonitorLocked(9, 1, false)"),
                                        QStringLiteral("MonitorLocked(16, 8, false)"), QStringLiteral("AdminSet(12, false)")}));
    for (int i = 1; i <= 144; ++i) {
        // Gives the position in the row, counted from 0: box 9 gives 8 and is closed, box 40 gives
        // 39 % 16 = 7 and stays open.
        const bool high = (i - 1) % 16 >= 8;
        EXPECT_EQ(matrix.ChkMonLckOut(i)->isEnabled(), !high) << i;
    }
    EXPECT_TRUE(matrix.ChkMonLckOut(40)->isChecked()); // zone 8, source 3 stays
    EXPECT_EQ(matrix.Site().Changed().back(), QStringLiteral("Expanded"));
}

TEST_F(MonitorLock, SwitchingOffClearsEveryBoxReportingEachCheckedOne)
{
    // The second round uses the same matrix that the first one switched off, so it also shows that
    // the matrix can be opened again.
    for (bool expanded : {false, true}) {
        open(expanded);
        matrix.LockZone(1, 1, true);
        matrix.AdminZone(2, true);
        if (expanded)
            matrix.LockZone(10, 4, true);
        matrix.SetEnabled(false);
        QStringList expected{QStringLiteral("MonitorLocked(1, 1, false)")};
        // Zone 10 exists only in the expanded round. Its box 58 lies between box 1 and
        // administrator box 130, hence its place in the list.
        if (expanded)
            expected << QStringLiteral("MonitorLocked(10, 4, false)");
        expected << QStringLiteral("AdminSet(2, false)");
        EXPECT_EQ(host.take(), expected) << expanded;
        EXPECT_EQ(checkedCount(), 0);
        EXPECT_FALSE(matrix.ChkMonLckOut(1)->isEnabled());
    }
}

TEST_F(MonitorLock, SettingTheCurrentValueChangesNothing)
{
    open(true);
    matrix.LockZone(12, 5, true);
    // Forgets the changes made by opening the matrix, so only the repeated settings below could
    // fill the list.
    matrix.Site().ClearChanged();
    matrix.SetEnabled(true);
    matrix.SetExpanded(true);
    matrix.SetEnabled(true);
    // Zone 12, source 5 is box 4 * 16 + 12 = 76. It would be cleared if setting the same value
    // again ran the switching-off or contracting step.
    EXPECT_TRUE(matrix.ChkMonLckOut(76)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_TRUE(matrix.Site().Changed().isEmpty());
}

TEST_F(MonitorLock, TheBalloonNamesTheCellUnderTheMouseOnlyWhenItIsOpen)
{
    // Box 17 is the first one of the second row, and 144 is the last of the administrator row.
    EXPECT_EQ(kvSarvelMonitorLock::TooltipText(17), QStringLiteral("Zone 1 <-> Source 2"));
    EXPECT_EQ(kvSarvelMonitorLock::TooltipText(144), QStringLiteral("Zone 16 <-> Admin"));
    open(false);
    moveOver(2);
    EXPECT_EQ(matrix.BalloonText(), QStringLiteral("Zone 2 <-> Source 1"));
    EXPECT_TRUE(matrix.blnMonitor_ShowPopup());
    moveOver(10); // zone 10 is closed
    EXPECT_TRUE(matrix.BalloonText().isEmpty());
    EXPECT_FALSE(matrix.blnMonitor_ShowPopup());
    // In design mode the popup is allowed even though the text is still empty from the closed box.
    matrix.Site().SetUserMode(false);
    EXPECT_TRUE(matrix.blnMonitor_ShowPopup());
}

TEST_F(MonitorLock, TheMatrixKeepsItsAspect)
{
    // Only the width counts here. The design proportion is 7095 to 3615, so a width of 196 needs a
    // height of about 100, and the requested 40 is dropped.
    matrix.resize(2940 / 15, 600 / 15);
    EXPECT_EQ(matrix.size(), QSize(196, 100));
    // The width is the one the matrix already has, so this time the height leads: 200 * 7095 /
    // 3615 is about 392.
    matrix.resize(196, 3000 / 15);
    EXPECT_EQ(matrix.size(), QSize(392, 200));
    // Both changed: the width wins.
    matrix.resize(588, 50);
    EXPECT_EQ(matrix.size(), QSize(588, 300));
}

TEST_F(MonitorLock, WidthsFollowTheHeightAndLeftsTheWidth)
{
    matrix.resize(7095 * 2 / 15, 100);
    const QSize size = matrix.size();
    ASSERT_EQ(size, QSize(946, 483));
    // The factors are design size over actual size, with 15 design units to a pixel. At a width of
    // 946, fx is 0.5 and fy slightly less.
    const double fx = 7095.0 / (size.width() * 15);
    const double fy = 3615.0 / (size.height() * 15);
    // Only the left edge uses fx; width and height both use fy, which keeps the boxes square. Box
    // 1 has its left edge at 750 / 0.5 / 15 = 100 and is 34 pixels wide and high.
    const auto expect = [&](QWidget *w, double l, double t, double wd, double ht) {
        EXPECT_EQ(w->geometry(), QRect(qRound(l / fx / 15), qRound(t / fy / 15), qRound(wd / fy / 15),
                                       qRound(ht / fy / 15)))
            << w->objectName().toStdString();
    };
    expect(matrix.ChkMonLckOut(1), 750, 420, 255, 255);
    expect(matrix.ChkMonLckOut(144), 6795, 3300, 255, 255);
    expect(matrix.lblSource(9), 0, 3300, 705, 255);
    expect(matrix.findChild<QLabel *>(QStringLiteral("LblHeading")), 3345, 0, 450, 195);
}

TEST_F(MonitorLock, StoredSettingsRestoreTheDisplay)
{
    PropertyBag bag;
    // The key is stored in lower case and still found, so the name's case does not matter on
    // reading.
    bag.Set(QStringLiteral("enabled"), true);
    kvSarvelMonitorLock restored;
    restored.ReadProperties(bag);
    EXPECT_TRUE(restored.Enabled());
    EXPECT_FALSE(restored.Expanded());
    EXPECT_TRUE(restored.ChkMonLckOut(8)->isEnabled());
    EXPECT_FALSE(restored.ChkMonLckOut(9)->isEnabled());
    PropertyBag out;
    restored.WriteProperties(out);
    // Expanded still has its default and is therefore not written.
    EXPECT_EQ(out.Keys(), QStringList{QStringLiteral("Enabled")});
}

} // namespace
