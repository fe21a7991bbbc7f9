// The zone settings panel: what the host writes shows without events, the
// user's choices come back as events, the name is taken when its box loses
// the focus (and only when it differs beyond letter case), and the layout
// scales with the panel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "app/sarvel/controls/kvSarvelZoneSettings.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::kvSarvelZoneSettings;

namespace {

// Drives a live panel from both of its sides: the host through the Set calls, the user through
// clicks and focus events. The fixture wires the panel's four signals to the recorder in host,
// which keeps each one as text such as LoopBackIrChanged(false), so a test compares lists of
// strings and sees order as well as values. host.take() hands over the recorded events and empties
// the list, so a later check covers only what came after. Faults the panel reports are read
// through log() and loggedProcedures().
class ZoneSettings : public controltest::ControlTest {
protected:
    // The connections come before ReadProperties, so an event sent while the panel is being
    // restored would be recorded and fail the tests that expect none. Without ReadProperties the
    // panel could not watch its name box.
    void SetUp() override
    {
        ControlTest::SetUp();
        QObject::connect(&panel, &kvSarvelZoneSettings::GroupCodeChanged, host.record<int>("GroupCodeChanged"));
        QObject::connect(&panel, &kvSarvelZoneSettings::LoopBackIrChanged, host.record<bool>("LoopBackIrChanged"));
        QObject::connect(&panel, &kvSarvelZoneSettings::ZoneNameChanged, host.record<QString>("ZoneNameChanged"));
        QObject::connect(&panel, &kvSarvelZoneSettings::ZonePreAmpSettingsChanged,
                         host.record<std::int32_t>("ZonePreAmpSettingsChanged"));
        panel.ReadProperties(); // restored with its host window
        panel.show();
    }
    // The user types a name and leaves the box.
    void typeName(const QString &text)
    {
        QLineEdit *box = panel.TxtZoneName();
        // The whole text goes in at once, without key events; what matters to the tests is the
        // loss of focus that follows.
        box->setText(text);
        leaveBox();
    }
    void leaveBox()
    {
        // Only the event is sent. The real keyboard focus does not move, so the box need not hold
        // it.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(panel.TxtZoneName(), &out);
    }
    // The host shows a zone as the advanced editor does.
    void showZone(const QString &name, std::uint8_t code, bool loopBack, std::int32_t preAmp)
    {
        panel.SetZoneName(name);
        panel.SetGroupCode(code);
        panel.SetLoopBackIR(loopBack);
        panel.SetPreAmpVolSettings(preAmp);
        // Enabling is what makes the panel watch the name box; a disabled panel takes no name when
        // the focus leaves.
        panel.SetEnabled(true);
    }

    // Constructed anew for each test, before SetUp, and destroyed ahead of whatever the base
    // fixture holds.
    kvSarvelZoneSettings panel;
};

TEST_F(ZoneSettings, ANewPanelShowsItsDesignValues)
{
    // This panel is neither connected nor restored, so the checks on it see what construction
    // alone sets. The empty event list at the end concerns the fixture's panel.
    kvSarvelZoneSettings fresh;
    EXPECT_EQ(fresh.TxtZoneName()->text(), QStringLiteral("Zone 1"));
    // The text in the box is only a design value; no name is stored until the host or the user
    // gives one.
    EXPECT_TRUE(fresh.ZoneName().isEmpty());
    EXPECT_EQ(fresh.GroupCode(), 25);
    // The two characters are not the hexadecimal digits of the code: 25 appears as A8, while 168,
    // which is A8 in hexadecimal, appears as 26 in the next test.
    EXPECT_EQ(fresh.kvCodeGroup()->List(0)->currentText() + fresh.kvCodeGroup()->List(1)->currentText(),
              QStringLiteral("A8"));
    EXPECT_TRUE(fresh.optIrLoopBack(0)->isChecked());
    EXPECT_EQ(fresh.optIrLoopBack(0)->text(), QStringLiteral("Loop Back Disabled"));
    EXPECT_EQ(fresh.TxtZoneName()->maxLength(), 21);
    // Restored: "Variable" is shown too.
    EXPECT_TRUE(panel.optPreAmpVolAdj(0)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(ZoneSettings, WritingTheValuesShowsThemWithoutEvents)
{
    showZone(QStringLiteral("Kitchen"), 168, true, 1);
    EXPECT_EQ(panel.TxtZoneName()->text(), QStringLiteral("Kitchen"));
    EXPECT_EQ(panel.ZoneName(), QStringLiteral("Kitchen"));
    EXPECT_EQ(panel.GroupCode(), 168);
    EXPECT_EQ(panel.kvCodeGroup()->List(0)->currentText() + panel.kvCodeGroup()->List(1)->currentText(),
              QStringLiteral("26"));
    EXPECT_TRUE(panel.optIrLoopBack(1)->isChecked());
    EXPECT_LT(panel.optIrLoopBack(1)->x(), panel.optIrLoopBack(0)->x()); // "Loop Back Enabled" on the left
    EXPECT_TRUE(panel.optPreAmpVolAdj(1)->isChecked());
    EXPECT_TRUE(panel.LoopBackIR());
    EXPECT_EQ(panel.PreAmpVolSettings(), 1);
    showZone(QStringLiteral("Den"), 25, false, 0);
    EXPECT_TRUE(panel.optIrLoopBack(0)->isChecked());
    EXPECT_TRUE(panel.optPreAmpVolAdj(0)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ZoneSettings, TheUsersChoicesAreReported)
{
    // Loop back starts on and the pre-amp at 0, so the first click on each group is a real change.
    showZone(QStringLiteral("Den"), 168, true, 0);
    click(panel.optIrLoopBack(0));
    click(panel.optPreAmpVolAdj(1));
    click(panel.optPreAmpVolAdj(1)); // already chosen: nothing new
    click(panel.optIrLoopBack(1));
    EXPECT_EQ(host.take(), (QStringList{QStringLiteral("LoopBackIrChanged(false)"),
                                        QStringLiteral("ZonePreAmpSettingsChanged(1)"),
                                        QStringLiteral("LoopBackIrChanged(true)")}));
    EXPECT_EQ(panel.PreAmpVolSettings(), 1);
    // Writing the value the user chose changes nothing on screen.
    panel.SetPreAmpVolSettings(1);
    EXPECT_TRUE(panel.optPreAmpVolAdj(1)->isChecked());
    EXPECT_TRUE(host.events.isEmpty());

    // A digit of the group code.
    QComboBox *high = panel.kvCodeGroup()->List(0);
    // The low digit must stay at 6. The expected text is built from GroupCode(), which ties the
    // event to the stored code without fixing its number.
    high->setCurrentIndex(high->findText(QStringLiteral("A")));
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("GroupCodeChanged(%1)").arg(panel.GroupCode())});
    EXPECT_EQ(panel.kvCodeGroup()->List(1)->currentText(), QStringLiteral("6"));
}

TEST_F(ZoneSettings, ANameIsTakenWhenTheBoxLosesTheFocus)
{
    showZone(QStringLiteral("Den"), 168, false, 0);
    struct Case {
        const char *typed;
        const char *event; // nullptr: none
        const char *stored;
    };
    // The rows run in order on one panel, each against the name the row before left stored. DEN
    // sends nothing, so Den is still stored when Family Room arrives.
    const Case cases[] = {
        {"Den", nullptr, "Den"},                                 // unchanged
        {"DEN", nullptr, "Den"},                                 // only the letter case
        {"Family Room", "ZoneNameChanged(\"Family Room\")", "Family Room"},
        {" Family Room", "ZoneNameChanged(\" Family Room\")", " Family Room"}, // blanks count
        {"", "ZoneNameChanged(\"\")", ""},                        // emptied
    };
    for (const Case &c : cases) {
        typeName(QString::fromLatin1(c.typed));
        const QStringList expected = c.event ? QStringList{QString::fromLatin1(c.event)} : QStringList{};
        EXPECT_EQ(host.take(), expected) << c.typed;
        EXPECT_EQ(panel.ZoneName(), QString::fromLatin1(c.stored)) << c.typed;
        // After DEN the box shows DEN while Den stays stored, so the box and ZoneName() may differ
        // even after a loss of focus.
        EXPECT_EQ(panel.TxtZoneName()->text(), QString::fromLatin1(c.typed)); // the box keeps what was typed
    }
}

TEST_F(ZoneSettings, ALongStoredNameIsShownWholeAndNotCommittedCutShort)
{
    const QString name = QStringLiteral("Upstairs Guest Bedroom 2"); // 24 characters
    showZone(name, 168, false, 0);
    // QLineEdit cuts text that is longer than its limit, here usually 21, so the panel has to
    // raise the limit for this name. Cut short, it would read "Upstairs Guest Bedroo", differ from
    // the stored name and be reported as a change when the focus leaves.
    EXPECT_EQ(panel.TxtZoneName()->text(), name);
    leaveBox();
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.ZoneName(), name);
    showZone(QStringLiteral("Den"), 168, false, 0);
    // The wider limit lasts only as long as the long name; showing a short one brings back 21.
    EXPECT_EQ(panel.TxtZoneName()->maxLength(), 21);
}

TEST_F(ZoneSettings, EnterCommitsNothingAndADisabledPanelTakesNoName)
{
    showZone(QStringLiteral("Den"), 168, false, 0);
    panel.TxtZoneName()->setText(QStringLiteral("Patio"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(panel.TxtZoneName(), &enter);
    EXPECT_TRUE(host.events.isEmpty());

    panel.SetEnabled(false);
    // The event still reaches the box, but a disabled panel does not act on it, and Patio stays
    // uncommitted.
    leaveBox();
    EXPECT_TRUE(host.events.isEmpty());
    EXPECT_EQ(panel.ZoneName(), QStringLiteral("Den"));

    // Enabled twice: still one commit per loss of focus.
    panel.SetEnabled(true);
    panel.SetEnabled(true);
    // Patio is still in the box, so this loss of focus commits it. Two events here would mean that
    // enabling twice had set up two watches.
    leaveBox();
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("ZoneNameChanged(\"Patio\")")});
    // Disabled without a box being watched: nothing.
    panel.SetEnabled(false);
    panel.SetEnabled(false);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(ZoneSettings, APreAmpSettingWithoutAnOptionIsKeptAndLogged)
{
    panel.SetPreAmpVolSettings(1);
    // No option stands for 7. The value is stored as given, the option for 1 stays checked from
    // the call before, and the single logged procedure shows that writing 1 logged nothing.
    panel.SetPreAmpVolSettings(7);
    EXPECT_EQ(panel.PreAmpVolSettings(), 7);
    EXPECT_TRUE(panel.optPreAmpVolAdj(1)->isChecked());
    EXPECT_TRUE(log().contains(QStringLiteral("Module: kvSarvelZoneSettings")));
    EXPECT_EQ(loggedProcedures(), QStringList{QStringLiteral("m_UpdatePreAmpVolDisplay")});
}

TEST_F(ZoneSettings, APanelNotYetRestoredCannotWatchItsNameBox)
{
    kvSarvelZoneSettings fresh;
    // ReadProperties has not run, so the call logs a fault, yet the enabled state is still stored.
    fresh.SetEnabled(true);
    EXPECT_EQ(loggedProcedures(), QStringList{QStringLiteral("OrvoTovrin.kvSarvelZoneSettings.Enabled")});
    EXPECT_TRUE(fresh.Enabled());
}

TEST_F(ZoneSettings, TheLayoutScalesWithThePanelButThePickerKeepsItsHeight)
{
    // Twips divided by 15 give pixels, so 5010 by 4890 is 334 by 326. The panel is already shown,
    // so the children are laid out before resize() returns.
    panel.resize(5010 / 15, 4890 / 15);
    const QRect name = panel.TxtZoneName()->geometry();
    const QRect fixed = panel.optPreAmpVolAdj(1)->geometry();
    const QRect frame2 = panel.fraZoneSettings(2)->geometry();
    const QRect picker = panel.kvCodeGroup()->geometry();
    EXPECT_EQ(name, QRect(1890 / 15, 405 / 15, 1920 / 15, 19));
    EXPECT_EQ(fixed, QRect(2550 / 15, 450 / 15, 1395 / 15, 285 / 15));
    EXPECT_EQ(frame2, QRect(120 / 15, 3705 / 15, 4710 / 15, 1035 / 15));
    // Integer division makes 1235 / 15 equal 82, not 82.33; the lost third shows up when the
    // height doubles below.
    EXPECT_EQ(picker, QRect(120 / 15, 1235 / 15 + 0, 4710 / 15, 1035 / 15));

    // Doubling the width alone doubles each x and width and leaves y and height as they were.
    panel.resize(2 * 5010 / 15, 4890 / 15);
    EXPECT_EQ(panel.optPreAmpVolAdj(1)->geometry(), QRect(2 * fixed.x(), fixed.y(), 2 * fixed.width(), fixed.height()));
    EXPECT_EQ(panel.fraZoneSettings(2)->geometry(),
              QRect(2 * frame2.x(), frame2.y(), 2 * frame2.width(), frame2.height()));
    EXPECT_EQ(panel.kvCodeGroup()->geometry(), QRect(2 * picker.x(), picker.y(), 2 * picker.width(), picker.height()));

    panel.resize(5010 / 15, 2 * 4890 / 15);
    // The picker stays 69 pixels high but still moves down, to 165, which is 164.67 rounded. An
    // ordinary frame does grow, from 69 to 138.
    EXPECT_EQ(panel.kvCodeGroup()->height(), picker.height());
    EXPECT_EQ(panel.kvCodeGroup()->y(), 2 * picker.y() + 1); // 1235 twips scale to 164.67 pixels
    EXPECT_EQ(panel.fraZoneSettings(1)->height(), 2 * 69);
}

} // namespace
