/*
 * Builds the bytes of table 68 one macro at a time. AddMacro turns a macro into a record of offset
 * pairs, looks for an equal record already listed, and either hands back that entry's offset or
 * appends a new entry; it then files the offset under the macro's ID. The pairs hold offsets read
 * from the command and header builders at that moment, so both need their entries before macros
 * are added. Clear must run first, as m_table is empty until then, and the entry count reaches the
 * bytes only in XferMacroTbl.
 */
#include "app/compiler/CXferTesselMacroTbl.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CCommand.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CXferTesselMacroTbl";
constexpr const char *kTable = "macro table (68)";

// Uppercase hex of the ID taken as an unsigned 32-bit number: 26 gives 1A and -1 gives FFFFFFFF.
QString key(std::int32_t id) { return QString::number(static_cast<std::uint32_t>(id), 16).toUpper(); }
} // namespace

void CSarvelXferMacroRecord::AddEntry(std::int32_t headerNdx, std::int32_t cmdNdx)
{
    m_pairs.emplace_back(headerNdx, cmdNdx);
}

std::int32_t CSarvelXferMacroRecord::CmdNdx(std::int32_t position) const
{
    return position >= 1 && position <= CommandCount() ? m_pairs[static_cast<std::size_t>(position - 1)].second : 0;
}

std::int32_t CSarvelXferMacroRecord::HeaderNdx(std::int32_t position) const
{
    return position >= 1 && position <= CommandCount() ? m_pairs[static_cast<std::size_t>(position - 1)].first : 0;
}

void CSarvelXferMacroRecordList::Add(const Ptr &item) { m_items.push_back(item); }

void CSarvelXferMacroRecordList::Remove(std::int32_t index)
{
    // Position 1 is element 0; records behind the removed one move down by one position.
    if (index >= 1 && index <= Count())
        m_items.erase(m_items.begin() + (index - 1));
}

CSarvelXferMacroRecordList::Ptr CSarvelXferMacroRecordList::Item(std::int32_t index) const
{
    return index >= 1 && index <= Count() ? m_items[static_cast<std::size_t>(index - 1)] : nullptr;
}

void CXferTesselMacroTbl::SetXferCmdTbl(std::shared_ptr<CXferTesselCmdTbl> table)
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.XferCmdTbl", [&] { m_cmdTbl = std::move(table); });
}

std::shared_ptr<CXferOrvoTable> CXferTesselMacroTbl::XferMacroTbl()
{
    // Created outside the trap, so the caller gets a table object even when filling it fails.
    // Before the first Clear it carries the type but no data.
    auto table = std::make_shared<CXferOrvoTable>();
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.XferMacroTbl", [&] {
        table->XferTblType = kType;
        m_EnterMacroCount();
        if (m_table)
            table->SetXferTblData(*m_table);
    });
    return table;
}

void CXferTesselMacroTbl::Clear()
{
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.Clear", [&] {
        m_count = 0;
        m_register.clear();
        // Four header bytes, of which indexes 2 and 3 take the count. The first entry therefore
        // starts at offset 4, which leaves 0 free to mean no entry.
        m_table = ByteArray{1, 0, 0, 0};
        // Both builders are held from here on; one that the registry takes up later is not used
        // until the next Clear.
        m_cmdTbl = MSarvelXferGlobals::XferCmdTbl();
        m_headerTbl = MSarvelXferGlobals::XferHeaderTBl();
        m_records.Clear();
    });
}

std::uint16_t CXferTesselMacroTbl::GetXferMacroNdx(std::int32_t macroId) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.GetXferMacroNdx", std::uint16_t(0), [&] {
        const auto it = m_register.find(key(macroId));
        if (it == m_register.end())
            orvo::raise(orvo::err::InvalidCall, QStringLiteral("No macro %1 in the %2").arg(key(macroId), kTable));
        return it->second;
    });
}

std::uint16_t CXferTesselMacroTbl::AddMacro(const orvo::model::kvMacro &macro)
{
    // This offset is returned even when the registration below is refused. A second add of the
    // same ID logs error 457, and the register keeps the first offset.
    const std::uint16_t offset = m_AddMacrotoTbl(macro);
    orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.AddMacro", [&] {
        // A macro without a positive ID still gets its entry and offset, but GetXferMacroNdx
        // cannot find it later.
        if (macro.ID() <= 0 || offset == 0)
            return;
        if (!m_register.emplace(key(macro.ID()), offset).second)
            orvo::raise(457, QStringLiteral("Macro %1 is registered twice in the %2").arg(key(macro.ID()), kTable));
    });
    return offset;
}

bool CXferTesselMacroTbl::m_AremacrosEqual(const CSarvelXferMacroRecord *a, const CSarvelXferMacroRecord *b)
{
    if (!a || !b || a->CommandCount() != b->CommandCount())
        return false;
    // Pairs must match in value and in order. The IDs play no part, and two macros without pairs
    // count as equal.
    for (std::int32_t i = 1; i <= a->CommandCount(); ++i)
        if (a->CmdNdx(i) != b->CmdNdx(i) || a->HeaderNdx(i) != b->HeaderNdx(i))
            return false;
    return true;
}

std::uint16_t CXferTesselMacroTbl::m_GetExistingMacroNdx(const CSarvelXferMacroRecord &record) const
{
    // A record is listed just when its entry is appended, and the offset comes from the register
    // under that record's ID. AddMacro therefore has to register a new entry before the next
    // lookup.
    for (const auto &listed : m_records.NewEnum())
        if (m_AremacrosEqual(listed.get(), &record))
            return GetXferMacroNdx(listed->ID);
    return 0;
}

void CXferTesselMacroTbl::m_EnterMacroCount()
{
    if (m_table)
        xferbytes::putWord(*m_table, 2, static_cast<std::uint16_t>(m_count));
}

std::uint16_t CXferTesselMacroTbl::m_AddMacrotoTbl(const orvo::model::kvMacro &macro)
{
    return orvo::trapped(kModule, "OrvoTovrin.CXferTesselMacroTbl.m_AddMacrotoTbl", std::uint16_t(0), [&] {
        if (!m_table)
            orvo::raise(orvo::err::ObjectNotSet);
        const auto record = m_CreateXferRecord(macro);
        if (const std::uint16_t found = m_GetExistingMacroNdx(*record))
            return found;
        // The pair count is one byte and the offset 16 bits: refuse rather than cut.
        if (record->CommandCount() > 255)
            xferbytes::overflow(QStringLiteral("Macro %1 has %2 command pairs, more than the %3 holds (255)")
                                                 .arg(key(macro.ID()))
                                                 .arg(record->CommandCount())
                                                 .arg(kTable));
        // Both limits are tested before anything is stored, so a refused macro leaves the records,
        // the bytes and the count as they were.
        const std::uint16_t at = xferbytes::checkOffset(m_table->size(), kTable);
        m_records.Add(record);
        // One count byte, then four bytes per pair with the header first. A macro of 2 pairs takes
        // 1 + 2 * 4 = 9 bytes, so with its entry at 4 the next one starts at 13.
        m_table->push_back(static_cast<std::uint8_t>(record->CommandCount()));
        for (std::int32_t i = 1; i <= record->CommandCount(); ++i) {
            xferbytes::appendWord(*m_table, static_cast<std::uint16_t>(record->HeaderNdx(i)));
            xferbytes::appendWord(*m_table, static_cast<std::uint16_t>(record->CmdNdx(i)));
        }
        ++m_count;
        return at;
    });
}

std::shared_ptr<CSarvelXferMacroRecord> CXferTesselMacroTbl::m_CreateXferRecord(const orvo::model::kvMacro &macro) const
{
    auto record = std::make_shared<CSarvelXferMacroRecord>();
    record->ID = macro.ID();
    for (std::int32_t pos = 1; pos <= macro.CommandCount(); ++pos) {
        const auto command = macro.Command(pos);
        // An empty position holds no command and gives no pair.
        if (!command)
            continue;
        const auto header = command->CmdHeaderObj();
        const auto data = command->CmdObj();
        // A header or command missing from its table gives 0 in the pair.
        const std::int32_t h = header && m_headerTbl ? m_headerTbl->GetEntryNdx(header->ID()) : 0;
        const std::int32_t c = data && m_cmdTbl ? m_cmdTbl->GetCmdTblNdx(data->ID(), false) : 0;
        record->AddEntry(h, c);
        // A command with a toggle length above 0 adds a second pair with the same header and its
        // toggle offset. 128 such commands make 256 pairs, one more than an entry can hold.
        if (data && data->ToggleCmdLen() > 0)
            record->AddEntry(h, m_cmdTbl ? m_cmdTbl->GetCmdTblNdx(data->ID(), true) : 0);
    }
    return record;
}
