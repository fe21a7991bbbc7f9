#pragma once
// Writer of the keypad icon bitmaps (T10).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblBmp {

// Cuts the record's name to 255 characters, then writes the icon row; the
// new ID, or 0.
std::int32_t f_SaveBmp(BmpData &data);
// Replaces the bitmap of the one row of the icon; count (0 unless exactly
// one row has the ID).
std::int32_t UpdatePicture(std::int32_t iconID, ByteArray &bitmap);

} // namespace MTblBmp
