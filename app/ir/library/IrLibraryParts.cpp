#include "app/ir/library/IrLibraryParts.h"

#include <functional>

#include "app/ir/library/FUEILibrary.h"
#include "app/ir/library/UEILibrary.h"
#include "app/ir/library/frmX10.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"

namespace orvo::ir {

namespace {
struct Installed {
    bool done = false;
    std::function<void(orvo::shell::frmMain &)> previousHook;
    MOrvoGlobals::LibraryHooks previousLibraries;
};
Installed &installed()
{
    static Installed i;
    return i;
}

void installMenus(orvo::shell::frmMain &main)
{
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
} // namespace

void InstallIrLibraryParts()
{
    Installed &i = installed();
    if (i.done)
        return;
    i.previousHook = orvo::shell::frmMain::LoadHook();
    orvo::shell::frmMain::SetLoadHook([previous = i.previousHook](orvo::shell::frmMain &main) {
        if (previous)
            previous(main);
        installMenus(main);
    });
    i.previousLibraries = MOrvoGlobals::CurrentLibraryHooks();
    MOrvoGlobals::LibraryHooks hooks = i.previousLibraries;
    hooks.irLibraryInit = [] { MUEIObjectHandles::InitObjects(); };
    hooks.irLibraryFree = [] {
        MUEIObjectHandles::FreeObjects();
        frmX10::Release();
    };
    MOrvoGlobals::SetLibraryHooks(hooks);
    i.done = true;
}

void RemoveIrLibraryParts()
{
    Installed &i = installed();
    if (!i.done)
        return;
    orvo::shell::frmMain::SetLoadHook(std::move(i.previousHook));
    MOrvoGlobals::LibraryHooks hooks = MOrvoGlobals::CurrentLibraryHooks();
    hooks.irLibraryInit = i.previousLibraries.irLibraryInit;
    hooks.irLibraryFree = i.previousLibraries.irLibraryFree;
    MOrvoGlobals::SetLibraryHooks(hooks);
    i = Installed{};
}

} // namespace orvo::ir
