#pragma once
// Puts the program's own parts in place of the stand-ins the layers keep
// for their tests: the object model's project data, the four-zone memory
// calculator, the editor windows, the default projects and the splash
// window.
namespace orvo::shell {

void InstallProgramParts();

} // namespace orvo::shell
