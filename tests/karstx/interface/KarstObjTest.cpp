/*
 * Checks the engine's COM object as a caller sees it: the status a call returns, the code it
 * leaves as last error and the error record it installs. The fixture makes a fresh object for each
 * test through the class factory. Its helpers read the last error, which leaves the record in
 * place, and take the record, which removes it; a pending record must be taken before a later
 * check can show that no new one came.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstObj.h"
#include "records/KarstResultCodes.h"
#include "platform/com/ErrorInfo.h"

using namespace karstx;
using orvo::com::ComPtr;
using orvo::com::ErrorRecord;
using orvo::com::S_OK;

namespace {

class KarstObjTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), S_OK);
    }
    void TearDown() override
    {
        // The record is not held by obj, so one left behind would still be there for the next
        // test. There may be none, so the result goes unchecked.
        ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
    }

    std::int32_t lastError()
    {
        // An odd start value exposes a call that returns S_OK without writing.
        std::int32_t v = -12345;
        EXPECT_EQ(obj->GetLastError(&v), S_OK);
        return v;
    }

    ErrorRecord takeError()
    {
        ErrorRecord r;
        EXPECT_EQ(orvo::com::getErrorInfo(r), S_OK);
        return r;
    }

    ComPtr<IKarstObj> obj;
};

// Internal code 1094 has the public form 11094, or 0x2B56, which failureStatus joins to 0x80040000
// as 0x80042B56.
constexpr HRESULT statusOf(std::int32_t code) { return static_cast<HRESULT>(failureStatus(code)); }

} // namespace

TEST_F(KarstObjTest, SuccessStoresZeroAndInstallsAnEmptyErrorRecord)
{
    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    EXPECT_NE(hinst, 0);
    EXPECT_EQ(lastError(), 0);
    // Taken before ShutdownInstance, so that the record examined is the one from CreateInstance.
    ErrorRecord e = takeError();
    EXPECT_EQ(e.guid, CLSID_KarstObj);
    EXPECT_EQ(e.source.toUtf8(), "Karstx.KarstObj.1");
    EXPECT_TRUE(e.description.empty());
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
}

// Whatever came before, the record read after a call is that call's own:
// the empty one after a success, the code's text after a failure.
TEST_F(KarstObjTest, ErrorRecordFollowsTheLastCallInAnyOrder)
{
    enum Call { Succeed, Fail, Take };
    struct Case {
        std::vector<Call> calls;
        bool failed; // of the last call
    } cases[] = {
        {{Succeed}, false},
        {{Fail, Succeed}, false},
        {{Succeed, Fail}, true},
        {{Succeed, Succeed}, false},
        {{Succeed, Take, Succeed}, false},
        {{Fail, Take, Succeed}, false},
        {{Fail, Succeed, Take, Fail}, true},
        {{Succeed, Fail, Succeed}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        for (Call call : c.calls) {
            BStr text;
            switch (call) {
            // Asks for the text of the very code that Fail reports: the text goes to the output,
            // while the record's description must stay empty.
            case Succeed: ASSERT_EQ(obj->RetrieveString(DBERR_NULL_HINSTANCE, &text), S_OK); break;
            case Fail: ASSERT_EQ(obj->ShutdownInstance(0), statusOf(DBERR_NULL_HINSTANCE)); break;
            case Take: takeError(); break;
            }
        }
        // Read before the record is taken: if GetLastError installed an empty record of its own,
        // the description check would fail after a failed call.
        EXPECT_EQ(lastError(), c.failed ? DBERR_NULL_HINSTANCE : 0);
        ErrorRecord e = takeError();
        EXPECT_EQ(e.guid, CLSID_KarstObj);
        EXPECT_EQ(e.source.toUtf8(), "Karstx.KarstObj.1");
        EXPECT_EQ(e.description.toUtf8(), c.failed ? "Null database engine instance handle" : "");
        ErrorRecord none;
        EXPECT_EQ(orvo::com::getErrorInfo(none), orvo::com::S_FALSE);
    }
}

TEST_F(KarstObjTest, FailureStatusCodeAndDescription)
{
    EXPECT_EQ(obj->ShutdownInstance(0), statusOf(DBERR_NULL_HINSTANCE));
    EXPECT_EQ(lastError(), DBERR_NULL_HINSTANCE);
    // This take empties the slot, which gives the S_FALSE at the end its meaning.
    EXPECT_EQ(takeError().description.toUtf8(), "Null database engine instance handle");

    // m_LastError and GetLastError are one value and leave the record alone.
    std::int32_t v = 0;
    EXPECT_EQ(obj->get_m_LastError(&v), S_OK);
    EXPECT_EQ(v, DBERR_NULL_HINSTANCE);
    ErrorRecord none;
    EXPECT_EQ(orvo::com::getErrorInfo(none), orvo::com::S_FALSE);
}

TEST_F(KarstObjTest, RetrieveStringMethod)
{
    BStr text;
    EXPECT_EQ(obj->RetrieveString(1094, &text), S_OK);
    EXPECT_EQ(text.toUtf8(), "Error allocating memory");

    // 11094 is the public form of 1094 and is refused, as the lookup wants the internal one.
    EXPECT_EQ(obj->RetrieveString(11094, &text), statusOf(DBERR_INVALID_ERRORID));
    EXPECT_EQ(text.toUtf8(), "Unknown"); // copied even on failure
    EXPECT_EQ(lastError(), DBERR_INVALID_ERRORID);
}

TEST_F(KarstObjTest, EngineVersion)
{
    BStr v;
    EXPECT_EQ(obj->EngineVersion(&v), S_OK);
    EXPECT_EQ(v.toUtf8(), "V4.3");
    EXPECT_EQ(obj->EngineVersion(nullptr), statusOf(DBERR_NULL_PTR_PARAM));
}

TEST_F(KarstObjTest, QueryHandleTypeReportsKindOrCode)
{
    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    KarstHandleTypes kind = HT_HADMIN;
    EXPECT_EQ(obj->QueryHandleType(hinst, &kind), S_OK);
    EXPECT_EQ(kind, HT_HDBINST);
    EXPECT_EQ(lastError(), 0);

    // On failure the output holds the error code in place of a kind, so a caller must check the
    // status before using it.
    EXPECT_EQ(obj->QueryHandleType(0x1234567, &kind), statusOf(DBERR_NULL_PTR_PARAM));
    EXPECT_EQ(static_cast<std::int32_t>(kind), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(lastError(), DBERR_NULL_PTR_PARAM);

    // A live record without a signature.
    std::uint32_t junk[4] = {0x11111111, 0, 0, 0};
    // junk lives on the stack, so its handle must be released before the test returns.
    std::int32_t h = registerHandle(junk);
    EXPECT_EQ(obj->QueryHandleType(h, &kind), statusOf(DBERR_UNRELATED_HANDLE));
    EXPECT_EQ(static_cast<std::int32_t>(kind), DBERR_UNRELATED_HANDLE);
    releaseHandle(h);
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
}

TEST_F(KarstObjTest, MethodsOutsideTheFrameKeepLastError)
{
    obj->ShutdownInstance(0); // leaves 1108
    takeError();
    std::int32_t hselect = 77;
    // The handle 12345 was not issued here, yet the call answers S_OK; the sign that no select
    // came about is hselect going from 77 to 0.
    EXPECT_EQ(obj->k_select(12345, u"*", 0, 0, u"A", 0, &hselect), S_OK);
    EXPECT_EQ(hselect, 0);
    std::int32_t code = 0;
    EXPECT_EQ(obj->MapAction(u"nonsense", &code), S_OK);
    EXPECT_EQ(obj->MapTypeString(u"nonsense", &code), S_OK);
    EXPECT_EQ(obj->FreeEnumHandle(99), S_OK);
    karstx_colinfo info;
    EXPECT_EQ(obj->GetEnumColumn(99, 0, &info), S_OK);
    EXPECT_EQ(lastError(), DBERR_NULL_HINSTANCE);
    ErrorRecord none;
    EXPECT_EQ(orvo::com::getErrorInfo(none), orvo::com::S_FALSE);
}

TEST_F(KarstObjTest, NullTextOutputsAreRefused)
{
    EXPECT_EQ(obj->QueryDbDrvClass(u"/x", nullptr), statusOf(DBERR_NULL_PTR_PARAM));
    EXPECT_EQ(obj->GetWildcards(1, nullptr, nullptr), statusOf(DBERR_NULL_PTR_PARAM));
    EXPECT_EQ(obj->RetrieveString(1094, nullptr), statusOf(DBERR_NULL_PTR_PARAM));
    // GetLastError answers with plain E_POINTER, where the calls above turn a null output into an
    // engine code.
    EXPECT_EQ(obj->GetLastError(nullptr), orvo::com::E_POINTER);
}

TEST_F(KarstObjTest, SelectColumnChecks)
{
    Variant v = Variant::i4(5);
    ByteArray blob{1, 2};
    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    // The second and third rows pass an instance handle together with a null pointer and expect
    // the pointer's code, not DBERR_INVALID_HSELECT: pointers are checked before the handle's
    // kind.
    struct {
        std::int32_t hselect;
        const char16_t *name;
        bool output;
        std::int32_t code;
    } cases[] = {
        {0, u"c", true, DBERR_NULL_HSELECT},
        {hinst, nullptr, true, DBERR_NULL_PTR_PARAM},
        {hinst, u"c", false, DBERR_NULL_PTR_PARAM},
        {hinst, u"c", true, DBERR_INVALID_HSELECT}, // an instance is not a select
        {0x7654321, u"c", true, DBERR_INVALID_HSELECT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(obj->GetSelectColumn(c.hselect, 0, c.name, c.output ? &v : nullptr), statusOf(c.code));
        EXPECT_EQ(obj->GetSelectBLOB(c.hselect, 0, c.name, c.output ? &blob : nullptr), statusOf(c.code));
    }
    // The refused calls leave the caller's outputs as they were.
    EXPECT_EQ(v.vt(), orvo::com::VT_I4);
    EXPECT_EQ(blob.size(), 2u);
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
}

TEST_F(KarstObjTest, QueryInterfaceAndErrorInfoSupport)
{
    ComPtr<orvo::com::ISupportErrorInfo> sei;
    ASSERT_EQ(obj->QueryInterface(orvo::com::IID_ISupportErrorInfo, sei.out()), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IKarstObj), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(orvo::com::IID_IUnknown), orvo::com::S_FALSE);

    ComPtr<orvo::com::IUnknown> unk;
    ASSERT_EQ(sei->QueryInterface(orvo::com::IID_IUnknown, unk.out()), S_OK);
    void *p = nullptr;
    EXPECT_EQ(unk->QueryInterface(orvo::com::IID_IClassFactory, &p), orvo::com::E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    // Starts non-null so that the check below shows the factory cleared it. Under aggregation only
    // IUnknown may be asked for, because the outer has to hold the inner object's own IUnknown.
    void *agg = reinterpret_cast<void *>(1);
    EXPECT_EQ(karstObjFactory()->CreateInstance(unk.get(), IID_IKarstObj, &agg), orvo::com::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(agg, nullptr);
}

namespace {

// An outer object that aggregates the engine object and adds nothing.
class Outer final : public orvo::com::IUnknown {
public:
    // Answering IUnknown here gives the pair one identity. Other interfaces come from the inner
    // object, whose AddRef on them calls back into this class.
    HRESULT QueryInterface(const orvo::com::IID &iid, void **out) override
    {
        if (iid == orvo::com::IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        ++delegated;
        return inner->QueryInterface(iid, out);
    }
    orvo::com::ULONG AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the test keeps the outer on its stack.
    orvo::com::ULONG Release() override { return --refs; }

    // The inner object's own IUnknown, counted apart from refs; the test releases it by hand.
    orvo::com::IUnknown *inner = nullptr;
    int refs = 1;
    int delegated = 0;
};

} // namespace

TEST(KarstObjAggregation, IdentityAndLifetimeBelongToTheOuter)
{
    Outer outer;
    ASSERT_EQ(karstObjFactory()->CreateInstance(&outer, orvo::com::IID_IUnknown, reinterpret_cast<void **>(&outer.inner)),
              S_OK);
    IKarstObj *obj = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IKarstObj, reinterpret_cast<void **>(&obj)), S_OK);
    EXPECT_EQ(outer.refs, 2); // the engine object's AddRef went to the outer
    // Asking the engine object for IUnknown gives the outer's identity.
    void *unk = nullptr;
    // Goes from obj to the outer's QueryInterface, which raises refs from 2 to 3; the
    // outer.Release below brings it back to 2.
    ASSERT_EQ(obj->QueryInterface(orvo::com::IID_IUnknown, &unk), S_OK);
    EXPECT_EQ(unk, &outer);
    outer.Release();
    std::int32_t hinst = 0;
    EXPECT_EQ(obj->CreateInstance(&hinst), S_OK);
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
    // Lands in the outer's Release and takes refs from 2 to 1; inner still keeps the engine object
    // alive.
    obj->Release();
    EXPECT_EQ(outer.refs, 1);
    outer.inner->Release(); // frees the engine object
    // Without the fixture there is no TearDown, so the test drops the last record itself.
    orvo::com::ErrorRecord drop;
    orvo::com::getErrorInfo(drop);
}

TEST_F(KarstObjTest, MapColumnTypeStoresItsAnswerWithoutFailing)
{
    // Filled beforehand to show that the call clears it. For type 0 the status is still S_OK and
    // no record comes; the empty name and a last error of -1 tell the caller, until a known type
    // sets it back to 0.
    BStr name(u"old");
    EXPECT_EQ(obj->MapColumnType(0, &name), S_OK);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(lastError(), -1);
    EXPECT_EQ(obj->MapColumnType(CT_INTEGER, &name), S_OK);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(lastError(), 0);
    ErrorRecord none;
    EXPECT_EQ(orvo::com::getErrorInfo(none), orvo::com::S_FALSE);
}
