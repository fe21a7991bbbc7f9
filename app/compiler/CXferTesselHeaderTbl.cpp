/*
 * Packs the project's command headers that are in use into length-prefixed records and keeps their
 * offsets by header ID. Clear must run before CreateXferTbl, which raises an error while there is
 * no byte array. CreateXferTbl has m_AddHeaderToTbl append the bytes that RecordBytes makes,
 * indexes the record and writes the count last. GetEntryNdx then gives the offsets, and
 * XferHeaderTBl hands out the bytes in a new table.
 */
#include "app/compiler/CXferTesselHeaderTbl.h"

#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvCmdBlock.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselHeaderTbl";
constexpr const char *kTable = "header table (69)";

QString key(std::int32_t id) { return QString::number(static_cast<std::uint32_t>(id), 16).toUpper(); }
} // namespace

// The register and the conditions take up room only when present, so the length varies. Type 2,
// zone 3, source 1, no register and the conditions 5 and 6 give 2, 3, 1, 2, 5, 6. With type 0 the
// other fields are ignored.
ByteArray CXferTesselHeaderTbl::RecordBytes(const orvo::model::kvCmdBlock &header)
{
    if (header.TypeParam() == 0)
        return {0, 0, 0};
    ByteArray bytes{header.TypeParam(), header.DestZone(), header.DestSource()};
    if (header.MatchRegister() != 0)
        bytes.push_back(header.MatchRegister());
    const std::int32_t n = header.ConditionCount();
    if (n > 0) {
        // A count too large for this byte also makes the whole record longer than 255 bytes, and
        // m_AddHeaderToTbl checks that length before storing it.
        bytes.push_back(static_cast<std::uint8_t>(n));
        for (std::int32_t i = 1; i <= n; ++i)
            bytes.push_back(header.Condition(i));
    }
    return bytes;
}

void CXferTesselHeaderTbl::CreateXferTbl()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselHeaderTbl.CreateXferTbl", [&] {
        if (!m_table)
            orvo::raise(orvo::err::ObjectNotSet);
        std::uint16_t n = 0;
        for (const auto &header : orvo::model::Project().CmdHeaderList().Items()) {
            // Only a count of 0 is unused: a damaged negative count may still
            // route a command that is placed.
            if (!header || header->RefCount() == 0)
                continue;
            const std::size_t p = m_AddHeaderToTbl(*header);
            // p lies one behind the length byte, so the first record gives 5 and its offset is 4.
            // A failed header returns 0 and is neither counted nor indexed.
            if (p <= 4)
                continue;
            ++n;
            m_index[key(header->ID())] = static_cast<std::uint16_t>(p - 1);
        }
        m_EnterRecCount(n);
    });
}

std::shared_ptr<CXferOrvoTable> CXferTesselHeaderTbl::XferHeaderTBl() const
{
    auto table = std::make_shared<CXferOrvoTable>();
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselHeaderTbl.XferHeaderTBl", [&] {
        table->XferTblType = kType;
        if (m_table)
            table->SetXferTblData(*m_table);
    });
    return table;
}

void CXferTesselHeaderTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselHeaderTbl.Clear", [&] {
        m_index.clear();
        m_table = ByteArray{1, 0, 0, 0};
    });
}

// An unknown ID gives 0 without raising an error. No record has that offset, since the header
// fills bytes 0 to 3.
std::uint16_t CXferTesselHeaderTbl::GetEntryNdx(std::int32_t id) const
{
    const auto it = m_index.find(key(id));
    return it == m_index.end() ? 0 : it->second;
}

std::size_t CXferTesselHeaderTbl::m_AddHeaderToTbl(const orvo::model::kvCmdBlock &header)
{
    // A header that cannot be carried is left out and logged; the build goes on.
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselHeaderTbl.m_AddHeaderToTbl", std::size_t(0), [&] {
        const ByteArray bytes = RecordBytes(header);
        xferbytes::checkRecordLength(static_cast<std::int64_t>(bytes.size()), kTable);
        // Both checks come before the first push_back, so a refused header leaves the table as it
        // was and the next record follows directly.
        xferbytes::checkOffset(m_table->size(), kTable);
        m_table->push_back(static_cast<std::uint8_t>(bytes.size()));
        const std::size_t p = m_table->size();
        m_table->insert(m_table->end(), bytes.begin(), bytes.end());
        return p;
    });
}

void CXferTesselHeaderTbl::m_EnterRecCount(std::uint16_t count) { xferbytes::putWord(*m_table, 2, count); }
