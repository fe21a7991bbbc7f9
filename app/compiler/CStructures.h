#pragma once
// The four-zone table set: the accumulator of one four-zone memory image.
// The compiler hands it one record at a time; each distinct record is kept
// once and its place (a byte offset, or a 1-based ordinal for fixed-size
// records) is answered so that the records referring to it can carry it.
//
// Any failure (an offset past 16 bits, a Pirro record past 32766) is
// logged, the set returns to its start state and ErrorGenerated stays true
// until the next ClearTables; until then every addition is refused, so no
// later record can point into what was discarded.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/compiler/LunetRecords.h"

namespace orvo::compiler {

class CStructures {
public:
    static constexpr std::int32_t kPrepareErrorNumber = static_cast<std::int32_t>(0x80040001u);
    static constexpr const char *kPrepareErrorText = "Error Preparing DownLoad";
    static constexpr std::int32_t kMaxOffset = 0xFFFF;
    static constexpr std::int32_t kMaxPirroOffset = 32766;
    static constexpr std::size_t kEmptyCommandBytes = 21;

    CStructures();

    // The PrepareError event.
    void SetPrepareErrorHandler(std::function<void(std::int32_t, const QString &)> handler)
    {
        m_OnPrepareError = std::move(handler);
    }

    void AddCompositeTblMacro(bool powerOn, std::int32_t ndx);
    void AddTier2Entry(std::int32_t keyCode, std::int32_t zone, std::int32_t source);
    ByteArray Tier2Tbl() const;
    void ClearTables();
    bool ErrorGenerated() const { return m_Error; }
    std::int32_t AddKeypad(const CStructKeypad &keypad, std::int32_t zone);
    std::int32_t AddPirroZone(const CStructPirroZones &entry, std::int32_t zone);
    std::int32_t AddPirro(const CStructPirro &pirro);
    std::int32_t AddPage(const CStructPage &page);
    std::int32_t AddGTL(const CStructGTL &key);
    std::int32_t AddMacro(const CStructMacro &macro);
    std::int32_t AddCmdHeader(const CStructCmdHeader &header);
    std::int32_t AddCmd(std::int32_t cmdLen, const ByteArray &command, std::int32_t cmdID, bool toggle);
    // Rendered from the held records at each read.
    ByteArray KeyPadTbl() const;
    ByteArray PageTbl() const;
    ByteArray GTLTbl() const;
    ByteArray PirroZones() const;
    ByteArray MacroTbl() const { return m_Macros; }
    ByteArray CmdHeaderTbl() const { return m_Headers; }
    ByteArray PirroTbl() const { return m_Pirros; }
    ByteArray CommandsTbl() const { return m_Commands; }
    ByteArray CompositeMacroTbl() const;
    // Builds both icon tables from the project's sources and icons; false
    // (logged, both tables empty) when any source's icon cannot be used.
    bool PrepareIcons();
    ByteArray TopIcons() const { return m_TopIcons; }
    ByteArray BottomIcons() const { return m_BottomIcons; }
    ByteArray VolIcon() const { return {}; }
    ByteArray BassIcon() const { return {}; }
    ByteArray TrebleIcon() const { return {}; }
    ByteArray BalIcon() const { return {}; }

private:
    // Logs, clears, marks the error; raises PrepareError when told to.
    void fail(const char *procedure, std::int32_t number, const QString &description, bool announce);
    std::int32_t appendRecord(ByteArray &table, const ByteArray &bytes, std::int32_t limit, const char *procedure,
                              bool announce);
    static std::uint64_t commandKey(std::int32_t id, bool toggle)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 1) | (toggle ? 1u : 0u);
    }

    std::array<std::optional<CStructKeypad>, 5> m_Keypads;
    std::array<std::optional<CStructPirroZones>, 4> m_PirroZones;
    std::vector<CStructPage> m_Pages;
    std::unordered_map<std::int16_t, std::int32_t> m_PageIndex;
    std::vector<CStructGTL> m_GTLs;
    std::unordered_map<std::int16_t, std::int32_t> m_GTLIndex;
    ByteArray m_Macros;
    std::unordered_map<std::int16_t, std::int32_t> m_MacroIndex;
    ByteArray m_Headers;
    std::unordered_map<std::int16_t, std::int32_t> m_HeaderIndex;
    ByteArray m_Pirros;
    ByteArray m_Commands;
    std::int32_t m_CommandsUsed = 0;
    std::unordered_map<std::uint64_t, std::int32_t> m_CommandIndex;
    std::array<std::uint16_t, 16> m_Tier2{};
    std::array<std::uint16_t, 2> m_Composite{}; // power-off, power-on
    ByteArray m_TopIcons, m_BottomIcons;
    bool m_Error = false;
    std::function<void(std::int32_t, const QString &)> m_OnPrepareError;
};

} // namespace orvo::compiler
