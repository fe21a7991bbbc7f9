/*
 * Ties the RS-232 library into the application in two stages. InstallRs232Library registers the
 * init and free functions as library hooks and chains InstallRs232MenuItems, which later receives
 * the main window and binds its tool names to handlers. Those handlers capture nothing and look up
 * what they need when they run.
 */
#include "app/rs232/Rs232Install.h"

#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/FRS232PalList.h"
#include "app/rs232/FRs232BrandComp.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/shell/LoadHookChain.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"

namespace orvo::rs232 {

void InstallRs232MenuItems(shell::frmMain &main)
{
    // Should another part have replaced the library hooks, the single
    // objects still come and go with this main window.
    if (!MRs232ObjHandles::RS232FileHandlerObj()) {
        MRs232ObjHandles::InitObjects();
        QObject::connect(&main, &QObject::destroyed, [] { MRs232ObjHandles::FreeObjects(); });
    }
    main.SetToolHandler(QStringLiteral("mnuPaletteItem_4"), [] { FRS232PalList::Show(); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_1"), [] { FRs232BrandComp::Load().ShowBrands(); });
    main.SetToolHandler(QStringLiteral("CRS232FrmPalList.CloseAll"), [] {
        if (CRS232FrmPalList *palettes = MRs232ObjHandles::RS232FrmListObj())
            palettes->CloseAll();
    });
}

void InstallRs232Library()
{
    // Starts from the hooks in place and changes two fields, so what others have set in the rest
    // is kept.
    MOrvoGlobals::LibraryHooks hooks = MOrvoGlobals::CurrentLibraryHooks();
    hooks.rs232Init = &MRs232ObjHandles::InitObjects;
    hooks.rs232Free = &MRs232ObjHandles::FreeObjects;
    MOrvoGlobals::SetLibraryHooks(std::move(hooks));

    shell::ChainLoadHook(&InstallRs232MenuItems);
}

} // namespace orvo::rs232
