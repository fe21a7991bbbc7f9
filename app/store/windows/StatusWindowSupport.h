#pragma once
// What the project status windows share: the screen's one mouse pointer,
// their fonts and their twips.
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace orvo::store {

// The screen's mouse pointer: one shape for the whole program, the default
// (arrow) when no override is set.
Qt::CursorShape ScreenPointer();
void SetScreenPointer(Qt::CursorShape shape);

// "MS Sans Serif" (its stand-in face where Linux lacks it) at that size.
QFont SansSerifFont(double points, bool bold);

// The fixed single border, background and size of a status window inside
// the main window.
void SetUpStatusFrame(QFrame *frame, const char *name, std::int32_t widthTwips, std::int32_t heightTwips,
                      const QColor &background);

// Twips to pixels (15 twips a pixel).
int Px(std::int32_t twips);

// Enables or disables every window of the program and sets the default or
// the hourglass pointer. The environment installs its own; until then every
// top-level window is switched.
void EnableGUI(bool enabled);
void SetEnableGUI(std::function<void(bool)> enableGUI);

} // namespace orvo::store
