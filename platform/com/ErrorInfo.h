#pragma once
// Per-thread error records (the IErrorInfo of COM): a server installs one
// for the calling thread after each call; the caller reads it once.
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

// Installs a record for this thread (null clears it), replacing the last.
void setErrorInfo(const ErrorRecord *record);
// The same for a record that never changes while its module stays loaded
// (a server's one success record): a slot that still holds a copy of it
// is left as it is instead of being copied again.
void setLastingErrorInfo(const ErrorRecord *record);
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
