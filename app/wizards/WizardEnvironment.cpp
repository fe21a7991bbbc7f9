/*
 * Keeps one environment pointer and one table-builder factory for the whole process, both looked
 * up at each call, so a newly installed one serves the next call. With no environment installed,
 * calls go to the project database.
 */
#include "app/wizards/WizardEnvironment.h"

#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"

namespace {

class DatabaseEnvironment : public IWizardEnvironment {
public:
    bool IsFileOpen() override { return MDBase::IsFileOpen(); }
    void CloseCurrentProject() override { MDBase::CloseDB(); }
    // The database's result 0 means success and becomes true.
    bool OpenProject(const QString &path) override { return MDBase::OpenProject(path) == 0; }
    void SetCalculateProjectSize(bool on) override
    {
        MDBase::SetCalculateProjectSize(on);
        MProjectFile::EnableTimer(on);
    }
};

DatabaseEnvironment g_standIn;
// Not owned: an installed environment must outlive its use here.
IWizardEnvironment *g_env = nullptr;
std::function<std::unique_ptr<ISarvelXferTables>()> g_makeTables;

} // namespace

namespace WizardEnvironment {

IWizardEnvironment &Env() { return g_env ? *g_env : g_standIn; }
void SetEnvironment(IWizardEnvironment *env) { g_env = env; }

std::unique_ptr<ISarvelXferTables> NewSarvelXferTables() { return g_makeTables ? g_makeTables() : nullptr; }
void SetSarvelXferTablesFactory(std::function<std::unique_ptr<ISarvelXferTables>()> make)
{
    g_makeTables = std::move(make);
}

} // namespace WizardEnvironment
