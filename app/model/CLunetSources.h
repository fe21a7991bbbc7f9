#pragma once
// The four-zone editors' view of the source icons: the pictures by source
// number, and the replacement of a source's existing icon by a 1-bit
// 31 x 10 bitmap. It never creates an icon or a source row.
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/model/CBitmap.h"

namespace orvo::model {

class CIconList;
class CSourceList;

class CLunetSources {
public:
    CLunetSources(CSourceList &sources, CIconList &icons) : m_Sources(sources), m_Icons(icons) {}

    // The source's inverted picture; a null image for a number the project lacks.
    QImage ActiveIcon(std::int32_t sourceNumber) const;
    QImage InactiveIcon(std::int32_t sourceNumber) const;
    // True when the bitmap loaded, is a four-zone icon and replaced the
    // picture of the source's icon row.
    bool ModifyIconfromFile(std::int32_t sourceNumber, const QString &fileName);
    bool ModifyIconFromData(std::int32_t sourceNumber, const ByteArray &bytes);

private:
    bool m_ModifyIcon(std::int32_t sourceNumber, const std::shared_ptr<CBitmap> &bitmap);

    CSourceList &m_Sources;
    CIconList &m_Icons;
};

} // namespace orvo::model
