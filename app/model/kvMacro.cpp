/*
 * Keeps an ordered list of commands in step with the macro's stored entries. AddCommand and
 * RemoveCommand change the store first, then the list, the command's parent and its reference
 * count, and renumber the commands at the end. Loading goes another way: f_Initialize sets the ID
 * and the count, and f_AddEntry places commands without writing. AddCommand raises its errors to
 * the caller, while RemoveCommand logs them.
 */
#include "app/model/kvMacro.h"

#include "app/foundation/MErrorHandler.h"
#include "app/model/CError.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/store/MTblMacro.h"

namespace orvo::model {

namespace {

void logModelError(const char *module, const char *procedure, const ModelError &e)
{
    MErrorHandler::LogError(QLatin1String(module), QLatin1String(procedure), e.number(), e.description(), e.line());
}

} // namespace

kvMacro::kvMacro() { m_Commands.SetEstimatedCount(kMaxCommands); }

std::shared_ptr<KvCommand> kvMacro::Command(std::int32_t position) const { return m_Commands.Item(position); }

std::int32_t kvMacro::CommandType(std::int32_t position) const
{
    auto c = Command(position);
    // An empty position gives type 0, so callers can ask without testing for the command first.
    return c ? c->CommandType() : 0;
}

std::int16_t kvMacro::CommandCount() const { return static_cast<std::int16_t>(m_Commands.Count()); }

void kvMacro::AddCommand(const std::shared_ptr<KvCommand> &command, std::int16_t position)
{
    const QString check = QStringLiteral("kvMacro.AddCommand");
    const QString add = QStringLiteral("kvMacro.AddCmdBlock");
    // The tests run before anything is written: the macro needs a row of its own, and the command
    // needs its info row, its header row and a length above 0.
    if (m_ID <= 0 || !command || command->CmdInfoID() <= 0)
        CError().RaiseError(520, check);
    if (command->CmdHeaderID() <= 0)
        CError().RaiseError(521, check);
    if (command->CmdLen() <= 0)
        CError().RaiseError(526, check);
    if (position < 0)
        CError().RaiseError(517, check);
    std::int32_t at = position;
    // With 5 commands, positions 0 and 9 both become 6 and append, while 3 stays 3 and inserts
    // before the present third command.
    if (at == 0 || at > CommandCount())
        at = CommandCount() + 1;
    // A place the list cannot take is refused before the entry is written.
    if (!ValidPosition(at))
        CError().RaiseError(517, add);
    // The command supplies the content of the entry, but the macro and the position are set here,
    // since the command may still carry those of another place or none.
    MacroEntry entry = command->f_GetMacroEntry();
    entry.MacroID = m_ID;
    entry.Position = at;
    const std::int32_t status = MTblMacro::f_AddCommand(entry);
    if (status != 0)
        CError().RaiseError(status, add);
    if (!m_Commands.InsertItem(command, static_cast<std::int16_t>(at))) {
        // The list refused after all: take the entry out again so that the
        // file keeps what memory holds.
        MTblMacro::f_RemoveCommand(entry);
        CError().RaiseError(517, add);
    }
    // The reference is counted only once both the store and the list have taken the command, so
    // the refusals above have no count to undo.
    command->f_UpdateRefCount(kRefAdd);
    // shared_from_this needs a shared_ptr that already owns this macro; on a macro created as a
    // plain object it throws.
    command->f_SetParent(shared_from_this());
    m_UpdateCmdPositions();
}

void kvMacro::RemoveCommand(std::int16_t position)
{
    const QString source = QStringLiteral("kvMacro.RemoveCmdBlock");
    // The errors 520 and 514 raised inside are caught below as well. A caller sees a failed
    // removal only by the command still being in its place.
    try {
        if (m_ID < 1)
            CError().RaiseError(520, source);
        auto command = Command(position);
        if (!command)
            return;
        MacroEntry entry = command->f_GetMacroEntry();
        entry.MacroID = m_ID;
        entry.Position = position;
        // Only a delete of the one entry takes the command out: otherwise it
        // keeps its place, its position and its parent, as the file does.
        if (MTblMacro::f_RemoveCommand(entry) != 1)
            CError().RaiseError(514, source);
        // The command is detached before it leaves the list: position 0 and no parent. The local
        // pointer keeps it alive through these steps even if the list held the last other one.
        command->f_Position(0);
        command->f_SetParent({});
        command->f_UpdateRefCount(kRefSub);
        m_Commands.Remove(position);
        m_UpdateCmdPositions();
    } catch (const ModelError &e) {
        logModelError("kvMacro", "kvMacro.RemoveCommand", e);
    } catch (...) {
        // Errors that are not a ModelError are turned into a number, a text and a line here, so
        // they are logged in the same form.
        orvo::TrappedError e = orvo::currentError(0);
        MErrorHandler::LogError(QStringLiteral("kvMacro"), QStringLiteral("kvMacro.RemoveCommand"), e.number,
                                e.description, e.line);
    }
}

void kvMacro::Clone(kvMacro &destination)
{
    std::int32_t failure = 0;
    QString text;
    // The count is read once before the loop. If the destination is this same macro, the appended
    // copies are not copied again.
    const std::int32_t n = CommandCount();
    for (std::int32_t p = 1; p <= n; ++p) {
        if (auto command = Command(p)) {
            try {
                destination.AddCommand(command->Clone(), 0);
            } catch (const ModelError &e) {
                // A failed copy does not stop the loop. Each failure overwrites the one before, so
                // the log shows the last one.
                failure = e.number();
                text = e.description();
            }
        }
        // The check follows the append, so a copy may reach one past the limit.
        if (destination.CommandCount() > kMaxCommands)
            break;
    }
    if (failure)
        MErrorHandler::LogError(QStringLiteral("OrvoTovrin.kvMacro"), QStringLiteral("OrvoTovrin.kvMacro.Clone"),
                                failure, text, 0);
}

void kvMacro::Clear()
{
    orvo::trapped("OrvoTovrin.kvMacro", "OrvoTovrin.kvMacro.Clear", [&] {
        // The commands give back their references before the macro's rows are deleted, and the
        // list is emptied last because this loop still reads it. The ID becomes 0 only after the
        // delete has used it.
        for (std::int32_t p = 1; p <= CommandCount(); ++p)
            if (auto c = Command(p))
                c->f_UpdateRefCount(kRefSub);
        MTblMacro::f_DeleteMacro(m_ID);
        m_ID = 0;
        m_Commands.Clear();
    });
}

MacroData kvMacro::f_GetMacroData() const
{
    MacroData d;
    d.EntryCount = CommandCount();
    for (std::int32_t p = 1; p <= CommandCount(); ++p) {
        auto c = Command(p);
        // An empty place yields a default entry, so the entry at index p - 1 belongs to position
        // p. The macro's ID and reference count are not filled in.
        d.Entries.push_back(c ? c->f_GetMacroEntry() : MacroEntry{});
    }
    return d;
}

void kvMacro::f_UpdateEntry(std::int32_t position)
{
    orvo::trapped("kvMacro", "kvMacro.f_UpdateEntry", [&] {
        auto c = Command(position);
        if (!c)
            return;
        MacroEntry e = c->f_GetMacroEntry();
        e.MacroID = m_ID;
        e.Position = position;
        MTblMacro::f_UpdateMacroEntry(e);
    });
}

bool kvMacro::f_AddEntry(const std::shared_ptr<KvCommand> &command, std::int32_t position)
{
    const std::int32_t at = position == 0 ? CommandCount() + 1 : position;
    if (!ValidPosition(at))
        return false;
    // The command's own parent and position are not set here, unlike in AddCommand; whoever loads
    // the macro must see to them.
    return m_Commands.Add(command, at);
}

void kvMacro::f_Initialize(const MacroData &d)
{
    // Both checks come before the assignments, so a refused record leaves ID and count as they
    // were.
    CheckShortID(d.ID, "Macro");
    CheckShortID(d.RefCount < 0 ? 0 : d.RefCount, "Macro reference count");
    m_ID = static_cast<std::int16_t>(d.ID);
    m_RefCount = static_cast<std::int16_t>(d.RefCount);
}

void kvMacro::f_RemoveCmdEntry(std::int32_t position)
{
    orvo::trapped("OrvoTovrin.kvMacro", "OrvoTovrin.kvMacro.f_RemoveCmdEntry", [&] { m_Commands.Remove(position); });
}

void kvMacro::f_UpdateRefCount(std::int32_t action)
{
    if (action != kRefAdd && action != kRefSub)
        return;
    if (MTblMacro::UpdateRefCount(m_ID, action) == 1)
        m_RefCount = static_cast<std::int16_t>(m_RefCount + (action == kRefAdd ? 1 : -1));
}

bool kvMacro::m_UpdateCmdPositions()
{
    bool ok = true;
    // Each command is told its place in the list, which an insert or a removal may have moved. A
    // gap makes the result false but does not stop the numbering; both callers in this class
    // ignore the result.
    for (std::int32_t p = 1; p <= CommandCount(); ++p) {
        if (auto c = Command(p))
            c->f_Position(p);
        else
            ok = false;
    }
    return ok;
}

} // namespace orvo::model
