#pragma once
// The eight-zone keypad icons on their way to the unit: CTesselPrepIcons
// packs the images (CBmpToTesselIcon; the padding column is never packed) of
// sources 1 to 8 into the top block (rows 0 to 7) and the bottom block
// (row 8), 256 bytes each, closed by a CRC-16 low byte first.
#include "app/foundation/ByteArray.h"
#include "app/model/CBmpToTesselIcon.h"

#include <array>
#include <cstdint>
#include <vector>

class CTesselPrepIcons {
public:
    static constexpr std::size_t kBlockSize = 256;

    CTesselPrepIcons();
    ByteArray TopIconData() const;
    ByteArray BottomIconData() const;
    // The whole bitmap file of that source's icon (1 to 8; others change
    // nothing). A file without 36 pixel bytes leaves an empty image, which
    // packs as black.
    void SetSource(std::int32_t sourceNumber, const ByteArray &bitmapFile);
    // The sources whose last assignment gave no image.
    std::vector<std::int32_t> FailedSources() const;

private:
    static ByteArray m_GetTopIconData(const ByteArray &image);
    static ByteArray m_GetBottomIconData(const ByteArray &image);
    static std::uint8_t m_CreateByte(const std::uint8_t *pixels, std::size_t available);
    ByteArray m_Block(ByteArray (*slice)(const ByteArray &), const char *procedure) const;

    std::array<ByteArray, 8> m_Images;
};
