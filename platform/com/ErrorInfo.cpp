#include "platform/com/ErrorInfo.h"

#include <atomic>

namespace orvo::com {

namespace {

struct Slot {
    std::optional<ErrorRecord> record;
    // The lasting record the slot holds a copy of, while it does.
    const ErrorRecord *lasting = nullptr;
    std::uint64_t lastingEpoch = 0;
};

std::atomic<std::uint64_t> lastingEpoch{1};

Slot &slot()
{
    thread_local Slot s;
    return s;
}

void localSet(const ErrorRecord *record)
{
    Slot &s = slot();
    s.lasting = nullptr;
    if (record)
        s.record = *record;
    else
        s.record.reset();
}

// The copy, apart from the check before it that almost every call ends at.
[[gnu::noinline]] void copyLasting(Slot &s, const ErrorRecord *record, std::uint64_t epoch)
{
    localSet(record);
    if (record) {
        s.lasting = record;
        s.lastingEpoch = epoch;
    }
}

void localSetLasting(const ErrorRecord *record)
{
    Slot &s = slot();
    std::uint64_t epoch = lastingEpoch.load(std::memory_order_relaxed);
    if (record && s.lasting == record && s.lastingEpoch == epoch)
        return;
    copyLasting(s, record, epoch);
}

HRESULT localGet(ErrorRecord &out)
{
    Slot &s = slot();
    s.lasting = nullptr;
    if (!s.record)
        return S_FALSE;
    out = std::move(*s.record);
    s.record.reset();
    return S_OK;
}

const ErrorSlotHooks kLocal{&localSet, &localGet, &localSetLasting};
std::atomic<const ErrorSlotHooks *> attached{nullptr};

const ErrorSlotHooks *current()
{
    const ErrorSlotHooks *h = attached.load(std::memory_order_acquire);
    return h ? h : &kLocal;
}

} // namespace

void setErrorInfo(const ErrorRecord *record) { current()->set(record); }

void setLastingErrorInfo(const ErrorRecord *record)
{
    const ErrorSlotHooks *h = current();
    (h->setLasting ? h->setLasting : h->set)(record);
}

void forgetLastingErrorRecords() { lastingEpoch.fetch_add(1, std::memory_order_relaxed); }

HRESULT getErrorInfo(ErrorRecord &out) { return current()->get(out); }

const ErrorSlotHooks *localErrorSlot() { return &kLocal; }

void attachErrorSlot(const ErrorSlotHooks *hooks)
{
    attached.store(hooks == &kLocal ? nullptr : hooks, std::memory_order_release);
}

} // namespace orvo::com
