// The door bell and paging panel: its start-up defaults, what the host
// pushes in, the user's choices with the mute-only, music-server and
// expanded-system rules, the defaults put back when paging is switched off,
// and the proportional layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "app/sarvel/controls/kvSarvelPaging.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::kvSarvelPaging;

namespace {

// Joins each item's text and its code, so that one comparison covers the wording, the codes and
// the order of a list.
QStringList itemsOf(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << QStringLiteral("%1=%2").arg(list->itemText(i)).arg(list->itemData(i).toInt());
    return out;
}

// The codes follow the order of the list and are not sorted, so an item's index must not be used
// as its action code.
const QStringList kFullSet{QStringLiteral("No Paging=0"), QStringLiteral("Mute Audio=3"),
                           QStringLiteral("Page when On=1"), QStringLiteral("Page Always=5")};
const QStringList kMuteSet{QStringLiteral("No Paging=0"), QStringLiteral("Mute Audio=3")};

// Plays the host of a paging panel: it pushes values in through the setters, picks items as the
// user would, and compares the events in the order raised.
class PagingPanel : public controltest::ControlTest {
protected:
    // The host is connected before ReadProperties, so events raised during start-up are caught.
    // Taking them into creationEvents leaves the log empty for the test.
    void SetUp() override
    {
        ControlTest::SetUp();
        connectHost(panel);
        panel.ReadProperties();
        panel.show();
        creationEvents = host.take();
    }
    // Takes the panel as a parameter so that a test can connect a second one; its events go to the
    // same log.
    void connectHost(kvSarvelPaging &p)
    {
        // PageEnabled names both the signal and the getter, so the overload has to be picked by
        // its bool argument.
        QObject::connect(&p, qOverload<bool>(&kvSarvelPaging::PageEnabled), host.record<bool>("PageEnabled"));
        QObject::connect(&p, &kvSarvelPaging::AudioSourceChanged, host.record<std::int32_t>("AudioSourceChanged"));
        QObject::connect(&p, &kvSarvelPaging::CtrlSourceChanged, host.record<std::int32_t>("CtrlSourceChanged"));
        QObject::connect(&p, &kvSarvelPaging::ZoneSettingsChanged,
                         host.record<std::int32_t, std::int32_t>("ZoneSettingsChanged"));
        // The signal passes its argument by reference and the handler runs directly, so the answer
        // is in place when the panel goes on after raising it.
        QObject::connect(&p, &kvSarvelPaging::ExternalAudioSelected, [this](bool &accept) {
            host.events << QStringLiteral("ExternalAudioSelected");
            accept = acceptMuteOnly;
        });
        QObject::connect(&p, &kvSarvelPaging::SwitchTypeChanged, host.record<std::int32_t>("SwitchTypeChanged"));
        QObject::connect(&p, &kvSarvelPaging::DurationChanged, host.record<int>("DurationChanged"));
    }
    // The host's load with paging on, as the advanced editor pushes it.
    void pushStored(bool expanded, std::int32_t source, std::int32_t input, std::int32_t switchType,
                    std::uint8_t duration, std::int32_t action)
    {
        panel.SetExpanded(expanded);
        panel.SetPageEnabled(true);
        panel.SetCurrentAudioSource(source);
        panel.SetCurrentCtrlInput(input);
        panel.SetSwitchType(switchType);
        panel.SetDuration(duration);
        // Without expansion only zones 1 to 8 are pushed, and zones 9 to 16 keep the action they
        // had.
        for (int z = 1; z <= (expanded ? 16 : 8); ++z)
            panel.SetZonePageAction(z, action);
    }
    // The user picks the item of that code in the list.
    static void choose(QComboBox *list, std::int32_t code) { list->setCurrentIndex(list->findData(code)); }
    // Reads the action from the list's selection. A list with nothing selected also gives 0, the
    // code of "No Paging".
    std::int32_t zoneAction(int zone) const
    {
        const QComboBox *list = panel.cboZones(zone);
        return list->itemData(list->currentIndex()).toInt();
    }
    // Builds the events expected when zones first to last, both included, are reported in turn
    // with the same action.
    QStringList zoneEvents(int first, int last, std::int32_t action) const
    {
        QStringList out;
        for (int z = first; z <= last; ++z)
            out << QStringLiteral("ZoneSettingsChanged(%1, %2)").arg(z).arg(action);
        return out;
    }
    // Codes count from 0 and labels from 1, so input 6 reads "Control 7" and source 7 reads
    // "Source 8".
    void expectDefaults()
    {
        EXPECT_EQ(panel.CurrentCtrlInput(), 6);
        EXPECT_EQ(panel.cboControlSrc()->currentText(), QStringLiteral("Control 7"));
        EXPECT_EQ(panel.CurrentAudioSource(), 7);
        EXPECT_EQ(panel.cboAudioSrc()->currentText(), QStringLiteral("Source 8"));
        EXPECT_EQ(panel.SwitchType(), 0);
        EXPECT_EQ(panel.Duration(), 0);
        EXPECT_EQ(panel.cboDuration()->currentText(), QStringLiteral("Control Source dependant"));
        // All 16 zones are checked, since the defaults also cover those that are closed in a
        // single-unit system.
        for (int z = 1; z <= 16; ++z)
            EXPECT_EQ(panel.cboZones(z)->currentText(), QStringLiteral("No Paging")) << z;
    }

    kvSarvelPaging panel;
    QStringList creationEvents;
    // The answer given to the panel when the user picks "Mute Only"; a test sets it to false to
    // refuse.
    bool acceptMuteOnly = true;
};

TEST_F(PagingPanel, ItStartsSwitchedOffWithItsDefaults)
{
    // Of all the defaults only the duration raises an event at start-up; the others are set
    // silently.
    EXPECT_EQ(creationEvents, QStringList{QStringLiteral("DurationChanged(0)")});
    EXPECT_FALSE(panel.PageEnabled());
    EXPECT_FALSE(panel.chkPageEnabled()->isChecked());
    // The check box itself must stay usable, because it is the user's only way to switch paging
    // on.
    EXPECT_TRUE(panel.chkPageEnabled()->isEnabled());
    EXPECT_FALSE(panel.cboAudioSrc()->isEnabled());
    EXPECT_FALSE(panel.cboZones(1)->isEnabled());
    EXPECT_FALSE(panel.cboDuration()->isEnabled());
    EXPECT_FALSE(panel.optSwitchType(0)->isEnabled());
    expectDefaults();
    EXPECT_EQ(itemsOf(panel.cboZones(16)), kFullSet);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(PagingPanel, TheListsHoldTheirItemsAndCodes)
{
    QStringList sources;
    for (int s = 1; s <= 8; ++s)
        sources << QStringLiteral("Source %1=%2").arg(s).arg(s - 1);
    // The music server continues the count with 8, while "Mute Only" has the separate code 255, so
    // code and position differ for the last item.
    sources << QStringLiteral("Music Server=8") << QStringLiteral("Mute Only=255");
    EXPECT_EQ(itemsOf(panel.cboAudioSrc()), sources);
    QStringList inputs;
    for (int i = 1; i <= 8; ++i)
        inputs << QStringLiteral("Control %1=%2").arg(i).arg(i - 1);
    EXPECT_EQ(itemsOf(panel.cboControlSrc()), inputs);
    const QStringList durations = itemsOf(panel.cboDuration());
    // The 0 item and steps of five seconds from 5 to 60 make 13.
    ASSERT_EQ(durations.size(), 13);
    EXPECT_EQ(durations.front(), QStringLiteral("Control Source dependant=0"));
    EXPECT_EQ(durations[1], QStringLiteral("5 Seconds=5"));
    EXPECT_EQ(durations.back(), QStringLiteral("60 Seconds=60"));
    EXPECT_EQ(panel.optSwitchType(1)->text(), QStringLiteral("Audio and Video"));
    EXPECT_EQ(panel.lblZones(9)->parentWidget(), panel.fraPagingUnits(1));
    EXPECT_EQ(panel.fraPagingUnits(1)->title(), QStringLiteral("Secondary Unit"));
}

TEST_F(PagingPanel, WhatTheHostPushesShowsWithoutEvents)
{
    // The duration pushed is 0, which is already shown, so even the one setter that reports
    // changes stays silent.
    pushStored(true, 2, 3, 1, 0, kvSarvelPaging::kPageAlways);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_TRUE(panel.chkPageEnabled()->isChecked());
    EXPECT_EQ(panel.cboAudioSrc()->currentText(), QStringLiteral("Source 3"));
    EXPECT_EQ(panel.cboControlSrc()->currentText(), QStringLiteral("Control 4"));
    EXPECT_TRUE(panel.optSwitchType(1)->isChecked());
    EXPECT_EQ(panel.SwitchType(), 1);
    for (int z = 1; z <= 16; ++z)
        EXPECT_EQ(zoneAction(z), kvSarvelPaging::kPageAlways) << z;
    EXPECT_TRUE(panel.cboZones(12)->isEnabled());

    // A duration other than the one shown is reported, and the host stores it again.
    panel.SetDuration(30);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("DurationChanged(30)")});
    EXPECT_EQ(panel.Duration(), 30);
    // Neither call has an effect: 30 is already selected and 7 has no item in the list, so the
    // duration stays at 30.
    panel.SetDuration(30);
    panel.SetDuration(7);
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.Duration(), 30);
}

TEST_F(PagingPanel, ValuesWithoutAnItemChangeNoSelection)
{
    pushStored(false, 4, 2, 0, 10, kvSarvelPaging::kPageWhenOn);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("DurationChanged(10)")});
    // Source codes are 0 to 8 and 255. An unknown one is dropped altogether, and both the value
    // and the list keep source 4.
    panel.SetCurrentAudioSource(9);
    EXPECT_EQ(panel.CurrentAudioSource(), 4);
    EXPECT_EQ(panel.cboAudioSrc()->currentText(), QStringLiteral("Source 5"));
    // Unlike the audio source, an unknown control input is kept as the value while the list goes
    // on showing the old item, input 2.
    panel.SetCurrentCtrlInput(9);
    EXPECT_EQ(panel.CurrentCtrlInput(), 9);
    EXPECT_EQ(panel.cboControlSrc()->currentText(), QStringLiteral("Control 3"));
    panel.SetSwitchType(2);
    EXPECT_EQ(panel.SwitchType(), 0);
    // Zones 0 and 17 lie just outside the range, and 2 is not among the action codes 0, 1, 3 and
    // 5. All three calls are ignored without a log entry.
    panel.SetZonePageAction(0, kvSarvelPaging::kNoPaging);
    panel.SetZonePageAction(17, kvSarvelPaging::kNoPaging);
    panel.SetZonePageAction(3, 2);
    for (int z = 1; z <= 8; ++z)
        EXPECT_EQ(zoneAction(z), kvSarvelPaging::kPageWhenOn) << z;
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(PagingPanel, MuteOnlyNarrowsEveryZonesChoices)
{
    pushStored(false, 2, 0, 0, 0, kvSarvelPaging::kNoPaging);
    // Zones 2 to 4 get one action each of the three that are not "No Paging", and the remaining
    // zones stay at 0.
    panel.SetZonePageAction(2, kvSarvelPaging::kPageWhenOn);
    panel.SetZonePageAction(3, kvSarvelPaging::kPageAlways);
    panel.SetZonePageAction(4, kvSarvelPaging::kMuteAudio);
    choose(panel.cboAudioSrc(), kvSarvelPaging::kMuteOnly);
    QStringList expected{QStringLiteral("ExternalAudioSelected")};
    // The host is asked first, and the new source is reported last. In between each of the 16
    // zones is reported: the paging actions 1 and 5 turn into 3, action 3 stays, and 0 stays 0.
    expected << QStringLiteral("ZoneSettingsChanged(1, 0)") << zoneEvents(2, 4, 3) << zoneEvents(5, 16, 0)
             << QStringLiteral("AudioSourceChanged(255)");
    EXPECT_EQ(host.take(), expected);
    for (int z = 1; z <= 16; ++z)
        EXPECT_EQ(itemsOf(panel.cboZones(z)), kMuteSet) << z;
    EXPECT_EQ(panel.cboZones(3)->currentText(), QStringLiteral("Mute Audio"));
    EXPECT_EQ(panel.CurrentAudioSource(), 255);

    // Back to a source: the four choices return, the actions stay, nothing per zone.
    choose(panel.cboAudioSrc(), 2);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("AudioSourceChanged(2)")});
    for (int z = 1; z <= 16; ++z)
        EXPECT_EQ(itemsOf(panel.cboZones(z)), kFullSet) << z;
    // Zone 3 had "Page Always" before. The narrowing is not undone when a source is chosen again,
    // so a lost action must be picked anew.
    EXPECT_EQ(zoneAction(3), kvSarvelPaging::kMuteAudio);
    EXPECT_EQ(zoneAction(1), kvSarvelPaging::kNoPaging);
}

TEST_F(PagingPanel, AHostMayRefuseMuteOnly)
{
    pushStored(false, 2, 0, 1, 0, kvSarvelPaging::kPageWhenOn);
    acceptMuteOnly = false;
    choose(panel.cboAudioSrc(), kvSarvelPaging::kMuteOnly);
    // After a refusal nothing else is reported, and the source, zone lists, actions and switch
    // type all keep their state.
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("ExternalAudioSelected")});
    EXPECT_EQ(panel.CurrentAudioSource(), 2);
    EXPECT_EQ(itemsOf(panel.cboZones(1)), kFullSet);
    EXPECT_EQ(zoneAction(1), kvSarvelPaging::kPageWhenOn);
    EXPECT_EQ(panel.SwitchType(), 1);
    EXPECT_EQ(panel.cboAudioSrc()->currentText(), QStringLiteral("Mute Only")); // not set back
}

TEST_F(PagingPanel, TheMusicServerCarriesAudioOnly)
{
    pushStored(false, 2, 0, 1, 0, kvSarvelPaging::kNoPaging);
    choose(panel.cboAudioSrc(), kvSarvelPaging::kMusicServer);
    // The new source is reported first, then the fall back from "Audio and Video" to audio only,
    // because the panel was set to type 1.
    EXPECT_EQ(host.take(),
              (QStringList{QStringLiteral("AudioSourceChanged(8)"), QStringLiteral("SwitchTypeChanged(0)")}));
    EXPECT_FALSE(panel.optSwitchType(1)->isEnabled());
    EXPECT_TRUE(panel.optSwitchType(0)->isChecked());
    choose(panel.cboAudioSrc(), 5);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("AudioSourceChanged(5)")});
    // An ordinary source opens the video option again but does not select it, so the user has to
    // choose it once more.
    EXPECT_TRUE(panel.optSwitchType(1)->isEnabled());
    EXPECT_TRUE(panel.optSwitchType(0)->isChecked());

    // The host pushing the music server over "Audio and Video" is told too.
    panel.SetSwitchType(1);
    // The host already knows the source it pushes, so only the switch type, which the panel
    // changed by itself, is reported.
    panel.SetCurrentAudioSource(kvSarvelPaging::kMusicServer);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("SwitchTypeChanged(0)")});
    EXPECT_EQ(panel.SwitchType(), 0);
}

TEST_F(PagingPanel, TheUsersOtherChoicesAreReported)
{
    pushStored(true, 2, 0, 0, 0, kvSarvelPaging::kNoPaging);
    // In this list index and code are the same, so index 4 is "Control 5" and is reported as 4.
    panel.cboControlSrc()->setCurrentIndex(4);
    choose(panel.cboZones(11), kvSarvelPaging::kPageAlways);
    // Two option buttons change state with this click, but only the newly chosen type is reported.
    panel.optSwitchType(1)->click();
    choose(panel.cboDuration(), 45);
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("CtrlSourceChanged(4)"),
                                        QStringLiteral("ZoneSettingsChanged(11, 5)"),
                                        QStringLiteral("SwitchTypeChanged(1)"), QStringLiteral("DurationChanged(45)")}));
    EXPECT_EQ(panel.CurrentCtrlInput(), 4);
    // Switching the expanded system changes the control-source list's items but not its selection.
    panel.SetExpanded(false);
    // Replacing the items must put the selection back without raising CtrlSourceChanged, or the
    // host would store a choice the user never made.
    EXPECT_EQ(panel.cboControlSrc()->currentIndex(), 4);
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(PagingPanel, ClearingTheDoorBellPutsTheDefaultsBack)
{
    pushStored(true, 3, 2, 1, 45, kvSarvelPaging::kPageWhenOn);
    // Drops the DurationChanged(45) raised by the push, so the next check sees only what the click
    // causes.
    host.take();
    panel.chkPageEnabled()->click();
    // Going from 45 to 0 is reported before the switch-off itself. The other defaults are put back
    // without events, so PageEnabled(false) is the host's only sign of them.
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("DurationChanged(0)"), QStringLiteral("PageEnabled(false)")}));
    expectDefaults();
    EXPECT_FALSE(panel.cboAudioSrc()->isEnabled());
    EXPECT_FALSE(panel.fraPagingUnits(1)->isEnabled());

    // Ticking it again starts from the defaults and says so.
    panel.chkPageEnabled()->click();
    // The duration is already 0 from the switch-off, so no second DurationChanged comes with this
    // click.
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("PageEnabled(true)")});
    EXPECT_TRUE(panel.cboAudioSrc()->isEnabled());
    expectDefaults();
}

TEST_F(PagingPanel, TheSecondaryUnitsZonesOpenOnlyInAnExpandedSystem)
{
    // Paging is switched on in a single-unit system first, so only the missing expansion keeps
    // zones 9 to 16 closed.
    panel.SetPageEnabled(true);
    for (int z = 9; z <= 16; ++z) {
        EXPECT_FALSE(panel.cboZones(z)->isEnabled()) << z;
        EXPECT_FALSE(panel.lblZones(z)->isEnabled()) << z;
    }
    EXPECT_FALSE(panel.fraPagingUnits(1)->isEnabled());
    EXPECT_TRUE(panel.cboZones(8)->isEnabled());
    // Expanding while paging is on opens the second frame and its lists at once, without paging
    // being switched on again.
    panel.SetExpanded(true);
    for (int z = 9; z <= 16; ++z)
        EXPECT_TRUE(panel.cboZones(z)->isEnabled()) << z;
    EXPECT_TRUE(panel.fraPagingUnits(1)->isEnabled());
    // Expanded while paging is off: still closed.
    panel.SetPageEnabled(false);
    // A secondary zone needs both conditions, paging on and an expanded system. The expanded state
    // itself survives the switch-off.
    EXPECT_FALSE(panel.cboZones(9)->isEnabled());
    EXPECT_TRUE(panel.Expanded());
    host.take();
}

TEST_F(PagingPanel, SettingAStateItAlreadyHasDoesNothing)
{
    // Source 3 serves as a marker: putting the defaults back would turn it into 7.
    panel.SetCurrentAudioSource(3);
    panel.SetPageEnabled(false); // already off: no defaults
    panel.SetExpanded(false);
    EXPECT_EQ(panel.CurrentAudioSource(), 3);
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(PagingPanel, ThePanelsFirstPlacementBuildsTheZoneListsOnDemand)
{
    kvSarvelPaging placed;
    connectHost(placed);
    // The first placement fills the duration list but selects nothing in it, and leaves the zone
    // lists empty until a source is set.
    placed.InitProperties();
    EXPECT_EQ(placed.cboZones(1)->count(), 0);
    EXPECT_EQ(placed.cboDuration()->count(), 13);
    EXPECT_EQ(placed.cboDuration()->currentIndex(), -1);
    EXPECT_EQ(placed.Duration(), 0);
    placed.SetCurrentAudioSource(kvSarvelPaging::kMuteOnly);
    // Building the lists selects "No Paging" in each, and that is reported once for every zone;
    // the source itself is not, since the host set it.
    EXPECT_EQ(host.take(), zoneEvents(1, 16, 0));
    EXPECT_EQ(itemsOf(placed.cboZones(7)), kMuteSet);
    // Once built the lists keep their form whatever the host sets.
    placed.SetCurrentAudioSource(1);
    // A source set by the host does not rebuild existing lists; only the user's own choice
    // switches between the two sets of items.
    EXPECT_EQ(itemsOf(placed.cboZones(7)), kMuteSet);
    EXPECT_TRUE(host.events.isEmpty());

    // A full-set panel keeps its four items when the host pushes "Mute Only".
    panel.SetCurrentAudioSource(kvSarvelPaging::kMuteOnly);
    EXPECT_EQ(itemsOf(panel.cboZones(7)), kFullSet);
}

TEST_F(PagingPanel, ADesignTimeHostGetsNoDefaults)
{
    kvSarvelPaging designed;
    // The mode has to be set before ReadProperties, which looks at it to decide whether to fill in
    // the defaults.
    designed.Site().SetUserMode(false);
    designed.ReadProperties();
    EXPECT_EQ(designed.cboAudioSrc()->currentIndex(), -1);
    EXPECT_EQ(designed.cboZones(1)->count(), 0);
}

TEST_F(PagingPanel, TheLayoutScalesFromTheDesignSize)
{
    // The design size of 9780 by 7080 units is 652 by 472 pixels at 15 units to a pixel, so every
    // control is at its design place.
    panel.resize(9780 / 15, 7080 / 15);
    EXPECT_EQ(panel.chkPageEnabled()->geometry(), QRect(2, 2, 646, 22));
    EXPECT_EQ(panel.fraPagingZones()->geometry(), QRect(2, 167, 648, 303));
    EXPECT_EQ(panel.cboZones(6)->geometry().topLeft(), QPoint(157, 106));
    EXPECT_EQ(panel.cboZones(14)->geometry().topLeft(), QPoint(158, 106));
    EXPECT_EQ(panel.lblZones(4)->geometry(), QRect(10, 201, 125, 21));
    // Remembered because the height of a drop-down list does not scale with the panel, unlike its
    // place and width.
    const int listHeight = panel.cboAudioSrc()->height();

    // Half the design size in both directions. The label of zone 4 goes from (10, 201, 125, 21) to
    // (5, 101, 63, 11), with halves rounded up.
    panel.resize(4890 / 15, 3540 / 15);
    EXPECT_EQ(panel.fraPagingZones()->geometry(), QRect(1, 84, 324, 152));
    EXPECT_EQ(panel.lblZones(4)->geometry(), QRect(5, 101, 63, 11));
    EXPECT_EQ(panel.cboAudioSrc()->geometry(), QRect(12, 11, 70, listHeight));
    // The duration list and the switch options keep their places in their frames.
    EXPECT_EQ(panel.cboDuration()->pos(), QPoint(40, 24));
    // The frame around the option shrinks with the panel, but the option's place and size inside
    // it are fixed.
    EXPECT_EQ(panel.optSwitchType(1)->geometry(), QRect(102, 28, 143, 13));
}

} // namespace
