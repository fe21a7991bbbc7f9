#pragma once
// The least of the in-memory project that the store needs until the object
// model exists: one ID list per kind of object, each keeping its LastID.
#include <cstdint>
#include <set>

#include "app/store/ProjectDataAccess.h"

class CProjectIdList : public IProjectIdList {
public:
    // The highest ID held. An empty list hands out its stored value and then
    // raises it by one, so two reads on an empty list differ.
    std::int32_t LastID() override;
    void SetLastID(std::int32_t id) { m_LastID = id; }
    // Keeps the ID and raises LastID to it when it is higher.
    void Add(std::int32_t id);
    void Remove(std::int32_t id) { m_Ids.erase(id); }
    bool Contains(std::int32_t id) const { return m_Ids.count(id) != 0; }
    std::int32_t Count() const { return static_cast<std::int32_t>(m_Ids.size()); }
    // Empties the list; LastID becomes 0.
    void Clear();

private:
    std::set<std::int32_t> m_Ids;
    std::int32_t m_LastID = 0;
};

class CDefaultProjectData : public IProjectData {
public:
    CProjectIdList &IconList() override { return m_Icons; }
    CProjectIdList &CmdHeaderList() override { return m_Headers; }
    CProjectIdList &GTLList() override { return m_GTLs; }
    CProjectIdList &MacroList() override { return m_Macros; }
    CProjectIdList &PageList() override { return m_Pages; }
    CProjectIdList &PirroList() override { return m_Pirros; }
    CProjectIdList &KeypadList() override { return m_Keypads; }
    CProjectIdList &CommandList() override { return m_Commands; }
    CProjectIdList &CommandInfoList() override { return m_CommandInfos; }
    // Empties every list.
    void Clear() override;

private:
    CProjectIdList m_Icons, m_Headers, m_GTLs, m_Macros, m_Pages, m_Pirros, m_Keypads, m_Commands, m_CommandInfos;
};
