#pragma once
// The application-wide objects of the user interface, made when the main
// window loads and released when it unloads, and the small services many
// windows share.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/model/OrvoCommandData.h"

class CMsgComm;
namespace orvo::model {
class CLunetAmpCmds;
}
namespace orvo::shell {
class IBaseUnit;
class IShellEnvironment;
class COrvoEnvironment;
class CDragDrop;
} // namespace orvo::shell

namespace MOrvoGlobals {

// Makes, in order: the environment, the amplifier-command vocabulary, the
// communication texts, the Pirro key codes, the RS-232 library, the IR
// library and the drag-and-drop object. A failing step is skipped and the
// last error logged once at the end.
void InitializeObjects();
// Releases them (the Pirro key codes stay); running it again does nothing.
void FreeObjects();

// The environment as the shell sees it; nullptr outside the main window's life.
orvo::shell::IShellEnvironment *ShellEnvironment();
std::shared_ptr<orvo::shell::IShellEnvironment> ShellEnvironmentRef();
// The environment object itself; nullptr while a stand-in serves.
orvo::shell::COrvoEnvironment *OrvoEnvironment();
orvo::shell::CDragDrop *DragDropObj();
CMsgComm *CommMsgsObj();
orvo::model::CLunetAmpCmds *cmdtype_lunetampObj();

// The open project's editor window; nullptr while no project is open.
orvo::shell::IBaseUnit *CurrentBaseUnit();
// 48, 96, or 0 with no editor (or after an error).
std::int32_t CurrentBaseModel();

// Enables or disables every window, with the default or the hourglass
// pointer. Calls do not nest: the first true enables everything.
void EnableGUI(bool enabled);

// Makes the record a delay of that many seconds (type 3, one code byte).
void CreateDelayCommand(std::uint8_t seconds, orvo::model::OrvoCommandData &record);

// The Pirro key holding the eight-zone default set-page-volume command.
constexpr std::int32_t DefaultPirroSetPageVolKey() { return 42; }

// Caption of RS-232 output index in the eight-zone command menu.
QString GetRS232OutUserMsg(std::int32_t index);

// ---- What the layers above put in place.

// Makes the environment; the program's own when none is installed.
void SetEnvironmentFactory(std::function<std::shared_ptr<orvo::shell::IShellEnvironment>()> make);
// The drag-and-drop object; by default one bound to the main window's carrier.
void SetDragDropFactory(std::function<std::shared_ptr<orvo::shell::CDragDrop>()> make);
// The RS-232 and IR libraries live above the shell.
struct LibraryHooks {
    std::function<void()> rs232Init, rs232Free;
    std::function<void()> irLibraryInit, irLibraryFree;
};
void SetLibraryHooks(LibraryHooks hooks);
// The hooks in place, so that a part can keep the others' when it sets its own.
LibraryHooks CurrentLibraryHooks();

} // namespace MOrvoGlobals
