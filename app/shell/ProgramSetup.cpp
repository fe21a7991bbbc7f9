/*
 * Fills the static hooks of the shell and the layers below with the program's own parts, and
 * empties them again. InstallProgramParts belongs before the main window loads and before any part
 * chains its own load step.
 */
#include "app/shell/ProgramSetup.h"

#include "app/compiler/CLunetMemCalc.h"
#include "app/model/ModelSupport.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CProjectOverview.h"
#include "app/shell/DefaultProjects.h"
#include "app/shell/ShellWizards.h"
#include "app/shell/frmMain.h"
#include "app/shell/frmSplash.h"
#include "app/shell/modInitialize.h"
#include "app/store/CCleanUp.h"
#include "app/store/MProjectFile.h"

#include <QPointer>

namespace orvo::shell {

void InstallProgramParts()
{
    orvo::model::InstallProjectData();
    orvo::compiler::CLunetMemCalc::Install();
    CProjectOverview::Install();
    // The two signatures differ in order: the hook gets the model first, WriteDefaultProject the
    // path.
    COrvoEnvironment::SetDefaultProjectWriter(
        [](std::int32_t model, const QString &path) { return WriteDefaultProject(path, model); });
    // Becomes null if the window is destroyed elsewhere, so the closing hook's delete then does
    // nothing.
    static QPointer<frmSplash> splash;
    modInitialize::SetSplashHooks(
        [] {
            splash = new frmSplash;
            splash->ShowNow();
        },
        [] { delete splash.data(); });
    WizardEnvironment::SetSarvelXferTablesFactory([] { return std::make_unique<SarvelXferTables>(); });
    // Replaces the hook in place instead of chaining to it, so a step chained earlier would be
    // lost.
    frmMain::SetLoadHook(&InstallWizardMenus);
}

void RemoveProgramParts()
{
    frmMain::SetLoadHook({});
    WizardEnvironment::SetSarvelXferTablesFactory({});
    modInitialize::SetSplashHooks({}, {});
    COrvoEnvironment::SetDefaultProjectWriter({});
    COrvoEnvironment::SetEditorFactory({});
    for (EditorWindow kind : {EditorWindow::LunetBasic, EditorWindow::LunetAdvanced, EditorWindow::SarvelBasic,
                              EditorWindow::SarvelAdvanced})
        COrvoEnvironment::SetEditorFactory(kind, {});
    MProjectFile::SetMemCalcFactories({}, {});
    MProjectFile::SetProjectDataFactory({});
    CCleanUp::SetProcedure({});
}

} // namespace orvo::shell
