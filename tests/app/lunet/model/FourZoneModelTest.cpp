// The program's four-zone editing objects made by the environment when a
// four-zone project opens or is created, and none for an eight-zone one.
#include "tests/app/lunet/model/LunetFixture.h"

#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"

namespace lunettest {
namespace {

using orvo::lunet::CLunetSystemSettings;
using orvo::lunet::CSenseSetup;

// Checks which editing objects the environment hands out as projects are opened, created and
// closed. The fixture installs the four-zone parts and leaves the project closed, so each test
// begins by having the environment open or create one. keypads() gives null both when there is no
// object and when it has another type, which lets the tests use it to check for absence.
class FourZoneModelTest : public EnvironmentModelTest {
protected:
    std::shared_ptr<CLunetPrjInterface> keypads()
    {
        return std::dynamic_pointer_cast<CLunetPrjInterface>(env->KeypadsObj());
    }
};

TEST_F(FourZoneModelTest, OpeningAFourZoneProjectMakesItsEditingObjects)
{
    env->OpenProject(file);
    ASSERT_TRUE(env->IsFileOpen());
    auto model = keypads();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->ZoneCount(), 4);
    EXPECT_EQ(model->ActiveZone(), 1);
    EXPECT_EQ(model->ActiveScreen(), 0);
    EXPECT_FALSE(model->TierFlag());
    EXPECT_EQ(names(model->GetCurrentMacro()), (QStringList{"Pwr On -> Zne-1", "Select Source 1 -> Zne-1"}));
    auto settings = std::dynamic_pointer_cast<CLunetSystemSettings>(env->SystemDataObj());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->BackLight(), 6);
    auto sense = std::dynamic_pointer_cast<CSenseSetup>(env->SenseSetupObj());
    ASSERT_TRUE(sense);
    EXPECT_EQ(sense->SenseCount(), 4);
    EXPECT_EQ(sense->ActivePagePos(), 3);
    EXPECT_FALSE(env->ExpandedSystem());

    // An expanded project opens with the second unit's zones in use.
    settings->SetExpandedSystem(true);
    // These shared pointers would otherwise keep the old objects alive past the closing.
    settings.reset();
    model.reset();
    env->ProjectCloseNotify();
    EXPECT_FALSE(env->KeypadsObj());
    env->OpenProject(file);
    EXPECT_TRUE(env->ExpandedSystem());
    ASSERT_TRUE(keypads());
    EXPECT_EQ(keypads()->ZoneCount(), 8);
    EXPECT_TRUE(P().ZoneObj(8));
}

TEST_F(FourZoneModelTest, ANewProjectAndAnEightZoneOne)
{
    const QString fresh = path("fresh.pjd");
    env->CreateLunetProject(fresh);
    ASSERT_TRUE(env->IsFileOpen());
    ASSERT_TRUE(keypads());
    keypads()->SetKeyPadName(3, QStringLiteral("Den"));
    std::dynamic_pointer_cast<CLunetSystemSettings>(env->SystemDataObj())->SetZoneGroupCode(3, 0x33);
    env->ProjectCloseNotify();
    // Opens the file without the environment, so the name and group code are read from storage and
    // not from live editing objects.
    ASSERT_EQ(MDBase::OpenProject(fresh), 0);
    ASSERT_EQ(P().ReadData(), 0);
    EXPECT_EQ(P().ZoneObj(3)->Name().trimmed(), QStringLiteral("Den"));
    EXPECT_EQ(stored(1)[6], 0x33);
    // The file opened by hand is closed and the model emptied before the environment opens another
    // project.
    MDBase::CloseDB();
    P().Clear();

    env->OpenProject(makeProject("sarvel.pjd", 96, 0));
    ASSERT_TRUE(env->IsFileOpen());
    EXPECT_FALSE(env->KeypadsObj());
    EXPECT_FALSE(env->SystemDataObj());
}

} // namespace
} // namespace lunettest
