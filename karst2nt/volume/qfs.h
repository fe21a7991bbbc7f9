#pragma once
// The container file system's calls, modelled on the POSIX calls they are
// named after. Paths are zero-terminated UTF-16 texts; failures return -1
// (or an errno where noted) and leave the errno in the volume's last error.
#include <cstdint>

// The driver's procedures are found by name, so they stay visible even in a
// build that hides symbols by default.
#define QFS_EXPORT __attribute__((visibility("default")))

extern "C" {

struct QfsVolume;                 // a mounted container (opaque)
struct QfsFile {                  // a container file handle
    int32_t descriptor;           // 0 to 255
    QfsVolume *volume;
};
struct QfsFind;                   // a directory search (opaque)

// Status record: 36 bytes on the wire, filled by qfs_statW.
struct QfsStat {
    uint32_t volumeId;
    uint32_t inode;
    uint16_t mode;
    uint16_t links;
    uint16_t owner;
    uint16_t group;
    uint32_t zero;
    uint32_t size;
    uint32_t atime;
    uint32_t mtime;
    uint32_t ctime;
};
static_assert(sizeof(QfsStat) == 36);

// Find record: the caller leaves room for a 61-character name and its end.
struct QfsFindData {
    uint32_t mode;
    uint32_t ctime;
    uint32_t atime;
    uint32_t mtime;
    uint32_t size;
    char16_t name[62];
};

// A failed open returns this pointer value.
#define QFS_BAD_FILE (reinterpret_cast<QfsFile *>(~uintptr_t(0)))
#define QFS_BAD_FIND (reinterpret_cast<QfsFind *>(~uintptr_t(0)))

// Volumes: 0 or an errno unless stated.
QFS_EXPORT int32_t qfs_mkfsW(const char16_t *path, const char16_t *password, int32_t blockSizeCode,
                  int32_t clusterCode, int32_t maxBlocks, int32_t files, int32_t flags);
QFS_EXPORT int32_t qfs_mountW(const char16_t *path, const char16_t *password, int32_t offset,
                   int32_t mode, int32_t buffers, QfsVolume **out);
QFS_EXPORT int32_t qfs_umount(QfsVolume *volume);
QFS_EXPORT int32_t qfs_sync(QfsVolume *volume);
QFS_EXPORT int32_t qfs_destroyW(const char16_t *path);
QFS_EXPORT int32_t qfs_geterrno(QfsVolume *volume);
// After this thread's mount failed with QFS_E_DAMAGED: what it found, as a
// zero-terminated text of at most size - 1 characters; answers its length.
QFS_EXPORT int32_t qfs_damage(char16_t *text, int32_t size);
// After this thread's last mount: what it found beside the container and
// did not use (a file at the log's name that is not its log), as a
// zero-terminated text of at most size - 1 characters; answers its length
// (0 when there was nothing to tell).
QFS_EXPORT int32_t qfs_notice(char16_t *text, int32_t size);
// Batches of changes that reach the container whole: QFS_BATCH_BEGIN holds
// every change in the cache; qfs_sync or QFS_BATCH_END (which also stops
// holding) writes what is held through a side log, durably; QFS_BATCH_HELD
// answers the KB held. QFS_BATCH_DEFER keeps changed file contents in the
// cache for the rest of a long call (a pack) and QFS_BATCH_WRITE writes them
// out in block order before it returns (metadata goes out as it changes).
// QFS_BATCH_FLUSH does what qfs_sync does without waiting for the disk.
// QFS_BATCH_BEGIN_SYNCED does what qfs_sync does, but the disk sync runs
// while the batch holds its changes, which go out only once it is over;
// QFS_BATCH_SETTLE waits for it and answers whether it failed.
// QFS_BATCH_GROUP, on a logged mount, makes the changes of every call up
// to its QFS_BATCH_WRITE one group of the log (whole or absent after a
// power cut; flushes inside send none of it, and a sync's writes in place
// wait for its end) and answers 1; elsewhere it does nothing and answers
// 0, and no QFS_BATCH_WRITE follows. Groups and deferrals nest: the last
// QFS_BATCH_WRITE sends the group.
// 0 (or the KB, or 1) or -1.
QFS_EXPORT int32_t qfs_batch(QfsVolume *volume, int32_t op);
// Gathers of one call's writes on a write-through volume: from
// QFS_GATHER_BEGIN (which nests) to the matching QFS_GATHER_END the changed
// data blocks wait in the cache; the outermost end writes them all, in the
// order they were changed, neighbouring blocks in one call. 0, or -1 with
// the volume's error set when a write failed (what failed keeps waiting).
QFS_EXPORT int32_t qfs_gather(QfsVolume *volume, int32_t op);

// Files: -1 on failure.
QFS_EXPORT QfsFile *qfs_openW(QfsVolume *volume, const char16_t *path, int32_t flags, int32_t mode);
QFS_EXPORT QfsFile *qfs_creatW(QfsVolume *volume, const char16_t *path, int32_t mode);
QFS_EXPORT int32_t qfs_close(QfsFile *file);
QFS_EXPORT int32_t qfs_read(QfsFile *file, void *buffer, uint32_t count);
QFS_EXPORT int32_t qfs_write(QfsFile *file, const void *buffer, uint32_t count);
QFS_EXPORT int32_t qfs_lseek(QfsFile *file, int32_t offset, int32_t whence);
QFS_EXPORT int32_t qfs_tell(QfsFile *file);
QFS_EXPORT int32_t qfs_filelength(QfsFile *file);
QFS_EXPORT int32_t qfs_statW(QfsVolume *volume, const char16_t *path, QfsStat *status);
QFS_EXPORT int32_t qfs_accessW(QfsVolume *volume, const char16_t *path, int32_t bits);
QFS_EXPORT QfsFind *qfs_findfirstW(QfsVolume *volume, const char16_t *pattern, QfsFindData *data);
QFS_EXPORT int32_t qfs_findnextW(QfsFind *find, QfsFindData *data);
QFS_EXPORT int32_t qfs_findclose(QfsFind *find);
QFS_EXPORT int32_t qfs_removeW(QfsVolume *volume, const char16_t *path);
QFS_EXPORT int32_t qfs_renameW(QfsVolume *volume, const char16_t *oldPath, const char16_t *newPath);

// Internal to the driver (not exported): sets a file's length.
__attribute__((visibility("hidden"))) int32_t qfs_chsize(QfsFile *file, uint32_t size);
// Internal: qfs_lseek to offset from the start, then qfs_read or qfs_write
// there, under one lock. Bytes moved, -1 when the seek fails, -2 when the
// transfer fails.
__attribute__((visibility("hidden"))) int32_t qfs_readAt(QfsFile *file, int32_t offset, void *buffer,
                                                         uint32_t count);
__attribute__((visibility("hidden"))) int32_t qfs_writeAt(QfsFile *file, int32_t offset, const void *buffer,
                                                          uint32_t count);
// Internal: qfs_readAt of a part of a range that must lie inside the file:
// 0 and nothing read when the file ends before end.
__attribute__((visibility("hidden"))) int32_t qfs_readWithin(QfsFile *file, int32_t offset, void *buffer,
                                                             uint32_t count, uint32_t end);

// Internal: files a driver layer keeps open between calls on a volume held
// by one process. qfs_park writes the file's inode as its last close would
// (times, size) and keeps the file, with the owner's open object, until
// qfs_unpark hands it back for the same kind, record and path. A parked
// file is closed for good (closeParked(object)) when another handle opens
// its inode, on any remove or rename, on qfs_sync and qfs_umount, and when
// more than a few dozen are parked. 0, or an errno and nothing parked.
// closeParked answers 0 or an errno: a failed close is reported by the next
// flush point (qfs_sync, qfs_umount) or by the open that caused it.
using QfsParkedClose = int32_t (*)(void *object);
__attribute__((visibility("hidden"))) int32_t qfs_park(QfsFile *file, int32_t kind, const void *record,
                                                       const char16_t *path, void *object,
                                                       QfsParkedClose closeParked);
// The object parked for that kind, record and path (taken off the list), or null.
__attribute__((visibility("hidden"))) void *qfs_unpark(QfsVolume *volume, int32_t kind, const void *record,
                                                       const char16_t *path);
// Internal: the file's data may reach the host file in any order within a
// gather (an index, whose readers never trust it beyond the rows). 0 or an errno.
__attribute__((visibility("hidden"))) int32_t qfs_unordered(QfsFile *file);
// Closes every parked file of the volume; the number closed.
__attribute__((visibility("hidden"))) int32_t qfs_closeparked(QfsVolume *volume);
// Internal: the opener of this file keeps its own cache of what it reads
// (an index's pages), so the volume drops the file's cached blocks once the
// file is closed for good. 0, or an errno.
__attribute__((visibility("hidden"))) int32_t qfs_selfcached(QfsFile *file);

} // extern "C"

// Open flags.
constexpr int32_t QFS_O_RDONLY = 0, QFS_O_WRONLY = 1, QFS_O_RDWR = 2;
constexpr int32_t QFS_O_CREAT = 0x40, QFS_O_EXCL = 0x80, QFS_O_TRUNC = 0x200, QFS_O_APPEND = 0x400;

constexpr int32_t QFS_BATCH_END = 0, QFS_BATCH_BEGIN = 1, QFS_BATCH_HELD = 2, QFS_BATCH_DEFER = 3,
                  QFS_BATCH_WRITE = 4, QFS_BATCH_FLUSH = 5, QFS_BATCH_BEGIN_SYNCED = 6,
                  QFS_BATCH_SETTLE = 7, QFS_BATCH_GROUP = 8;
constexpr int32_t QFS_GATHER_END = 0, QFS_GATHER_BEGIN = 1;

// Seek origins.
constexpr int32_t QFS_SEEK_SET = 0, QFS_SEEK_CUR = 1, QFS_SEEK_END = 2;

// Mount mode bits (the low two bits are the cache mode) and make flags.
constexpr int32_t QFS_CACHE_WRITE_THROUGH = 0, QFS_CACHE_SINGLE = 1, QFS_CACHE_LAZY = 2;
constexpr int32_t QFS_MOUNT_READONLY = 0x10, QFS_MOUNT_MEMORY = 0x100;
// A write-through mount whose changes go through a write-ahead log beside
// the container: each call's changes reach the disk whole or not at all,
// and every change is durable within a second or so of its call.
constexpr int32_t QFS_MOUNT_LOGGED = 0x200;
// The buffer count is the least the cache holds: it grows with the
// container within the process's cache budget and gives it back at the
// unmount.
constexpr int32_t QFS_MOUNT_BUDGETED = 0x4000;
constexpr int32_t QFS_MKFS_SCRAMBLE = 0x1, QFS_MKFS_PASSWORD = 0x2, QFS_MKFS_STAGGER = 0x4;

// The volume's own errno numbers (these, not the host's).
enum QfsErrno : int32_t {
    QFS_EPERM = 1, QFS_ENOENT = 2, QFS_EIO = 5, QFS_EBADF = 9, QFS_ENOMEM = 12, QFS_EACCES = 13,
    QFS_EBUSY = 16, QFS_EEXIST = 17, QFS_ENOTDIR = 20, QFS_EISDIR = 21, QFS_EINVAL = 22,
    QFS_ENFILE = 23, QFS_EMFILE = 24, QFS_EFBIG = 27, QFS_ENOSPC = 28, QFS_EROFS = 30,
    QFS_EMLINK = 31, QFS_ERANGE = 34, QFS_ENAMETOOLONG = 36, QFS_ENOTEMPTY = 39,
    QFS_E_NOFS = 40, QFS_E_NOSIZE = 44, QFS_E_CREATE = 50, QFS_E_OPEN = 51, QFS_E_CLOSE = 52,
    QFS_E_READ = 53, QFS_E_SEEK = 55, QFS_E_DELETE = 56, QFS_E_PASSWORD = 57, QFS_E_LOCK = 58,
    QFS_E_DAMAGED = 59,   // the mount found a structure it cannot mend
};
