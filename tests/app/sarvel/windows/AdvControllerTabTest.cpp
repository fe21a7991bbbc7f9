// The advanced eight-zone editor's Controller, Zone Linking and Icon Editor
// tabs, driven as a user does: options clicked, list entries chosen, matrix
// cells clicked; what lands in the project's system settings is read back
// from the project file.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QRadioButton>

#include "tests/app/sarvel/windows/AdvWindowFixture.h"
#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelMonitorLock.h"
#include "app/widgets/kvZoneLinking.h"
#include "platform/ui/AppFolders.h"

#include <utility>

namespace orvo::sarvel {

// The window's builder seam: its members run with an object taken away, as
// they find it when it could not be made or has gone.
class FSarvelAdvBaseBuilder {
public:
    // Sets the window's environment pointer to null while run works and puts it back as soon as
    // run returns, so the window is whole again for the checks that follow.
    template <typename F>
    static void withoutEnvironment(FSarvelAdvBase &w, F &&run)
    {
        shell::COrvoEnvironment *kept = std::exchange(w.m_Environment, nullptr);
        run();
        w.m_Environment = kept;
    }
    // Moves the settings object out of the window for the length of run. The local pointer keeps
    // it alive, so the very same object, with its data, goes back afterwards. Nothing inside run
    // may call the fixture's settings(), which would dereference a null pointer then.
    template <typename F>
    static void withoutSettings(FSarvelAdvBase &w, F &&run)
    {
        std::unique_ptr<CSarvelSystemSettings> kept = std::move(w.m_SystemSettings);
        run();
        w.m_SystemSettings = std::move(kept);
    }
    // The link and lockout displays of the load.
    static void displayLinksAndLockouts(FSarvelAdvBase &w)
    {
        w.m_DisplayZoneLinking();
        w.m_DisplayMonitorLockout();
    }
};

} // namespace orvo::sarvel

namespace {

using namespace sarveltest;
using orvo::sarvel::FSarvelAdvBaseBuilder;
using orvo::sarvel::CSarvelSystemSettings;
using orvo::sarvel::FSarvelAdvBase;
using orvo::sarvel::kvSarvelIconEdit;
using orvo::sarvel::kvSarvelMonitorLock;

constexpr short kControllerTab = 4;
constexpr short kZoneLinkingTab = 6;
constexpr short kIconEditorTab = 9;
// Positions in a settings record count from 1, so byte 86 is index 85 of the array read from the
// file.
constexpr std::int32_t kBackLightByte = 86;
// Holds no setting, so a test can use it to mark a record without disturbing what the window
// shows.
constexpr std::int32_t kReservedByte = 2;

// Drives the open window through mouse events and looks at the outcome from three sides: the
// controls, the window's settings object, and the record bytes in the project file. Checks that
// follow reopenWindow() show that a value survived in the file and is loaded back into the
// controls.
class AdvControllerTab : public AdvWindowTest {
protected:
    // Asked of the window at each use, so that after a reopen the new window's settings are read
    // and not those of the closed one.
    CSarvelSystemSettings &settings() { return *window->SystemSettings(); }

    // Writes settings into the project through the open window's settings
    // object, then opens the project again, as the user would next time.
    template <typename F>
    void prepare(F &&write)
    {
        write(settings());
        reopenWindow();
    }

    // The byte as the project file holds it.
    std::uint8_t stored(std::int32_t record, std::int32_t position)
    {
        // The array counts from 0 and the position from 1. A position past the end of the record
        // reads as 0.
        const ByteArray r = storedRecord(record);
        return position <= static_cast<std::int32_t>(r.size()) ? r[static_cast<std::size_t>(position - 1)] : 0;
    }
    // Sets bits of a byte in both records and stores them, bypassing the
    // settings' own rules.
    void storeBits(std::int32_t position, std::uint8_t bits)
    {
        for (std::int32_t n : {1, 2}) {
            auto record = P().SystemDataList().SystemData(n);
            // The bits are added with OR, so the others in that byte keep their values.
            record->SetItem(position, static_cast<std::uint8_t>(record->Item(position) | bits));
            // Save returns 0 when it fails. The ASSERT ends only this helper, not the calling
            // test.
            ASSERT_NE(P().SystemDataList().Save(n), 0);
        }
    }

    // The mouse pressed and released on the box of an option or a check box.
    static void clickBox(QWidget *w)
    {
        // Measured from the left edge, so the point does not depend on how wide the widget's text
        // makes it.
        const QPointF at(6, w->height() / 2.0);
        mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
    void clickOption(const QString &name) { clickBox(child<QRadioButton>(name)); }
    QRadioButton *option(const QString &name) { return child<QRadioButton>(name); }
    QCheckBox *checkBox(const QString &name) { return child<QCheckBox>(name); }
    QComboBox *backLightList() { return child<QComboBox>(QStringLiteral("cboBacklight")); }
    // Opens the list and clicks its entry.
    void chooseEntry(QComboBox *list, int entry)
    {
        // The popup is opened first so that the view is laid out and can tell where the entry
        // lies.
        list->showPopup();
        QAbstractItemView *view = list->view();
        const QRect place = view->visualRect(list->model()->index(entry, 0));
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the view itself.
        mouse(view->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, place.center());
        mouse(view->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, place.center());
        // Lets anything the click has queued run before the popup is closed.
        QCoreApplication::processEvents();
        list->hidePopup();
    }

    kvSarvelMonitorLock *lockout() { return child<kvSarvelMonitorLock>(QStringLiteral("kvMonLockout")); }
    // The box of a zone and a source (row 9 the administrator row).
    QCheckBox *lockBox(int zone, int row) { return lockout()->ChkMonLckOut((row - 1) * 16 + zone); }
    ::kvZoneLinking *links() { return child<::kvZoneLinking>(QStringLiteral("kvZoneLinking")); }
    // Cells are numbered from 1, row by row, sixteen to a row even when eight zones are in use:
    // row 2, column 5 is (2 - 1) * 16 + 5 = 21.
    QString cellText(int row, int column) { return links()->Cell((row - 1) * 16 + column)->text(); }
    void clickCell(int row, int column)
    {
        // A cell reacts to the release alone, so no press is sent.
        mouse(links()->Cell((row - 1) * 16 + column), QEvent::MouseButtonRelease, Qt::LeftButton);
    }

    // Every pair of zones 1 to n shows that caption, both ways, and so do
    // the data; pairs with a zone above n have no link at all.
    void expectAllPairs(int n, const QString &caption)
    {
        // Walks all sixteen zones whatever n is, so links left over above n are caught too. The
        // diagonal is skipped, as a zone is not paired with itself.
        for (int i = 1; i <= 16; ++i)
            for (int j = 1; j <= 16; ++j) {
                if (i == j)
                    continue;
                // With n = 8 the pair 3, 12 is not in use: its cell is not looked at, but the data
                // must hold neither a static nor a dynamic link.
                const bool inUse = i <= n && j <= n;
                const QString want = inUse ? caption : QString();
                if (inUse) {
                    EXPECT_EQ(cellText(i, j), want) << i << "," << j;
                }
                // The caption stands for both flags: "D" wants dynamic set and static clear, "S"
                // the reverse, and an empty caption wants both clear.
                EXPECT_EQ(settings().LinkDynamic(i, j), want == QLatin1String("D")) << i << "," << j;
                EXPECT_EQ(settings().LinkStatic(i, j), want == QLatin1String("S")) << i << "," << j;
            }
    }
    // The link buttons disable the windows while they work; this tells whether they were enabled
    // again at the end.
    bool clickAllowed() { return window->isEnabled(); }
    // The error log holds an entry of that module and procedure with the
    // error that an object was not there.
    bool logged(const QString &module, const QString &procedure)
    {
        // The three lines are searched as one text, so module, procedure and error number must
        // belong to the same entry. The two names are filled in by a single arg call, which keeps
        // a percent sign in the first from being taken for a placeholder.
        return log().contains(QStringLiteral("Module: %1\r\nProc: %2\r\nError No: %3\r\n")
                                  .arg(module, procedure)
                                  .arg(orvo::err::ObjectNotSet));
    }
};

// ---- Controller tab

TEST_F(AdvControllerTab, TheTabShowsItsFramesAndTheDefaultProjectsSettings)
{
    selectTab(kControllerTab);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenSettings);
    const struct {
        const char *frame;
        const char *title;
    } frames[] = {{"FraSysSetup", "System Level Parameter Setup"}, {"fraExpandedOptions", "Expanded Options"},
                  {"fraZoneAudioInput", "Zone Audio Input "},       {"fraBackLight", "BackLight Control"},
                  {"fraIRRouting", "IR Routing"},                   {"fraConfigMode", "Mode Of Operation"},
                  {"fraMonLockout", "Monitor Lockout Mode"}};
    for (const auto &f : frames) {
        QGroupBox *box = child<QGroupBox>(QLatin1String(f.frame));
        // Stops before a missing frame is dereferenced by the checks below.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->title(), QLatin1String(f.title));
        EXPECT_TRUE(box->isVisible()) << f.frame;
    }
    EXPECT_TRUE(option(QStringLiteral("optExpanded_0"))->isChecked());
    EXPECT_EQ(option(QStringLiteral("optExpanded_0"))->parentWidget()->objectName(), QStringLiteral("fraExpandedOptions"));
    // The default project: whole house, IR routing on, 6 seconds of light.
    EXPECT_TRUE(option(QStringLiteral("OptConfigMode_0"))->isChecked());
    EXPECT_EQ(option(QStringLiteral("OptConfigMode_1"))->text(), QStringLiteral("Priority Lockout Mode"));
    EXPECT_TRUE(option(QStringLiteral("OptIRRouting_0"))->isChecked());
    EXPECT_EQ(option(QStringLiteral("OptIRRouting_1"))->text(), QStringLiteral("Routing Disable"));
    EXPECT_TRUE(option(QStringLiteral("OptBackLight_2"))->isChecked());
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("6 Seconds"));
    EXPECT_EQ(checkBox(QStringLiteral("chkMusicServer_0"))->text(), QStringLiteral("Enabled"));
    EXPECT_FALSE(checkBox(QStringLiteral("chkMusicServer_0"))->isChecked());
    // isHidden asks for the box's own state. isVisible would also be false just because a parent
    // is not shown.
    EXPECT_TRUE(checkBox(QStringLiteral("chkMusicServer_1"))->isHidden());
    QStringList entries;
    for (int i = 0; i < backLightList()->count(); ++i)
        entries << backLightList()->itemText(i);
    // Entry i stands for i + 1 seconds, which is what the index checks in the next tests rely on.
    EXPECT_EQ(entries, (QStringList{"1 Second", "2 Seconds", "3 Seconds", "4 Seconds", "5 Seconds", "6 Seconds",
                                    "7 Seconds", "8 Seconds", "9 Seconds", "10 Seconds"}));
    // The lockout boxes work only in priority mode, and the default project is in whole-house
    // mode.
    EXPECT_FALSE(lockout()->Enabled()) << "whole-house mode";
    EXPECT_FALSE(lockBox(1, 1)->isEnabled());
}

TEST_F(AdvControllerTab, TheStoredBackLightChoosesItsOption)
{
    // 255 selects option 0 and 0 selects option 1; any other value counts as timed and selects
    // option 2. The list entry is then the value minus 1, so 7 gives entry 6. The list has ten
    // entries, so 11 and 200 leave it enabled with nothing chosen.
    const struct {
        std::int32_t stored;
        int option;
        bool listEnabled;
        int entry; // -1 none chosen
    } cases[] = {
        {255, 0, false, -1}, {0, 1, false, -1}, {7, 2, true, 6}, {1, 2, true, 0}, {10, 2, true, 9}, {11, 2, true, -1},
        {200, 2, true, -1},
    };
    for (const auto &c : cases) {
        prepare([&](CSarvelSystemSettings &s) { s.SetBackLight(c.stored); });
        selectTab(kControllerTab);
        EXPECT_TRUE(option(QStringLiteral("OptBackLight_%1").arg(c.option))->isChecked()) << c.stored;
        for (int o = 0; o < 3; ++o) {
            if (o != c.option) {
                EXPECT_FALSE(option(QStringLiteral("OptBackLight_%1").arg(o))->isChecked()) << c.stored;
            }
        }
        EXPECT_EQ(backLightList()->isEnabled(), c.listEnabled) << c.stored;
        EXPECT_EQ(backLightList()->currentIndex(), c.entry) << c.stored;
        // With no entry chosen the list shows its placeholder, which is the first entry's text.
        if (c.entry < 0) {
            EXPECT_EQ(backLightList()->placeholderText(), QStringLiteral("1 Second")) << "the list keeps its text";
        }
        // Even 200, which the list cannot show, must stay in the file as it was.
        EXPECT_EQ(stored(1, kBackLightByte), c.stored) << "showing it writes nothing";
    }
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.FSarvelAdvBase.m_DisplayBackLightSetting")))
        << "a value without an entry is logged";
}

TEST_F(AdvControllerTab, BackLightChoicesAreStored)
{
    selectTab(kControllerTab);
    // Each choice is written to both records, so either one can be read back.
    clickOption(QStringLiteral("OptBackLight_0"));
    EXPECT_EQ(stored(1, kBackLightByte), 255);
    EXPECT_EQ(stored(2, kBackLightByte), 255);
    EXPECT_FALSE(backLightList()->isEnabled());
    clickOption(QStringLiteral("OptBackLight_1"));
    EXPECT_EQ(stored(1, kBackLightByte), 0);
    EXPECT_FALSE(backLightList()->isEnabled());

    // Choosing the timed option stores 6 at once, without waiting for a choice from the list.
    clickOption(QStringLiteral("OptBackLight_2"));
    EXPECT_EQ(stored(1, kBackLightByte), 6);
    EXPECT_TRUE(backLightList()->isEnabled());
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("6 Seconds"));
    // Entry 3 is the fourth line, so 4 is stored.
    chooseEntry(backLightList(), 3);
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("4 Seconds"));
    EXPECT_EQ(stored(1, kBackLightByte), 4);
    EXPECT_EQ(stored(2, kBackLightByte), 4);

    // Timed again starts from 6 seconds, whatever was stored before.
    clickOption(QStringLiteral("OptBackLight_0"));
    clickOption(QStringLiteral("OptBackLight_2"));
    EXPECT_EQ(stored(1, kBackLightByte), 6);
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("6 Seconds"));
    chooseEntry(backLightList(), 9);
    EXPECT_EQ(stored(1, kBackLightByte), 10);

    reopenWindow();
    EXPECT_TRUE(option(QStringLiteral("OptBackLight_2"))->isChecked());
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("10 Seconds"));
}

TEST_F(AdvControllerTab, IrRoutingAndTheZoneAudioInputsAreStored)
{
    selectTab(kControllerTab);
    clickOption(QStringLiteral("OptIRRouting_1"));
    EXPECT_FALSE(settings().IrRoutingEnabled());
    // Check box 0 belongs to unit 1 and check box 1 to unit 2; the settings count units from 1.
    clickBox(checkBox(QStringLiteral("chkMusicServer_0")));
    EXPECT_TRUE(settings().MusicServerEnabled(1));
    EXPECT_FALSE(settings().MusicServerEnabled(2));

    reopenWindow();
    EXPECT_TRUE(option(QStringLiteral("OptIRRouting_1"))->isChecked());
    EXPECT_TRUE(checkBox(QStringLiteral("chkMusicServer_0"))->isChecked());
    // Reading the state of an option works on any tab, but the reopened window has to be on this
    // one before its options are clicked.
    selectTab(kControllerTab);
    clickOption(QStringLiteral("OptIRRouting_0"));
    EXPECT_TRUE(settings().IrRoutingEnabled());

    // The secondary unit's input is offered only in an expanded system.
    clickOption(QStringLiteral("optExpanded_1"));
    // The first box names its unit only once there are two of them; in an eight-zone project it
    // just says "Enabled".
    EXPECT_EQ(checkBox(QStringLiteral("chkMusicServer_0"))->text(), QStringLiteral("Primary Unit Enabled"));
    ASSERT_TRUE(checkBox(QStringLiteral("chkMusicServer_1"))->isVisible());
    clickBox(checkBox(QStringLiteral("chkMusicServer_1")));
    EXPECT_TRUE(settings().MusicServerEnabled(2));
    // The two inputs are independent: turning the first off must leave the second on, which the
    // reopened window confirms.
    clickBox(checkBox(QStringLiteral("chkMusicServer_0")));
    EXPECT_FALSE(settings().MusicServerEnabled(1));

    reopenWindow();
    EXPECT_TRUE(settings().IrRoutingEnabled());
    EXPECT_TRUE(option(QStringLiteral("OptIRRouting_0"))->isChecked());
    EXPECT_FALSE(checkBox(QStringLiteral("chkMusicServer_0"))->isChecked());
    EXPECT_TRUE(checkBox(QStringLiteral("chkMusicServer_1"))->isChecked());
    EXPECT_TRUE(settings().MusicServerEnabled(2));
}

TEST_F(AdvControllerTab, PriorityModeLocksAndWholeHouseModeClearsEverything)
{
    selectTab(kControllerTab);
    clickOption(QStringLiteral("OptConfigMode_1"));
    EXPECT_FALSE(settings().WholeHouseEnabled());
    // Priority mode shows in the file as 255 in these two bytes. Going back to whole-house mode
    // sets byte 3 of record 1 to 0 again, as checked further down.
    EXPECT_EQ(stored(1, 3), 255);
    EXPECT_EQ(stored(2, 4), 255);
    // The matrix has sixteen columns in either case; in an eight-zone project only the first eight
    // are enabled. Switching the mode alone checks none of the boxes.
    for (int zone = 1; zone <= 16; ++zone)
        for (int row = 1; row <= 9; ++row) {
            EXPECT_EQ(lockBox(zone, row)->isEnabled(), zone <= 8) << zone << "," << row;
            EXPECT_FALSE(lockBox(zone, row)->isChecked());
        }

    // An ordinary box, one in the administrator row and the last one in use. Row 2 is source 2;
    // row 9 is no source but sets the administrator flag of zone 5.
    clickBox(lockBox(3, 2));
    clickBox(lockBox(5, 9));
    clickBox(lockBox(8, 8));
    EXPECT_TRUE(settings().MonitorLockout(3, 2));
    EXPECT_TRUE(settings().Administrator(5));
    reopenWindow();
    selectTab(kControllerTab);
    EXPECT_TRUE(option(QStringLiteral("OptConfigMode_1"))->isChecked());
    EXPECT_TRUE(lockout()->Enabled());
    EXPECT_TRUE(lockBox(3, 2)->isChecked() && lockBox(3, 2)->isEnabled());
    EXPECT_TRUE(lockBox(5, 9)->isChecked());
    EXPECT_TRUE(lockBox(8, 8)->isChecked());
    // The neighbour in the next row stays clear, so the loaded lockout went to the right source.
    EXPECT_FALSE(lockBox(3, 3)->isChecked());
    selectTab(kControllerTab);
    clickBox(lockBox(8, 8));
    EXPECT_FALSE(settings().MonitorLockout(8, 8));

    // Going to whole-house mode does more than disable the boxes: it also erases the lockouts and
    // the administrator flags from the data.
    clickOption(QStringLiteral("OptConfigMode_0"));
    EXPECT_TRUE(settings().WholeHouseEnabled());
    EXPECT_EQ(stored(1, 3), 0);
    for (int i = 1; i <= kvSarvelMonitorLock::kBoxes; ++i) {
        EXPECT_FALSE(lockout()->ChkMonLckOut(i)->isChecked()) << i;
        EXPECT_FALSE(lockout()->ChkMonLckOut(i)->isEnabled()) << i;
    }
    // Nine bytes in each record, as many as the matrix has rows, must be empty after the switch.
    for (std::int32_t n : {1, 2})
        for (int at = 77; at <= 85; ++at)
            EXPECT_EQ(stored(n, at), 0) << n << " byte " << at;

    reopenWindow();
    selectTab(kControllerTab);
    EXPECT_TRUE(option(QStringLiteral("OptConfigMode_0"))->isChecked());
    EXPECT_FALSE(lockout()->Enabled());
    EXPECT_FALSE(lockBox(3, 2)->isChecked() || lockBox(3, 2)->isEnabled());
    // Back in priority mode the boxes are enabled but empty: the earlier lockouts are gone for
    // good and are not restored from anywhere.
    clickOption(QStringLiteral("OptConfigMode_1"));
    EXPECT_TRUE(lockBox(3, 2)->isEnabled());
    EXPECT_FALSE(lockBox(3, 2)->isChecked());
    EXPECT_FALSE(settings().MonitorLockout(3, 2)) << "whole-house mode took it away";
}

TEST_F(AdvControllerTab, AnExpandedProjectShowsSixteenZonesOfLockoutsUntilItContracts)
{
    // Zones 12 and 16 exist only in an expanded system, while zone 2 is in the half that stays.
    // Contracting must therefore drop the first two and keep the third.
    prepare([](CSarvelSystemSettings &s) {
        s.SetExpanded(true);
        s.SetWholeHouseEnabled(false);
        s.SetMonitorLockout(12, 8, true);
        s.SetMonitorLockout(2, 1, true);
        s.SetAdministrator(16, true);
    });
    selectTab(kControllerTab);
    EXPECT_TRUE(option(QStringLiteral("optExpanded_1"))->isChecked());
    EXPECT_TRUE(lockout()->Expanded());
    EXPECT_TRUE(links()->Expanded());
    EXPECT_TRUE(lockBox(12, 8)->isChecked() && lockBox(12, 8)->isEnabled());
    EXPECT_TRUE(lockBox(16, 9)->isChecked());
    EXPECT_TRUE(lockBox(2, 1)->isChecked());

    // One click has to reach three places: the lockout matrix, the link matrix and the stored
    // settings.
    clickOption(QStringLiteral("optExpanded_0"));
    EXPECT_FALSE(lockout()->Expanded());
    EXPECT_FALSE(links()->Expanded());
    EXPECT_FALSE(lockBox(12, 8)->isEnabled() || lockBox(12, 8)->isChecked());
    // The boxes that closed took their data with them; zone 2 keeps its.
    EXPECT_FALSE(settings().MonitorLockout(12, 8));
    EXPECT_FALSE(settings().Administrator(16));
    EXPECT_TRUE(settings().MonitorLockout(2, 1));
    // After a reopen the values come from the file, so this shows that the cleared lockouts were
    // saved as well.
    reopenWindow();
    EXPECT_FALSE(lockout()->Expanded());
    EXPECT_FALSE(settings().MonitorLockout(12, 8));
    EXPECT_TRUE(lockBox(2, 1)->isChecked());
}

// ---- Zone Linking tab

TEST_F(AdvControllerTab, CellClicksStepThroughTheLinksAndAreStored)
{
    selectTab(kZoneLinkingTab);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenZoneLinking);
    EXPECT_TRUE(links()->isVisible());
    EXPECT_FALSE(links()->Expanded());

    // A pair steps from no link to static, then dynamic, then back to none. The clicks alternate
    // between cell 2, 5 and its mirror 5, 2, because both show the same link and either one moves
    // it on.
    clickCell(2, 5);
    EXPECT_EQ(cellText(2, 5), QStringLiteral("S"));
    EXPECT_EQ(cellText(5, 2), QStringLiteral("S"));
    EXPECT_TRUE(settings().LinkStatic(5, 2));
    clickCell(5, 2);
    EXPECT_EQ(cellText(2, 5), QStringLiteral("D"));
    EXPECT_TRUE(settings().LinkDynamic(2, 5));
    EXPECT_FALSE(settings().LinkStatic(2, 5));
    clickCell(2, 5);
    EXPECT_EQ(cellText(5, 2), QString());
    EXPECT_FALSE(settings().LinkDynamic(2, 5) || settings().LinkStatic(2, 5));

    // Two clicks bring pair 1, 3 to dynamic; the single click on 7, 8 stops at static.
    clickCell(1, 3);
    clickCell(1, 3);
    clickCell(7, 8);
    reopenWindow();
    EXPECT_EQ(cellText(3, 1), QStringLiteral("D"));
    EXPECT_EQ(cellText(8, 7), QStringLiteral("S"));
    EXPECT_EQ(cellText(2, 5), QString());
    // Cell 3 is row 1, column 3: (1 - 1) * 16 + 3 = 3, the mirror of the cell read first.
    EXPECT_EQ(links()->CellColor(3), ::kvZoneLinking::kDefaultDynamic);
}

TEST_F(AdvControllerTab, TheLegendNamesTheMatrixColours)
{
    selectTab(kZoneLinkingTab);
    const struct {
        const char *state;
        const char *letter;
        QColor colour;
    } rows[] = {{"No Link", "No Letter ->", QColor(127, 127, 127)},
                {"Static Link", "S ->", QColor(255, 255, 150)},
                {"Dynamic Link", "D ->", QColor(150, 255, 150)}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(child<QLabel>(QStringLiteral("lblLinkLegend_%1").arg(i))->text(), QLatin1String(rows[i].state));
        EXPECT_EQ(child<QLabel>(QStringLiteral("lblLinkLetter_%1").arg(i))->text(), QLatin1String(rows[i].letter));
        // The colour samples are labels too, so their colour is read from the palette's window
        // role.
        EXPECT_EQ(child<QLabel>(QStringLiteral("shpLinkLegend_%1").arg(i))->palette().color(QPalette::Window),
                  rows[i].colour);
    }
    const char *buttons[][2] = {
        {"btnLinkAllDyn", "Link All Dynamic"}, {"btnLinkAllStatic", "Link All Static"}, {"btnLinkClear", "Clear"}};
    for (const auto &b : buttons)
        EXPECT_EQ(button(QLatin1String(b[0]))->text(), QLatin1String(b[1]));
}

TEST_F(AdvControllerTab, LinkAllButtonsCoverTheZonesInUse)
{
    selectTab(kZoneLinkingTab);
    // Each of the next clicks starts from the result of the one before, so a button has to replace
    // the other kind of link and not add to it.
    click(button(QStringLiteral("btnLinkAllDyn")));
    expectAllPairs(8, QStringLiteral("D"));
    EXPECT_TRUE(clickAllowed()) << "the windows are enabled again";
    click(button(QStringLiteral("btnLinkAllStatic")));
    expectAllPairs(8, QStringLiteral("S"));
    click(button(QStringLiteral("btnLinkClear")));
    expectAllPairs(8, QString());
    click(button(QStringLiteral("btnLinkAllDyn")));
    // Only the last choice before closing has to come back: all dynamic, not the static or cleared
    // states passed on the way.
    reopenWindow();
    expectAllPairs(8, QStringLiteral("D"));

    selectTab(kControllerTab);
    clickOption(QStringLiteral("optExpanded_1"));
    selectTab(kZoneLinkingTab);
    // Expanding must not extend "all linked" to the zones it adds; it takes another click on the
    // button.
    EXPECT_EQ(cellText(3, 12), QString()) << "new zones come without links";
    click(button(QStringLiteral("btnLinkAllDyn")));
    expectAllPairs(16, QStringLiteral("D"));
    reopenWindow();
    expectAllPairs(16, QStringLiteral("D"));
    selectTab(kZoneLinkingTab);
    click(button(QStringLiteral("btnLinkClear")));
    expectAllPairs(16, QString());
    EXPECT_TRUE(clickAllowed());

    // Contracting drops the links of zones 9 to 16 from the data and the cells.
    click(button(QStringLiteral("btnLinkAllStatic")));
    selectTab(kControllerTab);
    clickOption(QStringLiteral("optExpanded_0"));
    // The check walks all sixteen zones, so it also proves that no pair with a zone above 8 kept
    // its link in the data.
    expectAllPairs(8, QStringLiteral("S"));
    reopenWindow();
    expectAllPairs(8, QStringLiteral("S"));
}

TEST_F(AdvControllerTab, APairMarkedBothWaysShowsDynamic)
{
    // Zones 2 and 4, each pointing at the other, in both matrices.
    storeBits(2 * (2 - 1) + 13, 1 << 3);
    // A zone has two bytes in each matrix and the other zone is a bit, counted from 0. Zone 2
    // starts at 2 * 1 + 13 = 15 with bit 3 for zone 4; zone 4 starts at 2 * 3 + 13 = 19 with bit 1
    // for zone 2.
    storeBits(2 * (4 - 1) + 13, 1 << 1);
    // The other matrix begins 32 bytes further on, after sixteen zones of two bytes: the same pair
    // is at bytes 47 and 51.
    storeBits(2 * (2 - 1) + 45, 1 << 3);
    storeBits(2 * (4 - 1) + 45, 1 << 1);
    // The bytes were stored behind the settings' back, so the window has to load them anew.
    reopenWindow();
    // With both marks set the display lets dynamic win, on both sides of the diagonal.
    EXPECT_EQ(cellText(2, 4), QStringLiteral("D"));
    EXPECT_EQ(cellText(4, 2), QStringLiteral("D"));
    EXPECT_TRUE(settings().LinkStatic(2, 4)) << "showing the pair changed nothing";
}

TEST_F(AdvControllerTab, DisplaysThatCannotReadTheEnvironmentTakeSixteenZonesAndLogIt)
{
    // The links and the lockout are split on purpose: pair 3, 12 and zone 12 need sixteen zones,
    // pair 2, 5 does not.
    prepare([](CSarvelSystemSettings &s) {
        s.SetExpanded(true);
        s.SetWholeHouseEnabled(false);
        s.SetLinkStatic(3, 12, true);
        s.SetLinkDynamic(2, 5, true);
        s.SetMonitorLockout(12, 8, true);
    });
    // The environment says eight zones; the matrices offer sixteen.
    env().SetExpandedSystem(false);
    // Clears the two upper entries in the controls only; the data keep them. If they show again
    // later, a display call must have filled them in from the settings.
    links()->UnLinkZones(3, 12);
    lockout()->LockZone(12, 8, false);
    FSarvelAdvBaseBuilder::displayLinksAndLockouts(*window);
    EXPECT_EQ(cellText(3, 12), QString()) << "eight zones filled";
    EXPECT_FALSE(lockBox(12, 8)->isChecked());

    // The same calls with no environment to ask: they fall back to sixteen zones, so the entries
    // that stayed empty a moment ago now appear.
    FSarvelAdvBaseBuilder::withoutEnvironment(*window, [&] { FSarvelAdvBaseBuilder::displayLinksAndLockouts(*window); });
    EXPECT_EQ(cellText(3, 12), QStringLiteral("S"));
    EXPECT_EQ(cellText(12, 3), QStringLiteral("S"));
    EXPECT_EQ(cellText(2, 5), QStringLiteral("D"));
    EXPECT_TRUE(lockBox(12, 8)->isChecked());
    // Falling back does not hide the failure: each of the two displays logs it under its own name.
    for (const char *member : {"m_DisplayZoneLinking", "m_DisplayMonitorLockout"})
        EXPECT_TRUE(logged(QStringLiteral("OrvoTovrin.FSarvelAdvBase"),
                           QStringLiteral("OrvoTovrin.FSarvelAdvBase.") + QLatin1String(member)))
            << member << "\n" << log().toStdString();
}

TEST_F(AdvControllerTab, ALinkButtonWithoutItsDataChangesOnlyTheMatrixAndLogsItsBareName)
{
    selectTab(kZoneLinkingTab);
    const struct {
        const char *button, *procedure, *caption;
    } cases[] = {{"btnLinkAllDyn", "btnLinkAllDyn_Click", "D"},
                 {"btnLinkAllStatic", "btnLinkAllStatic_Click", "S"},
                 {"btnLinkClear", "btnLinkClear_Click", ""}};
    // Puts a known state into the data before the settings are taken away: every pair static,
    // which no case below may change.
    click(button(QStringLiteral("btnLinkAllStatic")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Only the click runs without settings. They are back before the checks, which read them
        // again.
        FSarvelAdvBaseBuilder::withoutSettings(*window, [&] { click(button(QLatin1String(c.button))); });
        // A pair at the start and one at the end of the eight zones stand for the whole matrix.
        EXPECT_EQ(cellText(1, 2), QLatin1String(c.caption));
        EXPECT_EQ(cellText(7, 8), QLatin1String(c.caption));
        EXPECT_TRUE(settings().LinkStatic(1, 2)) << "the data stay as they were";
        EXPECT_TRUE(logged(QStringLiteral("FSarvelAdvBase"), QLatin1String(c.procedure))) << log().toStdString();
        // These handlers log their bare name; the entry must not also appear in the qualified form
        // the display members use.
        EXPECT_FALSE(log().contains(QStringLiteral("OrvoTovrin.FSarvelAdvBase.") + QLatin1String(c.procedure)));
        EXPECT_TRUE(clickAllowed()) << "the windows are enabled again";
    }
    // The last case left the matrix empty, so "S" can only come from the file, which none of the
    // three clicks changed.
    reopenWindow();
    EXPECT_EQ(cellText(1, 2), QStringLiteral("S"));
}

// ---- Loading

TEST_F(AdvControllerTab, FillingTheTabsAtLoadWritesNothing)
{
    // Sets values other than the defaults, such as 7 seconds instead of 6, so that the controls
    // must change while loading and any handler that saves in response would be noticed.
    prepare([](CSarvelSystemSettings &s) {
        s.SetExpanded(true);
        s.SetWholeHouseEnabled(false);
        s.SetIrRoutingEnabled(false);
        s.SetMusicServerEnabled(1, true);
        s.SetMusicServerEnabled(2, true);
        s.SetBackLight(7);
        s.SetMonitorLockout(10, 3, true);
        s.SetAdministrator(1, true);
        s.SetLinkStatic(1, 9, true);
        s.SetLinkDynamic(4, 6, true);
    });
    // The next window marks the records in memory before it loads: a save
    // while it loads would carry the mark into the file.
    const std::uint8_t mark = static_cast<std::uint8_t>(stored(1, kReservedByte) + 0x5A);
    // The old window goes first, so that the next saves to look for are those of the window being
    // opened.
    closeWindow();
    // The factory runs when the environment asks for the editor. Marking the records here, before
    // the window is constructed, puts the mark in place ahead of the whole load.
    orvo::shell::COrvoEnvironment::SetEditorFactory(orvo::shell::EditorWindow::SarvelAdvanced, [this, mark](orvo::shell::EditorWindow) {
        for (std::int32_t n : {1, 2})
            P().SystemDataList().SystemData(n)->SetItem(kReservedByte, mark);
        // The pointer handed out is of the interface type, so the deleter casts back to
        // FSarvelAdvBase and destroys the window through its real type.
        auto *made = new FSarvelAdvBase;
        return std::shared_ptr<orvo::shell::IBaseUnit>(made, [](orvo::shell::IBaseUnit *unit) {
            delete static_cast<FSarvelAdvBase *>(unit);
        });
    });
    openWindow();
    // The mark is the byte record 1 had in the file plus 0x5A, cut to eight bits, so it always
    // differs from that byte. Finding it in the file would mean the record was saved.
    for (std::int32_t n : {1, 2})
        EXPECT_NE(stored(n, kReservedByte), mark) << "record " << n << " was saved while the window loaded";

    // The prepared values must be on show, otherwise a load that did nothing would pass the check
    // above as well.
    EXPECT_TRUE(option(QStringLiteral("optExpanded_1"))->isChecked());
    EXPECT_TRUE(option(QStringLiteral("OptConfigMode_1"))->isChecked());
    EXPECT_TRUE(option(QStringLiteral("OptIRRouting_1"))->isChecked());
    EXPECT_TRUE(checkBox(QStringLiteral("chkMusicServer_0"))->isChecked());
    EXPECT_TRUE(checkBox(QStringLiteral("chkMusicServer_1"))->isChecked());
    EXPECT_EQ(backLightList()->currentText(), QStringLiteral("7 Seconds"));
    EXPECT_TRUE(lockBox(10, 3)->isChecked());
    EXPECT_TRUE(lockBox(1, 9)->isChecked());
    EXPECT_EQ(cellText(9, 1), QStringLiteral("S"));
    EXPECT_EQ(cellText(6, 4), QStringLiteral("D"));
    EXPECT_EQ(stored(1, kBackLightByte), 7);
    // None of the members that fill the tabs may have logged an error on the way.
    for (const char *member : {"m_DisplaySystemSettings", "m_PrepareForExpanded", "m_DisplayZoneLinking",
                               "m_DisplayBackLightSetting", "m_DisplayMonitorLockout"})
        EXPECT_FALSE(log().contains(QStringLiteral("OrvoTovrin.FSarvelAdvBase.") + QLatin1String(member))) << member;
}

// ---- Icon Editor tab

TEST_F(AdvControllerTab, TheIconEditorTabHostsALoadedIconEditor)
{
    const QString folder = orvo::platform::applicationFolder() + QStringLiteral("/Icons/Sarvel Icons");
    // mkpath also succeeds when the folder is already there, so an earlier run does no harm.
    ASSERT_TRUE(QDir().mkpath(folder));
    selectTab(kIconEditorTab);
    EXPECT_EQ(window->CurrentUserScreen(), FSarvelAdvBase::ScreenIconEditor);
    auto *editor = child<kvSarvelIconEdit>(QStringLiteral("kvIconEdit"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget()->objectName(), QStringLiteral("fraIconEdit"));
    // A new icon gets a default name in the icon folder, without anything being opened.
    EXPECT_EQ(editor->FileName(), folder + QStringLiteral("/untitled.bmp")) << "loaded as a new icon";
    EXPECT_EQ(editor->Tool(), 0);
    ASSERT_NE(editor->kvTxtIcon(), nullptr) << "the window offers the text tool";

    // Column 0, row 0 black, then saved under a name of the user's.
    const QPointF cell(7, 7);
    // The click falls in the first cell of the canvas, whose value then reads 0 for black.
    mouse(editor->PicCanvas(), QEvent::MouseButtonPress, Qt::LeftButton, cell);
    mouse(editor->PicCanvas(), QEvent::MouseButtonRelease, Qt::LeftButton, cell);
    EXPECT_EQ(editor->Cells()[0], 0);
    orvo::ui::ScriptedDialogs dialogs;
    const QString path = folder + QStringLiteral("/mine.bmp");
    // The answer is queued before Save is triggered, because the file dialog is asked for during
    // the trigger.
    dialogs.answerFile({path});
    editor->Button(QStringLiteral("Save"))->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A two-colour bitmap has 62 bytes of headers and palette (14 + 40 + 8), and its rows are
    // padded to 4 bytes: 62 + 9 * 4 = 98. The last row therefore starts at byte 94, where 0x7F
    // means that the first pixel's bit is clear and the next seven are set.
    ASSERT_EQ(bytes.size(), 98);
    // The top row is the file's last pixel row; its first pixel is black.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes.at(62 + 8 * 4)), 0x7F);
}

} // namespace
