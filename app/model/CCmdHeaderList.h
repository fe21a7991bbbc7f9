#pragma once
// The command headers of the open project (T7), keyed by ID in insertion
// order, with the search for an equal header that lets equal headers share
// one row.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/IdKeyedList.h"
#include "app/model/kvCmdBlock.h"

namespace orvo::model {

class CCmdHeaderList : public IdKeyedList<kvCmdBlock> {
public:
    // The first header, in list order, equal to the record (type, parameter,
    // destination source and zone, match register, condition count and
    // bytes); none when there is none.
    Ptr GetLunetHeaderObj(const HeaderData &data) const;
    // Empties the list and reads every row sorted by ID: 0, or the number of
    // the fault that stopped it, after which the list is empty again.
    std::int32_t ReadData();
    // Under the key of its ID; a key already held is refused silently.
    void Add(const Ptr &header);
    std::vector<Ptr> NewEnum() const { return Items(); }

    // Two records are equal when every routing field, the condition count
    // and the first count condition bytes agree.
    static bool m_AreLunetHeadersEqual(const HeaderData &a, const HeaderData &b);
};

} // namespace orvo::model
