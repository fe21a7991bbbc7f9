#include "platform/com/ErrorInfo.h"

#include <atomic>

namespace orvo::com {

namespace {

std::optional<ErrorRecord> &slot()
{
    thread_local std::optional<ErrorRecord> record;
    return record;
}

void localSet(const ErrorRecord *record)
{
    if (record)
        slot() = *record;
    else
        slot().reset();
}

HRESULT localGet(ErrorRecord &out)
{
    auto &s = slot();
    if (!s)
        return S_FALSE;
    out = std::move(*s);
    s.reset();
    return S_OK;
}

const ErrorSlotHooks kLocal{&localSet, &localGet};
std::atomic<const ErrorSlotHooks *> attached{nullptr};

const ErrorSlotHooks *current()
{
    const ErrorSlotHooks *h = attached.load(std::memory_order_acquire);
    return h ? h : &kLocal;
}

} // namespace

void setErrorInfo(const ErrorRecord *record) { current()->set(record); }

HRESULT getErrorInfo(ErrorRecord &out) { return current()->get(out); }

const ErrorSlotHooks *localErrorSlot() { return &kLocal; }

void attachErrorSlot(const ErrorSlotHooks *hooks)
{
    attached.store(hooks == &kLocal ? nullptr : hooks, std::memory_order_release);
}

} // namespace orvo::com
