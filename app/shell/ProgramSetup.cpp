#include "app/shell/ProgramSetup.h"

#include "app/compiler/CLunetMemCalc.h"
#include "app/model/ModelSupport.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CProjectOverview.h"
#include "app/shell/DefaultProjects.h"
#include "app/shell/frmSplash.h"
#include "app/shell/modInitialize.h"

#include <QPointer>

namespace orvo::shell {

void InstallProgramParts()
{
    orvo::model::InstallProjectData();
    orvo::compiler::CLunetMemCalc::Install();
    CProjectOverview::Install();
    COrvoEnvironment::SetDefaultProjectWriter(
        [](std::int32_t model, const QString &path) { return WriteDefaultProject(path, model); });
    static QPointer<frmSplash> splash;
    modInitialize::SetSplashHooks(
        [] {
            splash = new frmSplash;
            splash->ShowNow();
        },
        [] { delete splash.data(); });
}

} // namespace orvo::shell
