/*
 * Holds a catalogue row as Qt strings and converts it from and to the record with BStr texts that
 * the store uses. Changes of the reference count go to the table first and reach the object
 * afterwards.
 */
#include "app/model/CCmdInfo.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CCommand.h"
#include "app/store/MTblCmd.h"

namespace orvo::model {

namespace {
QString fromBStr(const orvo::com::BStr &s) { return QString::fromStdU16String(s.str()); }
orvo::com::BStr toBStr(const QString &s) { return orvo::com::BStr(s.toStdU16String()); }
} // namespace

void CCmdInfo::f_Initialize(const CmdInfoRecord &record)
{
    m_ID = record.ID;
    m_CmdID = record.CmdID;
    m_Brand = fromBStr(record.Brand);
    m_Component = fromBStr(record.Component);
    m_Name = fromBStr(record.Name);
    m_TovrinType = record.CmdType;
    m_RefCount = record.RefCount;
}

CmdInfoRecord CCmdInfo::f_GetInfoData() const
{
    CmdInfoRecord r;
    r.ID = m_ID;
    r.CmdID = m_CmdID;
    r.Brand = toBStr(m_Brand);
    r.Component = toBStr(m_Component);
    r.Name = toBStr(m_Name);
    r.CmdType = m_TovrinType;
    r.RefCount = 0;
    return r;
}

void CCmdInfo::f_UpdateRefCount(std::int32_t action)
{
    orvo::trapped("OrvoTovrin.CCmdInfo", "OrvoTovrin.CCmdInfo.f_UpdateRefCount", [&] {
        // The writer's result is taken as the number of rows changed: with UPDATE_ADD a held count
        // of 3 becomes 4 on a result of 1 and stays 3 on 0.
        followRefCount(m_RefCount, action,
                       [&](std::int32_t a) { return MTblCmd::f_UpdateCmdInfoRefCount(m_ID, a); });
    });
}

} // namespace orvo::model
