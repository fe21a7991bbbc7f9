// The structure queries as a COM caller sees them: records of BSTR texts,
// enumeration handles read by offset.
#include "DbFixture.h"
#include "karstx/core/interface/KarstObj.h"
#include "platform/com/ErrorInfo.h"

using namespace karstx;
using namespace dbfixture;
using orvo::com::ComPtr;
using orvo::com::S_OK;

namespace {

// Fixture that works on two levels: the tests call the COM object, while the database and table
// are set up through ops. Handles are interchangeable between the two, so hdb and ht can be passed
// to obj.
class StructureInterface : public DbTest {
protected:
    ComPtr<IKarstObj> obj;
    std::int32_t hdb = 0, ht = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), S_OK);
        ASSERT_EQ(open(makeProject(), kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"F1 counter, F2 char(8)", 0, &ht), 0);
    }
    void TearDown() override
    {
        ops::CloseDb(hdb);
        // Failed calls can leave a COM error record behind. Fetching it takes it out, so it does
        // not carry over into the next test.
        orvo::com::ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
        DbTest::TearDown();
    }
    // Turns an engine error code into the HRESULT with which the interface reports it.
    static HRESULT statusOf(std::int32_t code) { return static_cast<HRESULT>(failureStatus(code)); }
};

// The records are filled with old values first, because only then does a cleared field prove that
// the failing call wrote to it.
TEST_F(StructureInterface, FailedQueryLeavesEmptyTextsAndZeroNumbers)
{
    karstx_colinfo ci;
    ci.szColName = BStr(u"old");
    ci._szColName = BStr(u"old");
    ci.type = ci.width = ci.hTable = 7;
    EXPECT_EQ(obj->QueryColumnInfo(ht, u"nope", &ci), statusOf(DBERR_INVALID_COLUMN));
    // The text is an allocated empty string and not a null one, and the following check confirms
    // that it has no characters.
    EXPECT_FALSE(ci.szColName.isNull());
    EXPECT_TRUE(ci.szColName.empty());
    EXPECT_TRUE(ci._szColName.empty());
    EXPECT_EQ(ci.type, 0);
    EXPECT_EQ(ci.width, 0);
    EXPECT_EQ(ci.hTable, 0);
    ASSERT_EQ(obj->QueryColumnInfo(ht, u"F2", &ci), S_OK);
    EXPECT_EQ(ci.szColName.str(), u"F2");
    EXPECT_EQ(ci.width, 8);

    karstx_tblinfo ti;
    ti.szTblName = BStr(u"old");
    ti.nColumns = 9;
    EXPECT_EQ(obj->QueryTableInfo(hdb, &ti), statusOf(DBERR_INVALID_HTABLE));
    EXPECT_TRUE(ti.szTblName.empty());
    EXPECT_EQ(ti.nColumns, 0);

    karstx_dbinfo di;
    di.szDrvClass = BStr(u"old");
    EXPECT_EQ(obj->QueryDbInfo(ht, &di), statusOf(DBERR_INVALID_HDB));
    EXPECT_TRUE(di.szDrvClass.empty());
    ASSERT_EQ(obj->QueryDbInfo(hdb, &di), S_OK);
    EXPECT_EQ(di.szDrvClass.str(), u"karst2");
}

// The select is made through ops and read back through the COM object.
TEST_F(StructureInterface, SelectColumnsThroughAnEnumerationHandle)
{
    std::int32_t hs = 0;
    ASSERT_EQ(ops::SelectRows(ht, u"F2", 0, 0, 0, -1, &hs, 0), 0);
    std::int32_t count = 0, henum = 0;
    ASSERT_EQ(obj->EnumSelectColumns(hs, &count, &henum), S_OK);
    ASSERT_EQ(count, 1);
    karstx_colinfo ci;
    ASSERT_EQ(obj->GetEnumColumn(henum, 0, &ci), S_OK);
    EXPECT_EQ(ci.szColName.str(), u"F2");
    // The handle is that of the table owning the column, not that of the select.
    EXPECT_EQ(ci.hTable, ht);
    EXPECT_EQ(ci.aggregate_functions, 19);
    // Out of range or of another kind: nothing is copied, still S_OK.
    karstx_colinfo untouched;
    // Since the call returns S_OK even when it finds nothing, the unchanged text is the only sign.
    // A caller has to compare its offset with the count beforehand.
    untouched.szColName = BStr(u"keep");
    EXPECT_EQ(obj->GetEnumColumn(henum, 1, &untouched), S_OK);
    karstx_ndxinfo ii;
    ii.szNdxName = BStr(u"keep");
    EXPECT_EQ(obj->GetEnumIndex(henum, 0, &ii), S_OK);
    EXPECT_EQ(untouched.szColName.str(), u"keep");
    EXPECT_EQ(ii.szNdxName.str(), u"keep");
    EXPECT_EQ(obj->FreeEnumHandle(henum), S_OK);
    EXPECT_EQ(obj->FreeEnumHandle(henum), S_OK); // already gone: ignored

    // Starts from a nonzero value to show that failure resets the handle.
    henum = 5;
    EXPECT_EQ(obj->EnumSelectColumns(ht, &count, &henum), statusOf(DBERR_INVALID_HSELECT));
    EXPECT_EQ(henum, 0);
    EXPECT_EQ(ops::FreeSelect(hs), 0);
}

} // namespace
