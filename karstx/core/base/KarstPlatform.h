#pragma once
// The engine's system calls in UTF-16 form: files, folders, libraries, time
// and address checks, with the C-runtime error numbers the engine maps.
#include <cstdint>
#include <ctime>

namespace karstx {

constexpr int kMaxPath = 260;

// Always 1 here: every call takes UTF-16 texts (converted to UTF-8 paths).
void DetectPlatform();
int PlatformFlag();

void *LoadLibraryWide(const char16_t *name);
void *GetProcedure(void *module, const char16_t *name);
int FreeLibraryWide(void *module); // non-zero on success

char16_t *GetFullPath(char16_t *out, const char16_t *path, int capacity);
char16_t *GetCurrentDir(char16_t *buffer, int capacity);
// -1 for a missing file, or when mode bit 2 (write) is asked of a read-only file.
int CheckFileAccess(const char16_t *path, int mode);
int RenameFile(const char16_t *oldPath, const char16_t *newPath);
int RemoveFile(const char16_t *path);
// A file this process made and holds open as a regular file: no check that
// it is not a folder first (unlink refuses one anyway).
int RemoveHeldFile(const char16_t *path);

// C-runtime open flags and share flags.
constexpr int kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2;
constexpr int kOpenRandom = 0x10, kOpenSequential = 0x20;
constexpr int kOpenCreate = 0x100, kOpenTruncate = 0x200, kOpenExclusive = 0x400;
constexpr int kShareDenyBoth = 16, kShareDenyWrite = 32, kShareDenyRead = 48, kShareDenyNone = 64;

// A file descriptor, or -1 with the error number in *error (left alone for
// bad flags). The share flag holds between opens of this and other processes.
int OpenFileHandle(const char16_t *path, int openFlags, int shareFlag, int *error);
int CloseFileHandle(int fd);
// The handle of a file whose name is removed: its last close frees the
// file's blocks, which a thread does.
void CloseRemovedFileHandle(int fd);
// What was written to the file reaches the disk before anything that relies
// on it (0, or -1 with errno).
int SyncFileHandle(int fd);
// The folder of a file just made keeps its name across a power cut (best
// effort: some file systems cannot sync a folder).
void SyncFolderOf(const char16_t *path);
// True while an open handle of this or another process holds the file, and
// for anything but a regular file (never to be replaced as left over).
bool FileHeldOpen(const char16_t *path);
// True for a regular file itself (a link is not followed).
bool IsRegularFile(const char16_t *path);

struct KarstStat {
    std::uint32_t dev = 0;
    std::uint32_t ino = 0;
    std::uint16_t mode = 0;
    std::int16_t nlink = 0;
    std::int16_t uid = 0;
    std::int16_t gid = 0;
    std::uint32_t rdev = 0;
    std::uint32_t size = 0;
    std::int64_t atime = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
};
int StatFile(const char16_t *path, KarstStat *out);
int FileStat(int fd, KarstStat *out);

constexpr std::uint32_t kFileAttrReadOnly = 0x01;
constexpr std::uint32_t kFileAttrDirectory = 0x10;

struct FindData; // the last match, owned by the find handle
struct FindRecord {
    std::uint32_t attrib = 0; // 0: a plain file
    std::uint32_t size = 0;
    char16_t name[kMaxPath] = {};
    const FindData *data = nullptr;
};
// Pattern: a folder and a file name that may hold '*' and '?' (compared
// without case). Returns a find handle, or -1.
std::intptr_t FindFirst(const char16_t *pattern, FindRecord *out);
int FindNext(std::intptr_t handle, FindRecord *out);
int FindClose(std::intptr_t handle);

void SleepMs(std::uint32_t milliseconds);
std::int64_t CurrentTime(std::int64_t *out);
// Seconds, minutes, hours, day of month, month 0 to 11, years since 1900,
// weekday, day of year, daylight flag; all 0 when the conversion fails.
struct TimeParts {
    int sec = 0, min = 0, hour = 0, mday = 0, mon = 0, year = 0, wday = 0, yday = 0, isdst = 0;
};
void LocalTimeParts(std::int64_t time, TimeParts *out);
// "Sat Jan 05 09:04:03 2002\n"; out holds at least 26 characters.
void FormatCtimeWide(const TimeParts &parts, char16_t *out);
// Seconds since 1 January 1970 of a calendar time, no time-zone shift; -1
// for years outside 1970 to 2038. The value is taken modulo 2^32.
std::int64_t MakeTimeT(int year, int month, int day, int hour, int minute, int second);

// The C-runtime error number for the thread's last system error.
int MapWin32Error();

// Any out may be null; drive up to 3, folder up to 260, base name and
// extension up to 256 characters each (terminators included).
void SplitPath(const char16_t *path, char16_t *drive, char16_t *folder, char16_t *baseName, char16_t *extension);

// 1 when count bytes at the address are mapped readable and writable.
int IsValidPtr(const void *address, std::size_t count);

} // namespace karstx
