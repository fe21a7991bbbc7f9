#pragma once
// The pages of the open project (T1) with their GTL keys (T14).
#include <cstdint>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvPage.h"

namespace orvo::model {

class CPageList : public IdKeyedList<kvPage> {
public:
    // Empties the list, reads the pages sorted by ID, then their key links;
    // needs the GTL keys read first. 0 or the fault's number.
    std::int32_t ReadData();
    // A key already held is refused and logged.
    void Add(const Ptr &page);
    std::vector<Ptr> NewEnum() const { return Items(); }
};

} // namespace orvo::model
