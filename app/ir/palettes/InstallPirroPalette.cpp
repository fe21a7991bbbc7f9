#include "app/ir/palettes/InstallPirroPalette.h"

#include "app/ir/palettes/FrmPirro.h"
#include "app/shell/frmMain.h"

#include <functional>

namespace orvo::ir {

namespace {
struct Installed {
    bool done = false;
    std::function<void(orvo::shell::frmMain &)> previous;
};
Installed &installed()
{
    static Installed i;
    return i;
}
} // namespace

void InstallPirroPalette()
{
    Installed &i = installed();
    if (i.done)
        return;
    i.previous = orvo::shell::frmMain::LoadHook();
    orvo::shell::frmMain::SetLoadHook([previous = i.previous](orvo::shell::frmMain &main) {
        if (previous)
            previous(main);
        main.SetToolHandler(QStringLiteral("mnuPaletteItem_1"), [&main] { FrmPirro::ShowPalette(&main); });
    });
    i.done = true;
}

void RemovePirroPalette()
{
    Installed &i = installed();
    if (i.done) {
        orvo::shell::frmMain::SetLoadHook(std::move(i.previous));
        i = Installed{};
    }
}

} // namespace orvo::ir
