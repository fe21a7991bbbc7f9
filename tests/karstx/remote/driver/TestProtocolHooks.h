#pragma once
// The test protocol library hands every request to a server object of the
// test program, installed with TestProtocolInstall (found by name).
#include <cstdint>
#include <string>
#include <vector>

struct TestServerPort {
    virtual ~TestServerPort() = default;
    // Answers one request; delayMs is how long the reply takes to arrive.
    virtual std::vector<std::uint8_t> answer(const std::uint8_t *request, std::uint32_t count, int &delayMs) = 0;
    // A file the client uploads.
    virtual std::int32_t acceptFile(const std::u16string &localPath) = 0;
    // The file of the last download request, written into folder: its path.
    virtual std::int32_t deliverFile(const std::u16string &folder, std::u16string &localPath) = 0;
    // What the library was called with.
    std::int32_t lastTimeout = -1;
    std::u16string lastConnectAddress, lastConnectLog;
    int closes = 0, acquires = 0, releases = 0, frees = 0;
};

extern "C" void TestProtocolInstall(TestServerPort *server);
