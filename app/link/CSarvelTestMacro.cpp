/*
 * Runs a macro's commands in order against the unit and stops at the first that fails. TestMacro
 * creates the CTestIR session and hands each command to m_TestCommand, which picks a body builder
 * by command type; m_Send puts the common header before that body, fills in the length and passes
 * the record to the session. Delays send no record but ping through the same session. Macro, zone
 * and source must be set before TestMacro, and the settings too if the macro holds RS-232
 * commands.
 */
#include "app/link/CSarvelTestMacro.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/modVarnet.h"
#include "app/link/LinkContext.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"

#include <QElapsedTimer>

using orvo::model::KvCommand;
using orvo::model::kvCmdBlock;

namespace {
constexpr const char *kModule = "CSarvelTestMacro";
constexpr std::int32_t kDelay = 3;
// The record states its length in its first byte.
constexpr std::size_t kMaxRecord = 256;

// Gives an empty array when there are no bytes past first, so short commands need no check by the
// caller.
ByteArray from(const ByteArray &bytes, std::size_t first)
{
    return bytes.size() > first ? ByteArray(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end())
                                : ByteArray();
}
} // namespace

CSarvelTestMacro::CSarvelTestMacro(orvo::SerialComm *comm) : m_comm(comm) {}

CSarvelTestMacro::~CSarvelTestMacro() = default;

std::int32_t CSarvelTestMacro::m_GetTestCommandCount() const
{
    if (!m_macro)
        return 0;
    std::int32_t n = 0;
    // Commands count from 1. Delays are left out because they send no test record, so a macro of
    // delays alone counts 0 and TestMacro returns true without waiting them out.
    for (std::int32_t i = 1; i <= m_macro->CommandCount(); ++i)
        if (auto c = m_macro->Command(i); c && c->CommandType() != kDelay)
            ++n;
    return n;
}

void CSarvelTestMacro::m_Highlight(std::int32_t node)
{
    if (!m_tree)
        return;
    m_tree->SetDropHighlight(node);
    m_tree->Refresh();
}

bool CSarvelTestMacro::TestMacro()
{
    return orvo::trapped(kModule, "TestMacro", false, [&] {
        const std::int32_t n = m_GetTestCommandCount();
        if (n == 0)
            return true;
        // Each run replaces the session, so a pointer taken from TestLink before is no longer
        // valid.
        m_test = std::make_unique<CTestIR>();
        m_test->SetMsCommObj(m_comm ? m_comm : LinkContext::MainSerialControl());
        m_test->LinkObj().SetWaitTimeOut(m_waitTimeOut);
        m_test->SetCommandCount(n);
        bool result = true;
        for (std::int32_t i = 1; i <= m_macro->CommandCount(); ++i) {
            // Node 1 is the root, so command 1 is node 2.
            const std::int32_t node = i + 1;
            m_Highlight(node);
            const auto command = m_macro->Command(i);
            // A null command fails the run here, although the count above merely skips it.
            result = command && m_TestCommand(*command, node);
            if (!result)
                break;
        }
        // Done after success and failure alike, so the tree does not stay on the last command.
        if (m_tree) {
            m_tree->SetDropHighlight(1);
            m_tree->EnsureVisible(1);
            m_tree->Refresh();
        }
        // A delay after the last test reopened the session with its pings:
        // it is ended as after a test, not left to the unit.
        if (result && m_test->SessionOpen())
            m_test->EndSession();
        return result;
    });
}

bool CSarvelTestMacro::m_TestCommand(const KvCommand &command, std::int32_t node)
{
    // This inner trap turns a raised error into false, so TestMacro still resets the tree
    // afterwards.
    return orvo::trapped(kModule, "m_TestCommand", false, [&] {
        switch (command.CommandType()) {
        case 1: return m_TestIrCommand(command, testtype::MacroIr);
        case 2: return m_TestIrCommand(command, testtype::MacroIr2);
        case 14: return m_TestIrCommand(command, testtype::MacroLibraryIr);
        case 6:
        case 134: return m_TestAmpCommand(command);
        case 5: return m_TestRepeatCommand(command);
        case 13: return m_TestRs232Command(command);
        case kDelay: return m_TestDelayCommand(command, node);
        default: return false; // no test for this kind
        }
    });
}

ByteArray CSarvelTestMacro::m_GetInitialTestBytes(const kvCmdBlock &header) const
{
    // Byte 0 is a placeholder until m_UpdateRecordCount. Zone and source go out counted from 0:
    // zone 3, source 1 become 2 and 0. Left unset at 0, they would wrap to 255.
    ByteArray record{0, static_cast<std::uint8_t>(m_zone - 1), static_cast<std::uint8_t>(m_source - 1),
                     header.TypeParam(), header.DestZone(), header.DestSource()};
    // Without conditions not even a count byte is added.
    if (const std::int32_t n = header.ConditionCount(); n > 0) {
        record.push_back(static_cast<std::uint8_t>(n));
        for (std::int32_t i = 1; i <= n; ++i)
            record.push_back(header.Condition(i));
    }
    return record;
}

bool CSarvelTestMacro::m_UpdateRecordCount(ByteArray &record)
{
    // The length byte does not count itself, so 256 bytes is the limit: 255 still fits in it. A
    // 12-byte record states 11.
    if (record.empty() || record.size() > kMaxRecord)
        return false;
    record[0] = static_cast<std::uint8_t>(record.size() - 1);
    return true;
}

bool CSarvelTestMacro::m_Send(std::int32_t type, const KvCommand &command, const ByteArray &body)
{
    const auto header = command.CmdHeaderObj();
    if (!header)
        orvo::raise(orvo::err::ObjectNotSet);
    ByteArray record = m_GetInitialTestBytes(*header);
    record.insert(record.end(), body.begin(), body.end());
    // The length is filled in last, once header and body are both in the record.
    if (!m_UpdateRecordCount(record)) {
        // A record that cannot state its length is not sent with a wrong one.
        MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("m_UpdateRecordCount"),
                                orvo::err::Overflow, QStringLiteral("Test record too long"), 0);
        return false;
    }
    return m_test->TestIR(type, record);
}

bool CSarvelTestMacro::m_TestIrCommand(const KvCommand &command, std::int32_t type)
{
    // The toggle state is asked for on every IR command, toggling or not, because it stands first
    // in the condition. The toggle form is sent only when the state is 2 and the command has one.
    const bool toggle = modVarnet::GetNextToggleState() == 2 && command.IsCmdToggle();
    return m_Send(type, command, from(toggle ? command.ToggleCommand() : command.Command(), 2));
}

bool CSarvelTestMacro::m_TestAmpCommand(const KvCommand &command)
{
    return m_Send(testtype::Amplifier, command, from(command.Command(), 1));
}

bool CSarvelTestMacro::m_TestRepeatCommand(const KvCommand &command)
{
    return m_Send(testtype::Repeat, command, {command.CmdElement(3)});
}

bool CSarvelTestMacro::m_TestRs232Command(const KvCommand &command)
{
    const auto header = command.CmdHeaderObj();
    if (!header || !m_settings)
        orvo::raise(orvo::err::ObjectNotSet);
    // For this command type the header's destination zone serves as the port number, and the
    // destination source, counted from 0, as the router port: source 2 means router port 3.
    const std::int32_t port = header->DestZone();
    const bool router = m_settings->UsesExpandedPort(port);
    const SarvelRs232Settings s =
        router ? m_settings->RouterRs232Settings(port, header->DestSource() + 1) : m_settings->Rs232Settings(port);
    // Baud, data bits, parity, stop bits: not the record's own order.
    ByteArray body{static_cast<std::uint8_t>(router ? 1 : 0), static_cast<std::uint8_t>(s.BaudRate),
                   static_cast<std::uint8_t>(s.DataBits), static_cast<std::uint8_t>(s.Parity),
                   static_cast<std::uint8_t>(s.StopBits)};
    const ByteArray text = from(command.Command(), 1);
    body.insert(body.end(), text.begin(), text.end());
    return m_Send(testtype::MacroRs232, command, body);
}

bool CSarvelTestMacro::m_TestDelayCommand(const KvCommand &command, std::int32_t node)
{
    // A delay of 0 skips the loop, so no ping is sent. Ping results are not looked at, so a delay
    // does not fail because of them.
    const std::int32_t seconds = command.CmdElement(3);
    const QString kept = m_tree ? m_tree->NodeText(node) : QString();
    std::int32_t remaining = seconds;
    std::int32_t updates = 0;
    bool blink = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < static_cast<qint64>(seconds) * 1000) {
        m_test->LinkObj().Pause(100);
        m_test->Ping();
        // Each pass takes at most one step, due at 0.95 s, 1.95 s and so on. A 3-second delay thus
        // shows 2, 1 and 0, the last just before or as the wait ends.
        if (static_cast<double>(clock.elapsed()) / 1000.0 - updates >= 0.95) {
            ++updates;
            --remaining;
            m_UpdateDelayDisplay(node, remaining, blink);
            blink = !blink;
        }
    }
    // The countdown overwrote the node's text, so the saved one is put back.
    if (m_tree)
        m_tree->SetNodeText(node, kept);
    return true;
}

void CSarvelTestMacro::m_UpdateDelayDisplay(std::int32_t node, std::int32_t remaining, bool blink)
{
    // A slow ping near the end can cause one step more than there are seconds; the negative count
    // is not shown.
    if (remaining < 0 || !m_tree)
        return;
    m_tree->SetDropHighlight(blink ? node : 0);
    QString text = QStringLiteral("Delay ") + QString::number(remaining) + QStringLiteral(" Second");
    // Gives "0 Seconds", "1 Second", "2 Seconds".
    if (remaining == 0 || remaining > 1)
        text += QLatin1Char('s');
    m_tree->SetNodeText(node, text);
    m_tree->Refresh();
}
