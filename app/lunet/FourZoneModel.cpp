#include "app/lunet/FourZoneModel.h"

#include <functional>

#include "app/lunet/CLunetPrjInterface.h"
#include "app/lunet/CLunetSystemSettings.h"
#include "app/lunet/CSenseSetup.h"
#include "app/lunet/frmAmpCmd.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/frmMain.h"

namespace orvo::lunet {

namespace {
const QString kGeneratorItem = QStringLiteral("mnuPaletteItem_2");

// The main window's load hook found at installation, given back on removal.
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

void InstallFourZoneModel()
{
    // The main window's palette item 2, after whatever the program gives it;
    // a second installation does not run the step twice.
    Installed &i = installed();
    if (!i.done) {
        i.previous = orvo::shell::frmMain::LoadHook();
        orvo::shell::frmMain::SetLoadHook([previous = i.previous](orvo::shell::frmMain &main) {
            if (previous)
                previous(main);
            main.SetToolHandler(kGeneratorItem, [&main] { frmAmpCmd::ShowPalette(&main); });
        });
        i.done = true;
    }
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({
        [] { return std::make_shared<CLunetSystemSettings>(); },
        [] { return std::make_shared<CLunetPrjInterface>(); },
        [] { return std::make_shared<CSenseSetup>(); },
    });
}

void RemoveFourZoneModel()
{
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({});
    Installed &i = installed();
    if (i.done) {
        orvo::shell::frmMain::SetLoadHook(std::move(i.previous));
        i = Installed{};
    }
}

} // namespace orvo::lunet
