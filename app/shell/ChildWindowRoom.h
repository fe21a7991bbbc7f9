#pragma once
// Room in the main window for an editor's fixed-size child window.
class QMdiSubWindow;

namespace orvo::shell {

// A main window too small for the child window grows, as far as the screen
// lets it, so that the fixed window is not cut by the document area. A
// maximised or full-screen main window is left as it is.
void MakeRoomFor(QMdiSubWindow *sub);

} // namespace orvo::shell
