#pragma once
// Inside the advanced eight-zone editor window: its error-log texts and
// the two count panels (delay and repeat) beside the macro tree.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdint>

#include "app/sarvel/FSarvelAdvBase.h"
#include "app/sarvel/StepLog.h"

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

// A field with its frame and its down and up buttons: the delay (1 to 30
// seconds, type 3) or the repeat count (1 to 64, type 5).
struct FSarvelAdvBase::CountPanel {
    QGroupBox *frame = nullptr;
    QLineEdit *field = nullptr;
    std::array<QPushButton *, 2> buttons{};
    std::int32_t maximum = 0;
    std::int32_t commandType = 0;
    // Procedure names in the error log.
    const char *changeName = "";
    const char *clickName = "";
    const char *placeName = "";
    const char *dragName = "";
    const char *recordName = "";
};

} // namespace orvo::sarvel
