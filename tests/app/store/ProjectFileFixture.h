#pragma once
// A test of the project file object: the object model's project data in
// place, one kvProjectFile for the test, and the seams it uses reset after.
#include <memory>

#include "ProjectDataFixture.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/store/CCleanUp.h"
#include "app/store/CGeneral.h"
#include "app/store/kvProjectFile.h"

namespace storetest {

class ProjectFileTest : public ProjectDataTest {
protected:
    void SetUp() override
    {
        ProjectDataTest::SetUp();
        if (HasFatalFailure())
            return;
        pf = std::make_unique<kvProjectFile>();
        file = path("p.pjd");
    }

    void TearDown() override
    {
        pf.reset();
        ProjectDataTest::TearDown();
        CGeneral::SetMemoryCounter({});
        kvProjectFile::SetConverterFactory({});
    }

    orvo::model::CProjectData &P() { return orvo::model::Project(); }
    CGeneral &G() { return *dynamic_cast<CGeneral *>(MProjectFile::GenObj()); }

    // Runs body and returns the ProjectFileError it raised (number 0 when none).
    template <class F>
    ProjectFileError raised(F body)
    {
        try {
            body();
        } catch (const ProjectFileError &e) {
            return e;
        }
        return ProjectFileError(0, {}, {});
    }

    std::unique_ptr<kvProjectFile> pf;
    QString file;
};

} // namespace storetest
