#pragma once
// Inside the advanced eight-zone editor window: its error-log texts.
#include "app/sarvel/windows/FSarvelAdvBase.h"
#include "app/foundation/StepLog.h"

namespace orvo::sarvel {

namespace advbase {

// "OrvoTovrin.FSarvelAdvBase" and the procedure.
inline StepLog steps(const char *member) { return StepLog("OrvoTovrin.FSarvelAdvBase", member); }
// "FSarvelAdvBase" and the bare procedure name, positive numbers only.
inline StepLog bareSteps(const char *member)
{
    return StepLog("FSarvelAdvBase", member, StepLog::Text::Bare, StepLog::Numbers::PositiveOnly);
}

} // namespace advbase

} // namespace orvo::sarvel
