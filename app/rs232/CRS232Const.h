#pragma once
// The mnemonics of the control codes 0 to 31 and the conversions between a
// byte and the text the string editor shows for it.
#include <QString>

#include <array>
#include <cstdint>

namespace orvo::rs232 {

class CRS232Const {
public:
    CRS232Const();

    // The mnemonic for 0..31, else the one character of that code.
    QString GetCharAscii(std::int32_t code) const;
    // The mnemonics in ascending order, 0..31; empty (and logged) outside.
    QString SortedSymbols(std::int32_t index) const;
    bool IsValSymbol(std::uint8_t value) const { return value <= 31; }
    // One character: the low byte of its code; a mnemonic (case ignored):
    // its code; anything else 0. An empty text gives 0 and is logged.
    std::uint8_t GetValFromText(const QString &text) const;

private:
    std::array<QString, 32> m_Mnemonics;
    std::array<QString, 32> m_Sorted;
};

} // namespace orvo::rs232
