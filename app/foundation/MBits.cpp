/*
 * Sets, clears and tests single bits of a byte, reads and writes two-bit fields, and joins or
 * splits bytes and words. The bit functions work in 32 bits with a mask; an overflow raised on the
 * way ends in the function's own trap, which logs it and returns 0. The pair functions are built
 * from the single-bit ones.
 */
#include "app/foundation/MBits.h"

#include "app/foundation/ErrorTrap.h"

namespace MBits {

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.MBits";

// 2 ^ bit as a 32-bit number: 0 below bit 0 (2 ^ -1 rounds to 0), an
// overflow from bit 31 on.
std::int32_t mask(std::int16_t bit)
{
    if (bit < 0)
        return 0;
    if (bit >= 31)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::int32_t>(1u << bit);
}

std::uint8_t toByte(std::int32_t v)
{
    // Setting bit 8 of the value 1 gives 257, which is refused here instead of being cut to 1.
    if (v < 0 || v > 255)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::uint8_t>(v);
}
} // namespace

std::int16_t MakeWord(std::uint8_t low, std::uint8_t high)
{
    // Joined as unsigned first: low 0x01 and high 0x80 make 0x8001, which is returned as -32767.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

std::uint8_t SetBit(std::uint8_t value, std::int16_t bit)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.MBits.SetBit", std::uint8_t{0},
                         [&] { return toByte(value | mask(bit)); });
}

std::uint8_t ClearBit(std::uint8_t value, std::int16_t bit)
{
    // Only a bit that is set is subtracted, so a clear bit, or one from 8 to 30, leaves the value
    // unchanged.
    return orvo::trapped(kModule, "TovrinPelvanLunet.MBits.ClearBit", std::uint8_t{0},
                         [&] { return toByte(value - (value & mask(bit))); });
}

std::int16_t IsBitSet(std::uint8_t value, std::int16_t bit)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.MBits.IsBitSet", std::int16_t{0},
                         [&] { return static_cast<std::int16_t>((value & (mask(bit) & 0xFF)) != 0 ? 1 : 0); });
}

std::int16_t GetBytePairValue(std::uint8_t value, std::int16_t bit)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.MBits.GetBytePairValue", std::int16_t{0}, [&] {
        // The field's low bit is at bit and its high bit one above: value 0x0C with bit 2 gives 1
        // * 2 + 1 = 3.
        const auto high = static_cast<std::int16_t>(bit + 1);
        return static_cast<std::int16_t>(IsBitSet(value, high) * 2 + IsBitSet(value, bit));
    });
}

std::uint8_t SetBytePairValue(std::uint8_t value, std::int16_t bit, std::int16_t pair)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.MBits.SetBytePairValue", std::uint8_t{0}, [&] {
        // A pair above 3 answers 0 for the whole byte, not the old value, and logs nothing.
        if (pair > 3)
            return std::uint8_t{0};
        const auto high = static_cast<std::int16_t>(bit + 1);
        std::uint8_t b = pair % 2 != 0 ? SetBit(value, bit) : ClearBit(value, bit);
        // Pair 2 clears the low bit and sets the high one. A field at bit 7 has its high bit
        // outside the byte, so writing 2 or 3 there overflows in SetBit and gives 0.
        b = pair / 2 != 0 ? SetBit(b, high) : ClearBit(b, high);
        return b;
    });
}

std::uint8_t LoByte(std::int16_t value) { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) & 0xFF); }

std::uint8_t HiByte(std::int16_t value) { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8); }

std::int16_t LoWord(std::int32_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
}

} // namespace MBits
