/*
 * Keeps the last error record for each thread and routes set and get through a table of hooks,
 * either an attached one or the local one. A lasting record is remembered by address and epoch, so
 * installing it again costs only a comparison until the slot changes or the epoch moves on.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>

namespace orvo::com {

namespace detail {

constinit thread_local HeldLasting heldLasting{nullptr, 0};
std::atomic<std::uint64_t> lastingEpoch{1};
std::atomic<const ErrorSlotHooks *> attachedSlot{nullptr};

} // namespace detail

namespace {

using detail::heldLasting;
using detail::lastingEpoch;

struct Slot {
    std::optional<ErrorRecord> record;
};

Slot &slot()
{
    thread_local Slot s;
    return s;
}

void localSet(const ErrorRecord *record)
{
    Slot &s = slot();
    // Cleared before the copy, so a copy that throws leaves no claim that the record is in place.
    heldLasting.record = nullptr;
    if (record)
        s.record = *record;
    else
        s.record.reset();
}

// The copy, apart from the check before it that almost every call ends at.
[[gnu::noinline]] void copyLasting(const ErrorRecord *record, std::uint64_t epoch)
{
    localSet(record);
    // After localSet, which clears the mark.
    if (record)
        heldLasting = {record, epoch};
}

void localSetLasting(const ErrorRecord *record)
{
    std::uint64_t epoch = lastingEpoch.load(std::memory_order_relaxed);
    // Compares the address, not the content: a record that changes, or whose address is reused,
    // needs forgetLastingErrorRecords() first.
    if (record && heldLasting.record == record && heldLasting.epoch == epoch)
        return;
    copyLasting(record, epoch);
}

HRESULT localGet(ErrorRecord &out)
{
    Slot &s = slot();
    // Reading empties the slot; with the mark kept, the next install of the same record would be
    // skipped.
    heldLasting.record = nullptr;
    if (!s.record)
        return S_FALSE;
    out = std::move(*s.record);
    // A moved-from optional still holds a value, so it must be reset.
    s.record.reset();
    return S_OK;
}

const ErrorSlotHooks kLocal{&localSet, &localGet, &localSetLasting};

const ErrorSlotHooks *current()
{
    const ErrorSlotHooks *h = detail::attachedSlot.load(std::memory_order_acquire);
    return h ? h : &kLocal;
}

} // namespace

void setErrorInfo(const ErrorRecord *record) { current()->set(record); }

void detail::installLasting(const ErrorRecord *record)
{
    // Loaded once, so the test and the call use the same table. A table without setLasting gets a
    // plain set.
    const ErrorSlotHooks *h = current();
    (h->setLasting ? h->setLasting : h->set)(record);
}

// The epoch is shared, so this reaches the marks of all threads.
void forgetLastingErrorRecords() { lastingEpoch.fetch_add(1, std::memory_order_relaxed); }

HRESULT getErrorInfo(ErrorRecord &out) { return current()->get(out); }

const ErrorSlotHooks *localErrorSlot() { return &kLocal; }

void attachErrorSlot(const ErrorSlotHooks *hooks)
{
    // Null stands for the local table; the release store makes the table's contents visible to
    // current().
    detail::attachedSlot.store(hooks == &kLocal ? nullptr : hooks, std::memory_order_release);
}

} // namespace orvo::com
