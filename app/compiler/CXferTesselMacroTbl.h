#pragma once
// The eight-zone macro table (type 68): each macro as a list of (header
// offset, command offset) pairs into tables 69 and 72. Macros with equal
// pairs share one entry; every table that starts a macro stores the
// entry's offset.
#include "app/compiler/CXferOrvoTable.h"
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvo::model {
class kvMacro;
}
class CXferTesselCmdTbl;
class CXferTesselHeaderTbl;

// The pairs of one entry, kept to find equal macros.
class CSarvelXferMacroRecord {
public:
    std::int16_t ID = 0;

    void AddEntry(std::int32_t headerNdx, std::int32_t cmdNdx);
    std::int32_t CommandCount() const { return static_cast<std::int32_t>(m_pairs.size()); }
    // 0 outside 1..CommandCount.
    std::int32_t CmdNdx(std::int32_t position) const;
    std::int32_t HeaderNdx(std::int32_t position) const;

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> m_pairs; // header, command
};

class CSarvelXferMacroRecordList {
public:
    using Ptr = std::shared_ptr<CSarvelXferMacroRecord>;
    void Add(const Ptr &item);
    // 1-based; out-of-range indexes are ignored.
    void Remove(std::int32_t index);
    // nullptr when absent.
    Ptr Item(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    void Clear() { m_items.clear(); }
    const std::vector<Ptr> &NewEnum() const { return m_items; }

private:
    std::vector<Ptr> m_items;
};

class CXferTesselMacroTbl {
public:
    static constexpr std::int32_t kType = 68;

    // The command builder looked up until the next Clear.
    void SetXferCmdTbl(std::shared_ptr<CXferTesselCmdTbl> table);
    // Writes the entry count and hands out a copy of the bytes.
    std::shared_ptr<CXferOrvoTable> XferMacroTbl();
    // Empties the table and takes the command and header builders of the registry.
    void Clear();
    // 0 (logged) when no macro of that ID was added.
    std::uint16_t GetXferMacroNdx(std::int32_t macroId) const;
    // The offset of the macro's entry, new or shared; 0 when it cannot be
    // entered (logged).
    std::uint16_t AddMacro(const orvo::model::kvMacro &macro);

private:
    static bool m_AremacrosEqual(const CSarvelXferMacroRecord *a, const CSarvelXferMacroRecord *b);
    std::uint16_t m_GetExistingMacroNdx(const CSarvelXferMacroRecord &record) const;
    void m_EnterMacroCount();
    std::uint16_t m_AddMacrotoTbl(const orvo::model::kvMacro &macro);
    std::shared_ptr<CSarvelXferMacroRecord> m_CreateXferRecord(const orvo::model::kvMacro &macro) const;

    std::int16_t m_count = 0;
    std::map<QString, std::uint16_t> m_register;
    std::optional<ByteArray> m_table;
    std::shared_ptr<CXferTesselCmdTbl> m_cmdTbl;
    std::shared_ptr<CXferTesselHeaderTbl> m_headerTbl;
    CSarvelXferMacroRecordList m_records;
};
