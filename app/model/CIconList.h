#pragma once
// Every keypad icon bitmap of the open project (T10), keyed by icon ID.
// Icon IDs are never given twice: every row read counts for LastID, also
// one whose bytes do not load as a picture.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/CBitmap.h"
#include "app/model/IdKeyedList.h"
#include "app/store/ProjectDataAccess.h"

namespace orvo::model {

class kvSource;

class CIconList : public IProjectIdList {
public:
    using Ptr = std::shared_ptr<CBitmap>;

    // The highest ID held; on an empty list each read advances it by one.
    std::int32_t LastID() override { return m_Icons.LastID(); }
    // Empties the list and reads every icon row; 0 or the error number.
    std::int32_t ReadData();
    // Lists the bitmap under the ID (a held ID is refused and logged) and
    // raises LastID to it either way.
    void Add(const Ptr &bitmap, std::int32_t iconId);
    void Remove(std::int32_t iconId);
    // The bitmap of the ID; none (logged) when the list lacks it.
    Ptr Item(std::int32_t iconId) const;
    // The bitmap of the ID or none, unlogged: an icon row whose bytes did not
    // load (a new project's blank rows) is no error.
    Ptr Find(std::int32_t iconId) const { return m_Icons.Contains(iconId) ? Item(iconId) : Ptr(); }
    std::int32_t Count() const { return m_Icons.Count(); }
    void Clear() { m_Icons.Clear(); }
    std::vector<Ptr> NewEnum() const { return m_Icons.Items(); }
    std::vector<std::int32_t> Ids() const { return m_Icons.Ids(); }

    // Writes the bitmap over the picture of the source's icon row; only when
    // exactly that row was updated does the list take the bitmap under the
    // icon ID and the source refer to it. True then.
    bool f_ReplaceIcon(kvSource &source, const Ptr &bitmap);

    // The open project's icon list, or none.
    static CIconList *ProjectIconList();

private:
    std::int32_t m_GetIconList();

    IdKeyedList<CBitmap> m_Icons;
};

} // namespace orvo::model
