#pragma once
// The two log texts of the system settings' members.
#include "app/foundation/StepLog.h"

namespace orvo::sarvel {

// "OrvoTovrin.CSarvelSystemSettings" and its member.
inline StepLog qualified(const char *member) { return StepLog("OrvoTovrin.CSarvelSystemSettings", member); }
// "CSarvelSystemSettings" and the bare member name.
inline StepLog bare(const char *member) { return StepLog("CSarvelSystemSettings", member, StepLog::Text::Bare); }

} // namespace orvo::sarvel
