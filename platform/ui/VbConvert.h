#pragma once
// Visual Basic's conversions of a real to a whole number: half to even
// (2.5 gives 2, 3.5 gives 4), and an overflow when the value does not fit.
#include <cstdint>
#include <stdexcept>

namespace orvo::platform {

// Rounds half to even; throws std::overflow_error outside the 32-bit range
// (and for NaN).
std::int32_t CLng(double value);
// The same for the 16-bit range.
std::int16_t CInt(double value);
// Rounds half to even to a whole real.
double roundHalfEven(double value);

} // namespace orvo::platform
