#pragma once
// The small services of modGeneral that windows all over the program share:
// writable project files, the project Open and New dialogs, links, the serial
// port of the main window, hexadecimal texts, file names, tree items, a timed
// wait and a few guards.
#include "app/foundation/IMainWindowServices.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace modGeneral {

// File name (without folder) and full path of the file last chosen in
// OpenFile or NewFile; both keep their values when a dialog is cancelled or
// refused.
extern QString SelectedFileTitle;
extern QString SelectedFilePath;

// How the helpers reach the main window; the shell installs it. Without one,
// the dialogs have no owner and the port routines fail.
void SetMainWindowServicesProvider(std::function<IMainWindowServices *()> provider);
// The installed main window, nullptr when there is none.
IMainWindowServices *MainWindowServices() noexcept;

// ---- Files and attributes

// The file attributes the program looks at, in Windows' bit values: read-only
// is a file without the owner's write permission; folders are folders; any
// other kind of file that is not a regular file is a system file.
namespace attr {
inline constexpr std::int32_t ReadOnly = 1;
inline constexpr std::int32_t System = 4;
inline constexpr std::int32_t Directory = 16;
inline constexpr std::int32_t Archive = 32; // every regular file
} // namespace attr
// Raises 53 when there is no such file or folder.
std::int32_t GetAttr(const QString &path);

// Makes sure up to three files can be written, asking before a read-only
// attribute is cleared. Empty optional paths are left out.
bool FilesReady(const QString &path, const QString &path2 = {}, const QString &path3 = {}) noexcept;
// Clears the given attribute bits of a regular file when all of them are
// set; true whenever the file was found.
bool ClearFileAttr(const QString &path, std::int16_t bits) noexcept;
// Opens the existing file for writing with no sharing (an advisory lock
// that no other open may hold) and closes it at once.
bool CanOpenForWrite(const QString &path) noexcept;
bool PathExists(const QString &path) noexcept;
// Trimmed, lower case, from the last "." on (".pjd"); empty without a ".".
QString GetExtension(const QString &name) noexcept;
// Trimmed, lower case, the text before the last "."; empty without a ".".
QString RemoveExtension(const QString &name) noexcept;

// ---- Project file dialogs

// filter: description and pattern pairs, each part followed by a NUL
// ("Projects (*.pjd)\0*.pjd\0"); "|" separators work as well.
bool OpenFile(const QString &defaultExt, const QString &filter, const QString &title,
              const QString &initialFolder) noexcept;
// Deletes an existing file of the chosen path before it answers true; a file
// that cannot be deleted (read-only, in use) gives false.
bool NewFile(const QString &defaultExt, const QString &filter, const QString &title, const QString &initialFolder,
             const QString &proposedName) noexcept;

// The dialogs' initialisation message, on which the hook centres them.
inline constexpr std::uint32_t kInitDialogMessage = 0x110;
// Centres the dialog on the main window within the work area; 1 after the
// initialisation message, 0 for any other.
std::int32_t FileDialogHook(QWidget *dialog, std::uint32_t message, std::intptr_t wParam = 0,
                            std::intptr_t lParam = 0) noexcept;
// The top-left corner for a dialog frame (pixels) centred on the main window
// (twips) and kept inside the work area (pixels).
QPoint CentredDialogPosition(const QRect &framePixels, const QRect &mainTwips, const QRect &workArea);

// ---- Shell

// Opens a web address (http, https, ftp, mailto) or an existing document
// with its application. Programs are never started: an executable file is
// refused as "Access denied". On failure shows the error box and answers
// false.
bool OpenLink(const QString &target) noexcept;
// Opens the help page of a topic from the help folder: "<topic>.html", the
// contents page "Tovrin.html" for an empty topic, with the desktop's program
// for HTML pages, or in the program's own help window where there is none.
// A page that is not there is told in a message naming the file, and
// answers false.
bool ShowHelpTopic(const QString &helpFolder, const QString &topic = QString()) noexcept;
inline constexpr const char *kHelpContentsPage = "Tovrin.html";
// The caption of the error box for a shell result code.
QString ShellErrorText(std::int32_t code);
// What hands a checked address to the desktop (QDesktopServices by
// default); tests install their own. An empty function restores it.
void SetLinkOpener(std::function<bool(const QUrl &)> opener);

// ---- Serial port of the main window

// Sets the port number and opens it: "Free", or the control's error text.
QString OpenPort(std::uint8_t port) noexcept;
bool ClosePort() noexcept;
bool SetPort(std::uint8_t port) noexcept;

// ---- Text and numbers

// Hexadecimal digits up to the first other character, as a 32-bit signed
// value ("FFFFFFFF" is -1); no digit gives 0. More than eight significant
// digits raise overflow (6) to the caller's trap.
std::int32_t HexToLong(const QString &text);
// "4142" gives "AB"; an odd length or a pair outside 0 to 255 gives "".
QString HexToChars(const QString &text) noexcept;
QString TrimUpper(const QString &text) noexcept;
QString StripNulls(const QString &text) noexcept;
constexpr bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) noexcept
{
    return low <= value && value <= high;
}

// ---- Windows and controls

// True when the widget is a live widget of the application. Only the address
// is compared, so a deleted one is safe to ask about.
bool IsFrmLoaded(const QWidget *window) noexcept;
void SafeSetFocus(QWidget *control) noexcept;
// Waits on the seconds-since-midnight clock, past midnight too; with yield
// the window messages are processed on every pass.
void WaitSeconds(float seconds, bool yield) noexcept;
// The clock of WaitSeconds (seconds since midnight); tests install their own,
// an empty function restores the system clock.
void SetTimerClock(std::function<double()> clock);

// ---- Tree view

enum class TreeRelation : std::int32_t { Root = 0, Next = 1, Previous = 2, Parent = 3, Child = 4 };
// The item of the tree reached by the node's sibling positions from the
// root; nullptr when the tree is empty or the path leads nowhere.
QTreeWidgetItem *GetTreeItemHandle(QTreeWidget *tree, QTreeWidgetItem *node) noexcept;
// 1 for the first node of its level, 2 for the second, ...; 0 for none.
std::int16_t SiblingPosition(QTreeWidgetItem *node) noexcept;
QTreeWidgetItem *TreeNextItem(QTreeWidget *tree, QTreeWidgetItem *item, TreeRelation relation) noexcept;
QTreeWidgetItem *TreeRootItem(QTreeWidget *tree) noexcept;
QTreeWidgetItem *TreeChildItem(QTreeWidget *tree, QTreeWidgetItem *item) noexcept;
QTreeWidgetItem *TreeNextSibling(QTreeWidget *tree, QTreeWidgetItem *item) noexcept;

} // namespace modGeneral
