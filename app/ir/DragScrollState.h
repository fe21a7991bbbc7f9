#pragma once
#include <cstdint>

namespace orvo::ir {

// Where the pointer of a drag inside a window is, for that window's drag
// timer: 1 above the drop tree (scroll up), 2 below it (scroll down), 0 over
// it, -1 anywhere else (no drop). One value for the program: only one drag
// runs at a time (the palette editor's and the Marrek editor's).
inline std::int32_t DragScrollState = 0;

} // namespace orvo::ir
