// The zone options view of the advanced eight-zone editor, driven as a
// user: the zone settings control shows the active zone's name, group code,
// pre-amp mode and IR loop back, follows the zone buttons, and writes each
// change the user makes into the active zone (zones 9 to 16 into the
// secondary unit's record).
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>

#include "app/sarvel/controls/kvSarvelZoneSettings.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::kvSarvelZoneSettings;

class AdvZoneOptions : public AdvWindowTest {
protected:
    orvo::sarvel::CSarvelSystemSettings &settings() { return *window->SystemSettings(); }
    kvSarvelZoneSettings *panel() { return child<kvSarvelZoneSettings>(QStringLiteral("kvZoneSettings")); }
    QString label() { return child<QLabel>(QStringLiteral("lblKeyPadName"))->text(); }
    void openOptions() { click(button(QStringLiteral("btnKeyPadOptions"))); }
    void closeOptions() { click(button(QStringLiteral("btnZneSettClose"))); }

    // The user replaces the name box's text and leaves the box.
    void typeName(const QString &name)
    {
        QLineEdit *box = panel()->TxtZoneName();
        box->selectAll();
        typeText(box, name);
        if (name.isEmpty())
            pressKey(box, Qt::Key_Backspace);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &out);
    }
    // A click on an option's round button.
    static void choose(QRadioButton *option)
    {
        const QPointF at(6, option->height() / 2.0);
        mouse(option, QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(option, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    // The four settings the panel shows.
    struct Shown {
        QString name;
        std::uint8_t code;
        bool loopBack;
        bool fixed;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    Shown shown()
    {
        kvSarvelZoneSettings *p = panel();
        return {p->TxtZoneName()->text(), p->GroupCode(), p->optIrLoopBack(1)->isChecked(),
                p->optPreAmpVolAdj(1)->isChecked()};
    }
    Shown stored(std::int32_t z)
    {
        return {zone(z)->Name(), settings().GroupCode(z), settings().ZoneIRLoopBack(z),
                settings().PreAmpVolSettings(z) == 1};
    }
};

TEST_F(AdvZoneOptions, TheViewShowsTheActiveZonesSettingsAndFollowsTheZoneButtons)
{
    settings().SetGroupCode(3, 0x5A);
    settings().SetZoneIRLoopBack(3, true);
    settings().SetPreAmpVolSettings(3, 1);
    zone(3)->SetName(QStringLiteral("Kitchen"));
    settings().SetGroupCode(5, 0x21);
    zone(5)->SetName(QStringLiteral("Porch"));
    reopenWindow();
    const auto before = std::make_pair(storedRecord(1), storedRecord(2));

    EXPECT_FALSE(panel()->Enabled()) << "disabled while the view is closed";
    clickZone(3);
    openOptions();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(panel()->Enabled());
    EXPECT_EQ(shown(), (Shown{QStringLiteral("Kitchen"), 0x5A, true, true}));
    EXPECT_EQ(panel()->ZoneName(), QStringLiteral("Kitchen"));
    clickZone(5);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenZoneOptions);
    EXPECT_EQ(shown(), (Shown{QStringLiteral("Porch"), 0x21, false, false}));
    closeOptions();
    EXPECT_FALSE(panel()->Enabled());
    EXPECT_EQ(std::make_pair(storedRecord(1), storedRecord(2)), before) << "showing the settings stores nothing";
}

TEST_F(AdvZoneOptions, TheUsersChangesGoToTheActiveZoneOfItsUnit)
{
    selectTab(4);
    click(button(QStringLiteral("optExpanded_1")));
    selectTab(1);
    const struct {
        std::int32_t zone;
        std::int32_t unit;  // the record the zone's settings live in
        std::int32_t other; // the other unit's record, which stays
    } cases[] = {{2, 1, 2}, {12, 2, 1}};
    for (const auto &c : cases) {
        clickZone(c.zone);
        openOptions();
        const ByteArray otherBefore = storedRecord(c.other);
        const ByteArray unitBefore = storedRecord(c.unit);
        const QString name = QStringLiteral("Den %1").arg(c.zone);
        typeName(name);
        EXPECT_EQ(zone(c.zone)->Name(), name);
        EXPECT_NE(label(), name) << "the label follows when the view closes";
        QComboBox *high = panel()->kvCodeGroup()->List(0);
        pressKey(high, Qt::Key_Down);
        const std::uint8_t code = panel()->GroupCode();
        EXPECT_EQ(settings().GroupCode(c.zone), code);
        choose(panel()->optIrLoopBack(1));
        EXPECT_TRUE(settings().ZoneIRLoopBack(c.zone));
        choose(panel()->optPreAmpVolAdj(1));
        EXPECT_EQ(settings().PreAmpVolSettings(c.zone), 1);
        EXPECT_EQ(storedRecord(c.other), otherBefore) << c.zone;
        EXPECT_NE(storedRecord(c.unit), unitBefore) << c.zone;
        closeOptions();
        EXPECT_EQ(label(), name);
        // Back to variable and loop back off for the second look.
        openOptions();
        EXPECT_EQ(shown(), (Shown{name, code, true, true}));
        choose(panel()->optIrLoopBack(0));
        EXPECT_FALSE(settings().ZoneIRLoopBack(c.zone));
        choose(panel()->optIrLoopBack(1));
        closeOptions();
    }
    reopenWindow();
    for (const auto &c : cases) {
        const Shown s = stored(c.zone);
        EXPECT_EQ(s.name, QStringLiteral("Den %1").arg(c.zone));
        EXPECT_TRUE(s.loopBack) << c.zone;
        EXPECT_TRUE(s.fixed) << c.zone;
    }
    EXPECT_EQ(stored(4), (Shown{zone(4)->Name(), settings().GroupCode(4), false, false})) << "another zone stays";
    EXPECT_FALSE(settings().ZoneIRLoopBack(11));
}

TEST_F(AdvZoneOptions, ANameIsTakenWhenItsBoxLosesTheFocusWhileTheViewIsOpen)
{
    const QString first = zone(1)->Name();
    const struct {
        const char *typed;
        const char *kept; // the zone's name afterwards
    } cases[] = {
        {"Study", "Study"},
        {"STUDY", "Study"}, // only the letter case: nothing is taken
        {"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRST"}, // the box takes 21, the zone keeps 20
        {"", ""},
    };
    openOptions();
    for (const auto &c : cases) {
        typeName(QLatin1String(c.typed));
        EXPECT_EQ(zone(1)->Name(), QLatin1String(c.kept)) << c.typed;
    }
    typeName(QStringLiteral("Library"));
    closeOptions();
    EXPECT_EQ(label(), QStringLiteral("Library"));
    // With the view closed the box commits nothing.
    panel()->TxtZoneName()->setText(QStringLiteral("Attic"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(panel()->TxtZoneName(), &out);
    EXPECT_EQ(zone(1)->Name(), QStringLiteral("Library"));
    reopenFile();
    EXPECT_EQ(zone(1)->Name(), QStringLiteral("Library"));
    EXPECT_NE(first, QStringLiteral("Library"));
}

} // namespace
