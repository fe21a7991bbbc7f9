// The port settings panel as its host and its user drive it.
#include "GuiDriver.h"
#include "Rs232Fixture.h"

#include "app/rs232/kvRs232Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace orvo::rs232;

namespace {

// Counts the panel's two signals separately, so a test can tell a change made by the host, which
// must stay silent, from one made by the user.
class SettingsPanel : public Rs232Test {
protected:
    void SetUp() override
    {
        Rs232Test::SetUp();
        QObject::connect(&panel, &kvRs232Settings::SettingsChanged, [this] { ++changed; });
        QObject::connect(&panel, &kvRs232Settings::CommPortChanged, [this](std::int32_t p) { ports.push_back(p); });
        panel.show();
    }
    QComboBox *list(const char *name) { return panel.findChild<QComboBox *>(QString::fromLatin1(name)); }
    QCheckBox *check() { return panel.findChild<QCheckBox *>(QStringLiteral("ckProcessInput")); }
    // Takes the host's way in; the fields are list indexes in the order baud rate, data bits, stop
    // bits, parity, process input.
    void load(Rs232PortSettings s)
    {
        CRs232Settings h;
        h.SetSettings(s);
        panel.SetCurrentSettings(h);
    }

    kvRs232Settings panel;
    int changed = 0;
    std::vector<std::int32_t> ports;
};

} // namespace

TEST_F(SettingsPanel, ShowsARecordWithoutRaisingAndReportsTheUsersChoice)
{
    EXPECT_EQ(list("cboBitsPerSec")->currentIndex(), -1);
    // Index 9 is 115200, 0 is 5 data bits, 2 is 2 stop bits and 1 is odd parity.
    load({9, 0, 2, 1, 0});
    EXPECT_EQ(list("cboBitsPerSec")->currentText(), QStringLiteral("115200"));
    EXPECT_EQ(list("cboDataBits")->currentText(), QStringLiteral("5"));
    EXPECT_EQ(list("cboParity")->currentText(), QStringLiteral("Odd"));
    EXPECT_EQ(list("cboStopBits")->currentText(), QStringLiteral("2"));
    EXPECT_FALSE(check()->isChecked());
    EXPECT_EQ(changed, 0);

    // The pick steps through the list like a user with the keyboard, from index 9 over 8 and 7 to
    // 6. Only the current record follows; the original keeps the 9 that was loaded.
    gui::pick(list("cboBitsPerSec"), QStringLiteral("19200"));
    EXPECT_EQ(panel.CurrentSettings().Settings().BaudRate, 6);
    EXPECT_EQ(panel.OriginalSettings().Settings().BaudRate, 9);
    EXPECT_EQ(changed, 3); // one per entry walked past

    // Stop bits and parity keep their own fields.
    gui::pick(list("cboStopBits"), QStringLiteral("1.5"));
    gui::pick(list("cboParity"), QStringLiteral("None"));
    const Rs232PortSettings now = panel.CurrentSettings().Settings();
    EXPECT_EQ(now.StopBits, 1);
    EXPECT_EQ(now.Parity, 2);
}

TEST_F(SettingsPanel, RestoreDefaultsRaisesOnceAndKeepsTheLoadedRecord)
{
    load({0, 0, 0, 0, 0});
    panel.findChild<QPushButton *>(QStringLiteral("btnRestore"))->click();
    // Every field changes at once, yet the host hears of it a single time. The defaults are 9600
    // baud, 8 data bits, 1 stop bit, no parity and process input on.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(panel.CurrentSettings().Settings(), (Rs232PortSettings{5, 3, 0, 2, 1}));
    EXPECT_EQ(panel.OriginalSettings().Settings(), (Rs232PortSettings{0, 0, 0, 0, 0}));
    EXPECT_EQ(list("cboBitsPerSec")->currentText(), QStringLiteral("9600"));
}

TEST_F(SettingsPanel, TheProcessInputBoxStoresOneOrZero)
{
    // A loaded -1 also counts as checked, but once the user clicks the box only 0 or 1 is stored.
    load({5, 3, 0, 2, -1});
    EXPECT_TRUE(check()->isChecked());
    check()->click();
    EXPECT_EQ(panel.CurrentSettings().Settings().ProcessInput, 0);
    check()->click();
    EXPECT_EQ(panel.CurrentSettings().Settings().ProcessInput, 1);
    EXPECT_EQ(changed, 2);
}

TEST_F(SettingsPanel, RouterPorts)
{
    EXPECT_EQ(panel.CurrentPort(), 0);
    panel.SetCurrentPort(3);
    EXPECT_EQ(list("cboPorts")->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(ports.empty());
    gui::pick(list("cboPorts"), QStringLiteral("5"));
    // Going from 3 to 5 passes 4, so both ports are reported; the earlier SetCurrentPort(3) raised
    // nothing.
    EXPECT_EQ(ports, (std::vector<std::int32_t>{4, 5}));
    // Ports outside the list are ignored without a log entry, and the last good port, 5, remains.
    for (int bad : {0, 9, -1})
        panel.SetCurrentPort(bad);
    EXPECT_EQ(panel.CurrentPort(), 5);
    // The port is not part of the settings record, so choosing one does not raise SettingsChanged.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(SettingsPanel, FieldsOutsideTheirListsLeaveThoseListsAndLogOnce)
{
    // A valid record goes in first, so that lists left alone by the next load have something known
    // to keep.
    load({5, 3, 0, 2, 1});
    // Baud 10, stop bits 3 and parity -1 fall outside their lists, which keep 9600, 1 and None.
    // Data bits 1 is valid and still moves to 6, and the three bad fields share one log entry.
    load({10, 1, 3, -1, 0});
    EXPECT_EQ(list("cboBitsPerSec")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(list("cboDataBits")->currentText(), QStringLiteral("6"));
    EXPECT_EQ(list("cboParity")->currentText(), QStringLiteral("None"));
    EXPECT_EQ(list("cboStopBits")->currentText(), QStringLiteral("1"));
    EXPECT_FALSE(check()->isChecked());
    EXPECT_EQ(logEntries(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: m_UpdateDisplay")));
    EXPECT_EQ(changed, 0);
}

TEST_F(SettingsPanel, ThePortListFollowsItsFlagThroughEnabling)
{
    panel.SetEnablePortDisplay(false);
    EXPECT_FALSE(list("cboPorts")->isVisible());
    // Enabling the whole panel must not bring back a port list that its own flag has switched off.
    panel.SetEnabled(true);
    EXPECT_FALSE(list("cboPorts")->isVisible());
    EXPECT_FALSE(list("cboPorts")->isEnabled());
    EXPECT_TRUE(list("cboParity")->isEnabled());
    panel.SetEnabled(false);
    EXPECT_FALSE(list("cboParity")->isEnabled());
    // The flag brings the list back into view even while the panel is disabled.
    panel.SetEnablePortDisplay(true);
    EXPECT_TRUE(list("cboPorts")->isVisible());
    EXPECT_TRUE(check()->isVisible());
    panel.SetDisplayProcessRs232Input(false);
    EXPECT_FALSE(check()->isVisible());
}

TEST_F(SettingsPanel, EachReadIsAnIndependentHolder)
{
    load({1, 2, 1, 0, 1});
    CRs232Settings a = panel.CurrentSettings();
    CRs232Settings b = panel.CurrentSettings();
    EXPECT_EQ(a.Settings(), b.Settings());
    // Clearing one holder must change neither the panel nor the second holder, which would happen
    // if they shared a record.
    a.SetSettings({});
    EXPECT_EQ(panel.CurrentSettings().Settings(), b.Settings());
    EXPECT_EQ(CRs232Settings().Settings(), Rs232PortSettings{});
}
