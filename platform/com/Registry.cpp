/*
 * Turns a program id or class id into a live COM object: the id is looked up in a text registry
 * and then in a built-in list, the library found is loaded with dlopen, and its DllGetClassObject
 * supplies the class factory. A Registry object holds just a path, so each query reads the file
 * afresh and each change rewrites it under a lock. Loaded libraries sit in one process-wide map
 * behind a mutex; loadLibrary adds to it and freeUnusedLibraries takes entries out. Both also
 * connect or detach the library's error slot, which must be done while the library is still
 * mapped.
 */
#include "platform/com/Registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/com/BStr.h"
#include "platform/com/ErrorInfo.h"

namespace orvo::com {

std::filesystem::path registryPath()
{
    // A variable that is set but empty counts as unset. This one names the registry file itself,
    // while the ones below give a base folder.
    if (const char *p = std::getenv("ORVO_COM_REGISTRY"); p && *p)
        return p;
    std::filesystem::path base;
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char *h = std::getenv("HOME"); h && *h)
        base = std::filesystem::path(h) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / "orvo" / "com-registry";
}

namespace {

std::string lower(std::string_view s)
{
    std::string r(s);
    // Folds byte by byte. The cast to unsigned char matters because tolower is undefined for
    // negative values, which bytes from 0x80 up would be where char is signed.
    for (auto &c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool keyIsBelow(std::string_view key, std::string_view parent)
{
    std::string k = lower(key), p = lower(parent);
    // The backslash test keeps siblings apart: for parent "Foo" both "Foo" and "Foo\Bar" match,
    // but "Foobar" does not, since its character at index 3 is 'b'.
    return k == p || (k.size() > p.size() && k.compare(0, p.size(), p) == 0 && k[p.size()] == '\\');
}

std::string escape(std::string_view s)
{
    // Tab and newline separate fields and lines in the file, so they must not appear raw inside a
    // field. The backslash is doubled so that a literal backslash followed by 't' does not come
    // back as a tab.
    std::string r;
    for (char c : s) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\t')
            r += "\\t";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

std::string unescape(std::string_view s)
{
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept as it is. After any
        // other backslash, a character besides 't' and 'n' stands for itself, which is how a
        // doubled backslash becomes one.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            r += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Holds an flock on a companion file for the duration of a read or update.
class FileLock {
public:
    FileLock(const std::filesystem::path &file, bool exclusive)
    {
        // The lock is on a separate file because store() replaces the registry by rename: a lock
        // on the registry itself would stay with the old inode, and the next process would lock
        // the new one.
        std::string lockName = file.string() + ".lock";
        fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ >= 0)
            ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~FileLock()
    {
        // Closing the descriptor also releases the flock, so the lock lasts exactly as long as the
        // object.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace

Registry::Registry(std::filesystem::path file) : file_(std::move(file)) {}

namespace {

// Far above any registration; a larger file is not one of ours.
constexpr off_t kMaxRegistryBytes = 1 << 20;

// Missing and Refused are kept apart because an update may create a missing file but must not
// overwrite one it refused to read.
enum class Reading { Missing, Read, Refused };

// The whole registry file when it is a regular file within the cap. Never
// waits on a FIFO's other end nor reads a device without end; a refusal is
// told on standard error once a run for each file.
Reading readRegistry(const std::filesystem::path &file, std::string &text)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Reading::Missing : Reading::Refused;
    // The checks use the open descriptor, not the path, so they describe the same file that is
    // read below even if the path is replaced meanwhile.
    struct stat st{};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || st.st_size > kMaxRegistryBytes) {
        ::close(fd);
        static std::mutex toldMutex;
        static std::set<std::filesystem::path> told;
        std::lock_guard g(toldMutex);
        if (told.insert(file).second)
            std::fprintf(stderr, "orvo: %s is %s; the built-in servers are used\n", file.c_str(),
                         regular ? "too large to be a class registration" : "not a regular file");
        return Reading::Refused;
    }
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // One read may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the measured size is reached. End of file or an error stops it, and the text is
    // then cut to what arrived.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return Reading::Read;
}

} // namespace

bool Registry::load(std::vector<Entry> &out) const
{
    out.clear();
    std::string text;
    const Reading r = readRegistry(file_, text);
    if (r == Reading::Missing)
        return true; // no file yet: an empty registry
    if (r == Reading::Refused)
        return false; // read as empty; what stands there is not replaced
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t a = line.find('\t');
        // With no first tab, a is npos and b takes that value too, so one test catches lines with
        // fewer than two tabs. Tabs after the second stay in the value.
        std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos)
            continue; // not ours: skip rather than fail
        out.push_back({unescape(std::string_view(line).substr(0, a)), unescape(std::string_view(line).substr(a + 1, b - a - 1)),
                       unescape(std::string_view(line).substr(b + 1))});
    }
    return true;
}

bool Registry::store(const std::vector<Entry> &entries) const
{
    std::error_code ec;
    if (file_.has_parent_path())
        std::filesystem::create_directories(file_.parent_path(), ec);
    // Written beside the target and renamed over it, so the path shows either the old contents or
    // the complete new ones. The fixed name is not contended for, because update() calls this
    // while holding the exclusive lock.
    std::filesystem::path tmp = file_;
    tmp += ".new";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        for (const auto &e : entries)
            out << escape(e.key) << '\t' << escape(e.name) << '\t' << escape(e.value) << '\n';
        // Buffered output can fail as late as here, for instance on a full disk; returning now
        // leaves the old registry in place.
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(tmp, file_, ec);
    return !ec;
}

template <class F>
bool Registry::update(F change)
{
    // The folder has to exist before the lock is taken, because the lock file is created in it.
    std::error_code ec;
    if (file_.has_parent_path())
        std::filesystem::create_directories(file_.parent_path(), ec);
    // Held across load, change and store. Releasing it between reading and writing would let
    // another process's update be lost.
    FileLock lock(file_, true);
    std::vector<Entry> entries;
    if (!load(entries))
        return false;
    change(entries);
    return store(entries);
}

std::optional<std::string> Registry::value(std::string_view key, std::string_view name) const
{
    FileLock lock(file_, false);
    std::vector<Entry> entries;
    // The result can be ignored: load() clears the vector first, so a refused file simply has no
    // entries and the caller goes on to its fallback.
    load(entries);
    std::string k = lower(key), n = lower(name);
    for (const auto &e : entries)
        if (lower(e.key) == k && lower(e.name) == n)
            return e.value;
    return std::nullopt;
}

bool Registry::setValue(std::string_view key, std::string_view name, std::string_view value)
{
    return update([&](std::vector<Entry> &entries) {
        std::string k = lower(key), n = lower(name);
        for (auto &e : entries)
            if (lower(e.key) == k && lower(e.name) == n) {
                // Only the value changes; the key and name keep the case they were first stored
                // with.
                e.value = value;
                return;
            }
        entries.push_back({std::string(key), std::string(name), std::string(value)});
    });
}

bool Registry::removeKey(std::string_view key)
{
    // Finding nothing to remove still counts as success, and the file is rewritten all the same.
    return update([&](std::vector<Entry> &entries) {
        std::erase_if(entries, [&](const Entry &e) { return keyIsBelow(e.key, key); });
    });
}

const std::vector<BuiltinServer> &builtinServers()
{
    static const std::vector<BuiltinServer> servers{
        {{0x3170E385, 0xE2CD, 0x11D3, {0xBE, 0x04, 0x00, 0x50, 0x04, 0xAD, 0x9E, 0x4B}}, "Karstx.KarstObj",
         "Karstx.KarstObj.1", "libkarstx.so"},
    };
    return servers;
}

std::filesystem::path programFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

HRESULT clsidFromProgId(std::u16string_view progId, CLSID &out)
{
    std::string id = utf16ToUtf8(progId);
    if (id.empty())
        return CO_E_CLASSSTRING;
    // The default value of "<program id>\CLSID" holds the class id as text. If it does not parse
    // as a GUID, the search goes on to the built-in list, and out is written only on success.
    if (auto v = Registry().value(id + "\\CLSID")) {
        if (auto g = guidFromString(*v)) {
            out = *g;
            return S_OK;
        }
    }
    for (const auto &s : builtinServers()) {
        if (lower(id) == lower(s.progId) || lower(id) == lower(s.versionedProgId)) {
            out = s.clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

std::optional<std::filesystem::path> serverLibrary(const CLSID &clsid)
{
    std::string key = "CLSID\\" + guidToString(clsid) + "\\InprocServer32";
    // A registered path is returned without checking that it exists. It wins over the built-in
    // list even then, and a wrong one shows up later as CO_E_DLLNOTFOUND.
    if (auto v = Registry().value(key); v && !v->empty())
        return std::filesystem::path(*v);
    for (const auto &s : builtinServers()) {
        if (s.clsid == clsid) {
            // Beside the program, else where an install puts its libraries.
            for (const auto &p : {programFolder() / s.libraryFile,
                                  (programFolder() / ".." / "lib" / "tovrin-orvo" / s.libraryFile).lexically_normal()}) {
                std::error_code ec;
                if (std::filesystem::exists(p, ec))
                    return p;
            }
        }
    }
    return std::nullopt;
}

namespace {

struct Loaded {
    void *handle = nullptr;
};

std::mutex &libraryMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, Loaded> &libraries()
{
    static std::map<std::string, Loaded> libs;
    return libs;
}

// Loads once and keeps the library until freeUnusedLibraries lets it go.
void *loadLibrary(const std::filesystem::path &library)
{
    std::error_code ec;
    // Resolving links and dots gives different spellings of one path the same map key, so the
    // library is loaded and attached once.
    std::string key = std::filesystem::weakly_canonical(library, ec).string();
    if (ec)
        key = library.string();
    // Held through dlopen and attach so that two threads cannot load the same library twice. The
    // mutex is not recursive, so a library's initialisers must not call back into this loader.
    std::lock_guard g(libraryMutex());
    auto &libs = libraries();
    if (auto it = libs.find(key); it != libs.end())
        return it->second.handle;
    void *h = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return nullptr;
    // Done before the library can serve a call: its records may lie at addresses that an unloaded
    // library used before.
    forgetLastingErrorRecords();
    // The export is optional; a library without it is still loaded and used.
    if (auto attach = reinterpret_cast<void (*)(const ErrorSlotHooks *)>(::dlsym(h, "OrvoComAttachErrorSlot")))
        attach(localErrorSlot());
    libs[key].handle = h;
    return h;
}

} // namespace

HRESULT getClassObject(const std::filesystem::path &library, const CLSID &clsid, const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    void *h = loadLibrary(library);
    if (!h)
        return CO_E_DLLNOTFOUND;
    using GetClassObjectFn = HRESULT (*)(const CLSID &, const IID &, void **);
    auto fn = reinterpret_cast<GetClassObjectFn>(::dlsym(h, "DllGetClassObject"));
    if (!fn)
        return CO_E_ERRORINDLL;
    return fn(clsid, iid, out);
}

HRESULT createInstance(const CLSID &clsid, IUnknown *outer, const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    auto lib = serverLibrary(clsid);
    if (!lib)
        return REGDB_E_CLASSNOTREG;
    // The factory reference is dropped on return; the created object has to keep its library in
    // use through its own DllCanUnloadNow.
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(*lib, clsid, IID_IClassFactory, factory.out());
    if (failed(hr))
        return hr;
    return factory->CreateInstance(outer, iid, out);
}

namespace {
HRESULT callEntry(const std::filesystem::path &library, const char *name)
{
    void *h = loadLibrary(library);
    if (!h)
        return CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(h, name));
    if (!fn)
        return CO_E_ERRORINDLL;
    return fn();
}
} // namespace

HRESULT registerServer(const std::filesystem::path &library) { return callEntry(library, "DllRegisterServer"); }

HRESULT unregisterServer(const std::filesystem::path &library) { return callEntry(library, "DllUnregisterServer"); }

void freeUnusedLibraries()
{
    std::lock_guard g(libraryMutex());
    auto &libs = libraries();
    for (auto it = libs.begin(); it != libs.end();) {
        auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(it->second.handle, "DllCanUnloadNow"));
        // A library that does not export DllCanUnloadNow is never unloaded.
        if (canUnload && canUnload() == S_OK) {
            // Detached first, while the function can still be called; after dlclose its code may
            // be gone.
            if (auto attach = reinterpret_cast<void (*)(const ErrorSlotHooks *)>(
                    ::dlsym(it->second.handle, "OrvoComAttachErrorSlot")))
                attach(nullptr);
            ::dlclose(it->second.handle);
            forgetLastingErrorRecords();
            // erase returns the next entry, so the loop advances here without touching the removed
            // one.
            it = libs.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<std::filesystem::path> moduleOf(const void *address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    std::error_code ec;
    // The loader may report a relative name, which is resolved against the current folder at the
    // time of this call.
    auto p = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : p;
}

} // namespace orvo::com
