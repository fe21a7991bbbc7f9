#pragma once
// The error style of members that run several steps: a step that fails is
// skipped (what it would have set keeps its value) and the member goes on;
// when the member ends, the last failure is written to the error log once.
// orvo::trapped (ErrorTrap.h) is the one-step form: the member itself stops
// at the first failure and logs it.
#include <QString>

#include <cstdint>
#include <source_location>
#include <utility>

#include "app/foundation/ErrorTrap.h"

namespace orvo {

// The object, or the run-time error of an object that is not there.
template <typename P>
const P &present(const P &p)
{
    if (!p)
        orvo::raise(orvo::err::ObjectNotSet);
    return p;
}

class StepLog {
public:
    // How the procedure text is made: the module text, a point and the
    // member's name, or the member's name alone.
    enum class Text { Qualified, Bare };
    // Which failures are logged: any, or only those with a positive number.
    enum class Numbers { Any, PositiveOnly };
    // The line logged when the error carries none: the failing step's own
    // line, or 0.
    enum class Lines { OfStep, ErrorOnly };

    StepLog(const char *module, const char *member, Text text = Text::Qualified, Numbers numbers = Numbers::Any,
            Lines lines = Lines::OfStep);
    StepLog(QString module, const QString &member, Text text = Text::Qualified, Numbers numbers = Numbers::Any,
            Lines lines = Lines::OfStep);
    ~StepLog();
    StepLog(const StepLog &) = delete;
    StepLog &operator=(const StepLog &) = delete;

    // Runs one step; false when it failed.
    template <typename F>
    bool step(F &&body, std::source_location where = std::source_location::current()) noexcept
    {
        try {
            std::forward<F>(body)();
            return true;
        } catch (...) {
            remember(where);
            return false;
        }
    }

    // Runs one step with a result; failure when it failed.
    template <typename R, typename F>
    R value(R failure, F &&body, std::source_location where = std::source_location::current()) noexcept
    {
        try {
            return static_cast<R>(std::forward<F>(body)());
        } catch (...) {
            remember(where);
            return failure;
        }
    }

    bool failed() const { return m_Failed; }

private:
    void remember(const std::source_location &where) noexcept;

    QString m_Module;
    QString m_Procedure;
    Numbers m_Numbers;
    Lines m_Lines;
    bool m_Failed = false;
    orvo::TrappedError m_Last;
};

} // namespace orvo
