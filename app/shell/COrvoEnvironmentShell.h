/*
 * Declares the adapter that owns the environment and offers it through IShellEnvironment, for
 * callers that need the project operations and events without the concrete class.
 */
#pragma once
// The application environment as the shell's modules see it.
#include <memory>

#include "app/shell/IShellEnvironment.h"

namespace orvo::shell {

class COrvoEnvironmentShell : public IShellEnvironment {
    Q_OBJECT
public:
    // Makes the environment (and with it the project file object).
    COrvoEnvironmentShell();
    ~COrvoEnvironmentShell() override;

    // Lends the pointer without giving up ownership; it must not be deleted or used after this
    // object is gone.
    COrvoEnvironment *Environment() override { return m_Env.get(); }
    void SetMainWindow(QWidget *mainWindow) override;
    void OpenProject(const QString &fileName) override;
    void CreateLunetProject(const QString &fileName) override;
    void CreateTesselProject(const QString &fileName) override;
    void ProjectCloseNotify() override;
    void CloseCurrentProject() override;
    void SetCalculateProjectSize(bool on) override;
    bool IsFileOpen() override;
    QString DBName() override;
    IBaseUnit *CurrentBaseUnit() override;
    std::int32_t CurrentUserSettings() override;
    bool UserSettingsChanged(std::int32_t level) override;
    bool ExpandedSystem() override;
    void HandleGTLMenu(std::int32_t item) override;
    void HandlePirroMenu(std::int32_t item) override;

private:
    // Set in the constructor and not replaced afterwards, which is why the forwarding methods use
    // it without a null check.
    std::unique_ptr<COrvoEnvironment> m_Env;
};

} // namespace orvo::shell
