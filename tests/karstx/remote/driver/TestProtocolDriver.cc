// A protocol library for the tests: it carries requests to a server object
// of the test program instead of a network. It exports the forty
// procedures the engine binds by name.
#include <chrono>
#include <cstring>
#include <thread>

#include "driver/TestProtocolHooks.h"

// C linkage keeps each name unmangled, so a lookup by plain name finds it, and default visibility
// keeps it exported even if the library is built with hidden symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Borrowed, not owned: the installing program must keep the object alive while requests can still
// arrive. It is null until TestProtocolInstall runs.
TestServerPort *gServer = nullptr;
std::u16string gFolder = u"/tmp";
// ProtocolSend fills this together with gDelayMs, and the next ProtocolReceive reads both. There
// is one slot and no lock, so a second send replaces a reply not yet received.
std::vector<std::uint8_t> gReply;
int gDelayMs = 0;
int gContext = 1;
constexpr std::int32_t kTimedOut = 0x000103FC; // 1020 in the low 16 bits
constexpr std::int32_t kInitFailure = 0x00010412;

// The capacity counts characters including the terminator: with capacity 4, "abcd" is cut to "abc"
// plus the zero.
void copyOut(char16_t *dst, std::uint32_t capacity, const std::u16string &s)
{
    // Without this test capacity - 1 would wrap around to the largest unsigned value and the copy
    // would run unbounded.
    if (!capacity)
        return;
    std::size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
    std::memcpy(dst, s.data(), n * sizeof(char16_t));
    dst[n] = 0;
}
} // namespace

EXPORT void TestProtocolInstall(TestServerPort *server) { gServer = server; }

EXPORT std::int32_t ProtocolInitialize(const char16_t *initText, void **context)
{
    // This text lets a test provoke an initialization failure. The low 16 bits of the code,
    // 0x0412, are the 1042 that the AddProtocol test expects.
    if (std::u16string(initText) == u"fail")
        return kInitFailure;
    *context = &gContext;
    return 0;
}

EXPORT std::int32_t ProtocolConnect(void *, const char16_t *address, const char16_t *logPath, std::uintptr_t *connection)
{
    if (!gServer)
        return 0x000103FD;
    gServer->lastConnectAddress = address;
    gServer->lastConnectLog = logPath;
    *connection = 0x51;
    return 0;
}

EXPORT std::int32_t ProtocolSetLocalFolder(std::uintptr_t, const char16_t *folder)
{
    // The folder is global, not kept per connection, so it outlives a close and applies to later
    // connections as well.
    gFolder = folder;
    return 0;
}

EXPORT std::int32_t ProtocolGetLocalFolder(std::uintptr_t, char16_t *folder, std::uint32_t capacity)
{
    copyOut(folder, capacity, gFolder);
    return 0;
}

EXPORT std::int32_t ProtocolMessageText(std::int32_t, char16_t *buffer, std::int32_t capacity)
{
    copyOut(buffer, static_cast<std::uint32_t>(capacity), u"test protocol");
    return 0;
}

EXPORT std::int32_t ProtocolSendFile(std::uintptr_t connection, const char16_t *localPath)
{
    return connection && gServer ? gServer->acceptFile(localPath) : 0x000103FD;
}

EXPORT std::int32_t ProtocolReceiveFile(std::uintptr_t connection, char16_t *localPath, std::uint32_t capacity)
{
    if (!connection || !gServer)
        return 0x000103FD;
    std::u16string path;
    // A nonzero result goes straight back, and the caller's path buffer stays unwritten.
    if (std::int32_t rc = gServer->deliverFile(gFolder, path))
        return rc;
    copyOut(localPath, capacity, path);
    return 0;
}

EXPORT std::int32_t ProtocolAcquire(std::uintptr_t)
{
    if (gServer)
        ++gServer->acquires;
    return 0;
}

EXPORT std::int32_t ProtocolSend(std::uintptr_t connection, const void *bytes, std::uint32_t count, std::int32_t)
{
    if (!connection || !gServer)
        return 0x000103FD;
    // Cleared first because answer() takes the delay by reference and may leave it alone; a delay
    // from an earlier request must not carry over.
    gDelayMs = 0;
    gReply = gServer->answer(static_cast<const std::uint8_t *>(bytes), count, gDelayMs);
    return 0;
}

EXPORT std::int32_t ProtocolReceive(std::uintptr_t connection, const void **reply, std::uint32_t *replyBytes,
                                    std::int32_t timeoutSeconds, std::uintptr_t *)
{
    if (!connection || !gServer)
        return 0x000103FD;
    // Recorded before the delay test, so the timeout is visible to the tests even when the call
    // times out.
    gServer->lastTimeout = timeoutSeconds;
    // A delay of 5000 ms against a timeout of 1 s sleeps one second and fails. Against 120 s the
    // reply is returned at once, without waiting out the delay.
    if (gDelayMs > timeoutSeconds * 1000) {
        std::this_thread::sleep_for(std::chrono::seconds(timeoutSeconds));
        return kTimedOut;
    }
    // Each receive hands out a new array that the caller returns through ProtocolFreeReply. An
    // empty reply still gets a one-byte block, with a count of 0.
    auto *copy = new std::uint8_t[gReply.size() ? gReply.size() : 1];
    if (!gReply.empty())
        std::memcpy(copy, gReply.data(), gReply.size());
    *reply = copy;
    *replyBytes = static_cast<std::uint32_t>(gReply.size());
    return 0;
}

EXPORT std::int32_t ProtocolRelease(std::uintptr_t)
{
    if (gServer)
        ++gServer->releases;
    return 0;
}

EXPORT std::int32_t ProtocolClose(std::uintptr_t)
{
    if (gServer)
        ++gServer->closes;
    return 0;
}

EXPORT void ProtocolTerminate(void *) {}

EXPORT std::int32_t ProtocolFreeReply(const void *reply)
{
    if (gServer)
        ++gServer->frees;
    delete[] static_cast<const std::uint8_t *>(reply);
    return 0;
}

// The number is pasted as text, so the leading zero stays in names such as ProtocolReserved01.
// These 26 stubs and the 14 procedures above make up the forty.
#define RESERVED(n) EXPORT std::int32_t ProtocolReserved##n() { return 0; }
RESERVED(01) RESERVED(04) RESERVED(08) RESERVED(09) RESERVED(12) RESERVED(13) RESERVED(14) RESERVED(15)
RESERVED(16) RESERVED(17) RESERVED(18) RESERVED(19) RESERVED(20) RESERVED(21) RESERVED(22) RESERVED(23)
RESERVED(24) RESERVED(29) RESERVED(32) RESERVED(33) RESERVED(34) RESERVED(36) RESERVED(37) RESERVED(38)
RESERVED(39) RESERVED(40)
