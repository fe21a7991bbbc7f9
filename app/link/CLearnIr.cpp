/*
 * Runs one learn on the unit and keeps its reply, a status byte followed by the code.
 * EstablishLink leaves the port open for LearnIR, which closes it whatever happens, so each learn
 * needs a new link. SetStopIRLearn may be called while LearnIR is still waiting; the two meet in
 * m_stop.
 */
#include "app/link/CLearnIr.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"
#include "platform/ui/Cp1252.h"

using namespace linkresult;
using namespace learnresult;

namespace {
constexpr const char *kModule = "CLearnIr";
constexpr std::uint8_t kLearned = 0;
constexpr std::uint8_t kUnitTimedOut = 1;
} // namespace

CLearnIr::CLearnIr(orvo::SerialComm *comm, QObject *parent) : QObject(parent)
{
    m_Port.SetMsCommObj(comm ? comm : LinkContext::MainSerialControl());
    connect(&m_Port, &CLunetProtocol::LearnIRStarted, this, &CLearnIr::LearnIRStarted);
    connect(&m_Port, &CLunetProtocol::LearnIRFinished, this, &CLearnIr::LearnIRFinished);
}

CLearnIr::~CLearnIr() = default;

void CLearnIr::SetStopIRLearn(bool stop)
{
    // Set before the port is closed, so that m_Learn finds the flag when the broken wait comes
    // back to it as a failed query.
    m_stop = stop;
    if (stop)
        LinkSession::Close(m_Port);
}

ByteArray CLearnIr::LearnedIRBytes() const
{
    // Drops the status byte: a reply of 0, 16, 32 gives 16, 32. A reply of the status byte alone
    // gives an empty array.
    if (m_reply.size() < 2)
        return {};
    return ByteArray(m_reply.begin() + 1, m_reply.end());
}

QString CLearnIr::LearnedIR() const
{
    // Only a missing reply is logged; one with a status but no code gives an empty string quietly.
    if (m_reply.empty()) {
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("LearnedIR"), orvo::err::SubscriptOutOfRange,
                                QStringLiteral("Nothing was learned"), 0);
        return {};
    }
    const ByteArray code = LearnedIRBytes();
    return orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(code.data()), static_cast<qsizetype>(code.size())));
}

bool CLearnIr::EstablishLink()
{
    std::int32_t code = Ok;
    if (!m_Port.OpenCommPort(LinkContext::SerialPortSetting()))
        code = PortNotOpened;
    else if (!m_Port.NormalHandshake())
        code = NoHandshake;
    if (code != Ok) {
        // A failed link does not leave the port open for the next owner.
        LinkSession::Close(m_Port);
        emit Error(code);
        return false;
    }
    return true;
}

bool CLearnIr::LearnIR()
{
    // Any trapped error counts as Failed here, whatever code the logging call answers.
    const std::int32_t code = orvo::trappedWith([&] { return m_Learn(); },
                                                [&](const orvo::TrappedError &e) {
                                                    LinkSession::LogUnexpected(kModule, "LearnIR", e);
                                                    return Failed;
                                                });
    LinkSession::Close(m_Port);
    if (code != Ok) {
        emit Error(code);
        return false;
    }
    return true;
}

std::int32_t CLearnIr::m_Learn()
{
    if (!m_Port.QueryLunet(linkbyte::QueryLearnIR)) {
        // Read and cleared together, so a stop reported once as TimedOut does not colour the next
        // failed learn.
        const bool stopped = m_stop;
        m_stop = false;
        return stopped ? TimedOut : Failed;
    }
    const ByteArray reply = m_Port.InputDataBuffer();
    if (reply.empty())
        orvo::raise(orvo::err::SubscriptOutOfRange);
    // Stored only after a query that succeeded; a failed query leaves the earlier reply and status
    // as they were. A reply that reports a failure does replace them.
    m_reply = reply;
    switch (m_reply[0]) {
    case kLearned: m_status = 1; return Ok;
    case kUnitTimedOut: m_status = 2; return TimedOut;
    default: m_status = 3; return Failed;
    }
}
