#include "app/lunet/FourZoneModel.h"

#include "app/lunet/CLunetPrjInterface.h"
#include "app/lunet/CLunetSystemSettings.h"
#include "app/lunet/CSenseSetup.h"
#include "app/shell/COrvoEnvironment.h"

namespace orvo::lunet {

void InstallFourZoneModel()
{
    orvo::shell::COrvoEnvironment::SetFourZoneFactory({
        [] { return std::make_shared<CLunetSystemSettings>(); },
        [] { return std::make_shared<CLunetPrjInterface>(); },
        [] { return std::make_shared<CSenseSetup>(); },
    });
}

void RemoveFourZoneModel() { orvo::shell::COrvoEnvironment::SetFourZoneFactory({}); }

} // namespace orvo::lunet
