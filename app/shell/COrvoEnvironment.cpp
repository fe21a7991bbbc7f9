/*
 * Opens, creates, converts and closes the one project the program works on, and passes commands on
 * to the editor window that shows it. Opening first closes the old project, then reads the file,
 * settles the user mode, shows the editor window that fits the base unit model and the mode, and
 * only then emits ProjectFileOpen. Closing goes through closeSteps, which lets go of the editor,
 * the database and the four-zone objects and emits ProjectFileClose. The flags
 * m_CreatingNewProject, m_UserModeConversion and m_Closing tell nested calls what is under way.
 * Editor windows and default projects come from functions the program registers beforehand.
 */
#include "app/shell/COrvoEnvironment.h"

#include <map>

#include <QFile>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/store/MProjectFile.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/FLunetSplash.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "app/store/windows/frmUserModeQuery.h"
#include "app/store/windows/frmWait.h"
#include "platform/ui/DialogSeam.h"

using orvo::ui::MsgBox;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;
using orvo::ui::MsgResult;

namespace orvo::shell {

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.COrvoEnvironment";

// The splash window's messages.
constexpr int kSplashCreating = 0;
constexpr int kSplashOpening = 1;
constexpr int kSplashClosing = 2;

// What the program plugs in from outside. An empty entry has its own answer: a kind missing from
// editorsOfKind uses editors, writeDefault gives way to createEmptyProject and askUserMode to
// frmUserModeQuery, while an empty ampCmds or unloadIconBuilder just skips its step.
struct Seams {
    EditorFactory editors;
    std::map<EditorWindow, EditorFactory> editorsOfKind;
    FourZoneFactory fourZone;
    std::function<bool(std::int32_t, const QString &)> writeDefault;
    std::function<std::int32_t(QWidget *)> askUserMode;
    std::function<model::CLunetAmpCmds *()> ampCmds;
    std::function<void()> unloadIconBuilder;
};

Seams &seams()
{
    static Seams s;
    return s;
}

QString procedure(const char *name) { return QStringLiteral("%1.%2").arg(QLatin1String(kModule), QLatin1String(name)); }

void logError(const char *name, const TrappedError &e)
{
    MErrorHandler::LogError(QLatin1String(kModule), procedure(name), e.number, e.description, e.line);
}

// A project file written by the store itself, when the program has put no
// default projects in place.
bool createEmptyProject(kvProjectFile &file, std::int32_t model, const QString &path)
{
    // The new file is closed again at once, because openProjectFile opens it by path afterwards
    // like any other project. The result is fixed at true, so a failure can only show as a raised
    // error.
    file.CreateNewProject(path, model);
    file.CloseDB();
    return true;
}

QString backupQuestion(const QString &backupFileName)
{
    return QStringLiteral("The selected file is from an older version of Lunet Tovrin.\r\n"
                          "In order to continue it must be converted to the new format.\r\n"
                          "Orvo Tovrin will create a backup of the original file under the name:\r\n") +
           backupFileName + QStringLiteral("\r\n") + QStringLiteral("Continue?");
}

const QString kAdvancedProjectQuestion = QStringLiteral(
    "The selected project was created in Advanced User Mode.\r\nIt cannot be opened in Basic Mode. Tovrin Pelvan will "
    "\r\nautomatically change to Advanced Mode.\r\n\r\nAre you sure you want to continue?");
const QString kConvertQuestion =
    QStringLiteral("This operation will convert the current project from Basic \r\nto Advanced User Mode. This "
                   "process cannot be reversed.\r\n\r\nAre you sure you want to continue?");
const QString kNoWayBack = QStringLiteral("Changing from Advanced User Mode to Basic is not allowed. ");

} // namespace

QString COrvoEnvironment::FileAccessErrorText()
{
    return QStringLiteral("File access error. Try Resetting PC.\r\nIf problem persist notify Tolvane's Tech Support.");
}

QString COrvoEnvironment::FileAccessErrorText(const QString &reason)
{
    return reason.isEmpty() ? FileAccessErrorText() : FileAccessErrorText() + QStringLiteral("\r\n") + reason;
}

QString COrvoEnvironment::ProjectLostText(const QString &path)
{
    return QStringLiteral("The project ") + path +
           QStringLiteral(" could not be opened again after it was packed for the base unit, so it has been "
                          "closed.\r\nEvery change was already stored in the file. Open it again from the File "
                          "menu.");
}

QString COrvoEnvironment::MaxCommandsText() { return QStringLiteral("Maximun number of commands already reached!"); }

void COrvoEnvironment::SetEditorFactory(EditorFactory make) { seams().editors = std::move(make); }
void COrvoEnvironment::SetEditorFactory(EditorWindow kind, EditorFactory make)
{
    if (make)
        seams().editorsOfKind[kind] = std::move(make);
    else
        seams().editorsOfKind.erase(kind);
}
void COrvoEnvironment::SetFourZoneFactory(FourZoneFactory make) { seams().fourZone = std::move(make); }
void COrvoEnvironment::SetDefaultProjectWriter(std::function<bool(std::int32_t, const QString &)> write)
{
    seams().writeDefault = std::move(write);
}
void COrvoEnvironment::SetUserModeQuery(std::function<std::int32_t(QWidget *)> ask)
{
    seams().askUserMode = std::move(ask);
}
void COrvoEnvironment::SetAmpCmdsProvider(std::function<model::CLunetAmpCmds *()> provider)
{
    seams().ampCmds = std::move(provider);
}
void COrvoEnvironment::SetIconBuilderUnloader(std::function<void()> unload)
{
    seams().unloadIconBuilder = std::move(unload);
}

COrvoEnvironment::COrvoEnvironment(QObject *parent) : QObject(parent)
{
    m_ProjectFile = std::make_unique<kvProjectFile>();
    // NeedsImport answers through its cancel argument: a direct call.
    connect(m_ProjectFile.get(), &kvProjectFile::NeedsImport, this, &COrvoEnvironment::onNeedsImport,
            Qt::DirectConnection);
    connect(m_ProjectFile.get(), &kvProjectFile::ProjectSizeChanged, this, &COrvoEnvironment::onProjectSizeChanged);
    connect(m_ProjectFile.get(), &kvProjectFile::ProjectLost, this, &COrvoEnvironment::onProjectLost,
            Qt::DirectConnection);
    connect(m_ProjectFile.get(), &kvProjectFile::Notice, this, &COrvoEnvironment::onNotice, Qt::DirectConnection);
}

COrvoEnvironment::~COrvoEnvironment()
{
    // Released by hand to fix the order, whatever the order of the member declarations: the
    // project file first, then the editor window, then the four-zone objects.
    m_ProjectFile.reset();
    m_CurrentBase.reset();
    m_Keypads.reset();
    m_SenseSetup.reset();
    m_SystemData.reset();
}

void COrvoEnvironment::SetMainWindow(QWidget *mainWindow) { m_MainWindow = mainWindow; }

bool COrvoEnvironment::IsFileOpen() const { return m_ProjectFile->IsFileOpen(); }

// ---- The door to the editor

namespace {
// Turns a missing editor into an ObjectNotSet error, which the trapped callers end with their
// fallback value, such as screen 0 from ActiveLunetUserScreen.
IBaseUnit &require(IBaseUnit *base)
{
    if (!base)
        orvo::raise(orvo::err::ObjectNotSet);
    return *base;
}
} // namespace

bool COrvoEnvironment::isCurrentKeyCmdDisabled(const model::OrvoCommandData &command, bool display)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.isCurrentKeyCmdDisabled", false, [&] {
        IBaseUnit &base = require(m_CurrentBase.get());
        // True means the command is refused. The limit comes first and is reported whatever
        // display says; display only governs the texts further down.
        if (base.CurrentCommandCount() >= kMaxCommands) {
            MsgBox(MaxCommandsText(), MsgButtons::OkOnly, MsgIcon::Information);
            return true;
        }
        if (base.IsCmdAcceptable(command.CommandType))
            return false;
        const std::int32_t screen = base.CurrentUserScreen();
        const std::int32_t config = base.ConfigType();
        // Stays empty for refusals that have no explanation, and those are silent. On
        // ScreenPowerOn an amplifier command gets the power management text, while another
        // unacceptable type is refused without a box; the same goes for ScreenKeypad when the
        // configuration is 2.
        QString text;
        if (screen == ScreenSourcePower || screen == ScreenPowerOn) {
            if (command.CommandType == model::CLunetAmpCmds::kAmplifierType)
                text = QStringLiteral("Lunet Amplifiers commands cannot be used in Power Management Setup.");
        } else if ((screen == ScreenKeypad && config != 2) || screen == ScreenPirroKeypad) {
            text = QStringLiteral("Commands cannot be assigned to this button.");
        } else if (screen == ScreenRs232Input) {
            text = QStringLiteral("RS232 Input has been disable. See RS232 settings.");
        }
        if (display && !text.isEmpty())
            MsgBox(text, MsgButtons::OkOnly, MsgIcon::Information);
        return true;
    });
}

std::int32_t COrvoEnvironment::ActiveLunetUserScreen()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.ActiveLunetUserScreen", 0,
                         [&] { return require(m_CurrentBase.get()).CurrentUserScreen(); });
}

void COrvoEnvironment::PlaceDBPalCmd(model::OrvoCommandData &command)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.PlaceDBPalCmd", [&] {
        if (!isCurrentKeyCmdDisabled(command, true))
            require(m_CurrentBase.get()).PlaceCommand(command);
    });
}

void COrvoEnvironment::HandleGTLMenu(std::int16_t item)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.HandleGTLMenu",
                  [&] { require(m_CurrentBase.get()).HandleGTLMenu(item); });
}

void COrvoEnvironment::HandlePirroMenu(std::int16_t item)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.HandlePirroMenu", [&] {
        // The basic windows have no Pirro key commands.
        if (m_UserMode == kAdvanced)
            require(m_CurrentBase.get()).HandlePirroMenu(item);
    });
}

void COrvoEnvironment::f_ActiveSource(std::int32_t source)
{
    // Stored before the signal, so a slot that asks the environment already finds the new source.
    // The signal goes out even when the source is the same as before.
    m_CurrentSource = source;
    emit SourceChanged(source);
}

void COrvoEnvironment::f_ActiveZone(std::int32_t zone)
{
    m_CurrentZone = zone;
    emit ZoneChanged(zone);
}

// ---- Opening and creating

bool COrvoEnvironment::openProjectFile(const QString &path)
{
    m_OpenFailureReason.clear();
    return orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_OpenProject", false, [&] {
        try {
            m_ProjectFile->OpenProject(path);
        } catch (const ProjectFileError &e) {
            // The trap around this turns the error into a plain false, so the reason is saved
            // first for the caller's message box.
            m_OpenFailureReason = e.reason();
            throw;
        }
        // Changed only after a successful open and not cleared on closing, which lets
        // onProjectLost still name the file after the close.
        m_ProjectPath = path;
        return true;
    });
}

void COrvoEnvironment::OpenProject(const QString &path)
{
    orvo::trappedWith(
        [&] {
            hideAndClose();
            FLunetSplash::ShowForm(m_MainWindow, kSplashOpening);
            if (!openProjectFile(path)) {
                MsgBox(FileAccessErrorText(m_OpenFailureReason), MsgButtons::OkOnly, MsgIcon::Critical);
                closeSteps();
            } else {
                completeOpening();
            }
            FLunetSplash::Unload();
        },
        [&](const TrappedError &e) {
            logError("OpenProject", e);
            FLunetSplash::Unload();
        });
}

void COrvoEnvironment::CreateLunetProject(const QString &path)
{
    createProject(path, BaseModelFourZone, "CreateLunetProject");
}

void COrvoEnvironment::CreateTesselProject(const QString &path)
{
    createProject(path, BaseModelEightZone, "CreateTesselProject");
}

void COrvoEnvironment::createProject(const QString &path, std::int32_t model, const char *name)
{
    orvo::trappedWith(
        [&] {
            hideAndClose();
            FLunetSplash::ShowForm(m_MainWindow, kSplashCreating);
            // Set only after hideAndClose, because closeSteps clears the flag. decideUserMode
            // reads it to give the new file the program's own user level instead of asking.
            m_CreatingNewProject = true;
            m_OpenFailureReason.clear();
            const bool written = orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_WriteDefaultProject",
                                               false, [&] {
                                                   // An old file at the path must go before the new one
                                                   // is written. If it cannot be deleted, the raised
                                                   // error makes written false, and the writer is not
                                                   // called.
                                                   if (QFile::exists(path) && !MFileUtilities::KillFile(path))
                                                       orvo::raise(orvo::err::PermissionDenied);
                                                   const auto &write = seams().writeDefault;
                                                   return write ? write(model, path)
                                                                : createEmptyProject(*m_ProjectFile, model, path);
                                               });
            // The writer answers only yes or no, so the reason is worked out from the path. It
            // survives to the message because the next condition skips openProjectFile, which
            // would clear it.
            if (!written)
                m_OpenFailureReason = kvProjectFile::ReasonText(kvProjectFile::CreateFailureReason(path));
            if (!written || !openProjectFile(path))
                reportCreateFailure();
            else
                completeOpening();
            m_CreatingNewProject = false;
            FLunetSplash::Unload();
        },
        [&](const TrappedError &e) {
            // Nothing half-open is left behind, whatever the model.
            m_CreatingNewProject = false;
            closeOpenProject();
            MsgBox(FileAccessErrorText(kvProjectFile::ReasonText(kvProjectFile::CreateFailureReason(path))),
                   MsgButtons::OkOnly, MsgIcon::Critical);
            logError(name, e);
            FLunetSplash::Unload();
        });
}

void COrvoEnvironment::reportCreateFailure()
{
    MsgBox(FileAccessErrorText(m_OpenFailureReason), MsgButtons::OkOnly, MsgIcon::Critical);
    emit ProjectFileClose();
}

void COrvoEnvironment::completeOpening()
{
    if (!IsFileOpen()) {
        // The conversion of an older file was declined.
        emit ProjectFileClose();
        return;
    }
    if (m_ProjectFile->BaseUnitModel() == BaseModelFourZone)
        createFourZoneObjects();
    finishOpening();
}

void COrvoEnvironment::createFourZoneObjects()
{
    m_UserMode = m_ProjectFile->UserSettings();
    const FourZoneFactory &make = seams().fourZone;
    // Settings come first, because the expanded flag read from them is needed to set up the
    // keypads. Each part has its own trap, so an error in one does not by itself end the opening.
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_CreateLunetObjects", [&] {
        if (make.systemSettings) {
            m_SystemData = make.systemSettings();
            if (m_SystemData)
                m_ExpandedSystem = m_SystemData->ExpandedSystem();
        }
    });
    const bool modelMade = orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_CreateLunetObjects", false, [&] {
        if (!make.editorModel)
            return false;
        auto keypads = make.editorModel();
        if (!keypads)
            return false;
        // Worked on through the local pointer and moved to m_Keypads only when fully set up, so an
        // error here leaves no half-built object in the member.
        keypads->InitializeObjects(*m_ProjectFile, m_ExpandedSystem);
        keypads->SetActiveZone(1);
        m_Keypads = std::move(keypads);
        return true;
    });
    // The sense setup is made only when the keypads were; without them the method ends here and
    // the opening still goes on.
    if (!modelMade)
        return;
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_CreateLunetObjects", [&] {
        if (!make.senseSetup)
            return;
        auto sense = make.senseSetup();
        if (sense) {
            sense->Init(m_ProjectFile->BaseUnitModel());
            m_SenseSetup = std::move(sense);
        }
    });
}

void COrvoEnvironment::finishOpening()
{
    // The mode must be settled before the window is chosen, since it picks between the basic and
    // advanced editors. False covers both a No from the user and a trapped error, and the project
    // is closed again.
    if (!decideUserMode()) {
        ProjectCloseNotify();
        return;
    }
    if (!showEditorWindow(m_UserMode)) {
        ProjectCloseNotify();
        MsgBox(FileAccessErrorText(), MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    const std::int32_t model = m_ProjectFile->BaseUnitModel();
    emit ProjectFileOpen(model);
    if (seams().ampCmds) {
        if (model::CLunetAmpCmds *amp = seams().ampCmds())
            amp->SetNumberOfSources(model == BaseModelFourZone ? 4 : 8);
    }
    emit UserSettingsChangedEvent(m_UserMode);
    m_ProjectFile->SetCalculateProjectSize(true);
}

bool COrvoEnvironment::decideUserMode()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_SetUserSettings", false, [&] {
        const std::int32_t program = ProgramSettings::Instance().UserLevel;
        const std::int32_t file = m_ProjectFile->UserSettings();
        if (m_CreatingNewProject) {
            m_UserMode = program;
            m_ProjectFile->SetUserSettings(program);
            return true;
        }
        // A program in basic mode opens a basic file without a question. An advanced file needs a
        // Yes, which raises m_UserMode to advanced while this method leaves the program's
        // UserLevel alone; a No makes finishOpening close the project.
        if (program != kAdvanced) {
            if (file != kAdvanced) {
                m_UserMode = program;
                return true;
            }
            if (MsgBox(kAdvancedProjectQuestion, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
                return false;
            m_UserMode = kAdvanced;
            m_ProjectFile->SetUserSettings(kAdvanced);
            return true;
        }
        // An advanced program asks how to treat a basic file. Only the answer kBasic keeps it
        // basic; whatever else comes back, the file is marked advanced, which UserSettingsChanged
        // does not let the user undo.
        if (file == kBasic) {
            const auto &ask = seams().askUserMode;
            const std::int32_t answer = ask ? ask(m_MainWindow) : frmUserModeQuery::GetUserMode(m_MainWindow);
            if (answer == kBasic) {
                m_UserMode = kBasic;
            } else {
                m_UserMode = kAdvanced;
                m_ProjectFile->SetUserSettings(kAdvanced);
            }
            return true;
        }
        m_UserMode = kAdvanced;
        return true;
    });
}

bool COrvoEnvironment::showEditorWindow(std::int32_t userMode)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_ShowBaseUnit", false, [&] {
        const bool fourZone = m_ProjectFile->BaseUnitModel() == BaseModelFourZone;
        const bool basic = userMode != kAdvanced;
        EditorWindow kind = fourZone ? (basic ? EditorWindow::LunetBasic : EditorWindow::LunetAdvanced)
                                     : (basic ? EditorWindow::SarvelBasic : EditorWindow::SarvelAdvanced);
        // The advanced four-zone editor starts from a fixed selection: zone 1, source 1, screen 0,
        // key 1 and tier flag 0. This matters on a switch from basic to advanced, where m_Keypads
        // is the same object the basic window was opened with.
        if (kind == EditorWindow::LunetAdvanced && m_Keypads) {
            m_Keypads->SetActiveZone(1);
            m_Keypads->SetActiveSource(1);
            m_Keypads->SetActiveScreen(0);
            m_Keypads->SetActiveGTLKey(1);
            m_Keypads->SetTierFlag(0);
        }
        // The old window is let go before the factory runs, so if no new one can be made
        // m_CurrentBase is empty and the callers close the project.
        dropBaseUnit();
        const auto own = seams().editorsOfKind.find(kind);
        const EditorFactory &make = own != seams().editorsOfKind.end() ? own->second : seams().editors;
        std::shared_ptr<IBaseUnit> window = make ? make(kind) : nullptr;
        if (!window)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No editor window for the project."));
        // Stored before ShowBase, which receives the environment, so calls back into it while the
        // window is being shown find the editor.
        m_CurrentBase = window;
        if (basic) {
            emit AmpGeneratorMenuVisible(false);
            window->ShowBase(*this);
        } else {
            window->ShowBase(*this);
            emit AmpGeneratorMenuVisible(true);
        }
        return true;
    });
}

// ---- User mode

bool COrvoEnvironment::UserSettingsChanged(std::int32_t requested)
{
    // Shared with the error handler below. Until the old editor is hidden, an error leaves the
    // project open with its window; after that no window is left to work in and the project has to
    // be closed.
    bool editorHidden = false;
    return orvo::trappedWith(
        [&] {
            // True tells the caller that the requested mode is in force, false that it is not.
            // Without an open project the mode is just remembered, and decideUserMode sets it
            // afresh at the next opening.
            if (requested == m_UserMode)
                return true;
            if (!IsFileOpen()) {
                m_UserMode = requested;
                return true;
            }
            if (m_UserMode == kBasic && requested == kAdvanced) {
                if (MsgBox(kConvertQuestion, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
                    return false;
                frmWait::ShowForm(m_MainWindow);
                // While this is set, ProjectCloseNotify returns at once and closeSteps stops after
                // dropping the window, so the unload of the old editor cannot close the database
                // during the switch.
                m_UserModeConversion = true;
                m_ProjectFile->SetUserSettings(kAdvanced);
                if (m_CurrentBase)
                    m_CurrentBase->HideBase();
                editorHidden = true;
                modGeneral::WaitSeconds(0.3f, true);
                const bool shown = showEditorWindow(kAdvanced);
                if (!shown)
                    MsgBox(FileAccessErrorText(), MsgButtons::OkOnly, MsgIcon::Critical);
                frmWait::HideForm();
                // Must be cleared before closeOpenProject below, or closeSteps would stop halfway
                // and leave the file open.
                m_UserModeConversion = false;
                if (!shown) {
                    // No editor is left for the open project: close it all
                    // the way, so the main window shows no project.
                    closeOpenProject();
                    return false;
                }
                m_UserMode = kAdvanced;
                emit UserSettingsChangedEvent(kAdvanced);
                return true;
            }
            if (m_UserMode == kAdvanced && requested == kBasic)
                MsgBox(kNoWayBack, MsgButtons::OkOnly, MsgIcon::Information);
            return false;
        },
        [&](const TrappedError &e) {
            logError("UserSettingsChanged", e);
            if (frmWait::Instance())
                frmWait::HideForm();
            m_UserModeConversion = false;
            if (editorHidden)
                closeOpenProject();
            return false;
        });
}

// ---- Closing

namespace {
// Keeps a window the environment let go of until control is back in the
// event loop: the window may be closing the project from inside its own
// call, and the close pumps messages on its way.
class RetiredWindow : public QObject {
public:
    RetiredWindow(std::shared_ptr<IBaseUnit> window, QObject *owner) : QObject(owner), m_Window(std::move(window)) {}

private:
    std::shared_ptr<IBaseUnit> m_Window;
};
} // namespace

// m_CurrentBase is empty as soon as this returns, while the window object lives on.
// SarvelEditorWindow::closeEvent depends on that: it calls ProjectCloseNotify, which ends up here,
// and then still runs Form_Unload on itself.
void COrvoEnvironment::dropBaseUnit()
{
    if (!m_CurrentBase)
        return;
    (new RetiredWindow(std::move(m_CurrentBase), this))->deleteLater();
    m_CurrentBase.reset();
}

// The common end of closing. The editor goes first, and during a user mode switch that is all that
// happens, since the file stays open for the next window.
void COrvoEnvironment::closeSteps()
{
    dropBaseUnit();
    m_CreatingNewProject = false;
    if (m_UserModeConversion)
        return;
    FLunetSplash::ShowForm(m_MainWindow, kSplashClosing);
    // Has to come before CloseDB, because the check needs an open file to read its model from.
    if (IsFileOpen() && m_ProjectFile->BaseUnitModel() == BaseModelFourZone && seams().unloadIconBuilder)
        seams().unloadIconBuilder();
    m_ProjectFile->CloseDB();
    m_SenseSetup.reset();
    m_Keypads.reset();
    m_SystemData.reset();
    FLunetSplash::Unload();
    // Sent last, when the editor, the database and the four-zone objects are gone, so listeners
    // find a closed project.
    emit ProjectFileClose();
}

void COrvoEnvironment::closeOpenProject()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.ProjectCloseNotify", [&] {
        // Stopped first, so neither is still switched on when closeSteps closes the database.
        MProjectFile::EnableTimer(false);
        m_ProjectFile->SetCalculateProjectSize(false);
        closeSteps();
    });
}

void COrvoEnvironment::ProjectCloseNotify()
{
    // The close under way unloads the editor window with the main window's
    // other windows; that unload is the program's own, and the editor's
    // notice of it must not run the whole close (and its wait) again inside.
    if (m_UserModeConversion || m_Closing)
        return;
    // closeOpenProject traps its errors and returns, so the flag is cleared again and a later
    // close is not blocked.
    m_Closing = true;
    closeOpenProject();
    m_Closing = false;
}

void COrvoEnvironment::CloseCurrentProject()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.CloseCurrentProject", [&] { hideAndClose(); });
}

void COrvoEnvironment::hideAndClose()
{
    if (!IsFileOpen())
        return;
    // HideBase unloads a Sarvel window with mode 1, which sends no ProjectCloseNotify, so
    // closeSteps has to be called here. Errors are not trapped in this method but go up to the
    // caller's trap.
    if (m_CurrentBase)
        m_CurrentBase->HideBase();
    closeSteps();
}

// ---- The project file's notifications

void COrvoEnvironment::onNeedsImport(const QString &backupFileName, bool &cancel)
{
    // A declined conversion sets cancel, the file stays closed, and completeOpening then ends the
    // opening with ProjectFileClose. On Yes, cancel is left as it came.
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_ProjectFile_NeedsImport", [&] {
        if (MsgBox(backupQuestion(backupFileName), MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes)
            cancel = true;
        FLunetSplash::Unload();
        FLunetSplash::ShowForm(m_MainWindow, kSplashOpening);
        orvo::store::SetScreenPointer(Qt::WaitCursor);
    });
}

void COrvoEnvironment::onProjectLost()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_ProjectFile_ProjectLost", [&] {
        // The database is gone already: what shows the project lets go of
        // it, then the user hears why.
        if (m_CurrentBase)
            m_CurrentBase->HideBase();
        // Called directly and not through ProjectCloseNotify, whose flags could turn the close
        // away.
        closeOpenProject();
        MsgBox(ProjectLostText(m_ProjectPath), MsgButtons::OkOnly, MsgIcon::Exclamation);
    });
}

void COrvoEnvironment::onNotice(const QString &text)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.COrvoEnvironment.m_ProjectFile_Notice",
                  [&] { MsgBox(text, MsgButtons::OkOnly, MsgIcon::Exclamation); });
}

void COrvoEnvironment::onProjectSizeChanged(std::int32_t size)
{
    m_MemoryUsed = size;
    emit MemoryUseChanged(size);
}

} // namespace orvo::shell
