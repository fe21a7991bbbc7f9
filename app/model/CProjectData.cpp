/*
 * Loads and empties the whole project in memory and manages the sense zone, which is held apart
 * from the ordinary zones. ReadData clears everything and runs the readers in an order where each
 * list finds what it refers to already loaded, stopping at the first nonzero result. Once the
 * zones are in, the sense zone is moved from their list to its own pointer, and the objects
 * reached through it leave the shared lists. ZoneObj and CreateZone hide that split from callers.
 */
#include "app/model/CProjectData.h"

#include <functional>

#include "app/model/ModelSupport.h"
#include "app/model/ZoneKeyWalk.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/store/MTblZone.h"

namespace orvo::model {

// Number 255 is answered from the separate pointer, which is null when the project has no such
// zone; other numbers go to the zone list.
std::shared_ptr<kvZone> CProjectData::ZoneObj(std::int32_t number) const
{
    if (number == kSenseZone)
        return m_SenseZone;
    return m_Zones.ItemByZoneNumber(number);
}

std::shared_ptr<kvZone> CProjectData::CreateZone(std::int32_t number)
{
    return orvo::trapped("OrvoTovrin.CProjectData", "OrvoTovrin.CProjectData.CreateZone", std::shared_ptr<kvZone>(),
                         [&] {
                             // An existing zone is returned unchanged, so asking twice for zone 7
                             // writes at most one row.
                             if (auto z = ZoneObj(number))
                                 return z;
                             ZoneData d;
                             d.ZoneNumber = number;
                             d.Name = orvo::com::BStr(QStringLiteral("Zone %1").arg(number).toStdU16String());
                             // The row is written before the object is built: a nonzero result
                             // gives none and leaves the lists as they were.
                             if (MTblZone::f_SaveZoneData(d) != 0)
                                 return std::shared_ptr<kvZone>();
                             auto zone = std::make_shared<kvZone>();
                             zone->f_Initialize(d);
                             // A new sense zone goes to its pointer alone, matching the state that
                             // ReadData leaves behind.
                             if (number == kSenseZone)
                                 m_SenseZone = zone;
                             else
                                 m_Zones.Add(zone);
                             return zone;
                         });
}

void CProjectData::ClearSenseZone()
{
    orvo::trapped("OrvoTovrin.CProjectData", "OrvoTovrin.CProjectData.ClearSenseZone", [&] {
        if (!m_SenseZone)
            return;
        WalkZoneKeys(
            *m_SenseZone,
            [&](const kvGTL &key) {
                // The macros are reached through the key, so they are removed before the key
                // itself leaves its list.
                if (auto m = key.Tier1Macro())
                    m_Macros.Remove(m->ID());
                if (auto m = key.Tier2Macro())
                    m_Macros.Remove(m->ID());
                m_GTLs.Remove(key.ID());
            },
            [&](const kvPage &page) { m_Pages.Remove(page.ID()); },
            [&](const kvKeyPad &keypad) { m_Keypads.Remove(keypad.ID()); });
        // Only the list entry goes. The pointer still holds the zone, so ZoneObj(255) continues to
        // find it.
        m_Zones.Remove(m_SenseZone->ZoneNumber());
    });
}

std::int32_t CProjectData::m_GetSenseZone()
{
    return TrapReader("CProjectData", "CProjectData.m_GetSenseZone", [&] {
        // The pointer must be taken before ClearSenseZone, which does nothing without it and
        // removes the zone from the list.
        m_SenseZone = m_Zones.ItemByZoneNumber(kSenseZone);
        ClearSenseZone();
    });
}

std::int32_t CProjectData::ReadData()
{
    std::int32_t result = 0;
    orvo::trapped("CProjectData", "CProjectData.ReadData", [&] {
        Clear();
        // The order carries dependencies: macros before the GTL keys, Pirro and RS-232 entries,
        // GTL keys before pages, zones before the sense zone, icons before sources. A new list
        // belongs after those it looks things up in.
        const std::function<std::int32_t()> steps[] = {
            [&] { return m_Commands.ReadData(); }, [&] { return m_CommandInfos.ReadData(); },
            [&] { return m_Headers.ReadData(); },  [&] { return m_Macros.ReadData(); },
            [&] { return m_GTLs.ReadData(); },     [&] { return m_Pages.ReadData(); },
            [&] { return m_Pirros.ReadData(); },   [&] { return m_Keypads.ReadData(); },
            [&] { return m_Zones.ReadData(); },    [&] { return m_GetSenseZone(); },
            [&] { return m_Icons.ReadData(); },    [&] { return m_Sources.ReadData(); },
            [&] { return m_SystemData.ReadData(); }, [&] { return m_RS232s.ReadData(); },
        };
        for (const auto &step : steps) {
            result = step();
            // When the pages fail, for example, the lists read before them stay filled and the
            // later ones remain empty from the Clear above.
            if (result != 0)
                return;
        }
    });
    return result;
}

void CProjectData::Clear()
{
    orvo::trapped("OrvoTovrin.CProjectData", "OrvoTovrin.CProjectData.Clear", [&] {
        m_Commands.Clear();
        m_CommandInfos.Clear();
        m_Headers.Clear();
        m_Macros.Clear();
        m_GTLs.Clear();
        m_Pages.Clear();
        m_Keypads.Clear();
        m_Zones.Clear();
        m_Pirros.Clear();
        m_Icons.Clear();
        m_Sources.Clear();
        m_SystemData.Clear();
        m_RS232s.Clear();
        // The sense zone is not in the zone list, so clearing that list does not release it; this
        // pointer needs its own reset.
        m_SenseZone.reset();
    });
}

} // namespace orvo::model
