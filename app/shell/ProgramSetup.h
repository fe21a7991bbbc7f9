#pragma once
// Puts the program's own parts in place of the stand-ins the layers keep
// for their tests: the object model's project data, the memory
// calculators, the editor windows, the default projects, the splash
// window, the eight-zone compiler of the transfer wizards and the main
// window's wizard openers.
namespace orvo::shell {

void InstallProgramParts();
// Puts the stand-ins back (tests that ran with the program's parts).
void RemoveProgramParts();

} // namespace orvo::shell
