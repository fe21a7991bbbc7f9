/*
 * Creates and tears down the engine instances that own databases, protocol slots and driver slots,
 * and keeps the process-wide table of live ones. CreateInstance builds the record, obtains a
 * handle for it and enters it in the table last. ShutdownInstance withdraws the handle and the
 * table entry before it closes databases and unloads libraries. Callers hold a handle, which
 * checkInstance turns back into a pointer. The table has its own mutex, separate from each
 * instance's semaphore.
 */
#include "karstx/core/base/EngineInstance.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstDatabases.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

namespace karstx {

namespace detail {
// Callers must hold instanceRegistryMutex for as long as they use the returned reference.
std::array<EngineInstance *, kInstanceRegistrySize> &instanceRegistry()
{
    static std::array<EngineInstance *, kInstanceRegistrySize> registry{};
    return registry;
}
// Recursive, so a callback run by forEachRegisteredInstance can call registeredInstanceCount on
// the same thread without deadlock.
std::recursive_mutex &instanceRegistryMutex()
{
    static std::recursive_mutex m;
    return m;
}
} // namespace detail

namespace {

bool gMultiByte = false;

void registerInstance(EngineInstance *inst)
{
    std::lock_guard g(detail::instanceRegistryMutex());
    auto &reg = detail::instanceRegistry();
    // Clearing old entries first keeps a pointer in the table at most once.
    std::replace(reg.begin(), reg.end(), inst, static_cast<EngineInstance *>(nullptr));
    auto it = std::find(reg.begin(), reg.end(), nullptr);
    if (it != reg.end())
        *it = inst; // a full registry leaves the instance working but unregistered
}

void unregisterInstance(EngineInstance *inst)
{
    std::lock_guard g(detail::instanceRegistryMutex());
    auto &reg = detail::instanceRegistry();
    std::replace(reg.begin(), reg.end(), inst, static_cast<EngineInstance *>(nullptr));
}

} // namespace

bool multiByteCodePage() { return gMultiByte; }

int registeredInstanceCount()
{
    std::lock_guard g(detail::instanceRegistryMutex());
    auto &reg = detail::instanceRegistry();
    return static_cast<int>(std::count_if(reg.begin(), reg.end(), [](EngineInstance *p) { return p != nullptr; }));
}

std::int32_t checkInstance(std::int32_t hinst, EngineInstance *&out)
{
    return checkHandleAs(hinst, HT_HDBINST, out);
}

std::int32_t CreateInstance(std::int32_t *hinst)
{
    gMultiByte = false; // UTF-8 locales are handled as UTF-16 texts, never as a multi-byte code page
    if (!hinst)
        return DBERR_NULL_HINSTANCE;
    DetectPlatform();
    *hinst = 0;
    auto *inst = new (std::nothrow) EngineInstance;
    if (!inst)
        return DBERR_MEMORY_ALLOC;
    inst->signature = handleSignature(HT_HDBINST);
    inst->drivers = new (std::nothrow) DriverSlot[kDriverSlotCount];
    if (!inst->drivers) {
        delete inst;
        return DBERR_MEMORY_ALLOC;
    }
    inst->processId = static_cast<std::uint32_t>(::getpid());
    inst->threadId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    std::int32_t token = registerHandle(inst);
    if (token == 0) {
        // The record holds its driver array by raw pointer, so each exit after that allocation has
        // to free both.
        delete[] inst->drivers;
        delete inst;
        return DBERR_MEMORY_ALLOC;
    }
    // An instance is the root of its handles, so its instance link is its own token.
    HandleLinks links;
    links.instance = token;
    setHandleLinks(token, links);
    *hinst = token;
    registerInstance(inst);
    return DBSUCCESS;
}

std::int32_t ShutdownInstance(std::int32_t hinst)
{
    EngineInstance *inst = nullptr;
    if (std::int32_t rc = checkInstance(hinst, inst))
        return rc;
    // On a timeout nothing has been changed yet, and the handle stays usable for another attempt.
    if (!inst->semaphore.try_lock_for(std::chrono::milliseconds(kInstanceLockTimeoutMs)))
        return DBERR_DOS_INTERNAL;
    // Refuse further use of the handle before the record goes away.
    releaseHandle(hinst);
    unregisterInstance(inst);

    // Closing a database removes it from the list: work on a copy.
    std::vector<std::int32_t> databases = inst->databases;
    for (std::int32_t hdb : databases) {
        // An open transaction is rolled back before its database is closed.
        std::uint32_t word = 0;
        std::int32_t htrans = 0;
        if (ops::ActiveTransaction(hdb, &htrans) == DBSUCCESS && htrans != 0)
            ops::Rollback(htrans);
        ops::CloseDb(hdb);
        // A database that would not close goes all the same: its driver is
        // about to be unloaded.
        if (void *record = handleRecord(hdb); record && handleFirstWord(hdb, word) && word == handleSignature(HT_HDB))
            FreeDatabase(static_cast<DatabaseHandle *>(record));
    }
    for (ProtocolSlot &p : inst->protocols) {
        if (!p.context)
            continue;
        // Must run before the unload below, because a procedure cannot be called once its library
        // is gone.
        if (p.terminateProc)
            p.terminateProc(p.context);
        if (p.library)
            FreeLibraryWide(p.library);
        p = ProtocolSlot{};
    }
    inst->databases.clear();
    // Drivers go after the databases that work through them.
    for (int i = 0; i < kDriverSlotCount; ++i)
        if (inst->drivers[i].module)
            FreeLibraryWide(inst->drivers[i].module);
    delete[] inst->drivers;
    inst->drivers = nullptr;
    inst->signature = 0;
    // Destroying a mutex that is still locked is undefined behaviour, so it is released just
    // before the delete.
    inst->semaphore.unlock();
    delete inst;
    return DBSUCCESS;
}

} // namespace karstx
