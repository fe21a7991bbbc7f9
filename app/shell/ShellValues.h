#pragma once
// Application-wide values of the shell: the paths start-up fills once, and
// the few values the main window shares with the windows it opens.
#include <QString>

#include <cstdint>

namespace ShellValues {

// Filled by start-up (FillPaths), read afterwards.
inline QString AppPath;
inline QString DataPath; // where the data folders live: AppPath unless it is read-only
inline QString ProjectsPath;
inline QString VarnetPath;
inline QString PalettesPath;
inline QString IconsPath;
inline QString HelpFile; // the help folder's contents page
inline QString HelpPath;
inline QString CcfPath;
inline QString CommandLine;

// The projects folder and the rest under dataPath; icons and help under appPath.
void FillPaths(const QString &appPath, const QString &dataPath);

// Folder and file name part of the project the main window works with;
// emptied when a project closes.
inline QString ProjectFolder;
inline QString ProjectTitle;

// Set by the environment's size report before it asks for the caption.
inline std::int32_t MemoryUsed = 0;
inline constexpr std::int32_t MemoryCapacity = 32768;
// The main window's caption without the memory display.
inline QString CaptionBase;

// Index + 1 of the item last clicked in the links or palette editor popup.
inline std::uint8_t PopupMenuChoice = 0;
// Files the CCF zip control listed.
inline std::int32_t ListingCount = 0;
// The IR palette under edit, handed back to the palette list when its
// editor closes.
inline QString PaletteUnderEdit;

} // namespace ShellValues
