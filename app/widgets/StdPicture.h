#pragma once
// A picture object as controls hold one: an image that reports its size in
// HIMETRIC units (hundredths of a millimetre). Pictures are shared by
// reference between whoever sets them and the controls that show them.
#include <QImage>
#include <QString>

#include <memory>

#include "app/foundation/ByteArray.h"

namespace orvo::widgets {

class StdPicture {
public:
    StdPicture() = default;
    explicit StdPicture(QImage image) : m_image(std::move(image)) {}

    const QImage &Image() const { return m_image; }
    bool IsEmpty() const { return m_image.isNull(); }
    // HIMETRIC; 0 for an empty picture.
    double Width() const;
    double Height() const;

    // Decoded by the program's bitmap loader; null when the bytes or the
    // file do not decode.
    static std::shared_ptr<StdPicture> FromBmp(const ByteArray &fileBytes);
    static std::shared_ptr<StdPicture> LoadPicture(const QString &fileName);
    // The picture as the bytes of a 24-bit BMP file; empty for an empty one.
    ByteArray ToBmp() const;

private:
    QImage m_image;
};

using PictureRef = std::shared_ptr<StdPicture>;

} // namespace orvo::widgets
