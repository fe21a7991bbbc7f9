#pragma once
// How long a test's link waits for each answer of the simulated unit.
//
// A test whose unit answers every time keeps the program's own wait: the
// unit does answer at once, but on a loaded machine its thread or the
// test's can go a second without running, and a wait cut to a second then
// runs out with the answer on its way. A test whose unit is meant to fall
// silent, or whose fault makes the link wait out, cuts the wait to a second,
// to end soon.
#include "SimUnit.h"

enum class Wait { Program, UnitFallsSilent };
inline constexpr int kShortWaitSeconds = 1;

// Cuts the wait (in seconds) of each link given, null ones skipped, when the
// unit is meant to fall silent; else leaves the program's own.
template <typename... Links>
void useWait(Wait wait, Links *...links)
{
    if (wait == Wait::UnitFallsSilent)
        ((links ? links->SetWaitTimeOut(kShortWaitSeconds) : void()), ...);
}

// The wait that fits the faults armed in the unit: falling silent, leaving
// out an echo, an answer or a chunk's last byte, or an extra byte after an
// echo, each leaves the link waiting its wait out; so does a chunk refused
// (its memory error or bad CRC), since the link waits a resend's echo out.
inline Wait waitFor(const SimUnit::Faults &f)
{
    const bool leavesWaiting = f.silenceAfterBytes >= 0 || f.noLengthEchoChunk || f.noReplyChunk || f.ignoreCommand ||
                               f.ignoreIconBlock || f.ignoreInTest >= 0 || f.noEndOfTest || f.programHeaderNoEchoAt ||
                               f.loaderEchoDropAt || f.loaderEchoExtraAt || f.noBootCheckEcho || f.lengthOverByte ||
                               f.memoryErrorChunk || f.corruptChunk;
    return leavesWaiting ? Wait::UnitFallsSilent : Wait::Program;
}

// A table of cases on one link: each case's wait, the link's own given back
// to a case whose unit answers.
template <typename Link>
class CaseWait {
public:
    explicit CaseWait(Link &link) : m_link(link), m_own(link.WaitTimeOut()) {}
    void operator()(Wait wait) { m_link.SetWaitTimeOut(wait == Wait::UnitFallsSilent ? kShortWaitSeconds : m_own); }

private:
    Link &m_link;
    int m_own;
};

// The link of a port object that may not be there (null then).
template <typename Port>
auto linkOf(Port *port) -> decltype(&port->LinkObj())
{
    return port ? &port->LinkObj() : nullptr;
}
