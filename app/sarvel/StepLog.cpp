/*
 * Keeps the latest failed step and writes it to the error log on destruction.
 */
#include "app/sarvel/StepLog.h"

#include "app/foundation/MErrorHandler.h"

namespace orvo::sarvel {

StepLog::StepLog(const char *module, const char *member, Text text, Numbers numbers)
    : m_Module(module),
      m_Procedure(text == Text::Qualified ? QStringLiteral("%1.%2").arg(QLatin1String(module), QLatin1String(member))
                                          : QLatin1String(member)),
      m_Numbers(numbers)
{
}

StepLog::~StepLog()
{
    if (!m_Failed)
        return;
    // Only the last failure is tested: with PositiveOnly, error 91 followed by one numbered 0 logs
    // nothing.
    if (m_Numbers == Numbers::PositiveOnly && m_Last.number <= 0)
        return;
    MErrorHandler::LogError(QLatin1String(m_Module), m_Procedure, m_Last.number, m_Last.description, m_Last.line);
}

void StepLog::remember(const orvo::TrappedError &e) noexcept
{
    m_Failed = true;
    // Overwrites any earlier failure.
    m_Last = e;
}

} // namespace orvo::sarvel
