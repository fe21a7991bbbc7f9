/*
 * Stores commands and their catalogue information, and keeps the reference count of both. Rows are
 * inserted with the count given in the record, raised or lowered by the two update functions, and
 * purged by f_DeleteNoRefCmds once unreferenced. Changes to a command's count also drive the
 * delayed memory count in MProjectFile; changes to an information row's count do not.
 */
#include "app/store/MTblCmd.h"

#include "app/foundation/ErrorTrap.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblCmd {

namespace {

constexpr std::int32_t kCommands = 8, kInfos = 17;
// T8: ID, CRC, length, bytes, toggle length, toggle bytes, ref count.
constexpr std::int32_t F31 = 31, F35 = 35, F34 = 34, F32 = 32, F96 = 96, F95 = 95, F33 = 33;
// T17: ID, command ID, brand, component, name, type, ref count.
constexpr std::int32_t F89 = 89, F93 = 93, F91 = 91, F92 = 92, F90 = 90, F97 = 97, F94 = 94;

const QString kModule = QStringLiteral("MTblCmd");
const QString kOldModule = QStringLiteral("TovrinPelvanLunet.MTblCmd");

} // namespace

std::int32_t f_SaveCommand(CommandData &data)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_SaveCommand"));
    Columns columns{{F32, Bytes(data.CmdBytes)},
                    {F34, Integer(data.CmdLen)},
                    {F35, Integer(data.CRC)},
                    {F33, Integer(data.RefCount)}};
    // The toggle bytes and their length are written together or not at all; a command without a
    // toggle part leaves both columns unset.
    if (data.ToggleLen > 0) {
        columns.push_back({F95, Bytes(data.ToggleBytes)});
        columns.push_back({F96, Integer(data.ToggleLen)});
    }
    std::int32_t id = 0;
    InsertObject(w, kCommands, F31, &IProjectData::CommandList, columns, id);
    return id;
}

void m_VerifyInfofields(CmdInfoData &data)
{
    orvo::trapped("MTblCmd", "m_VerifyInfofields", [&] {
        CutText(data.Name, kCommandNameWidth);
        CutText(data.Brand, kNameWidth);
        CutText(data.Component, kNameWidth);
    });
}

std::int32_t f_SaveCmdInfo(CmdInfoData &data)
{
    // The texts are cut in the caller's record before the columns are built from it, so the row
    // gets the shortened values.
    m_VerifyInfofields(data);
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_SaveCmdInfo"));
    std::int32_t id = 0;
    InsertObject(w, kInfos, F89, &IProjectData::CommandInfoList,
                 {{F91, Text(data.Brand)},
                  {F93, Integer(data.CmdID)},
                  {F92, Text(data.Component)},
                  {F90, Text(data.Name)},
                  {F97, Integer(data.CmdType)},
                  {F94, Integer(data.RefCount)}},
                 id);
    return id;
}

std::int32_t f_UpdateRefCount(std::int32_t cmdID, std::int32_t action)
{
    std::int32_t count = 0;
    bool changed = false;
    {
        // The inner block ends the writer's life before the timer is touched. A failed change
        // returns from inside it and leaves the timer as it was.
        WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("f_UpdateRefCount"));
        if (!ChangeRefCount(w, kCommands, F33, F31, cmdID, action, count))
            return w.Count();
        // An action that is not a reference action may get this far, but must not restart the
        // memory count.
        changed = IsReferenceAction(action);
    }
    // Every change of a command's count restarts the memory count.
    if (changed)
        MProjectFile::EnableTimer(MDBase::CalculateProjectSize());
    return count;
}

std::int32_t f_UpdateCmdInfoRefCount(std::int32_t infoID, std::int32_t action)
{
    WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("f_UpdateRefCount"));
    std::int32_t count = 0;
    // Same steps as for commands, on the information table and without the timer.
    if (!ChangeRefCount(w, kInfos, F94, F89, infoID, action, count))
        return w.Count();
    return count;
}

std::int32_t f_DeleteNoRefCmds()
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeleteNoRefCmds"));
    std::int32_t count = 0;
    // Both deletes report into the same variable, so the second result replaces the first: 3
    // commands and 5 infos purged return 5. If the command delete fails, the infos are not tried.
    if (!DeleteWhere(w, kCommands, UnreferencedCondition(F33), count) ||
        !DeleteWhere(w, kInfos, UnreferencedCondition(F94), count))
        return w.Count();
    return count;
}

} // namespace MTblCmd
