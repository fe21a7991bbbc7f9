#pragma once
// Every catalogue row of the open project, keyed by ID and grouped by the
// stored command and type it names, so that an equal row is found among the
// few of its group and stored once.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/model/CCmdInfo.h"
#include "app/model/IdKeyedList.h"
#include "app/store/ProjectDataAccess.h"

namespace orvo::model {

class CCmdInfoList : public IProjectIdList {
public:
    using Ptr = std::shared_ptr<CCmdInfo>;

    // The highest ID held; on an empty list each read advances it by one.
    std::int32_t LastID() override { return m_Infos.LastID(); }
    // The stored info equal to the record (texts compared without case, as
    // the writer stores them), or none.
    Ptr GetInfoObj(const CmdInfoRecord &record) const;
    // Reads every T17 row by brand, component and name; 0 or the error
    // number (what was read stays).
    std::int32_t ReadData();
    void Add(const Ptr &info);
    Ptr Item(std::int32_t id) const { return m_Infos.ItemByID(id); }
    Ptr ItemByID(std::int32_t id) const { return Item(id); }
    std::int32_t Count() const { return m_Infos.Count(); }
    void Clear();
    std::vector<Ptr> NewEnum() const { return m_Infos.Items(); }

private:
    using Group = std::vector<Ptr>;
    using GroupKey = std::pair<std::int32_t, std::int32_t>; // command ID, type

    static bool m_IsInfoDataEqual(const CmdInfoRecord &stored, const CmdInfoRecord &wanted);
    void m_AddInfoToCmdIDList(const Ptr &info);
    const Group *m_GetCmdIdCollection(const GroupKey &key) const;
    std::int32_t m_GetCmdInfoList();

    IdKeyedList<CCmdInfo> m_Infos;
    std::map<GroupKey, Group> m_Groups;
};

} // namespace orvo::model
