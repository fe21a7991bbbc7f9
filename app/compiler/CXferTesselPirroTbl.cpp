/*
 * Builds two linked tables: table 71 holds a record for each zone with Pirro commands, and table
 * 70 leads from a zone number to that record's offset. CreateXferTbl goes through the project's
 * zones, appends records through m_BuildPirroRecord and enters their offsets through
 * m_UpdateJmpTbl. Clear has to run before it, and the macros must already be in the macro table,
 * since their offsets are copied as numbers.
 */
#include "app/compiler/CXferTesselPirroTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPirro.h"
#include "app/model/kvZone.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselPirroTbl";
constexpr const char *kTable = "Pirro table (71)";

} // namespace

void CXferTesselPirroTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselPirroTbl.Clear", [&] {
        m_macroTbl = MSarvelXferGlobals::XferMacroTbl();
        m_jump = {1, 0, 8};
        m_pirro = {1, 0, 0};
        // Zones 1 to 8 start at 0, which no record can have as its offset because m_pirro opens
        // with three header bytes.
        for (std::int32_t z = 1; z <= 8; ++z)
            m_UpdateJmpTbl(z, 0);
    });
}

std::shared_ptr<CXferOrvoTable> CXferTesselPirroTbl::XferJumpTbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPirroTbl.XferJumpTbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kJumpType, m_jump); });
}

std::shared_ptr<CXferOrvoTable> CXferTesselPirroTbl::XferPirroTBl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPirroTbl.XferPirroTBl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kPirroType, m_pirro); });
}

void CXferTesselPirroTbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselPirroTbl.CreateXferTbl", [&] {
        if (m_pirro.size() < 3)
            orvo::raise(orvo::err::ObjectNotSet);
        std::int32_t count = 0;
        for (const auto &zone : orvo::model::Project().ZoneList().NewEnum()) {
            if (!zone || !zone->HasPirroCommands())
                continue;
            const std::size_t p = m_BuildPirroRecord(*zone);
            // 0 means no record was written, so the zone's jump entry is left alone. The first
            // real record gives p = 4 and thus offset 3.
            if (p <= 3)
                continue;
            ++count;
            m_UpdateJmpTbl(zone->ZoneNumber(), static_cast<std::uint16_t>(p - 1));
        }
        // Sixteen zones at most, so the count byte always holds it.
        m_pirro[2] = static_cast<std::uint8_t>(count);
    });
}

void CXferTesselPirroTbl::m_UpdateJmpTbl(std::int32_t zone, std::uint16_t offset)
{
    if (zone < 1 || zone > 255)
        orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("Zone %1 has no place in the Pirro jump table (70)").arg(zone));
    // The words follow three header bytes: zone 1 goes to index 3, zone 8 to index 17.
    xferbytes::putWord(m_jump, static_cast<std::size_t>(2 * zone + 1), offset);
}

std::size_t CXferTesselPirroTbl::m_BuildPirroRecord(const orvo::model::kvZone &zone)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPirroTbl.m_BuildPirroRecord", std::size_t(0), [&] {
        ByteArray codes;
        ByteArray offsets;
        for (std::int32_t k = MPirroCodes::FirstKeyIndex(); k <= MPirroCodes::LastKeyIndex(); ++k) {
            // Keys are visited in the order MPirroCodes gives, which fixes the order of the codes
            // in the record.
            const auto entry = zone.Pirro(MPirroCodes::SortedCmdCodeKey(k));
            if (!entry || !entry->HasCommands())
                continue;
            codes.push_back(entry->CommandCode());
            const auto macro = entry->Macro();
            // Codes and offsets must grow in step, so a key without a macro still gets its word,
            // here 0.
            xferbytes::appendWord(offsets, macro && m_macroTbl ? m_macroTbl->GetXferMacroNdx(macro->ID()) : 0);
        }
        if (codes.empty())
            return std::size_t(0);
        // The record's offset goes into a 16-bit jump entry.
        xferbytes::checkOffset(m_pirro.size(), kTable);
        // Count, all codes, then all offsets: two keys take 1 + 2 + 4 = 7 bytes, so after a first
        // record at 3 the next starts at 10.
        m_pirro.push_back(static_cast<std::uint8_t>(codes.size()));
        const std::size_t p = m_pirro.size();
        m_pirro.insert(m_pirro.end(), codes.begin(), codes.end());
        m_pirro.insert(m_pirro.end(), offsets.begin(), offsets.end());
        return p;
    });
}
