// The zip image closes and reopens the project through the project file
// object, so the project data is read anew and a failed reopen is told.
#include <QFile>

#include "ProjectFileFixture.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvZone.h"
#include "app/store/CProjectZip.h"

using namespace storetest;

class ProjectFileZip : public ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        if (HasFatalFailure())
            return;
        QObject::connect(pf.get(), &kvProjectFile::ProjectLost, [this] { ++lost; });
        zip.SetChunkSize(48640);
    }
    int lost = 0;
    CProjectZip zip;
};

TEST_F(ProjectFileZip, ProjectFileIsTheHostWhileItLives)
{
    EXPECT_NE(CProjectZip::ProjectHost(), nullptr);
    pf.reset();
    EXPECT_EQ(CProjectZip::ProjectHost(), nullptr);
}

TEST_F(ProjectFileZip, ZipReopensTheProjectAndReadsItAnew)
{
    pf->CreateNewProject(file, 96);
    auto zone = P().CreateZone(1);
    ASSERT_TRUE(zone && zone->CreateKeypad(1));

    ASSERT_TRUE(zip.Zip());
    EXPECT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(zip.CurrentProjectName(), file);
    EXPECT_GT(zip.TotalZippedDataSize(), 0);
    EXPECT_EQ(zip.ChunckCount(), 1);
    auto reread = P().ZoneObj(1);
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, zone);
    EXPECT_TRUE(reread->Keypad(1));
    EXPECT_EQ(lost, 0);
}

TEST_F(ProjectFileZip, ZipLeavesAnotherProgramsTemporaryFileAlone)
{
    // Another image at work in the same temporary folder, as another program
    // of the same user holds one.
    CTempFile other;
    const QString image = other.TempFileName();
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK other image");
    }
    pf->CreateNewProject(file, 96);
    ASSERT_TRUE(zip.Zip());
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PK other image"));
}

TEST_F(ProjectFileZip, FailedReopenLeavesNothingOpenAndTellsTheHolder)
{
    pf->CreateNewProject(file, 96);
    // The file goes away while the project closes.
    CCleanUp::SetProcedure([this](bool) { QFile::remove(file); });
    EXPECT_FALSE(zip.Zip());
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(P().ZoneList().Count(), 0);
}
