#pragma once
// The eight-zone icon editor's text tool is the keypad icon text control.
namespace orvo::sarvel {

// Gives every icon editor made from now on a keypad icon text control as
// its text tool; Remove takes it back (the tool is then not offered).
void InstallIconTextEntry();
void RemoveIconTextEntry();

} // namespace orvo::sarvel
