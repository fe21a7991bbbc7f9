#pragma once
// Bits, two-bit fields, bytes and words. Bits are numbered 0 (value 1) to 7.
#include <cstdint>

namespace MBits {

std::int16_t MakeWord(std::uint8_t low, std::uint8_t high);
std::uint8_t SetBit(std::uint8_t value, std::int16_t bit);
std::uint8_t ClearBit(std::uint8_t value, std::int16_t bit);
std::int16_t IsBitSet(std::uint8_t value, std::int16_t bit); // 1 or 0
std::int16_t GetBytePairValue(std::uint8_t value, std::int16_t bit);
std::uint8_t SetBytePairValue(std::uint8_t value, std::int16_t bit, std::int16_t pair);
std::uint8_t LoByte(std::int16_t value);
std::uint8_t HiByte(std::int16_t value);
std::int16_t LoWord(std::int32_t value);

} // namespace MBits
