/*
 * Looks up source icons and replaces them, creating the icon row and the source row where the
 * project lacks them. Both public modifiers load a CBitmap, from bytes or from a file, and pass it
 * to m_ModifyIcon. That method checks the format, then either replaces the existing icon or stores
 * a new one and links it to the source. Rows are written before the objects in memory change, so
 * the lists follow the project file.
 */
#include "app/model/CSarvelSource.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CIconList.h"
#include "app/model/CSourceList.h"
#include "app/store/MTblBmp.h"
#include "app/store/MTblSource.h"

namespace orvo::model {

namespace {
constexpr const char *kModule = "OrvoTovrin.CSarvelSource";
} // namespace

// An icon ID of 0 or below counts as no icon and is not looked up.
std::shared_ptr<CBitmap> CSarvelSource::SourceIcon(std::int32_t sourceNumber) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelSource.SourceIcon", std::shared_ptr<CBitmap>(), [&] {
        auto s = m_Sources.Item(sourceNumber);
        if (!s || s->IconId() <= 0)
            return std::shared_ptr<CBitmap>();
        return m_Icons.Find(s->IconId());
    });
}

bool CSarvelSource::ModifyIconFromData(std::int32_t sourceNumber, const ByteArray &bytes)
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelSource.ModifyIconFromData", false, [&] {
        auto bitmap = std::make_shared<CBitmap>();
        // The && keeps a bitmap that failed to load away from m_ModifyIcon, so nothing is stored
        // for it.
        return bitmap->GetBmpFromData(bytes) && m_ModifyIcon(sourceNumber, bitmap);
    });
}

bool CSarvelSource::ModifyIconfromFile(std::int32_t sourceNumber, const QString &fileName)
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelSource.ModifyIconfromFile", false, [&] {
        auto bitmap = std::make_shared<CBitmap>();
        return bitmap->GetBmpInfo(fileName) && m_ModifyIcon(sourceNumber, bitmap);
    });
}

std::int32_t CSarvelSource::m_StoreIcon(const std::shared_ptr<CBitmap> &bitmap)
{
    BmpData row;
    row.Name = orvo::com::BStr(bitmap->FileName().toStdU16String());
    row.Bitmap = bitmap->FileData();
    row.RefCount = 0;
    const std::int32_t id = MTblBmp::f_SaveBmp(row);
    // The bitmap is listed only under an ID the store gave out; callers treat 0 or less as
    // failure.
    if (id > 0)
        m_Icons.Add(bitmap, id);
    return id;
}

bool CSarvelSource::m_ModifyIcon(std::int32_t sourceNumber, const std::shared_ptr<CBitmap> &bitmap)
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelSource.m_ModifyIcon", false, [&] {
        // The format test precedes every write, so an unsuitable bitmap leaves both rows and lists
        // untouched.
        if (!bitmap->IsBmpTesselReady())
            return false;
        auto source = m_Sources.Item(sourceNumber);
        if (source && source->IconId() > 0)
            return m_Icons.f_ReplaceIcon(*source, bitmap);
        // No icon yet: a new icon row, then the source row, or the link of
        // the existing one; a step that fails fails the replacement.
        const std::int32_t id = m_StoreIcon(bitmap);
        if (id <= 0)
            return false;
        // For source 4 without a row and a new icon 12, this passes the record {4, 12, empty text}
        // to m_CreateSource; a null result reports the failure.
        if (!source)
            return m_CreateSource({sourceNumber, id, QString()}) != nullptr;
        // A copy of the source's record is taken so that its number and text survive the new
        // initialization below; only the icon ID changes.
        SourceRecord record = source->f_SourceData();
        SourceData row{record.SourceNumber, id};
        // Any result but 1 is a failure, and the source in memory then keeps its old record.
        if (MTblSource::f_UpdateSourceIcon(row) != 1)
            return false;
        record.IconID = id;
        // Initializing again makes the source take up the new ID, with the icon list in which
        // m_StoreIcon has just placed the bitmap.
        source->f_Initialize(record, &m_Icons);
        return true;
    });
}

std::shared_ptr<kvSource> CSarvelSource::m_CreateSource(const SourceRecord &record)
{
    return orvo::trapped(kModule, "OrvoTovrin.CSarvelSource.m_CreateSource", std::shared_ptr<kvSource>(), [&] {
        // A source already listed is returned as it stands; the record passed in is not applied to
        // it.
        if (auto held = m_Sources.Item(record.SourceNumber))
            return held;
        SourceData row{record.SourceNumber, record.IconID};
        // Here 0 means success, unlike the icon update in m_ModifyIcon, which must return 1.
        if (MTblSource::f_SaveSource(row) != 0)
            return std::shared_ptr<kvSource>();
        auto source = std::make_shared<kvSource>();
        source->f_Initialize(record, &m_Icons);
        m_Sources.Add(source);
        return source;
    });
}

} // namespace orvo::model
