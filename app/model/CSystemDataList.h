#pragma once
// The base unit's system settings of the open project: two opaque byte
// records (1 for the first unit, 2 for the second unit of an expanded
// system) in T12. The buffers live as long as the list, so one handed out
// stays the live record across reads.
#include <cstdint>
#include <memory>

#include "app/foundation/CByteArray.h"

namespace orvo::model {

class CSystemDataList {
public:
    CSystemDataList();

    // The live buffer of record 1 or 2; none (logged) for any other number.
    std::shared_ptr<CByteArray> SystemData(std::int32_t recordNumber) const;
    // Empties both records, then reads 1 and 2; 0 or the error number.
    std::int32_t ReadData();
    void Clear();
    // Writes the record's bytes through; the rows written (0 on failure).
    std::int32_t Save(std::int32_t recordNumber);

private:
    std::int32_t m_GetRecordInfo(std::int32_t recordNumber);
    CByteArray &record(std::int32_t recordNumber) const; // raises for other numbers

    std::shared_ptr<CByteArray> m_Records[2];
};

} // namespace orvo::model
