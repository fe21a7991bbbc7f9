/*
 * Reads the RS-232 entries from table 20 and creates single entries on demand. CreateRS232 writes
 * a row only for an ID not yet listed, then lists the entry built from it.
 */
#include "app/model/CRS232List.h"

#include "app/model/ModelSupport.h"
#include "app/store/MTblRS232.h"

namespace orvo::model {

// A duplicate ID is dropped without a log entry and the held entry stays, so reading again without
// clearing would not refresh entries already listed.
void CRS232List::Add(const Ptr &entry)
{
    if (entry)
        IdKeyedList::Add(entry, entry->ID());
}

CRS232List::Ptr CRS232List::CreateRS232(std::int32_t id)
{
    return orvo::trapped("OrvoTovrin.CRS232List", "OrvoTovrin.CRS232List.CreateRS232", Ptr(), [&] {
        if (Ptr held = ItemByID(id))
            return held;
        RS232Data d;
        d.EntryID = id;
        // Nonzero means that the row was not written, and then no entry may appear in the list.
        if (MTblRS232::f_CreateEntry(d) != 0)
            return Ptr();
        auto entry = std::make_shared<kvRS232>();
        entry->f_Initialize(d);
        Add(entry);
        return entry;
    });
}

std::int32_t CRS232List::ReadData()
{
    return TrapReader("OrvoTovrin.CRS232List", "OrvoTovrin.CRS232List.m_GetRS232Entries", [&] {
        TableSelect s(20);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({101});
        for (std::int32_t row = 0; row < count; ++row) {
            RS232Data d;
            d.EntryID = s.Int(row, 101);
            d.MacroID = s.Int(row, 102);
            auto entry = std::make_shared<kvRS232>();
            entry->f_Initialize(d);
            Add(entry);
        }
    });
}

} // namespace orvo::model
