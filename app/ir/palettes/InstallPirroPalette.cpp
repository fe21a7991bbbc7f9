/*
 * Makes a main window menu item open the Pirro palette, through one load hook shared by installing
 * and removing.
 */
#include "app/ir/palettes/InstallPirroPalette.h"

#include "app/ir/palettes/FrmPirro.h"
#include "app/shell/LoadHookChain.h"
#include "app/shell/frmMain.h"

namespace orvo::ir {

namespace {
orvo::shell::ChainedLoadHook &paletteItem()
{
    static orvo::shell::ChainedLoadHook hook([](orvo::shell::frmMain &main) {
        // Holds main by reference, so the handler must not outlive that window.
        main.SetToolHandler(QStringLiteral("mnuPaletteItem_1"), [&main] { FrmPirro::ShowPalette(&main); });
    });
    return hook;
}
} // namespace

void InstallPirroPalette() { paletteItem().Install(); }

void RemovePirroPalette() { paletteItem().Remove(); }

} // namespace orvo::ir
