#pragma once
// The eight-zone header table (type 69): where each referenced command
// header sends its command and under which conditions. Macro entries point
// into it through GetEntryNdx.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace orvo::model {
class kvCmdBlock;
}

class CXferTesselHeaderTbl {
public:
    static constexpr std::int32_t kType = 69;

    // A record for every header of the project with a reference count above
    // 0, in list order; then the count.
    void CreateXferTbl();
    std::shared_ptr<CXferOrvoTable> XferHeaderTBl() const;
    void Clear();
    // 0 when the header is not in the table (nothing logged).
    std::uint16_t GetEntryNdx(std::int32_t id) const;

    // The bytes after the length byte of a header's record.
    static ByteArray RecordBytes(const orvo::model::kvCmdBlock &header);

private:
    // 1-based position of the new record's length byte.
    std::size_t m_AddHeaderToTbl(const orvo::model::kvCmdBlock &header);
    void m_EnterRecCount(std::uint16_t count);

    std::map<QString, std::uint16_t> m_index;
    std::optional<ByteArray> m_table;
};
