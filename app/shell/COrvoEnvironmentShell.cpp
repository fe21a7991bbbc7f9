/*
 * Forwards the shell's calls to one COrvoEnvironment it owns and re-emits five of that object's
 * signals as its own. Calls go down through m_Env and events come back through the connections
 * made in the constructor. No project state is kept here: answers are read from the environment
 * when asked, or from MDBase for DBName.
 */
#include "app/shell/COrvoEnvironmentShell.h"

#include "app/shell/COrvoEnvironment.h"
#include "app/store/MDBase.h"
#include "app/store/kvProjectFile.h"

namespace orvo::shell {

COrvoEnvironmentShell::COrvoEnvironmentShell() : m_Env(std::make_unique<COrvoEnvironment>())
{
    COrvoEnvironment *env = m_Env.get();
    // A direct connection relays the signal inside the environment's own emit, so directly
    // connected listeners have finished before the environment takes its next step.
    connect(env, &COrvoEnvironment::ProjectFileOpen, this, &IShellEnvironment::ProjectFileOpen, Qt::DirectConnection);
    connect(env, &COrvoEnvironment::ProjectFileClose, this, &IShellEnvironment::ProjectFileClose, Qt::DirectConnection);
    connect(env, &COrvoEnvironment::UserSettingsChangedEvent, this, &IShellEnvironment::UserSettingsChangedEvent,
            Qt::DirectConnection);
    connect(env, &COrvoEnvironment::MemoryUseChanged, this, &IShellEnvironment::MemoryUseChanged, Qt::DirectConnection);
    connect(env, &COrvoEnvironment::AmpGeneratorMenuVisible, this, &IShellEnvironment::AmpGeneratorMenuVisible,
            Qt::DirectConnection);
}

// Defined where COrvoEnvironment.h is included, because the unique_ptr needs the complete type to
// delete the environment.
COrvoEnvironmentShell::~COrvoEnvironmentShell() = default;

void COrvoEnvironmentShell::SetMainWindow(QWidget *mainWindow) { m_Env->SetMainWindow(mainWindow); }
void COrvoEnvironmentShell::OpenProject(const QString &fileName) { m_Env->OpenProject(fileName); }
void COrvoEnvironmentShell::CreateLunetProject(const QString &fileName) { m_Env->CreateLunetProject(fileName); }
void COrvoEnvironmentShell::CreateTesselProject(const QString &fileName) { m_Env->CreateTesselProject(fileName); }
void COrvoEnvironmentShell::ProjectCloseNotify() { m_Env->ProjectCloseNotify(); }
void COrvoEnvironmentShell::CloseCurrentProject() { m_Env->CloseCurrentProject(); }
// Goes past the environment to the project file object, which exists from construction on, so no
// project need be open.
void COrvoEnvironmentShell::SetCalculateProjectSize(bool on) { m_Env->LunetPrjObj().SetCalculateProjectSize(on); }
bool COrvoEnvironmentShell::IsFileOpen() { return m_Env->IsFileOpen(); }
QString COrvoEnvironmentShell::DBName() { return MDBase::DBName(); }
IBaseUnit *COrvoEnvironmentShell::CurrentBaseUnit() { return m_Env->CurrentBaseUnit(); }
std::int32_t COrvoEnvironmentShell::CurrentUserSettings() { return m_Env->CurrentUserSettings(); }
bool COrvoEnvironmentShell::UserSettingsChanged(std::int32_t level) { return m_Env->UserSettingsChanged(level); }
bool COrvoEnvironmentShell::ExpandedSystem() { return m_Env->ExpandedSystem(); }
// The item must fit 16 bits: 7 passes unchanged, but 40000 would arrive as -25536.
void COrvoEnvironmentShell::HandleGTLMenu(std::int32_t item) { m_Env->HandleGTLMenu(static_cast<std::int16_t>(item)); }
void COrvoEnvironmentShell::HandlePirroMenu(std::int32_t item)
{
    m_Env->HandlePirroMenu(static_cast<std::int16_t>(item));
}

} // namespace orvo::shell
