#pragma once
// The keypads of the open project (T3) with their pages (T2).
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvKeyPad.h"

namespace orvo::model {

class CKeyPadList : public IdKeyedList<kvKeyPad> {
public:
    // Empties the list, reads the keypads sorted by ID, then their page
    // links; needs the pages read first. 0 or the fault's number.
    std::int32_t ReadData();
    // A key already held is refused and logged.
    void Add(const Ptr &keypad);
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
