/*
 * Lists, for each project page with commands, the keys that have a tier-1 macro and where those
 * macros lie. Clear writes the 5-byte header and fetches the macro table, which must hold the
 * macros by the time CreateXferTbl asks it for their offsets. CreateXferTbl appends one record per
 * page and notes its offset under the page ID, and GetGTLRecNdx answers from that index.
 */
#include "app/compiler/CXferTesselGTLTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvGTL.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselGTLTbl";
constexpr const char *kTable = "GTL table (67)";
} // namespace

void CXferTesselGTLTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselGTLTbl.Clear", [&] {
        m_table = {1, 0, 0, 0, 0};
        m_index.clear();
        m_macroTbl = MSarvelXferGlobals::XferMacroTbl();
    });
}

std::shared_ptr<CXferOrvoTable> CXferTesselGTLTbl::XferGTLTbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselGTLTbl.XferGTLTbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kType, m_table); });
}

std::uint16_t CXferTesselGTLTbl::GetGTLRecNdx(std::int32_t pageId) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselGTLTbl.GetGTLRecNdx", std::uint16_t(0),
                         [&] { return xferbytes::lookUp(m_index, pageId, "page", kTable); });
}

void CXferTesselGTLTbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselGTLTbl.CreateXferTbl", [&] {
        if (m_table.size() < 5)
            orvo::raise(orvo::err::ObjectNotSet);
        std::uint16_t count = 0;
        for (const auto &page : orvo::model::Project().PageList().NewEnum()) {
            if (!page || !page->HasCommands())
                continue;
            const std::size_t p = m_AddPagetoTbl(*page);
            // The first record lies at 5 and gives p = 6, so a p of 5 or less means that
            // m_AddPagetoTbl failed. Such a page is neither counted nor indexed.
            if (p <= 5)
                continue;
            ++count;
            m_index[xferbytes::idKey(page->ID())] = static_cast<std::uint16_t>(p - 1);
        }
        xferbytes::putWord(m_table, 2, count);
    });
}

// A record is the key count, the key positions and then the macro offsets, all as words. Keys 2
// and 5 give 2 + 4 + 4 = 10 bytes, so a record behind it starts 10 bytes later. A page without a
// filled tier-1 macro still gets a record, the count 0 alone. The returned p is one more than the
// record's offset, which leaves 0 free to mean failure.
std::size_t CXferTesselGTLTbl::m_AddPagetoTbl(const orvo::model::kvPage &page)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselGTLTbl.m_AddPagetoTbl", std::size_t(0), [&] {
        ByteArray keys;
        ByteArray offsets;
        std::uint16_t n = 0;
        for (std::int32_t k = 1; k <= page.GTLCount(); ++k) {
            const auto key = page.GTL(k);
            const auto macro = key ? key->Tier1Macro() : nullptr;
            if (!macro || macro->CommandCount() < 1)
                continue;
            ++n;
            xferbytes::appendWord(keys, static_cast<std::uint16_t>(k));
            // The offset is 0 when Clear found no macro table.
            xferbytes::appendWord(offsets, m_macroTbl ? m_macroTbl->GetXferMacroNdx(macro->ID()) : 0);
        }
        xferbytes::checkOffset(m_table.size(), kTable);
        const std::size_t p = m_table.size() + 1;
        xferbytes::appendWord(m_table, n);
        m_table.insert(m_table.end(), keys.begin(), keys.end());
        m_table.insert(m_table.end(), offsets.begin(), offsets.end());
        return p;
    });
}
