#pragma once
// The two keypad icon tables of a four-zone unit, built from the 1-bit
// 31 by 10 icon bitmaps of sources 1 to 8: the top table holds the upper
// three pixel rows of every icon, the bottom table the lower seven. Each
// table is 256 bytes closed by a CRC-16 stored low byte first.
#include <QString>

#include <array>
#include <cstdint>

#include "app/foundation/ByteArray.h"

namespace orvo::compiler {

class CLunetIcons {
public:
    static constexpr int kSources = 8;
    static constexpr int kIconFileBytes = 102; // headers, colour table, 40 pixel bytes
    static constexpr int kPixelOffset = 62;
    static constexpr int kTableBytes = 256;

    ByteArray TopIcons() const { return m_Top; }
    ByteArray BtmIcons() const { return m_Bottom; }
    // Takes the icon file of a source 1 to 8 (other numbers are ignored and
    // answer true). A file that is not a 1-bit 31 by 10 bitmap, or too short
    // for its pixels, is refused (logged, false) and the source keeps its
    // earlier icon.
    bool Sources(std::int32_t sourceNumber, const ByteArray &iconFile);
    // Builds both tables; false (logged) when the conversion or the closing
    // failed, and then no tables are held.
    bool CreateIcons();

    // Why the last Sources call refused its file.
    QString LastRefusal() const { return m_Refusal; }

private:
    bool m_BytetoBittoNewByte();

    // Per source the 102-byte icon file as the pixels are read: pixel rows
    // bottom-up at offset 62.
    std::array<ByteArray, kSources> m_Stores;
    ByteArray m_Top, m_Bottom;
    QString m_Refusal;
};

} // namespace orvo::compiler
