#pragma once
// Screen size and the twips in which the program keeps window places.
#include <cstdint>

namespace orvo::platform {

constexpr std::int32_t kTwipsPerPixel = 15;

// The primary screen in twips (1024 by 768 pixels when there is no screen).
std::int32_t screenWidthTwips();
std::int32_t screenHeightTwips();

// Twips to pixels, rounding half to even as Visual Basic does.
std::int32_t twipsToPixels(std::int32_t twips);
constexpr std::int32_t pixelsToTwips(std::int32_t pixels) { return pixels * kTwipsPerPixel; }

} // namespace orvo::platform
