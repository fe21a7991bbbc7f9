// Protocol libraries of an instance: loading, the procedures by name, the
// initialisation and the slot. Libraries load only from the engine's own
// folder or from an absolute path, never through the library search path.
#include <dlfcn.h>

#include <chrono>
#include <string>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/remote/KarstProtocolAbi.h"

namespace karstx {

namespace {

// Copies at most capacity minus one units and always terminates, so capacity must be at least 1.
void copyField(char16_t *field, std::size_t capacity, const char16_t *text)
{
    std::size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        field[i] = text[i];
    field[i] = 0;
}

std::size_t units(const char16_t *t)
{
    std::size_t n = 0;
    while (t[n])
        ++n;
    return n;
}

} // namespace

// An empty result means refused. An absolute path is returned unchanged, a bare name such as
// net.so is put behind the engine folder, and sub/net.so is rejected.
std::string ProtocolLibraryPath(const char16_t *library)
{
    std::string path = remote::Utf8(library);
    if (path.empty())
        return {};
    if (path[0] == '/')
        return path;
    // A bare name only: a relative folder would depend on the current folder.
    if (path.find('/') != std::string::npos || path == "." || path == "..")
        return {};
    return EngineFolder() + path;
}

namespace ops {

std::int32_t AddProtocol(std::int32_t hinst, const char16_t *protocolName, const char16_t *protocolDll,
                         const char16_t *initString)
{
    if (!protocolName || !protocolDll || !initString)
        return DBERR_NULL_PTR_PARAM;
    if (hinst == 0)
        return DBERR_NULL_HINSTANCE;
    EngineInstance *inst = nullptr;
    if (checkInstance(hinst, inst))
        return DBERR_INVALID_HDBINST;
    // Longer texts than the slot holds would name another protocol or library.
    if (units(protocolName) > 39 || units(protocolDll) > 255 || units(initString) > 39 || !*protocolName)
        return DBERR_NULL_PTR_PARAM;
    if (!inst->semaphore.try_lock_for(std::chrono::milliseconds(kInstanceLockTimeoutMs)))
        return DBERR_DOS_INTERNAL;
    // Releases the semaphore on every return below, so the search for a slot, the loading and the
    // filling form one step for other callers.
    struct Unlock {
        EngineInstance *inst;
        ~Unlock() { inst->semaphore.unlock(); }
    } unlock{inst};

    // A name already present is success without loading anything; the library and init text of
    // this call are then ignored.
    if (FindProtocolByName(inst, protocolName))
        return DBSUCCESS;
    ProtocolSlot *slot = nullptr;
    // A slot is free only when it has neither a context nor a library.
    for (ProtocolSlot &p : inst->protocols)
        if (!p.context && !p.library) {
            slot = &p;
            break;
        }
    if (!slot)
        return DBERR_MAX_PROTOCOLS;

    std::string path = ProtocolLibraryPath(protocolDll);
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols from serving others loaded afterwards.
    void *module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return DBERR_LOADING_DRIVER_DLL;
    // Filled in a local copy, so a failure further down leaves the instance's slot free.
    ProtocolSlot filled{};
    filled.library = module;
    // Indexes match the procedure numbers and 0 stays unused. The reserved names must be exported
    // too, since one missing name rejects the library.
    for (int n = 1; n <= protocol::kProcedureCount; ++n) {
        filled.procedures[static_cast<std::size_t>(n)] = ::dlsym(module, protocol::ProcedureName(n));
        if (!filled.procedures[static_cast<std::size_t>(n)]) {
            ::dlclose(module);
            return DBERR_MAPPING_DRV_PROC;
        }
    }
    auto init = reinterpret_cast<protocol::InitializeProc>(filled.procedures[protocol::kInitialize]);
    void *context = nullptr;
    std::int32_t rc = init(initString, &context);
    // A zero code without a context also counts as a failed load.
    if (rc != 0 || !context) {
        ::dlclose(module);
        return rc ? (rc & 0xFFFF) : DBERR_LOADING_DRIVER_DLL;
    }
    // From here the library stays open, because the slot's procedure pointers lead into it.
    filled.context = context;
    filled.messageProc = reinterpret_cast<protocol::MessageTextProc>(filled.procedures[protocol::kMessageText]);
    filled.terminateProc = reinterpret_cast<protocol::TerminateProc>(filled.procedures[protocol::kTerminate]);
    // The length checks above allow 39, 255 and 39 units, so with the terminator nothing is cut
    // here.
    copyField(filled.name, 40, protocolName);
    copyField(filled.libraryPath, 256, protocolDll);
    copyField(filled.initText, 40, initString);
    *slot = filled;
    return DBSUCCESS;
}

} // namespace ops
} // namespace karstx
