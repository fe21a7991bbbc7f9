// The library's entry points: class factory, unload check and registration.
#include <string>

#include "karstx/core/interface/KarstObj.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"

namespace karstx {

namespace {

using namespace orvo::com;

// Holds no data, so one instance can serve all callers and threads at once.
class KarstObjFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory *>(this);
            // The pointer handed out counts as a reference, so it also holds a module lock until
            // the caller's matching Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is static: its references only keep the module loaded.
    ULONG AddRef() override
    {
        ModuleLock::lock();
        // A fixed number, as is the 1 from Release: neither is a real count, and the nonzero 1
        // reflects that the factory outlives its last reference.
        return 2;
    }
    ULONG Release() override
    {
        ModuleLock::unlock();
        return 1;
    }
    HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // An aggregating caller may ask only for the inner IUnknown.
        if (outer && !(iid == IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        // The nothrow form turns a failed allocation into a null pointer, so E_OUTOFMEMORY is
        // returned instead of an exception crossing the COM boundary.
        auto *obj = new (std::nothrow) KarstObj(outer);
        if (!obj)
            return E_OUTOFMEMORY;
        // The new object starts with one reference. A successful query makes it two and the
        // Release below brings it back to one, now the caller's; after a failed query the same
        // Release takes it from one to zero and ends the object. Both calls go through inner() so
        // that they never touch the outer object's count.
        HRESULT hr = obj->inner()->QueryInterface(iid, out);
        obj->inner()->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override
    {
        // Each lock needs its own unlock, since the calls move the same module count as the
        // factory references.
        if (lock)
            ModuleLock::lock();
        else
            ModuleLock::unlock();
        return S_OK;
    }
};

// Registration and removal both build their paths with these helpers, so they address the same
// keys.
std::string classKey() { return "CLSID\\" + guidToString(CLSID_KarstObj); }
std::string typeLibKey() { return "TypeLib\\" + guidToString(LIBID_KARSTXLib); }
std::string interfaceKey() { return "Interface\\" + guidToString(IID_IKarstObj); }

} // namespace

IClassFactory *karstObjFactory()
{
    // Built on the first call; C++ guarantees that concurrent first calls construct it once.
    static KarstObjFactory factory;
    return &factory;
}

} // namespace karstx

using namespace orvo::com;

// C linkage keeps the names unmangled, so a loader can look them up by name, and default
// visibility exports them even when the build hides other symbols.
#define KARSTX_EXPORT extern "C" __attribute__((visibility("default")))

KARSTX_EXPORT HRESULT DllGetClassObject(const CLSID &clsid, const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(clsid == karstx::CLSID_KarstObj))
        return CLASS_E_CLASSNOTAVAILABLE;
    return karstx::karstObjFactory()->QueryInterface(iid, out);
}

// S_FALSE is also a success code, so callers must compare with S_OK itself.
KARSTX_EXPORT HRESULT DllCanUnloadNow() { return ModuleLock::current() == 0 ? S_OK : S_FALSE; }

KARSTX_EXPORT HRESULT DllRegisterServer()
{
    // The function's own address identifies the loaded module, whose path is then registered as
    // the server to load.
    auto self = moduleOf(reinterpret_cast<const void *>(&DllRegisterServer));
    if (!self)
        return E_FAIL;
    using namespace karstx;
    Registry reg;
    std::string clsid = guidToString(CLSID_KarstObj);
    std::string cls = classKey();
    // The chain stops at the first call that fails, leaving earlier values written. The class key
    // is removed before its values are set; moved further down, that step would delete what had
    // just been stored.
    bool ok = reg.setValue(kKarstObjVersionedProgId, "", kKarstObjClassName) &&
              reg.setValue(std::string(kKarstObjVersionedProgId) + "\\CLSID", "", clsid) &&
              reg.setValue(kKarstObjProgId, "", kKarstObjClassName) &&
              reg.setValue(std::string(kKarstObjProgId) + "\\CLSID", "", clsid) &&
              reg.setValue(std::string(kKarstObjProgId) + "\\CurVer", "", kKarstObjVersionedProgId) &&
              reg.removeKey(cls) && reg.setValue(cls, "", kKarstObjClassName) &&
              reg.setValue(cls + "\\ProgID", "", kKarstObjVersionedProgId) &&
              reg.setValue(cls + "\\VersionIndependentProgID", "", kKarstObjProgId) &&
              reg.setValue(cls + "\\InprocServer32", "", self->string()) &&
              reg.setValue(cls + "\\InprocServer32", "ThreadingModel", "Free") &&
              reg.setValue(cls + "\\TypeLib", "", guidToString(LIBID_KARSTXLib)) &&
              reg.setValue(typeLibKey() + "\\1.0", "", "karstx 1.0 Type Library") &&
              reg.setValue(typeLibKey() + "\\1.0\\409\\linux", "", self->string()) &&
              reg.setValue(interfaceKey(), "", "IKarstObj Interface");
    return ok ? S_OK : E_FAIL;
}

KARSTX_EXPORT HRESULT DllUnregisterServer()
{
    using namespace karstx;
    Registry reg;
    // Removal also stops at the first false result, so later keys then stay in place and the call
    // returns E_FAIL.
    bool ok = reg.removeKey(kKarstObjVersionedProgId) && reg.removeKey(kKarstObjProgId) && reg.removeKey(classKey()) &&
              reg.removeKey(typeLibKey()) && reg.removeKey(interfaceKey());
    return ok ? S_OK : E_FAIL;
}

// Passes the host's hooks on unchanged, null included.
KARSTX_EXPORT void OrvoComAttachErrorSlot(const ErrorSlotHooks *hooks) { attachErrorSlot(hooks); }
