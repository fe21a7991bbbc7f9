#pragma once
// The Windows faces the windows were laid out in, mapped once to Debian
// faces of the same widths, so texts placed in twips fit as they did there.
#include <QFont>
#include <QString>

#include <utility>
#include <vector>

namespace orvo::platform {

// Each Windows face and the face that stands in for it: the sans-serif
// faces to Liberation Sans (Arial's widths), the fixed ones to Liberation
// Mono, the serif ones to Liberation Serif.
const std::vector<std::pair<QString, QString>> &fontSubstitutions();

// Enters the table into Qt's font substitutions and makes the windows'
// own face, "MS Sans Serif" at 8 points, the application's font. Run once
// after the application object is made (start-up and the test harness).
void installFonts();

// The font the windows use unless they set one: "MS Sans Serif", 8 points.
QFont windowsFont();

} // namespace orvo::platform
