#pragma once
// Class registration and creation of in-process servers.
//
// A registration is a small text file of keys, names and values in the shape
// of the Windows class registry ("CLSID\{...}\InprocServer32" and the rest).
// Its place: $ORVO_COM_REGISTRY, else $XDG_CONFIG_HOME/orvo/com-registry
// (~/.config when unset). A class found neither there nor in the built-in
// list of the system's servers cannot be created.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComBase.h"

namespace orvo::com {

std::filesystem::path registryPath();

// One registry file, read and written whole under an advisory lock.
class Registry {
public:
    explicit Registry(std::filesystem::path file = registryPath());

    // Keys compare without case, as the Windows registry does; name "" is
    // the key's default value.
    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;
    bool setValue(std::string_view key, std::string_view name, std::string_view value);
    // Removes the key and everything below it.
    bool removeKey(std::string_view key);

private:
    struct Entry {
        std::string key, name, value;
    };
    bool load(std::vector<Entry> &out) const;
    bool store(const std::vector<Entry> &entries) const;
    template <class F>
    bool update(F change);

    std::filesystem::path file_;
};

// The built-in servers: class id, program ids and the library file that is
// looked for in the program's own folder.
struct BuiltinServer {
    CLSID clsid;
    const char *progId;
    const char *versionedProgId;
    const char *libraryFile;
};
const std::vector<BuiltinServer> &builtinServers();

// Folder of the running program.
std::filesystem::path programFolder();

HRESULT clsidFromProgId(std::u16string_view progId, CLSID &out);
// The library that serves the class: the registration first, then the
// built-in list beside the program, then in "../lib/tovrin-orvo" from it
// (where an install puts the libraries).
std::optional<std::filesystem::path> serverLibrary(const CLSID &clsid);

// Loads (once) the library and asks its class factory.
HRESULT getClassObject(const std::filesystem::path &library, const CLSID &clsid, const IID &iid, void **out);
HRESULT createInstance(const CLSID &clsid, IUnknown *outer, const IID &iid, void **out);

// Runs the library's DllRegisterServer / DllUnregisterServer.
HRESULT registerServer(const std::filesystem::path &library);
HRESULT unregisterServer(const std::filesystem::path &library);

// Unloads the loaded libraries whose DllCanUnloadNow answers S_OK.
void freeUnusedLibraries();

// Path of the library (or program) that holds the given code address.
std::optional<std::filesystem::path> moduleOf(const void *address);

} // namespace orvo::com
