/*
 * Turns serial byte values into display text and back, using two tables of the same 32 mnemonics,
 * one placed by code and one in alphabetical order. Lookups run inside a StepTrap step, so a
 * raised error ends the step and the method still returns its starting value, an empty text or 0.
 */
#include "app/rs232/CRS232Const.h"

#include "app/rs232/Rs232Steps.h"

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "OrvoTovrin.CRS232Const";
}

// The position in m_Mnemonics is the code itself (CR stands at 13), so reordering it would change
// both conversions.
CRS232Const::CRS232Const()
    : m_Mnemonics{"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                  "VT",  "FP",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                  "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"},
      m_Sorted{"ACK", "BEL", "BS",  "CAN", "CR",  "DC1", "DC2", "DC3", "DC4", "DLE", "EM",
               "ENQ", "EOT", "ESC", "ETB", "ETX", "FP",  "FS",  "GS",  "HT",  "LF",  "NAK",
               "NUL", "RS",  "SI",  "SO",  "SOH", "STX", "SUB", "SYN", "US",  "VT"}
{
}

QString CRS232Const::GetCharAscii(std::int32_t code) const
{
    QString text;
    StepTrap run(kModule, "OrvoTovrin.CRS232Const.GetCharAscii");
    run.step([&] {
        // 27 gives ESC and 65 gives A; one QChar holds 16 bits, hence the limit of 0xFFFF.
        if (code >= 0 && code <= 31)
            text = m_Mnemonics[static_cast<std::size_t>(code)];
        else if (code < 0 || code > 0xFFFF)
            orvo::raise(orvo::err::InvalidCall);
        else
            text = QString(QChar(static_cast<char16_t>(code)));
    });
    return text;
}

QString CRS232Const::SortedSymbols(std::int32_t index) const
{
    QString text;
    StepTrap run(kModule, "OrvoTovrin.CRS232Const.SortedSymbols");
    run.step([&] {
        if (index < 0 || index > 31)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        text = m_Sorted[static_cast<std::size_t>(index)];
    });
    return text;
}

std::uint8_t CRS232Const::GetValFromText(const QString &text) const
{
    std::uint8_t value = 0;
    StepTrap run(kModule, "OrvoTovrin.CRS232Const.GetValFromText");
    run.step([&] {
        if (text.size() < 2) {
            if (text.isEmpty())
                orvo::raise(orvo::err::InvalidCall);
            // Codes above 255 lose their high byte: 0x20AC gives 0xAC.
            value = static_cast<std::uint8_t>(text.at(0).unicode() & 0xFF);
            return;
        }
        // The matching position is the result, so "esc" gives 27; an unknown text leaves 0, the
        // same value as NUL.
        for (std::size_t code = 0; code < m_Mnemonics.size(); ++code)
            if (QString::compare(text, m_Mnemonics[code], Qt::CaseInsensitive) == 0) {
                value = static_cast<std::uint8_t>(code);
                return;
            }
    });
    return value;
}

} // namespace orvo::rs232
