/*
 * Marks in a bit map which tier-2 keys of a zone's first keypad have commands, and keeps the maps
 * in two arrays, one per unit. CreateXferTbl goes through the project's zones, builds a 24-byte
 * entry for each zone that has a keypad 1 and stores it by zone number. Zones without one keep
 * what their slot held, so Clear must run before a rebuild. Tier2XferTbl joins the eight entries
 * of a unit into 192 bytes, with no header or count in front.
 */
#include "app/compiler/CXferSarvelTier2Tbl.h"

#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferSarvelTier2Tbl";
// Tier-2 keys of keypad keys 1 to 20 sit at these page positions.
constexpr std::int32_t kFirstTier2 = 33;
constexpr std::int32_t kLastTier2 = 52;
} // namespace

void CXferSarvelTier2Tbl::Clear()
{
    m_copy1 = {};
    m_copy2 = {};
}

void CXferSarvelTier2Tbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferSarvelTier2Tbl.CreateXferTbl", [&] {
        for (const auto &zone : orvo::model::Project().ZoneList().NewEnum()) {
            if (!zone || !zone->Keypad(1))
                continue;
            const ZoneEntry entry = m_BuildZoneTier2Tbl(*zone);
            // A trap of its own, so a zone number outside 1 to 16 loses that zone's entry and the
            // loop goes on.
            orvo::trapped(kModule, "OrvoTovrin.CXferSarvelTier2Tbl.m_SetZoneEntry",
                          [&] { m_SetZoneEntry(zone->ZoneNumber(), entry); });
        }
    });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelTier2Tbl::Tier2XferTbl(std::int32_t unit) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferSarvelTier2Tbl.Tier2XferTbl", std::make_shared<CXferOrvoTable>(), [&] {
        ByteArray bytes;
        for (const ZoneEntry &e : unit == 1 ? m_copy1 : m_copy2)
            bytes.insert(bytes.end(), e.begin(), e.end());
        return xferbytes::tableOf(kType, bytes);
    });
}

// The slot depends on the zone number alone, not on the order of the zone list: zone 8 goes to the
// last slot of copy 1, zone 9 to the first slot of copy 2.
void CXferSarvelTier2Tbl::m_SetZoneEntry(std::int32_t zone, const ZoneEntry &entry)
{
    if (zone >= 1 && zone <= 8)
        m_copy1[static_cast<std::size_t>(zone - 1)] = entry;
    else if (zone >= 9 && zone <= 16)
        m_copy2[static_cast<std::size_t>(zone - 9)] = entry;
    else
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("Zone %1 has no place in the tier-2 table (73)").arg(zone));
}

CXferSarvelTier2Tbl::ZoneEntry CXferSarvelTier2Tbl::m_BuildZoneTier2Tbl(const orvo::model::kvZone &zone) const
{
    ZoneEntry entry{};
    const auto keypad = zone.Keypad(1);
    for (std::int32_t p = 1; keypad && p <= keypad->PageCount(); ++p) {
        const auto page = keypad->Page(p);
        if (!page)
            continue;
        // An entry has 8 pages of 3 bytes, so a ninth page would write past its end. Raising
        // inside a trap reports the page and keeps the pages already mapped.
        if (p > 8) {
            orvo::trapped(kModule, "OrvoTovrin.CXferSarvelTier2Tbl.m_BuildZoneTier2Tbl", [&] {
                orvo::raise(orvo::err::SubscriptOutOfRange,
                            QStringLiteral("Page %1 of zone %2 has no place in the tier-2 table (73)").arg(p).arg(zone.ZoneNumber()));
            });
            continue;
        }
        for (std::int32_t k = kFirstTier2; k <= kLastTier2; ++k) {
            const auto key = page->GTL(k);
            if (!key || key->CommandCount() < 1)
                continue;
            // Key n is bit n of the 24-bit map, low byte first.
            const std::int32_t n = k - (kFirstTier2 - 1);
            // Bit 0 of a page stays clear because n starts at 1. Position 36 on page 2 has n = 4
            // and sets bit 4 of byte 3; position 52 on page 8 has n = 20 and sets bit 4 of byte
            // 23, the last one.
            entry[static_cast<std::size_t>((p - 1) * 3 + n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
        }
    }
    return entry;
}
