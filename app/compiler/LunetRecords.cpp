/*
 * Holds the fields of single records and renders them as bytes, with words high byte first.
 * Indexed members run inside trap with a bounds check, so a bad index is logged and leaves the
 * record unchanged. Keypads and pages have a fixed size, while Pirro and macro records start empty
 * and lead their image with an entry count. Pirro entries and header conditions need their count
 * set before they can be stored; macro entries grow on demand.
 */
#include "app/compiler/LunetRecords.h"

#include <QByteArray>

#include "app/foundation/ErrorTrap.h"

namespace orvo::compiler {
namespace {

// "TovrinPelvanLunet.<class>" and "<module>.<member>".
struct Texts {
    // procedure is built from module, so module must stay declared first. The object owns the
    // strings whose raw pointers trap passes on and has to outlive that call.
    QByteArray module, procedure;
    Texts(const char *cls, const char *member)
        : module(QByteArray("TovrinPelvanLunet.") + cls), procedure(module + '.' + member)
    {
    }
};

// R is deduced from failure, which is also the answer when body raises. Callers therefore write it
// with its type, as in std::int16_t(0).
template <typename R, typename F>
R trap(const char *cls, const char *member, R failure, F &&body)
{
    const Texts t(cls, member);
    return orvo::trapped(t.module.constData(), t.procedure.constData(), failure, std::forward<F>(body));
}

template <typename F>
void trap(const char *cls, const char *member, F &&body)
{
    const Texts t(cls, member);
    orvo::trapped(t.module.constData(), t.procedure.constData(), std::forward<F>(body));
}

void checkIndex(std::int32_t i, std::size_t size)
{
    // Indexes are 0-based: with four pages, 0 to 3 pass and 4 raises. Call it inside trap, which
    // turns the error into the failure value.
    if (i < 0 || static_cast<std::size_t>(i) >= size)
        orvo::raise(orvo::err::SubscriptOutOfRange);
}

void setImage(std::uint8_t *image, std::int16_t value)
{
    // The unsigned cast keeps the bit pattern of negative values: -2 gives FF FE, and 258 gives 01
    // 02.
    image[0] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(value) >> 8) & 0xFF);
    image[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF);
}

} // namespace

// --- keypad

std::int16_t CStructKeypad::PageNdx(std::int16_t i) const
{
    return trap("CStructKeypad", "PageNdx", std::int16_t(0), [&] {
        checkIndex(i, m_Pages.size());
        return m_Pages[i];
    });
}

void CStructKeypad::SetPageNdx(std::int16_t i, std::int16_t value)
{
    trap("CStructKeypad", "PageNdx", [&] {
        checkIndex(i, m_Pages.size());
        m_Pages[i] = value;
    });
}

ByteArray CStructKeypad::Bytes() const
{
    // Four words with no count in front, 8 bytes in all.
    ByteArray out;
    for (auto p : m_Pages)
        PutWord(out, p);
    return out;
}

// --- page

CStructPage::CStructPage()
{
    for (int i = 0; i < kKeys; ++i)
        m_KeyCodes[i] = static_cast<std::uint8_t>(i + 1);
}

void CStructPage::PrepareForSenseTrigger()
{
    // All sixteen codes are overwritten, so codes set before this call are lost.
    for (int i = 0; i < kKeys; ++i)
        m_KeyCodes[i] = i < 4 ? static_cast<std::uint8_t>(i) : 0;
}

std::uint8_t CStructPage::GTLKeyCode(std::int16_t i) const
{
    return trap("CStructPage", "GTLKeyCode", std::uint8_t(0), [&] {
        checkIndex(i, m_KeyCodes.size());
        return m_KeyCodes[i];
    });
}

void CStructPage::SetGTLKeyCode(std::int16_t i, std::uint8_t code)
{
    trap("CStructPage", "GTLKeyCode", [&] {
        checkIndex(i, m_KeyCodes.size());
        m_KeyCodes[i] = code;
    });
}

std::int16_t CStructPage::GTLNdx(std::int16_t i) const
{
    return trap("CStructPage", "GTLNdx", std::int16_t(0), [&] {
        checkIndex(i, m_GTLs.size());
        return m_GTLs[i];
    });
}

void CStructPage::SetGTLNdx(std::int16_t i, std::int16_t value)
{
    trap("CStructPage", "GTLNdx", [&] {
        checkIndex(i, m_GTLs.size());
        m_GTLs[i] = value;
    });
}

ByteArray CStructPage::Bytes() const
{
    // Sixteen key codes, then sixteen words, 48 bytes in all. The word for index 3 starts at 16 +
    // 2 * 3 = 22.
    ByteArray out(m_KeyCodes.begin(), m_KeyCodes.end());
    for (auto g : m_GTLs)
        PutWord(out, g);
    return out;
}

// --- GTL key and Pirro zone entry: the image follows each set at once

void CStructGTL::SetTier1Ndx(std::int16_t value)
{
    // The get reads the field and Bytes reads the image, so both have to change together. Tier 1
    // owns image bytes 0 and 1, tier 2 bytes 2 and 3.
    m_Tier1 = value;
    setImage(&m_Image[0], value);
}

void CStructGTL::SetTier2Ndx(std::int16_t value)
{
    m_Tier2 = value;
    setImage(&m_Image[2], value);
}

void CStructPirroZones::SetPirroNdx(std::int16_t value)
{
    m_Ndx = value;
    setImage(&m_Image[0], value);
}

// --- Pirro record

void CStructPirro::SetCmdCodeCount(std::uint8_t n)
{
    // Both lists keep one length, because Bytes walks m_Codes and reads m_Macros at the same
    // index. A smaller n drops entries from the end, a larger one adds zeros.
    m_Codes.resize(n, 0);
    m_Macros.resize(n, 0);
}

std::uint8_t CStructPirro::CmdCode(std::int16_t i) const
{
    return trap("CStructPirro", "CmdCode", std::uint8_t(0), [&] {
        checkIndex(i, m_Codes.size());
        return m_Codes[i];
    });
}

void CStructPirro::SetCmdCode(std::int16_t i, std::uint8_t code)
{
    trap("CStructPirro", "CmdCode", [&] {
        checkIndex(i, m_Codes.size());
        m_Codes[i] = code;
    });
}

std::int16_t CStructPirro::MacroNdx(std::int16_t i) const
{
    return trap("CStructPirro", "MacroNdx", std::int16_t(0), [&] {
        checkIndex(i, m_Macros.size());
        return m_Macros[i];
    });
}

void CStructPirro::SetMacroNdx(std::int16_t i, std::int16_t value)
{
    trap("CStructPirro", "MacroNdx", [&] {
        checkIndex(i, m_Macros.size());
        m_Macros[i] = value;
    });
}

ByteArray CStructPirro::Bytes() const
{
    // Each code is followed directly by its macro word, unlike table 71, which lists all codes
    // first. Two entries take 1 + 2 * 3 = 7 bytes.
    ByteArray out{CmdCodeCount()};
    for (std::size_t i = 0; i < m_Codes.size(); ++i) {
        out.push_back(m_Codes[i]);
        PutWord(out, m_Macros[i]);
    }
    return out;
}

// --- macro record

bool CStructMacro::grow(std::int16_t i, const char *procedure)
{
    return trap("CStructMacro", procedure, false, [&] {
        if (i < 0)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        // The count is one byte: an entry past it could never be reached.
        if (i >= kMaxEntries)
            orvo::raise(orvo::err::Overflow);
        // Setting index 2 of an empty macro gives three entries, with 0 and 1 left at zero. Index
        // 254 is the highest accepted and brings the count to 255. The lists grow together, as
        // Bytes reads both at one index.
        if (static_cast<std::size_t>(i) >= m_Headers.size()) {
            m_Headers.resize(i + 1, 0);
            m_Cmds.resize(i + 1, 0);
        }
        return true;
    });
}

std::int16_t CStructMacro::HeaderNdx(std::int16_t i) const
{
    return trap("CStructMacro", "HeaderNdx", std::int16_t(0), [&] {
        checkIndex(i, m_Headers.size());
        return m_Headers[i];
    });
}

void CStructMacro::SetHeaderNdx(std::int16_t i, std::int16_t value)
{
    // A refused index was already logged inside grow, so a false answer just skips the store.
    if (grow(i, "HeaderNdx"))
        m_Headers[i] = value;
}

std::int16_t CStructMacro::CmdNdx(std::int16_t i) const
{
    return trap("CStructMacro", "CmdNdx", std::int16_t(0), [&] {
        checkIndex(i, m_Cmds.size());
        return m_Cmds[i];
    });
}

void CStructMacro::SetCmdNdx(std::int16_t i, std::int16_t value)
{
    if (grow(i, "CmdNdx"))
        m_Cmds[i] = value;
}

ByteArray CStructMacro::Bytes() const
{
    // The header word goes before the command word; two entries take 1 + 2 * 4 = 9 bytes.
    ByteArray out{CommandCount()};
    for (std::size_t i = 0; i < m_Headers.size(); ++i) {
        PutWord(out, m_Headers[i]);
        PutWord(out, m_Cmds[i]);
    }
    return out;
}

// --- command header

std::uint8_t CStructCmdHeader::Condition(std::int16_t i) const
{
    return trap("CStructCmdHeader", "Condition", std::uint8_t(0), [&] {
        checkIndex(i, m_Conditions.size());
        return m_Conditions[i];
    });
}

void CStructCmdHeader::SetCondition(std::int16_t i, std::uint8_t value)
{
    // SetConditionCount must come first, and calling it again sets earlier conditions back to
    // zero.
    trap("CStructCmdHeader", "Condition", [&] {
        checkIndex(i, m_Conditions.size());
        m_Conditions[i] = value;
    });
}

ByteArray CStructCmdHeader::Bytes() const
{
    ByteArray out{m_Type, m_Parameter};
    // Without conditions the count byte is left out too, and the image is just 2 bytes. Three
    // conditions give 2 + 1 + 3 = 6 bytes.
    if (!m_Conditions.empty()) {
        out.push_back(ConditionCount());
        out.insert(out.end(), m_Conditions.begin(), m_Conditions.end());
    }
    return out;
}

} // namespace orvo::compiler
