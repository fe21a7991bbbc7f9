#pragma once
// Puts the IR library and the Marrek editor in place: the library is loaded
// with the application-wide objects, and the main window's X10 menu and its
// Palette item "IR Library" open their windows.
namespace orvo::ir {

// A second installation changes nothing.
void InstallIrLibraryParts();
// Gives back what was in place before.
void RemoveIrLibraryParts();

} // namespace orvo::ir
