#pragma once
// Byte helpers shared by the eight-zone table builders: 16-bit numbers go
// high byte first, and a value that does not fit its field stops the build
// with an error naming the table instead of being cut.
#include "app/foundation/ByteArray.h"

#include <cstddef>
#include <cstdint>

namespace xferbytes {

void putWord(ByteArray &bytes, std::size_t at, std::uint16_t value);
void appendWord(ByteArray &bytes, std::uint16_t value);
// Raises (Overflow, naming the table) for a record above 255 bytes or a negative length.
void checkRecordLength(std::int64_t len, const char *table);
// Raises (Overflow, naming the table) for an offset that needs more than 16 bits.
std::uint16_t checkOffset(std::size_t offset, const char *table);

} // namespace xferbytes
