#pragma once
// For procedures that go on past a failing step and log once at their end:
// each step runs trapped, the last failure is written to the error log when
// the procedure's StepTrap goes out of scope.
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"

#include <source_location>

namespace orvo::rs232 {

class StepTrap {
public:
    StepTrap(const char *module, const char *procedure) : m_Module(module), m_Procedure(procedure) {}
    ~StepTrap()
    {
        if (m_Failed)
            MErrorHandler::LogError(QString::fromLatin1(m_Module), QString::fromLatin1(m_Procedure), m_Last.number,
                                    m_Last.description, m_Last.line);
    }
    StepTrap(const StepTrap &) = delete;
    StepTrap &operator=(const StepTrap &) = delete;

    // True when the step ran through.
    template <typename F>
    bool step(F &&body, std::source_location where = std::source_location::current()) noexcept
    {
        try {
            body();
            return true;
        } catch (...) {
            m_Failed = true;
            m_Last = orvo::currentError(static_cast<std::int32_t>(where.line()));
            return false;
        }
    }
    bool failed() const { return m_Failed; }

private:
    const char *m_Module;
    const char *m_Procedure;
    bool m_Failed = false;
    orvo::TrappedError m_Last;
};

// Sets a window's guard flag for one update it drives itself and clears it
// on every way out, also after a failure.
class FlagHold {
public:
    explicit FlagHold(bool &flag) : m_Flag(flag) { m_Flag = true; }
    ~FlagHold() { m_Flag = false; }
    FlagHold(const FlagHold &) = delete;
    FlagHold &operator=(const FlagHold &) = delete;

private:
    bool &m_Flag;
};

} // namespace orvo::rs232
