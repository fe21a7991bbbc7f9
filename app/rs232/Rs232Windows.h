#pragma once
// What the library's windows share: places in twips, the main window's
// client area, the tree picture "RS232" and the running of modal windows.
#include <QIcon>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>

class QDialog;
class QWidget;

namespace orvo::rs232 {

// A rectangle given in twips as pixels.
QRect twipsRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
// The main window's client (MDI) area in twips; the primary screen's work
// area while there is no main window.
QSize mainClientTwips();
// A tool window's place in twips of the main window's client area: the left
// and top of its frame, the width and height of its inside. Without a main
// window the place is on the screen.
void placeInClient(QWidget *window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
// The window's place as placeInClient takes it.
QRect placeInClientTwips(const QWidget *window);
// The main window, nullptr when none is loaded.
QWidget *mainWindow();
// The picture of an RS-232 command in the trees.
QIcon rs232Icon();

// Shows a modal window and returns when it is closed: exec() by default;
// tests install their own, which drives the window and closes it. An empty
// function restores exec().
using ModalRunner = std::function<void(QDialog &dialog)>;
void SetModalRunner(ModalRunner run);
void RunModal(QDialog &dialog);

} // namespace orvo::rs232
