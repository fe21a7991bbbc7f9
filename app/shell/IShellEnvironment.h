#pragma once
// What the main window and the shell's modules need of the application
// environment: the project's life, the current editor and the user level,
// with the environment's three events. The environment object itself sits
// behind it, so the main window is tested against a stand-in.
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace orvo::shell {

class IBaseUnit;
class COrvoEnvironment;

class IShellEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IShellEnvironment() override = default;

    // The environment object behind this view; nullptr for a stand-in.
    virtual COrvoEnvironment *Environment() { return nullptr; }
    // The window that owns the environment's splash, wait and question windows.
    virtual void SetMainWindow(QWidget * /*mainWindow*/) {}

    virtual void OpenProject(const QString &fileName) = 0;
    virtual void CreateLunetProject(const QString &fileName) = 0;
    virtual void CreateTesselProject(const QString &fileName) = 0;
    virtual void ProjectCloseNotify() = 0;
    // Hides the editor and closes the project, when one is open.
    virtual void CloseCurrentProject() { ProjectCloseNotify(); }
    // The open project's memory counting, held off while a transfer runs.
    virtual void SetCalculateProjectSize(bool /*on*/) {}
    virtual bool IsFileOpen() = 0;
    // The open project database's path; empty when none is open.
    virtual QString DBName() = 0;
    virtual IBaseUnit *CurrentBaseUnit() = 0;
    // 0 Advanced, 1 Basic.
    virtual std::int32_t CurrentUserSettings() = 0;
    // The user asks for another level; false when it was refused.
    virtual bool UserSettingsChanged(std::int32_t level) = 0;
    virtual bool ExpandedSystem() = 0;
    virtual void HandleGTLMenu(std::int32_t item) = 0;
    virtual void HandlePirroMenu(std::int32_t item) = 0;

signals:
    void ProjectFileOpen(std::int32_t model);
    void ProjectFileClose();
    void UserSettingsChangedEvent(std::int32_t level);
    // The counted project size changed (bytes).
    void MemoryUseChanged(std::int32_t size);
    // The amplifier command generator's item is offered (Advanced editors).
    void AmpGeneratorMenuVisible(bool visible);
};

} // namespace orvo::shell
