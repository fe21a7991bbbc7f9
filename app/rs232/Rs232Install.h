#pragma once
// Puts the RS-232 library in place: its single objects join the
// application-wide objects, and the main window's palette and component
// menu items open its windows.
namespace orvo::shell {
class frmMain;
}

namespace orvo::rs232 {
void InstallRs232Library();
// The main window's items that open the library's windows.
void InstallRs232MenuItems(shell::frmMain &main);
} // namespace orvo::rs232
