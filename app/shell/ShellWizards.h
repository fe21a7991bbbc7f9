#pragma once
// How the program reaches the transfer wizards: the windows the main
// window's menus and the editors' transfer commands open, the environment
// as the wizards see it, and the eight-zone compiler behind the wizards'
// table builder.
#include <QString>

#include <cstdint>
#include <memory>

#include "app/wizards/WizardEnvironment.h"

namespace orvo::compiler {
class CTesselXFerTables;
}

namespace orvo::shell {

class frmMain;

// The environment MOrvoGlobals holds, looked up at every call: no project
// is open while there is none.
IWizardEnvironment &ShellWizardEnvironment();

// The eight-zone compiler of the open project.
class SarvelXferTables : public ISarvelXferTables {
public:
    SarvelXferTables();
    ~SarvelXferTables() override;
    bool CreateXferTables() override;
    QString LastError() const override;
    std::shared_ptr<CXferOrvoTableList> XferTblList(bool primary) override;

private:
    std::unique_ptr<compiler::CTesselXFerTables> m_Tables;
};

// A menu command's wizard: a four-zone window of its own, or the one
// eight-zone window; modal, back when it has closed.
void ShowLunetDownload(std::int32_t mode);
void ShowSarvelDownload(std::int32_t mode);

// The table transfer of an editor window of the model: the expanded
// system's transfer from an advanced window of an expanded project. The
// eight-zone transfer holds the memory count off while it runs.
void BaseUnitXfer(std::int32_t model, bool advanced);
// The keypad icon download, for either model.
void IconXfer();

// The main window's wizard items open their windows.
void InstallWizardMenus(frmMain &main);

} // namespace orvo::shell
