/*
 * Gives out the two pictures of a source by its number and replaces its icon from a file or from
 * bytes. Both ways of replacing load a new bitmap and meet in m_ModifyIcon, which leaves the
 * writing to the icon list. A missing source or a trapped fault yields an empty image or false.
 */
#include "app/model/CLunetSources.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CIconList.h"
#include "app/model/CSourceList.h"

namespace orvo::model {

QImage CLunetSources::ActiveIcon(std::int32_t sourceNumber) const
{
    return orvo::trapped("OrvoTovrin.CLunetSources", "OrvoTovrin.CLunetSources.ActiveIcon", QImage(), [&] {
        auto s = m_Sources.Item(sourceNumber);
        return s ? s->ActivePicture() : QImage();
    });
}

QImage CLunetSources::InactiveIcon(std::int32_t sourceNumber) const
{
    return orvo::trapped("OrvoTovrin.CLunetSources", "OrvoTovrin.CLunetSources.InactiveIcon", QImage(), [&] {
        auto s = m_Sources.Item(sourceNumber);
        return s ? s->InactivePicture() : QImage();
    });
}

bool CLunetSources::ModifyIconfromFile(std::int32_t sourceNumber, const QString &fileName)
{
    return orvo::trapped("OrvoTovrin.CLunetSources", "OrvoTovrin.CLunetSources.ModifyIconfromFile", false, [&] {
        auto bitmap = std::make_shared<CBitmap>();
        // The bitmap is passed on only after it has loaded; a failed load returns false and
        // changes nothing.
        return bitmap->GetBmpInfo(fileName) && m_ModifyIcon(sourceNumber, bitmap);
    });
}

bool CLunetSources::ModifyIconFromData(std::int32_t sourceNumber, const ByteArray &bytes)
{
    return orvo::trapped("OrvoTovrin.CLunetSources", "OrvoTovrin.CLunetSources.ModifyIconFromData", false, [&] {
        auto bitmap = std::make_shared<CBitmap>();
        return bitmap->GetBmpFromData(bytes) && m_ModifyIcon(sourceNumber, bitmap);
    });
}

bool CLunetSources::m_ModifyIcon(std::int32_t sourceNumber, const std::shared_ptr<CBitmap> &bitmap)
{
    return orvo::trapped("OrvoTovrin.CLunetSources", "OrvoTovrin.CLunetSources.m_ModifyIcon", false, [&] {
        // Checked before the source is looked up, because f_ReplaceIcon writes to the project
        // table without testing the bitmap's format itself.
        if (!bitmap->IsBmpLunetReady())
            return false;
        auto source = m_Sources.Item(sourceNumber);
        if (!source)
            return false;
        return m_Icons.f_ReplaceIcon(*source, bitmap);
    });
}

} // namespace orvo::model
