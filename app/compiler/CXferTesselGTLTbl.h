#pragma once
// The eight-zone GTL table (type 67): per page with commands, its keys'
// positions and their tier-1 macro offsets.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

namespace orvo::model {
class kvPage;
}
class CXferTesselMacroTbl;

class CXferTesselGTLTbl {
public:
    static constexpr std::int32_t kType = 67;

    void Clear();
    std::shared_ptr<CXferOrvoTable> XferGTLTbl() const;
    // 0 (logged) when the page has no record.
    std::uint16_t GetGTLRecNdx(std::int32_t pageId) const;
    void CreateXferTbl();

private:
    std::size_t m_AddPagetoTbl(const orvo::model::kvPage &page);

    ByteArray m_table;
    std::map<QString, std::uint16_t> m_index;
    std::shared_ptr<CXferTesselMacroTbl> m_macroTbl;
};
