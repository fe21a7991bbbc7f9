#include "app/shell/ShellValues.h"

namespace ShellValues {

void FillPaths(const QString &appPath, const QString &dataPath)
{
    AppPath = appPath;
    DataPath = dataPath.isEmpty() ? appPath : dataPath;
    ProjectsPath = DataPath + QStringLiteral("/Projects");
    VarnetPath = DataPath + QStringLiteral("/Varnet");
    PalettesPath = DataPath + QStringLiteral("/Pallets");
    CcfPath = DataPath + QStringLiteral("/Ccf");
    IconsPath = appPath + QStringLiteral("/Icons");
    HelpPath = appPath + QStringLiteral("/Help");
    HelpFile = HelpPath + QStringLiteral("/Tovrin.html");
}

} // namespace ShellValues
