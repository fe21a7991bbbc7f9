#pragma once
// TEMPORARY: stand-ins for the command, catalogue, icon, source and
// system-data lists and the Pirro key codes that are built on another
// branch. They keep just what the rest of the model calls, so that it builds
// and its tests run against real project files; this file goes when the
// real classes arrive.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class CCommand {
public:
    std::int32_t ID() const { return m_Data.CmdID; }
    std::int32_t CRC() const { return m_Data.CRC; }
    std::int32_t CmdLen() const { return m_Data.CmdLen; }
    ByteArray CmdData() const { return m_Data.CmdBytes; }
    std::int32_t ToggleCmdLen() const { return m_Data.ToggleLen; }
    ByteArray ToggleData() const { return m_Data.ToggleBytes; }
    std::int32_t RefCount() const { return m_Data.RefCount; }
    // Byte n (from 1) of the command; 0 outside.
    std::uint8_t CmdElement(std::int32_t n) const;
    void f_Initialize(const CommandData &d) { m_Data = d; }
    CommandData f_CmdData() const { return m_Data; }
    void f_UpdateRefCount(std::int32_t action);

private:
    CommandData m_Data;
};

class CCommandList : public IdKeyedList<CCommand> {
public:
    std::int32_t ReadData();
    // The stored command with equal bytes; the record's CRC is computed
    // first when it is 0.
    Ptr GetCmdObj(CommandData &record) const;
    void Add(const Ptr &c)
    {
        if (c)
            IdKeyedList::Add(c, c->ID());
    }
    std::vector<Ptr> NewEnum() const { return Items(); }
};

class CCmdInfo {
public:
    std::int32_t TovrinType() const { return m_Data.CmdType; }
    std::int32_t CmdID() const { return m_Data.CmdID; }
    QString Brand() const { return QString::fromStdU16String(m_Data.Brand.str()); }
    QString Component() const { return QString::fromStdU16String(m_Data.Component.str()); }
    QString Name() const { return QString::fromStdU16String(m_Data.Name.str()); }
    std::int32_t ID() const { return m_Data.ID; }
    std::int32_t RefCount() const { return m_Data.RefCount; }
    void f_Initialize(const CmdInfoData &d) { m_Data = d; }
    CmdInfoData f_GetInfoData() const
    {
        CmdInfoData d = m_Data;
        d.RefCount = 0;
        return d;
    }
    void f_UpdateRefCount(std::int32_t action);

private:
    CmdInfoData m_Data;
};

class CCmdInfoList : public IdKeyedList<CCmdInfo> {
public:
    std::int32_t ReadData();
    Ptr GetInfoObj(const CmdInfoData &record) const;
    void Add(const Ptr &i)
    {
        if (i)
            IdKeyedList::Add(i, i->ID());
    }
    Ptr Item(std::int32_t id) const { return ItemByID(id); }
    std::vector<Ptr> NewEnum() const { return Items(); }
};

struct CBitmap {};
class CIconList : public IdKeyedList<CBitmap> {
public:
    std::int32_t ReadData() { return 0; }
};

class CSourceList {
public:
    std::int32_t ReadData() { return 0; }
    void Clear() {}
    std::int32_t Count() const { return 0; }
};

class CSystemDataList {
public:
    std::int32_t ReadData() { return 0; }
    void Clear() {}
};

namespace MPirroCodes {
inline constexpr std::int32_t FirstKeyIndex = 1;
inline constexpr std::int32_t LastKeyIndex = 55;
// Stand-in code of a key: its index, 0 outside 1..55.
inline std::uint8_t PirroCode(std::int32_t keyIndex)
{
    return keyIndex >= FirstKeyIndex && keyIndex <= LastKeyIndex ? static_cast<std::uint8_t>(keyIndex) : 0;
}
} // namespace MPirroCodes

} // namespace orvo::model
