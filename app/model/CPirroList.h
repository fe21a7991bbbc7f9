#pragma once
// The Pirro key entries of the open project (T9).
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvPirro.h"

namespace orvo::model {

class CPirroList : public IdKeyedList<kvPirro> {
public:
    // Empties the list and reads every row sorted by ID; needs the macros
    // read first. 0 or the fault's number.
    std::int32_t ReadData();
    // A key already held is refused and logged.
    void Add(const Ptr &entry);
    // None for a missing ID, which is logged.
    Ptr ItemByID(std::int32_t id) const;
    // A missing ID is logged.
    void Remove(std::int32_t id);
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
