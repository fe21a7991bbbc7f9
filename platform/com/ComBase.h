/*
 * Gives the layer its COM contract: calls report an HRESULT, objects are asked for interfaces by
 * Guid, and their lifetime is counted through AddRef and Release. ComPtr holds one such counted
 * reference, while ModuleLock counts what keeps the whole library in use.
 */
#pragma once
// The small COM-style core: statuses, class and interface ids, and the
// IUnknown-style interfaces every object of the layer derives from.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::com {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
// Positive, so it passes succeeded(); code that must tell it from S_OK has to compare the value.
constexpr HRESULT S_FALSE = 1;
// Failure codes have the top bit set, which makes them negative after the cast to the signed
// HRESULT.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

// An aggregate, so ids can be constexpr constants; two ids are equal when all their fields are.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid &, const Guid &) = default;
};
using IID = Guid;
using CLSID = Guid;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string guidToString(const Guid &g);
// Accepts the braced form in either case; nothing else.
std::optional<Guid> guidFromString(std::string_view text);

constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID IID_ISupportErrorInfo{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// The order of the virtual methods is the binary interface, since callers reach them by their
// position in the table. Do not reorder them or insert others between them.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID &iid, void **out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so
    // objects end through Release, and the destructor takes no place in the method table.
    ~IUnknown() = default;
};

// New methods of a derived interface follow the three inherited ones in the table.
class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

class ISupportErrorInfo : public IUnknown {
public:
    virtual HRESULT InterfaceSupportsErrorInfo(const IID &iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// Objects and locks alive in this module (each library keeps its own count,
// which its DllCanUnloadNow reads).
class ModuleLock {
public:
    // Relaxed is enough for counting up, as no other data is published by it.
    static void lock() { count().fetch_add(1, std::memory_order_relaxed); }
    // Together with the acquire load in current(), this lets a thread that reads 0 also see what
    // other threads wrote before their unlocks.
    static void unlock() { count().fetch_sub(1, std::memory_order_acq_rel); }
    static long current() { return count().load(std::memory_order_acquire); }

private:
    static std::atomic<long> &count()
    {
        static std::atomic<long> n{0};
        return n;
    }
};

// Owning interface pointer: releases on destruction.
template <class T>
class ComPtr {
public:
    // There is no constructor from a raw pointer: a reference comes in through out() or a move,
    // already counted, and ComPtr never calls AddRef itself.
    ComPtr() = default;
    ~ComPtr() { reset(); }
    // A copy would make two owners of one reference and release it twice.
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;
    // The reference changes hands without touching the count; the source is left empty.
    ComPtr(ComPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr &operator=(ComPtr &&o) noexcept
    {
        // Without this test a self-move would release the object and leave the pointer null.
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    void reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // Borrowed: the pointer is good for as long as a reference is held, and the caller must not
    // release it.
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Address for an out parameter; drops what was held.
    void **out()
    {
        // Must come before the address is handed out, or the callee would overwrite the old
        // pointer and its reference would leak.
        reset();
        // The callee has to store a pointer to T itself, since the void pointer is later read back
        // as T without adjustment.
        return reinterpret_cast<void **>(&p_);
    }

private:
    T *p_ = nullptr;
};

} // namespace orvo::com
