/*
 * Keeps the user interface's shared objects in one static Globals and hands them out as plain
 * pointers, which are null before InitializeObjects and after FreeObjects. Factories and library
 * hooks must be set beforehand, because InitializeObjects reads them as it goes; FreeObjects
 * leaves them in place for another round. InitializeObjects also gives the lower layers callbacks
 * into this module, and these look up the current editor at each call instead of holding on to
 * one.
 */
#include "app/shell/MOrvoGlobals.h"

#include <QApplication>
#include <QWidget>

#include "app/compiler/kvDownLoad.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/StepLog.h"
#include "app/link/CMsgComm.h"
#include "app/link/LinkContext.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/MPirroCodes.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/COrvoEnvironmentShell.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/frmMain.h"
#include "app/shell/kvDragCtrl.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/ShellWizards.h"
#include "app/store/CGeneral.h"
#include "app/store/windows/StatusWindowSupport.h"

using orvo::shell::IBaseUnit;
using orvo::shell::IShellEnvironment;

namespace {

constexpr const char *kModule = "MOrvoGlobals";

struct Globals {
    std::shared_ptr<IShellEnvironment> environment;
    std::unique_ptr<orvo::model::CLunetAmpCmds> ampCmds;
    std::unique_ptr<CMsgComm> commMsgs;
    std::shared_ptr<orvo::shell::CDragDrop> dragDrop;
    bool librariesMade = false;

    std::function<std::shared_ptr<IShellEnvironment>()> makeEnvironment;
    std::function<std::shared_ptr<orvo::shell::CDragDrop>()> makeDragDrop;
    MOrvoGlobals::LibraryHooks libraries;
};

Globals &g()
{
    // Made at first use, so the setters work however early they are called.
    static Globals globals;
    return globals;
}

} // namespace

namespace MOrvoGlobals {

void InitializeObjects()
{
    Globals &s = g();
    orvo::StepLog run(kModule, "InitializeObjects", orvo::StepLog::Text::Bare);
    run.step([&] {
        // The provider looks the vocabulary up when called, since that is made only in the next
        // step; until then it yields null.
        orvo::shell::COrvoEnvironment::SetAmpCmdsProvider([] { return cmdtype_lunetampObj(); });
        s.environment = s.makeEnvironment ? s.makeEnvironment() : std::make_shared<orvo::shell::COrvoEnvironmentShell>();
    });
    run.step([&] { s.ampCmds = std::make_unique<orvo::model::CLunetAmpCmds>(); });
    run.step([&] { s.commMsgs = std::make_unique<CMsgComm>(); });
    run.step([] { MPirroCodes::Initialize(); });
    run.step([&] {
        if (s.libraries.rs232Init)
            s.libraries.rs232Init();
    });
    run.step([&] {
        if (s.libraries.irLibraryInit)
            s.libraries.irLibraryInit();
    });
    // Set even when a library hook was empty or its step failed, so FreeObjects still runs both
    // free hooks.
    s.librariesMade = true;
    run.step([&] {
        // An installed factory wins. With neither a factory nor a main window no object is made,
        // and DragDropObj returns null.
        if (s.makeDragDrop)
            s.dragDrop = s.makeDragDrop();
        else if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance())
            s.dragDrop = std::make_shared<orvo::shell::CDragDrop>(main->kvDrag());
    });
    // What the layers below ask of the shell.
    run.step([] {
        LinkContext::SetCurrentBaseModelSource(&CurrentBaseModel);
        orvo::compiler::kvDownLoad::SetBaseUnitModelSource(&CurrentBaseModel);
        // Without an editor the count is 0, the same value an editor gives for an unknown size.
        CGeneral::SetMemoryCounter([] {
            IBaseUnit *unit = CurrentBaseUnit();
            return unit ? unit->GetMemoryCount() : 0;
        });
        orvo::store::SetEnableGUI(&EnableGUI);
        WizardEnvironment::SetEnvironment(&orvo::shell::ShellWizardEnvironment());
    });
}

void FreeObjects()
{
    Globals &s = g();
    orvo::StepLog run(kModule, "FreeObjects", orvo::StepLog::Text::Bare);
    run.step([] {
        // Withdraws only the shell's own environment; one that was installed in its place since
        // then stays.
        if (&WizardEnvironment::Env() == &orvo::shell::ShellWizardEnvironment())
            WizardEnvironment::SetEnvironment(nullptr);
    });
    // Gives up this module's share only: a caller still holding ShellEnvironmentRef keeps the
    // environment alive.
    run.step([&] { s.environment.reset(); });
    run.step([&] { s.ampCmds.reset(); });
    run.step([&] { s.commMsgs.reset(); });
    if (s.librariesMade) {
        // Cleared before the hooks run, so a repeated FreeObjects does not free the libraries
        // twice.
        s.librariesMade = false;
        run.step([&] {
            if (s.libraries.rs232Free)
                s.libraries.rs232Free();
        });
        run.step([&] {
            if (s.libraries.irLibraryFree)
                s.libraries.irLibraryFree();
        });
    }
    run.step([&] { s.dragDrop.reset(); });
}

IShellEnvironment *ShellEnvironment() { return g().environment.get(); }
std::shared_ptr<IShellEnvironment> ShellEnvironmentRef() { return g().environment; }

orvo::shell::COrvoEnvironment *OrvoEnvironment()
{
    return orvo::trapped(kModule, "OrvoEnvironment", static_cast<orvo::shell::COrvoEnvironment *>(nullptr), [] {
        IShellEnvironment *env = g().environment.get();
        return env ? env->Environment() : nullptr;
    });
}

orvo::shell::CDragDrop *DragDropObj() { return g().dragDrop.get(); }
CMsgComm *CommMsgsObj() { return g().commMsgs.get(); }
orvo::model::CLunetAmpCmds *cmdtype_lunetampObj() { return g().ampCmds.get(); }

IBaseUnit *CurrentBaseUnit()
{
    return orvo::trapped(kModule, "CurrentBaseUnit", static_cast<IBaseUnit *>(nullptr), [] {
        IShellEnvironment *env = g().environment.get();
        return env ? env->CurrentBaseUnit() : nullptr;
    });
}

std::int32_t CurrentBaseModel()
{
    // CurrentBaseUnit already turns an exception into null; this outer trap covers BaseUnitModel
    // itself, with 0 as the result.
    return orvo::trapped(kModule, "CurrentBaseModel", std::int32_t{0}, [] {
        IBaseUnit *unit = CurrentBaseUnit();
        return unit ? unit->BaseUnitModel() : 0;
    });
}

void EnableGUI(bool enabled)
{
    orvo::trapped(kModule, "EnableGUI", [&] {
        // Reaches the windows that exist at this moment, hidden ones included; a window created
        // afterwards is not touched.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->setEnabled(enabled);
        orvo::store::SetScreenPointer(enabled ? Qt::ArrowCursor : Qt::WaitCursor);
    });
}

// Five seconds give CodeBytes {5}, CodeLen 1 and CommandType 3. Other fields of the record keep
// what they held.
void CreateDelayCommand(std::uint8_t seconds, orvo::model::OrvoCommandData &record)
{
    record.CodeBytes = ByteArray{seconds};
    record.CodeLen = 1;
    record.CommandType = 3;
}

QString GetRS232OutUserMsg(std::int32_t index)
{
    return orvo::trapped(kModule, "GetRS232OutUserMsg", QString(), [&] {
        IShellEnvironment *env = g().environment.get();
        // Without an environment the caption is that of a system that is not expanded.
        return orvo::shell::RS232OutUserMsg(env && env->ExpandedSystem(), index);
    });
}

void SetEnvironmentFactory(std::function<std::shared_ptr<IShellEnvironment>()> make)
{
    // Takes effect at the next InitializeObjects; an environment already made is not replaced.
    g().makeEnvironment = std::move(make);
}

void SetDragDropFactory(std::function<std::shared_ptr<orvo::shell::CDragDrop>()> make)
{
    g().makeDragDrop = std::move(make);
}

// Replaces all four hooks together. FreeObjects calls those in place at that time, so a change
// between the two calls pairs one set's init with another's free.
void SetLibraryHooks(LibraryHooks hooks) { g().libraries = std::move(hooks); }

LibraryHooks CurrentLibraryHooks() { return g().libraries; }

} // namespace MOrvoGlobals
