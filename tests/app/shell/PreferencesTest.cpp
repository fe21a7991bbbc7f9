// The Preferences window (port probe, stored port, tooltip and warning
// settings) and the start-up splash window, offscreen.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "LayoutCheck.h"
#include "PseudoTerminal.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/frmOptions.h"
#include "app/shell/frmSplash.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SerialPorts.h"
#include "tests/app/foundation/FoundationFixture.h"

namespace {

using orvo::SerialComm;
using orvo::shell::frmOptions;
using orvo::shell::frmSplash;

using Pty = PseudoTerminal;

// The window under test reaches its serial port through this object, so the tests can read from
// comm what a probe or OK left behind.
class MainWindowStub : public IMainWindowServices {
public:
    QWidget *WindowHandle() override { return nullptr; }
    QRect PlaceTwips() const override { return place; }
    SerialComm &ocxComm() override { return comm; }
    SerialComm comm;
    // Twips, at 15 to the pixel: left 100, top 200, 600 wide and 400 high, so the centre lies at
    // pixel (400, 400).
    QRect place{1500, 3000, 9000, 6000};
};

// The settings object and the two hooks outlive a single test, so SetUp replaces them and TearDown
// puts them back. Nothing shows a window here; each test builds its own frmOptions after it has
// arranged the ports and settings.
class Preferences : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // Taken before a test changes the process-wide settings, and written back in TearDown.
        saved = ProgramSettings::Instance();
        // No port exists until a test gives one a pseudo-terminal.
        for (int n = 1; n <= 4; ++n)
            device(n, QString::fromStdString(home.file("no-tty-" + std::to_string(n))));
        // The provider hands out a pointer to a member of this fixture, so it has to be cleared
        // before the fixture is destroyed.
        modGeneral::SetMainWindowServicesProvider([this] { return &main; });
    }
    void TearDown() override
    {
        modGeneral::SetMainWindowServicesProvider({});
        // Cleared even if the test set no lister, so a made-up device list can't reach the next
        // test.
        orvo::platform::setSerialDeviceLister({});
        ProgramSettings::Instance() = saved;
        FoundationTest::TearDown();
    }
    void device(int port, const QString &path) { modVarnet::SaveRegString(SerialComm::DeviceSettingName(port), path); }
    // Port n becomes a free pseudo-terminal.
    void freePort(int n)
    {
        // The fixture owns the terminal until the test ends, because the port has to stay there
        // through later probes. The reference p is good until the next emplace_back, which may
        // move the pointers.
        auto &p = ptys.emplace_back(std::make_unique<Pty>());
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_FALSE(p->slave.isEmpty());
        device(n, p->slave);
    }

    template <class T>
    static T *child(QWidget &w, const char *name)
    {
        // A missing child is recorded under its name and null is returned. ASSERT can't be used
        // here because the function returns a value.
        T *c = w.findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    // The index counts from 0 and the port number from 1, so index 2 is the button of port 3.
    static QRadioButton *port(frmOptions &f, int i)
    {
        return child<QRadioButton>(f, ("comPrt_" + std::to_string(i)).c_str());
    }
    // Which buttons are enabled and which is selected, as "e.e." and a number.
    static std::pair<std::string, int> ports(frmOptions &f)
    {
        std::string enabled;
        int selected = 0;
        for (int i = 0; i < 4; ++i) {
            enabled += port(f, i)->isEnabled() ? 'e' : '.';
            // The first checked button gives its port number and a second one turns the result
            // into -1. With ports 3 and 4 enabled and 3 checked the pair is "..ee" and 3; with
            // nothing checked the number is 0.
            if (port(f, i)->isChecked())
                selected = selected == 0 ? i + 1 : -1;
        }
        return {enabled, selected};
    }
    static std::int32_t stored(const char *name)
    {
        // -1 means that the setting is absent, which keeps it apart from a stored 0 such as a
        // switched-off check box.
        std::int32_t v = -1;
        return modVarnet::GetRegLong(QLatin1String(name), v) ? v : -1;
    }

    ProgramSettings saved;
    MainWindowStub main;
    std::vector<std::unique_ptr<Pty>> ptys;
};

TEST_F(Preferences, FixedLayoutAndTexts)
{
    frmOptions f;
    EXPECT_EQ(f.objectName(), "frmOptions");
    EXPECT_EQ(f.windowTitle(), "Preferences");
    // 3060 x 4200 twips, wider only where a caption needs it.
    EXPECT_GE(f.width(), 204);
    EXPECT_EQ(f.height(), 280);
    // Equal limits are what keeps the user from resizing the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Centred on the main window (1500, 3000; 9000 x 6000 twips).
    EXPECT_NEAR(f.x() + f.width() / 2.0, 100 + 300, 1.0);
    // Main window centre 200 + 400 / 2 = 400, less half the height, 280 / 2 = 140, gives 260. This
    // is exact because the height is fixed; the width can vary with the font, so the check on x
    // allows a pixel for an odd width.
    EXPECT_EQ(f.y(), 260);

    struct Control {
        const char *name, *caption;
        QRect place; // pixels
    };
    // Places are relative to the parent widget, which is why comPrt_0 and chkPref_0 can both be at
    // (8, 23): they sit in different frames.
    const Control controls[] = {
        {"FrameCom", "Com Port Setting", {2, 8, 193, 96}},     {"FrameProg", "Program Options", {2, 109, 193, 107}},
        {"comPrt_0", "Com 1", {8, 23, 57, 25}},                {"comPrt_1", "Com 2", {107, 23, 57, 25}},
        {"comPrt_2", "Com 3", {8, 58, 57, 25}},                {"comPrt_3", "Com 4", {107, 58, 57, 25}},
        {"chkPref_0", "Tooltips", {8, 23, 67, 21}},            {"chkPref_1", "Warnings", {107, 23, 67, 21}},
        {"chkAuto", "Automatic Network   Transfer", {8, 58, 67, 39}},
        {"butOK", "OK", {49, 219, 73, 25}},                    {"butCancel", "Cancel", {122, 219, 73, 25}}};
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        QWidget *w = child<QWidget>(f, c.name);
        ASSERT_TRUE(w);
        // The places are the design's; a control is only ever widened, so
        // that its caption shows whole in this platform's font.
        // The two buttons keep their place from the window's right edge.
        const bool button = qobject_cast<QPushButton *>(w) != nullptr;
        // If captions make the window 214 wide instead of 204, OK is expected at 49 + 10 = 59,
        // while the other controls keep their x.
        EXPECT_EQ(w->x(), button ? c.place.x() + f.width() - 204 : c.place.x());
        EXPECT_EQ(w->y(), c.place.y());
        EXPECT_EQ(w->height(), c.place.height());
        EXPECT_GE(w->width(), c.place.width());
        QString text;
        // QWidget has no common caption, so it is read by class. A control of neither class would
        // leave text empty and fail the comparison.
        if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        EXPECT_EQ(text, QLatin1String(c.caption));
    }
    EXPECT_EQ(child<QCheckBox>(f, "chkPref_0")->property("Tag").toString(), "Display Tooltips within Tovrin");
    EXPECT_EQ(child<QCheckBox>(f, "chkPref_1")->property("Tag").toString(), "Display warnings within Tovrin");
    EXPECT_EQ(child<QCheckBox>(f, "chkAuto")->property("Tag").toString(),
              "Automatic Network Transfer after Base Transfer");
    EXPECT_TRUE(f.findChild<QObject *>(QStringLiteral("balloonPrefs")));
    f.show();
    const auto problems = orvo::test::checkLayout(&f);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    // Before any probe only the first port button is disabled.
    EXPECT_EQ(ports(f), std::pair(std::string(".eee"), 0));
    EXPECT_EQ(f.ChosenPort(), 0);
}

TEST_F(Preferences, EachPortShowsTheDeviceItStandsForAndTheWindowKeepsItsLayout)
{
    // A machine with a USB adapter and a built-in port; ports 1 and 2 have
    // no setting of their own, port 3 is a pseudo-terminal the user named.
    orvo::platform::setSerialDeviceLister([] {
        return std::vector<orvo::platform::SerialDevice>{{QStringLiteral("/dev/ttyS97"), {}},
                                                         {QStringLiteral("/dev/ttyUSB97"), {}}};
    });
    // An empty path undoes the one SetUp stored, so these ports have to take their device from the
    // lister.
    device(1, QString());
    device(2, QString());
    // Ports 1 and 2 use up the two listed devices, which leaves none for port 4.
    device(4, QString());
    freePort(3);
    frmOptions f;
    f.show();
    // The geometries are matched by position further down, so this relies on findChildren giving
    // the same widgets in the same order after the probe.
    std::vector<QRect> before;
    for (QWidget *w : f.findChildren<QWidget *>())
        before.push_back(w->geometry());
    const QSize size = f.size();
    f.EnablePorts();

    // The adapter is expected on port 1 although the lister names it second. ptys[0] belongs to
    // port 3, the first and only call of freePort here.
    const QString shown[] = {"/dev/ttyUSB97", "/dev/ttyS97", ptys[0]->slave};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(port(f, i)->text(), QStringLiteral("Com %1").arg(i + 1));
        // Only the start is compared, because the result of the probe follows the device name in
        // the same tooltip.
        EXPECT_TRUE(port(f, i)->toolTip().startsWith(QStringLiteral("Com %1: ").arg(i + 1) + shown[i]))
            << port(f, i)->toolTip().toStdString();
    }
    // The one without a device says which setting names one.
    EXPECT_EQ(port(f, 3)->text(), "Com 4");
    EXPECT_TRUE(port(f, 3)->toolTip().contains("\"SerialDevice4\"")) << port(f, 3)->toolTip().toStdString();
    // The USB adapter and the built-in port are not there: refused, and told.
    EXPECT_TRUE(port(f, 0)->toolTip().endsWith("(Invalid Port Number)")) << port(f, 0)->toolTip().toStdString();

    EXPECT_EQ(f.size(), size);
    const auto after = f.findChildren<QWidget *>();
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i]->geometry(), before[i]) << after[i]->objectName().toStdString();
    const auto problems = orvo::test::checkLayout(&f);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

TEST_F(Preferences, StoredPortBusyTakesTheFirstFreeOne)
{
    freePort(3);
    freePort(4);
    // Port 1 still points at a path without a device, so the stored choice can't be used and the
    // search has to go on to port 3.
    ProgramSettings::Instance().SerialPort = 1;
    frmOptions f;
    f.EnablePorts();
    EXPECT_EQ(ports(f), std::pair(std::string("..ee"), 3));
    EXPECT_EQ(f.ChosenPort(), 3);
    EXPECT_FALSE(main.comm.PortOpen()) << "the probe closes what it opened";
    // The probe leaves its finding in the button's Tag, with a trailing blank that is part of the
    // text.
    EXPECT_EQ(port(f, 0)->property("Tag").toString(), "Invalid Port Number ");
    EXPECT_EQ(port(f, 2)->property("Tag").toString(), "Free ");

    // OK has to carry the choice to three places: the settings in memory, the settings file and
    // the serial control, which gets the port number but isn't opened.
    child<QPushButton>(f, "butOK")->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(ProgramSettings::Instance().SerialPort, 3);
    EXPECT_EQ(stored("Serial Port"), 3);
    EXPECT_EQ(main.comm.CommPort(), 3);
    EXPECT_FALSE(main.comm.PortOpen());
}

TEST_F(Preferences, StoredPortFreeIsSelectedAndTheFirstButtonEnabled)
{
    for (int n = 1; n <= 4; ++n)
        freePort(n);
    ProgramSettings::Instance().SerialPort = 2;
    frmOptions f;
    f.EnablePorts();
    // The first button starts out disabled, so the leading "e" shows that the probe enabled it.
    // Port 2 is selected although port 1 is free too, so the stored port comes before the first
    // free one.
    EXPECT_EQ(ports(f), std::pair(std::string("eeee"), 2));
    // The user's choice counts as well.
    port(f, 3)->click();
    EXPECT_EQ(f.ChosenPort(), 4);
    child<QPushButton>(f, "butOK")->click();
    EXPECT_EQ(stored("Serial Port"), 4);
}

TEST_F(Preferences, APortHeldElsewhereIsDisabled)
{
    freePort(1);
    freePort(2);
    // A second SerialComm on the same terminal plays the other program. It has to stay open during
    // the probe, and the last check makes sure that probing didn't close it.
    SerialComm other;
    other.SetCommPort(1);
    other.SetPortOpen(true);
    ProgramSettings::Instance().SerialPort = 1;
    frmOptions f;
    f.EnablePorts();
    EXPECT_EQ(ports(f), std::pair(std::string(".e.."), 2));
    EXPECT_EQ(port(f, 0)->property("Tag").toString(), "Port already open ");
    EXPECT_TRUE(other.PortOpen());
}

TEST_F(Preferences, NoFreePortChoosesNothing)
{
    // The value goes into both the file and memory, so the test can tell them apart after OK:
    // memory falls to 0 while the file keeps 2.
    modVarnet::SaveRegLong(QStringLiteral("Serial Port"), 2);
    ProgramSettings::Instance().SerialPort = 2;
    main.comm.SetCommPort(2);
    frmOptions f;
    f.EnablePorts();
    EXPECT_EQ(ports(f), std::pair(std::string("...."), 0));
    EXPECT_EQ(f.ChosenPort(), 0);
    child<QPushButton>(f, "butOK")->click();
    EXPECT_EQ(ProgramSettings::Instance().SerialPort, 0);
    EXPECT_EQ(stored("Serial Port"), 2) << "the stored value stays";
    EXPECT_EQ(main.comm.CommPort(), 4) << "the control keeps the last port probed";
}

TEST_F(Preferences, ProbingAgainStartsOver)
{
    freePort(2);
    ProgramSettings::Instance().SerialPort = 2;
    frmOptions f;
    f.EnablePorts();
    EXPECT_EQ(f.ChosenPort(), 2);
    // The pseudo-terminal still exists, but port 2 now names a path that was never created. The
    // second probe must drop the earlier enabling and selection instead of adding to them.
    device(2, QString::fromStdString(home.file("gone")));
    f.EnablePorts();
    EXPECT_EQ(ports(f), std::pair(std::string("...."), 0));
    EXPECT_EQ(f.ChosenPort(), 0);
}

TEST_F(Preferences, NoMainWindowDisablesEveryPort)
{
    modGeneral::SetMainWindowServicesProvider({});
    // Port 1 has a usable device, so its disabled button can be put down to the missing main
    // window alone.
    freePort(1);
    frmOptions f;
    f.EnablePorts();
    EXPECT_EQ(ports(f), std::pair(std::string("...."), 0));
    EXPECT_FALSE(port(f, 0)->property("Tag").toString().isEmpty());
}

TEST_F(Preferences, SettingsRoundTrip)
{
    // Tooltips, warnings: shown, then changed and stored by OK.
    const struct {
        bool tips, warnings;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.tips) + "/" + std::to_string(c.warnings));
        ProgramSettings::Instance().ToolTips = c.tips;
        ProgramSettings::Instance().Warnings = c.warnings;
        frmOptions f;
        f.EnablePorts();
        f.EnablePrefs();
        auto *tips = child<QCheckBox>(f, "chkPref_0");
        auto *warn = child<QCheckBox>(f, "chkPref_1");
        EXPECT_EQ(tips->isChecked(), c.tips);
        EXPECT_EQ(warn->isChecked(), c.warnings);
        // Both boxes are flipped, so for {true, false} OK has to store 0 for tooltips and 1 for
        // warnings. A case in which nothing was written would show up as -1 or as the value of the
        // case before.
        tips->setChecked(!c.tips);
        warn->setChecked(!c.warnings);
        child<QPushButton>(f, "butOK")->click();
        EXPECT_EQ(ProgramSettings::Instance().ToolTips, !c.tips);
        EXPECT_EQ(ProgramSettings::Instance().Warnings, !c.warnings);
        EXPECT_EQ(stored("ToolTips"), c.tips ? 0 : 1);
        EXPECT_EQ(stored("Warnings"), c.warnings ? 0 : 1);
    }
    // What start-up reads back is what OK stored.
    modGeneral::LoadData();
    EXPECT_TRUE(ProgramSettings::Instance().ToolTips);
    EXPECT_TRUE(ProgramSettings::Instance().Warnings);
}

TEST_F(Preferences, CancelStoresNothing)
{
    // Port 2 needs a free device as well: a disabled button ignores click(), and Cancel would then
    // have no changed port to discard.
    freePort(1);
    freePort(2);
    ProgramSettings::Instance().SerialPort = 1;
    ProgramSettings::Instance().ToolTips = true;
    ProgramSettings::Instance().Warnings = false;
    frmOptions f;
    f.EnablePorts();
    f.EnablePrefs();
    port(f, 1)->click();
    child<QCheckBox>(f, "chkPref_0")->setChecked(false);
    child<QCheckBox>(f, "chkPref_1")->setChecked(true);
    child<QCheckBox>(f, "chkAuto")->setChecked(true);
    child<QPushButton>(f, "butCancel")->click();
    EXPECT_EQ(f.result(), QDialog::Rejected);
    EXPECT_EQ(ProgramSettings::Instance().SerialPort, 1);
    EXPECT_TRUE(ProgramSettings::Instance().ToolTips);
    EXPECT_FALSE(ProgramSettings::Instance().Warnings);
    // The test set its starting values in memory only, so -1 for each name shows that Cancel wrote
    // nothing to the file.
    for (const char *name : {"Serial Port", "ToolTips", "Warnings"})
        EXPECT_EQ(stored(name), -1) << name;
}

TEST_F(Preferences, AutomaticTransferIsForgotten)
{
    {
        // The inner block destroys the first window before the second is built, so a tick could
        // return only through something kept outside the window.
        frmOptions f;
        f.EnablePrefs();
        auto *autoBox = child<QCheckBox>(f, "chkAuto");
        EXPECT_FALSE(autoBox->isChecked());
        autoBox->setChecked(true);
        child<QPushButton>(f, "butOK")->click();
    }
    frmOptions again;
    again.EnablePrefs();
    EXPECT_FALSE(child<QCheckBox>(again, "chkAuto")->isChecked());
    QFile settings(modVarnet::SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The raw bytes are searched, which finds a leftover under any key or value containing "Auto".
    EXPECT_FALSE(settings.readAll().contains("Auto"));
}

TEST(Splash, BorderlessWhiteAndCentred)
{
    frmSplash s;
    EXPECT_EQ(s.objectName(), "frmSplash");
    EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
    // SplashScreen is made of several bits, some shared with ordinary window types, so a plain
    // non-zero test would pass for other windows too.
    EXPECT_TRUE((s.windowFlags() & Qt::SplashScreen) == Qt::SplashScreen) << "no task-bar entry";
    EXPECT_FALSE(s.windowFlags() & Qt::WindowStaysOnTopHint) << "a start-up message would hide behind it";
    // The design size in twips divided by 15: 8225 gives 548 and 5660 gives 377, fractions
    // dropped.
    EXPECT_EQ(s.size(), QSize(548, 377));
    using orvo::platform::screenHeightTwips;
    using orvo::platform::screenWidthTwips;
    using orvo::platform::twipsToPixels;
    EXPECT_EQ(s.pos(), QPoint(twipsToPixels((screenWidthTwips() - 8225) / 2), twipsToPixels((screenHeightTwips() - 5660) / 2)));
    // The last two numbers are width and height, so the frame ends at column 547 and row 376, the
    // last pixels of the window.
    EXPECT_EQ(frmSplash::FrameRect(), QRect(1, 1, 547, 376));

    // grab() paints a window that hasn't been shown, so the picture can be checked here and
    // isVisible() is still false below.
    const QImage picture = s.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(548, 377));
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::white)) << "white inside the frame";
    EXPECT_EQ(picture.pixelColor(1, 100), QColor(Qt::black)) << "the frame";
    // The middle of the window: 548 / 2 = 274 and 377 / 2 = 188 in whole numbers.
    EXPECT_EQ(picture.pixelColor(274, 377 / 2), QColor(0, 51, 102)) << "the picture";

    EXPECT_FALSE(s.isVisible());
    s.ShowNow();
    EXPECT_TRUE(s.isVisible());
    s.close();
    EXPECT_FALSE(s.isVisible());
}

} // namespace
