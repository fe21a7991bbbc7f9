#pragma once
// Puts the Pirro code palette into the main window's Palette menu ("Select
// Pirro+ Command Palette"). Installing twice adds the step once; removing
// gives the earlier load hook back.
namespace orvo::ir {

void InstallPirroPalette();
void RemovePirroPalette();

} // namespace orvo::ir
