#pragma once
// What both keypad icon editors share: the bytes of a 1-bit BMP file 31
// pixels wide (black colour 0, white colour 1, rows of 4 bytes from offset
// 62, bottom row first, leftmost pixel in the most significant bit) and the
// keys typed into a hooked text box.
#include <QChar>
#include <QEvent>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

#include "app/foundation/ByteArray.h"

class QActionGroup;
class QKeyEvent;
class QObject;
class QToolBar;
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

// Writes the bytes as the file's whole content; raises 75 when it cannot be
// opened and 61 when not all of them are written.
void WriteWholeFile(const QString &fileName, const ByteArray &bytes);

// The 288 cells of an eight-zone icon (column * 9 + row, 1 white, column 31
// the rows' padding) read from a file that the picture loader takes for a
// 1-bit bitmap of 31 x 9 pixels, through convert (each editor has its own,
// logged under its own name); empty for any other file, or when convert
// gives anything but 288 cells.
ByteArray ReadEightZoneIcon(const QString &fileName, ByteArray (*convert)(const ByteArray &pixelBytes));

// The toolbar of an icon editor: New, Open, Save, Save As, Pen and Text
// (keys "New", "Open", "Save", "SaveAs", "Pen", "Txt", each the action's
// objectName); Pen and Text are checkable, one down at a time, in the group
// returned (owned by owner). A click hands its key to clicked.
QActionGroup *AddIconTools(QToolBar &bar, QObject *owner, const std::function<void(const QString &key)> &clicked);

// What an icon editor's toolbar keys do.
struct IconTools {
    std::function<void()> create, open, save, saveAs, pen, text;
};
// Runs the tool of a toolbar key; Save goes through Save As while the
// editor has no file of its own.
void RunIconTool(const QString &key, bool hasFile, const IconTools &tools);

// A mouse event on a canvas of cells, in cell units (one unit a cell).
struct CanvasMouse {
    QEvent::Type type;
    Qt::MouseButton button;   // the button that caused the event
    Qt::MouseButtons buttons; // the buttons held
    float x, y;
};
// The pixels of cell (column, row) on an image divided into columns x rows cells.
QRect CellRect(const QSize &image, std::int32_t columns, std::int32_t rows, std::int32_t column, std::int32_t row);

// For an event of a canvas that shows image stretched over columns x rows
// cells: paints the image on a paint event and hands mouse events to mouse;
// true when the event was one of those.
bool CanvasEvent(QWidget *canvas, QEvent *event, const QImage &image, std::int32_t columns, std::int32_t rows,
                 const std::function<void(const CanvasMouse &)> &mouse);

// The character code a key press types (Visual Basic's KeyAscii), or -1
// for a key that types nothing in a text box (arrows, Delete, Tab).
std::int32_t TypedCharacter(const QKeyEvent &event);
// The key code of Enter (13) or Escape (27); 0 for any other key.
std::int32_t ConfirmKey(const QKeyEvent &event);
// Delivers the key press to the box again with another character typed.
void RetypeKey(QWidget *box, const QKeyEvent &event, QChar character);

} // namespace orvo::icons
