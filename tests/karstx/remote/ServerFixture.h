#pragma once
// The common ground of the client/server tests: the test protocol library
// carrying requests to a TestServer, an engine instance that has added it
// as "TestNet", and a scratch folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "TestServer.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"

namespace karstx::testing {

inline const std::string kProtocolLibrary = std::string(ORVO_BIN_DIR) + "/libkarstx_testprotocol.so";
inline constexpr const char16_t *kServerPath = u"user.secret[TestNet::host1;fast]/srv/db/REMOTE";

inline std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        install(&server);
        // the folder lies in a private one, so that tests can tell what
        // lands beside it
        char tmpl[] = "/tmp/karstx-cs-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        folder = root + "/db";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_EQ(CreateInstance(&hinst), DBSUCCESS);
        ASSERT_EQ(ops::AddProtocol(hinst, u"TestNet", u"libkarstx_testprotocol.so", u"init"), DBSUCCESS);
    }
    void TearDown() override
    {
        ShutdownInstance(hinst);
        install(nullptr);
        std::filesystem::remove_all(root);
    }
    static void install(TestServerPort *server)
    {
        static void *module = ::dlopen(kProtocolLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        auto fn = reinterpret_cast<void (*)(TestServerPort *)>(::dlsym(module, "TestProtocolInstall"));
        ASSERT_NE(fn, nullptr);
        fn(server);
    }

    TestServer server;
    std::string root, folder;
    std::int32_t hinst = 0, hdb = 0;
};

// Words of a request's fields (after the signature).
inline std::uint32_t wordAt(const std::vector<std::uint8_t> &b, std::size_t index)
{
    std::uint32_t w = 0;
    if (b.size() >= 4 * index + 4)
        std::memcpy(&w, b.data() + 4 * index, 4);
    return w;
}

// The fixture with the server's database "ITEMS" at hand.
class ClientServer : public ServerFixture {
protected:
    std::int32_t open() { return ops::OpenDb(hinst, kServerPath, 1, u"app", u"", u"", nullptr, &hdb); }
    DatabaseHandle *record()
    {
        EngineInstance *inst = nullptr;
        checkInstance(hinst, inst);
        for (std::int32_t h : inst->databases)
            if (h == hdb)
                return static_cast<DatabaseHandle *>(handleRecord(h));
        return nullptr;
    }
    std::int32_t table()
    {
        std::int32_t ht = 0;
        EXPECT_EQ(ops::GetTableHandle(hdb, u"ITEMS", &ht), DBSUCCESS);
        return ht;
    }
};

} // namespace karstx::testing
