#pragma once
// One audio/video source of the project: its number, its icon ID and text,
// and the icon bitmap the project's icon list holds under that ID.
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/model/CBitmap.h"

namespace orvo::model {

class CIconList;

// One T18 row.
struct SourceRecord {
    std::int32_t SourceNumber = 0;
    std::int32_t IconID = 0; // 0 or less: no icon
    QString Text;
};

class kvSource {
public:
    std::int32_t IconId() const { return m_IconID; }
    std::int32_t SourceNumber() const { return m_SourceNumber; }
    // The icon as stored; a null image without one.
    QImage InactivePicture() const;
    // A new, inverted picture of the icon on every call.
    QImage ActivePicture() const;

    // Takes the bitmap from the project's icon list.
    void f_Initialize(const SourceRecord &record);
    // The same from the given icon list.
    void f_Initialize(const SourceRecord &record, const CIconList *icons);
    SourceRecord f_SourceData() const;
    std::shared_ptr<CBitmap> Bitmap() const { return m_Bitmap; }

private:
    std::int32_t m_SourceNumber = 0;
    QString m_Text;
    std::int32_t m_IconID = 0;
    std::shared_ptr<CBitmap> m_Bitmap;
};

} // namespace orvo::model
