// Tovrin Orvo: the configuration tool for Lunet and Sarvel base units.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/convert/CFennetFileImport.h"
#include "app/ir/library/IrLibraryParts.h"
#include "app/ir/palettes/InstallPalettes.h"
#include "app/ir/palettes/InstallPirroPalette.h"
#include "app/lunet/FourZoneModel.h"
#include "app/lunet/LunetEditorWindow.h"
#include "app/rs232/Rs232Install.h"
#include "app/sarvel/FSarvelAdvBase.h"
#include "app/sarvel/FSarvelBasicBase.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/modInitialize.h"
#include "platform/ui/LocaleFormats.h"

int main(int argc, char *argv[])
{
    // For installers and packagers: answers without a screen or a data folder.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("TovrinOrvo %s\n", PROJECT_VERSION_TEXT);
        return 0;
    }
    QApplication app(argc, argv);
    orvo::platform::keepCNumberFormat();
    QApplication::setOrganizationName("Tolvane Corporation");
    QApplication::setApplicationName("Tovrin Pelvan Orvo450");
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

    orvo::shell::InstallProgramParts();
    orvo::convert::InstallOlderProjectConverter();
    orvo::lunet::InstallFourZoneModel();
    orvo::lunet::InstallLunetWindows();
    orvo::rs232::InstallRs232Library();
    orvo::sarvel::FSarvelAdvBase::Install();
    orvo::sarvel::FSarvelBasicBase::Install();
    orvo::ir::InstallIrLibraryParts();
    orvo::ir::InstallIrPalettes();
    orvo::ir::InstallPirroPalette();
    if (!modInitialize::Main(QApplication::arguments()))
        return 0;
    return app.exec();
}
