#pragma once
// One catalogue row (T17): the brand, component and name under which a
// command was picked, its type and the stored command whose bytes it uses.
#include <QString>

#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace orvo::model {

// The record a catalogue row travels in between the model and its writer.
using CmdInfoRecord = CmdInfoData;

class CCmdInfo {
public:
    std::int32_t TovrinType() const { return m_TovrinType; }
    std::int32_t CmdID() const { return m_CmdID; }
    QString Brand() const { return m_Brand; }
    QString Component() const { return m_Component; }
    QString Name() const { return m_Name; }
    std::int32_t ID() const { return m_ID; }

    // For placed commands and the catalogue list only.
    void f_Initialize(const CmdInfoRecord &record);
    // Every field but the reference count, which is left 0.
    CmdInfoRecord f_GetInfoData() const;
    // Has the writer apply UPDATE_ADD or UPDATE_SUB to the row; the count
    // here follows only when exactly one row was updated.
    void f_UpdateRefCount(std::int32_t action);
    // The number of macro entries that use the row, as held.
    std::int32_t RefCount() const { return m_RefCount; }

private:
    std::int32_t m_ID = 0;
    std::int32_t m_CmdID = 0;
    QString m_Brand;
    QString m_Component;
    QString m_Name;
    std::int32_t m_TovrinType = 0;
    std::int32_t m_RefCount = 0;
};

} // namespace orvo::model
