// The advanced eight-zone editor's Paging tab, driven as a user does: the
// door bell switched on and off, the control input, source, switch type,
// duration and each zone's action chosen, and what the project's system
// settings then hold when the project is opened again.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include "app/sarvel/controls/kvSarvelPaging.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelSystemSettings;
using orvo::sarvel::FSarvelAdvBase;
using orvo::sarvel::kvSarvelPaging;

// settings() and door() act on the open window, while storedSettings() closes it. A test that has
// called storedSettings() therefore works on the returned object and calls openWindow() before it
// uses door() again.
class AdvPagingTab : public AdvWindowTest {
protected:
    kvSarvelPaging *door() { return child<kvSarvelPaging>(QStringLiteral("kvDoorBell")); }
    // A click on a check box's or option's indicator.
    static void press(QWidget *w)
    {
        // Six pixels in from the left edge at half height: a box 20 high is hit at (6, 10). The
        // middle of a wide check box may lie beyond its label, where a click does not toggle it.
        const QPointF at(6, w->height() / 2.0);
        mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    // The user picks the entry of that text.
    static void pick(QComboBox *list, const QString &entry)
    {
        // findText gives -1 for an unknown text. The assertion then leaves only this helper, and
        // the test runs on with a failure recorded. Picking the entry already shown sends no index
        // change.
        const int at = list->findText(entry);
        ASSERT_GE(at, 0) << entry.toStdString();
        list->setCurrentIndex(at);
    }
    // The click toggles the box, so paging has to be off beforehand; on a project with paging on
    // it would clear the settings instead.
    void enablePaging()
    {
        selectTab(7);
        ASSERT_FALSE(door()->PageEnabled());
        press(door()->chkPageEnabled());
        ASSERT_TRUE(door()->PageEnabled());
    }
    CSarvelSystemSettings &settings() { return *window->SystemSettings(); }
    // The settings as the project file holds them (the window closed).
    std::unique_ptr<CSarvelSystemSettings> storedSettings()
    {
        // The settings object is built without arguments and reads the project open at that
        // moment, so the file has to be reopened first.
        reopenFile();
        return std::make_unique<CSarvelSystemSettings>();
    }
    // The expansion option is on tab 4. The helper ends on the Paging tab so that callers can go
    // straight on with door().
    void expand(bool on)
    {
        selectTab(4);
        click(button(QStringLiteral("optExpanded_%1").arg(on ? 1 : 0)));
        ASSERT_EQ(window->ZoneCount(), on ? 16 : 8);
        selectTab(7);
    }
};

TEST_F(AdvPagingTab, AProjectWithPagingOffShowsThePanelOffAndTickingItStoresTheDefaults)
{
    ASSERT_FALSE(settings().PagingEnabled());
    selectTab(7);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenPaging);
    EXPECT_TRUE(door()->isVisible());
    EXPECT_FALSE(door()->chkPageEnabled()->isChecked());
    EXPECT_FALSE(door()->cboAudioSrc()->isEnabled());
    EXPECT_FALSE(door()->cboZones(1)->isEnabled());

    press(door()->chkPageEnabled());
    EXPECT_TRUE(settings().PagingEnabled());
    // Sources are stored from 0 and shown from 1: 6 appears as "Control 7" and 7 as "Source 8".
    EXPECT_EQ(settings().PagingSenseSource(), 6);
    EXPECT_EQ(settings().PagingAudioSource(), 7);
    EXPECT_EQ(door()->cboControlSrc()->currentText(), QStringLiteral("Control 7"));
    EXPECT_EQ(door()->cboAudioSrc()->currentText(), QStringLiteral("Source 8"));
    EXPECT_TRUE(door()->cboAudioSrc()->isEnabled());
    EXPECT_FALSE(door()->cboZones(9)->isEnabled()) << "no secondary unit";

    const auto stored = storedSettings();
    EXPECT_TRUE(stored->PagingEnabled());
    EXPECT_EQ(stored->PagingSenseSource(), 6);
    EXPECT_EQ(stored->PagingAudioSource(), 7);
}

TEST_F(AdvPagingTab, TheUsersChoicesAreStoredAndShownWhenTheProjectOpensAgain)
{
    enablePaging();
    // Each choice differs from what enabling paging stores by itself, so a choice that was lost
    // would show up below.
    pick(door()->cboControlSrc(), QStringLiteral("Control 3"));
    pick(door()->cboAudioSrc(), QStringLiteral("Source 4"));
    press(door()->optSwitchType(1));
    pick(door()->cboDuration(), QStringLiteral("30 Seconds"));
    pick(door()->cboZones(2), QStringLiteral("Page Always"));
    pick(door()->cboZones(5), QStringLiteral("Mute Audio"));
    pick(door()->cboZones(8), QStringLiteral("Page when On"));
    EXPECT_EQ(settings().PagingSenseSource(), 2);
    EXPECT_EQ(settings().PagingAudioSource(), 3);
    EXPECT_EQ(settings().PageSwitchType(), 1);
    // The duration is kept in seconds, not as the position in the list.
    EXPECT_EQ(settings().PagingDuration(), 30);

    const auto stored = storedSettings();
    EXPECT_TRUE(stored->PagingEnabled());
    EXPECT_EQ(stored->PagingSenseSource(), 2);
    EXPECT_EQ(stored->PagingAudioSource(), 3);
    EXPECT_EQ(stored->PageSwitchType(), 1);
    EXPECT_EQ(stored->PagingDuration(), 30);
    // Indexed by zone less one: zone 2 has 5 (Page Always), zone 5 has 3 (Mute Audio), zone 8 has
    // 1 (Page when On), and the zones left alone have 0 (No Paging).
    const std::int32_t actions[] = {0, 5, 0, 0, 3, 0, 0, 1};
    for (std::int32_t z = 1; z <= 8; ++z)
        EXPECT_EQ(stored->ZonePageSetup(z), actions[z - 1]) << z;

    // storedSettings() left the window closed, and door() needs a new one.
    openWindow();
    EXPECT_TRUE(door()->PageEnabled());
    EXPECT_TRUE(door()->chkPageEnabled()->isChecked());
    EXPECT_EQ(door()->cboControlSrc()->currentText(), QStringLiteral("Control 3"));
    EXPECT_EQ(door()->cboAudioSrc()->currentText(), QStringLiteral("Source 4"));
    EXPECT_TRUE(door()->optSwitchType(1)->isChecked());
    EXPECT_EQ(door()->cboDuration()->currentText(), QStringLiteral("30 Seconds"));
    EXPECT_EQ(door()->cboZones(2)->currentText(), QStringLiteral("Page Always"));
    EXPECT_EQ(door()->cboZones(5)->currentText(), QStringLiteral("Mute Audio"));
    EXPECT_EQ(door()->cboZones(8)->currentText(), QStringLiteral("Page when On"));
    EXPECT_EQ(door()->cboZones(1)->currentText(), QStringLiteral("No Paging"));
    // Showing the stored values wrote nothing else.
    EXPECT_EQ(settings().PagingDuration(), 30);
    EXPECT_EQ(settings().PagingSenseSource(), 2);
}

TEST_F(AdvPagingTab, ClearingTheDoorBellClearsEveryPagingValue)
{
    enablePaging();
    // Duration, zone action and switch type are moved off 0 first; otherwise the zeros expected
    // after clearing would prove nothing.
    pick(door()->cboDuration(), QStringLiteral("45 Seconds"));
    pick(door()->cboZones(3), QStringLiteral("Page Always"));
    press(door()->optSwitchType(1));
    press(door()->chkPageEnabled());
    EXPECT_FALSE(settings().PagingEnabled());
    EXPECT_EQ(settings().PagingDuration(), 0);
    EXPECT_EQ(door()->cboDuration()->currentText(), QStringLiteral("Control Source dependant"));
    EXPECT_EQ(door()->cboZones(3)->currentText(), QStringLiteral("No Paging"));

    const auto stored = storedSettings();
    EXPECT_FALSE(stored->PagingEnabled());
    EXPECT_EQ(stored->PagingDuration(), 0);
    EXPECT_EQ(stored->PageSwitchType(), 0);
    EXPECT_EQ(stored->ZonePageSetup(3), 0);
    // 0 is also the number of "Source 1", so only PagingEnabled tells a cleared project from one
    // that pages from that source.
    EXPECT_EQ(stored->PagingAudioSource(), 0);
    openWindow();
    EXPECT_FALSE(door()->PageEnabled());
    EXPECT_FALSE(door()->chkPageEnabled()->isChecked());
}

TEST_F(AdvPagingTab, MuteOnlyAndTheMusicServerStoreWhatThePanelMakesOfThem)
{
    enablePaging();
    // Two different actions, 5 and 1, show that "Mute Only" turns each paging zone to 3 whatever
    // it was, while zone 2, which does not page, stays at 0.
    pick(door()->cboZones(1), QStringLiteral("Page Always"));
    pick(door()->cboZones(4), QStringLiteral("Page when On"));
    press(door()->optSwitchType(1));
    pick(door()->cboAudioSrc(), QStringLiteral("Mute Only"));
    // 255 lies outside the numbers of the real sources; "Music Server" takes 8, the one after
    // "Source 8".
    EXPECT_EQ(settings().PagingAudioSource(), 255);
    for (std::int32_t z : {1, 4})
        EXPECT_EQ(settings().ZonePageSetup(z), 3) << z;
    EXPECT_EQ(settings().ZonePageSetup(2), 0);

    pick(door()->cboAudioSrc(), QStringLiteral("Music Server"));
    EXPECT_EQ(settings().PagingAudioSource(), 8);
    EXPECT_EQ(settings().PageSwitchType(), 0) << "the music server carries audio only";
    EXPECT_FALSE(door()->optSwitchType(1)->isEnabled());
    const auto stored = storedSettings();
    EXPECT_EQ(stored->PagingAudioSource(), 8);
    EXPECT_EQ(stored->PageSwitchType(), 0);
    // Leaving "Mute Only" does not bring the earlier action back: zone 1 was at 5 and stays at 3.
    EXPECT_EQ(stored->ZonePageSetup(1), 3);
}

TEST_F(AdvPagingTab, TheSecondaryUnitsZonesKeepTheirActionsThroughAContraction)
{
    enablePaging();
    // Paging is on here, so it is the missing expansion alone that disables zone 12.
    EXPECT_FALSE(door()->cboZones(12)->isEnabled());
    expand(true);
    EXPECT_TRUE(door()->cboZones(12)->isEnabled());
    pick(door()->cboZones(12), QStringLiteral("Page Always"));
    EXPECT_EQ(settings().ZonePageSetup(12), 5);
    for (std::int32_t z = 1; z <= 16; ++z)
        if (z != 12) {
            EXPECT_EQ(settings().ZonePageSetup(z), 0) << z;
        }
    // Index 101 is byte 102. Zone 12 is the fourth zone of the secondary unit, so its action goes
    // into record 2, and the same byte of record 1 stays 0.
    EXPECT_EQ(memoryRecord(2)[101], 5) << "byte 102 of the secondary record";
    EXPECT_EQ(memoryRecord(1)[101], 0);

    // Opened again without expansion, then expanded: zone 12 shows what the
    // project holds for it.
    expand(false);
    reopenWindow();
    EXPECT_FALSE(door()->cboZones(12)->isEnabled());
    EXPECT_EQ(settings().ZonePageSetup(12), 5);
    // Not expanded, only zones 1 to 8 are filled in.
    EXPECT_EQ(door()->cboZones(12)->currentText(), QStringLiteral("No Paging"));
    // No window is reopened here, so expanding has to fill the list of zone 12 from the settings
    // by itself.
    expand(true);
    EXPECT_TRUE(door()->cboZones(12)->isEnabled());
    EXPECT_EQ(door()->cboZones(12)->currentText(), QStringLiteral("Page Always"));
}

} // namespace
