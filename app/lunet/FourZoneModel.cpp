#include "app/lunet/FourZoneModel.h"

#include "app/lunet/CLunetPrjInterface.h"
#include "app/lunet/CLunetSystemSettings.h"
#include "app/lunet/CSenseSetup.h"
#include "app/lunet/frmAmpCmd.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/frmMain.h"

namespace orvo::lunet {

namespace {
const QString kGeneratorItem = QStringLiteral("mnuPaletteItem_2");
}

void InstallFourZoneModel()
{
    // The main window's palette item 2, after whatever the program gives it.
    auto previous = orvo::shell::frmMain::LoadHook();
    orvo::shell::frmMain::SetLoadHook([previous](orvo::shell::frmMain &main) {
        if (previous)
            previous(main);
        main.SetToolHandler(kGeneratorItem, [&main] { frmAmpCmd::ShowPalette(&main); });
    });
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({
        [] { return std::make_shared<CLunetSystemSettings>(); },
        [] { return std::make_shared<CLunetPrjInterface>(); },
        [] { return std::make_shared<CSenseSetup>(); },
    });
}

void RemoveFourZoneModel() { orvo::shell::COrvoEnvironment::SetFourZoneFactory({}); }

} // namespace orvo::lunet
