#pragma once
// Puts the RS-232 library in place: its single objects join the
// application-wide objects, and the main window's palette and component
// menu items open its windows.
namespace orvo::rs232 {
void InstallRs232Library();
}
