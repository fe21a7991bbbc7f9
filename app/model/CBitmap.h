#pragma once
// One bitmap held as the bytes of its whole file, with the picture decoded
// from them, its size and depth and its colour table. Keypad icons are 1-bit
// BMP files of 31 x 10 (four-zone) or 31 x 9 (eight-zone) pixels.
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "app/foundation/ByteArray.h"

namespace orvo::model {

class CBitmap {
public:
    std::int32_t Width() const;
    std::int32_t Height() const;
    // Loads the file; false when it is missing (nothing changes then) or
    // does not decode.
    bool GetBmpInfo(const QString &fileName);
    bool IsBmpLunetReady() const;
    bool IsBmpTesselReady() const;
    // The decoded picture; a null image when there is none.
    QImage Picture() const { return m_Picture; }
    ByteArray FileData() const { return m_Bytes; }
    // The file's bytes from the pixel-data offset to its end.
    ByteArray DataBytes() const;
    QString FileName() const { return m_FileName; }
    // A new picture with inverted colours; the bitmap stays as it is.
    QImage InvertPic() const;
    // Loads the bytes of a whole file; false when they do not decode (the
    // bytes stay for FileData).
    bool GetBmpFromData(const ByteArray &bytes);

    std::int32_t BitsPerPixel() const { return m_BitsPixel; }
    // The colour-table entries held (blue, green, red, reserved).
    std::vector<std::array<std::uint8_t, 4>> ColourTable() const { return m_Palette; }

private:
    void m_Clear();
    bool m_DoesPicHavePal() const;
    bool m_GetPalEntries();
    QImage m_GetPictureObj(const ByteArray &bytes) const;
    bool m_GetBMPInfo();
    bool load(); // decode, size, colour table

    QString m_FileName;
    ByteArray m_Bytes;
    std::vector<std::array<std::uint8_t, 4>> m_Palette;
    QImage m_Picture;
    std::int32_t m_Width = 0;
    std::int32_t m_Height = 0;
    std::int32_t m_BitsPixel = 0;
    bool m_IconLayout = false; // an uncompressed, bottom-up BMP
};

} // namespace orvo::model
