#pragma once
// The Pirro remote keypad's vocabulary: 55 keys (index 1 to 55) with the
// code byte the unit receives, the two-digit key text, the keys in code
// order, and the group code between its byte and the two hexadecimal digits
// the user sees. Filled by Initialize (or on first use), read-only afterwards.
#include <QString>

#include <cstdint>

namespace MPirroCodes {

void Initialize();
std::int32_t FirstKeyIndex();
std::int32_t LastKeyIndex();
// 0 for an index outside first..last (key 6's code is 0 too).
std::uint8_t PirroCode(std::int32_t keyIndex);
// The key text of the first key with that code; empty when none has it.
QString PirroTxtFromCode(std::uint8_t code);
// The key index at that place of the code order; 0 outside first..last.
std::int16_t SortedCmdCodeKey(std::int32_t position);
// One or two hexadecimal digits back to the group-code byte; 0 (logged) for
// any other text.
std::uint8_t GetGroupCodeFromText(const QString &text);
// The two digits of a group-code byte.
QString GetTextFromCode(std::uint8_t code);

} // namespace MPirroCodes
