#pragma once
// Every stored command of the open project, keyed by ID and indexed by CRC,
// so that a new command is compared only with the stored ones of its CRC
// and equal commands are stored once.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/model/CCommand.h"
#include "app/model/IdKeyedList.h"
#include "app/store/ProjectDataAccess.h"

namespace orvo::model {

class CCommandList : public IProjectIdList {
public:
    using Ptr = std::shared_ptr<CCommand>;

    // The highest ID held; on an empty list each read advances it by one.
    std::int32_t LastID() override { return m_Commands.LastID(); }
    // Reads every T8 row, ascending ID; 0 or the error number (the list is
    // then empty).
    std::int32_t ReadData();
    Ptr ItemByID(std::int32_t id) const { return m_Commands.ItemByID(id); }
    // The stored command equal to the record, or none. A record without a
    // CRC gets it computed and written back.
    Ptr GetCmdObj(CmdRecord &record) const;
    void Add(const Ptr &command);
    std::int32_t Count() const { return m_Commands.Count(); }
    void Clear();
    void Remove(const Ptr &command);
    // The commands in list order (a snapshot).
    std::vector<Ptr> NewEnum() const { return m_Commands.Items(); }

    // The CRC of a record's bytes as a command is stored with it.
    static std::int32_t CommandCRC(const CmdRecord &record);

private:
    // Commands of one CRC in the order they were added.
    using Bucket = std::vector<Ptr>;

    std::int32_t m_GetCommandListByID();
    std::int32_t m_GetCommandListbyCRC();
    std::int32_t m_AddToCRCList(const Ptr &command);
    bool m_AddToIDList(const Ptr &command);
    static bool m_AreCommandsEqual(const CmdRecord &a, const CmdRecord &b);
    const Bucket *m_GetCRCCollection(std::int32_t crc) const;

    IdKeyedList<CCommand> m_Commands;
    std::map<std::int32_t, Bucket> m_ByCRC;
};

} // namespace orvo::model
