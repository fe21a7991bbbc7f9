#include "app/lunet/model/FourZoneModel.h"

#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/lunet/model/frmAmpCmd.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/LoadHookChain.h"
#include "app/shell/frmMain.h"

namespace orvo::lunet {

namespace {
const QString kGeneratorItem = QStringLiteral("mnuPaletteItem_2");

// The main window's palette item 2, after whatever the program gives it.
orvo::shell::ChainedLoadHook &generatorItem()
{
    static orvo::shell::ChainedLoadHook hook([](orvo::shell::frmMain &main) {
        main.SetToolHandler(kGeneratorItem, [&main] { frmAmpCmd::ShowPalette(&main); });
    });
    return hook;
}
} // namespace

void InstallFourZoneModel()
{
    // A second installation does not run the step twice.
    generatorItem().Install();
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({
        [] { return std::make_shared<CLunetSystemSettings>(); },
        [] { return std::make_shared<CLunetPrjInterface>(); },
        [] { return std::make_shared<CSenseSetup>(); },
    });
}

void RemoveFourZoneModel()
{
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({});
    generatorItem().Remove();
}

} // namespace orvo::lunet
