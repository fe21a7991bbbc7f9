#include "app/shell/ProgramSetup.h"

#include "app/compiler/CLunetMemCalc.h"
#include "app/model/ModelSupport.h"
#include "app/shell/CProjectOverview.h"

namespace orvo::shell {

void InstallProgramParts()
{
    orvo::model::InstallProjectData();
    orvo::compiler::CLunetMemCalc::Install();
    CProjectOverview::Install();
}

} // namespace orvo::shell
