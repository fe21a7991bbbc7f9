#pragma once
// What both keypad icon editors share: the bytes of a 1-bit BMP file 31
// pixels wide (black colour 0, white colour 1, rows of 4 bytes from offset
// 62, bottom row first, leftmost pixel in the most significant bit) and the
// keys typed into a hooked text box.
#include <QChar>

#include <cstdint>
#include <functional>

#include "app/foundation/ByteArray.h"

class QKeyEvent;
class QWidget;

namespace orvo::icons {

inline constexpr std::int32_t kIconWidth = 31;
inline constexpr std::size_t kPixelOffset = 62;
inline constexpr std::size_t kRowBytes = 4;

// The whole file of a 31-pixel wide icon of `rows` rows: white(column, row)
// tells each pixel, column 31 being the rows' padding bit. The size-of-rows
// field reads imageSizeField.
ByteArray MonoBmpFile(std::int32_t rows, std::uint32_t imageSizeField,
                      const std::function<bool(std::int32_t column, std::int32_t row)> &white);

// The character code a key press types (Visual Basic's KeyAscii), or -1
// for a key that types nothing in a text box (arrows, Delete, Tab).
std::int32_t TypedCharacter(const QKeyEvent &event);
// The key code of Enter (13) or Escape (27); 0 for any other key.
std::int32_t ConfirmKey(const QKeyEvent &event);
// Delivers the key press to the box again with another character typed.
void RetypeKey(QWidget *box, const QKeyEvent &event, QChar character);

} // namespace orvo::icons
