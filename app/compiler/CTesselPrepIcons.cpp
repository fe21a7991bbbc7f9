/*
 * Packs the icons of eight sources into two 256-byte blocks. SetSource converts a bitmap file and
 * keeps the resulting image; TopIconData and BottomIconData each pass their slicing function to
 * m_Block, which lays eight 31-byte slices end to end and closes the block with its checksum.
 * Images are read column by column, nine pixels to a column, and a set bit stands for black in
 * both blocks.
 */
#include "app/compiler/CTesselPrepIcons.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"
#include "app/foundation/MCRC16.h"
#include "app/model/CBitmap.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CTesselPrepIcons";
constexpr std::size_t kRows = 9, kIconColumns = 31;
constexpr std::size_t kSlice = 31, kFilled = 254;
} // namespace

// Sources that are never assigned pack as the blank icon.
CTesselPrepIcons::CTesselPrepIcons() { m_Images.fill(CBmpToTesselIcon().GetBlankTesselIcon()); }

void CTesselPrepIcons::SetSource(std::int32_t sourceNumber, const ByteArray &bitmapFile)
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselPrepIcons.Source", [&] {
        if (sourceNumber < 1 || sourceNumber > 8)
            return;
        orvo::model::CBitmap bmp;
        bmp.GetBmpFromData(bitmapFile);
        m_Images[static_cast<std::size_t>(sourceNumber - 1)] = CBmpToTesselIcon().ConvertBmpToTessel(bmp.DataBytes());
    });
}

std::vector<std::int32_t> CTesselPrepIcons::FailedSources() const
{
    std::vector<std::int32_t> v;
    for (std::size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i].size() != CBmpToTesselIcon::kImageSize)
            v.push_back(static_cast<std::int32_t>(i + 1));
    return v;
}

std::uint8_t CTesselPrepIcons::m_CreateByte(const std::uint8_t *pixels, std::size_t available)
{
    // A pixel the image lacks packs as black.
    std::uint8_t b = 0;
    // Pixel n goes to bit n, so the topmost row is the lowest bit; if only pixel 0 is nonzero, b
    // is 0x01 and the byte returned is 0xFE.
    for (std::size_t n = 0; n < 8; ++n)
        if (n < available && pixels[n] != 0)
            b = MBits::SetBit(b, static_cast<std::int16_t>(n));
    return static_cast<std::uint8_t>(~b);
}

ByteArray CTesselPrepIcons::m_GetTopIconData(const ByteArray &image)
{
    ByteArray slice(kSlice, 0);
    for (std::size_t x = 0; x < kIconColumns; ++x) {
        // Column 30 starts at index 270 and its row 7 is 277; index 278 is left to the bottom
        // block.
        const std::size_t at = kRows * x;
        slice[x] = m_CreateByte(at < image.size() ? image.data() + at : nullptr,
                                at < image.size() ? std::min<std::size_t>(8, image.size() - at) : 0);
    }
    return slice;
}

ByteArray CTesselPrepIcons::m_GetBottomIconData(const ByteArray &image)
{
    ByteArray slice(kSlice, 0);
    for (std::size_t x = 0; x < kIconColumns; ++x) {
        const std::size_t at = kRows * x + kRows - 1;
        slice[x] = at >= image.size() || image[at] == 0 ? 1 : 0;
    }
    return slice;
}

ByteArray CTesselPrepIcons::m_Block(ByteArray (*slice)(const ByteArray &), const char *procedure) const
{
    // Eight slices fill 248 bytes; the last six stay zero but count in the checksum.
    ByteArray block(kFilled, 0);
    orvo::trapped(kModule, procedure, [&] {
        for (std::size_t s = 0; s < m_Images.size(); ++s) {
            const ByteArray part = slice(m_Images[s]);
            std::copy(part.begin(), part.end(), block.begin() + static_cast<std::ptrdiff_t>(kSlice * s));
        }
    });
    // Without a checksum both closing bytes are zero, so the block keeps its 256 bytes.
    const auto crc = MCRC16::CRC16(block);
    block.push_back(crc ? crc->Lo() : 0);
    block.push_back(crc ? crc->Hi() : 0);
    return block;
}

ByteArray CTesselPrepIcons::TopIconData() const { return m_Block(&m_GetTopIconData, "OrvoTovrin.CTesselPrepIcons.TopIconData"); }

ByteArray CTesselPrepIcons::BottomIconData() const
{
    return m_Block(&m_GetBottomIconData, "OrvoTovrin.CTesselPrepIcons.BottomIconData");
}
