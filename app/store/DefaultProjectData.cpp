#include "app/store/DefaultProjectData.h"

std::int32_t CProjectIdList::LastID()
{
    if (!m_Ids.empty())
        return m_LastID;
    std::int32_t value = m_LastID;
    // Raised without wrapping: at the top of the ID range the value stays.
    if (m_LastID < INT32_MAX)
        ++m_LastID;
    return value;
}

void CProjectIdList::Add(std::int32_t id)
{
    m_Ids.insert(id);
    if (id > m_LastID)
        m_LastID = id;
}

void CProjectIdList::Clear()
{
    m_Ids.clear();
    m_LastID = 0;
}

void CDefaultProjectData::Clear()
{
    for (CProjectIdList *l : {&m_Icons, &m_Headers, &m_GTLs, &m_Macros, &m_Pages, &m_Pirros, &m_Keypads, &m_Commands,
                              &m_CommandInfos})
        l->Clear();
}
