/*
 * Connects the IR library and the X10 window to the main program through menu handlers and library
 * hooks. InstallIrLibraryParts chains the menu installer and then replaces the two IR library
 * hooks, keeping the earlier set; RemoveIrLibraryParts puts those two back. Both go on only if the
 * menu hook reports success, which keeps the two halves in step.
 */
#include "app/ir/library/IrLibraryParts.h"

#include "app/ir/library/FUEILibrary.h"
#include "app/ir/library/UEILibrary.h"
#include "app/ir/library/frmX10.h"
#include "app/shell/LoadHookChain.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"

namespace orvo::ir {

namespace {
// The library hooks found at installation, given back on removal.
MOrvoGlobals::LibraryHooks &previousLibraries()
{
    static MOrvoGlobals::LibraryHooks hooks;
    return hooks;
}

void installMenus(orvo::shell::frmMain &main)
{
    // The window appears only when the file dialog reports success, so a refusal leaves the screen
    // as it was.
    main.SetToolHandler(QStringLiteral("mnuX10Items_0"), [] {
        if (frmX10::Window().ShowOpenFileDlg())
            frmX10::Window().ShowForm();
    });
    main.SetToolHandler(QStringLiteral("mnuX10Items_1"), [] {
        if (frmX10::Window().ShowSaveFileDlg())
            frmX10::Window().ShowForm();
    });
    main.SetToolHandler(QStringLiteral("mnuX10Items_3"), [] {
        frmX10::Window().CreateBlankFile();
        frmX10::Window().ShowForm();
    });
    main.SetToolHandler(QStringLiteral("mnuPaletteItem_3"), [] { FUEILibrary::ShowForm(); });
}

orvo::shell::ChainedLoadHook &menus()
{
    static orvo::shell::ChainedLoadHook hook(&installMenus);
    return hook;
}
} // namespace

void InstallIrLibraryParts()
{
    // Stopping here protects the saved hooks: a second pass would store this module's own hooks as
    // the earlier ones.
    if (!menus().Install())
        return;
    previousLibraries() = MOrvoGlobals::CurrentLibraryHooks();
    // Starts from a copy so that hooks other than the two replaced below stay in force.
    MOrvoGlobals::LibraryHooks hooks = previousLibraries();
    hooks.irLibraryInit = [] { MUEIObjectHandles::InitObjects(); };
    hooks.irLibraryFree = [] {
        MUEIObjectHandles::FreeObjects();
        frmX10::Release();
    };
    MOrvoGlobals::SetLibraryHooks(hooks);
}

void RemoveIrLibraryParts()
{
    if (!menus().Remove())
        return;
    // Works on the current set, not the saved one, so changes made to other hooks since
    // installation survive.
    MOrvoGlobals::LibraryHooks hooks = MOrvoGlobals::CurrentLibraryHooks();
    hooks.irLibraryInit = previousLibraries().irLibraryInit;
    hooks.irLibraryFree = previousLibraries().irLibraryFree;
    MOrvoGlobals::SetLibraryHooks(hooks);
    previousLibraries() = MOrvoGlobals::LibraryHooks{};
}

} // namespace orvo::ir
