#pragma once
// The eight-zone Pirro tables: per zone the codes of its Pirro keys with
// commands and their macro offsets (type 71), and per zone number the
// offset of that zone's record (jump table, type 70).
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <cstdint>
#include <memory>

namespace orvo::model {
class kvZone;
}
class CXferTesselMacroTbl;

class CXferTesselPirroTbl {
public:
    static constexpr std::int32_t kJumpType = 70;
    static constexpr std::int32_t kPirroType = 71;

    void Clear();
    std::shared_ptr<CXferOrvoTable> XferJumpTbl() const;
    std::shared_ptr<CXferOrvoTable> XferPirroTBl() const;
    void CreateXferTbl();

private:
    void m_UpdateJmpTbl(std::int32_t zone, std::uint16_t offset);
    // 1-based position of the record's count byte; 0 when the zone has none.
    std::size_t m_BuildPirroRecord(const orvo::model::kvZone &zone);

    ByteArray m_pirro;
    ByteArray m_jump;
    std::shared_ptr<CXferTesselMacroTbl> m_macroTbl;
};
