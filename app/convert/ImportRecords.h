#pragma once
// One record class per kind of row of an older project file. Each keeps the
// ID the row had in the older file (its old key), the values the new row
// takes with its children by position, and the ID of the row written into
// the new file (0 until saved). Save writes the record through the store's
// table writer and reports whether the row was written; parents read their
// children's new IDs, so children are saved first.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/foundation/ByteArray.h"

namespace orvo::convert {

// Upper-case hexadecimal digits without leading zeros; a negative number
// gives the eight digits of its two's complement.
QString HexKey(std::int64_t value);

// The widest data the current command and header tables hold.
inline constexpr std::int32_t kMaxCommandBytes = 200;
inline constexpr std::int32_t kMaxConditionBytes = 26;

// A 1-based list of children by position; empty slots stay empty.
template <class T>
class SlotList {
public:
    // Positions from older files are bounded so that a damaged one cannot
    // make the list huge.
    static constexpr std::int32_t kMaxPosition = 4096;
    explicit SlotList(std::size_t presize) { m_Items.reserve(presize); }
    // Position 0 appends after the highest one used; false for a position
    // outside 0 to kMaxPosition.
    bool Add(std::shared_ptr<T> item, std::int32_t position)
    {
        if (position < 0 || position > kMaxPosition)
            return false;
        if (position == 0)
            position = Count() + 1;
        if (static_cast<std::size_t>(position) > m_Items.size())
            m_Items.resize(static_cast<std::size_t>(position));
        m_Items[static_cast<std::size_t>(position - 1)] = std::move(item);
        return true;
    }
    std::shared_ptr<T> Item(std::int32_t position) const
    {
        if (position < 1 || position > Count())
            return nullptr;
        return m_Items[static_cast<std::size_t>(position - 1)];
    }
    // The highest position used.
    std::int32_t Count() const { return static_cast<std::int32_t>(m_Items.size()); }

private:
    std::vector<std::shared_ptr<T>> m_Items;
};

class CImportCmd {
public:
    std::int32_t OldID = 0;
    std::int32_t ToggleCmdID = 0;
    std::int32_t NewID = 0;
    std::int32_t RefCount = 0;
    std::int32_t TovrinType() const { return m_Type; }
    bool IsNotSaved() const { return NewID == 0; }
    bool Save();
    std::int32_t CmdLen() const { return static_cast<std::int32_t>(m_Data.size()); }
    QString Key() const { return HexKey(OldID); }
    ByteArray CmdData() const { return m_Data; }
    ByteArray ToggleData() const { return m_Toggle; }
    std::int32_t ToggleDataLen() const { return static_cast<std::int32_t>(m_Toggle.size()); }
    // Lengths are bounded by the bytes given and by what a command row
    // holds; a cut is logged.
    void SetToggleData(const ByteArray &bytes, std::int32_t length);
    void SetCmdData(const ByteArray &bytes, std::int32_t length);
    std::int16_t CRC() const { return m_CRC; }

private:
    void computeCRC();

    ByteArray m_Data;
    ByteArray m_Toggle;
    std::int32_t m_Type = 0;
    std::int16_t m_CRC = 0;
};

class CImportCmdHeader {
public:
    std::uint8_t HeaderType = 0;
    std::uint8_t Parameter = 0;
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
    std::int32_t RefCount = 0;
    std::int32_t ConditionCount() const { return static_cast<std::int32_t>(m_Conditions.size()); }
    bool Save();
    QString OldKey() const { return HexKey(OldID); }
    // Two digits per byte, so that different headers never share a key.
    QString NewKey() const;
    // The count is bounded by the bytes given and by what a header row holds.
    void SetConditions(const ByteArray &bytes, std::int32_t count);

private:
    ByteArray m_Conditions;
};

class CImportBmp {
public:
    std::int32_t OldID = 0;
    std::int32_t m_NewID = 0;
    QString name;
    std::int32_t RefCount = 0;
    // Saves the bitmap on the first read.
    std::int32_t NewID();
    bool Save();
    ByteArray Data() const { return m_Data; }
    void SetData(const ByteArray &bytes) { m_Data = bytes; }

private:
    ByteArray m_Data;
};

class CImportCmdInfo {
public:
    std::int32_t ID = 0;
    std::int32_t CmdID = 0;
    QString Brand;
    QString Component;
    QString name;
    std::int32_t OldHeaderID = 0;
    std::int32_t ToggleID = 0;
    std::int32_t RefCount = 0;
    std::int32_t TovrinType = 0;
    // The new ID, 0 when the row was refused.
    std::int32_t Save();
    // Fixed-width numbers and length-prefixed texts, so that different
    // infos never share a key.
    QString NewKey() const;
    QString OldKey() const { return HexKey(OldHeaderID); }
};

class CImportMacro {
public:
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
    std::int32_t RefCount = 0;
    // A macro without commands writes no row: true, NewID stays 0.
    bool Save();
    std::int32_t CommandCount() const { return static_cast<std::int32_t>(m_Infos.size()); }
    void AddCommand(std::shared_ptr<CImportCmdInfo> info, std::shared_ptr<CImportCmdHeader> header);
    std::shared_ptr<CImportCmdInfo> CmdInfo(std::int32_t position) const;
    std::shared_ptr<CImportCmdHeader> CmdHeader(std::int32_t position) const;

private:
    std::vector<std::shared_ptr<CImportCmdHeader>> m_Headers;
    std::vector<std::shared_ptr<CImportCmdInfo>> m_Infos;
};

class CImportGTL {
public:
    std::int32_t NewID = 0;
    std::int32_t OldID = 0;
    std::shared_ptr<CImportMacro> Tier1Macro;
    std::shared_ptr<CImportMacro> Tier2Macro;
    std::int32_t RefCount = 0;
    bool Save();
};

class CImportPage {
public:
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
    std::int32_t RefCount = 0;
    bool Save();
    std::shared_ptr<CImportGTL> GTL(std::int32_t position) const { return m_GTLs.Item(position); }
    bool AddGTL(std::shared_ptr<CImportGTL> gtl, std::int32_t position) { return m_GTLs.Add(std::move(gtl), position); }
    std::int32_t GTLCount() const { return m_GTLs.Count(); }

private:
    SlotList<CImportGTL> m_GTLs{16};
};

class CImportKeypad {
public:
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
    QString name;
    std::int32_t RefCount = 0;
    bool Save();
    std::int32_t PageCount() const { return m_Pages.Count(); }
    std::shared_ptr<CImportPage> Page(std::int32_t position) const { return m_Pages.Item(position); }
    bool AddPage(std::shared_ptr<CImportPage> page, std::int32_t position)
    {
        return m_Pages.Add(std::move(page), position);
    }

private:
    SlotList<CImportPage> m_Pages{4};
};

class CImportPirro {
public:
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
    std::uint8_t CommandCode = 0;
    std::uint8_t GroupCode = 0;
    std::shared_ptr<CImportMacro> Macro;
    std::int32_t RefCount = 0;
    bool Save();
};

class CImportZone {
public:
    std::int32_t ZoneNumber = 0;
    QString name;
    bool Save();
    std::shared_ptr<CImportPirro> Pirro(std::int32_t position) const { return m_Pirros.Item(position); }
    std::shared_ptr<CImportKeypad> Keypad(std::int32_t position) const { return m_Keypads.Item(position); }
    std::int32_t PirroCount() const { return m_Pirros.Count(); }
    bool AddPirro(std::shared_ptr<CImportPirro> entry, std::int32_t position)
    {
        return m_Pirros.Add(std::move(entry), position);
    }
    bool AddKeypad(std::shared_ptr<CImportKeypad> keypad, std::int32_t position)
    {
        return m_Keypads.Add(std::move(keypad), position);
    }
    std::int32_t KeypadCount() const { return m_Keypads.Count(); }

private:
    SlotList<CImportKeypad> m_Keypads{4};
    SlotList<CImportPirro> m_Pirros{60};
};

class CImportSource {
public:
    std::int32_t SourceNumber = 0;
    std::shared_ptr<CImportBmp> Bmp;
    // A source without a bitmap is written with no icon.
    bool Save();
};

class CImportSystem {
public:
    std::int32_t RecordNumber = 0;
    // 0 when the row was written, 1 otherwise.
    std::int32_t Save();
    ByteArray Data() const { return m_Data; }
    void SetData(const ByteArray &bytes) { m_Data = bytes; }

private:
    ByteArray m_Data;
};

} // namespace orvo::convert
