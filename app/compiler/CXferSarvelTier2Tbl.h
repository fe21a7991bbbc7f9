#pragma once
// The eight-zone tier-2 table (type 73): per zone and page a 20-key bit map
// of the keys with a tier-2 function; one copy for the primary unit (zones
// 1 to 8) and one for the secondary unit (zones 9 to 16).
#include "app/compiler/CXferOrvoTable.h"

#include <array>
#include <cstdint>
#include <memory>

namespace orvo::model {
class kvZone;
}

class CXferSarvelTier2Tbl {
public:
    static constexpr std::int32_t kType = 73;
    using ZoneEntry = std::array<std::uint8_t, 24>;

    CXferSarvelTier2Tbl() { Clear(); }
    void Clear();
    void CreateXferTbl();
    // Copy 1 for unit 1, copy 2 for any other unit.
    std::shared_ptr<CXferOrvoTable> Tier2XferTbl(std::int32_t unit) const;

private:
    void m_SetZoneEntry(std::int32_t zone, const ZoneEntry &entry);
    ZoneEntry m_BuildZoneTier2Tbl(const orvo::model::kvZone &zone) const;

    std::array<ZoneEntry, 8> m_copy1{};
    std::array<ZoneEntry, 8> m_copy2{};
};
