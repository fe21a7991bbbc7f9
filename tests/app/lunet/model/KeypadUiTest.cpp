// The active key and button of the four-zone editors and the items of the
// keypad key menu, over the environment's editing state of an open project.
#include <QMenu>
#include <QPushButton>

#include "tests/app/lunet/model/LunetFixture.h"
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CUIKeypads.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/widgets/kvBtnKey.h"

namespace lunettest {
namespace {

using orvo::lunet::CUIKeypads;

struct Key : orvo::lunet::IPictureKey {
    void ShowPicture(std::int16_t p) override { shown.push_back(p); }
    std::vector<std::int16_t> shown;
};
struct Button : orvo::lunet::IColourButton {
    void SetColours(std::uint32_t c) override { colour = c; }
    std::uint32_t colour = 1;
};
class KeypadUiTest : public EnvironmentModelTest {
protected:
    void TearDown() override
    {
        ui.reset();
        EnvironmentModelTest::TearDown();
    }
    void open(std::int32_t userLevel = 0)
    {
        ProgramSettings::Instance().UserLevel = userLevel;
        if (userLevel != 0) {
            ASSERT_EQ(MDBase::OpenProject(file), 0);
            env->LunetPrjObj().SetUserSettings(userLevel);
            MDBase::CloseDB();
        }
        env->OpenProject(file);
        ASSERT_TRUE(env->IsFileOpen());
        model = std::dynamic_pointer_cast<CLunetPrjInterface>(env->KeypadsObj());
        ASSERT_TRUE(model);
        ui = std::make_unique<CUIKeypads>(env.get(), &menus);
    }
    void selectKey(std::int32_t zone, std::int32_t source, std::int32_t k)
    {
        model->SetActiveZone(zone);
        model->SetActiveSource(source);
        model->SetActiveGTLKey(k);
    }

    KeyMenus menus;
    std::shared_ptr<CLunetPrjInterface> model;
    std::unique_ptr<CUIKeypads> ui;
};

TEST_F(KeypadUiTest, TheActiveElementShowsTheTier)
{
    open();
    Key key;
    Button button;
    ui->ActivateGTLKey(key);
    ui->ActivateBtn(button);
    EXPECT_EQ(button.colour, CUIKeypads::kTier1Colour);
    model->SetTierFlag(1);
    ui->ActivateGTLKey(key);
    ui->ActivateBtn(button);
    EXPECT_EQ(button.colour, CUIKeypads::kTier2Colour);
    ui->DeactiveGTLKey(key);
    EXPECT_EQ(key.shown, (std::vector<std::int16_t>{1, 2, 0}));
    ui->DeactiveBtn(button);
    EXPECT_EQ(button.colour, 0u);
    // The Pirro screen while the editor shows its keypad screen: blue.
    model->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    ASSERT_EQ(env->ActiveLunetUserScreen(), 1);
    ui->ActivateBtn(button);
    EXPECT_EQ(button.colour, CUIKeypads::kTier1Colour);
    // A Qt button shows the colour in its text.
    QPushButton b;
    orvo::lunet::QtColourButton qt(b);
    qt.SetColours(CUIKeypads::kTier2Colour);
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), QColor(255, 0, 0));
    // The editors' picture key takes the tier's picture.
    kvBtnKey picture;
    orvo::lunet::BtnKeyPicture adapter(picture);
    ui->ActivateGTLKey(adapter);
    EXPECT_TRUE(picture.HasCurrentPicture());
}

TEST_F(KeypadUiTest, TheKeyMenuFollowsTheKeyAndTheClipboard)
{
    open();
    // A key that takes no commands gets no menu.
    selectKey(1, 1, 9);
    ui->ShowGTLMenu();
    EXPECT_TRUE(menus.popped.isEmpty());
    // Only defaults: nothing to delete, punch or copy; nothing to paste.
    selectKey(1, 1, 1);
    ui->ShowGTLMenu();
    EXPECT_EQ(menus.popped, QStringList{"mnuLunetGTL"});
    EXPECT_EQ(menus.states(), (std::vector<bool>{false, true, true, false, true, false, false, true}));
    // A key with a command of its own, on key 5.
    selectKey(1, 1, 5);
    fill(model->GetCurrentMacro(), {ir("Lamp")});
    ui->ShowGTLMenu();
    EXPECT_EQ(menus.states(), (std::vector<bool>{true, false, true, true, true, true, false, false}));
    model->CopyKey();
    // Every source key has its bank and icon items, whatever the popup
    // before it showed.
    for (std::int16_t k : {2, 3, 4}) {
        SCOPED_TRACE(k);
        selectKey(1, 1, 5);
        ui->ShowGTLMenu();
        selectKey(1, 1, k);
        ui->ShowGTLMenu();
        EXPECT_EQ(menus.states(), (std::vector<bool>{false, true, true, false, true, false, true, true}));
    }
}

TEST_F(KeypadUiTest, APirroCopyOfDefaultsOnlyCannotBePasted)
{
    open();
    model->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    model->SetActivePirroKey(6);
    model->CopyKey();
    model->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
    selectKey(2, 1, 7);
    ui->ShowGTLMenu();
    EXPECT_FALSE(menus.states()[6]);
    // An empty Pirro copy counts as pasteable.
    model->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    model->SetActivePirroKey(2);
    model->CopyKey();
    model->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
    ui->ShowGTLMenu();
    EXPECT_TRUE(menus.states()[6]);
}

TEST_F(KeypadUiTest, BasicUserModeHasNoPunchAll)
{
    open(1);
    ASSERT_EQ(env->CurrentUserSettings(), 1);
    selectKey(1, 1, 5);
    ui->ShowGTLMenu();
    EXPECT_FALSE(menus.states()[4]);
}

} // namespace
} // namespace lunettest
