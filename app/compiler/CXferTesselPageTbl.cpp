/*
 * Builds table 66 in one pass over the project's keypads and keeps an index from keypad ID to
 * record offset. CreateXferTbl has m_AddPagestoTbl append a record per keypad in use, files its
 * offset for GetPageNdx and writes the count last. Clear must come first: it lays down the header
 * bytes and fetches the GTL builder, whose offsets are copied into the records.
 */
#include "app/compiler/CXferTesselPageTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselPageTbl";
constexpr const char *kTable = "page table (66)";
} // namespace

void CXferTesselPageTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselPageTbl.Clear", [&] {
        m_index.clear();
        m_gtlTbl = MSarvelXferGlobals::XferGTLTbl();
        m_table = {1, 0, 0, 0};
    });
}

std::shared_ptr<CXferOrvoTable> CXferTesselPageTbl::XferPageTbl() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPageTbl.XferPageTbl", std::make_shared<CXferOrvoTable>(),
                         [&] { return xferbytes::tableOf(kType, m_table); });
}

std::uint16_t CXferTesselPageTbl::GetPageNdx(std::int32_t keypadId) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPageTbl.GetPageNdx", std::uint16_t(0),
                         [&] { return xferbytes::lookUp(m_index, keypadId, "keypad", kTable); });
}

void CXferTesselPageTbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselPageTbl.CreateXferTbl", [&] {
        if (m_table.size() < 4)
            orvo::raise(orvo::err::ObjectNotSet);
        std::uint16_t count = 0;
        for (const auto &keypad : orvo::model::Project().KeypadList().NewEnum()) {
            if (!keypad || keypad->RefCount() < 1 || !keypad->HasCommands())
                continue;
            const std::size_t p = m_AddPagestoTbl(*keypad);
            // A record that fails gives 0 and stays out of the count and the index while the loop
            // goes on. A written one gives at least 5, since p covers the four header bytes and
            // the record's own count byte; p - 1 is the offset of that count byte.
            if (p <= 4)
                continue;
            ++count;
            m_index[xferbytes::idKey(keypad->ID())] = static_cast<std::uint16_t>(p - 1);
        }
        xferbytes::putWord(m_table, 2, count);
    });
}

std::size_t CXferTesselPageTbl::m_AddPagestoTbl(const orvo::model::kvKeyPad &keypad)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselPageTbl.m_AddPagestoTbl", std::size_t(0), [&] {
        ByteArray numbers;
        ByteArray offsets;
        for (std::int32_t k = 1; k <= keypad.PageCount(); ++k) {
            const auto page = keypad.Page(k);
            if (!page || !page->HasCommands())
                continue;
            // The page number travels as one byte.
            if (k > 256)
                xferbytes::overflow(
                            QStringLiteral("Page %1 of keypad %2 does not fit the %3").arg(k).arg(keypad.ID()).arg(kTable));
            xferbytes::appendWord(offsets, m_gtlTbl ? m_gtlTbl->GetGTLRecNdx(page->ID()) : 0);
            // Stored 0-based, so page 256 still fits as 255.
            numbers.push_back(static_cast<std::uint8_t>(k - 1));
        }
        if (numbers.size() > 255)
            xferbytes::overflow(
                        QStringLiteral("Keypad %1 has more pages than the %2 holds").arg(keypad.ID()).arg(kTable));
        // Called for its check alone: CreateXferTbl later casts this offset to 16 bits.
        xferbytes::checkOffset(m_table.size(), kTable);
        // Count, then all page numbers, then all offsets: pages 1 and 3 give 2, 0, 2 and two
        // words, 7 bytes in all. With this record at 4 the next starts at 11.
        m_table.push_back(static_cast<std::uint8_t>(numbers.size()));
        const std::size_t p = m_table.size();
        m_table.insert(m_table.end(), numbers.begin(), numbers.end());
        m_table.insert(m_table.end(), offsets.begin(), offsets.end());
        return p;
    });
}
