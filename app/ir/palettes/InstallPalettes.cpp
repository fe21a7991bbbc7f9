#include "app/ir/palettes/InstallPalettes.h"

#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/frmMain.h"

#include <functional>

namespace orvo::ir {

namespace {
struct Installed {
    bool done = false;
    std::function<void(orvo::shell::frmMain &)> previous;
};
Installed &installed()
{
    static Installed i;
    return i;
}

void installMenus(orvo::shell::frmMain &main)
{
    main.SetToolHandler(QStringLiteral("mnuComponentItem_0"), [] { modVarnet::ReadBrands(); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_3"), [] { modVarnet::AddBrand(QString()); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_4"),
                        [] { frmList::ShowAddComponent(QString::fromLatin1(modVarnet::kComponentList)); });
    main.SetToolHandler(QStringLiteral("mnuComponentItem_5"),
                        [] { frmList::ShowAddComponent(QString::fromLatin1(modVarnet::kOwnComponentList)); });
    main.SetToolHandler(QStringLiteral("mnuPaletteItem_0"), [] { frmList::ShowSelectPalette(); });
}
} // namespace

void InstallIrPalettes()
{
    modVarnet::SetListWindow(&frmList::ShowList);
    Installed &i = installed();
    if (i.done)
        return;
    i.previous = orvo::shell::frmMain::LoadHook();
    orvo::shell::frmMain::SetLoadHook([previous = i.previous](orvo::shell::frmMain &main) {
        if (previous)
            previous(main);
        installMenus(main);
    });
    i.done = true;
}

void RemoveIrPalettes()
{
    modVarnet::SetListWindow({});
    Installed &i = installed();
    if (i.done) {
        orvo::shell::frmMain::SetLoadHook(std::move(i.previous));
        i = Installed{};
    }
}

} // namespace orvo::ir
