// The amplifier command generator window: its list by model, the zone and
// parameter fields with their ranges, the text check and the spin buttons,
// the command it places, and its following of the environment.
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "app/lunet/model/frmAmpCmd.h"
#include "tests/app/shell/EnvironmentFixture.h"

namespace lunettest {
namespace {

using orvo::lunet::frmAmpCmd;
using orvo::model::OrvoCommandData;
using shelltest::FakeBaseUnit;

// Tests run the window without an event loop: open() builds it over a fake base unit, the fields
// are read as plain text, and accept() returns what reached the current unit. The window is held
// by a QPointer because it can delete itself; the pointer then turns null, which is how the tests
// see that it has closed.
class AmpCmdWindowTest : public shelltest::EnvironmentTest {
protected:
    void TearDown() override
    {
        // Deleting null is harmless, so this also serves tests whose window has already gone. The
        // window was given env and amp, so it has to go before the base fixture is torn down.
        delete w.data();
        // Deferred deletions are normally run by the event loop, and none is running here, so they
        // are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EnvironmentTest::TearDown();
    }
    // Opens a project of the model and the window over it.
    void open(std::int32_t model, std::int32_t zone = 1, std::int32_t source = 1)
    {
        // The hook must be set before OpenProject, so that the fake unit already reports the same
        // model as the project file when it is made.
        onMake = [model](FakeBaseUnit &b) { b.model = model; };
        env->OpenProject(makeProject("p.pjd", model, 0));
        ASSERT_TRUE(env->IsFileOpen());
        // Zone and source are set before the window exists, so Form_Load has to pick them up as
        // starting values. Later changes test the events instead.
        env->f_ActiveZone(zone);
        env->f_ActiveSource(source);
        w = new frmAmpCmd(nullptr, env.get(), &amp);
        ASSERT_TRUE(w->Form_Load());
    }
    void choose(int command)
    {
        // The lookup goes by the command code stored as item data, not by row, so a test can name
        // a command whatever its place in the list. findData gives -1 for a code that the model's
        // list lacks.
        const int at = w->lstAmpCmd->findData(command);
        ASSERT_GE(at, 0) << command;
        w->lstAmpCmd->setCurrentIndex(at);
    }
    QString zone() const { return w->txtVal[0]->text(); }
    QString param() const { return w->txtVal[1]->text(); }
    // isHidden asks about the control's own flag. isVisible would also be false whenever the
    // parent window is not on screen.
    bool shown(QWidget *c) const { return !c->isHidden(); }
    OrvoCommandData accept()
    {
        // The count before and after proves that one click places exactly one command. If nothing
        // was ever placed, an empty command is returned, because back() on an empty vector is
        // undefined.
        const std::size_t before = current()->placed.size();
        w->btnAccept_Click();
        EXPECT_EQ(current()->placed.size(), before + 1);
        return current()->placed.empty() ? OrvoCommandData{} : current()->placed.back();
    }

    QPointer<frmAmpCmd> w;
};

TEST_F(AmpCmdWindowTest, WithoutAProjectItClosesAtOnce)
{
    w = new frmAmpCmd(nullptr, env.get(), &amp);
    EXPECT_FALSE(w->Form_Load());
    // Form_Load only queues the deletion, so the window object is still valid when it returns
    // false and disappears here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(AmpCmdWindowTest, TheListOfEachModel)
{
    for (std::int32_t model : {48, 96}) {
        SCOPED_TRACE(model);
        open(model);
        const auto list = model == 48 ? amp.LunetCmdList() : amp.SarvelCmdList();
        ASSERT_EQ(w->lstAmpCmd->count(), static_cast<int>(list.size()));
        for (int i = 0; i < w->lstAmpCmd->count(); ++i) {
            EXPECT_EQ(w->lstAmpCmd->itemText(i), list[static_cast<std::size_t>(i)].Name);
            // The first code byte as item data is what choose() relies on to find a command.
            EXPECT_EQ(w->lstAmpCmd->itemData(i).toInt(), list[static_cast<std::size_t>(i)].CodeBytes[0]);
        }
        EXPECT_EQ(w->lstAmpCmd->currentIndex(), 0);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Amplifier Internal Commands "));
        // Both the window and the project are closed, so that the next model starts from nothing.
        delete w.data();
        env->ProjectCloseNotify();
    }
}

TEST_F(AmpCmdWindowTest, TheZoneRangeFollowsTheUnitAndTheScreen)
{
    // 255 is outside the range of zones, so the box falls back to the lowest zone, 1.
    open(48, 255);
    // The first command, power, has a zone and an on/off parameter.
    EXPECT_TRUE(shown(w->fraParam[0]));
    EXPECT_EQ(w->fraParam[0]->title(), QStringLiteral("Zone"));
    EXPECT_EQ(zone(), QStringLiteral("1")) << "the source power screen";
    EXPECT_EQ(w->ZoneMin(), 1);
    EXPECT_EQ(w->ZoneMax(), 4);
    EXPECT_EQ(w->fraParam[1]->title(), QStringLiteral("ON/OFF"));
    EXPECT_EQ(param(), QStringLiteral("Off"));
    EXPECT_TRUE(w->txtVal[1]->isReadOnly());
    EXPECT_EQ(w->lbl1[0]->text(), QStringLiteral("Off"));
    EXPECT_EQ(w->lbl1[1]->text(), QStringLiteral("On"));
    // On this model the range is the block of four that holds the active zone: zone 6 gives 5 to
    // 8, and zone 3 further down brings back 1 to 4.
    env->f_ActiveZone(6);
    EXPECT_EQ(zone(), QStringLiteral("6"));
    EXPECT_EQ(w->ZoneMin(), 5);
    // 2 was valid in the first block but lies below 5 now, so it is raised to the minimum.
    w->txtVal[0]->setText(QStringLiteral("2"));
    EXPECT_EQ(zone(), QStringLiteral("5"));
    // Button 0 steps down and button 1 steps up. From 5 a step down wraps to 8, and a step up from
    // there wraps back to 5.
    w->vaBtn1_Click(0);
    EXPECT_EQ(zone(), QStringLiteral("8")) << "down from the lowest wraps";
    w->vaBtn1_Click(1);
    EXPECT_EQ(zone(), QStringLiteral("5"));
    env->f_ActiveZone(3);
    EXPECT_EQ(w->ZoneMax(), 4);
    EXPECT_EQ(zone(), QStringLiteral("3"));
}

TEST_F(AmpCmdWindowTest, TypedTextIsHeldToTheRange)
{
    open(96, 2);
    EXPECT_EQ(w->ZoneMax(), 8);
    struct Case {
        const char *typed, *left;
    } cases[] = {{"12", "8"}, {"-5", "1"}, {"abc", "abc"}, {"-", "-"}, {"+3", "+3"}, {"100", "8"}, {"", ""}, {"7", "7"}};
    for (const Case &c : cases) {
        w->txtVal[0]->setText(QLatin1String(c.typed));
        EXPECT_EQ(zone(), QLatin1String(c.left)) << c.typed;
    }
    EXPECT_EQ(w->txtVal[0]->maxLength(), 3);
    // The system is expanded before zone 12 is chosen. This model's block is eight zones wide, so
    // 12 falls into the second one, which ends at 16.
    env->SetExpandedSystem(true);
    env->f_ActiveZone(12);
    EXPECT_EQ(zone(), QStringLiteral("12"));
    EXPECT_EQ(w->ZoneMax(), 16);
}

TEST_F(AmpCmdWindowTest, SpinButtonsOfTheParameter)
{
    open(48, 1, 3);
    choose(5);
    EXPECT_EQ(w->lbl1[0]->text(), QStringLiteral("Left"));
    EXPECT_EQ(w->lbl1[1]->text(), QStringLiteral("Right"));
    EXPECT_EQ(param(), QStringLiteral("0"));
    // Balance runs from -31 to 31 and does not wrap: a step past either end leaves the value where
    // it is.
    w->txtVal[1]->setText(QStringLiteral("-31"));
    w->vaBtn2_Click(0);
    EXPECT_EQ(param(), QStringLiteral("-31")) << "balance stops at its end";
    w->txtVal[1]->setText(QStringLiteral("31"));
    w->vaBtn2_Click(1);
    EXPECT_EQ(param(), QStringLiteral("31"));
    choose(2);
    EXPECT_EQ(w->fraParam[1]->title(), QStringLiteral("Volume Level"));
    EXPECT_EQ(param(), QStringLiteral("0"));
    EXPECT_TRUE(w->lbl1[0]->isHidden());
    // Volume runs from 0 to 63 and does wrap, so a step down from 0 gives 63. Typed text is still
    // clamped rather than wrapped: 99 becomes 63.
    w->vaBtn2_Click(0);
    EXPECT_EQ(param(), QStringLiteral("63")) << "volume wraps";
    w->txtVal[1]->setText(QStringLiteral("99"));
    EXPECT_EQ(param(), QStringLiteral("63"));
    choose(14);
    EXPECT_EQ(param(), QStringLiteral("3")) << "the current source";
    env->f_ActiveSource(4);
    EXPECT_EQ(param(), QStringLiteral("4"));
    // The source parameter wraps as well: up from 4 gives 1.
    w->vaBtn2_Click(1);
    EXPECT_EQ(param(), QStringLiteral("1"));
    choose(15);
    w->vaBtn2_Click(0);
    EXPECT_EQ(param(), QStringLiteral("On"));
    w->vaBtn2_Click(1);
    EXPECT_EQ(param(), QStringLiteral("Off"));
    env->f_ActiveSource(2);
    EXPECT_EQ(param(), QStringLiteral("Off")) << "only the source command follows the source";
}

TEST_F(AmpCmdWindowTest, AZoneTheBoxAlreadyReadsIsStillHeldToTheRange)
{
    // An eight-zone project with no zone chosen yet: the box reads "0" from
    // the start, the range is 1 to 8, and the command is built for zone 1.
    open(96, 0);
    EXPECT_EQ(zone(), QStringLiteral("1"));
    choose(2);
    EXPECT_EQ(zone(), QStringLiteral("1"));
    EXPECT_EQ(accept().Routing.OutputZone, 1);
    // So is a parameter: balance leaves "0", and no source is current.
    choose(5);
    ASSERT_EQ(param(), QStringLiteral("0"));
    env->f_ActiveSource(0);
    // A QLineEdit that already reads "0" emits no textChanged when "0" is set again, so a range
    // check that hangs on that signal alone would never run. The field must still be raised to the
    // lowest source, 1.
    choose(14);
    EXPECT_EQ(param(), QStringLiteral("1"));
}

TEST_F(AmpCmdWindowTest, AcceptPlacesTheCommand)
{
    open(48, 3);
    choose(2);
    w->txtVal[1]->setText(QStringLiteral("40"));
    OrvoCommandData d = accept();
    EXPECT_EQ(d.Name, QStringLiteral("Set Vol 40"));
    // The code bytes are the command code followed by the parameter, here 2 and 40. The zone
    // travels in Routing, not in the bytes.
    EXPECT_EQ(d.CodeBytes, (ByteArray{2, 40}));
    EXPECT_EQ(d.Routing.OutputZone, 3);
    EXPECT_EQ(d.CommandType, 6);
    choose(0);
    // One step up from Off gives On, which is placed as parameter byte 1.
    w->vaBtn2_Click(1);
    d = accept();
    EXPECT_EQ(d.Name, QStringLiteral("Pwr On"));
    EXPECT_EQ(d.CodeBytes, (ByteArray{0, 1}));
    // A zone box without a number: the vocabulary keeps the zone it had.
    amp.SetZone(2);
    // "x" passes the text check but cannot be turned into a zone when the command is built. The
    // failure is logged and the command is still placed, for zone 2.
    w->txtVal[0]->setText(QStringLiteral("x"));
    d = accept();
    EXPECT_EQ(d.Routing.OutputZone, 2);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.frmAmpCmd.m_BuildCmd")));
    // Command 25 takes neither zone nor parameter, so both frames are hidden, the code is a single
    // byte and the zone is 0.
    choose(25);
    EXPECT_TRUE(w->fraParam[0]->isHidden());
    EXPECT_TRUE(w->fraParam[1]->isHidden());
    d = accept();
    EXPECT_EQ(d.CodeBytes, ByteArray{25});
    EXPECT_EQ(d.Routing.OutputZone, 0);
}

TEST_F(AmpCmdWindowTest, BasicUserModeClosesIt)
{
    open(48);
    emit env->UserSettingsChangedEvent(0);
    // The queue is drained after the event with 0 too, so that a wrongly queued deletion would
    // show up here and not be mistaken for the one that the event with 1 causes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w.isNull());
    emit env->UserSettingsChangedEvent(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

} // namespace
} // namespace lunettest
