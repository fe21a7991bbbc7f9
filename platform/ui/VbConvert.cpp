#include "platform/ui/VbConvert.h"

#include <cmath>

namespace orvo::platform {

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even
    // unless a program changes it; this program never does.
    return std::nearbyint(value);
}

std::int32_t CLng(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw std::overflow_error("Overflow");
    return static_cast<std::int32_t>(r);
}

std::int16_t CInt(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= -32768.0 && r <= 32767.0))
        throw std::overflow_error("Overflow");
    return static_cast<std::int16_t>(r);
}

} // namespace orvo::platform
