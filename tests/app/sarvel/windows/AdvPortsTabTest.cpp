// The advanced eight-zone editor's RS232 Settings and Tolvane Dual Tuner
// tabs, driven as a user: each serial port's own or router settings, the
// router's default port, the dual tuner's port with its router question,
// the greying out of the port it takes, and its two outputs' sources.
#include "tests/app/sarvel/windows/AdvWindowFixture.h"

#include <QCheckBox>
#include <QListWidget>

#include "app/rs232/kvRs232Settings.h"
#include "tests/app/rs232/GuiDriver.h"

namespace {

using namespace sarveltest;
using orvo::rs232::kvRs232Settings;
using orvo::sarvel::Rs232PortSettings;
using orvo::ui::MsgResult;
using orvo::ui::ScriptedDialogs;

// Positions handed to selectTab(); the expansion option is on tab 4.
constexpr short kPortsTab = 5;
constexpr short kTunerTab = 8;

// Serial ports are numbered 0 and 1, their router ports 1 to 8 and the tuner outputs 1 and 2.
// Tests compare three views of one state: the widgets, the live settings() and the bytes of the
// two stored records.
class AdvPortsTab : public AdvWindowTest {
protected:
    orvo::sarvel::CSarvelSystemSettings &settings() { return *window->SystemSettings(); }
    kvRs232Settings *panel(int port) { return child<kvRs232Settings>(QStringLiteral("kvRs232Settings_%1").arg(port)); }
    QComboBox *panelList(int port, const char *name)
    {
        // Both panels have lists of the same names, such as "cboPorts", so the search starts at
        // the panel of the port wanted and not at the window.
        return panel(port)->findChild<QComboBox *>(QLatin1String(name));
    }
    QCheckBox *useRouter(int port) { return child<QCheckBox>(QStringLiteral("chkUseRs232Router_%1").arg(port)); }
    QComboBox *defaultPort(int port) { return child<QComboBox>(QStringLiteral("cboExpDefaultPort_%1").arg(port)); }
    QCheckBox *tunerBox() { return child<QCheckBox>(QStringLiteral("chkDualTuner")); }
    QComboBox *tunerPort() { return child<QComboBox>(QStringLiteral("cmbDualTunerPort")); }
    QListWidget *outputList(int output)
    {
        return child<QListWidget>(QStringLiteral("lstDualTunerSourceInput_%1").arg(output));
    }

    // A click on a check box's box.
    static void clickBox(QWidget *w)
    {
        // Near the left edge at half height, where the indicator is drawn; the middle of a wide
        // box may miss its clickable part.
        const QPointF at(6, w->height() / 2.0);
        mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    // The user clicks the entry of that text in a list box.
    static void clickEntry(QListWidget *list, const QString &text)
    {
        // An exact match, since a partial one for "Source 1" would also find "Source 10". The size
        // check protects front() from an empty result, but a failure leaves only this helper and
        // not the test.
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        gui::clickRow(list, list->row(found.front()));
    }
    static QStringList entries(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static QString selected(const QListWidget *list)
    {
        // An empty text stands for a list without a current entry.
        return list->currentItem() ? list->currentItem()->text() : QString();
    }

    // Both ports' own records and their sixteen router ports' records.
    std::vector<Rs232PortSettings> allRecords()
    {
        // Eighteen records: port 0's own, its router ports 1 to 8, then the same for port 1.
        // recordIndex() depends on this order.
        std::vector<Rs232PortSettings> out;
        for (std::int32_t port : {0, 1}) {
            out.push_back(settings().Rs232Settings(port));
            for (std::int32_t r = 1; r <= 8; ++r)
                out.push_back(settings().RouterRs232Settings(port, r));
        }
        return out;
    }
    static std::size_t recordIndex(std::int32_t port, std::int32_t routerPort)
    {
        // Nine records belong to each port, and router port 0 means the port's own. So (0, 3) is
        // 3, (1, 0) is 9 and (1, 8) is 17, the last one.
        return static_cast<std::size_t>(port * 9 + routerPort);
    }
    // Byte p (1-based) of both stored records.
    std::vector<std::uint8_t> storedBytes(std::int32_t first, std::int32_t last)
    {
        // Both ends are included, so 108 to 112 gives five bytes. The two records have to agree,
        // and the bytes of the first are returned. EXPECT is used because ASSERT does not compile
        // in a function that returns a value.
        std::vector<std::uint8_t> out;
        const ByteArray one = storedRecord(1), two = storedRecord(2);
        for (std::int32_t i = first; i <= last; ++i) {
            EXPECT_EQ(one.at(static_cast<std::size_t>(i - 1)), two.at(static_cast<std::size_t>(i - 1))) << "byte " << i;
            out.push_back(one.at(static_cast<std::size_t>(i - 1)));
        }
        return out;
    }
    std::pair<ByteArray, ByteArray> storedBoth() { return {storedRecord(1), storedRecord(2)}; }
    // The tabs' own procedures logged nothing.
    void expectNoPortFailure()
    {
        // Only messages with one of these words count; other entries in the log do not fail the
        // test.
        const QString all = log();
        for (const char *word : {"Rs232", "DualTuner", "DefaultPort", "Router"})
            EXPECT_FALSE(all.contains(QLatin1String(word))) << word;
    }
};

TEST_F(AdvPortsTab, PortsShowTheirOwnOrTheirRoutersSettingsWithoutWritingThem)
{
    settings().SetRs232Settings(0, {3, 1, 2, 1, 0});
    settings().SetUsesExpandedPort(1, true);
    settings().SetDefaultRouterPort(1, 4);
    // Router port 1 gets settings of its own while the default port is 4, so the panel shows which
    // of the two it starts with.
    settings().SetRouterRs232Settings(1, 1, {8, 2, 1, 0, 0});
    reopenWindow();
    // Taken after the window is reopened, so the comparison at the end covers showing the tab and
    // reading its widgets, not the setup.
    const auto before = storedBoth();
    selectTab(kPortsTab);

    // The first number is the baud rate's place in the list, here 3 for "2400".
    EXPECT_EQ(panel(0)->CurrentSettings().Settings(), (Rs232PortSettings{3, 1, 2, 1, 0}));
    EXPECT_EQ(panelList(0, "cboBitsPerSec")->currentText(), QStringLiteral("2400"));
    EXPECT_FALSE(panel(0)->EnablePortDisplay());
    EXPECT_FALSE(panelList(0, "cboPorts")->isVisible());
    EXPECT_FALSE(useRouter(0)->isChecked());
    EXPECT_FALSE(defaultPort(0)->isVisible());
    EXPECT_FALSE(child(QStringLiteral("lblExpDefaultPort_0"))->isVisible());

    EXPECT_EQ(panel(1)->CurrentSettings().Settings(), (Rs232PortSettings{8, 2, 1, 0, 0}));
    EXPECT_TRUE(panelList(1, "cboPorts")->isVisible());
    // The panel starts on router port 1 even though the default port is 4; the default port has a
    // list of its own.
    EXPECT_EQ(panel(1)->CurrentPort(), 1);
    EXPECT_TRUE(useRouter(1)->isChecked());
    EXPECT_TRUE(defaultPort(1)->isVisible());
    EXPECT_EQ(defaultPort(1)->currentText(), QStringLiteral("4"));
    EXPECT_EQ(child<QGroupBox>(QStringLiteral("fraExpRs232Router_1"))->title(),
              QStringLiteral("Tolvane's RS232 Router Settings"));
    for (int p : {0, 1})
        EXPECT_TRUE(panel(p)->isEnabled()) << "no port carries the dual tuner";
    EXPECT_EQ(storedBoth(), before) << "showing the settings stores nothing";
    expectNoPortFailure();
}

TEST_F(AdvPortsTab, UseRouterSwitchesThePanelBetweenRouterPortOneAndThePortsOwnSettings)
{
    // Baud rate 9 marks the router's record, so it can be told from the port's own after each
    // switch.
    settings().SetRouterRs232Settings(0, 1, {9, 0, 2, 1, 0});
    settings().SetDefaultRouterPort(0, 6);
    selectTab(kPortsTab);

    clickBox(useRouter(0));
    EXPECT_TRUE(settings().UsesExpandedPort(0));
    EXPECT_TRUE(panelList(0, "cboPorts")->isVisible());
    EXPECT_EQ(panel(0)->CurrentPort(), 1);
    EXPECT_EQ(panel(0)->CurrentSettings().Settings(), (Rs232PortSettings{9, 0, 2, 1, 0}));
    EXPECT_TRUE(defaultPort(0)->isVisible());
    EXPECT_TRUE(defaultPort(0)->isEnabled());
    EXPECT_EQ(defaultPort(0)->currentText(), QStringLiteral("6")) << "the stored default port";

    gui::pick(defaultPort(0), QStringLiteral("3"));
    EXPECT_EQ(settings().DefaultRouterPort(0), 3);
    gui::pick(defaultPort(0), QStringLiteral("None"));
    // "None" reads back as 0 but is stored as 255, so a test on the bytes must not expect 0.
    EXPECT_EQ(settings().DefaultRouterPort(0), 0);
    EXPECT_EQ(storedBytes(121, 121), std::vector<std::uint8_t>{255}) << "\"None\" is stored as no port";

    clickBox(useRouter(0));
    EXPECT_FALSE(settings().UsesExpandedPort(0));
    EXPECT_FALSE(panelList(0, "cboPorts")->isVisible());
    EXPECT_FALSE(defaultPort(0)->isVisible());
    EXPECT_EQ(panel(0)->CurrentSettings().Settings(), settings().Rs232Settings(0));
    // A change now belongs to the port itself.
    gui::pick(panelList(0, "cboBitsPerSec"), QStringLiteral("57600"));
    // "57600" is baud rate 8. The router's record keeps its 9, which shows that the panel changed
    // its target together with its display.
    EXPECT_EQ(settings().Rs232Settings(0).BaudRate, 8);
    EXPECT_EQ(settings().RouterRs232Settings(0, 1).BaudRate, 9);

    reopenWindow();
    EXPECT_FALSE(settings().UsesExpandedPort(0));
    EXPECT_EQ(settings().Rs232Settings(0).BaudRate, 8);
    // Byte 120 holds the router switch of port 0 and byte 121 its default port: off and none.
    EXPECT_EQ(storedBytes(120, 121), (std::vector<std::uint8_t>{0, 255}));
}

TEST_F(AdvPortsTab, APanelChangeReachesOnlyTheRecordItShows)
{
    // The cases build on each other. A port's own record is tried before its router is switched
    // on, because the router then stays on for the rest of the test.
    const struct {
        std::int32_t port;
        bool router;
        const char *routerPort; // the router port picked in the panel
    } cases[] = {{0, false, nullptr}, {1, false, nullptr}, {0, true, "3"}, {1, true, "8"}};
    selectTab(kPortsTab);
    for (const auto &c : cases) {
        std::int32_t routerPort = 0;
        if (c.router) {
            // A click toggles the box, so it is made only while the router is off.
            if (!useRouter(c.port)->isChecked())
                clickBox(useRouter(c.port));
            gui::pick(panelList(c.port, "cboPorts"), QLatin1String(c.routerPort));
            routerPort = QByteArray(c.routerPort).toInt();
            EXPECT_EQ(panel(c.port)->CurrentSettings().Settings(), settings().RouterRs232Settings(c.port, routerPort))
                << "the panel shows the router port picked";
        }
        // Taken after the router port is picked and just before the change, so the new baud rate
        // is the one difference allowed among all eighteen records.
        auto want = allRecords();
        gui::pick(panelList(c.port, "cboBitsPerSec"), QStringLiteral("38400"));
        // "38400" is baud rate 7. For port 1 with router port 8 it goes into element 17.
        want[recordIndex(c.port, routerPort)].BaudRate = 7;
        EXPECT_EQ(allRecords(), want) << c.port << " " << routerPort;
    }
    // "Restore Defaults" on router port 8 of the expanded port.
    auto want = allRecords();
    // The last case left panel 1 on router port 8, so the defaults go to that record and not to
    // the port's own.
    panel(1)->findChild<QPushButton *>(QStringLiteral("btnRestore"))->click();
    want[recordIndex(1, 8)] = Rs232PortSettings{5, 3, 0, 2, -1};
    EXPECT_EQ(allRecords(), want);

    reopenWindow();
    EXPECT_EQ(allRecords(), want) << "kept in the project";
}

TEST_F(AdvPortsTab, DualTunerOnTheExpandedPortGreysThatPortOut)
{
    // The argument is the port the tuner is put on, here port 1.
    settings().EnabledDualTuner(1);
    // Inputs count from 0 and the entries from 1, so 4 is shown as "Source 5" and 6 as "Source 7".
    settings().SetDualTunerOrvoInput(1, 4);
    settings().SetDualTunerOrvoInput(2, 6);
    reopenWindow();
    selectTab(kTunerTab);
    EXPECT_TRUE(tunerBox()->isChecked());
    EXPECT_TRUE(child(QStringLiteral("FraDualTunerSettings"))->isEnabled());
    EXPECT_EQ(tunerPort()->currentIndex(), 1);
    EXPECT_EQ(tunerPort()->currentText(), QStringLiteral("Expanded Port"));
    EXPECT_EQ(selected(outputList(1)), QStringLiteral("Source 5"));
    EXPECT_EQ(selected(outputList(2)), QStringLiteral("Source 7"));
    EXPECT_EQ(child<QGroupBox>(QStringLiteral("FraDualTunerSourceInput_1"))->title(),
              QStringLiteral("Tuner Ouput 1 Source"));

    selectTab(kPortsTab);
    for (const char *name : {"fraSerialPorts_1", "fraExpRs232Router_1", "chkUseRs232Router_1", "cboExpDefaultPort_1",
                             "kvRs232Settings_1"})
        EXPECT_FALSE(child(QLatin1String(name))->isEnabled()) << name;
    // The list is disabled through its panel: in Qt a child of a disabled widget is disabled too.
    EXPECT_FALSE(panelList(1, "cboBitsPerSec")->isEnabled());
    for (const char *name : {"fraSerialPorts_0", "chkUseRs232Router_0", "kvRs232Settings_0"})
        EXPECT_TRUE(child(QLatin1String(name))->isEnabled()) << name;
    // The last field reads 0 for the tuner's port, whose stored fifth byte is 2, and -1 for a port
    // that processes input, whose stored byte is 1.
    EXPECT_EQ(panel(1)->CurrentSettings().Settings(), (Rs232PortSettings{6, 3, 0, 2, 0})) << "the tuner's line";
}

TEST_F(AdvPortsTab, EnablingOnAPortWithoutARouterAsksNothing)
{
    // It has to exist before the click, so that a question asked during the click would be
    // recorded.
    ScriptedDialogs dialogs;
    selectTab(kTunerTab);
    EXPECT_FALSE(tunerBox()->isChecked());
    EXPECT_FALSE(child(QStringLiteral("FraDualTunerSettings"))->isEnabled());
    EXPECT_EQ(tunerPort()->currentText(), QStringLiteral("Com Port"));
    clickBox(tunerBox());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(settings().DualTunerEnabled());
    EXPECT_EQ(settings().DualTunerPort(), 0);
    EXPECT_TRUE(tunerBox()->isChecked());
    EXPECT_TRUE(child(QStringLiteral("FraDualTunerSettings"))->isEnabled());
    EXPECT_TRUE(outputList(1)->isEnabled());
    selectTab(kPortsTab);
    EXPECT_FALSE(child(QStringLiteral("fraSerialPorts_0"))->isEnabled());
    EXPECT_TRUE(child(QStringLiteral("fraSerialPorts_1"))->isEnabled());
    reopenFile();
    // Bytes 108 to 112 are the line of port 0 and 115 to 119 that of port 1; the fifth byte is 2
    // on the port that carries the tuner.
    EXPECT_EQ(storedBytes(108, 112), (std::vector<std::uint8_t>{6, 3, 0, 2, 2}));
}

TEST_F(AdvPortsTab, ARouterPortIsTakenOnlyAfterYes)
{
    // Expansion changes only the port's name in the question, "Com Port" or "Primary Unit". The
    // case answered with Yes comes last because it leaves the tuner on and the router off.
    const struct {
        bool expanded;
        MsgResult answer;
        const char *portName;
    } cases[] = {{false, MsgResult::No, "Com Port"},
                 {true, MsgResult::No, "Primary Unit"},
                 {false, MsgResult::Yes, "Com Port"}};
    for (const auto &c : cases) {
        // The project carries over from one case to the next, so the option is clicked only when
        // the expansion differs, as it does before the second and third case.
        if (c.expanded != env().ExpandedSystem()) {
            selectTab(4);
            click(button(c.expanded ? QStringLiteral("optExpanded_1") : QStringLiteral("optExpanded_0")));
        }
        settings().SetUsesExpandedPort(0, true);
        settings().SetDefaultRouterPort(0, 2);
        reopenWindow();
        const auto before = storedBoth();
        ScriptedDialogs dialogs;
        // The answer is queued before the click, because the question is asked while the click is
        // being handled.
        dialogs.answerMessage(c.answer);
        selectTab(kTunerTab);
        clickBox(tunerBox());
        // Stops the test when no question came, since messages[0] would then read past the end.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.portName;
        const auto &q = dialogs.messages[0];
        EXPECT_EQ(q.prompt, QStringLiteral("This port is using Tolvane RS232 Router: ") + QLatin1String(c.portName) +
                                QStringLiteral("\r\nThis feature must be disabled in order to use Tolvane's Dual "
                                               "Tuner. \r\nContinue?"));
        EXPECT_EQ(q.buttons, orvo::ui::MsgButtons::YesNo);
        EXPECT_EQ(q.icon, orvo::ui::MsgIcon::Question);
        EXPECT_EQ(q.title, orvo::ui::applicationTitle()) << "the product name";
        EXPECT_EQ(q.parent, window);
        if (c.answer == MsgResult::No) {
            // The click had already ticked the box, so a refusal has to untick it again.
            EXPECT_FALSE(tunerBox()->isChecked()) << c.portName;
            EXPECT_FALSE(child(QStringLiteral("FraDualTunerSettings"))->isEnabled());
            EXPECT_EQ(storedBoth(), before) << "a refusal changes nothing";
            EXPECT_TRUE(useRouter(0)->isChecked());
        } else {
            EXPECT_TRUE(tunerBox()->isChecked());
            EXPECT_EQ(settings().DualTunerPort(), 0);
            EXPECT_FALSE(settings().UsesExpandedPort(0));
            selectTab(kPortsTab);
            EXPECT_FALSE(useRouter(0)->isChecked());
            EXPECT_FALSE(defaultPort(0)->isVisible());
            EXPECT_FALSE(panelList(0, "cboPorts")->isVisible());
            EXPECT_EQ(settings().DefaultRouterPort(0), 2) << "the router's own settings stay";
        }
    }
}

TEST_F(AdvPortsTab, MovingTheTunerAndRefusingAMove)
{
    // These settings differ from the tuner's line, so it can be seen below that the move
    // overwrites them.
    settings().SetRs232Settings(1, {2, 1, 1, 0, 0});
    settings().EnabledDualTuner(0);
    settings().SetUsesExpandedPort(1, true);
    reopenWindow();
    selectTab(kTunerTab);
    {
        // The expanded port feeds the router: No keeps the tuner where it is.
        ScriptedDialogs dialogs;
        dialogs.answerMessage(MsgResult::No);
        const auto before = storedBoth();
        // Down moves the list from port 0 to port 1 as a user would, and the question follows from
        // that change.
        gui::key(tunerPort(), Qt::Key_Down);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].prompt.contains(QStringLiteral("Router: Expanded Port\r\n")));
        EXPECT_EQ(tunerPort()->currentIndex(), 0) << "the previous port is selected again";
        EXPECT_EQ(storedBoth(), before);
    }
    // Changed while the window is open, so the next move has to look at the setting as it is then
    // and not as it was when the window opened.
    settings().SetUsesExpandedPort(1, false);
    {
        ScriptedDialogs dialogs;
        gui::key(tunerPort(), Qt::Key_Down);
        EXPECT_TRUE(dialogs.messages.empty());
    }
    EXPECT_EQ(settings().DualTunerPort(), 1);
    EXPECT_EQ(storedBytes(115, 119), (std::vector<std::uint8_t>{6, 3, 0, 2, 2})) << "the tuner's fixed line";
    // Only the fifth byte of the port left behind changes, from 2 to 1. The other four keep the
    // tuner's values.
    EXPECT_EQ(storedBytes(108, 112), (std::vector<std::uint8_t>{6, 3, 0, 2, 1})) << "the old port processes input";
    selectTab(kPortsTab);
    EXPECT_TRUE(child(QStringLiteral("fraSerialPorts_0"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("fraSerialPorts_1"))->isEnabled());
    // The stored fifth byte 1 reads as -1 here.
    EXPECT_EQ(panel(0)->CurrentSettings().Settings(), (Rs232PortSettings{6, 3, 0, 2, -1}));

    // Switching the tuner off gives both ports their input back.
    selectTab(kTunerTab);
    clickBox(tunerBox());
    EXPECT_FALSE(settings().DualTunerEnabled());
    EXPECT_FALSE(child(QStringLiteral("FraDualTunerSettings"))->isEnabled());
    // The tuner was on port 1, so the list moves back by itself when it is switched off.
    EXPECT_EQ(tunerPort()->currentIndex(), 0) << "port 0 while the tuner is off";
    reopenFile();
    // The fifth byte of each line is 1 again, and the remaining bytes of port 1 stay as the tuner
    // set them.
    EXPECT_EQ(storedBytes(112, 112), std::vector<std::uint8_t>{1});
    EXPECT_EQ(storedBytes(119, 119), std::vector<std::uint8_t>{1});
    EXPECT_EQ(storedBytes(115, 118), (std::vector<std::uint8_t>{6, 3, 0, 2}));
}

TEST_F(AdvPortsTab, ExpansionRenamesThePortsAndKeepsTheTunersPort)
{
    settings().EnabledDualTuner(1);
    reopenWindow();
    // Expansion itself may change other parts of the record, so only bytes 108 to 205 are
    // compared, from the first serial line to the sources of the two outputs.
    const auto before = storedRecord(1);
    selectTab(4);
    click(button(QStringLiteral("optExpanded_1")));
    // Only the text of the entry changes; the list is filled anew, and its selection must come
    // back to 1 without being stored as a user's move.
    EXPECT_EQ(tunerPort()->currentIndex(), 1);
    EXPECT_EQ(tunerPort()->currentText(), QStringLiteral("Secondary Unit"));
    EXPECT_EQ(child<QGroupBox>(QStringLiteral("fraSerialPorts_1"))->title(), QStringLiteral("Secondary Unit"));
    EXPECT_EQ(settings().DualTunerPort(), 1) << "refilling the list stores nothing";
    const auto after = storedRecord(1);
    for (std::int32_t b = 108; b <= 205; ++b)
        EXPECT_EQ(after.at(static_cast<std::size_t>(b - 1)), before.at(static_cast<std::size_t>(b - 1))) << b;
    click(button(QStringLiteral("optExpanded_0")));
    EXPECT_EQ(tunerPort()->currentText(), QStringLiteral("Expanded Port"));
    EXPECT_EQ(child<QGroupBox>(QStringLiteral("fraSerialPorts_0"))->title(), QStringLiteral("Com Port"));
}

TEST_F(AdvPortsTab, TheTwoOutputsNeverShareASource)
{
    settings().EnabledDualTuner(0);
    reopenWindow();
    selectTab(kTunerTab);
    const auto sources = [](std::initializer_list<int> numbers) {
        QStringList out;
        for (int n : numbers)
            out << QStringLiteral("Source %1").arg(n);
        return out;
    };
    // Each list leaves out the source the other output uses: list 1 lacks "Source 2" and list 2
    // lacks "Source 1", so seven of the eight remain.
    EXPECT_EQ(entries(outputList(1)), sources({1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(entries(outputList(2)), sources({2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(selected(outputList(1)), QStringLiteral("Source 1"));
    EXPECT_EQ(selected(outputList(2)), QStringLiteral("Source 2"));

    clickEntry(outputList(1), QStringLiteral("Source 3"));
    EXPECT_EQ(settings().DualTunerOrvoInput(1), 2);
    EXPECT_EQ(entries(outputList(1)), sources({1, 3, 4, 5, 6, 7, 8}));
    // Output 1 moved from source 1 to 3, so list 2 gets "Source 1" back and loses "Source 3". List
    // 1 is unchanged, since output 2 did not move.
    EXPECT_EQ(entries(outputList(2)), sources({1, 2, 4, 5, 6, 7, 8}));
    clickEntry(outputList(2), QStringLiteral("Source 8"));
    EXPECT_EQ(settings().DualTunerOrvoInput(2), 7);
    // Output 2 went from source 2 to 8, so here "Source 2" returns and "Source 8" goes.
    EXPECT_EQ(entries(outputList(1)), sources({1, 2, 3, 4, 5, 6, 7}));

    reopenWindow();
    selectTab(kTunerTab);
    EXPECT_EQ(selected(outputList(1)), QStringLiteral("Source 3"));
    EXPECT_EQ(selected(outputList(2)), QStringLiteral("Source 8"));
    // Byte 204 belongs to output 1 and byte 205 to output 2, counted from 0: 2 is "Source 3" and 7
    // is "Source 8".
    EXPECT_EQ(storedBytes(204, 205), (std::vector<std::uint8_t>{2, 7}));
}

TEST_F(AdvPortsTab, OutputsStoredOnOneSourceShowNoChoiceUntilTheUserMakesOne)
{
    settings().EnabledDualTuner(0);
    // With {4, 4} both outputs use "Source 5", which each list leaves out because of the other.
    // With {9, 1} input 9 lies beyond the eight sources, 0 to 7. Either way list 1 has no entry to
    // select and still holds seven.
    const struct {
        std::int32_t one, two;
    } cases[] = {{4, 4}, {9, 1}};
    for (const auto &c : cases) {
        settings().SetDualTunerOrvoInput(1, c.one);
        settings().SetDualTunerOrvoInput(2, c.two);
        reopenWindow();
        selectTab(kTunerTab);
        EXPECT_EQ(selected(outputList(1)), QString()) << c.one;
        EXPECT_EQ(outputList(1)->count(), 7);
        expectNoPortFailure();
        clickEntry(outputList(1), QStringLiteral("Source 6"));
        EXPECT_EQ(settings().DualTunerOrvoInput(1), 5);
        // Once output 1 has moved to input 5, list 2 holds its own source and can show it: "Source
        // 5" for the first case and "Source 2" for the second.
        EXPECT_EQ(selected(outputList(2)), QStringLiteral("Source %1").arg(c.two + 1));
    }
}

} // namespace
