#pragma once
// The application environment: one object for the run that owns the project
// file object, knows the editor window of the open project and its user mode
// (0 Advanced, 1 Basic), and runs a project's life cycle: create from a
// built-in default project, open (with the question for older files), switch
// from Basic to Advanced, close. Palette commands, key-menu commands and the
// current zone and source reach the editor through it. Its events are Qt
// signals; the main window and the editing windows connect to them.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/model/OrvoCommandData.h"
#include "app/shell/FourZoneObjects.h"
#include "app/shell/IBaseUnit.h"

class kvProjectFile;
class QWidget;

namespace orvo::model {
class CLunetAmpCmds;
}

namespace orvo::shell {

// Which editor window a project opens in.
enum class EditorWindow : std::int32_t {
    LunetBasic,     // FLunetBasic
    LunetAdvanced,  // frmLunetBaseUnit
    SarvelBasic,    // FSarvelBasicBase
    SarvelAdvanced, // FSarvelAdvBase
};

// Makes a new editor window object; nullptr or a throw is a failure. The
// environment shares ownership: after HideBase the window's screen part is
// gone, but the object stays valid until the environment lets it go.
using EditorFactory = std::function<std::shared_ptr<IBaseUnit>(EditorWindow kind)>;

class COrvoEnvironment : public QObject {
    Q_OBJECT
public:
    static constexpr std::int32_t kAdvanced = 0;
    static constexpr std::int32_t kBasic = 1;
    // The editors keep a macro to this many commands.
    static constexpr std::int32_t kMaxCommands = 40;

    // Creates the project file object, which prepares the project-wide
    // objects. No project is open, user mode Advanced.
    explicit COrvoEnvironment(QObject *parent = nullptr);
    // Closes nothing on its own account: the project file object's release
    // closes the database.
    ~COrvoEnvironment() override;

    // The window that owns the splash, wait and question windows.
    void SetMainWindow(QWidget *mainWindow);
    QWidget *MainWindow() const { return m_MainWindow.data(); }

    std::int32_t CurrentUserSettings() const { return m_UserMode; }
    // True when the command may not be placed now; with display set tells the
    // user why (the command limit is told always).
    bool isCurrentKeyCmdDisabled(const model::OrvoCommandData &command, bool display);
    // CurrentUserScreen of the editor; 0 without one.
    std::int32_t ActiveLunetUserScreen();
    IBaseUnit *CurrentBaseUnit() const { return m_CurrentBase.get(); }
    std::int32_t CurrentZone() const { return m_CurrentZone; }
    std::int32_t CurrentSource() const { return m_CurrentSource; }
    bool ExpandedSystem() const { return m_ExpandedSystem; }
    void SetExpandedSystem(bool expanded) { m_ExpandedSystem = expanded; }
    kvProjectFile &LunetPrjObj() const { return *m_ProjectFile; }
    // The four-zone objects of an open four-zone project; nullptr otherwise.
    std::shared_ptr<ILunetPrjInterface> KeypadsObj() const { return m_Keypads; }
    std::shared_ptr<ILunetSystemSettings> SystemDataObj() const { return m_SystemData; }
    std::shared_ptr<ISenseSetup> SenseSetupObj() const { return m_SenseSetup; }
    // Asks for another user mode; true when the environment now has it.
    bool UserSettingsChanged(std::int32_t requested);
    // Closes the project (also when none is open); ignored while a Basic
    // project is being switched to Advanced.
    void ProjectCloseNotify();
    // Hides the editor and closes the project, when one is open.
    void CloseCurrentProject();
    void CreateLunetProject(const QString &path);
    // Places the command in the editor's current macro unless refused.
    void PlaceDBPalCmd(model::OrvoCommandData &command);
    void HandleGTLMenu(std::int16_t item);
    bool IsFileOpen() const;
    // Forwarded in Advanced user mode only.
    void HandlePirroMenu(std::int16_t item);
    void CreateTesselProject(const QString &path);
    void OpenProject(const QString &path);

    // Reserved to the editor windows: their active source and zone.
    void f_ActiveSource(std::int32_t source);
    void f_ActiveZone(std::int32_t zone);

    // The project's memory use as the last count reported it (bytes).
    std::int32_t MemoryUsed() const { return m_MemoryUsed; }

    // ---- What the program puts in place (an empty function restores the
    // default).
    // The editor windows; without a factory no window opens.
    static void SetEditorFactory(EditorFactory make);
    // The window of one kind, ahead of the general factory (an empty
    // function gives that kind back to it).
    static void SetEditorFactory(EditorWindow kind, EditorFactory make);
    static void SetFourZoneFactory(FourZoneFactory make);
    // Writes the built-in default project of the model as the file at path,
    // replacing a file there; false on failure. Without one the store
    // creates an empty project of the model.
    static void SetDefaultProjectWriter(std::function<bool(std::int32_t model, const QString &path)> write);
    // Asks Basic (1) or Advanced (0) for a Basic project opened in Advanced
    // mode; frmUserModeQuery by default.
    static void SetUserModeQuery(std::function<std::int32_t(QWidget *mainWindow)> ask);
    // The application's amplifier-command vocabulary (none by default).
    static void SetAmpCmdsProvider(std::function<model::CLunetAmpCmds *()> provider);
    // Unloads the icon editor window when a four-zone project closes.
    static void SetIconBuilderUnloader(std::function<void()> unload);

    // The message texts the environment shows.
    static QString FileAccessErrorText();
    // The same with the reason of the failure as one more line, when known.
    static QString FileAccessErrorText(const QString &reason);
    static QString MaxCommandsText();
    // Told when the project could not be opened again after its zip image
    // was made.
    static QString ProjectLostText(const QString &path);

signals:
    // The argument is the user mode: after every open or create, and with 0
    // after a Basic project was switched to Advanced.
    void UserSettingsChangedEvent(std::int32_t userMode);
    void ProjectFileOpen(std::int32_t baseUnitModel);
    void ProjectFileClose();
    void ZoneChanged(std::int32_t zone);
    void SourceChanged(std::int32_t source);
    // For the main window: show the memory figure in the caption.
    void MemoryUseChanged(std::int32_t size);
    // For the main window: item 2 of the palette menu, the amplifier command
    // generator, is offered in Advanced mode only.
    void AmpGeneratorMenuVisible(bool visible);

private:
    void createProject(const QString &path, std::int32_t model, const char *procedure);
    bool openProjectFile(const QString &path);
    void completeOpening();
    void hideAndClose();
    void createFourZoneObjects();
    void finishOpening();
    bool decideUserMode();
    bool showEditorWindow(std::int32_t userMode);
    void closeSteps();
    void closeOpenProject();
    void reportCreateFailure();
    void dropBaseUnit();
    void onNeedsImport(const QString &backupFileName, bool &cancel);
    void onProjectSizeChanged(std::int32_t size);
    // The zip image closed the project and could not open it again.
    void onNotice(const QString &text);
    void onProjectLost();

    std::unique_ptr<kvProjectFile> m_ProjectFile;
    std::shared_ptr<IBaseUnit> m_CurrentBase;
    std::shared_ptr<ISenseSetup> m_SenseSetup;
    std::shared_ptr<ILunetSystemSettings> m_SystemData;
    std::shared_ptr<ILunetPrjInterface> m_Keypads;
    std::int32_t m_UserMode = kAdvanced;
    bool m_UserModeConversion = false;
    bool m_Closing = false; // inside ProjectCloseNotify
    bool m_ExpandedSystem = false;
    std::int32_t m_CurrentZone = 0;
    std::int32_t m_CurrentSource = 0;
    bool m_CreatingNewProject = false;
    std::int32_t m_MemoryUsed = 0;
    // The file of the open (or last opened) project.
    QString m_ProjectPath;
    // Why the last open failed, for the user; empty when not known.
    QString m_OpenFailureReason;
    QPointer<QWidget> m_MainWindow;
};

} // namespace orvo::shell
