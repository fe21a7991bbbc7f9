#pragma once
// A store test with the object model's project data in place, as the
// program runs it; the store's seams that the model sets are reset after.
#include "app/model/ModelSupport.h"
#include "app/store/CCleanUp.h"
#include "app/store/MProjectFile.h"
#include "tests/app/store/StoreFixture.h"

namespace storetest {

class ProjectDataTest : public StoreTest {
protected:
    void SetUp() override
    {
        orvo::model::InstallProjectData();
        StoreTest::SetUp();
    }
    void TearDown() override
    {
        StoreTest::TearDown();
        MProjectFile::SetProjectDataFactory({});
        CCleanUp::SetProcedure({});
    }
};

} // namespace storetest
