#pragma once
// The eight-zone page table (type 66): per keypad in use with commands, its
// pages (0-based source numbers) and the offsets of their GTL records.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace orvo::model {
class kvKeyPad;
}
class CXferTesselGTLTbl;

class CXferTesselPageTbl {
public:
    static constexpr std::int32_t kType = 66;

    void Clear();
    std::shared_ptr<CXferOrvoTable> XferPageTbl() const;
    // 0 (logged) when the keypad has no record.
    std::uint16_t GetPageNdx(std::int32_t keypadId) const;
    void CreateXferTbl();

private:
    std::size_t m_AddPagestoTbl(const orvo::model::kvKeyPad &keypad);

    ByteArray m_table;
    std::map<QString, std::uint16_t> m_index;
    std::shared_ptr<CXferTesselGTLTbl> m_gtlTbl;
};
