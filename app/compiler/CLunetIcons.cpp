/*
 * Turns up to eight small 1-bit bitmaps into two 256-byte tables of column bytes. Sources checks a
 * file and copies its 40 pixel bytes into that source's store. CreateIcons then has
 * m_BytetoBittoNewByte read the eight stores column by column, and closeTable pads each table and
 * appends its CRC. The stores outlast a build, so sources may be set in any order before
 * CreateIcons.
 */
#include "app/compiler/CLunetIcons.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MCRC16.h"

namespace orvo::compiler {
namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CLunetIcons";
// A row of 31 one-bit pixels takes 4 bytes because bitmap rows are padded to 32 bits. The lowest
// bit of the fourth byte is that padding.
constexpr int kWidth = 31, kHeight = 10, kRowBytes = 4;
constexpr int kPixelBytes = kHeight * kRowBytes;
constexpr int kIconColumns = 31;
constexpr int kBuilt = CLunetIcons::kSources * kIconColumns; // 248 bytes a table
constexpr int kCrcAt = 254;

std::int32_t le32(const ByteArray &b, std::size_t at)
{
    // The top byte is made unsigned before the shift, since a byte of 128 or more shifted by 24
    // does not fit a signed int.
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
std::int32_t le16(const ByteArray &b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// The 40 pixel bytes of an icon file, stored rows bottom-up, or a reason
// for refusing it. The headers are checked before any pixel is read, and
// the pixels are taken where the file says they are.
QString pixelsOf(const ByteArray &file, ByteArray &pixels)
{
    constexpr std::size_t kInfoAt = 14, kMinInfo = 40;
    // These 54 bytes cover every header field read below, the last of which ends at byte 33.
    if (file.size() < kInfoAt + kMinInfo)
        return QStringLiteral("Icon file too short for a bitmap (%1 bytes)").arg(file.size());
    if (file[0] != 'B' || file[1] != 'M')
        return QStringLiteral("Icon file is not a bitmap");
    const std::int32_t infoSize = le32(file, kInfoAt);
    const std::int32_t width = le32(file, 18), height = le32(file, 22);
    const std::int32_t planes = le16(file, 26), bits = le16(file, 28), compression = le32(file, 30);
    if (infoSize < static_cast<std::int32_t>(kMinInfo) || planes != 1 || compression != 0)
        return QStringLiteral("Icon bitmap has an unsupported header");
    if (bits != 1 || width != kWidth || (height != kHeight && height != -kHeight))
        return QStringLiteral("Icon bitmap is not 1 bit per pixel, 31 by 10 pixels");
    // Read as unsigned and held in 64 bits, a huge offset can neither turn negative nor wrap in
    // the sums below. With a 40-byte info header it must be at least 54.
    const std::int64_t offset = static_cast<std::uint32_t>(le32(file, 10));
    if (offset < static_cast<std::int64_t>(kInfoAt) + infoSize ||
        offset + kPixelBytes > static_cast<std::int64_t>(file.size()))
        return QStringLiteral("Icon bitmap pixels lie outside the file");
    pixels.assign(kPixelBytes, 0);
    for (int r = 0; r < kHeight; ++r) {
        // A top-down file (negative height) holds its rows the other way.
        const int from = height > 0 ? r : kHeight - 1 - r;
        std::copy_n(file.begin() + offset + from * kRowBytes, kRowBytes, pixels.begin() + r * kRowBytes);
    }
    return {};
}

bool closeTable(ByteArray &table)
{
    // Zeros fill the 248 built bytes up to 254 before the CRC is taken, so the CRC covers the
    // padding and its two bytes bring the table to 256.
    table.resize(kCrcAt, 0);
    const auto crc = MCRC16::CRC16(table);
    if (!crc)
        orvo::raise(orvo::err::InternalError, QStringLiteral("CRC of the icon table failed"));
    table.push_back(crc->Lo());
    table.push_back(crc->Hi());
    return true;
}

} // namespace

bool CLunetIcons::Sources(std::int32_t sourceNumber, const ByteArray &iconFile)
{
    if (sourceNumber < 1 || sourceNumber > kSources)
        return true;
    return orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIcons.Sources", false, [&] {
        ByteArray pixels;
        m_Refusal = pixelsOf(iconFile, pixels);
        if (!m_Refusal.isEmpty())
            orvo::raise(orvo::err::InvalidCall, m_Refusal);
        // The pixels go to one fixed offset, whatever offset the file used, so that the conversion
        // reads all stores alike.
        ByteArray store(kIconFileBytes, 0);
        std::copy(pixels.begin(), pixels.end(), store.begin() + kPixelOffset);
        m_Stores[sourceNumber - 1] = std::move(store);
        return true;
    });
}

bool CLunetIcons::m_BytetoBittoNewByte()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIcons.m_BytetoBittoNewByte", false, [&] {
        ByteArray top, bottom;
        top.reserve(kTableBytes);
        bottom.reserve(kTableBytes);
        for (const ByteArray &s : m_Stores) {
            // An unset source reads as zero bits, which count as lit: its columns become 224 in
            // the top table and 127 in the bottom one.
            const ByteArray store = s.empty() ? ByteArray(kIconFileBytes, 0) : s;
            // lit(r, c): stored row r (1 = bottom), column c, a 0 bit.
            auto lit = [&](int r, int c) {
                // Column 1 is the highest bit of the first byte; column 31 is byte 30 / 8 = 3, bit
                // 7 - 30 % 8 = 1.
                const std::uint8_t b = store.at(kPixelOffset + (r - 1) * kRowBytes + (c - 1) / 8);
                return ((b >> (7 - (c - 1) % 8)) & 1) == 0 ? 1 : 0;
            };
            for (int c = 1; c <= kIconColumns; ++c) {
                top.push_back(static_cast<std::uint8_t>(128 * lit(8, c) + 64 * lit(9, c) + 32 * lit(10, c)));
                int low = 0;
                // The lowest row lands in bit 6 and row 7 in bit 0, so bit 7 stays clear.
                for (int r = 1; r <= 7; ++r)
                    low |= lit(r, c) << (7 - r);
                bottom.push_back(static_cast<std::uint8_t>(low));
            }
        }
        if (top.size() != kBuilt || bottom.size() != kBuilt)
            orvo::raise(orvo::err::InternalError);
        m_Top = std::move(top);
        m_Bottom = std::move(bottom);
        return true;
    });
}

bool CLunetIcons::CreateIcons()
{
    m_Top.clear();
    m_Bottom.clear();
    // A table half built would go out with a valid CRC over wrong icons.
    if (!m_BytetoBittoNewByte())
        return false;
    const bool closed = orvo::trapped(kModule, "TovrinPelvanLunet.CLunetIcons.CreateIcons", false,
                                      [&] { return closeTable(m_Top) && closeTable(m_Bottom); });
    // The top table may already be closed when the bottom one fails, so both are dropped.
    if (!closed) {
        m_Top.clear();
        m_Bottom.clear();
    }
    return closed;
}

} // namespace orvo::compiler
