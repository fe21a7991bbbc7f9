// The palette editor driven through its trees, buttons, menus and lists:
// what lands in the component and palette files, and what goes out on the
// PC's port and to the eight-zone unit.
#include "GuiDriver.h"
#include "LayoutCheck.h"
#include "PtyLine.h"
#include "Rs232Fixture.h"
#include "tests/app/link/SimUnit.h"

#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/link/LinkContext.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/FRS23PalEdit.h"
#include "app/rs232/FRS232Entry.h"
#include "app/rs232/FRS232PalList.h"
#include "app/rs232/FRs232PalEntries.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>


using namespace orvo::rs232;

namespace {

// Drives the palette editor with simulated clicks and keys, then checks its trees, the files it
// rewrites and the bytes it sends. SetUp writes an ACME TV component of three commands, open()
// shows the editor on it, and the small helpers find its widgets by object name, so they need an
// editor to be loaded. The fixture also stands in for the main window and lends the editor its
// serial port. Menus, dialogs and messages appear while a click is still being handled, so their
// answers must be set before that click.
class PaletteEditor : public Rs232Test, public IMainWindowServices {
protected:
    void SetUp() override
    {
        Rs232Test::SetUp();
        // The settings are one shared object; assigning a fresh one gives each test the defaults,
        // whatever ran before.
        ProgramSettings::Instance() = ProgramSettings{};
        modVarnet::SetSettingsFile(home() + QStringLiteral("/settings.ini"));
        modGeneral::SetMainWindowServicesProvider([this] { return this; });
        // ON and OFF carry four bytes each and MUTE none, which the picture, Add and test cases
        // rely on. The escape \x02 ends before the O because O is not a hex digit; a letter from A
        // to F there would be taken into it.
        write(varnet("ACME_TV.RSI"), rsRecord("TV", "ACME", "ON", "\x02ON\x0D") + rsRecord("TV", "ACME", "OFF", "\x02OF\x0D") +
                                         rsRecord("TV", "ACME", "MUTE", {}));
    }
    // Windows go first, while the runners, the port and the services are still in place for
    // whatever closing them needs. The base class comes last, undoing SetUp in reverse.
    void TearDown() override
    {
        if (FRS23PalEdit *e = FRS23PalEdit::Loaded())
            e->close();
        MRs232ObjHandles::RS232FrmListObj()->CloseAll();
        // Carries out the deletions that closing put off, so that no window is left for the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Runners set by the tests may hold references to their local variables, so they must not
        // outlast the test.
        SetModalRunner({});
        CMenuPopup::SetMenuRunner({});
        comm.SetPortOpen(false);
        // The provider holds this fixture's pointer and must go before the fixture does.
        modGeneral::SetMainWindowServicesProvider({});
        modVarnet::SetSettingsFile({});
        ProgramSettings::Instance() = ProgramSettings{};
        Rs232Test::TearDown();
    }

    // There is no main window to be a child of, so the RS-232 windows stand on their own here.
    QWidget *WindowHandle() override { return nullptr; }
    QRect PlaceTwips() const override { return {}; }
    // Handing out the fixture's own port lets the tests ask whether it was left open.
    orvo::SerialComm &ocxComm() override { return comm; }

    // The editor on ACME's TV, as the browser opens it.
    FRS23PalEdit &open()
    {
        FRS23PalEdit &e = FRS23PalEdit::Load();
        e.ShowForm(files().CreateCompListFromRCI(QStringLiteral("ACME"), QStringLiteral("TV")));
        return e;
    }
    QTreeWidget *rci() { return FRS23PalEdit::Loaded()->findChild<QTreeWidget *>(QStringLiteral("tvRS232RCI")); }
    QTreeWidget *pal() { return FRS23PalEdit::Loaded()->findChild<QTreeWidget *>(QStringLiteral("tvRS232Pal")); }
    QComboBox *list(const char *name) { return FRS23PalEdit::Loaded()->findChild<QComboBox *>(QString::fromLatin1(name)); }
    // Presses one of the editor's operation buttons: 1 records, 2 tests on the PC's port, 3 tests
    // through the unit, and 4 adds to the palette. The choice stays in force for the command
    // clicks that follow.
    void operation(int i)
    {
        FRS23PalEdit::Loaded()->findChild<QPushButton *>(QStringLiteral("btnOperation_%1").arg(i))->click();
    }
    // Matches the whole text, case included, and gives -1 for a name that is not in the tree.
    int row(QTreeWidget *tree, const char *name) { return gui::treeTexts(tree).indexOf(QString::fromLatin1(name)); }
    void clickCommand(const char *name, Qt::MouseButton b = Qt::LeftButton) { gui::clickRow(rci(), row(rci(), name), b); }
    // Reads the file back instead of asking the editor, so a change that was shown but not saved
    // is noticed.
    QStringList componentOnDisk() { return commandNames(*files().ReadComponents(varnet("ACME_TV.RSI"))); }
    // Renames through the tree's label editor.
    void rename(const char *from, const QString &to)
    {
        gui::answerMenu(QStringLiteral("&Rename"));
        clickCommand(from, Qt::RightButton);
        // The line edit exists as a child of the tree only while a label is being edited, so null
        // means Rename did not start.
        auto *editor = rci()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->setText(to);
        gui::key(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits a label edit late
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    orvo::SerialComm comm;
    orvo::ui::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(PaletteEditor, OpensOnTheComponentWithTheTestSettingsOff)
{
    FRS23PalEdit &e = open();
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Palette Editor ACME TV"));
    EXPECT_EQ(gui::treeTexts(rci()), (QStringList{"ON", "OFF", "MUTE"}));
    // The picture marks a command that has bytes: ON has four, MUTE none.
    EXPECT_FALSE(rci()->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(rci()->topLevelItem(2)->icon(0).isNull());
    EXPECT_EQ(list("cboBitsPerSec")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(list("cboDataBits")->currentText(), QStringLiteral("8"));
    EXPECT_EQ(list("cboParity")->currentText(), QStringLiteral("None"));
    EXPECT_EQ(list("cboStopBits")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(list("cboRS232Port")->currentText(), QStringLiteral("Com 1"));
    EXPECT_FALSE(list("cboParity")->isEnabled());

    // Without an operation a click only highlights.
    const QByteArray before = read(varnet("ACME_TV.RSI"));
    // The file is compared byte for byte around this click, and the palette tree must stay empty.
    clickCommand("ON");
    EXPECT_EQ(rci()->currentItem()->text(0), QStringLiteral("ON"));
    EXPECT_EQ(read(varnet("ACME_TV.RSI")), before);
    EXPECT_EQ(pal()->topLevelItemCount(), 0);
}

TEST_F(PaletteEditor, RecordRewritesTheComponentAndFollowsTheBytesInTheTree)
{
    open();
    operation(1);
    const QByteArray before = read(varnet("ACME_TV.RSI"));
    // With the file removed, only a fresh write can bring it back. That tells rewriting after a
    // cancelled dialog from leaving the file alone, since the contents are the same either way.
    QFile::remove(varnet("ACME_TV.RSI"));
    SetModalRunner([](QDialog &d) { d.reject(); });
    clickCommand("OFF");
    EXPECT_EQ(read(varnet("ACME_TV.RSI")), before);
    EXPECT_FALSE(rci()->topLevelItem(1)->icon(0).isNull());

    // Recording every byte away takes the picture off; Add then does nothing.
    SetModalRunner([](QDialog &d) {
        d.show();
        gui::answerMenu(QStringLiteral("Clear All"));
        // The entry box opens its menu on the right press, so no release is needed; the menu
        // answer set just before picks the item.
        gui::press(d.findChild<QLineEdit *>(QStringLiteral("txtEntry")), {2, 2}, Qt::RightButton);
        d.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    // The message comes up while the click below is still being handled, so its answer has to be
    // waiting.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    clickCommand("OFF");
    EXPECT_TRUE(rci()->topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(files().ReadComponents(varnet("ACME_TV.RSI"))->Item(QStringLiteral("OFF"))->CmdLen(), 0);
    // The command clicked must still be the current one after its picture has changed.
    EXPECT_EQ(rci()->currentItem()->text(0), QStringLiteral("OFF"));
    operation(4);
    clickCommand("OFF");
    // Adding would first ask for a palette file, so the absence of a request shows that a command
    // without bytes stops before that.
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(PaletteEditor, AddBuildsAPaletteFileAndAskesForANewNameOnADuplicate)
{
    open();
    operation(4);
    dialogs.cancelFile();
    clickCommand("ON");
    EXPECT_EQ(pal()->topLevelItemCount(), 0);
    // An ASSERT, because the next line reads the first element and would run past an empty list.
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, QStringLiteral("Enter RS232 Pallete FileName"));
    EXPECT_TRUE(QDir(home() + QStringLiteral("/RS232Pals")).entryList(QDir::Files).isEmpty());

    // An existing palette file chosen holds only the new entry afterwards.
    write(pals("Lounge.RSL"), rsRecord("X", "Y", "OLD", "1"));
    // The file chosen already holds OLD, which must be gone afterwards.
    dialogs.answerFile({pals("Lounge.RSL")});
    clickCommand("ON");
    EXPECT_EQ(gui::treeTexts(pal()), QStringList{"ON"});
    CRs232ComponentPtr onDisk = files().ReadComponents(pals("Lounge.RSL"));
    EXPECT_EQ(commandNames(*onDisk), QStringList{"ON"});
    EXPECT_EQ(onDisk->BrandName(), QStringLiteral("ACME"));
    // The bytes are those SetUp gave ON: 2, the two letters, and 13 for \x0D.
    EXPECT_EQ(onDisk->Item(QStringLiteral("ON"))->RS232Data(), (ByteArray{2, 'O', 'N', 13}));

    // The same command again asks for a name; Cancel adds nothing.
    int asked = 0;
    // One runner serves both clicks below and tells them apart by the count: the first dialog is
    // cancelled, the second gets a new name. The name typed in lower case is stored as "ON AGAIN".
    SetModalRunner([&](QDialog &d) {
        ++asked;
        d.show();
        if (asked == 2) {
            d.findChild<QLineEdit *>(QStringLiteral("txtCmdName"))->setText(QStringLiteral("on again"));
            d.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        } else {
            d.reject();
        }
    });
    clickCommand("ON");
    EXPECT_EQ(gui::treeTexts(pal()), QStringList{"ON"});
    clickCommand("ON");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(gui::treeTexts(pal()), (QStringList{"ON", "ON AGAIN"}));
    EXPECT_EQ(commandNames(*files().ReadComponents(pals("Lounge.RSL"))), (QStringList{"ON", "ON AGAIN"}));
    // A command without bytes adds nothing.
    clickCommand("MUTE");
    EXPECT_EQ(pal()->topLevelItemCount(), 2);
}

TEST_F(PaletteEditor, RenameKeepsThePlaceAndRefusesAnyNameInUse)
{
    open();
    // Names are compared without regard to case, so "off" clashes with the very command being
    // renamed.
    rename("OFF", QStringLiteral("off"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Command already listed! Duplicates not allowed."));
    EXPECT_EQ(gui::treeTexts(rci()), (QStringList{"ON", "OFF", "MUTE"}));

    // Its own name, unchanged: refused all the same.
    rename("OFF", QStringLiteral("OFF"));
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].prompt, QStringLiteral("Command already listed! Duplicates not allowed."));
    EXPECT_EQ(gui::treeTexts(rci()), (QStringList{"ON", "OFF", "MUTE"}));

    // Trimmed, upper-cased and cut to 20 characters, the name ends at the O of its last word.
    rename("OFF", QStringLiteral("  power off and stay off "));
    EXPECT_EQ(gui::treeTexts(rci()), (QStringList{"ON", "POWER OFF AND STAY O", "MUTE"}));
    EXPECT_EQ(componentOnDisk(), (QStringList{"ON", "POWER OFF AND STAY O", "MUTE"}));
    // The four bytes move along with the command under its new name.
    EXPECT_EQ(files().ReadComponents(varnet("ACME_TV.RSI"))->Item(QStringLiteral("POWER OFF AND STAY O"))->CmdLen(), 4);
}

TEST_F(PaletteEditor, NewFunctionAndDeleteChangeTheComponentOnly)
{
    open();
    // Puts ON into a palette first, so that deleting it from the component later can be seen to
    // leave the palette alone.
    operation(4);
    dialogs.answerFile({pals("p.RSL")});
    clickCommand("ON");

    dialogs.answerInput(QStringLiteral("volume up"));
    gui::answerMenu(QStringLiteral("&New Function"));
    // A point 3 pixels above the bottom edge lies below the three rows, so the menu opens on the
    // empty part of the tree and not on a command.
    gui::click(rci()->viewport(), QPoint(5, rci()->viewport()->height() - 3), Qt::RightButton);
    EXPECT_EQ(gui::treeTexts(rci()).last(), QStringLiteral("VOLUME UP"));
    EXPECT_EQ(rci()->currentItem()->text(0), QStringLiteral("VOLUME UP"));
    EXPECT_EQ(componentOnDisk().last(), QStringLiteral("VOLUME UP"));

    // Blanks around an existing name: no message, and still one command.
    dialogs.answerInput(QStringLiteral(" mute "));
    // The menu answer set above is still in force, so this click chooses New Function again.
    // Trimmed and upper-cased, the name meets the MUTE already there.
    gui::click(rci()->viewport(), QPoint(5, rci()->viewport()->height() - 3), Qt::RightButton);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(componentOnDisk().count(QStringLiteral("MUTE")), 1);

    gui::answerMenu(QStringLiteral("&Delete"));
    clickCommand("ON", Qt::RightButton);
    EXPECT_EQ(componentOnDisk(), (QStringList{"OFF", "MUTE", "VOLUME UP"}));
    // The palette file still has ON although the component has lost it; the two are separate
    // copies.
    EXPECT_EQ(commandNames(*files().ReadComponents(pals("p.RSL"))), QStringList{"ON"});
}

TEST_F(PaletteEditor, DeletingTheLastEntryDeletesThePaletteAndClosesItsWindow)
{
    write(pals("den.rsl"), rsRecord("TV", "ACME", "ON", "\x01"));
    CRS232FrmPalList &manager = *MRs232ObjHandles::RS232FrmListObj();
    manager.ShowForm(QStringLiteral("den.rsl"));
    FRs232PalEntries *window = manager.Form(1);
    ASSERT_NE(window, nullptr);
    // Edit hides the palette's window and opens the editor on the same palette, as the checks that
    // follow confirm.
    window->findChild<QPushButton *>(QStringLiteral("btnEdit"))->click();
    FRS23PalEdit *editor = FRS23PalEdit::Loaded();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(editor->Palette(), window->Palette());
    EXPECT_EQ(gui::treeTexts(pal()), QStringList{"ON"});
    // The palette holds only ON, yet the other tree shows all of ACME's TV, the component its
    // entry belongs to.
    EXPECT_EQ(gui::treeTexts(rci()), (QStringList{"ON", "OFF", "MUTE"}));

    gui::answerMenu(QStringLiteral("&Delete"));
    gui::clickRow(pal(), 0, Qt::RightButton);
    EXPECT_EQ(pal()->topLevelItemCount(), 0);
    // Deleting the only entry removes the file itself and does not leave an empty one.
    EXPECT_FALSE(QFileInfo::exists(pals("den.rsl")));
    editor->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A palette without a file has nothing to show, so its hidden window goes once the editor
    // closes.
    EXPECT_EQ(manager.Form(1), nullptr);
}

TEST_F(PaletteEditor, AnEditedPaletteShowsInItsWindowAfterTheEditorCloses)
{
    write(pals("den.rsl"), rsRecord("TV", "ACME", "ON", "\x01"));
    CRS232FrmPalList &manager = *MRs232ObjHandles::RS232FrmListObj();
    manager.ShowForm(QStringLiteral("den.rsl"));
    FRs232PalEntries *window = manager.Form(1);
    window->findChild<QPushButton *>(QStringLiteral("btnEdit"))->click();
    // The palette being edited already has its file, so Add writes OFF there and no file answer is
    // prepared.
    operation(4);
    clickCommand("OFF");
    FRS23PalEdit::Loaded()->close();
    // Closing the editor brings the hidden window back, with its tree showing the added entry.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(gui::treeTexts(window->Tree()), (QStringList{"ON", "OFF"}));
    EXPECT_EQ(commandNames(*files().ReadComponents(pals("den.rsl"))), (QStringList{"ON", "OFF"}));
}

TEST_F(PaletteEditor, SettingsListsKeepTheirOwnFieldsAndTheSizeStays)
{
    FRS23PalEdit &e = open();
    operation(2);
    EXPECT_TRUE(list("cboParity")->isEnabled());
    // The lists are changed in another order than the fields they fill, so a list writing into its
    // neighbour's field would show in the comparison below.
    gui::pick(list("cboStopBits"), QStringLiteral("2"));
    gui::pick(list("cboParity"), QStringLiteral("Odd"));
    gui::pick(list("cboBitsPerSec"), QStringLiteral("57600"));
    gui::pick(list("cboDataBits"), QStringLiteral("7"));
    EXPECT_EQ(e.TestSettings(), (Rs232PortSettings{8, 2, 2, 1, 0}));
    EXPECT_TRUE(list("cboRS232Port")->isVisible());
    operation(3);
    EXPECT_FALSE(list("cboRS232Port")->isVisible());
    EXPECT_TRUE(e.findChild<QPushButton *>(QStringLiteral("btnPreferences"))->isVisible());
    EXPECT_EQ(e.Operation(), 3);
    // The operation buttons exclude one another: choosing 3 releases 2.
    EXPECT_FALSE(e.findChild<QPushButton *>(QStringLiteral("btnOperation_2"))->isChecked());

    const QSize least = twipsRect(0, 0, 6900, 5670).size();
    // The least size is 460 by 378 pixels. Asking for 660 by 328 gives exactly that, and asking
    // for 360 by 438 gives 460 by 438: the width is fixed, while the height may grow but not
    // shrink below its start.
    e.resize(least.width() + 200, least.height() - 50);
    EXPECT_EQ(e.size(), least);
    e.resize(least.width() - 100, least.height() + 60);
    EXPECT_EQ(e.width(), least.width());
    EXPECT_EQ(e.height(), least.height() + 60);
}

TEST_F(PaletteEditor, PcTestSendsTheBytesOnTheChosenPortOrShowsThePortsError)
{
    PtyLine pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(3), pty.slave);
    // Com 1, the port the editor starts with, is pointed at a device that does not exist, so the
    // first test fails to open it. Com 3 leads to the pseudo-terminal the test reads from.
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), home() + QStringLiteral("/no-tty"));
    open();
    operation(2);
    clickCommand("ON");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Information);
    // A failed test must leave the editor usable.
    EXPECT_TRUE(FRS23PalEdit::Loaded()->isEnabled());

    gui::pick(list("cboRS232Port"), QStringLiteral("Com 3"));
    clickCommand("ON");
    const QByteArray got = pty.received(4);
    EXPECT_EQ(got, QByteArray("\x02ON\x0D"));
    // Still the one message from the failed attempt: a successful send reports nothing, and the
    // port is closed again after it.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(PaletteEditor, SarvelTestSendsTheSettingsAndTheBytesToTheUnit)
{
    // After three zeros come the first two settings, 5 and 3, then the fourth, 2, before the
    // third, 0. The fifth, 1, is left out. The byte count, 3, precedes the bytes themselves.
    EXPECT_EQ(FRS23PalEdit::SarvelTestRecord({5, 3, 0, 2, 1}, {0x41, 0x42, 0x43}),
              (ByteArray{0, 0, 0, 5, 3, 2, 0, 3, 0x41, 0x42, 0x43}));
    SimUnit unit(96);
    ASSERT_TRUE(unit.Ready());
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit.DevicePath());
    // The model number given here matches the one the simulated unit was made with.
    LinkContext::SetCurrentBaseModelSource([] { return 96; });
    open();
    operation(3);
    clickCommand("OFF");
    // Put back before the checks, because a failing ASSERT leaves the test at once and would skip
    // it.
    LinkContext::SetCurrentBaseModelSource({});
    const std::vector<SimUnit::Test> tests = unit.Tests();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].type, 15);
    // The settings are the editor's untouched defaults, followed by the count 4 and OFF's bytes.
    EXPECT_EQ(tests[0].record, (Bytes{0, 0, 0, 5, 3, 2, 0, 4, 2, 'O', 'F', 13}));
    // The bytes went out through the unit's link, so the PC port used by the other test stays
    // closed.
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_TRUE(FRS23PalEdit::Loaded()->isEnabled());
}

// The RS-232 windows as a user sees them, at the size they open with: each
// shows every control inside its frame, without overlaps, every caption whole.
TEST_F(PaletteEditor, EveryRs232WindowShowsItsControlsWhole)
{
    write(pals("Lounge.rsl"), rsRecord("TV", "ACME", "ON", "\x01") + rsRecord("TV", "ACME", "OFF", "\x02"));
    const auto expectWhole = [](QWidget *w) {
        w->show();
        // Handling one round of events can post more, such as layout requests, so a few rounds
        // pass before the controls are measured.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // The string editor's entry box stands over the grid's cell it edits.
        const auto problems = orvo::test::checkLayout(w, {QStringLiteral("GridValues|txtEntry")});
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    };
    {
        // All windows fail on the same line inside expectWhole; the trace tells which one it was.
        SCOPED_TRACE("palette list");
        FRS232PalList &list = FRS232PalList::Show();
        expectWhole(&list);
        list.close();
    }
    {
        SCOPED_TRACE("palette window");
        MRs232ObjHandles::RS232FrmListObj()->ShowForm(QStringLiteral("Lounge.rsl"));
        QWidget *palette = nullptr;
        // With no main window to hold it, the palette is a top-level window and can be found among
        // them.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<FRs232PalEntries *>(w) && w->isVisible())
                palette = w;
        ASSERT_NE(palette, nullptr);
        expectWhole(palette);
    }
    {
        SCOPED_TRACE("palette editor");
        FRS23PalEdit &e = FRS23PalEdit::Load();
        e.ShowForm(files().CreateCompListFromRCI(QStringLiteral("ACME"), QStringLiteral("TV")));
        expectWhole(&e);
        e.close();
    }
    {
        SCOPED_TRACE("string editor");
        // The layout check runs only inside the runner. Without this flag the test would pass even
        // if the dialog never came up.
        bool shown = false;
        SetModalRunner([&](QDialog &d) {
            expectWhole(&d);
            shown = true;
            // Ends the dialog without accepting it, so that EditCommand can return.
            d.reject();
        });
        auto command = std::make_shared<CRS232Command>();
        command->SetCommandName(QStringLiteral("power on"));
        const ByteArray bytes{0x02, 'O', 'N', 0x0D};
        command->AssignData(bytes, static_cast<std::int32_t>(bytes.size()));
        FRS232Entry entry;
        entry.EditCommand(command);
        EXPECT_TRUE(shown);
    }
}
