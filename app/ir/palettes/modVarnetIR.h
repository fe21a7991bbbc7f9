#pragma once
// Building IR codes of the program's own byte format from bit texts, the
// codes of the Pirro remote's keys, the overlay letter and group code of
// the maker's device models, and the test that tells a palette window by
// its tag. The checker, the toggle state and the list height live with the
// settings in app/foundation/modVarnet.h.
//
// A bit text is a text of "0" and "1", most significant bit first.
#include "app/foundation/modVarnet.h"

#include <QString>

#include <cstdint>

namespace modVarnet {

// The eight bits of value.
QString ByteToBits(std::uint8_t value);
// The first eight characters inverted ("1" becomes "0", anything else
// "1"); the rest unchanged. Needs at least eight characters.
QString InvertBits(const QString &bits);
// Rewrites the eight characters in place to their characters 2, 4, 3, 1,
// 7, 6, 8, 5 (counted from 1) and returns the new text.
QString PermuteGroupBits(QString &bits);
// Two upper-case hexadecimal digits per group of eight characters, a short
// last group filled with zero bits.
QString BitsToHex(const QString &bits);
// Each "1" becomes "1000", anything else "10".
QString PulseEncodeBits(const QString &bits);

// The key code byte of each Pirro key index 0 to 70, two hexadecimal digits
// per index.
inline constexpr const char *kPirroKeyCodes =
    "0114020340000506074404090A0B48080D0E0F4C0C1112135010191A1B58181D1E1F5C1C15161754"
    "4D5155595D4E52565A5E4F53575B5FD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF";
inline constexpr int kPirroKeyCount = 71;
// The key code byte of a key index; raises 9 outside 0 to 70.
std::uint8_t PirroKeyCode(int keyIndex);

// The hexadecimal text of the unit-time code a Pirro key sends for the
// group code: 35 bytes with the repeat part, 30 without; empty (logged) for
// a key index outside 0 to 70.
QString BuildPirroKeyCode(std::uint8_t groupCode, std::uint8_t keyIndex, bool withRepeat);

// "A,68" for "quillon-10" (overlay letter, comma, two hexadecimal digits of
// the default code group); any case; empty for a model not in the table.
QString GetModelDefaults(const QString &model);

// True for a window tag that begins with "PALETTE" (exact case) or a name
// whose extension is ".pal" in any case.
bool IsPaletteName(const QString &text);

} // namespace modVarnet
