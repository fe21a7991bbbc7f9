#pragma once
// The error-log texts of the basic eight-zone editor window.
#include "app/foundation/StepLog.h"

namespace orvo::sarvel::basicbase {

// "OrvoTovrin.FSarvelBasicBase" and the procedure.
inline StepLog steps(const char *member) { return StepLog("OrvoTovrin.FSarvelBasicBase", member); }
// "FSarvelBasicBase" and the bare procedure name.
inline StepLog bareSteps(const char *member) { return StepLog("FSarvelBasicBase", member, StepLog::Text::Bare); }

} // namespace orvo::sarvel::basicbase
