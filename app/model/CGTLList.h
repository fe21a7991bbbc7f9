#pragma once
// The GTL keys of the open project (T4), in the order of their rows.
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvGTL.h"

namespace orvo::model {

class CGTLList : public IdKeyedList<kvGTL> {
public:
    // Empties the list and reads every row (not sorted); 0 or the fault's
    // number.
    std::int32_t ReadData();
    // A key already held is refused and logged.
    void Add(const Ptr &key);
    // None for a missing ID, which is logged.
    Ptr ItemByID(std::int32_t id) const;
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
