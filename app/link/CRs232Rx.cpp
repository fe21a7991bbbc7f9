/*
 * Polls the bound control until enough bytes are there or the time-out passes, and keeps what was
 * read for RxByte and RxBytes. Those are meaningful only after a wait that returned true.
 */
#include "app/link/CRs232Rx.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/SerialComm.h"
#include "app/link/LinkContext.h"

namespace {
constexpr const char *kModule = "CRs232Rx";

orvo::SerialComm &need(orvo::SerialComm *c)
{
    if (!c)
        orvo::raise(orvo::err::ObjectNotSet);
    return *c;
}
} // namespace

bool CRs232Rx::WaitForByte()
{
    // Cleared outside the trap, so a failed wait leaves 0; a received 0 differs only by the true
    // result.
    m_rxByte = 0;
    return orvo::trapped(kModule, "WaitForByte", false, [&] {
        return LinkContext::PollFirstByte(need(m_comm), m_timeOut, m_rxByte, [](std::uint8_t) { return true; });
    });
}

bool CRs232Rx::WaitForBytes(std::int32_t n)
{
    return orvo::trapped(kModule, "WaitForBytes", false, [&] {
        orvo::SerialComm &c = need(m_comm);
        const std::int64_t start = LinkContext::TickCount();
        for (;;) {
            LinkContext::YieldToMessages();
            const std::int32_t waiting = c.InBufferCount();
            if (waiting >= n + 2) {
                const QByteArray got = c.Input();
                if (got.isEmpty())
                    return false;
                m_rxBytes.assign(got.begin(), got.end());
                return true;
            }
            // Checked after the count, so bytes already there win over an expired time-out. On a
            // time-out m_rxBytes keeps its earlier content.
            if (LinkContext::TickCount() > start + m_timeOut)
                return false;
            LinkContext::WaitForInput(c, waiting, start + m_timeOut);
        }
    });
}
