#pragma once
// The eight-zone command table (type 72): every command the project uses,
// once, each followed by its toggle code when it has one. Macro entries
// point into it through GetCmdTblNdx.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace orvo::model {
class CCommand;
}

class CXferTesselCmdTbl {
public:
    static constexpr std::int32_t kType = 72;

    // Offset of the command's record (or of its toggle record); 0 when the
    // key is not in the table.
    std::uint16_t GetCmdTblNdx(std::int32_t id, bool toggle) const;
    // An empty table: 01 00 00 00, no index, no records.
    void Clear();
    // Writes the record count and hands out a new table with a copy of the bytes.
    std::shared_ptr<CXferOrvoTable> XferCmdTbl();
    // Appends the command record (and its toggle record); False when a record
    // does not fit its length byte or its offset field, or the key is taken.
    bool AddCmd(const orvo::model::CCommand &command);

    static QString Key(std::int32_t id, bool toggle);

private:
    void m_EnterRecCount();
    std::uint16_t m_AddCmdArray(const ByteArray &data, std::int32_t len);

    std::optional<ByteArray> m_table;
    std::map<QString, std::uint16_t> m_index;
    std::int16_t m_recCount = 0;
};
