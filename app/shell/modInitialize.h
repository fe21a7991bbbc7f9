#pragma once
// The program's start-up: one instance per user, the application and data
// folders, the settings, the command-line project and the main window.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QLocalServer;

namespace modInitialize {

// The start-up sequence. False when the program is to end at once (another
// instance took the command line, or the icons folder is missing); true
// when the main window is shown and the message loop is to run.
bool Main(const QStringList &arguments);

// The command line as one text: the arguments after the program's name.
QString RawCommandLine(const QStringList &arguments);
// Quotes off, the path normalised; stored as ShellValues::CommandLine.
QString PrepareCommandLine(const QString &raw);
// A prepared command line: opened when it holds ".pjd", message 34 when it
// is longer than 4 characters otherwise, ignored when shorter.
void HandleCommandLine(const QString &commandLine);

// The path with each existing component as the file system lists it
// (found without regard to case when the exact name is missing); a
// relative existing path becomes absolute. A path that does not exist, or
// a network path ("//host"), comes back unchanged.
QString m_NormalizePath(const QString &path);

// The data folders start-up makes when missing, in order.
const QStringList &DataFolders();
// True when the icons folder under appPath exists, after the data folders
// were made under the data root; false after the user was told it is missing.
bool m_CheckDataFolders(const QString &appPath);

// The Pirro code palette's selections for the run.
inline std::int16_t PirroModelPosition = 0;
inline std::int16_t PirroGroupFirstPosition = 0;
inline std::int16_t PirroGroupSecondPosition = 0;
void m_SetStartupValues();

// ---- One instance per login session

// The local server's socket: "TovrinOrvo" in the session's own folder
// ($XDG_RUNTIME_DIR, else the private temporary folder), with
// $ORVO_INSTANCE added when set (tests run side by side). Copies running in
// other sessions, or for other users, never meet.
QString InstanceName();
// Hands the command line to a running instance; true when one took it, and
// then one line on standard error says so (HandOverNotice).
bool m_ActivatePrevInstance(const QString &rawCommandLine, int timeoutMs = 1000);
// The line a start that handed over prints: what was handed, and whether the
// running copy took it.
QString HandOverNotice(const QString &rawCommandLine, bool refused);
// Starts listening for later instances; each one's command line is handed
// to onCommandLine after the main window was brought to the front.
QLocalServer *ListenForInstances(QObject *parent, std::function<void(const QString &raw)> onCommandLine);
// Closes the server start-up opened, if any.
void StopListening();

// Whether a folder takes new files; tests put in their own answer (an
// empty function restores the probe).
bool FolderWritable(const QString &path);
void SetFolderWritableProbe(std::function<bool(const QString &)> probe);

// ---- The splash window, from the layer that draws it

void SetSplashHooks(std::function<void()> show, std::function<void()> hide);

} // namespace modInitialize
