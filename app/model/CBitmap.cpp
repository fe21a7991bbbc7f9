#include "app/model/CBitmap.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include "app/foundation/ErrorTrap.h"

namespace orvo::model {

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CBitmap";
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

std::uint32_t u32(const ByteArray &b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const ByteArray &b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool isBmp(const ByteArray &b) { return b.size() >= 2 && b[0] == 'B' && b[1] == 'M'; }

// The fields of a BMP file read at fixed offsets, only once the header and
// the sizes show that they are there.
struct BmpLayout {
    std::size_t tableAt = 0;  // first colour-table entry
    std::size_t pixelAt = 0;  // first pixel byte
    std::int32_t bits = 0;    // bits per pixel
    std::uint32_t colours = 0; // colour-table entries named by the header
    bool plainBottomUp = false; // uncompressed rows, the bottom row first
};

// The largest picture file the program reads whole (a 1024 x 1024 bitmap
// of 32 bits is 4 MB); keypad icons are about a hundred bytes.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024 + 1024;

std::optional<BmpLayout> bmpLayout(const ByteArray &b)
{
    if (!isBmp(b) || b.size() < kFileHeader + kInfoHeader)
        return std::nullopt;
    const std::uint32_t declared = u32(b, 2);
    const std::uint32_t infoSize = u32(b, kFileHeader);
    if ((declared != 0 && declared > b.size()) || infoSize < kInfoHeader || infoSize > b.size() - kFileHeader)
        return std::nullopt;
    BmpLayout l;
    l.tableAt = kFileHeader + infoSize;
    l.pixelAt = u32(b, 10);
    l.bits = u16(b, 28);
    l.colours = u32(b, 46);
    if (l.pixelAt < l.tableAt || l.pixelAt >= b.size())
        return std::nullopt;
    const auto width = static_cast<std::int64_t>(static_cast<std::int32_t>(u32(b, 18)));
    const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(u32(b, 22)));
    const std::uint32_t compression = u32(b, 30);
    if (width <= 0 || height == 0 || l.bits == 0)
        return std::nullopt;
    l.plainBottomUp = compression == 0 && height > 0;
    if (compression == 0) { // plain rows: they must all be there
        const std::int64_t row = (width * l.bits + 31) / 32 * 4;
        const std::int64_t rows = height < 0 ? -height : height;
        // row * rows can pass the 64 bits for the widest headers
        if (row > static_cast<std::int64_t>(b.size() - l.pixelAt) / rows)
            return std::nullopt;
    }
    return l;
}

} // namespace

std::int32_t CBitmap::Width() const { return m_Width; }
std::int32_t CBitmap::Height() const { return m_Height; }

void CBitmap::m_Clear()
{
    m_Bytes.clear();
    m_Palette.clear();
    m_FileName.clear();
    m_Picture = QImage();
    m_Width = m_Height = m_BitsPixel = 0;
    m_IconLayout = false;
}

bool CBitmap::m_DoesPicHavePal() const { return m_BitsPixel == 1 || m_BitsPixel == 4 || m_BitsPixel == 8; }

QImage CBitmap::m_GetPictureObj(const ByteArray &bytes) const
{
    if (bytes.empty())
        return {};
    // A damaged BMP is refused before anything is read from it at a fixed
    // offset; other formats are the decoder's business.
    if (isBmp(bytes) && !bmpLayout(bytes))
        return {};
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

bool CBitmap::m_GetBMPInfo()
{
    m_Width = m_Picture.width();
    m_Height = m_Picture.height();
    // The decoder widens 4-bit and 24-bit images; the file tells the depth.
    auto layout = bmpLayout(m_Bytes);
    m_BitsPixel = layout ? layout->bits : m_Picture.depth();
    // Only such a file gives the pixel rows the icon tables take; a PNG or
    // a compressed or top-down bitmap of the same size does not.
    m_IconLayout = layout && layout->plainBottomUp;
    return true;
}

bool CBitmap::m_GetPalEntries()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CBitmap.m_GetPalEntries", false, [&] {
        m_Palette.clear();
        auto layout = bmpLayout(m_Bytes);
        if (!m_DoesPicHavePal() || !layout)
            return true;
        std::size_t count = layout->colours ? layout->colours : (std::size_t{1} << m_BitsPixel);
        // Never beyond the bytes the file holds.
        count = std::min(count, (m_Bytes.size() - layout->tableAt) / 4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = layout->tableAt + 4 * i;
            m_Palette.push_back({m_Bytes[at], m_Bytes[at + 1], m_Bytes[at + 2], m_Bytes[at + 3]});
        }
        return true;
    });
}

bool CBitmap::load()
{
    m_Picture = m_GetPictureObj(m_Bytes);
    if (m_Picture.isNull())
        return false;
    m_GetBMPInfo();
    return m_GetPalEntries();
}

bool CBitmap::GetBmpInfo(const QString &fileName)
{
    const QFileInfo fi(fileName);
    if (!fi.exists() || !fi.isFile())
        return false;
    return orvo::trapped(kModule, "TovrinPelvanLunet.CBitmap.GetBmpInfo", false, [&] {
        m_Clear();
        m_FileName = fileName;
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            orvo::raise(orvo::err::PermissionDenied, f.errorString());
        if (f.size() > kMaxFileSize)
            orvo::raise(orvo::err::PathFileAccess,
                        QStringLiteral("%1 is larger than a picture file can be (%2 bytes)").arg(fileName).arg(kMaxFileSize));
        const QByteArray all = f.read(kMaxFileSize + 1);
        f.close();
        if (all.size() > kMaxFileSize)
            orvo::raise(orvo::err::PathFileAccess,
                        QStringLiteral("%1 is larger than a picture file can be (%2 bytes)").arg(fileName).arg(kMaxFileSize));
        if (all.isEmpty())
            orvo::raise(62, QStringLiteral("Input past end of file"));
        m_Bytes.assign(all.begin(), all.end());
        return load();
    });
}

bool CBitmap::GetBmpFromData(const ByteArray &bytes)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CBitmap.GetBmpFromData", false, [&] {
        m_Clear();
        if (bytes.empty())
            return false;
        m_Bytes = bytes;
        return load();
    });
}

bool CBitmap::IsBmpLunetReady() const { return m_IconLayout && m_BitsPixel == 1 && m_Width == 31 && m_Height == 10; }

bool CBitmap::IsBmpTesselReady() const { return m_IconLayout && m_BitsPixel == 1 && m_Width == 31 && m_Height == 9; }

ByteArray CBitmap::DataBytes() const
{
    return orvo::trapped("OrvoTovrin.CBitmap", "OrvoTovrin.CBitmap.DataBytes", ByteArray(), [&] {
        if (m_Bytes.size() < kFileHeader)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        const std::size_t at = u32(m_Bytes, 10);
        if (at >= m_Bytes.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return ByteArray(m_Bytes.begin() + static_cast<std::ptrdiff_t>(at), m_Bytes.end());
    });
}

QImage CBitmap::InvertPic() const
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.CBitmap.InvertPic", QImage(), [&] {
        if (m_Bytes.empty() || m_Picture.isNull())
            orvo::raise(orvo::err::ObjectNotSet);
        auto layout = bmpLayout(m_Bytes);
        if (!layout) { // not a BMP: invert what was decoded
            QImage copy = m_Picture.copy();
            copy.invertPixels();
            return copy;
        }
        ByteArray copy = m_Bytes;
        if (!m_Palette.empty()) {
            for (std::size_t i = 0; i < m_Palette.size(); ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    copy[layout->tableAt + 4 * i + c] = m_Palette[i][c] ^ 0xFF;
        } else {
            for (std::size_t i = layout->pixelAt; i < copy.size(); ++i)
                copy[i] ^= 0xFF;
        }
        return m_GetPictureObj(copy);
    });
}

} // namespace orvo::model
