#pragma once
// The RS-232 input entries of the open project (T20), keyed by ID.
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvRS232.h"

namespace orvo::model {

class CRS232List : private IdKeyedList<kvRS232> {
public:
    using IdKeyedList::Count;
    using IdKeyedList::Ptr;
    using IdKeyedList::Remove;

    // Adds an entry for every row sorted by ID (the list is cleared before
    // by the project root); needs the macros read first. 0 or the fault's
    // number.
    std::int32_t ReadData();
    // The entry with that ID, its row written when missing; none when the
    // row could not be written.
    Ptr CreateRS232(std::int32_t id);
    void Add(const Ptr &entry);
    Ptr Item(std::int32_t id) const { return ItemByID(id); }
    void Clear() { IdKeyedList::Clear(); }
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
