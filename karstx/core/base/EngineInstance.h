#pragma once
// Engine instances: the root of databases, protocol drivers and table
// drivers, and the process-wide registry of live instances.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "karstx/core/base/DriverSlot.h"

namespace karstx {

constexpr int kProtocolSlotCount = 6;
constexpr int kInstanceRegistrySize = 256;
constexpr int kInstanceLockTimeoutMs = 60000;

// A communications protocol added to an instance. In use when its context
// is set; the message lookup asks a slot whose library is loaded.
struct ProtocolSlot {
    char16_t name[40] = {};
    char16_t libraryPath[256] = {};
    char16_t initText[40] = {};
    void *library = nullptr;
    void *context = nullptr;
    // Message text of a protocol code: (code's low 16 bits, buffer, capacity).
    std::int32_t (*messageProc)(std::int32_t code, char16_t *buffer, std::int32_t capacity) = nullptr;
    void (*terminateProc)(void *context) = nullptr;
    // The library's procedures 1 to 40 by number ([0] unused).
    std::array<void *, 41> procedures{};
};

struct EngineInstance {
    std::uint32_t signature = 0;
    std::recursive_timed_mutex semaphore;
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    std::vector<std::int32_t> databases; // database handles, in opening order
    std::array<ProtocolSlot, kProtocolSlotCount> protocols{};
    DriverSlot *drivers = nullptr; // kDriverSlotCount slots
};

std::int32_t CreateInstance(std::int32_t *hinst);
std::int32_t ShutdownInstance(std::int32_t hinst);

// The instance behind a handle, with the usual null and invalid codes.
std::int32_t checkInstance(std::int32_t hinst, EngineInstance *&out);

// Set once an instance has been created: the process runs a multi-byte code
// page (never on this platform, where texts are UTF-16 and UTF-8).
bool multiByteCodePage();

// Registry walk for the message lookup: calls f(instance) for every
// registered instance in registry order until f returns true.
template <class F>
bool forEachRegisteredInstance(F f);

namespace detail {
std::array<EngineInstance *, kInstanceRegistrySize> &instanceRegistry();
std::recursive_mutex &instanceRegistryMutex();
} // namespace detail

template <class F>
bool forEachRegisteredInstance(F f)
{
    std::lock_guard g(detail::instanceRegistryMutex());
    for (EngineInstance *inst : detail::instanceRegistry())
        if (inst && f(*inst))
            return true;
    return false;
}

// Number of registered instances (for tests and diagnostics).
int registeredInstanceCount();

} // namespace karstx
