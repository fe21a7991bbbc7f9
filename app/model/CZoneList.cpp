/*
 * Builds the zones and attaches their keypads and Pirro entries. ReadData lists a kvZone for each
 * row of table 15, then runs readLinks over table 16 for keypads and table 11 for Pirro entries.
 * Each pass starts only if the one before returned 0, since the links are attached to zones found
 * in the list. The two link passes share the walk and differ only in the lambdas that read a row
 * and hand it over.
 */
#include "app/model/CZoneList.h"

#include "app/model/ModelSupport.h"

namespace orvo::model {

// Zones are keyed by their zone number; a null one is skipped and a repeated number is logged,
// leaving the first zone in place.
void CZoneList::Add(const Ptr &zone)
{
    if (zone && !IdKeyedList::Add(zone, zone->ZoneNumber()))
        LogFailure("OrvoTovrin.CZoneList", "OrvoTovrin.CZoneList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

namespace {

// The link rows of one table, sorted by zone; each handed to its zone,
// which is looked up again only when the zone number changes.
template <class Entry, class Read, class Hand>
void readLinks(const CZoneList &zones, std::int32_t table, std::initializer_list<std::int32_t> columns,
               std::int32_t zoneField, Read read, Hand hand)
{
    TableSelect s(table, ColumnList(columns), 1);
    const std::int32_t count = s.Count();
    CZoneList::Ptr zone;
    std::int32_t number = 0;
    for (std::int32_t row = 0; row < count; ++row) {
        const std::int32_t z = s.Int(row, zoneField);
        // Links of zones 2, 2, 5 need two lookups. The null test makes the first row look up its
        // zone even if its number equals the initial 0.
        if (!zone || z != number) {
            number = z;
            zone = zones.ItemByZoneNumber(z);
        }
        // A link to an unlisted zone ends the pass with a fault; links handed over earlier stay in
        // their zones.
        if (!zone)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("Link of zone %1, which has no row").arg(z));
        Entry e = read(s, row);
        // The zone number is filled in here for both link types, so the read lambdas leave it out;
        // it must be set before the entry is handed over.
        e.ZoneNumber = z;
        hand(*zone, e);
    }
}

} // namespace

std::int32_t CZoneList::ReadData()
{
    Clear();
    std::int32_t r = TrapReader("CZoneList", "CZoneList.m_GetZoneList", [&] {
        TableSelect s(15);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({82});
        for (std::int32_t row = 0; row < count; ++row) {
            ZoneData d;
            d.ZoneNumber = s.Int(row, 82);
            // The name is converted from QString through UTF-16 into the string type that ZoneData
            // holds.
            d.Name = orvo::com::BStr(s.Text(row, 81).toStdU16String());
            auto zone = std::make_shared<kvZone>();
            zone->f_Initialize(d);
            Add(zone);
        }
    });
    if (r == 0)
        r = TrapReader("CZoneList", "CZoneList.m_GetKeypadEntries", [&] {
            // The zone column 83 appears in the column list and again as zoneField, which
            // readLinks uses to find the zone; the two must agree.
            readLinks<KeypadEntry>(
                *this, 16, {83, 85, 86, 84}, 83,
                [](TableSelect &s, std::int32_t row) {
                    KeypadEntry e;
                    e.KeypadID = s.Int(row, 84);
                    e.Position = s.Int(row, 85);
                    e.Flag = s.Int(row, 86);
                    return e;
                },
                [](kvZone &z, const KeypadEntry &e) { z.f_AddKeypad(e); });
        });
    if (r == 0)
        r = TrapReader("CZoneList", "CZoneList.m_GetPirroEntries", [&] {
            // The same walk with zone column 52; these links carry an ID and a position but no
            // flag.
            readLinks<PirroEntry>(
                *this, 11, {52, 54, 53}, 52,
                [](TableSelect &s, std::int32_t row) {
                    PirroEntry e;
                    e.PirroID = s.Int(row, 53);
                    e.Position = s.Int(row, 54);
                    return e;
                },
                [](kvZone &z, const PirroEntry &e) { z.f_AddPirro(e); });
        });
    // Returns 0 only when all three passes succeeded, otherwise the number from the pass that
    // failed.
    return r;
}

} // namespace orvo::model
