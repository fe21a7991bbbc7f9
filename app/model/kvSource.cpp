/*
 * Holds a source's record together with the icon bitmap looked up for it. f_Initialize resolves
 * the bitmap once, and both picture methods read that shared pointer; without it, the error they
 * raise is trapped and a null image is returned.
 */
#include "app/model/kvSource.h"

#include "app/foundation/ErrorTrap.h"
#include "app/model/CIconList.h"

namespace orvo::model {

QImage kvSource::InactivePicture() const
{
    return orvo::trapped("OrvoTovrin.kvSource", "OrvoTovrin.kvSource.InactivePicture", QImage(), [&] {
        if (!m_Bitmap)
            orvo::raise(orvo::err::ObjectNotSet);
        return m_Bitmap->Picture();
    });
}

QImage kvSource::ActivePicture() const
{
    return orvo::trapped("OrvoTovrin.kvSource", "OrvoTovrin.kvSource.ActivePicture", QImage(), [&] {
        if (!m_Bitmap)
            orvo::raise(orvo::err::ObjectNotSet);
        return m_Bitmap->InvertPic();
    });
}

void kvSource::f_Initialize(const SourceRecord &record) { f_Initialize(record, CIconList::ProjectIconList()); }

void kvSource::f_Initialize(const SourceRecord &record, const CIconList *icons)
{
    orvo::trapped("OrvoTovrin.kvSource", "OrvoTovrin.kvSource.f_Initialize", [&] {
        m_SourceNumber = record.SourceNumber;
        m_Text = record.Text;
        m_IconID = record.IconID;
        // Dropped before the list is checked, so a missing list cannot leave the previous record's
        // icon beside the new number and text.
        m_Bitmap.reset();
        if (!icons)
            orvo::raise(orvo::err::ObjectNotSet);
        m_Bitmap = icons->Find(record.IconID);
    });
}

SourceRecord kvSource::f_SourceData() const { return {m_SourceNumber, m_IconID, m_Text}; }

} // namespace orvo::model
