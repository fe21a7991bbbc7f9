// A client of the engine library: it links only the COM layer, finds the
// engine through the registration and uses it as the application does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TempDir.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"

using namespace orvo::com;
using karstx::IKarstObj;

namespace {

const std::filesystem::path kEngine = std::filesystem::path(ORVO_BIN_DIR) / "libkarstx.so";

// Each test gets a new fixture object, so each one has its own registry file in its own folder,
// and a registration made by one test cannot be found by the other.
class KarstClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("ORVO_COM_REGISTRY", (dir.path() / "com-registry").c_str(), 1);
        // A fatal failure here makes gtest skip the test body, so a missing engine is reported
        // once with its path; TearDown still runs.
        ASSERT_TRUE(std::filesystem::exists(kEngine)) << kEngine;
    }
    void TearDown() override
    {
        // The record is fetched only to be discarded, and the status is ignored because a test may
        // have left none.
        ErrorRecord drop;
        getErrorInfo(drop);
        ::unsetenv("ORVO_COM_REGISTRY");
    }

    std::int32_t lastError(IKarstObj *obj)
    {
        // Starts at -1 so that a call that succeeds without writing its result is not mistaken for
        // the 0 that stands for no error.
        std::int32_t v = -1;
        EXPECT_EQ(obj->GetLastError(&v), S_OK);
        return v;
    }

    // Built before SetUp and destroyed after TearDown, so the folder exists for as long as the
    // environment variable points into it.
    TempDir dir;
};

} // namespace

TEST_F(KarstClient, RegistersCreatesByProgIdCallsAndReleases)
{
    ASSERT_EQ(registerServer(kEngine), S_OK);
    Registry reg;
    std::string cls = "CLSID\\" + guidToString(karstx::CLSID_KarstObj);
    EXPECT_EQ(reg.value(cls + "\\InprocServer32").value_or(""), std::filesystem::absolute(kEngine).string());
    EXPECT_EQ(reg.value(cls + "\\InprocServer32", "ThreadingModel").value_or(""), "Free");
    EXPECT_EQ(reg.value("Karstx.KarstObj\\CurVer").value_or(""), "Karstx.KarstObj.1");
    EXPECT_EQ(reg.value(cls + "\\ProgID").value_or(""), "Karstx.KarstObj.1");

    CLSID clsid{};
    ASSERT_EQ(clsidFromProgId(u"Karstx.KarstObj", clsid), S_OK);
    EXPECT_EQ(clsid, karstx::CLSID_KarstObj);

    ComPtr<IKarstObj> obj;
    ASSERT_EQ(createInstance(clsid, nullptr, karstx::IID_IKarstObj, obj.out()), S_OK);
    ASSERT_TRUE(obj);

    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    EXPECT_NE(hinst, 0);
    EXPECT_EQ(lastError(obj.get()), 0);

    BStr version;
    EXPECT_EQ(obj->EngineVersion(&version), S_OK);
    EXPECT_EQ(version.toUtf8(), "V4.3");

    // A failure reaches this program's thread as status, last error and record.
    EXPECT_EQ(obj->ShutdownInstance(0), static_cast<HRESULT>(0x80040000u | 11108u));
    // The status carries the engine's code plus 10000 in its low bits: 1108 becomes 11108, or
    // 0x2B64, which gives 0x80042B64. GetLastError reports the bare 1108.
    EXPECT_EQ(lastError(obj.get()), 1108);
    ErrorRecord err;
    ASSERT_EQ(getErrorInfo(err), S_OK);
    EXPECT_EQ(err.description.toUtf8(), "Null database engine instance handle");
    EXPECT_EQ(err.source.toUtf8(), "Karstx.KarstObj.1");
    EXPECT_EQ(err.guid, karstx::CLSID_KarstObj);

    BStr text;
    EXPECT_EQ(obj->RetrieveString(1094, &text), S_OK);
    EXPECT_EQ(text.toUtf8(), "Error allocating memory");

    karstx::KarstHandleTypes kind{};
    EXPECT_EQ(obj->QueryHandleType(hinst, &kind), S_OK);
    EXPECT_EQ(kind, karstx::HT_HDBINST);
    // Shutting the instance down ends the life of its handle, so the same query that succeeded
    // above now fails, with 1083 coded as 11083.
    EXPECT_EQ(obj->ShutdownInstance(hinst), S_OK);
    EXPECT_EQ(obj->QueryHandleType(hinst, &kind), static_cast<HRESULT>(0x80040000u | 11083u));

    obj.reset();
    // The failed query above may have left a record on this thread, so it is fetched before the
    // library is asked to unload.
    getErrorInfo(err);
    freeUnusedLibraries(); // nothing of the engine is alive: it may unload
    ASSERT_EQ(unregisterServer(kEngine), S_OK);
    // A new Registry is opened so that the check does not rest on what reg read earlier. The
    // missing optional shows that the key's value is gone, not merely empty.
    EXPECT_FALSE(Registry().value(cls + "\\InprocServer32"));
    freeUnusedLibraries();
}

TEST_F(KarstClient, FoundBesideTheProgramWithoutRegistration)
{
    // The test program lies in the folder of the engine library.
    if (programFolder() != std::filesystem::path(ORVO_BIN_DIR))
        GTEST_SKIP() << "program not beside the engine";
    ComPtr<IKarstObj> obj;
    CLSID clsid{};
    // Nothing was registered in this test's registry, so both the lookup of the name and the
    // creation below must find the engine through the program's folder.
    ASSERT_EQ(clsidFromProgId(u"Karstx.KarstObj.1", clsid), S_OK);
    ASSERT_EQ(createInstance(clsid, nullptr, karstx::IID_IKarstObj, obj.out()), S_OK);
    ComPtr<ISupportErrorInfo> sei;
    ASSERT_EQ(obj->QueryInterface(IID_ISupportErrorInfo, sei.out()), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(karstx::IID_IKarstObj), S_OK);

    // Several objects share the engine: an instance made through one is
    // shut down through another.
    ComPtr<IKarstObj> second;
    ASSERT_EQ(createInstance(clsid, nullptr, karstx::IID_IKarstObj, second.out()), S_OK);
    std::int32_t hinst = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), S_OK);
    EXPECT_EQ(second->ShutdownInstance(hinst), S_OK);
    std::int32_t e = -1;
    // The status is not checked here; the -1 set beforehand would show a call that wrote nothing.
    second->GetLastError(&e);
    EXPECT_EQ(e, 0);
}
