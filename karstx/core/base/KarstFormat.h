#pragma once
// The engine's own UTF-16 formatter and the integer and hexadecimal
// conversions built beside it. Every text the engine writes goes through
// FormatWide, so the same rules hold everywhere and 64-bit values print.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace karstx {

// Formats into the caller's buffer (which must be large enough) and
// terminates it; returns the characters written, terminator excluded.
// Conversions: %s (const char16_t *), %c (int), %d %i %u %x %X (32-bit,
// 64-bit with I), %f %g (double); flags '-', '0', 'l'; width and precision.
// A backslash copies the next character unchanged.
int FormatWide(char16_t *buffer, const char16_t *format, ...);
int FormatWideV(char16_t *buffer, const char16_t *format, va_list args);

// The same into a std::u16string, for callers without a fixed buffer.
std::u16string FormatWideString(const char16_t *format, ...);

// Integer to text in a radix 2 to 36 (any other radix is taken as 10);
// returns the length written. out needs 66 characters at most.
int FormatInt64Wide(std::int64_t value, char16_t *out, int radix);
int FormatUInt64Wide(std::uint64_t value, char16_t *out, int radix);

// Signed decimal text to a 64-bit integer; leading white space and one sign
// allowed, reading stops at the first non-digit, no overflow check (wraps).
std::int64_t ParseInt64Wide(const char16_t *text);

// Hexadecimal pairs into a binary column value: zeroes size bytes, then
// reads at most count pairs (never more than size bytes). Returns 0.
int ParseHexBinary(const char16_t *text, int count, unsigned char *buffer, int size);

// Hexadecimal into a long binary value: a little-endian 32-bit length word
// (the first eight characters), then the data pairs. The stored length is
// the declared length cut to the room after the word. Returns 0, or 1 when
// the declared length had to be cut.
int ParseHexLongVarBinary(const char16_t *text, unsigned char *buffer, int size);

// Length of a zero-terminated UTF-16 text (0 for null).
std::size_t WideLength(const char16_t *text);

} // namespace karstx
