#pragma once
// Puts the four-zone editing objects in place of the environment's makers,
// so that opening a four-zone project creates its system settings, its
// editing state and its sense set-up, and gives the main window's palette
// menu the amplifier command generator.
namespace orvo::lunet {

void InstallFourZoneModel();
// Takes the makers out again and gives the main window back the load hook
// it had (tests).
void RemoveFourZoneModel();

} // namespace orvo::lunet
