#pragma once
// The zones of the open project (T15) with their keypads (T16) and Pirro
// key entries (T11), keyed by zone number ("FF" for the sense zone 255).
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvZone.h"

namespace orvo::model {

class CZoneList : private IdKeyedList<kvZone> {
public:
    using IdKeyedList::Count;
    using IdKeyedList::Key;
    using IdKeyedList::Ptr;
    using IdKeyedList::Remove;

    // Empties the list, reads the zones, then their keypad and Pirro links;
    // a link of a zone without a row fails the read. 0 or the fault's number.
    std::int32_t ReadData();
    // A number already held is refused and logged.
    void Add(const Ptr &zone);
    Ptr ItemByZoneNumber(std::int32_t number) const { return ItemByID(number); }
    // Empties the list (it keeps no LastID).
    void Clear() { IdKeyedList::Clear(); }
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
