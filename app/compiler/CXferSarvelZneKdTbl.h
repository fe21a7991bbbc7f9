#pragma once
// The eight-zone zone table (type 77: per zone number the offset of its
// record) and keypad table (type 65: per zone its keypad positions and the
// keypads' page-table offsets).
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <cstdint>
#include <memory>

namespace orvo::model {
class kvZone;
}
class CXferTesselPageTbl;

class CXferSarvelZneKdTbl {
public:
    static constexpr std::int32_t kKeypadType = 65;
    static constexpr std::int32_t kZoneType = 77;

    void CreateXferTbl();
    void Clear();
    std::shared_ptr<CXferOrvoTable> XferKeypadTbl() const;
    std::shared_ptr<CXferOrvoTable> XferZoneTbl() const;

private:
    void m_AddKeypadNdx(std::int32_t zone, std::uint16_t offset);
    std::size_t m_BuildKeypadTbl(const orvo::model::kvZone &zone);

    std::shared_ptr<CXferTesselPageTbl> m_pageTbl;
    ByteArray m_keypads;
    ByteArray m_zones;
    std::int32_t m_zoneCount = 0;
    std::int32_t m_entryTotal = 0;
};
