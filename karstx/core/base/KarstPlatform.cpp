/*
 * Gives the engine Windows-style calls for files, folders, clock times, libraries and address
 * checks on top of POSIX, with UTF-16 paths turned into UTF-8 at each system call. OpenFileHandle
 * pairs a data descriptor with a companion that carries its share marks, and the two meet again in
 * gLockFds, so such a descriptor has to be closed through CloseFileHandle or
 * CloseRemovedFileHandle. FileHeldOpen looks at the same marks from outside. A folder search runs
 * from FindFirst through FindNext to FindClose on one heap object passed around as an integer.
 */
#include "karstx/core/base/KarstPlatform.h"
#include "records/KarstClosingThreads.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/com/BStr.h"
#include "records/KarstWriteHook.h"

namespace karstx {

namespace {

// Stays 0 until DetectPlatform runs. FindFirst copies the value into each search it starts.
int gPlatform = 0;

// A null text becomes an empty string, so callers that must tell the two apart test the pointer
// first.
std::string narrow(const char16_t *s)
{
    return s ? orvo::com::utf16ToUtf8(s) : std::string();
}

// Copies with truncation to capacity - 1 characters and a terminator.
void copyOut(char16_t *out, std::size_t capacity, std::u16string_view s)
{
    if (!out || capacity == 0)
        return;
    // One place is kept for the terminator: with capacity 3, "C:" fits whole and out[2] takes the
    // zero.
    std::size_t n = std::min(s.size(), capacity - 1);
    std::copy_n(s.data(), n, out);
    out[n] = 0;
}

} // namespace

void DetectPlatform() { gPlatform = 1; }
int PlatformFlag() { return gPlatform; }

void *LoadLibraryWide(const char16_t *name)
{
    if (!name || !*name)
        return nullptr;
    // RTLD_NOW resolves the library's functions at load time, so one that is lacking fails here
    // with null and not at its first call. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    return ::dlopen(narrow(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *GetProcedure(void *module, const char16_t *name)
{
    if (!module || !name)
        return nullptr;
    std::string n = narrow(name);
    // The limit counts UTF-8 bytes; a longer name is looked up by its first 64.
    if (n.size() > 64)
        n.resize(64);
    return ::dlsym(module, n.c_str());
}

// Turns dlclose's 0 for success into 1; a null module gives 0 without a call.
int FreeLibraryWide(void *module) { return module && ::dlclose(module) == 0 ? 1 : 0; }

char16_t *GetFullPath(char16_t *out, const char16_t *path, int capacity)
{
    if (!out || !path || capacity <= 0)
        return nullptr;
    std::error_code ec;
    // The path is settled as text: a relative one gets the current folder in front, and
    // "/a/b/../c" becomes "/a/c". The target need not exist and links are not resolved.
    auto full = std::filesystem::absolute(narrow(path), ec).lexically_normal();
    if (ec)
        return nullptr;
    std::u16string w = orvo::com::utf8ToUtf16(full.string());
    // A result that does not fit is refused instead of cut, because a shortened path could name
    // another file. Ten characters need a capacity of 11.
    if (w.size() + 1 > static_cast<std::size_t>(capacity))
        return nullptr;
    copyOut(out, static_cast<std::size_t>(capacity), w);
    return out;
}

char16_t *GetCurrentDir(char16_t *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return nullptr;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec)
        return nullptr;
    std::u16string w = orvo::com::utf8ToUtf16(cwd.string());
    // Same rule as in GetFullPath: the whole path and its terminator fit, or the caller gets null
    // and an untouched buffer.
    if (w.size() + 1 > static_cast<std::size_t>(capacity))
        return nullptr;
    copyOut(buffer, static_cast<std::size_t>(capacity), w);
    return buffer;
}

// Only bit 2 of the mode asks for more than existence; any other mode succeeds as soon as stat
// does.
int CheckFileAccess(const char16_t *path, int mode)
{
    if (!path)
        return -1;
    std::string p = narrow(path);
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0)
        return -1;
    // The read-only attribute is a file without write permission bits (the
    // same answer for every user, as an attribute would be).
    if ((mode & 2) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return -1;
    return 0;
}

int RenameFile(const char16_t *oldPath, const char16_t *newPath)
{
    if (!oldPath || !newPath)
        return -1;
    std::string to = narrow(newPath);
    // lstat looks at the name itself, so even a link that leads nowhere counts as an existing
    // target.
    struct stat st{};
    // MoveFile never replaces an existing file.
    if (::lstat(to.c_str(), &st) == 0) {
        // No system call failed here, so errno is set by hand for callers that read the reason
        // from it.
        errno = EEXIST;
        return -1;
    }
    // The hook runs after the target check, so a rename refused above is not reported to it.
    writehook::beforeRename(narrow(oldPath).c_str(), to.c_str());
    return ::rename(narrow(oldPath).c_str(), to.c_str()) == 0 ? 0 : -1;
}

namespace {

// Both removal functions end here, which keeps the two hooks ahead of the unlink. They run even if
// the unlink then fails.
int unlinkFile(const std::string &p)
{
    writehook::beforeFileWrite();
    writehook::beforeRemove(p.c_str());
    return ::unlink(p.c_str()) == 0 ? 0 : -1;
}

} // namespace

int RemoveFile(const char16_t *path)
{
    if (!path)
        return -1;
    std::string p = narrow(path);
    struct stat st{};
    // stat follows links, so a link to a folder is refused like the folder. A link to a file
    // passes, and the unlink then removes the link and not its target.
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    return unlinkFile(p);
}

// Goes straight to the unlink, without RemoveFile's look at what the path is.
int RemoveHeldFile(const char16_t *path) { return path ? unlinkFile(narrow(path)) : -1; }

namespace {

// Share modes between opens: each open marks what it does and what it
// refuses on four bytes far beyond any data, with shared open-file-
// description locks held by a companion read descriptor; a fifth byte
// serialises the check-and-mark of concurrent opens.
constexpr off_t kShareLockBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
// Offsets added to kShareLockBase. The first two say what an open does, the next two what it
// refuses to others, and a conflict is a "has" mark meeting the matching "deny" mark.
enum ShareByte { kHasRead = 0, kHasWrite = 1, kDenyRead = 2, kDenyWrite = 3, kGate = 4 };

// These locks belong to the open file description and not to the process. Two opens within one
// process therefore see each other, and closing some other descriptor of the file does not drop
// them. The zeroed struct matters, as the kernel wants l_pid to be 0 for these commands.
bool lockByte(int fd, int byte, short type, bool wait)
{
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareLockBase + byte;
    fl.l_len = 1;
    return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

// Asks whether an exclusive lock could be placed, which a shared lock of another open already
// prevents; nothing is locked by asking. Marks held through fd's own description do not show, so
// the caller tests before it marks or uses a fresh descriptor. A failed query counts as not held.
bool someoneHolds(int fd, int byte)
{
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareLockBase + byte;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

// Guards gLockFds, which opens fill and closes empty, possibly on different threads.
std::mutex gLockFdMutex;
std::map<int, int> gLockFds; // data descriptor -> companion lock descriptor

} // namespace

// Returns a descriptor or -1. The steps go from open, through the type check and the share check,
// to truncation, so a refused open leaves existing data alone. Bad access bits or an unknown share
// flag return before *error is written; later failures fill it when the pointer is given.
int OpenFileHandle(const char16_t *path, int openFlags, int shareFlag, int *error)
{
    int access = openFlags & 3;
    if (access == 3)
        return -1;
    bool reads = access != kOpenWrite;
    bool writes = access != kOpenRead;
    bool denyRead, denyWrite;
    switch (shareFlag) {
    case kShareDenyBoth: denyRead = denyWrite = true; break;
    case kShareDenyWrite: denyRead = false; denyWrite = true; break;
    case kShareDenyRead: denyRead = true; denyWrite = false; break;
    case kShareDenyNone: denyRead = denyWrite = false; break;
    default: return -1;
    }
    auto fail = [&](int err) {
        if (error)
            *error = err;
        return -1;
    };
    if (!path || !*path)
        return fail(ENOENT);

    int flags = O_CLOEXEC | (access == kOpenRead ? O_RDONLY : access == kOpenWrite ? O_WRONLY : O_RDWR);
    bool create = openFlags & kOpenCreate, trunc = openFlags & kOpenTruncate, excl = openFlags & kOpenExclusive;
    // Exclusive counts only together with create, and then truncation is dropped because the file
    // is new and empty.
    if (create && excl)
        flags |= O_CREAT | O_EXCL;
    else if (create && trunc)
        flags |= O_CREAT | O_TRUNC;
    else if (create)
        flags |= O_CREAT;
    else if (trunc)
        flags |= O_TRUNC; // an existing file only
    std::string p = narrow(path);
    struct stat before{};
    // Remembered for the conflict path below: only a file that was not there before this open is
    // removed again.
    bool existed = ::stat(p.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode))
        return fail(EACCES);
    // Truncation waits until the share check has passed. Only regular
    // files are opened: the open does not wait for a FIFO's other end, and
    // a device or FIFO is refused before anything reads it.
    int fd = ::open(p.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK, 0666);
    if (fd < 0)
        return fail(MapWin32Error());
    // Looks at what the descriptor really refers to, as the path may lead elsewhere since the stat
    // above.
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return fail(EINVAL);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A shared lock needs a descriptor open for reading, which a write-only data descriptor is
    // not, hence the second open. If it fails, the file is still opened, but without marks and
    // without an entry in gLockFds.
    int lockFd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (lockFd >= 0) {
        lockByte(lockFd, kGate, F_WRLCK, true);
        // Checks both directions: what this open does against others' refusals, and what it
        // refuses against what others do. Say an open reads and denies writing, so it holds bytes
        // 0 and 3. A second open of the same kind tests bytes 2 and 1, finds them free and passes,
        // while a writer meets byte 3 and gets EACCES.
        bool conflict = (reads && someoneHolds(lockFd, kDenyRead)) || (writes && someoneHolds(lockFd, kDenyWrite)) ||
                        (denyRead && someoneHolds(lockFd, kHasRead)) ||
                        (denyWrite && someoneHolds(lockFd, kHasWrite));
        if (!conflict) {
            // Marks are shared locks, so many opens can hold the same byte. They last until the
            // companion is closed, and the kernel drops them when a process dies.
            if (reads)
                lockByte(lockFd, kHasRead, F_RDLCK, false);
            if (writes)
                lockByte(lockFd, kHasWrite, F_RDLCK, false);
            if (denyRead)
                lockByte(lockFd, kDenyRead, F_RDLCK, false);
            if (denyWrite)
                lockByte(lockFd, kDenyWrite, F_RDLCK, false);
        }
        lockByte(lockFd, kGate, F_UNLCK, false);
        if (conflict) {
            ::close(lockFd);
            ::close(fd);
            if (!existed)
                ::unlink(p.c_str());
            return fail(EACCES);
        }
    }
    if ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
        // The reason is taken before the closes below, which may change errno.
        int err = MapWin32Error();
        if (lockFd >= 0)
            ::close(lockFd);
        ::close(fd);
        return fail(err);
    }
    // Advice to the kernel only, so the results are ignored. Sequential wins if both flags are
    // set.
    if (openFlags & kOpenSequential)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (openFlags & kOpenRandom)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (lockFd >= 0) {
        // The entry has to exist before the caller gets fd, since closing finds the companion
        // through it.
        std::lock_guard g(gLockFdMutex);
        gLockFds[fd] = lockFd;
    }
    return fd;
}

bool IsRegularFile(const char16_t *path)
{
    struct stat st{};
    // lstat does not follow links, so a link to a regular file answers false.
    return path && *path && ::lstat(narrow(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileHeldOpen(const char16_t *path)
{
    if (!path || !*path)
        return false;
    // Only a regular file can be left over by a process that died: a
    // device, FIFO or link in its place is never taken as stale and
    // replaced, nor followed.
    std::string p = narrow(path);
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    // A file that vanished since the lstat is not held. One that cannot be opened for another
    // reason counts as held, the cautious answer for a caller about to replace it.
    if (fd < 0)
        return errno != ENOENT;
    struct stat opened{};
    // A different inode means the name was given to another file between the two calls, and that
    // too is answered as held.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino) {
        ::close(fd);
        return true;
    }
    bool held = false;
    // The descriptor is new and carries no marks, so opens made by this very process are seen as
    // well.
    for (int byte : {kHasRead, kHasWrite, kDenyRead, kDenyWrite})
        held = held || someoneHolds(fd, byte);
    ::close(fd);
    return held;
}

int SyncFileHandle(int fd)
{
    // fdatasync writes the data and what is needed to read it back, such as a changed size, but
    // may leave the times for later. The hook below runs only after a success.
    if (::fdatasync(fd) != 0)
        return -1;
    writehook::afterFileSync(fd);
    return 0;
}

void SyncFolderOf(const char16_t *path)
{
    if (!path || !*path)
        return;
    std::string p = narrow(path);
    std::size_t cut = p.find_last_of('/');
    // A created, renamed or removed name lives in its folder, so the folder is what gets synced:
    // "a/b.dat" gives "a", "b.dat" gives "." and "/b.dat" gives "/".
    std::string folder = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : p.substr(0, cut);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    writehook::afterFolderSync(folder.c_str());
    ::close(fd);
}

int CloseFileHandle(int fd)
{
    {
        // The entry goes before fd is closed. Once closed, the number can be handed to another
        // thread's open at once, and a later erase would take away that open's entry.
        std::lock_guard g(gLockFdMutex);
        if (auto it = gLockFds.find(fd); it != gLockFds.end()) {
            ::close(it->second);
            gLockFds.erase(it);
        }
    }
    return ::close(fd) == 0 ? 0 : -1;
}

void CloseRemovedFileHandle(int fd)
{
    // The second slot stays -1 when the file has no companion. As in CloseFileHandle, the map
    // entry is erased before the descriptors are given up.
    int fds[2] = {fd, -1};
    {
        std::lock_guard g(gLockFdMutex);
        if (auto it = gLockFds.find(fd); it != gLockFds.end()) {
            fds[1] = it->second;
            gLockFds.erase(it);
        }
    }
    libraryClosingThreads().close(fds, 2);
}

namespace {

void fillStat(const struct stat &st, KarstStat *out)
{
    *out = KarstStat{};
    bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // FileStat lets only regular files through to here. 0x8000 is the regular-file bit, 0x124 is
    // octal 0444 and 0x1B6 is octal 0666, so the mode is 0x8124 for a read-only file and 0x81B6
    // for a writable one.
    out->mode = static_cast<std::uint16_t>(0x8000 | (readOnly ? 0x124 : 0x1B6));
    out->nlink = 1;
    out->size = static_cast<std::uint32_t>(st.st_size);
    // Splits the time into local parts and puts them together again without a zone, which gives
    // local wall-clock seconds. In a zone two hours ahead of UTC, 10:00 UTC comes out as the
    // number for 12:00.
    auto toLocal = [](std::time_t t) -> std::int64_t {
        struct tm parts{};
        if (!::localtime_r(&t, &parts))
            return -1;
        return MakeTimeT(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                         parts.tm_sec);
    };
    // Set first, because the other two times fall back on it when their own stamp is 0.
    out->mtime = toLocal(st.st_mtime);
    out->atime = st.st_atime ? toLocal(st.st_atime) : out->mtime;
    out->ctime = st.st_ctime ? toLocal(st.st_ctime) : out->mtime;
}

} // namespace

int FileStat(int fd, KarstStat *out)
{
    if (!out)
        return -1;
    *out = KarstStat{};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    fillStat(st, out);
    // A modification time outside MakeTimeT's years makes the call fail, although the record has
    // been filled by then.
    return out->mtime == -1 ? -1 : 0;
}

int StatFile(const char16_t *path, KarstStat *out)
{
    if (!path || !out)
        return -1;
    // Without O_NONBLOCK a FIFO would hold the open until a writer came; this way FileStat gets to
    // refuse it. The file must be readable by the caller.
    int fd = ::open(narrow(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    int rc = FileStat(fd, out);
    ::close(fd);
    return rc;
}

// The latest match with its UTF-8 name and full 64-bit size. FindRecord::data points at the copy
// inside the search, so the next match overwrites it and FindClose ends its life.
struct FindData {
    std::string name;
    std::uint32_t attrib = 0;
    std::uint64_t size = 0;
};

namespace {

constexpr std::uint32_t kFindSignature = 0xDEADBEEF;

// One running search: the open folder stream holds the position, and the pattern is applied to
// each name as it is read.
struct FindHandle {
    std::uint32_t signature = kFindSignature;
    DIR *dir = nullptr;
    int platform = 0;
    std::string folder;
    std::u16string pattern;
    FindData data;
};

// Folds a to z only ('b', 98, becomes 'B', 66); other letters have to match exactly.
char16_t foldCase(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool wildcardMatch(std::u16string_view pat, std::u16string_view name)
{
    // star is the place of the last '*' and mark the name position from which it is being tried.
    // On a mismatch the star takes one more character and matching resumes behind it. With "*ab"
    // and "aab", 'b' fails on the second 'a', so p returns to 1 and n to 1, and "ab" then matches.
    // Only the last star is retried, so no recursion is needed.
    std::size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pat.size() && (pat[p] == u'?' || foldCase(pat[p]) == foldCase(name[n]))) {
            ++p;
            ++n;
        } else if (p < pat.size() && pat[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Left-over stars match nothing. With "*.*" and "README" the star takes the whole name, p
    // stays at 1 and ".*" remains, which the last test accepts; "data.*" matches "data" the same
    // way.
    while (p < pat.size() && pat[p] == u'*')
        ++p;
    // "*.*" also matches names without a dot, as on Windows.
    return p == pat.size() || pat.substr(p) == u".*";
}

// Carries on where the previous call stopped reading, so matches come in the folder's own order,
// not sorted. "." and ".." are matched like other names.
bool nextMatch(FindHandle *h, FindRecord *out)
{
    while (dirent *e = ::readdir(h->dir)) {
        std::u16string name = orvo::com::utf8ToUtf16(e->d_name);
        if (!wildcardMatch(h->pattern, name))
            continue;
        struct stat st{};
        std::string full = h->folder.empty() ? std::string(e->d_name) : h->folder + "/" + e->d_name;
        // stat follows links; a link that leads nowhere, or an entry deleted meanwhile, is passed
        // over and the search goes on.
        if (::stat(full.c_str(), &st) != 0)
            continue;
        h->data.name = e->d_name;
        h->data.size = static_cast<std::uint64_t>(st.st_size);
        h->data.attrib = 0;
        if (S_ISDIR(st.st_mode))
            h->data.attrib |= kFileAttrDirectory;
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            h->data.attrib |= kFileAttrReadOnly;
        if (out) {
            *out = FindRecord{};
            out->attrib = h->data.attrib;
            out->size = static_cast<std::uint32_t>(h->data.size);
            copyOut(out->name, kMaxPath, name);
            out->data = &h->data;
        }
        return true;
    }
    return false;
}

FindHandle *findHandle(std::intptr_t handle)
{
    // Both values are turned away before the cast: -1 is what a failed FindFirst returns, and 0
    // would be a null pointer.
    if (handle == -1 || handle == 0)
        return nullptr;
    auto *h = reinterpret_cast<FindHandle *>(handle);
    return h->signature == kFindSignature ? h : nullptr;
}

} // namespace

std::intptr_t FindFirst(const char16_t *pattern, FindRecord *out)
{
    if (out)
        *out = FindRecord{};
    if (!pattern || !*pattern)
        return -1;
    std::u16string pat(pattern);
    std::size_t slash = pat.find_last_of(u"/\\");
    auto *h = new FindHandle;
    h->platform = gPlatform;
    if (slash == std::u16string::npos) {
        h->pattern = pat;
    } else {
        // For a slash at position 0 one character is kept, so "/x*" searches "/" and not the
        // current folder.
        h->folder = orvo::com::utf16ToUtf8(pat.substr(0, slash == 0 ? 1 : slash));
        h->pattern = pat.substr(slash + 1);
    }
    h->dir = ::opendir(h->folder.empty() ? "." : h->folder.c_str());
    // The first match is found before a handle is given out, so a valid handle means out is
    // already filled. With no match everything is freed here and there is nothing for FindClose to
    // do.
    if (!h->dir || !nextMatch(h, out)) {
        if (h->dir)
            ::closedir(h->dir);
        delete h;
        if (out)
            *out = FindRecord{};
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(h);
}

int FindNext(std::intptr_t handle, FindRecord *out)
{
    FindHandle *h = findHandle(handle);
    if (!h)
        return -1;
    return nextMatch(h, out) ? 0 : -1;
}

int FindClose(std::intptr_t handle)
{
    // Accepts the result of a failed FindFirst, so callers may close without testing it.
    if (handle == -1)
        return 0;
    FindHandle *h = findHandle(handle);
    if (!h)
        return -1;
    int rc = ::closedir(h->dir) == 0 ? 0 : -1;
    h->signature = 0;
    delete h;
    return rc;
}

void SleepMs(std::uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Plain UTC seconds, while FileStat gives local wall-clock seconds; the two can differ by the zone
// offset.
std::int64_t CurrentTime(std::int64_t *out)
{
    std::int64_t t = static_cast<std::int64_t>(std::time(nullptr));
    if (out)
        *out = t;
    return t;
}

// The parts count as in struct tm: months from 0, years from 1900. If the conversion fails, out
// stays all zero.
void LocalTimeParts(std::int64_t time, TimeParts *out)
{
    if (!out)
        return;
    *out = TimeParts{};
    std::time_t t = static_cast<std::time_t>(time);
    struct tm p{};
    if (!::localtime_r(&t, &p))
        return;
    *out = {p.tm_sec, p.tm_min, p.tm_hour, p.tm_mday, p.tm_mon, p.tm_year, p.tm_wday, p.tm_yday, p.tm_isdst};
}

// Writes 25 characters and a terminator, so out needs room for 26.
void FormatCtimeWide(const TimeParts &t, char16_t *out)
{
    if (!out)
        return;
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // An index outside the table becomes 0, which prints Sun or Jan and keeps the table read in
    // bounds.
    auto clampIndex = [](int v, int n) { return v < 0 || v >= n ? 0 : v; };
    int wd = clampIndex(t.wday, 7), mo = clampIndex(t.mon, 12);
    // Brings a value into 0 to 99, negative ones included (-5 gives 95), so each field keeps two
    // digits and the length stays fixed.
    auto two = [](int v) { return ((v % 100) + 100) % 100; };
    char buf[40];
    // The year is printed in two halves: 124 gives 124 / 100 + 19 = 20 and 124 % 100 = 24,
    // together "2024".
    std::snprintf(buf, sizeof buf, "%.3s %.3s %02d %02d:%02d:%02d %02d%02d\n", days + 3 * wd, months + 3 * mo,
                  two(t.mday), two(t.hour), two(t.min), two(t.sec), two(t.year / 100 + 19), two(t.year));
    std::size_t i = 0;
    for (; buf[i]; ++i)
        out[i] = static_cast<char16_t>(buf[i]);
    out[i] = 0;
}

// Applies no time zone. Day, hour, minute and second are not range-checked and simply carry over:
// hour 24 is midnight of the next day.
std::int64_t MakeTimeT(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1970 || year > 2038)
        return -1;
    // Days before each month, less one, so that 1 January becomes day 0 (-1 + 1).
    static const int before[12] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333};
    if (month < 1 || month > 12)
        return -1; // outside the month table
    std::int64_t y = year - 1900;
    std::int64_t dayNumber = before[month - 1] + day;
    // Dividing by 4 is enough for leap years between 1970 and 2038, because 2000 is one.
    if (y % 4 == 0 && month > 2)
        ++dayNumber;
    // (y - 1) / 4 counts the leap days of earlier years since 1900. For 1 January 1970, 365 * 70 +
    // 17 + 0 = 25567 days, or 2208988800 seconds, which the next line brings to 0.
    std::int64_t days = 365 * y + (y - 1) / 4 + dayNumber;
    std::int64_t seconds = ((days * 24 + hour) * 60 + minute) * 60 + second - 2208988800LL;
    // Unsigned 32 bits hold times up to the end of 2038, where a signed value would turn negative
    // in January of that year.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(seconds));
}

// Reads errno, so it has to be called before anything else can change it. Many causes fold into a
// few codes (EROFS and EISDIR both give EACCES), and one not listed gives EINVAL.
int MapWin32Error()
{
    switch (errno) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: case ENXIO: case ENODEV:
        return ENOENT;
    case EMFILE: case ENFILE:
        return EMFILE;
    case EACCES: case EPERM: case EROFS: case ETXTBSY: case EBUSY: case EISDIR: case ESPIPE:
        return EACCES;
    case EBADF:
        return EBADF;
    case ENOMEM:
        return ENOMEM;
    case E2BIG:
        return E2BIG;
    case ENOEXEC:
        return ENOEXEC;
    case EXDEV:
        return EXDEV;
    case EEXIST:
        return EEXIST;
    case EAGAIN:
        return EAGAIN;
    case EPIPE:
        return EPIPE;
    case ENOSPC: case EDQUOT:
        return ENOSPC;
    case ECHILD:
        return ECHILD;
    case ENOTEMPTY:
        return ENOTEMPTY;
    default:
        return EINVAL;
    }
}

// The parts keep their marks, so joined they give the path again if none was cut: "C:/a/b.tar.gz"
// gives "C:", "/a/", "b.tar" and ".gz". A null output is skipped.
void SplitPath(const char16_t *path, char16_t *drive, char16_t *folder, char16_t *baseName, char16_t *extension)
{
    std::u16string_view p = path ? std::u16string_view(path) : std::u16string_view();
    std::u16string_view d;
    if (p.size() >= 2 && p[1] == u':') {
        d = p.substr(0, 2);
        p.remove_prefix(2);
    }
    std::size_t sep = p.find_last_of(u"\\/");
    std::u16string_view dir = sep == std::u16string_view::npos ? std::u16string_view() : p.substr(0, sep + 1);
    std::u16string_view rest = sep == std::u16string_view::npos ? p : p.substr(sep + 1);
    // Searched only behind the last separator, so a dot in a folder name does not start an
    // extension.
    std::size_t dot = rest.find_last_of(u'.');
    std::u16string_view base = dot == std::u16string_view::npos ? rest : rest.substr(0, dot);
    std::u16string_view ext = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot);
    // The capacities are fixed here: the caller's buffers must hold 3, kMaxPath, 256 and 256
    // characters, and longer parts are cut.
    copyOut(drive, 3, d);
    copyOut(folder, kMaxPath, dir);
    copyOut(baseName, 256, base);
    copyOut(extension, 256, ext);
}

int IsValidPtr(const void *address, std::size_t count)
{
    if (!address)
        return 0;
    if (count == 0)
        return 1;
    auto lo = reinterpret_cast<std::uintptr_t>(address);
    // One past the last byte; a sum that wraps round the address space is refused.
    std::uintptr_t hi = lo + count;
    if (hi < lo)
        return 0;
    // Walk the mappings in address order; the range must be covered by
    // consecutive readable and writable ones.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // The first address not yet shown to be usable. For 0x1800 to 0x2800 over the writable
    // mappings 0x1000-0x2000 and 0x2000-0x3000 it moves to 0x2000 and then 0x3000, which passes hi
    // and gives 1.
    std::uintptr_t covered = lo;
    while (std::getline(maps, line)) {
        unsigned long long a = 0, b = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &a, &b, perms) != 3)
            continue;
        if (b <= covered)
            continue;
        // The mappings come in ascending order, so one that starts beyond covered leaves a gap
        // that no later line can fill.
        if (a > covered)
            return 0;
        if (perms[0] != 'r' || perms[1] != 'w')
            return 0;
        covered = static_cast<std::uintptr_t>(b);
        if (covered >= hi)
            return 1;
    }
    // Reached when the list ends before the range is covered, and also when it could not be
    // opened.
    return 0;
}

} // namespace karstx
