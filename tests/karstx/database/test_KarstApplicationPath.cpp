// The application's own sequence through the interface object.
#include <filesystem>
#include <fstream>

#include "DbFixture.h"
#include "karstx/core/interface/KarstObj.h"
#include "platform/com/ErrorInfo.h"

using namespace karstx;
using namespace dbfixture;
using orvo::com::ComPtr;
using orvo::com::S_OK;

namespace {

// Runs create, open, fill, pack, close and reopen in one test, because each step works on what the
// one before left in the file. Setup steps use ASSERT, as a bad handle would make the later calls
// meaningless.
TEST(ApplicationPath, ProjectFileLifecycleThroughTheInterface)
{
    TempDir dir;
    ComPtr<IKarstObj> obj;
    ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), S_OK);
    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    std::string file = dir.file("Home.pjd");
    std::ofstream(file).close();
    std::u16string p = u16(file);
    ASSERT_EQ(obj->CreateDb(hinst, p.c_str(), u"2", u"karst2", kAppCreate), S_OK);
    std::int32_t hdb = 0;
    ASSERT_EQ(obj->OpenDb(hinst, p.c_str(), kAppOpen, u"TovrinOrvo", u16(dir.path().string()).c_str(), u"", 0, &hdb), S_OK);
    ASSERT_NE(hdb, 0);
    std::vector<std::int32_t> tables;
    for (int i = 1; i <= 20; ++i) {
        std::u16string name = u"T" + u16(std::to_string(i));
        std::int32_t ht = 0;
        // Odd tables get a counter column and even ones do not. Only the counter brings an index,
        // so 20 tables end up with the 10 indices expected below.
        const char16_t *spec = i % 2 ? u"F1 counter, F19 dword,F88 dword, F21 smallint" : u"F19 dword,F88 dword, F21 smallint";
        ASSERT_EQ(obj->CreateTable(hdb, name.c_str(), spec, 0, &ht), S_OK) << i;
        tables.push_back(ht);
    }
    karstx_dbinfo info;
    ASSERT_EQ(obj->QueryDbInfo(hdb, &info), S_OK);
    EXPECT_EQ(info.szDrvClass.toUtf8(), "karst2");
    EXPECT_EQ(info.nTables, 20);
    EXPECT_EQ(info.nIndices, 10);
    for (std::int32_t ht : tables)
        EXPECT_EQ(obj->PackTable(ht, 0), S_OK);
    EXPECT_EQ(obj->CloseDb(hdb), S_OK);
    EXPECT_FALSE(std::filesystem::exists(dir.file("eome.daf")));

    // Opening again reads the tables back from the file, so the count and order checked next come
    // from what was stored.
    ASSERT_EQ(obj->OpenDb(hinst, p.c_str(), kAppOpen, u"TovrinOrvo", u"", u"", 0, &hdb), S_OK);
    std::int32_t count = 0, henum = 0;
    ASSERT_EQ(obj->EnumDbTables(hdb, &count, &henum), S_OK);
    EXPECT_EQ(count, 20);
    karstx_tblinfo t;
    EXPECT_EQ(obj->GetEnumTable(henum, 0, &t), S_OK);
    EXPECT_EQ(t.szTblName.toUtf8(), "T20"); // the order of the file is kept
    EXPECT_EQ(obj->FreeEnumHandle(henum), S_OK);
    EXPECT_EQ(obj->CloseDb(hdb), S_OK);
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
    // Fetches any pending error record into a throwaway; in COM a fetch also clears it, so nothing
    // is left over for a later test.
    orvo::com::ErrorRecord drop;
    orvo::com::getErrorInfo(drop);
}

} // namespace
