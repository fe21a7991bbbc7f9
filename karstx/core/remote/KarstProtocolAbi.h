#pragma once
// What the engine asks of a protocol library: forty procedures found by
// name, and the signature of each one it calls. Every buffer the engine
// hands over comes with its size in units (texts) or bytes (replies).
// A protocol library includes this header alone.
#include <cstdint>

namespace karstx::protocol {

constexpr int kProcedureCount = 40;

// Export name of procedure n (1 to 40).
inline const char *ProcedureName(int n)
{
    static const char *const names[kProcedureCount + 1] = {
        nullptr,
        "ProtocolReserved01", "ProtocolInitialize", "ProtocolConnect", "ProtocolReserved04",
        "ProtocolSetLocalFolder", "ProtocolGetLocalFolder", "ProtocolMessageText", "ProtocolReserved08",
        "ProtocolReserved09", "ProtocolSendFile", "ProtocolReceiveFile", "ProtocolReserved12",
        "ProtocolReserved13", "ProtocolReserved14", "ProtocolReserved15", "ProtocolReserved16",
        "ProtocolReserved17", "ProtocolReserved18", "ProtocolReserved19", "ProtocolReserved20",
        "ProtocolReserved21", "ProtocolReserved22", "ProtocolReserved23", "ProtocolReserved24",
        "ProtocolAcquire", "ProtocolSend", "ProtocolReceive", "ProtocolRelease",
        "ProtocolReserved29", "ProtocolClose", "ProtocolTerminate", "ProtocolReserved32",
        "ProtocolReserved33", "ProtocolReserved34", "ProtocolFreeReply", "ProtocolReserved36",
        "ProtocolReserved37", "ProtocolReserved38", "ProtocolReserved39", "ProtocolReserved40",
    };
    return n >= 1 && n <= kProcedureCount ? names[n] : nullptr;
}

enum Procedure : int {
    kInitialize = 2, kConnect = 3, kSetLocalFolder = 5, kGetLocalFolder = 6, kMessageText = 7,
    kSendFile = 10, kReceiveFile = 11, kAcquire = 25, kSend = 26, kReceive = 27, kRelease = 28,
    kClose = 30, kTerminate = 31, kFreeReply = 35,
};

extern "C" {
using InitializeProc = std::int32_t (*)(const char16_t *initText, void **context);
using ConnectProc = std::int32_t (*)(void *context, const char16_t *address, const char16_t *logPath,
                                     std::uintptr_t *connection);
using SetLocalFolderProc = std::int32_t (*)(std::uintptr_t connection, const char16_t *folder);
using GetLocalFolderProc = std::int32_t (*)(std::uintptr_t connection, char16_t *folder, std::uint32_t capacity);
using MessageTextProc = std::int32_t (*)(std::int32_t code, char16_t *buffer, std::int32_t capacity);
using SendFileProc = std::int32_t (*)(std::uintptr_t connection, const char16_t *localPath);
using ReceiveFileProc = std::int32_t (*)(std::uintptr_t connection, char16_t *localPath, std::uint32_t capacity);
using AcquireProc = std::int32_t (*)(std::uintptr_t connection);
using SendProc = std::int32_t (*)(std::uintptr_t connection, const void *bytes, std::uint32_t count, std::int32_t zero);
// The reply and its byte count; it stays valid until handed to the free procedure.
using ReceiveProc = std::int32_t (*)(std::uintptr_t connection, const void **reply, std::uint32_t *replyBytes,
                                     std::int32_t timeoutSeconds, std::uintptr_t *unused);
using ReleaseProc = std::int32_t (*)(std::uintptr_t connection);
using CloseProc = std::int32_t (*)(std::uintptr_t connection);
using TerminateProc = void (*)(void *context);
using FreeReplyProc = std::int32_t (*)(const void *reply);
}

} // namespace karstx::protocol
