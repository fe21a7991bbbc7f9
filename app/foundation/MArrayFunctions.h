#pragma once
// Element counts and the copy of the first n bytes of one array into another.
#include "app/foundation/ByteArray.h"

#include <cstdint>
#include <span>
#include <vector>

namespace MArrayFunctions {

std::int32_t ByteArrayCount(const ByteArray &bytes);
std::int32_t IntArrayCount(const std::vector<std::int16_t> &values);

// Copies source's first n bytes over destination's first n; a destination
// shorter than n becomes n zero bytes first. Nothing is copied when source has
// fewer than n bytes or n < 1. Returns source's element count.
std::int32_t CopyByteArrays(const ByteArray &source, ByteArray &destination, std::int32_t n);
// The same into a fixed-size destination (a field of a fixed-length record):
// one shorter than n cannot grow, which is logged and answers 0.
std::int32_t CopyByteArrays(const ByteArray &source, std::span<std::uint8_t> destination, std::int32_t n);

} // namespace MArrayFunctions
