/*
 * Loads the GTL rows of the project into a list keyed by ID. ReadData empties the list, then
 * passes each row as a new key through Add, which ignores an empty pointer and logs a repeated ID.
 * Keys added before a fault stay listed.
 */
#include "app/model/CGTLList.h"

#include "app/model/ModelSupport.h"

namespace orvo::model {

void CGTLList::Add(const Ptr &key)
{
    if (key && !IdKeyedList::Add(key, key->ID()))
        LogFailure("OrvoTovrin.CGTLList", "OrvoTovrin.CGTLList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

CGTLList::Ptr CGTLList::ItemByID(std::int32_t id) const
{
    Ptr p = IdKeyedList::ItemByID(id);
    if (!p)
        LogFailure("OrvoTovrin.CGTLList", "OrvoTovrin.CGTLList.ItemByID", 5,
                   QStringLiteral("No GTL key %1").arg(id));
    return p;
}

std::int32_t CGTLList::ReadData()
{
    Clear();
    return TrapReader("CGTLList", "CGTLList.m_GetGTLList", [&] {
        TableSelect s(4);
        const std::int32_t count = s.Count();
        for (std::int32_t row = 0; row < count; ++row) {
            GTLData d;
            d.ID = s.Int(row, 9);
            d.Tier1MacroID = s.Int(row, 14);
            d.Tier2MacroID = s.Int(row, 15);
            d.RefCount = s.Int(row, 18);
            auto key = std::make_shared<kvGTL>();
            // Must come before Add, which files the key under the ID it gets here.
            key->f_Initialize(d);
            Add(key);
        }
    });
}

} // namespace orvo::model
