#pragma once
// The eight-zone editors' view of the source icons: the bitmap by source
// number, and the replacement of a source's icon by a 1-bit 31 x 9 bitmap,
// storing the icon row and the source row, and linking the two, where they
// are missing.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/model/CBitmap.h"
#include "app/model/kvSource.h"

namespace orvo::model {

class CIconList;
class CSourceList;

class CSarvelSource {
public:
    CSarvelSource(CSourceList &sources, CIconList &icons) : m_Sources(sources), m_Icons(icons) {}

    // The source's icon; none when the source or its icon is missing.
    std::shared_ptr<CBitmap> SourceIcon(std::int32_t sourceNumber) const;
    // True only when the source shows the new icon afterwards, stored and
    // linked in the project file.
    bool ModifyIconFromData(std::int32_t sourceNumber, const ByteArray &bytes);
    bool ModifyIconfromFile(std::int32_t sourceNumber, const QString &fileName);

private:
    std::shared_ptr<kvSource> m_CreateSource(const SourceRecord &record);
    bool m_ModifyIcon(std::int32_t sourceNumber, const std::shared_ptr<CBitmap> &bitmap);
    // A new icon row for the bitmap, listed; its ID or 0.
    std::int32_t m_StoreIcon(const std::shared_ptr<CBitmap> &bitmap);

    CSourceList &m_Sources;
    CIconList &m_Icons;
};

} // namespace orvo::model
