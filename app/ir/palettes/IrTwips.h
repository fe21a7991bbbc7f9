#pragma once
// A control's place given in twips, as the IR windows lay out their
// controls.
#include "platform/ui/Screen.h"

#include <QRect>

#include <cstdint>

namespace orvo::ir {

inline QRect TwipsGeometry(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace orvo::ir
