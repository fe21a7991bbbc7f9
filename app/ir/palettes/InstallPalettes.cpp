/*
 * Connects the main window's menu items to the brand, component, palette and CCF windows.
 * Installing sets two callbacks, the list window and the paste window opener, and adds
 * installMenus to the load hook chain, which passes it the main window; removing undoes the three.
 * The file handlers work in steps that hand their results on through the globals of modGeneral and
 * modVarnet, so their order matters.
 */
#include "app/ir/palettes/InstallPalettes.h"

#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/frmCCF.h"
#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/frmPaletteEd.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/LoadHookChain.h"
#include "app/shell/frmMain.h"

namespace orvo::ir {

namespace {
void installMenus(orvo::shell::frmMain &main)
{
    main.SetToolHandler(QStringLiteral("mnuComponentItem_0"), [] { modVarnet::ReadBrands(); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_3"), [] { modVarnet::AddBrand(QString()); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_4"),
                        [] { frmList::ShowAddComponent(QString::fromLatin1(modVarnet::kComponentList)); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_5"),
                        [] { frmList::ShowAddComponent(QString::fromLatin1(modVarnet::kOwnComponentList)); });
    main.SetToolHandler(QStringLiteral("mnuPaletteItem_0"), [] { frmList::ShowSelectPalette(); });
    main.SetToolHandler(QStringLiteral("mnuFileItem_9"), [] {
        // An open CCF window is closed first, so the form set up below starts afresh for the newly
        // chosen file.
        if (frmCCF *open = frmCCF::Instance())
            open->close();
        if (!modVarnet::OpenCCF(5, QString()))
            return;
        // A zip was expanded: the CCF file is chosen from what it held.
        if (modGeneral::SelectedFileTitle.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) &&
            !modVarnet::OpenCCF(3, modVarnet::g_CcfFolderName))
            return;
        if (!modCCF::ConvertCCF(modGeneral::SelectedFilePath))
            return;
        frmCCF::InitCCFForm(1);
        // The form is looked up again after InitCCFForm, since Instance may give null.
        if (frmCCF *f = frmCCF::Instance()) {
            modGeneral::SafeSetFocus(f->txtBrand);
            frmCCF::CCFSetup(modVarnet::g_CcfFolderName, QString());
        }
    });
    main.SetToolHandler(QStringLiteral("mnuFileItem_10"), [] {
        if (frmCCF *open = frmCCF::Instance())
            open->close();
        if (!modVarnet::OpenCCF(4, QString()))
            return;
        frmCCF::InitCCFForm(1);
        if (frmCCF *f = frmCCF::Instance()) {
            modGeneral::SafeSetFocus(f->txtBrand);
            // Here the chosen file's own path and title are passed, where the import above passes
            // the folder and an empty title.
            frmCCF::CCFSetup(modGeneral::SelectedFilePath, modGeneral::SelectedFileTitle);
        }
    });
    main.SetToolHandler(QStringLiteral("mnuLinksItem_0"), [] {
        frmCCF::InitCCFForm(2);
        if (frmCCF *f = frmCCF::Instance())
            modGeneral::SafeSetFocus(f->txtBrand);
    });
}

orvo::shell::ChainedLoadHook &menus()
{
    // One object serves both Install and Remove, so removal finds the very hook that was
    // installed.
    static orvo::shell::ChainedLoadHook hook(&installMenus);
    return hook;
}

void openPasteWindow()
{
    frmCCF::InitCCFForm(0);
    if (frmCCF *f = frmCCF::Instance())
        modGeneral::SafeSetFocus(f->txtProntoCode);
}
} // namespace

void InstallIrPalettes()
{
    modVarnet::SetListWindow(&frmList::ShowList);
    frmPaletteEd::SetPasteWindowOpener(&openPasteWindow);
    menus().Install();
}

void RemoveIrPalettes()
{
    // Empty functions take the place of the two callbacks, so neither keeps pointing at these
    // windows.
    modVarnet::SetListWindow({});
    frmPaletteEd::SetPasteWindowOpener({});
    menus().Remove();
}

} // namespace orvo::ir
