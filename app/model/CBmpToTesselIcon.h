#pragma once
// The eight-zone keypad icon image made from a 1-bit bitmap: 288 bytes, one
// per pixel (1 white, 0 black), 32 columns of 9 rows stored column by
// column; column 31 is the bitmap rows' padding. The table compiler packs
// such images for the unit, the icon editors edit them.
#include "app/foundation/ByteArray.h"

#include <cstddef>

class CBmpToTesselIcon {
public:
    static constexpr std::size_t kImageSize = 288;

    // The image of a 1-bit bitmap's pixel bytes (rows of 4 bytes, bottom row
    // first); empty (logged) for fewer than 36 bytes.
    ByteArray ConvertBmpToTessel(const ByteArray &pixelBytes) const;
    // All white.
    ByteArray GetBlankTesselIcon() const;
};

// The same two conversions as free functions.
namespace MBmpToSarvelIcon {
ByteArray BmpToSarvelIcon(const ByteArray &pixelBytes);
ByteArray GetBlankSarvelIcon();
} // namespace MBmpToSarvelIcon
