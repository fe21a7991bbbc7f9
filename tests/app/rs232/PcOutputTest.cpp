// The PC port test against a pseudo-terminal, and the name dialog.
#include "GuiDriver.h"
#include "PtyLine.h"
#include "Rs232Fixture.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modVarnet.h"
#include "app/rs232/CRS232Output.h"
#include "app/rs232/FRS232CmdName.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


using namespace orvo::rs232;

namespace {

// Connects the output to a pseudo-terminal through the same device settings the program reads. The
// test writes through comm and reads what arrived at the far end with received().
class PcOutput : public Rs232Test {
protected:
    void SetUp() override
    {
        Rs232Test::SetUp();
        // A failed assertion here skips the test body but still runs TearDown, which copes because
        // resetting an output that was never created does nothing.
        ASSERT_FALSE(pty.slave.isEmpty());
        // The settings file is moved into the test's folder before the two saves, so the device
        // names are written there.
        modVarnet::SetSettingsFile(home() + QStringLiteral("/settings.ini"));
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(2), pty.slave);
        // Port 4 gets a path at which nothing exists, for the test of a port that cannot be
        // opened.
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(4), home() + QStringLiteral("/no-tty"));
        // Set before the output is created; the first port test expects CommPort() to be 2 without
        // ever setting it.
        ProgramSettings::Instance().SerialPort = 2;
        output = std::make_unique<CRS232Output>(&comm);
        QObject::connect(output.get(), &CRS232Output::CommError, [this](const QString &e) { errors << e; });
    }
    void TearDown() override
    {
        // The output was given a pointer to comm, so it goes before the port is closed.
        output.reset();
        comm.SetPortOpen(false);
        ProgramSettings::Instance().SerialPort = 1;
        modVarnet::SetSettingsFile({});
        Rs232Test::TearDown();
    }
    QByteArray received(int want) { return pty.received(want); }

    PtyLine pty;
    orvo::SerialComm comm;
    std::unique_ptr<CRS232Output> output;
    CRS232Output &out() { return *output; }
    QStringList errors;
};

} // namespace

TEST(PcOutputSettings, FieldsBecomeTheControlsSettingsText)
{
    // The fields are list indexes in the order baud rate, data bits, stop bits, parity, process
    // input, while the text puts parity before data bits. In the second row 8 is 57600, 2 is 7
    // bits, 1 is 1.5 stop bits and 0 is even parity. The last two rows hold indexes outside the
    // lists and come out as 9600,N,8,1.
    struct Case {
        Rs232PortSettings s;
        const char *text;
    } cases[] = {
        {{5, 3, 0, 2, 0}, "9600,N,8,1"},
        {{8, 2, 1, 0, 0}, "57600,E,7,1.5"},
        {{0, 0, 2, 1, 0}, "110,O,5,2"},
        {{9, 4, 3, 3, 0}, "9600,N,8,1"},
        {{-1, -1, -1, -1, 0}, "9600,N,8,1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRS232Output::m_GetSettingsString(c.s), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(PcOutput, TheBytesGoOutUnchangedAndThePortClosesAgain)
{
    EXPECT_EQ(out().CommPort(), 2);
    EXPECT_EQ(out().Settings(), (Rs232PortSettings{5, 3, 0, 2, 0}));
    out().SendData({13, 10, 0});
    // The length is given because the data ends in a zero byte, which would otherwise end the
    // literal and drop out of the comparison.
    EXPECT_EQ(received(3), QByteArray("\r\n\0", 3));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_EQ(comm.InputMode(), orvo::SerialComm::InputModes::Binary);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PcOutput, APortLeftOpenIsTakenOverWithTheTestsSettings)
{
    // The port is left open with settings that differ in every part from the ones sent below, so
    // the final text proves that SendData applied its own.
    comm.SetCommPort(2);
    comm.SetSettings(QStringLiteral("2400,E,7,2"));
    comm.SetPortOpen(true);
    out().SetSettings({8, 3, 0, 2, 0});
    out().SendData({'A', 'B'});
    EXPECT_EQ(received(2), QByteArray("AB"));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), QStringLiteral("57600,N,8,1"));
}

TEST_F(PcOutput, AnEmptyArrayTouchesNothing)
{
    comm.SetCommPort(2);
    comm.SetPortOpen(true);
    // A send with data closes the port afterwards; an empty one must return before that, so a port
    // opened by somebody else stays open.
    out().SendData({});
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PcOutput, APortWithoutADeviceReportsOnceAndStaysClosed)
{
    out().SetCommPort(4);
    out().SendData({1, 2, 3});
    // The failure is told through the signal alone, once for the whole array and not once per
    // byte, and leaves no entry in the error log.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_FALSE(comm.PortOpen());
    // Nothing is expected here, so this call waits its full 100 polls of 10 ms, about a second.
    EXPECT_TRUE(received(1).isEmpty());
    EXPECT_EQ(logEntries(), 0);
}

namespace {

class NameDialog : public Rs232Test {
protected:
    void TearDown() override
    {
        SetModalRunner({});
        Rs232Test::TearDown();
    }
    // Runs the dialog without a modal loop: the runner shows it, lets drive act as the user and
    // rejects it if it is still open, so ModifyCmdName gets an end in each case. The runner refers
    // to drive, which lives only as long as this call; TearDown removes the runner.
    CRS232CommandPtr rename(const std::function<void(QDialog &)> &drive)
    {
        SetModalRunner([&](QDialog &d) {
            d.show();
            drive(d);
            if (d.isVisible())
                d.reject();
        });
        FRS232CmdName dlg;
        dlg.SetComponent(component);
        dlg.SetRS232Cmd(original);
        EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblCurrentName"))->text(), QStringLiteral("Current Name: ON"));
        return dlg.ModifyCmdName();
    }
    static QLineEdit *name(QDialog &d) { return d.findChild<QLineEdit *>(QStringLiteral("txtCmdName")); }
    static void ok(QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("btnOK"))->click(); }

    void SetUp() override
    {
        Rs232Test::SetUp();
        component = std::make_shared<CRs232Component>();
        original = std::make_shared<CRS232Command>();
        original->SetCommandName(QStringLiteral("ON"));
        original->AssignData({1, 2}, 2);
        // The component gets a clone, so the command handed to the dialog and the entry in the
        // list are separate objects.
        component->AddRS232Cmd(original->Clone(), 0);
        auto off = std::make_shared<CRS232Command>();
        off->SetCommandName(QStringLiteral("OFF"));
        component->AddRS232Cmd(off, 0);
    }
    CRs232ComponentPtr component;
    CRS232CommandPtr original;
    orvo::ui::ScriptedDialogs dialogs;
};

} // namespace

TEST_F(NameDialog, ANameInUseIsRefusedAndAFreeOneComesBackOnACopy)
{
    CRS232CommandPtr result = rename([&](QDialog &d) {
        // Typed letters turn into capitals, so "off" collides with the OFF command in the
        // component.
        gui::type(name(d), QStringLiteral("off"));
        EXPECT_EQ(name(d)->text(), QStringLiteral("OFF"));
        ok(d);
        EXPECT_TRUE(d.isVisible());
        // A failed ASSERT leaves only this lambda; the runner then rejects the dialog and rename
        // still returns.
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Command name already in use.\r\nPlease Enter a new Name."));
        // setText fills the box without key strokes, so lower case and outer blanks reach the OK
        // button. The accepted name is trimmed and put in capitals, "  on 2 " becoming "ON 2".
        name(d)->setText(QStringLiteral("  on 2 "));
        ok(d);
    });
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, original);
    EXPECT_EQ(result->CommandName(), QStringLiteral("ON 2"));
    EXPECT_EQ(result->RS232Data(), (ByteArray{1, 2}));
    EXPECT_EQ(original->CommandName(), QStringLiteral("ON"));
}

TEST_F(NameDialog, TheBoxTakesTwentyCapitals)
{
    rename([&](QDialog &d) {
        // Twenty-one letters are typed, and the last one, u, must be dropped.
        gui::type(name(d), QStringLiteral("abcdefghijklmnopqrstu"));
        EXPECT_EQ(name(d)->text(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    });
}

TEST_F(NameDialog, CancelEscAndTheCloseBoxGiveNone)
{
    for (int way = 0; way < 3; ++way) {
        CRS232CommandPtr result = rename([&](QDialog &d) {
            gui::type(name(d), QStringLiteral("NEW"));
            if (way == 0)
                d.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
            else if (way == 1)
                gui::key(&d, Qt::Key_Escape);
            else
                d.close();
        });
        EXPECT_EQ(result, nullptr) << way;
    }
    EXPECT_EQ(original->CommandName(), QStringLiteral("ON"));
}

TEST_F(NameDialog, WithoutAComponentOrACommandNothingShows)
{
    bool shown = false;
    // The runner only notes that it was called. Each dialog below lacks one of its two inputs, so
    // ModifyCmdName has to return before reaching it.
    SetModalRunner([&](QDialog &) { shown = true; });
    FRS232CmdName dlg;
    dlg.SetRS232Cmd(original);
    EXPECT_EQ(dlg.ModifyCmdName(), nullptr);
    FRS232CmdName dlg2;
    dlg2.SetComponent(component);
    EXPECT_EQ(dlg2.ModifyCmdName(), nullptr);
    EXPECT_FALSE(shown);
}
