/*
 * Unpacks the pixel bytes of a 1-bit bitmap into an image of one byte per pixel, turning bottom-up
 * rows into top-down columns. The class method and the free function share one conversion and
 * differ only in the names they give the error trap, which hands back an empty array on a fault.
 */
#include "app/model/CBmpToTesselIcon.h"

#include <QString>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"

namespace {
constexpr std::size_t kRows = 9, kColumns = 32, kRowBytes = 4;
constexpr std::size_t kPixelBytes = kRows * kRowBytes;

ByteArray convert(const ByteArray &pixelBytes)
{
    // Only too few bytes are refused; bytes past the 36th are ignored.
    if (pixelBytes.size() < kPixelBytes)
        orvo::raise(orvo::err::SubscriptOutOfRange,
                    QStringLiteral("An eight-zone icon needs %1 pixel bytes, not %2").arg(kPixelBytes).arg(pixelBytes.size()));
    ByteArray image(CBmpToTesselIcon::kImageSize, 1);
    // The first row stored is the bottom one.
    for (std::size_t r = 0; r < kRows; ++r) {
        const std::size_t y = kRows - 1 - r;
        for (std::size_t x = 0; x < kColumns; ++x) {
            const std::uint8_t b = pixelBytes[r * kRowBytes + x / 8];
            // The leftmost pixel is the highest bit. For r = 0 and x = 9 this reads bit 6 of byte
            // 1 and writes image[9 * 9 + 8], index 89, the bottom pixel of column 9.
            image[kRows * x + y] = static_cast<std::uint8_t>(MBits::IsBitSet(b, static_cast<std::int16_t>(7 - x % 8)));
        }
    }
    return image;
}
} // namespace

ByteArray CBmpToTesselIcon::ConvertBmpToTessel(const ByteArray &pixelBytes) const
{
    return orvo::trapped("OrvoTovrin.CBmpToTesselIcon", "OrvoTovrin.CBmpToTesselIcon.ConvertBmpToTessel", ByteArray(),
                         [&] { return convert(pixelBytes); });
}

ByteArray CBmpToTesselIcon::GetBlankTesselIcon() const { return ByteArray(kImageSize, 1); }

namespace MBmpToSarvelIcon {
ByteArray BmpToSarvelIcon(const ByteArray &pixelBytes)
{
    return orvo::trapped("OrvoTovrin.MBmpToSarvelIcon", "OrvoTovrin.MBmpToSarvelIcon.BmpToSarvelIcon", ByteArray(),
                         [&] { return convert(pixelBytes); });
}
ByteArray GetBlankSarvelIcon() { return ByteArray(CBmpToTesselIcon::kImageSize, 1); }
} // namespace MBmpToSarvelIcon
