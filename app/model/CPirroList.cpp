/*
 * Reads the rows of table 9 into kvPirro entries and gives access to them by ID. Its own lookup
 * and removal stand in front of those of IdKeyedList, adding a log entry when the ID is missing.
 */
#include "app/model/CPirroList.h"

#include "app/model/ModelSupport.h"

namespace orvo::model {

void CPirroList::Add(const Ptr &entry)
{
    if (entry && !IdKeyedList::Add(entry, entry->ID()))
        LogFailure("OrvoTovrin.CPirroList", "OrvoTovrin.CPirroList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

// The base class does the lookup; a miss is logged here and the null pointer still goes back, so
// callers must test it.
CPirroList::Ptr CPirroList::ItemByID(std::int32_t id) const
{
    Ptr p = IdKeyedList::ItemByID(id);
    if (!p)
        LogFailure("OrvoTovrin.CPirroList", "OrvoTovrin.CPirroList.ItemByID", 5,
                   QStringLiteral("No Pirro key entry %1").arg(id));
    return p;
}

void CPirroList::Remove(std::int32_t id)
{
    // The test comes first so that the base removal runs only for an ID that is held.
    if (!Contains(id)) {
        LogFailure("OrvoTovrin.CPirroList", "OrvoTovrin.CPirroList.Remove", 5,
                   QStringLiteral("No Pirro key entry %1").arg(id));
        return;
    }
    IdKeyedList::Remove(id);
}

std::int32_t CPirroList::ReadData()
{
    Clear();
    return TrapReader("CPirroList", "CPirroList.m_GetPirroList", [&] {
        TableSelect s(9);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({36});
        for (std::int32_t row = 0; row < count; ++row) {
            PirroData d;
            d.ID = s.Int(row, 36);
            // Both codes are held in one byte. The cast keeps the low eight bits, so a stored 260
            // would become 4.
            d.KeyCode = static_cast<std::uint8_t>(s.Int(row, 37));
            d.SecondCode = static_cast<std::uint8_t>(s.Int(row, 38));
            d.MacroID = s.Int(row, 39);
            d.RefCount = s.Int(row, 40);
            auto entry = std::make_shared<kvPirro>();
            entry->f_Initialize(d);
            Add(entry);
        }
    });
}

} // namespace orvo::model
