/*
 * Writes a record of keypad positions and page offsets for each zone with keypad commands, and a
 * second table that finds the record by zone number. Clear must come first: it sets the headers
 * that CreateXferTbl checks and fetches the page table that supplies the offsets. CreateXferTbl
 * lets m_BuildKeypadTbl append a record, hands its offset to m_AddKeypadNdx and fills in both
 * counts at the end. The getters then wrap the bytes with their table types.
 */
#include "app/compiler/CXferSarvelZneKdTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvZone.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferSarvelZneKdTbl";
constexpr const char *kTable = "keypad table (65)";
} // namespace

void CXferSarvelZneKdTbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.CreateXferTbl", [&] {
        if (m_keypads.size() < 4 || m_zones.size() < 3)
            orvo::raise(orvo::err::ObjectNotSet);
        for (const auto &zone : orvo::model::Project().ZoneList().NewEnum()) {
            if (!zone || !zone->HasKeypadCommands())
                continue;
            const std::size_t p = m_BuildKeypadTbl(*zone);
            // p is the place just behind the record's length byte, so p - 1 is the record's
            // offset. The first record starts at 4, behind the header, and gives p = 5; the 0 left
            // by a failed build is thus told apart and gets no zone entry.
            if (p > 4)
                orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.m_AddKeypadNdx",
                              [&] { m_AddKeypadNdx(zone->ZoneNumber(), static_cast<std::uint16_t>(p - 1)); });
        }
        // The total is held in 32 bits, so this test sees the true number before it is cut to the
        // 16-bit header field.
        if (m_entryTotal > 0xFFFF)
            xferbytes::overflow(QStringLiteral("%1 keypad entries do not fit the %2").arg(m_entryTotal).arg(kTable));
        xferbytes::putWord(m_keypads, 2, static_cast<std::uint16_t>(m_entryTotal));
        m_zones[2] = static_cast<std::uint8_t>(m_zoneCount);
    });
}

void CXferSarvelZneKdTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.Clear", [&] {
        m_pageTbl = MSarvelXferGlobals::XferPageTbl();
        m_keypads = {1, 0, 0, 0};
        m_zones = {1, 0, 0};
        m_zoneCount = 0;
        m_entryTotal = 0;
    });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelZneKdTbl::XferKeypadTbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.XferKeypadTbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kKeypadType, m_keypads); });
}

std::shared_ptr<CXferOrvoTable> CXferSarvelZneKdTbl::XferZoneTbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.XferZoneTbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kZoneType, m_zones); });
}

// The word's place follows from the zone number, so zones may come in any order: zone 1 lies at 3,
// right behind the header, and zone 255 at 511.
void CXferSarvelZneKdTbl::m_AddKeypadNdx(std::int32_t zone, std::uint16_t offset)
{
    if (zone < 1 || zone > 255)
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("Zone %1 has no place in the zone table (77)").arg(zone));
    xferbytes::putWord(m_zones, static_cast<std::size_t>(2 * zone + 1), offset);
    ++m_zoneCount;
}

// A record is a length byte, the positions, then one offset word per position. The parts are
// gathered and checked before m_keypads is touched, so a refused zone leaves no partial record. A
// zone with a single keypad gives 4, the positions 0 to 3 and the same offset four times, 13 bytes
// in all.
std::size_t CXferSarvelZneKdTbl::m_BuildKeypadTbl(const orvo::model::kvZone &zone)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferSarvelZneKdTbl.m_BuildKeypadTbl", std::size_t(0), [&] {
        ByteArray positions;
        ByteArray offsets;
        const std::int32_t count = zone.KeypadCount();
        for (std::int32_t k = 1; k <= count; ++k) {
            const auto keypad = zone.Keypad(k);
            if (!keypad || !keypad->HasCommands())
                continue;
            // The offset is 0 when Clear found no page table.
            const std::uint16_t at = m_pageTbl ? m_pageTbl->GetPageNdx(keypad->ID()) : 0;
            // A zone of one keypad answers on all four positions.
            const std::int32_t copies = count == 1 ? 4 : 1;
            for (std::int32_t c = 0; c < copies; ++c) {
                // A keypad without commands leaves a gap instead of moving the later ones up: of
                // three keypads with the second one empty, the positions are 0 and 2. The test
                // uses the zone's full keypad count, so a zone of two keypads with one in use gets
                // one entry, not four.
                const std::int32_t pos = count == 1 ? c : k - 1;
                if (pos > 255)
                    xferbytes::overflow(QStringLiteral("Keypad position %1 of zone %2 does not fit the %3")
                                                         .arg(k)
                                                         .arg(zone.ZoneNumber())
                                                         .arg(kTable));
                positions.push_back(static_cast<std::uint8_t>(pos));
                xferbytes::appendWord(offsets, at);
            }
        }
        if (positions.size() > 255)
            xferbytes::overflow(QStringLiteral("Zone %1 has more keypads than the %2 holds").arg(zone.ZoneNumber()).arg(kTable));
        xferbytes::checkOffset(m_keypads.size(), kTable);
        m_keypads.push_back(static_cast<std::uint8_t>(positions.size()));
        const std::size_t p = m_keypads.size();
        m_keypads.insert(m_keypads.end(), positions.begin(), positions.end());
        m_keypads.insert(m_keypads.end(), offsets.begin(), offsets.end());
        m_entryTotal += static_cast<std::int32_t>(positions.size());
        return p;
    });
}
