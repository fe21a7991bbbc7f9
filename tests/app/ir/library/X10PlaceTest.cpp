// The Marrek editor's place button: which commands reach the macro being
// edited, named how, with which codes, and what is refused.
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include "X10Fixture.h"
#include "app/ir/library/X10Codes.h"
#include "platform/ui/Cp1252.h"

namespace irtest {
namespace {

using orvo::model::OrvoCommandData;

// Brings a code string into the byte form of CodeBytes and ToggleBytes, so expected codes can be
// built with CreateIRCmd and compared directly.
ByteArray bytesOf(const QString &code)
{
    const QByteArray b = orvo::platform::toCp1252(code);
    return ByteArray(b.begin(), b.end());
}

class X10PlaceTest : public X10Test {
protected:
    void SetUp() override
    {
        X10Test::SetUp();
        if (HasFatalFailure())
            return;
        // The project comes first, because without it there is no editor to record what is placed.
        openProject();
        ASSERT_NE(base(), nullptr);
        openOn("place.mrk");
    }
    // Chooses house, unit (-1: none) and function entry (-1: none), then
    // presses the place button.
    void choose(int house, int unit, int entry)
    {
        w->optHouse[static_cast<std::size_t>(house)]->click();
        // Unit buttons work as toggles here: a click on the current one clears it to 255. To clear
        // the unit the current button is clicked, and to set one a click is made only if it is not
        // current already.
        if (unit < 0) {
            if (w->CurrentUnit() != 255)
                w->optUnit[w->CurrentUnit()]->click();
        } else if (w->CurrentUnit() != unit) {
            w->optUnit[static_cast<std::size_t>(unit)]->click();
        }
        // Function entries toggle in the same way, so the same check is needed before each click.
        if (entry < 0) {
            if (w->CurrentFunc() != 255)
                clickFunction(w->CurrentFunc());
        } else if (w->CurrentFunc() != entry) {
            clickFunction(entry);
        }
    }
    std::vector<OrvoCommandData> place()
    {
        // The editor collects over the whole test; remembering the count lets the return value
        // hold just what this press added.
        const std::size_t before = base()->placed.size();
        w->cmdPlace->click();
        // The start is worked out from the count after the click, because growing the vector may
        // have invalidated older iterators.
        return {base()->placed.begin() + static_cast<std::ptrdiff_t>(before), base()->placed.end()};
    }
};

TEST_F(X10PlaceTest, CommandsByChoice)
{
    struct Case {
        int house, unit, entry;
        const char *name;
        std::uint8_t h, u, function;
    };
    // The first three numbers are positions in the window, the last three the values expected in
    // the code. For B3 Bright, position 1 becomes house code 14 and position 2 becomes unit code
    // 2. Entries for all lights or all units send unit 255 and leave the unit out of the name,
    // even though a unit is chosen. With no entry chosen the function is 255 and the code carries
    // the address alone.
    const Case cases[] = {
        {0, 0, 0, "A1 On", 6, 6, 2},
        {0, 0, 2, "A1 Off", 6, 6, 3},
        {1, 2, 7, "B3 Bright", 14, 2, 5},
        {1, 2, 8, "B3 Dim", 14, 2, 4},
        {0, 4, 3, "A All Lights On", 6, 255, 1},
        {2, 4, 5, "C All Lights Off", 2, 255, 6},
        {0, 4, 6, "A All Units Off", 6, 255, 0},
        {0, -1, 0, "A On", 6, 255, 2},
        {0, 0, -1, "A1", 6, 6, 255},
        {15, 15, 0, "P16 On", 12, 12, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.house, c.unit, c.entry);
        const auto placed = place();
        ASSERT_EQ(placed.size(), 1u);
        const OrvoCommandData &d = placed[0];
        EXPECT_EQ(d.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(d.Brand, QStringLiteral("TOLVANE"));
        EXPECT_EQ(d.Component, QStringLiteral("Marrek"));
        EXPECT_EQ(d.CommandType, 1);
        EXPECT_EQ(d.CodeLen, 42);
        EXPECT_EQ(d.CodeBytes, bytesOf(orvo::ir::CreateIRCmd(c.h, c.u, c.function, 0, 0)));
        // A command with a single code leaves the toggle half empty.
        EXPECT_EQ(d.ToggleLen, 0);
        EXPECT_TRUE(d.ToggleBytes.empty());
    }
}

TEST_F(X10PlaceTest, TogglePairs)
{
    // Entry 1 places On and Off as the two halves of one command, functions 2 and 3 for unit code
    // 2.
    choose(0, 2, 1);
    auto placed = place();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Name, QStringLiteral("A3 On/Off Toggle"));
    ASSERT_EQ(placed[0].CodeLen, 42);
    ASSERT_EQ(placed[0].ToggleLen, 42);
    // Both halves carry 0x40 rather than the 0x42 of a single code.
    EXPECT_EQ(placed[0].CodeBytes[0], 0x40);
    EXPECT_EQ(placed[0].ToggleBytes[0], 0x40);
    EXPECT_EQ(bytesOf(orvo::ir::AsTogglePart(orvo::ir::CreateIRCmd(6, 2, 3, 0, 0))), placed[0].ToggleBytes);
    // The toggle for all lights pairs functions 1 and 6 and, like the plain entries, drops the
    // unit although one is chosen.
    choose(0, 2, 4);
    placed = place();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Name, QStringLiteral("A All Lights On/Off Toggle"));
    EXPECT_EQ(placed[0].CodeBytes, bytesOf(orvo::ir::AsTogglePart(orvo::ir::CreateIRCmd(6, 255, 1, 0, 0))));
    EXPECT_EQ(placed[0].ToggleBytes, bytesOf(orvo::ir::AsTogglePart(orvo::ir::CreateIRCmd(6, 255, 6, 0, 0))));
}

TEST_F(X10PlaceTest, PresetLevelFollowsTheSliderAndTheModuleType)
{
    choose(0, 0, 0);
    w->slLevel->setValue(56);
    // setValue only prepares the position. The step is an action like a user's, takes 56 to 55,
    // and moves the function choice to entry 9, the preset level.
    w->slLevel->triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(w->CurrentFunc(), 9);
    auto placed = place();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Name, QStringLiteral("A1 Level 55%"));
    // 55 % of 63 is 34.65, rounded to 35, with the lamp command 0x31.
    EXPECT_EQ(placed[0].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 6, 7, 35, 0x31)));
    // The same level for a shutter module is 55 % of 25 = 13.75, rounded to 14, with command 3.
    // The type box alone decides this; the slider is not touched again.
    w->cmbMod->setCurrentIndex(2);
    placed = place();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 6, 7, 14, 3)));
    // Without a unit: message 31 and nothing placed.
    w->optUnit[0]->click();
    EXPECT_TRUE(place().empty());
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("A module has to have a Unit address assigned!"));
}

TEST_F(X10PlaceTest, NeitherUnitNorFunctionIsRefused)
{
    // An address alone or a function alone can be placed, as the table above shows; with both
    // missing there is nothing to send.
    choose(0, -1, -1);
    EXPECT_TRUE(place().empty());
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("This is not a valid command!"));
}

TEST_F(X10PlaceTest, SceneCommandsTakeTheSelectedScene)
{
    addModule(0, 0);
    addScene(0);
    addScene(0);
    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(1));
    // The member below the second scene is selected, not the scene itself, so placing has to find
    // the scene from the member's parent.
    QTreeWidgetItem *member = w->tvMods->topLevelItem(1)->child(0);
    ASSERT_NE(member, nullptr);
    clickItem(w->tvMods, member);
    // Entry 10 is the scene command, which is in the list only while there are scenes.
    choose(0, 0, 10);
    auto placed = place();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Name, QStringLiteral("Scene Cmd - (A-2)"));
    // A scene command goes to unit code 0 although unit 1 is chosen. Scene 2 gives (2 - 1) * 64 =
    // 64 as data.
    EXPECT_EQ(placed[0].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 0, 7, 64, 0x36)));
    // Placing also moves the selection from the member up to its scene.
    EXPECT_EQ(w->tvMods->selectedItems().value(0), w->tvMods->topLevelItem(1));
}

TEST_F(X10PlaceTest, ScenesSetUpPlacesEachMembershipWithDelaysBetween)
{
    addModule(0, 0);    // lamp A1
    addModule(0, 1, 2); // shutter A2
    addScene(0);
    addScene(0);
    addScene(0, true);
    // Nothing is a member yet: nothing, not even a delay.
    choose(0, 0, 11);
    EXPECT_TRUE(place().empty());

    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(0));
    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(1));
    dragOnto(listItem("A", "2"), w->tvMods->topLevelItem(2));
    // The lamp at 80 % in scene 2.
    clickItem(w->tvMods, w->tvMods->topLevelItem(1)->child(0));
    QKeyEvent eight(QEvent::KeyPress, Qt::Key_8, Qt::NoModifier, QStringLiteral("8"));
    // The digit key sets tens of percent on the selected member, so 8 stores 80.
    QApplication::sendEvent(w->tvMods, &eight);
    choose(0, 0, 11);
    auto placed = place();
    // Three memberships with a delay between neighbours make 3 + 2 = 5 commands. The lamp counts
    // twice because it is in two scenes.
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].Name, QStringLiteral("Scenes Setup"));
    // Scene 1 adds no bits, so the lamp at 100 % gives plain 63.
    EXPECT_EQ(placed[0].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 6, 7, 63, 0x32)));
    EXPECT_EQ(placed[1].CommandType, 3);
    // The delay's single byte holds its length, here 1.
    EXPECT_EQ(placed[1].CodeBytes, ByteArray{1});
    // 80 % of 63 is 50.4, rounded to 50, and scene 2 adds 0x40.
    EXPECT_EQ(placed[2].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 6, 7, 50 | 0x40, 0x32)));
    EXPECT_EQ(placed[3].CommandType, 3);
    // The shutter at A2 has unit code 14; scene 1 at 100 % gives 25 with the shutter set-up
    // command 7.
    EXPECT_EQ(placed[4].CodeBytes, bytesOf(orvo::ir::CreateIRCmd(6, 14, 7, 25, 7)));
    // Into a macro that holds commands: a delay comes first.
    placed = place();
    // RecordingBase now counts the five commands placed before, so the same set-up gains one
    // leading delay.
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed[0].CommandType, 3);
}

TEST_F(X10PlaceTest, WithoutAProjectNothingHappens)
{
    env->CloseCurrentProject();
    ASSERT_EQ(env->CurrentBaseUnit(), nullptr);
    // With a project open this choice brings the message about an invalid command. That no message
    // appears shows the missing editor is noticed before the choice is judged.
    choose(0, -1, -1);
    w->cmdPlace->click();
    EXPECT_TRUE(dialogs.messages.empty());
}

} // namespace
} // namespace irtest
