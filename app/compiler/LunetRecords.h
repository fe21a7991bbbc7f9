#pragma once
// The records of a four-zone unit's memory tables. Each holds its fields
// and renders its exact byte image; 16-bit fields are signed and written
// high byte first. IDs are search keys of the table set only and never
// enter an image. Every member traps and logs its own errors: a get then
// answers 0 or an empty image, a set stores nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "app/foundation/ByteArray.h"

namespace orvo::compiler {

// Appends a 16-bit value high byte first.
inline void PutWord(ByteArray &out, std::int32_t value)
{
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

class CStructKeypad {
public:
    static constexpr int kPages = 4;
    std::int16_t PageNdx(std::int16_t i) const;
    void SetPageNdx(std::int16_t i, std::int16_t value);
    ByteArray Bytes() const;

private:
    std::array<std::int16_t, kPages> m_Pages{};
};

class CStructPage {
public:
    static constexpr int kKeys = 16;
    CStructPage();
    std::int16_t PageID() const { return m_PageID; }
    void SetPageID(std::int16_t id) { m_PageID = id; }
    // Key codes 0, 1, 2, 3 and twelve zeros; the GTL ordinals stay.
    void PrepareForSenseTrigger();
    std::uint8_t GTLKeyCode(std::int16_t i) const;
    void SetGTLKeyCode(std::int16_t i, std::uint8_t code);
    std::int16_t GTLNdx(std::int16_t i) const;
    void SetGTLNdx(std::int16_t i, std::int16_t value);
    ByteArray Bytes() const;

private:
    std::int16_t m_PageID = 0;
    std::array<std::uint8_t, kKeys> m_KeyCodes{};
    std::array<std::int16_t, kKeys> m_GTLs{};
};

class CStructGTL {
public:
    std::int16_t GTLId() const { return m_ID; }
    void SetGTLId(std::int16_t id) { m_ID = id; }
    std::int16_t Tier1Ndx() const { return m_Tier1; }
    void SetTier1Ndx(std::int16_t value);
    std::int16_t Tier2Ndx() const { return m_Tier2; }
    void SetTier2Ndx(std::int16_t value);
    ByteArray Bytes() const { return ByteArray(m_Image.begin(), m_Image.end()); }

private:
    std::int16_t m_ID = 0;
    std::int16_t m_Tier1 = 0;
    std::int16_t m_Tier2 = 0;
    std::array<std::uint8_t, 4> m_Image{};
};

class CStructPirro {
public:
    std::uint8_t CmdCodeCount() const { return static_cast<std::uint8_t>(m_Codes.size()); }
    // Resizes both entry lists, keeping the entries already set.
    void SetCmdCodeCount(std::uint8_t n);
    std::uint8_t CmdCode(std::int16_t i) const;
    void SetCmdCode(std::int16_t i, std::uint8_t code);
    std::int16_t MacroNdx(std::int16_t i) const;
    void SetMacroNdx(std::int16_t i, std::int16_t value);
    ByteArray Bytes() const;

private:
    std::vector<std::uint8_t> m_Codes;
    std::vector<std::int16_t> m_Macros;
};

class CStructPirroZones {
public:
    std::int16_t PirroNdx() const { return m_Ndx; }
    void SetPirroNdx(std::int16_t value);
    ByteArray Bytes() const { return ByteArray(m_Image.begin(), m_Image.end()); }

private:
    std::int16_t m_Ndx = 0;
    std::array<std::uint8_t, 2> m_Image{};
};

class CStructMacro {
public:
    // A count byte: entries from this index on cannot be held.
    static constexpr int kMaxEntries = 255;
    std::int16_t MacroID() const { return m_ID; }
    void SetMacroID(std::int16_t id) { m_ID = id; }
    std::uint8_t CommandCount() const { return static_cast<std::uint8_t>(m_Headers.size()); }
    std::int16_t HeaderNdx(std::int16_t i) const;
    void SetHeaderNdx(std::int16_t i, std::int16_t value);
    std::int16_t CmdNdx(std::int16_t i) const;
    void SetCmdNdx(std::int16_t i, std::int16_t value);
    ByteArray Bytes() const;

private:
    bool grow(std::int16_t i, const char *procedure);
    std::int16_t m_ID = 0;
    std::vector<std::int16_t> m_Headers;
    std::vector<std::int16_t> m_Cmds;
};

class CStructCmdHeader {
public:
    std::int32_t HeaderID() const { return m_ID; }
    void SetHeaderID(std::int32_t id) { m_ID = id; }
    std::uint8_t HeaderType() const { return m_Type; }
    void SetHeaderType(std::uint8_t t) { m_Type = t; }
    std::uint8_t HeaderParameter() const { return m_Parameter; }
    void SetHeaderParameter(std::uint8_t p) { m_Parameter = p; }
    std::uint8_t ConditionCount() const { return static_cast<std::uint8_t>(m_Conditions.size()); }
    // Replaces the conditions by n zero conditions.
    void SetConditionCount(std::uint8_t n) { m_Conditions.assign(n, 0); }
    std::uint8_t Condition(std::int16_t i) const;
    void SetCondition(std::int16_t i, std::uint8_t value);
    ByteArray Bytes() const;

private:
    std::int32_t m_ID = 0;
    std::uint8_t m_Type = 0;
    std::uint8_t m_Parameter = 0;
    std::vector<std::uint8_t> m_Conditions;
};

} // namespace orvo::compiler
