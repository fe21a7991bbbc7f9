// The keypad tab of the four-zone windows: keys, tiers, zones and the Pirro
// keypad with their highlights, and the key menus with their questions and
// what each item does to the project.
#include "tests/app/lunet/windows/LunetWindowFixture.h"

#include <QMouseEvent>
#include "app/model/CLunetSources.h"
#include "app/store/kvProjectFile.h"
#include "tests/app/widgets/PirroKeyCodes.h"

namespace lunettest {
namespace {

using orvo::ui::MsgResult;

// Selects keys, tiers, zones and Pirro keys in the window and checks that the model, the button
// highlights and the macro tree all follow. A command placed with place lands on the current
// selection, so each test selects first and places afterwards. Menu items are run by number
// through the environment, with the answers to their questions queued beforehand. What an item did
// is usually read back after closeAndReload, from the project and not from the screen. The picture
// number of a key is 0 when unselected, 1 on the first tier and 2 on the second.
class LunetKeypadWindowTest : public LunetWindowTest {
protected:
    QImage shownIcon(int source) const { return window->ImgSource[static_cast<std::size_t>(source)]->pixmap().toImage(); }
    QImage storedIcon(int source, bool active)
    {
        orvo::model::CLunetSources s(P().SourceList(), P().IconList());
        QImage i = active ? s.ActiveIcon(source) : s.InactiveIcon(source);
        // Goes through a pixmap like the label's picture does, so both sides have had the same
        // conversion and can be compared directly.
        return QPixmap::fromImage(i).toImage();
    }
    void place(const char *name, std::uint8_t code = 1)
    {
        OrvoCommandData d = irRecord(name, code);
        env->PlaceDBPalCmd(d);
    }
};

TEST_F(LunetKeypadWindowTest, KeysChooseTheSourceAndShowTheirMacro)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    std::vector<std::int32_t> sources;
    QObject::connect(env.get(), &orvo::shell::COrvoEnvironment::SourceChanged,
                     [&](std::int32_t s) { sources.push_back(s); });
    // Key 6 belongs to the current source, so the source stays 1 and no signal is sent; only the
    // highlight moves.
    w->btnKey_Click(6);
    EXPECT_EQ(model->ActiveSource(), 1);
    EXPECT_TRUE(sources.empty());
    EXPECT_EQ(picture(6), 1);
    EXPECT_EQ(picture(1), 0);
    // The first keys stand for the sources: clicking source 3 selects key 3 too, and SourceChanged
    // comes exactly once.
    w->ImgSource_Click(3);
    EXPECT_EQ(model->ActiveSource(), 3);
    EXPECT_EQ(model->ActiveGTLKey(), 3);
    EXPECT_EQ(sources, std::vector<std::int32_t>{3});
    EXPECT_EQ(picture(3), 1);
    EXPECT_EQ(picture(6), 0);
    EXPECT_EQ(shownIcon(3), storedIcon(3, true));
    EXPECT_EQ(shownIcon(1), storedIcon(1, false));
    // The tree shows source key 3's own macro.
    EXPECT_EQ(w->TreeView()->CurrentMacro(), model->GetCurrentMacro());
}

TEST_F(LunetKeypadWindowTest, TheTierButtonsSwitchTheMacro)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(5);
    place("Press");
    // The key stays selected and only the tier changes, which turns its picture from 1 to 2 and
    // moves the tree to the second macro.
    w->vaBtnTierSel_Click(1);
    EXPECT_TRUE(model->TierFlag());
    EXPECT_EQ(picture(5), 2);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTierSel[1]), 0x0000FFu);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->vaBtnTierSel[0]), 0u);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->btnZone[1]), 0x0000FFu);
    EXPECT_EQ(w->TreeView()->CurrentMacro(), key(1, 1, 5)->Tier2Macro());
    // The tier already chosen: nothing is shown again.
    w->TreeView()->Node(1)->setText(0, QStringLiteral("marker"));
    w->vaBtnTierSel_Click(1);
    EXPECT_EQ(w->TreeView()->Node(1)->text(0), QStringLiteral("marker"));
    w->vaBtnTierSel_Click(0);
    EXPECT_FALSE(model->TierFlag());
    EXPECT_EQ(picture(5), 1);
    EXPECT_EQ(treeTexts().last(), QStringLiteral("Press ( Brand - TV )"));
}

TEST_F(LunetKeypadWindowTest, EachZoneKeepsItsSelection)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    std::vector<std::int32_t> zones;
    QObject::connect(env.get(), &orvo::shell::COrvoEnvironment::ZoneChanged,
                     [&](std::int32_t z) { zones.push_back(z); });
    w->btnZone[2]->click();
    EXPECT_EQ(w->CurrentZone(), 2);
    EXPECT_EQ(model->ActiveZone(), 2);
    EXPECT_EQ(env->CurrentZone(), 2);
    EXPECT_FALSE(w->btnZone[1]->isChecked());
    EXPECT_EQ(w->TabCtrl->Caption(1), QStringLiteral("Zone 2"));
    EXPECT_EQ(zones, std::vector<std::int32_t>{2});
    w->ImgSource_Click(2);
    // Key 8 is not a source key, so zone 2 is left with source 2 and key 8, a pair that must come
    // back later.
    w->btnKey_Click(8);
    w->btnZone[1]->click();
    // Zone 1 was never changed and returns to its first key and source, untouched by the choices
    // made in zone 2.
    EXPECT_EQ(model->ActiveGTLKey(), 1);
    EXPECT_EQ(model->ActiveSource(), 1);
    w->btnZone[2]->click();
    EXPECT_EQ(model->ActiveGTLKey(), 8);
    EXPECT_EQ(model->ActiveSource(), 2);
    EXPECT_EQ(picture(8), 1);
    // A click that lets the button up only blackens it.
    w->btnZone[2]->click();
    EXPECT_FALSE(w->btnZone[2]->isChecked());
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->btnZone[2]), 0u);
    EXPECT_EQ(w->CurrentZone(), 2);
}

TEST_F(LunetKeypadWindowTest, ThePirroScreen)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    // The second tier is chosen before changing screens, to show at the end that it survives the
    // Pirro screen, where the tier buttons are hidden.
    w->vaBtnTierSel_Click(1);
    w->OptKeypadType[1]->setChecked(true);
    EXPECT_EQ(model->ActiveScreen(), 1);
    EXPECT_EQ(w->ConfigType(), 1);
    EXPECT_FALSE(shown(w->vaBtnTierSel[0]));
    EXPECT_FALSE(shown(w->FraKeyPad));
    EXPECT_TRUE(shown(w->fraPirroKeyPad));
    // Key 6 is the selected key when the screen opens, before anything is clicked.
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->PirroKey[6]), 0xFF0000u);
    w->PirroKey[10]->click();
    EXPECT_EQ(model->ActivePirroKey(), 10);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->PirroKey[10]), 0xFF0000u);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->PirroKey[6]), 0u);
    EXPECT_EQ(w->TreeView()->CurrentMacro(), model->ActivePirroObj()->Macro());
    EXPECT_EQ(w->TreeView()->Node(1)->text(0), QStringLiteral("Pirro IR Command Macro"));
    EXPECT_EQ(w->PirroKey[1]->property("Tag").toString(), QStringLiteral("01"));
    EXPECT_EQ(w->PirroKey[5]->property("Tag").toString(), QStringLiteral("64"));
    // A right click on a key that takes no commands opens no menu.
    w->PirroKey_MouseUp(4, 2);
    EXPECT_TRUE(menus.popped.isEmpty());
    // The key is selected all the same, even though no menu opens.
    EXPECT_EQ(model->ActivePirroKey(), 4);
    w->PirroKey_MouseUp(10, 2);
    EXPECT_EQ(menus.popped, QStringList{"mnuLunetPirro"});
    w->OptKeypadType[0]->setChecked(true);
    EXPECT_TRUE(shown(w->vaBtnTierSel[0]));
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_TRUE(model->TierFlag());
    EXPECT_EQ(picture(1), 2);
}

TEST_F(LunetKeypadWindowTest, AClickWhereEachPirroKeyIsDrawnSelectsThatKey)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    // childAt passes over hidden widgets, so the window must really be shown.
    w->show();
    w->OptKeypadType[1]->setChecked(true);
    for (const pirrotest::KeyCode &c : pirrotest::kKeyCodes) {
        QPushButton *key = w->PirroKey[static_cast<std::size_t>(c.key)];
        ASSERT_TRUE(key->isVisible()) << c.key;
        // Finds the topmost widget at the key's centre. A frame or label lying over the key would
        // be returned in its place and fail the next check.
        QWidget *hit = key->parentWidget()->childAt(key->geometry().center());
        ASSERT_EQ(hit, key) << "key " << c.key << " is covered";
        EXPECT_EQ(key->accessibleName(), QLatin1String(c.text)) << c.key;
        // Sent to the widget that was hit and not through click(), which would reach the key even
        // if it were covered. The held-buttons value is empty on release, as Qt reports the state
        // after the event.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF at = QRectF(hit->rect()).center();
            QMouseEvent e(type, at, hit->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(hit, &e);
        }
        EXPECT_EQ(model->ActivePirroKey(), c.key);
        ASSERT_TRUE(model->ActivePirroObj()) << c.key;
        // Ties the drawn key to its command code, so two keys swapped in the layout would fail
        // even though each could be clicked.
        EXPECT_EQ(model->ActivePirroObj()->CommandCode(), c.code) << c.key;
        EXPECT_EQ(LunetEditorWindow::ButtonColour(key), 0xFF0000u) << c.key;
        // Key 1 has no lower neighbour to look at. For the others, a black neighbour shows that
        // the highlight moved and did not pile up.
        if (c.key > 1)
            EXPECT_EQ(LunetEditorWindow::ButtonColour(w->PirroKey[static_cast<std::size_t>(c.key - 1)]), 0u) << c.key;
        EXPECT_EQ(w->TreeView()->CurrentMacro(), model->ActivePirroObj()->Macro()) << c.key;
    }
}

TEST_F(LunetKeypadWindowTest, RightClicksSelectAndOpenTheKeyMenu)
{
    for (std::int32_t level : {1, 0}) {
        SCOPED_TRACE(level);
        open(level);
        menus.popped.clear();
        window->btnKey_MouseUp(9, 2);
        EXPECT_EQ(model->ActiveGTLKey(), 9);
        // Key 9 is selected but has no menu, whereas key 2 gets one in both levels.
        EXPECT_TRUE(menus.popped.isEmpty());
        window->btnKey_MouseUp(2, 2);
        EXPECT_EQ(model->ActiveGTLKey(), 2);
        EXPECT_EQ(menus.popped, QStringList{"mnuLunetGTL"});
        // Punch All only in the advanced level.
        EXPECT_EQ(KeyMenus::states(menus.gtl)[4], level == 0);
        env->CloseCurrentProject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LunetKeypadWindowTest, TheBasicDeleteKeyClearsTheKeyOfEveryZone)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    w->ImgSource_Click(2);
    w->btnKey_Click(13);
    // Taken before the command is placed, because a basic window edits all four zones together and
    // a new key need not be empty.
    std::vector<QStringList> before;
    for (int z = 1; z <= 4; ++z)
        before.push_back(tier1(z, 2, 13));
    place("Lamp");
    dialogs.answerMessage(MsgResult::Yes);
    env->HandleGTLMenu(0);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Delete Key"));
    EXPECT_TRUE(dialogs.messages[0].prompt.contains(QStringLiteral("in every Keypad")));
    // The deletion goes through every zone, and the selection must be back where the user left it
    // afterwards.
    EXPECT_EQ(model->ActiveZone(), 1);
    EXPECT_EQ(model->ActiveSource(), 2);
    EXPECT_EQ(model->ActiveGTLKey(), 13);
    // Size calculation has to be on again once the deletion is over, or later edits would no
    // longer update the size.
    EXPECT_TRUE(env->LunetPrjObj().CalculateProjectSize());
    closeAndReload();
    // Compared with the earlier contents and not with an empty list: deleting brings back what the
    // key held before the placement.
    for (int z = 1; z <= 4; ++z)
        EXPECT_EQ(tier1(z, 2, 13), before[static_cast<std::size_t>(z - 1)]) << z;
}

TEST_F(LunetKeypadWindowTest, QuestionsFollowTheWarningsSetting)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKey_Click(5);
    place("Lamp");
    const QStringList withLamp = names(model->GetCurrentMacro());
    // Answering No leaves the key and switches everything back on.
    dialogs.answerMessage(MsgResult::No);
    env->HandleGTLMenu(0);
    EXPECT_EQ(names(model->GetCurrentMacro()), withLamp);
    // The refused path has to restore the same state as the finished one, here the size
    // calculation and the enabled window.
    EXPECT_TRUE(env->LunetPrjObj().CalculateProjectSize());
    EXPECT_TRUE(w->isEnabled());
    // Copy and paste never ask.
    dialogs.messages.clear();
    // Item 5 copies key 5 and item 6 pastes into key 6, so both keys hold the command for the
    // steps below.
    env->HandleGTLMenu(5);
    w->btnKey_Click(6);
    env->HandleGTLMenu(6);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(names(model->GetCurrentMacro()).contains(QStringLiteral("Lamp")));
    // Without warnings Delete Key runs at once; Delete All still asks.
    ProgramSettings::Instance().Warnings = false;
    env->HandleGTLMenu(0);
    EXPECT_FALSE(names(model->GetCurrentMacro()).contains(QStringLiteral("Lamp")));
    EXPECT_TRUE(dialogs.messages.empty());
    dialogs.answerMessage(MsgResult::No);
    env->HandleGTLMenu(2);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Delete All (System Level)"));
    // Key 5 was not the key deleted above, so it still having the command shows that the refused
    // Delete All removed nothing.
    w->btnKey_Click(5);
    EXPECT_TRUE(names(model->GetCurrentMacro()).contains(QStringLiteral("Lamp")));
}

TEST_F(LunetKeypadWindowTest, PunchAllSelectsTierOneAndKeyOne)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    ProgramSettings::Instance().Warnings = false;
    // Source 2, key 7 and tier 2 all differ from the selection expected afterwards, so each of the
    // three resets is visible.
    w->ImgSource_Click(2);
    w->btnKey_Click(7);
    w->vaBtnTierSel_Click(1);
    place("Night");
    env->HandleGTLMenu(4);
    EXPECT_FALSE(model->TierFlag());
    EXPECT_EQ(model->ActiveGTLKey(), 1);
    EXPECT_EQ(model->ActiveSource(), 1);
    EXPECT_EQ(picture(1), 1);
    closeAndReload();
    // Zone 1 is left out because the command was placed there by hand; the copies in zones 2 to 4
    // can only come from the menu item.
    for (int z = 2; z <= 4; ++z)
        EXPECT_TRUE(tier2(z, 2, 7).contains(QStringLiteral("Night"))) << z;
}

TEST_F(LunetKeypadWindowTest, TheBasicWindowHasNoPunchAllAndNoIconLoading)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    ProgramSettings::Instance().Warnings = false;
    w->btnKey_Click(5);
    place("Lamp");
    env->HandleGTLMenu(4);
    // Loading an icon would ask for a file, so the empty request list below shows that the item
    // did nothing.
    env->HandleGTLMenu(7);
    env->HandlePirroMenu(0);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    closeAndReload();
    // The command is in the other zones because placing in the basic window already writes to all
    // of them, not because of the menu item.
    for (int z = 2; z <= 4; ++z)
        EXPECT_TRUE(tier1(z, 1, 5).contains(QStringLiteral("Lamp"))) << z;
}

TEST_F(LunetKeypadWindowTest, ThePirroMenu)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->OptKeypadType[1]->setChecked(true);
    w->PirroKey[12]->click();
    place("Radio");
    // Punch into the same key of every other zone.
    dialogs.answerMessage(MsgResult::Yes);
    env->HandlePirroMenu(3);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Punch (System Level)"));
    // Delete Bank: key 6 is chosen again.
    dialogs.answerMessage(MsgResult::Yes);
    env->HandlePirroMenu(1);
    EXPECT_EQ(model->ActivePirroKey(), 6);
    EXPECT_EQ(LunetEditorWindow::ButtonColour(w->PirroKey[6]), 0xFF0000u);
    EXPECT_TRUE(env->LunetPrjObj().CalculateProjectSize());
    closeAndReload();
    // The bank is deleted in the current zone only: zone 1 loses the command while the copies
    // punched just before stay in zones 2 to 4.
    EXPECT_FALSE(pirro(1, 12).contains(QStringLiteral("Radio")));
    for (int z = 2; z <= 4; ++z)
        EXPECT_TRUE(pirro(z, 12).contains(QStringLiteral("Radio"))) << z;
}

TEST_F(LunetKeypadWindowTest, TheBasicPunchAndBankItemsWorkInEveryZone)
{
    FLunetBasic *w = basic();
    ASSERT_TRUE(w);
    ProgramSettings::Instance().Warnings = false;
    w->btnKey_Click(5);
    place("Lamp");
    // Punch copies key 5 of source 1 to the same key of the other sources, in all four zones.
    env->HandleGTLMenu(3);
    w->ImgSource_Click(3);
    w->btnKey_Click(8);
    place("Fan");
    // Moves from key 8 back to the source key before the bank is deleted; source 3 stays the
    // active one.
    w->ImgSource_Click(3);
    env->HandleGTLMenu(1);
    EXPECT_EQ(model->ActiveZone(), 1);
    EXPECT_EQ(model->ActiveSource(), 3);
    closeAndReload();
    for (int z = 1; z <= 4; ++z) {
        SCOPED_TRACE(z);
        EXPECT_TRUE(tier1(z, 2, 5).contains(QStringLiteral("Lamp")));
        EXPECT_TRUE(tier1(z, 4, 5).contains(QStringLiteral("Lamp")));
        // Source 3 had both the punched command on key 5 and its own on key 8. Both are gone,
        // while sources 2 and 4 keep theirs, so the deletion stopped at one bank.
        EXPECT_FALSE(tier1(z, 3, 5).contains(QStringLiteral("Lamp")));
        EXPECT_FALSE(tier1(z, 3, 8).contains(QStringLiteral("Fan")));
    }
}

TEST_F(LunetKeypadWindowTest, TheZoneNameIsKeptWhenTheZoneChanges)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    w->btnKeyPadOptions_Click();
    EXPECT_TRUE(shown(w->FraKeyPadSettings));
    EXPECT_FALSE(shown(w->FraKeyPad));
    // As the default button it answers to Return while the options are open, and gives that up
    // again when they close.
    EXPECT_TRUE(w->btnCloseKeyPadOptions->isDefault());
    w->TxtZoneName->setText(QStringLiteral("Kitchen"));
    // The name has to be stored under the zone being left: if the zone changed first, Kitchen
    // would end up in zone 2.
    w->btnZone[2]->click();
    EXPECT_EQ(model->KeyPadName(1), QStringLiteral("Kitchen"));
    w->TxtZoneName->setText(QStringLiteral("A twenty-one chars!!"));
    w->TxtZoneName->setText(w->TxtZoneName->text() + QStringLiteral("x"));
    // Confirms that the box itself lets 21 characters through, so the cut to 20 is made when the
    // name is stored.
    ASSERT_EQ(w->TxtZoneName->text().size(), 21);
    w->btnCloseKeyPadOptions_Click();
    // The zone takes 20 characters, and the zones tab shows the zone's name.
    EXPECT_EQ(w->lblKeyPadName->text(), QStringLiteral("A twenty-one chars!!"));
    EXPECT_EQ(model->ActiveScreen(), 0);
    EXPECT_TRUE(shown(w->FraKeyPad));
    EXPECT_FALSE(w->btnCloseKeyPadOptions->isDefault());
    closeAndReload();
    EXPECT_EQ(P().ZoneObj(1)->Name(), QStringLiteral("Kitchen"));
    EXPECT_EQ(P().ZoneObj(2)->Name(), QStringLiteral("A twenty-one chars!!"));
}

} // namespace
} // namespace lunettest
