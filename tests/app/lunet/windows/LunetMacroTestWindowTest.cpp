// The "Test" button of the four-zone windows: the packets the unit gets for
// each kind of command, the countdown of delays with its pings, and the stop
// at the first unanswered packet.
#include "tests/app/lunet/windows/LunetWindowFixture.h"
#include "app/model/kvCmdBlock.h"

namespace lunettest {
namespace {

// The fixture's unit records the packets, the command count and the pings of a run. A test empties
// a key, places its commands and starts the run, which has finished when the click returns, so the
// checks need no waiting.
class LunetMacroTestWindowTest : public LunetWindowTest {
protected:
    // d is a copy with a name, so a test can pass a temporary such as irRecord("Play", 9).
    void place(OrvoCommandData d) { env->PlaceDBPalCmd(d); }
    // A key with no commands of its own, chosen on the keypad.
    void emptyKey(int k)
    {
        window->btnKey_Click(k);
        while (model->GetCurrentMacro()->CommandCount() > 0)
            emit window->Menu()->DeleteCmd(1);
    }
    // Reads the two header bytes back from the stored command. Expected packets thus follow the
    // model, and the tests do not pin the header values themselves.
    ByteArray headerOf(int position)
    {
        auto h = model->GetCurrentMacro()->Command(position)->CmdHeaderObj();
        return {h->TypeParam(), h->Parameter()};
    }
    static ByteArray join(std::initializer_list<ByteArray> parts)
    {
        ByteArray out;
        for (const auto &p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(LunetMacroTestWindowTest, AnIrCodeOfTheBasicWindow)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    w->ImgSource_Click(2);
    emptyKey(2);
    place(irRecord("Play", 9));
    // click() has no effect on a disabled button, so this also needs the placed command to have
    // enabled it. A direct vaBtnTestIR_Click() skips that condition.
    w->vaBtnTestIR->click();
    ASSERT_EQ(unit.packets.size(), 1u);
    EXPECT_EQ(unit.commandCount, 1);
    EXPECT_EQ(unit.packets[0].type, 8);
    // The context byte 0x01 stands for zone 1 and source 2, both counted from 0. The two header
    // bytes and the code 9, 2, 3 follow.
    EXPECT_EQ(unit.packets[0].data, join({{0x01}, headerOf(1), {9, 2, 3}}));
    EXPECT_EQ(w->TVMacCmdList->currentItem(), w->TreeView()->Node(1));
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTestIR), 0u);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(LunetMacroTestWindowTest, RepeatsAndAmplifierCommandsOfTheAdvancedWindow)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    emptyKey(6);
    w->txtRepeat->setText(QStringLiteral("5"));
    w->fraRepeatCnt_DblClick();
    place(ampRecord(1, 2));
    OrvoCommandData defaultAmp = ampRecord(0, 1);
    defaultAmp.CommandType = 134;
    auto command = std::make_shared<KvCommand>();
    ASSERT_TRUE(command->CreateLunetCommand(defaultAmp));
    // This goes into the model past the window, so the key is chosen again before the run.
    // Position 0 appends: the packets are expected as repeat, placed command, then this one.
    model->GetCurrentMacro()->AddCommand(command, 0);
    w->btnKey_Click(6);
    w->vaBtnTestIR_Click();
    ASSERT_EQ(unit.packets.size(), 3u);
    EXPECT_EQ(unit.commandCount, 3);
    EXPECT_EQ(unit.packets[0].type, 12);
    EXPECT_EQ(unit.packets[0].data.front(), 0x00);
    EXPECT_EQ(unit.packets[0].data.back(), 5);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(unit.packets[static_cast<std::size_t>(i)].type, 11);
        // Packets count from 0 and commands from 1, hence i + 1. The header takes the place of the
        // first stored byte, and there is no context byte in front as there is for IR codes.
        const ByteArray stored = model->GetCurrentMacro()->Command(i + 1)->Command();
        EXPECT_EQ(unit.packets[static_cast<std::size_t>(i)].data,
                  join({headerOf(i + 1), ByteArray(stored.begin() + 1, stored.end())}));
    }
}

TEST_F(LunetMacroTestWindowTest, TheContextByteNamesTheZoneOfItsUnit)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->TabCtrl->SetSelectedTab(3);
    w->optExpanded[1]->setChecked(true);
    w->TabCtrl->SetSelectedTab(1);
    struct Case {
        int zone, source;
        std::uint8_t context;
    };
    // The high four bits are the zone within its group of four and the low four the source, both
    // from 0. Zone 6, source 3 gives (6 - 1) % 4 = 1 and 3 - 1 = 2, so 0x12; zone 4, source 4
    // gives 0x33.
    for (const Case c : {Case{6, 3, 0x12}, Case{5, 1, 0x00}, Case{4, 4, 0x33}}) {
        SCOPED_TRACE(c.zone);
        w->btnZone[static_cast<std::size_t>(c.zone)]->click();
        w->ImgSource_Click(c.source);
        emptyKey(7);
        place(irRecord("Code"));
        // The unit still holds the packet of the round before, which would break the count of 1.
        unit.packets.clear();
        w->vaBtnTestIR_Click();
        ASSERT_EQ(unit.packets.size(), 1u);
        EXPECT_EQ(unit.packets[0].data.front(), c.context);
    }
}

TEST_F(LunetMacroTestWindowTest, ADelayIsCountedDownWithPings)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    emptyKey(8);
    place(irRecord("One", 1));
    w->TxtDelay->setText(QStringLiteral("2"));
    w->fraDelay_DblClick();
    place(irRecord("Two", 2));
    // A value other than the delay of 2 shows whether the box has its own text again after the
    // countdown.
    w->TxtDelay->setText(QStringLiteral("7"));
    // Node 1 is the heading and node 2 is One, so the delay is node 3.
    const QString delayNode = w->TreeView()->Node(3)->text(0);
    w->vaBtnTestIR_Click();
    // The delay is neither counted nor sent as a packet; it shows up as 2 pings, one for each of
    // its seconds.
    EXPECT_EQ(unit.commandCount, 2);
    ASSERT_EQ(unit.packets.size(), 2u);
    EXPECT_EQ(unit.pings, 2);
    EXPECT_EQ(w->TxtDelay->text(), QStringLiteral("7"));
    EXPECT_EQ(w->TreeView()->Node(3)->text(0), delayNode);
}

TEST_F(LunetMacroTestWindowTest, DelaysOfZeroAndMacrosOfDelaysOnly)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    emptyKey(10);
    w->TxtDelay->setText(QStringLiteral("0"));
    w->fraDelay_DblClick();
    w->vaBtnTestIR_Click();
    // With a delay of 0 as the sole command there is nothing to count, send or ping.
    EXPECT_EQ(unit.commandCount, 0);
    EXPECT_TRUE(unit.packets.empty());
    EXPECT_EQ(unit.pings, 0);
}

TEST_F(LunetMacroTestWindowTest, AToggledCodeAlternatesWithItsToggleCode)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    emptyKey(13);
    OrvoCommandData toggled = irRecord("Power", 4);
    toggled.ToggleBytes = {8, 8};
    toggled.ToggleLen = 2;
    place(toggled);
    w->vaBtnTestIR_Click();
    w->vaBtnTestIR_Click();
    ASSERT_EQ(unit.packets.size(), 2u);
    const ByteArray main = join({{0x00}, headerOf(1), {4, 2, 3}});
    const ByteArray toggle = join({{0x00}, headerOf(1), {8, 8}});
    // Either code may go first. The packets must differ and each must be one of the two, so both
    // codes were sent once.
    EXPECT_NE(unit.packets[0].data, unit.packets[1].data);
    for (const auto &p : unit.packets)
        EXPECT_TRUE(p.data == main || p.data == toggle);
}

TEST_F(LunetMacroTestWindowTest, AUnitThatDoesNotAnswerStopsTheTest)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    emptyKey(14);
    place(irRecord("One", 1));
    place(irRecord("Two", 2));
    // The unit answers no packet at all. The first is still recorded, but Two is not tried.
    unit.answerFor = 0;
    w->vaBtnTestIR_Click();
    EXPECT_EQ(unit.packets.size(), 1u);
    EXPECT_EQ(prompts(), QStringList{"Lunet Failed to respond"});
    EXPECT_EQ(dialogs.messages.back().icon, orvo::ui::MsgIcon::Information);
    // A stopped run has to leave the window as a completed one does: enabled, button colour 0 and
    // the heading selected.
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTestIR), 0u);
    EXPECT_EQ(w->TVMacCmdList->currentItem(), w->TreeView()->Node(1));
}

} // namespace
} // namespace lunettest
