#pragma once
// One command as a macro holds it. It owns no data: it binds the three
// shared rows behind it, the command bytes (CCommand, T8), the catalogue
// information (CCmdInfo, T17) and the header (kvCmdBlock, T7), finding an
// equal row of each kind or writing a new one when it is made.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/model/OrvoCommandData.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class CCommand;
class CCmdInfo;
class kvCmdBlock;
class kvMacro;
class CCommandList;
class CCmdInfoList;
class CCmdHeaderList;

class KvCommand {
public:
    KvCommand();

    // Output source and zone that the header routes the command to.
    std::int32_t CmdOutputSource() const;
    std::int32_t CmdOutputZone(std::int32_t currentZone) const;
    std::int32_t Position() const { return m_Position; }
    std::shared_ptr<kvCmdBlock> CmdHeaderObj() const { return m_Header; }
    std::shared_ptr<CCommand> CmdObj() const { return m_Command; }
    std::int32_t CommandID() const;
    std::int32_t CmdInfoID() const;
    std::int32_t CmdHeaderID() const;
    ByteArray ToggleCommand() const;
    std::int32_t ToggleCmdLen() const;
    std::int32_t CmdLen() const;
    std::uint8_t CmdParameter() const;
    std::uint8_t CmdElement(std::int32_t n) const;
    std::int32_t CommandType() const;
    ByteArray Command() const;
    QString Name() const;
    QString Brand() const;
    QString Component() const;
    bool IsCmdToggle() const;
    // Make and bind a command of the four-zone or the eight-zone model.
    bool CreateLunetCommand(const OrvoCommandData &data);
    bool CreateSarvelCommand(const OrvoCommandData &data);
    // A new, unplaced command bound to the same three rows.
    std::shared_ptr<KvCommand> Clone() const;
    bool SarvelModifyRouting(const RoutingData &routing);
    bool LunetModifyRouting(const RoutingData &routing);

    // Friends of kvMacro and the macro list.
    MacroEntry f_GetMacroEntry() const;
    void f_SetParent(const std::shared_ptr<kvMacro> &parent) { m_Parent = parent; }
    std::shared_ptr<kvMacro> Parent() const { return m_Parent.lock(); }
    void f_Position(std::int32_t position) { m_Position = position; }
    void f_UpdateRefCount(std::int32_t action);
    bool f_Initialize(const MacroEntry &entry);

    // The header record of a routing for a command type (both models'
    // making, and eight-zone re-routing).
    static HeaderData m_ModifySarvelRouting(const RoutingData &routing, std::int32_t commandType);
    static HeaderData m_GetPwrMgtHeader(const RoutingData &routing, std::int32_t commandType);
    static HeaderData m_GetTriggerHeader(const RoutingData &routing, std::int32_t commandType);
    static void m_GetRs232CommandRouting(HeaderData &header, const RoutingData &routing);

private:
    bool m_GetCmdObj(CommandData &command, CmdInfoData &info, HeaderData &header);
    std::int32_t m_GetCmdID(CommandData &command);
    std::int32_t m_GetInfoID(CmdInfoData &info);
    std::int32_t m_GetHeaderID(HeaderData &header);
    std::shared_ptr<kvCmdBlock> m_GetCmdHeader(const MacroEntry &entry);
    bool m_MakeFromRecords(CommandData command, CmdInfoData info, HeaderData header);
    bool m_ModifyLunetRouting(const RoutingData &routing);

    std::shared_ptr<CCmdInfo> m_Info;
    std::shared_ptr<kvCmdBlock> m_Header;
    std::shared_ptr<CCommand> m_Command;
    CCommandList *m_CommandList = nullptr;
    CCmdInfoList *m_InfoList = nullptr;
    CCmdHeaderList *m_HeaderList = nullptr;
    std::int32_t m_Position = 0;
    std::weak_ptr<kvMacro> m_Parent;
};

} // namespace orvo::model
