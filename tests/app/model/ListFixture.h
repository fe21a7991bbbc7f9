#pragma once
// A test of the object model against a real project file: a fresh project
// created through the store, the project data made of the model's own lists
// (so the writers take their new IDs from them), and the store fixture's row
// helpers.
#include <memory>

#include "../store/StoreFixture.h"
#include "app/model/CCmdInfoList.h"
#include "app/model/CCommandList.h"
#include "app/model/CIconList.h"
#include "app/model/CSourceList.h"
#include "app/model/CSystemDataList.h"
#include "app/store/DefaultProjectData.h"

namespace listtest {

using namespace storetest;

// The project root as far as these lists go.
class ListProject : public IProjectData {
public:
    orvo::model::CIconList &IconList() override { return icons; }
    CProjectIdList &CmdHeaderList() override { return headers; }
    CProjectIdList &GTLList() override { return gtls; }
    CProjectIdList &MacroList() override { return macros; }
    CProjectIdList &PageList() override { return pages; }
    CProjectIdList &PirroList() override { return pirros; }
    CProjectIdList &KeypadList() override { return keypads; }
    orvo::model::CCommandList &CommandList() override { return commands; }
    orvo::model::CCmdInfoList &CommandInfoList() override { return infos; }

    orvo::model::CCommandList commands;
    orvo::model::CCmdInfoList infos;
    orvo::model::CSystemDataList systemData;
    orvo::model::CIconList icons;
    orvo::model::CSourceList sources;
    CProjectIdList headers, gtls, macros, pages, pirros, keypads;
};

class ListFileTest : public StoreTest {
protected:
    void SetUp() override
    {
        MProjectFile::SetProjectDataFactory([] { return std::make_unique<ListProject>(); });
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(MDBase::CreateProject(path("m.pjd"), 96), 0);
        ASSERT_NE(dynamic_cast<ListProject *>(MProjectFile::ProjectDataObj()), nullptr);
    }

    void TearDown() override
    {
        StoreTest::TearDown();
        MProjectFile::SetProjectDataFactory({});
    }

    ListProject &project() { return *dynamic_cast<ListProject *>(MProjectFile::ProjectDataObj()); }

    // Closes the project file and opens it again, as a new session would.
    void reopen()
    {
        MDBase::CloseDB();
        ASSERT_EQ(MDBase::OpenProject(path("m.pjd")), 0);
    }

    // Appends one row of numbers and byte values to table n.
    void insertRow(std::int32_t n, std::initializer_list<std::pair<const char *, std::int32_t>> numbers,
                   std::initializer_list<std::pair<const char *, ByteArray>> bytes = {},
                   std::initializer_list<std::pair<const char *, const char16_t *>> texts = {})
    {
        std::int32_t hds = 0;
        ASSERT_EQ(k().CreateDS(table(n), &hds), 0);
        for (const auto &[column, value] : numbers) {
            Variant v = Variant::i4(value);
            ASSERT_EQ(k().SetDSColumn(hds, bstr(QLatin1String(column)).c_str(), &v), 0) << column;
        }
        for (const auto &[column, value] : bytes) {
            Variant v = Variant::bytes(value);
            ASSERT_EQ(k().SetDSColumn(hds, bstr(QLatin1String(column)).c_str(), &v), 0) << column;
        }
        for (const auto &[column, value] : texts) {
            Variant v = Variant::text(karstx::BStr(value));
            ASSERT_EQ(k().SetDSColumn(hds, bstr(QLatin1String(column)).c_str(), &v), 0) << column;
        }
        EXPECT_EQ(k().InsertRow(hds), 0);
        k().FreeDS(hds);
    }
};

} // namespace listtest
