/*
 * Fills the shared path variables by joining names to two roots; no folder is created or checked
 * here.
 */
#include "app/shell/ShellValues.h"

#include "app/foundation/modGeneralHelpers.h"

namespace ShellValues {

void FillPaths(const QString &appPath, const QString &dataPath)
{
    AppPath = appPath;
    // Settled first because the four paths below build on it.
    DataPath = dataPath.isEmpty() ? appPath : dataPath;
    ProjectsPath = DataPath + QStringLiteral("/Projects");
    VarnetPath = DataPath + QStringLiteral("/Varnet");
    PalettesPath = DataPath + QStringLiteral("/Pallets");
    CcfPath = DataPath + QStringLiteral("/Ccf");
    IconsPath = appPath + QStringLiteral("/Icons");
    HelpPath = appPath + QStringLiteral("/Help");
    HelpFile = HelpPath + QLatin1Char('/') + QLatin1String(modGeneral::kHelpContentsPage);
}

} // namespace ShellValues
