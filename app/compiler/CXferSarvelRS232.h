#pragma once
// The eight-zone RS232 input table (type 76): for each RS232 input command
// with a macro, its number (entry ID - 1) and the offset of its macro's
// entry in the macro table.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <cstdint>
#include <memory>

class CXferSarvelRS232 {
public:
    static constexpr std::int32_t kType = 76;

    CXferSarvelRS232() { Clear(); }
    // The 3-byte header 01 00 00.
    void Clear();
    std::shared_ptr<CXferOrvoTable> XferRS232Tbl() const;
    // Appends to the cleared table; False (and the table cleared) after an
    // error, a macro offset the unit cannot address among them.
    bool CreateXferTbl();

private:
    ByteArray m_table;
};
