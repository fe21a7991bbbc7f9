#pragma once
// Per-thread error records (the IErrorInfo of COM): a server installs one
// for the calling thread after each call; the caller reads it once.
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/com/BStr.h"
#include "platform/com/ComBase.h"

namespace orvo::com {

struct ErrorRecord {
    Guid guid;
    BStr source;
    BStr description;
    BStr helpFile;
    std::uint32_t helpContext = 0;
};

struct ErrorSlotHooks;

// Installs a record for this thread (null clears it), replacing the last.
void setErrorInfo(const ErrorRecord *record);

namespace detail {
// The lasting record this thread's own slot holds a copy of, and the epoch
// of the copy (null record: none). Each module has its own (hidden), as it
// has its own slot.
struct HeldLasting {
    const ErrorRecord *record;
    std::uint64_t epoch;
};
[[gnu::visibility("hidden")]] extern constinit thread_local HeldLasting heldLasting;
[[gnu::visibility("hidden")]] extern std::atomic<std::uint64_t> lastingEpoch;
[[gnu::visibility("hidden")]] extern std::atomic<const ErrorSlotHooks *> attachedSlot;
[[gnu::visibility("hidden")]] void installLasting(const ErrorRecord *record);
} // namespace detail

// The same for a record that never changes while its module stays loaded
// (a server's one success record): a slot that still holds a copy of it
// is left as it is instead of being copied again. A server sets it after
// every successful call, so the check is made here without a call.
inline void setLastingErrorInfo(const ErrorRecord *record)
{
    const detail::HeldLasting &held = detail::heldLasting;
    if (record && held.record == record && held.epoch == detail::lastingEpoch.load(std::memory_order_relaxed) &&
        !detail::attachedSlot.load(std::memory_order_acquire))
        return;
    detail::installLasting(record);
}
// Loading or freeing a library may put a new lasting record at an address
// an old one had: slots then copy it again.
void forgetLastingErrorRecords();
// Takes this thread's record, leaving none (S_FALSE when there is none).
HRESULT getErrorInfo(ErrorRecord &out);

// A library loaded by the layer keeps its own copy of this code; the loader
// hands it the loading module's slot so that records a server installs are
// the ones its caller reads, as one runtime would.
struct ErrorSlotHooks {
    void (*set)(const ErrorRecord *record);
    HRESULT (*get)(ErrorRecord &out);
    void (*setLasting)(const ErrorRecord *record);
};
const ErrorSlotHooks *localErrorSlot();
void attachErrorSlot(const ErrorSlotHooks *hooks);

} // namespace orvo::com

// Exported by a server library: the loader calls it right after loading.
extern "C" void OrvoComAttachErrorSlot(const orvo::com::ErrorSlotHooks *hooks);
