#pragma once
// Every source of the open project (T18), keyed by source number. The icon
// list is read first: each source takes its bitmap from it.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvSource.h"

namespace orvo::model {

class CSourceList {
public:
    using Ptr = std::shared_ptr<kvSource>;

    // Empties the list and reads every source row; 0 or the error number.
    std::int32_t ReadData();
    // Lists the source under its number; a held number is refused (logged).
    void Add(const Ptr &source);
    void Remove(std::int32_t sourceNumber);
    // The source of the number; none, silently, when the list lacks it.
    Ptr Item(std::int32_t sourceNumber) const { return m_Sources.ItemByID(sourceNumber); }
    std::int32_t Count() const { return m_Sources.Count(); }
    void Clear() { m_Sources.Clear(); }
    std::vector<Ptr> NewEnum() const { return m_Sources.Items(); }

private:
    std::int32_t m_GetSourceList();

    IdKeyedList<kvSource> m_Sources;
};

} // namespace orvo::model
