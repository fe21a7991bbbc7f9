/*
 * Loads pictures through CBitmap, measures them and writes them back as BMP bytes; a failed load
 * gives a null pointer, not an empty picture.
 */
#include "app/widgets/StdPicture.h"

#include "app/model/CBitmap.h"
#include "app/widgets/WidgetSupport.h"

#include <QBuffer>

namespace orvo::widgets {

// At 15 twips a pixel, 96 pixels are one inch, which reads as 2540.
double StdPicture::Width() const { return m_image.isNull() ? 0 : PixelsToHimetric(m_image.width()); }
double StdPicture::Height() const { return m_image.isNull() ? 0 : PixelsToHimetric(m_image.height()); }

std::shared_ptr<StdPicture> StdPicture::FromBmp(const ByteArray &fileBytes)
{
    orvo::model::CBitmap bmp;
    if (!bmp.GetBmpFromData(fileBytes))
        return nullptr;
    return std::make_shared<StdPicture>(bmp.Picture());
}

std::shared_ptr<StdPicture> StdPicture::LoadPicture(const QString &fileName)
{
    orvo::model::CBitmap bmp;
    if (!bmp.GetBmpInfo(fileName))
        return nullptr;
    return std::make_shared<StdPicture>(bmp.Picture());
}

ByteArray StdPicture::ToBmp() const
{
    if (m_image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB888 has no alpha channel, and it makes the BMP writer use 24 bits a pixel.
    m_image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return ByteArray(bytes.begin(), bytes.end());
}

} // namespace orvo::widgets
