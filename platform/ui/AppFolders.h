#pragma once
// Where the program keeps its data and its temporary files.
#include <QString>

namespace orvo::platform {

// The data root, without a trailing "/" (except for "/" itself), created
// when missing:
//  1. $ORVO_HOME when set (tests always set it);
//  2. the executable's folder when it holds the "Icons" folder;
//  3. the installed share folder beside it ("<prefix>/share/tovrin-orvo" for
//     "<prefix>/bin") when that holds the "Icons" folder;
//  4. the per-user data folder ".../Tolvane Corporation/Tovrin Pelvan Orvo450"
//     under the user's data location (~/.local/share).
// Read afresh on every call, so a change of ORVO_HOME takes effect at once.
QString applicationFolder();

// Where files the program writes for the user alone go (never the program's
// own folder): $ORVO_HOME when set, else the per-user data folder of step 4
// above. Created when missing.
QString userDataFolder();

// The installed share folder of a program in exeFolder:
// exeFolder + "/../share/tovrin-orvo", cleaned. It holds the program's own
// icons and help, never the user's data.
QString installedShareFolder(const QString &exeFolder);
// True when path is the installed share folder of the running program.
bool isInstalledShareFolder(const QString &path);

// A temporary folder that only this user can enter (mode 0700), under the
// system's temporary folder ($TMPDIR or /tmp): "orvo-<uid>". When that name is
// taken by someone else, a symbolic link or anything not a private folder of
// ours, a fresh unique folder "orvo-<uid>-XXXXXX" is made instead. A shared
// fixed name would let another user plant or read our files. Empty when no
// private folder can be made.
QString privateTempFolder();

// True when path is a real folder (not a link) owned by this user with no
// access for group or others.
bool isPrivateFolder(const QString &path);

// A folder of this user's login session: $XDG_RUNTIME_DIR when it is an
// absolute private folder, else privateTempFolder(). What lives there (the
// program's single-instance socket) is never met from another session.
QString sessionFolder();

} // namespace orvo::platform
