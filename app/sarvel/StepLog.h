#pragma once
// The error style of the eight-zone editing objects: a member runs its steps
// one after the other, a step that fails is skipped (what it would have set
// keeps its value) and the member goes on; when the member ends, the last
// failure is written to the error log once.
#include <QString>

#include <cstdint>
#include <source_location>
#include <utility>

#include "app/foundation/ErrorTrap.h"

namespace orvo::sarvel {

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

    StepLog(const char *module, const char *member, Text text = Text::Qualified, Numbers numbers = Numbers::Any);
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
            remember(orvo::currentError(static_cast<std::int32_t>(where.line())));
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
            remember(orvo::currentError(static_cast<std::int32_t>(where.line())));
            return failure;
        }
    }

    bool failed() const { return m_Failed; }

private:
    void remember(const orvo::TrappedError &e) noexcept;

    const char *m_Module;
    QString m_Procedure;
    Numbers m_Numbers;
    bool m_Failed = false;
    orvo::TrappedError m_Last;
};

} // namespace orvo::sarvel
