#pragma once
// One memory table of a base unit as it travels over the link: a type byte,
// a length and the bytes.
#include "app/foundation/ByteArray.h"

#include <cstdint>

class CXferOrvoTable {
public:
    std::int32_t XferTblType = 0;

    std::int32_t XferTblLen() const;
    // A copy of the bytes.
    ByteArray XferTblData() const;
    // Keeps a copy and takes its length.
    void SetXferTblData(const ByteArray &bytes);

private:
    ByteArray m_data;
    std::int32_t m_len = 0;
};
