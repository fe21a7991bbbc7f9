/*
 * Keeps the latest failure of a member's steps and writes it to the error log from the destructor,
 * so the object has to live until the last step has run.
 */
#include "app/foundation/StepLog.h"

#include "app/foundation/MErrorHandler.h"

namespace orvo {

StepLog::StepLog(const char *module, const char *member, Text text, Numbers numbers, Lines lines)
    : StepLog(QString::fromLatin1(module), QString::fromLatin1(member), text, numbers, lines)
{
}

StepLog::StepLog(QString module, const QString &member, Text text, Numbers numbers, Lines lines)
    : m_Module(std::move(module)),
      m_Procedure(text == Text::Qualified ? m_Module + QLatin1Char('.') + member : member),
      m_Numbers(numbers),
      m_Lines(lines)
{
}

StepLog::~StepLog()
{
    if (!m_Failed)
        return;
    if (m_Numbers == Numbers::PositiveOnly && m_Last.number <= 0)
        return;
    MErrorHandler::LogError(m_Module, m_Procedure, m_Last.number, m_Last.description, m_Last.line);
}

void StepLog::remember(const std::source_location &where) noexcept
{
    m_Failed = true;
    // Called from within a catch block, whose exception currentError describes.
    m_Last = orvo::currentError(m_Lines == Lines::OfStep ? static_cast<std::int32_t>(where.line()) : 0);
}

} // namespace orvo
