/*
 * Connects the shell with the transfer wizards in both directions. Menus and editors open wizard
 * windows through the functions here, each inside a trap that keeps a wizard's exception from
 * reaching the caller. The wizards in turn reach the open project through EnvironmentView, which
 * keeps no state and forwards to the current shell environment.
 */
#include "app/shell/ShellWizards.h"

#include "app/compiler/CTesselXFerTables.h"
#include "app/foundation/ErrorTrap.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/wizards/FLunetDownload.h"
#include "app/wizards/FSarvelDownload.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "ShellWizards";

class EnvironmentView : public IWizardEnvironment {
public:
    bool IsFileOpen() override
    {
        IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
        return env && env->IsFileOpen();
    }
    void CloseCurrentProject() override
    {
        if (IShellEnvironment *env = MOrvoGlobals::ShellEnvironment())
            env->CloseCurrentProject();
    }
    bool OpenProject(const QString &path) override
    {
        IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
        if (!env)
            return false;
        env->OpenProject(path);
        // The environment's OpenProject returns nothing, so success is read from whether a file is
        // open afterwards.
        return env->IsFileOpen();
    }
    void SetCalculateProjectSize(bool on) override
    {
        IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
        // A project closed while the window was up has nothing to count.
        if (env && (!on || env->IsFileOpen()))
            env->SetCalculateProjectSize(on);
    }
};

} // namespace

IWizardEnvironment &ShellWizardEnvironment()
{
    static EnvironmentView view;
    return view;
}

SarvelXferTables::SarvelXferTables() : m_Tables(std::make_unique<compiler::CTesselXFerTables>()) {}
// Defined here, where CTesselXFerTables is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
SarvelXferTables::~SarvelXferTables() = default;
bool SarvelXferTables::CreateXferTables() { return m_Tables->CreateXferTables(); }
QString SarvelXferTables::LastError() const { return m_Tables->LastError(); }
std::shared_ptr<CXferOrvoTableList> SarvelXferTables::XferTblList(bool primary)
{
    return m_Tables->XferTblList(primary);
}

void ShowLunetDownload(std::int32_t mode)
{
    orvo::trapped(kModule, "ShowLunetDownload", [&] {
        // Lives for this call only, so every menu command starts with a fresh window, unlike the
        // shared Default() one used by BaseUnitXfer.
        FLunetDownload window(frmMain::Instance());
        window.ShowForm(mode);
    });
}

void ShowSarvelDownload(std::int32_t mode)
{
    orvo::trapped(kModule, "ShowSarvelDownload", [&] { FSarvelDownload::Default().ShowForm(mode); });
}

void BaseUnitXfer(std::int32_t model, bool advanced)
{
    orvo::trapped(kModule, "BaseUnitXfer", [&] {
        IShellEnvironment *env = MOrvoGlobals::ShellEnvironment();
        // Both conditions are needed: an advanced window of an expanded project gives mode 6,
        // while a basic window of the same project gives mode 2.
        const bool expanded = advanced && env && env->ExpandedSystem();
        const std::int32_t mode = expanded ? 6 : 2;
        // Every model other than 48 takes the eight-zone path below.
        if (model == BaseModelFourZone) {
            FLunetDownload::Default().ShowForm(mode);
            return;
        }
        // The zip closes and reopens the project database on the way.
        IWizardEnvironment &wizards = ShellWizardEnvironment();
        wizards.SetCalculateProjectSize(false);
        FSarvelDownload::Default().ShowForm(mode);
        // Comes after ShowForm has returned. If the project is no longer open by then, the view
        // ignores the request.
        wizards.SetCalculateProjectSize(true);
    });
}

void IconXfer()
{
    orvo::trapped(kModule, "IconXfer", [] { FLunetDownload::Default().ShowForm(FLunetDownload::Icons); });
}

void InstallWizardMenus(frmMain &main)
{
    // The openers go in before transfers are made available, so an enabled item already has
    // something to call.
    main.SetWizardHandlers(&ShowLunetDownload, &ShowSarvelDownload);
    main.SetTransfersAvailable(true);
}

} // namespace orvo::shell
