// The transfer wizard window itself: the caption and panels of every mode,
// the screen texts of both models, and the version query against the
// simulated unit.
#include "LayoutCheck.h"
#include "app/foundation/SerialComm.h"
#include "WizardFixture.h"

#include "app/link/CLunetVersion.h"
#include "app/wizards/FLunetDownload.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace wizardtest {
namespace {

// Drives the real transfer window against the simulated unit and compares what a user would see
// with tables of expected values. PrepareForm picks a mode and so the row of panels, show brings
// up the first one, and clicks on the window's own buttons move it on. The mode tests look at
// captions, frames and texts, while VersionQuery adds a version report that the unit sends and
// reads it back from the tabs or from the status label. The window and the simulated unit outlive
// a single pass of a loop, so tests that loop close the window before the next PrepareForm.
class TransferWindow : public WizardTest {
protected:
    int unitModel() const override { return 48; }
    // Turns the wizard's panels back into frame numbers by comparing pointers, in panel order. A
    // frame used at two places is listed twice, as frames 5, 2 and 10 are in mode 6.
    static std::vector<int> frames(const FLunetDownload &w)
    {
        std::vector<int> out;
        for (int p = 1; p <= w.Wizard()->PanelCount(); ++p)
            for (int n = 0; n <= 12; ++n)
                if (w.Wizard()->Panel(p) == w.Frame(n))
                    out.push_back(n);
        return out;
    }
    CMsgComm texts;
    FLunetDownload w;
};

TEST_F(TransferWindow, EachModeHasItsCaptionAndPanels)
{
    struct Row {
        std::int32_t mode;
        const char *caption;
        std::vector<int> frames;
    };
    for (const Row &r : {Row{0, "Warm Firmware Download", {0, 2, 3}},
                         Row{1, "Cold Firmware Download", {0, 1, 2, 3}},
                         Row{2, "Base Unit Transfer", {4, 5, 2, 10, 3}},
                         Row{3, "Learning IR", {6, 8, 7, 3}},
                         Row{4, "KeyPad Icons Download", {4, 2, 3}},
                         Row{5, "Base Unit Version Query", {4, 8, 9}},
                         Row{6, "Base Unit Transfer", {11, 5, 2, 10, 12, 5, 2, 10, 3}}}) {
        SCOPED_TRACE(r.mode);
        w.PrepareForm(r.mode);
        w.show();
        EXPECT_EQ(w.windowTitle(), r.caption);
        EXPECT_EQ(frames(w), r.frames);
        EXPECT_EQ(frameShown(w), r.frames.front());
        EXPECT_EQ(w.Frame(r.frames.front())->x(), 0);
        const auto problems = orvo::test::checkLayout(w.Frame(r.frames.front()));
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
        // Back, Cancel, Next, Finish, 1 for enabled. Mode 3 leaves its first panel by itself once
        // events are processed, so these checks must come straight after show.
        EXPECT_EQ(buttons(w), "0110");
        // The file box and the Browse button must both be enabled in the two firmware modes;
        // elsewhere one disabled control is enough to pass.
        EXPECT_EQ(w.FileNameBox()->isEnabled() && w.findChild<QPushButton *>("btnBrowse")->isEnabled(), r.mode <= 1);
        // Finish is disabled on the first panel and Qt ignores a click on a disabled button, so it
        // is enabled by hand to close the window.
        w.FinishButton()->setEnabled(true);
        w.FinishButton()->click();
        EXPECT_FALSE(w.isVisible());
    }
    // Every window closed switched the memory count back on.
    ASSERT_EQ(env.counting.size(), 14u);
    // Opening logs false and closing logs true, so seven modes give 14 entries with true at the
    // odd indexes.
    for (std::size_t i = 0; i < env.counting.size(); ++i)
        EXPECT_EQ(env.counting[i], i % 2 == 1);
}

// The model is set before PrepareForm, and the same window is prepared twice, so texts left over
// from model 48 would show up in the pass for 96.
TEST_F(TransferWindow, ScreenTextsFollowTheCurrentModel)
{
    for (std::int32_t m : {48, 96}) {
        SCOPED_TRACE(m);
        model = m;
        w.PrepareForm(FLunetDownload::MacroTables);
        for (int n = 0; n <= 12; ++n)
            EXPECT_EQ(w.StatusText(n), m == 96 ? texts.GetSarvelScreenMsg(n) : texts.GetScreenMsg(n)) << n;
        // These phrases tell the two sets of texts apart, so the loop above can't pass merely
        // because both sets are equal.
        EXPECT_EQ(w.StatusText(1).contains("the front panel."), m == 96);
        EXPECT_EQ(w.StatusText(11).contains("(Zones 1 - 8.)"), m == 96);
        EXPECT_EQ(w.StatusText(12).contains("(Zones 9 - 16.)"), m == 96);
        // Centred labels, label 0 at its place below the file box.
        QLabel *l = w.StatusLabel(4);
        // The same integer division as a centred layout uses: an odd remainder is rounded down,
        // not off by one.
        EXPECT_EQ(l->x(), (w.Frame(4)->width() - l->width()) / 2);
        EXPECT_EQ(l->y(), (w.Frame(4)->height() - l->height()) / 2);
        w.FinishButton()->setEnabled(true);
        w.FinishButton()->click();
    }
}

// With no file chosen, Next must leave both the panel and the buttons as they were.
TEST_F(TransferWindow, FirmwareModesWaitForAFile)
{
    w.PrepareForm(FLunetDownload::WarmFirmware);
    w.show();
    EXPECT_TRUE(w.FileNameBox()->isReadOnly());
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 1);
    EXPECT_EQ(buttons(w), "0110");
}

// ---- The version query

class VersionQuery : public TransferWindow {
protected:
    // Stops on the first panel; the query starts with the test's click on Next. PrepareForm comes
    // first because the wait is set on the link of the port it provides, and the wait must be in
    // place before the query runs.
    void open(Wait wait = Wait::Program)
    {
        w.PrepareForm(FLunetDownload::Version);
        useWait(wait, linkOf(w.VersionPort()));
        w.show();
    }
    QString shownText() const { return w.VersionText()->toPlainText(); }
    // Qt's text widgets give line ends back as a bare \n, so expected texts written with \r\n are
    // converted before comparing.
    static QString lines(QString s) { return s.replace("\r\n", "\n"); }
    // A press in the middle of the tab's rectangle on the strip.
    void clickTab(short t)
    {
        // The point comes from the strip's own hit rectangle, so the test doesn't depend on tab
        // widths. sendEvent delivers at once, and the selection can be checked on return.
        const ctlTabs::TabRect r = w.VersionTabs()->HitRect(t);
        const QPointF at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        QMouseEvent e(QEvent::MouseButtonPress, at, w.VersionTabs()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w.VersionTabs(), &e);
    }
    // Sent directly to the strip, so it works whether or not the strip has the keyboard focus.
    void arrow(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w.VersionTabs(), &e);
    }
};

// Version pairs come low part first: 50, 1 reads 1.50, and 3, 1 reads 1.03 with the low part
// padded to two digits. A pair of zeros reads N/A, as for zone 4's secondary keypad. The last
// byte, 0x23, is split into its hex digits, 2.3.
TEST_F(VersionQuery, AFourZoneUnitGetsFiveTabs)
{
    unit->SetVersionReport({0, 48, 50, 1, 0, 0, 3, 1, 0, 0, 12, 2, 99, 9, 7, 1, 1, 0, 0, 0, 0, 0, 0x23});
    open();
    EXPECT_EQ(frameShown(w), 4);
    EXPECT_EQ(buttons(w), "0110");
    auto left = record(w);
    // The whole query runs inside this click: panel 2 has already been left when it returns, so no
    // waiting loop is needed.
    w.NextButton()->click();
    EXPECT_EQ(*left, (std::vector<std::string>{"1 4 0110 idle", "2 8 0000 busy"}));
    EXPECT_EQ(w.StatusText(8), "Establishing link with the Orvo Unit...");
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 3);
    EXPECT_EQ(buttons(w), "0001");
    EXPECT_TRUE(w.isEnabled());
    ASSERT_EQ(w.VersionTabs()->Tabs(), 5);
    EXPECT_EQ(w.VersionTabs()->Caption(1), "Main");
    EXPECT_EQ(w.VersionTabs()->Caption(5), "Zone 4");
    EXPECT_EQ(w.VersionTabs()->SelectedTab(), 1);
    EXPECT_EQ(w.VersionTabs()->Style(), 4);
    EXPECT_EQ(w.VersionTabs()->TabsWidth(), 50);
    EXPECT_EQ(w.VersionTabs()->TabsHeight(), 20);
    EXPECT_TRUE(w.VersionTabs()->isVisible());
    EXPECT_EQ(w.VersionTabs()->pos(), QPoint(0, 0));
    // The tab strip takes the place of the frame at the frame area's origin, so the two must not
    // be visible together.
    EXPECT_FALSE(w.Frame(9)->isVisible());
    EXPECT_EQ(shownText(), lines("Base Unit: Lunet\r\nFirmware Version: 1.50\r\nZone Controller Version: 2.3"));
    clickTab(5);
    EXPECT_EQ(w.VersionTabs()->SelectedTab(), 5);
    EXPECT_EQ(shownText(), lines("Zone 4\r\nPrimary Keypad Version: 9.99\r\nSecondary KeyPad Version: N/A"));
    // Tab 1 is Main, so tab t shows zone t - 1: three steps left from tab 5 end on tab 2, zone 1.
    for (int k = 0; k < 3; ++k)
        arrow(Qt::Key_Left);
    EXPECT_EQ(w.VersionTabs()->SelectedTab(), 2);
    EXPECT_EQ(shownText(), lines("Zone 1\r\nPrimary Keypad Version: 1.03\r\nSecondary KeyPad Version: 1.07"));
    w.FinishButton()->click();
    EXPECT_FALSE(w.isVisible());
}

// The project's model is 48 here but the report says 96, and the nine tabs, Main and eight zones,
// must follow the report.
TEST_F(VersionQuery, TheUnitsModelDecidesTheTabsNotTheProject)
{
    Bytes r{0, 96, 34, 12, 0xEE, 0xEE};
    // Eight zones with four keypads each make 32 pairs. Their first bytes run from 1 to 32, so no
    // two pairs are alike.
    for (int k = 0; k < 32; ++k) {
        r.push_back(static_cast<std::uint8_t>(k + 1));
        r.push_back(static_cast<std::uint8_t>(k % 3));
    }
    r.insert(r.end(), {0x1A, 0xEE, 2, 0xEE, 0xAB, 0x0C});
    unit->SetVersionReport(r);
    open();
    w.NextButton()->click();
    ASSERT_EQ(w.VersionTabs()->Tabs(), 9);
    EXPECT_EQ(w.VersionTabs()->Caption(9), "Zone 8");
    const CLunetVersion &v = *w.VersionPort();
    // The expected text is built from the port's own decoded values, so this checks how the window
    // arranges them, not the decoding. Only 0x1A, shown as 1.A, is spelled out.
    EXPECT_EQ(shownText(), lines("Base Unit: Sarvel\r\nFirmware Version: " + QString::number(v.FirmwareVersion(), 'f', 2) +
                                 "\r\nZone Controller Version: 1.A\r\nIR Library Version : \r\n" + v.UEIVersion()));
    w.VersionTabs()->SetSelectedTab(99); // past the end: the last tab
    QString zone8 = "Zone 8\r\n";
    for (int k = 1; k <= 4; ++k)
        zone8 += " Keypad " + QString::number(k) + " Version: " + v.SarvelKeypadVersion(8, k) + "\r\n";
    EXPECT_EQ(shownText(), lines(zone8));
}

TEST_F(VersionQuery, AnUnknownModelIsNamedInHexadecimal)
{
    // 0x31 is 49, neither 48 nor 96, so the text must read 31 and no tabs appear.
    unit->SetVersionReport({0, 0x31, 0, 0});
    open();
    w.NextButton()->click();
    EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 3);
    EXPECT_EQ(w.StatusText(9), "Base Unit: 31");
    EXPECT_TRUE(w.StatusLabel(9)->isVisible());
    EXPECT_FALSE(w.VersionTabs()->isVisible());
    EXPECT_EQ(buttons(w), "0001");
}

TEST_F(VersionQuery, AModelCodeWithItsTopBitSetIsNotNegative)
{
    // The high byte comes first, giving 0x8001. Sign extension on the way to the text would put
    // extra F digits in front.
    unit->SetVersionReport({0x80, 0x01, 0, 0});
    open();
    w.NextButton()->click();
    EXPECT_EQ(w.StatusText(9), "Base Unit: 8001");
}

TEST_F(VersionQuery, FailuresShowTheirTextOnTheVersionFrame)
{
    struct Row {
        const char *name;
        std::function<void()> arm;
        std::int32_t code;
        Wait wait;
    };
    for (const Row &r : {Row{"port", [] { ProgramSettings::Instance().SerialPort = 2; }, 1, Wait::Program},
                         Row{"silent unit",
                             [this] {
                                 SimUnit::Faults f;
                                 f.silenceAfterBytes = 0;
                                 unit->SetFaults(f);
                             },
                             2, Wait::UnitFallsSilent}}) {
        SCOPED_TRACE(r.name);
        // The fault is armed before the window opens, so it is in force when Next starts the
        // query.
        r.arm();
        open(r.wait);
        w.NextButton()->click();
        EXPECT_EQ(w.Wizard()->CurrentPanelNbr(), 3);
        // A port that would not open is named, with the device behind it.
        EXPECT_EQ(w.StatusText(9), r.code == 1 ? texts.ErrorDescription(1) + QStringLiteral("\r\n\r\n") +
                                                     orvo::SerialComm::OpenFailure(2)
                                               : texts.ErrorDescription(r.code));
        const auto problems = orvo::test::checkLayout(w.Frame(9));
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
        EXPECT_FALSE(w.VersionTabs()->isVisible());
        EXPECT_EQ(buttons(w), "0001");
        EXPECT_FALSE(w.Busy());
        w.FinishButton()->click();
        EXPECT_FALSE(w.isVisible());
        // Port and faults are put back and the unit left to settle, or the port failure would
        // carry over and hide the silent unit in the next row.
        ProgramSettings::Instance().SerialPort = 1;
        unit->SetFaults({});
        unit->WaitIdle(3000);
    }
}

} // namespace
} // namespace wizardtest
