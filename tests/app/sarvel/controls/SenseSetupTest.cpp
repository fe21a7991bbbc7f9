// The sense set-up panel: its pages, the de-bounce sliders, the selection
// of a sense on the power-management and trigger pages, the has-commands
// flags that keep each input to one use, the tier, the stored settings and
// the proportional layout, driven as a host window and its user do.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSlider>

#include "app/sarvel/controls/kvMarkButton.h"
#include "app/sarvel/controls/kvSenseSetup.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::kvSenseSetup;
using orvo::sarvel::ownEnabled;
using orvo::widgets::PropertyBag;

namespace {

// Colours hold red in the low byte, so 0xFF0000 is blue and 255 is red. Marks are blue in tier 1
// and red in tier 2, and a button whose colour is 0 carries no mark.
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kRed = 255;

// Fixture with one shown panel whose signals are recorded in the host as text, name and arguments,
// in the order they are raised. Cases read them with host.take(), which empties the list, or check
// host.events to prove silence.
class SenseSetup : public controltest::ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The arguments are the sense, a page code and the input. Codes 1 and 2 are the trigger
        // page in tier 1 and tier 2, codes 3 and 4 the power-management page in tier 1 and tier 2.
        // Input 0 is video and 1 is current.
        QObject::connect(&panel, &kvSenseSetup::SourceSelected,
                         host.record<std::int32_t, std::int32_t, std::int32_t>("SourceSelected"));
        QObject::connect(&panel, &kvSenseSetup::DebounceChange,
                         host.record<std::int32_t, std::int32_t>("DebounceChange"));
        QObject::connect(&panel, &kvSenseSetup::PwrSenseTypeChanged, host.record<std::int32_t>("PwrSenseTypeChanged"));
        // The number reported is a screen, not a page index: page 0 gives 10, page 1 gives 8 and
        // page 2 gives 9.
        QObject::connect(&panel, &kvSenseSetup::ScreenChanged, host.record<std::int32_t>("ScreenChanged"));
        // The page checks use isVisible(), which stays false for children until the panel itself
        // is shown.
        panel.show();
    }
    // The user picks a page from the list.
    void choosePage(int page) { panel.cboSetupType()->setCurrentIndex(page); }
    // Finds the visible page by looking at all three frames instead of trusting DisplayType(). It
    // gives -1 when none is visible and fails the case when two are.
    int shownPage() const
    {
        int shown = -1;
        for (int p = 0; p < 3; ++p)
            if (panel.fraSenseSetup(p)->isVisible()) {
                EXPECT_EQ(shown, -1) << "two pages shown";
                shown = p;
            }
        return shown;
    }
    // Which source buttons carry a mark, as "sense:colour".
    QStringList marks() const
    {
        // The list runs by sense and, within a sense, power management before video before
        // current. Expected lists must follow that order, so "video2" comes before "pwr6".
        QStringList out;
        for (int n = 1; n <= 8; ++n) {
            if (auto c = panel.btnPwrSource(n)->Color())
                out << QStringLiteral("pwr%1:%2").arg(n).arg(c);
            if (auto c = panel.btnVideoTrigSource(n)->Color())
                out << QStringLiteral("video%1:%2").arg(n).arg(c);
            if (auto c = panel.btnCurrentTrigSource(n)->Color())
                out << QStringLiteral("current%1:%2").arg(n).arg(c);
        }
        return out;
    }

    kvSenseSetup panel;
};

TEST_F(SenseSetup, ANewPanelShowsTheDebouncePageAndHasRaisedNothing)
{
    EXPECT_EQ(panel.DisplayType(), 0);
    EXPECT_EQ(shownPage(), 0);
    EXPECT_TRUE(panel.fraSenseSetupType()->isVisible());
    // The signals were connected after the panel was built, so this covers showing it, not what
    // its constructor might raise.
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.fraSenseSetup(2)->title(), QStringLiteral("Sense Trigger "));
    EXPECT_EQ(panel.btnPwrSource(4)->toolTip(), QStringLiteral("300"));
    EXPECT_TRUE(panel.btnPwrSource(3)->toolTip().isEmpty());
    // Input 0 is chosen from the start, so a sense counts as video until the host or the user says
    // otherwise.
    EXPECT_TRUE(panel.optPwrSenseType(5, 0)->isChecked());
    EXPECT_EQ(panel.SliderDebounce(1)->toolTip(), QStringLiteral("<- Decrease |  Increase ->"));
}

TEST_F(SenseSetup, DebounceSettingsMapOntoTheFiveSliderPositions)
{
    struct Case {
        std::int32_t setting;
        int position;
        std::int32_t readBack;
    };
    // The match is exact, not to the nearest setting: 6 lies next to 5 but goes to the middle
    // position 3, as 0 and 255 do. The slider is the only store, so such a value reads back as 48
    // and the original number is lost.
    const Case cases[] = {{5, 1, 5},   {16, 2, 16}, {48, 3, 48}, {80, 4, 80},  {127, 5, 127},
                          {20, 3, 48}, {17, 3, 48}, {0, 3, 48},  {255, 3, 48}, {6, 3, 48}};
    for (const Case &c : cases) {
        panel.SetSenseDebounce(1, 5); // away from the middle first
        panel.SetSenseDebounce(3, c.setting);
        EXPECT_EQ(panel.SliderDebounce(3)->value(), c.position) << c.setting;
        EXPECT_EQ(panel.SenseDebounce(3), c.readBack) << c.setting;
    }
    EXPECT_TRUE(host.events.isEmpty());
    // An unlisted value that still fits a byte is not an error, so the fallback to 48 leaves no
    // log entry.
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SenseSetup, ASettingPastAByteLeavesTheSliderAndIsLogged)
{
    // Setting 80 puts the slider at position 4, which neither 300 nor -1 may change. Each of the
    // two failed calls leaves one log entry.
    panel.SetSenseDebounce(3, 80);
    panel.SetSenseDebounce(3, 300);
    panel.SetSenseDebounce(3, -1);
    EXPECT_EQ(panel.SliderDebounce(3)->value(), 4);
    EXPECT_EQ(loggedProcedures(), QStringList(2, QStringLiteral("OrvoTovrin.kvSenseSetup.SenseDebounce")));
    // The slider still reports the user's moves afterwards.
    panel.SliderDebounce(3)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // One step up from position 4 reaches 5, which is 127. An assignment that failed while the
    // slider was kept silent, and left it so, would show up here as a missing event.
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("DebounceChange(3, 127)")});
}

TEST_F(SenseSetup, SensesOutsideOneToEightHaveNoDebounce)
{
    // A sense number out of range is passed over without a log entry, and reading it gives 0. The
    // has-commands properties differ here: they log.
    for (std::int32_t sense : {0, 9, -1}) {
        panel.SetSenseDebounce(sense, 127);
        EXPECT_EQ(panel.SenseDebounce(sense), 0);
    }
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(panel.SliderDebounce(n)->value(), 1) << n; // the slider's first position, untouched
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SenseSetup, TheUserMovingASliderReportsTheSetting)
{
    // Begins in the middle, at position 3, so that going to either end is a real move; a slider
    // sends no change when its value stays the same. The assignment itself must not appear among
    // the events.
    panel.SetSenseDebounce(5, 48);
    panel.SliderDebounce(5)->triggerAction(QAbstractSlider::SliderToMaximum);
    panel.SliderDebounce(5)->triggerAction(QAbstractSlider::SliderToMinimum);
    panel.SliderDebounce(5)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("DebounceChange(5, 127)"), QStringLiteral("DebounceChange(5, 5)"),
                                        QStringLiteral("DebounceChange(5, 16)")}));
}

TEST_F(SenseSetup, ChoosingAPageReportsItsSelectionAndScreen)
{
    struct Case {
        int page;
        QStringList events;
    };
    // The selection is reported before the screen. The de-bounce page has no selection and reports
    // its screen alone. The last case returns to page 1 and expects its kept selection to be
    // reported again, not just on the first visit.
    const Case cases[] = {
        {1, {QStringLiteral("SourceSelected(1, 3, 0)"), QStringLiteral("ScreenChanged(8)")}},
        {0, {QStringLiteral("ScreenChanged(10)")}},
        {2, {QStringLiteral("SourceSelected(1, 1, 1)"), QStringLiteral("ScreenChanged(9)")}},
        {1, {QStringLiteral("SourceSelected(1, 3, 0)"), QStringLiteral("ScreenChanged(8)")}},
    };
    for (const Case &c : cases) {
        choosePage(c.page);
        EXPECT_EQ(host.take(), c.events) << c.page;
        EXPECT_EQ(shownPage(), c.page);
        EXPECT_EQ(panel.DisplayType(), c.page);
    }
    // A fresh power-management page marks "Source 1" blue; the trigger page
    // took the first sense's current trigger.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("pwr1:%1").arg(kBlue), QStringLiteral("current1:%1").arg(kBlue)}));
}

TEST_F(SenseSetup, AssigningTheDisplayTypeSwitchesThePageSilently)
{
    // Assigning the property changes the page without the events that a choice from the list
    // raises. The host hears of it through the property-change notes instead, one for each
    // assignment.
    panel.SetDisplayType(2);
    EXPECT_EQ(shownPage(), 2);
    EXPECT_EQ(panel.DisplayType(), 2);
    panel.SetDisplayType(1);
    EXPECT_EQ(shownPage(), 1);
    EXPECT_TRUE(host.events.isEmpty());
    // The silent switch still picked the selections.
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{1, 3, 0}));
    EXPECT_EQ(panel.TrigSelection(), (kvSenseSetup::Selection{1, 1, 1}));
    EXPECT_EQ(panel.Site().Changed(), (QStringList{QStringLiteral("DisplayType"), QStringLiteral("DisplayType")}));
}

TEST_F(SenseSetup, BasicModeShowsOnlyPowerManagementOverTheWholeHeight)
{
    panel.SetBasicMode(true);
    EXPECT_EQ(shownPage(), 1);
    EXPECT_FALSE(panel.fraSenseSetupType()->isVisible());
    EXPECT_TRUE(host.events.isEmpty());
    // The panel lays itself out on a resize, so one is needed before the geometry is read. With
    // the page list hidden, the page starts at 0 and takes all 500 pixels.
    panel.resize(300, 500);
    const QRect page = panel.fraSenseSetup(1)->geometry();
    EXPECT_EQ(page.top(), 0);
    EXPECT_EQ(page.height(), 500);
    EXPECT_EQ(panel.fraSenseSetup(0)->geometry(), page); // all three pages share the place

    panel.SetBasicMode(false);
    EXPECT_TRUE(panel.fraSenseSetupType()->isVisible());
    EXPECT_EQ(shownPage(), 1); // leaving basic mode keeps the page
    // One pixel wider than before, because Qt sends no resize event for an unchanged size and the
    // layout would still be that of basic mode.
    panel.resize(301, 500);
    EXPECT_GT(panel.fraSenseSetup(1)->geometry().top(), 0);
    EXPECT_EQ(panel.Site().Changed().count(QStringLiteral("BasicMode")), 2);
}

TEST_F(SenseSetup, TheLayoutScalesFromTheReferenceSize)
{
    // The design size is 4185 by 6240 twips, at 15 twips to the pixel, so this is exactly double.
    // Slider 2 is designed at 2325, 1305, 1695, 345 and lands at 4650, 2610, 3390, 690, which is
    // 310, 174, 226 by 46 pixels.
    panel.resize(8370 / 15, 12480 / 15);
    EXPECT_EQ(panel.SliderDebounce(2)->geometry(), QRect(4650 / 15, 2610 / 15, 3390 / 15, 690 / 15));
    // Every sense's options stand where sense 1's do.
    for (int n = 2; n <= 8; ++n)
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(panel.optPwrSenseType(n, k)->geometry(), panel.optPwrSenseType(1, k)->geometry()) << n << k;
            // A child's geometry is relative to its parent, so equal option positions prove
            // nothing until the frames around them are compared as well.
            EXPECT_EQ(panel.optPwrSenseType(n, k)->parentWidget()->geometry(),
                      panel.optPwrSenseType(1, k)->parentWidget()->geometry());
        }
    // Twips are cut down to whole pixels: 408 / 15 is 27.2 and gives a height of 27.
    EXPECT_EQ(panel.optPwrSenseType(1, 1)->geometry(), QRect(60 / 15, 570 / 15, 3360 / 15, 408 / 15));
    // Back at the reference size every child has its design place.
    panel.resize(4185 / 15, 6240 / 15);
    // After growing and shrinking, the slider must be back at exactly 155, 87, 113 by 23 pixels,
    // with no rounding carried over from the larger size.
    EXPECT_EQ(panel.SliderDebounce(2)->geometry(), QRect(2325 / 15, 1305 / 15, 1695 / 15, 345 / 15));
    EXPECT_EQ(panel.fraSenseSetup(1)->geometry(), QRect(1, 36, 277, 377));
}

TEST_F(SenseSetup, TheTierRepaintsTheSelectionAndReportsTheShownPage)
{
    choosePage(2);
    panel.btnVideoTrigSource(2)->click();
    // Takes the last event because choosing the page has already reported its own selection of
    // sense 1.
    EXPECT_EQ(host.take().last(), QStringLiteral("SourceSelected(2, 1, 0)"));
    panel.SetTierFlag(true);
    EXPECT_EQ(panel.btnVideoTrigSource(2)->Color(), kRed);
    // The page code goes from 1 to 2 while sense and input stay, so the host learns that the same
    // selection now stands for tier 2.
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("SourceSelected(2, 2, 0)")});
    panel.SetTierFlag(true); // unchanged: nothing
    EXPECT_TRUE(host.events.isEmpty());

    choosePage(0);
    host.take();
    // The de-bounce page is shown and has no selection to report. The hidden trigger page must
    // still be repainted and its code set back to 1, or it would come up later with the colour of
    // the wrong tier.
    panel.SetTierFlag(false);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.btnVideoTrigSource(2)->Color(), kBlue);
    EXPECT_EQ(panel.TrigSelection(), (kvSenseSetup::Selection{2, 1, 0}));

    // Tier 2 clicks carry the tier-2 page codes.
    panel.SetTierFlag(true);
    choosePage(1);
    host.take();
    panel.btnPwrSource(6)->click();
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("SourceSelected(6, 4, 0)")});
    // Both pages keep their own mark at the same time, and a tier change colours the two alike.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("video2:%1").arg(kRed), QStringLiteral("pwr6:%1").arg(kRed)}));
}

TEST_F(SenseSetup, ADesignTimeHostGetsNoReportForATierChange)
{
    // In design mode the panel keeps its state right, with the code going from 3 to 4, but does
    // not report the tier change. At run time the same call raises SourceSelected.
    panel.Site().SetUserMode(false);
    choosePage(1);
    host.take();
    panel.SetTierFlag(true);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{1, 4, 0}));
}

TEST_F(SenseSetup, PowerManagementCommandsDisableTheSameInputsTrigger)
{
    // An input that has power-management commands may not serve as a trigger too, so its trigger
    // button is switched off while the sense's other trigger stays open.
    panel.SetPwrVideoHasCommands(4, true);
    EXPECT_FALSE(ownEnabled(panel.btnVideoTrigSource(4)));
    EXPECT_TRUE(panel.PwrVideoHasCommands(4));
    panel.SelectSense(4, 1, 0);
    EXPECT_EQ(panel.btnVideoTrigSource(4)->Color(), kBlue); // the host's choice is marked as given
    // The page must be left and chosen again, since a combo box sends no change for the index it
    // already shows. Choosing it anew is what makes the panel check whether the selection is still
    // allowed.
    choosePage(0);
    host.take();
    choosePage(2);
    // The sense stays 4 and only the input moves, from the taken video to the free current.
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("SourceSelected(4, 1, 1)"), QStringLiteral("ScreenChanged(9)")}));
    EXPECT_EQ(panel.btnCurrentTrigSource(4)->Color(), kBlue);
    EXPECT_EQ(panel.btnVideoTrigSource(4)->Color(), 0u);

    // Commands on the current input send the selection back to video.
    panel.SetPwrCurrentHasCommands(4, true);
    // For a moment both inputs of sense 4 are taken, between this call and the one before. The
    // panel must come through that state and lose the mark on the current button, whose input is
    // no longer free.
    panel.SetPwrVideoHasCommands(4, false);
    EXPECT_EQ(panel.btnCurrentTrigSource(4)->Color(), 0u);
    choosePage(0);
    host.take();
    choosePage(2);
    EXPECT_EQ(host.take().first(), QStringLiteral("SourceSelected(4, 1, 0)"));
}

TEST_F(SenseSetup, TriggerCommandsOnBothInputsTakeTheSenseOffPowerManagement)
{
    panel.SetTrigVideoHasCommands(6, true);
    EXPECT_FALSE(ownEnabled(panel.optPwrSenseType(6, 0)));
    // With just the video input taken by a trigger, the sense can still be managed through its
    // current input, so that option and the source button stay enabled.
    EXPECT_TRUE(ownEnabled(panel.optPwrSenseType(6, 1)));
    EXPECT_TRUE(ownEnabled(panel.btnPwrSource(6)));
    panel.SetTrigCurrentHasCommand(6, true);
    EXPECT_FALSE(ownEnabled(panel.optPwrSenseType(6, 0)));
    EXPECT_FALSE(ownEnabled(panel.optPwrSenseType(6, 1)));
    // With both inputs taken no type may look chosen, so the option is not merely disabled but
    // also unchecked.
    EXPECT_FALSE(panel.optPwrSenseType(6, 1)->isChecked());
    EXPECT_FALSE(ownEnabled(panel.btnPwrSource(6)));
    EXPECT_TRUE(host.events.isEmpty());

    // The automatic choice skips sense 6.
    for (int n = 1; n <= 5; ++n) {
        panel.SetTrigVideoHasCommands(n, true);
        panel.SetTrigCurrentHasCommand(n, true);
    }
    // Senses 1 to 5 join sense 6 in having both inputs taken, which leaves 7 as the first free
    // one. The choice starts on video, input 0.
    choosePage(1);
    EXPECT_EQ(host.take().first(), QStringLiteral("SourceSelected(7, 3, 0)"));

    // Freeing one input is enough to bring the sense back. The video option stays off because its
    // own trigger flag is still set.
    panel.SetTrigCurrentHasCommand(6, false);
    EXPECT_TRUE(ownEnabled(panel.btnPwrSource(6)));
    EXPECT_TRUE(ownEnabled(panel.optPwrSenseType(6, 1)));
    EXPECT_FALSE(ownEnabled(panel.optPwrSenseType(6, 0)));
}

TEST_F(SenseSetup, WithNoSourceFreePowerManagementGivesWayToTheTriggers)
{
    for (int n = 1; n <= 8; ++n) {
        panel.SetTrigVideoHasCommands(n, true);
        panel.SetTrigCurrentHasCommand(n, true);
    }
    choosePage(1);
    // The user asked for page 1 but lands on page 2. The host must hear only of the page that is
    // really shown, so there is no ScreenChanged(8) first.
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("SourceSelected(1, 1, 1)"), QStringLiteral("ScreenChanged(9)")}));
    EXPECT_EQ(shownPage(), 2);
    EXPECT_EQ(panel.DisplayType(), 2);
}

TEST_F(SenseSetup, WithNoTriggerFreeTheSelectionStaysEmptyAndTheFailureIsLogged)
{
    for (int n = 1; n <= 8; ++n) {
        panel.SetPwrVideoHasCommands(n, true);
        panel.SetPwrCurrentHasCommands(n, true);
    }
    choosePage(2);
    // Sense 0 means that nothing is selected. The page is shown and its screen reported all the
    // same, because here, unlike on the power-management page, there is no other page to turn to.
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("SourceSelected(0, 1, 1)"), QStringLiteral("ScreenChanged(9)")}));
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_EQ(loggedProcedures(), QStringList{QStringLiteral("OrvoTovrin.kvSenseSetup.cboSetupType_Click")});
}

TEST_F(SenseSetup, PressingAnotherSensesOptionSelectsTheSenseBeforeItsType)
{
    choosePage(1);
    host.take();
    click(panel.optPwrSenseType(3, 1));
    EXPECT_EQ(host.take(),
              (QStringList{QStringLiteral("SourceSelected(3, 3, 0)"), QStringLiteral("PwrSenseTypeChanged(1)")}));
    click(panel.optPwrSenseType(3, 0));
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("PwrSenseTypeChanged(0)")});
    // The stored selection follows the type change as well, so its input is back at 0 though no
    // SourceSelected was raised for it.
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{3, 3, 0}));
    // A press on the option already chosen changes nothing to report but the sense.
    click(panel.optPwrSenseType(5, 0));
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("SourceSelected(5, 3, 0)")});
    EXPECT_EQ(marks(), QStringList{QStringLiteral("pwr5:%1").arg(kBlue)});
    // The source button reports the type its sense shows.
    click(panel.optPwrSenseType(7, 1));
    host.take();
    panel.btnPwrSource(7)->click();
    // The sense is already selected, yet its source button reports it again, now with input 1 as
    // set by the option click before.
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("SourceSelected(7, 3, 1)")});
}

TEST_F(SenseSetup, SelectSenseShowsThePageAndMarksWithoutEvents)
{
    panel.SelectSense(5, 3, 1);
    // The page follows from the code: 3 and 4 open power management, 1 and 2 the triggers.
    EXPECT_EQ(shownPage(), 1);
    EXPECT_EQ(panel.btnPwrSource(5)->Color(), kBlue);
    EXPECT_TRUE(panel.optPwrSenseType(5, 1)->isChecked());
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{5, 3, 1}));
    panel.SelectSense(5, 2, 0);
    EXPECT_EQ(shownPage(), 2);
    // Code 2 belongs to tier 2, but the mark is blue, since its colour follows the tier flag,
    // which is still off, and not the code given.
    EXPECT_EQ(panel.btnVideoTrigSource(5)->Color(), kBlue);
    EXPECT_EQ(panel.TrigSelection(), (kvSenseSetup::Selection{5, 2, 0}));
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.btnPwrSource(1)->Color(), 0u); // the page's own pick was replaced
}

TEST_F(SenseSetup, SelectSenseOnASenseWithBothTriggersStoresButMarksNothing)
{
    panel.SetTrigVideoHasCommands(2, true);
    panel.SetTrigCurrentHasCommand(2, true);
    // The sense has no input left for power management. The request is kept as the selection, so
    // the host reads back what it set, but no button is marked and no option checked.
    panel.SelectSense(2, 4, 1);
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{2, 4, 1}));
    EXPECT_EQ(panel.btnPwrSource(2)->Color(), 0u);
    EXPECT_FALSE(panel.optPwrSenseType(2, 1)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(SenseSetup, SelectSenseOutsideTheSensesMarksNothingAndLogs)
{
    // Both numbers are kept as given although no button exists for them. The failure goes to the
    // log and the caller gets no event.
    panel.SelectSense(9, 3, 0);
    panel.SelectSense(12, 1, 0);
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{9, 3, 0}));
    EXPECT_EQ(panel.TrigSelection(), (kvSenseSetup::Selection{12, 1, 0}));
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_FALSE(log().isEmpty());
    // The user's next click unmarks nothing it cannot find and marks its own.
    choosePage(1);
    panel.btnPwrSource(2)->click();
    // The click had an old selection without a button to clear. It must get past that and leave a
    // single mark.
    EXPECT_EQ(marks(), QStringList{QStringLiteral("pwr2:%1").arg(kBlue)});
}

TEST_F(SenseSetup, HasCommandsOutsideTheSensesKeepsNothingAndLogs)
{
    panel.SetTrigVideoHasCommands(0, true);
    panel.SetPwrCurrentHasCommands(9, true);
    EXPECT_FALSE(panel.TrigVideoHasCommands(0));
    EXPECT_FALSE(panel.PwrCurrentHasCommands(9));
    // Writing and reading each log under the same procedure name, hence four entries: two from the
    // setters, then two from the getters. The refused write leaves nothing behind, so reading
    // gives false.
    EXPECT_EQ(loggedProcedures(), (QStringList{QStringLiteral("OrvoTovrin.kvSenseSetup.TrigVideoHasCommands"),
                                               QStringLiteral("OrvoTovrin.kvSenseSetup.PwrCurrentHasCommands"),
                                               QStringLiteral("OrvoTovrin.kvSenseSetup.TrigVideoHasCommands"),
                                               QStringLiteral("OrvoTovrin.kvSenseSetup.PwrCurrentHasCommands")}));
}

TEST_F(SenseSetup, TheHostsDefaultSelectionEndsOnSenseOneWithEachSensesType)
{
    // Senses 2 and 7 hold current-sense power management, sense 5 video triggers.
    const bool pwrCurrent[9] = {false, false, true, false, false, false, false, true, false};
    for (int n = 1; n <= 8; ++n) {
        // The flags are set before any selection, because they decide which buttons and options
        // are open when SelectSense looks at them.
        panel.SetPwrCurrentHasCommands(n, pwrCurrent[n]);
        panel.SetPwrVideoHasCommands(n, false);
        panel.SetTrigCurrentHasCommand(n, false);
        panel.SetTrigVideoHasCommands(n, n == 5);
    }
    // Counting down makes sense 1 the last selected, so it is the one left marked. The triggers go
    // first and power management second, each sense with the opposite input on the two pages:
    // sense 2 is managed by current, so its trigger is video.
    for (int n = 8; n >= 1; --n)
        panel.SelectSense(n, 1, pwrCurrent[n] ? 0 : 1);
    for (int n = 8; n >= 1; --n)
        panel.SelectSense(n, 3, pwrCurrent[n] ? 1 : 0);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{1, 3, 0}));
    EXPECT_EQ(panel.TrigSelection(), (kvSenseSetup::Selection{1, 1, 1}));
    // Each sense keeps the type it was given even after the selection has moved on. Sense 5 must
    // not read as current although a trigger holds its video input.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(panel.optPwrSenseType(n, 1)->isChecked(), pwrCurrent[n]) << n;
    // Sixteen calls leave just two marks, one for each page, so a new selection has to clear the
    // one before it.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("pwr1:%1").arg(kBlue), QStringLiteral("current1:%1").arg(kBlue)}));
    EXPECT_FALSE(ownEnabled(panel.btnCurrentTrigSource(2)));
}

TEST_F(SenseSetup, StoredSettingsRoundTripAndDefaultsAreLeftOut)
{
    PropertyBag empty;
    panel.WriteProperties(empty);
    EXPECT_TRUE(empty.Keys().isEmpty());

    PropertyBag bag;
    // The names are in lower case here while the panel writes them with capitals, so the flags
    // read back below also prove that the look-up ignores case.
    bag.Set(QStringLiteral("displaytype"), 2);
    bag.Set(QStringLiteral("enabled"), false);
    bag.Set(QStringLiteral("tierflag"), true);
    bag.Set(QStringLiteral("basicmode"), true);
    kvSenseSetup restored;
    // The second panel reports to the same host list, so the silence checked after loading covers
    // it too. The connections must be made before the properties are read.
    QObject::connect(&restored, &kvSenseSetup::ScreenChanged, host.record<std::int32_t>("ScreenChanged"));
    QObject::connect(&restored, &kvSenseSetup::SourceSelected,
                     host.record<std::int32_t, std::int32_t, std::int32_t>("SourceSelected"));
    restored.ReadProperties(bag);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_TRUE(restored.TierFlag());
    EXPECT_TRUE(restored.BasicMode());
    EXPECT_FALSE(restored.Enabled());
    EXPECT_EQ(restored.DisplayType(), 1); // basic mode wins the page
    PropertyBag out;
    restored.WriteProperties(out);
    // All four values now differ from their defaults and are written. The stored page is the 1
    // that basic mode forced, not the 2 that was loaded.
    EXPECT_EQ(out.Keys(), (QStringList{QStringLiteral("DisplayType"), QStringLiteral("Enabled"),
                                       QStringLiteral("BasicMode"), QStringLiteral("TierFlag")}));
    EXPECT_EQ(out.Read<int>(QStringLiteral("DisplayType"), 0), 1);
}

TEST_F(SenseSetup, ADisabledPanelStillKnowsWhichButtonsAreFree)
{
    panel.SetEnabled(false);
    EXPECT_FALSE(panel.Enabled());
    // In Qt, a child of a disabled parent reports itself as disabled. The panel must therefore
    // look at each button's own flag when it picks a sense; with isEnabled() it would find none
    // free and give way to the trigger page.
    panel.SetDisplayType(1);
    EXPECT_EQ(panel.PwrSelection(), (kvSenseSetup::Selection{1, 3, 0}));
    EXPECT_EQ(panel.DisplayType(), 1);
    panel.SetEnabled(true);
    EXPECT_TRUE(ownEnabled(panel.btnPwrSource(1)));
}

} // namespace
