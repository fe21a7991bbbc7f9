#pragma once
// Puts the IR palettes into the main window's menus: Component "Palette
// Editor", "Add Brand", "Add Regular Component", "Add Tolvane Component"
// and Palette "Select IR Command Palette", File "Import CCF" and "Select Converted File",
// Links "Edit Links", and the palette editor's paste window. Installing
// twice adds the step once; removing gives the earlier load hook back.
namespace orvo::ir {

void InstallIrPalettes();
void RemoveIrPalettes();

} // namespace orvo::ir
