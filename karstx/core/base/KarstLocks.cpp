#include "karstx/core/base/KarstLocks.h"
#include "karst2nt/volume/qfs.h"

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace karstx {

namespace {

LockHooks &hooks()
{
    static LockHooks h;
    return h;
}

thread_local std::uint32_t lastAttempts = 0;

// Host descriptors that carry the process-level lock of each locked table.
std::mutex &fileLockMutex()
{
    static std::mutex m;
    return m;
}
std::map<const TableHandle *, int> &fileLocks()
{
    static std::map<const TableHandle *, int> m;
    return m;
}
// How many the map holds: a table in a container never takes one, and its
// unlock need not take the mutex to find none.
std::atomic<std::size_t> fileLocksHeld{0};

std::string toUtf8(const std::u16string &text)
{
    std::string s;
    for (char16_t c16 : text) {
        std::uint32_t c = c16;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Each table owns one byte far beyond any real data of its file, chosen by
// its upper-cased name, so tables of one container lock independently.
off_t lockOffsetOf(const TableHandle *table)
{
    std::uint32_t h = 2166136261u;
    for (const char16_t *p = table->name; *p; ++p) {
        char16_t c = *p >= u'a' && *p <= u'z' ? static_cast<char16_t>(*p - 32) : *p;
        h = (h ^ c) * 16777619u;
    }
    return (static_cast<off_t>(1) << 40) + static_cast<off_t>(h);
}

// 0 when the lock is held (or there is no host file to lock), 1168 while
// another open holds a conflicting lock, else an engine code.
std::int32_t acquireFileLock(const TableHandle *table, char16_t access, char16_t share)
{
    std::u16string path = TableLockFilePath(table);
    if (path.empty())
        return DBSUCCESS;
    std::string p = toUtf8(path);
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return DBSUCCESS; // no host file: the driver's own open reports the fault
    // Readers that let others read share; every other pair excludes the rest.
    bool shared = access == u'R' && share == u'R';
    struct flock fl{};
    fl.l_type = shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = lockOffsetOf(table);
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
            return DBERR_CRT_EACCES;
        if (err == EBADF)
            return DBERR_ACCESS_DENIED; // a write lock on a file we may only read
        return DBERR_CRT_IO;
    }
    std::lock_guard g(fileLockMutex());
    auto &locks = fileLocks();
    auto it = locks.find(table);
    if (it != locks.end())
        ::close(it->second);
    locks[table] = fd;
    fileLocksHeld.store(locks.size(), std::memory_order_relaxed);
    return DBSUCCESS;
}

void releaseFileLock(const TableHandle *table)
{
    // This thread's own lock of the table was counted before it got here.
    if (fileLocksHeld.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard g(fileLockMutex());
    auto &locks = fileLocks();
    auto it = locks.find(table);
    if (it == locks.end())
        return;
    ::close(it->second); // closing the description drops its lock
    locks.erase(it);
    fileLocksHeld.store(locks.size(), std::memory_order_relaxed);
}

bool transactionActive(const DatabaseHandle *db)
{
    return db && db->transaction && hooks().transactionActive && hooks().transactionActive(db->transaction);
}

std::int32_t defaultCloseSideFiles(TableHandle *table)
{
    DatabaseHandle *db = table->database;
    if (table->vardata.file)
        if (auto close = DriverProc<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
            return close(&table->vardata);
    return DBSUCCESS;
}

std::int32_t closeSideFiles(TableHandle *table)
{
    return hooks().closeTableSideFiles ? hooks().closeTableSideFiles(table) : defaultCloseSideFiles(table);
}

// The driver open with retries; 0 or 1142.
std::int32_t openWithRetries(TableHandle *table, char16_t access, char16_t share)
{
    DatabaseHandle *db = table->database;
    auto open = DriverProc<decltype(&_DrvOpenDbTable)>(db, DRV_OPEN_DB_TABLE);
    auto closeOldest = DriverProc<decltype(&_DrvCloseOldestFile)>(db, DRV_CLOSE_OLDEST_FILE);
    auto close = DriverProc<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE);
    lastAttempts = 0;
    if (!open)
        return DBERR_CANT_LOCK_TABLE;
    // seeded at the first pause: an open that succeeds at once reads no clock
    std::minstd_rand random(0);
    bool seeded = false;
    std::uint32_t retries = db->retryCount ? db->retryCount : 1;
    std::uint32_t pause = db->retrySleep;
    std::int32_t series = 0;
    std::uint32_t inSeries = retries;
    for (;;) {
        for (std::uint32_t attempt = 1; attempt <= inSeries; ++attempt) {
            ++lastAttempts;
            std::int32_t rc = acquireFileLock(table, access, share);
            const bool lockConflict = rc == DBERR_CRT_EACCES;
            if (rc == DBSUCCESS) {
                rc = open(table, access, share);
                if (rc != DBSUCCESS)
                    releaseFileLock(table);
            }
            if (rc == DBSUCCESS)
                return DBSUCCESS;
            if (rc == DBERR_CRT_EMFILE) {
                if (closeOldest)
                    closeOldest(db);
            } else if (rc != DBERR_CRT_EACCES || (!lockConflict && (db->flags & DBF_IN_CONTAINER))) {
                // Inside a container only the engine's own locks hold a
                // table, so a refused open there is a damaged file, not a
                // busy one: it fails at once.
                if (table->driverTable && close)
                    close(table);
                return DBERR_CANT_LOCK_TABLE;
            }
            if (attempt < inSeries) {
                if (!seeded) {
                    random.seed(static_cast<std::uint32_t>(std::time(nullptr)));
                    seeded = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(pause + (random() & 0xFF)));
            }
        }
        ++series;
        if (!ApproveRetry(db, kRetryTable, table, series))
            return DBERR_CANT_LOCK_TABLE;
        // Later series have one attempt fewer, but never none.
        inSeries = retries > 1 ? retries - 1 : 1;
    }
}

} // namespace

void SetLockHooks(const LockHooks &h) { hooks() = h; }
const LockHooks &GetLockHooks() { return hooks(); }

std::uint32_t LastLockAttempts() { return lastAttempts; }

namespace {

// Every lock and unlock asks for the thread's id; the system is asked once
// per thread (and again in a forked child, whose thread has a new id).
void forgetThreadId() { detail::keptThreadId = 0; }

} // namespace

namespace detail {

constinit thread_local std::uint32_t keptThreadId = 0;

std::uint32_t askThreadId()
{
    static const int registered = ::pthread_atfork(nullptr, nullptr, &forgetThreadId);
    (void)registered;
    keptThreadId = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return keptThreadId;
}

} // namespace detail

namespace {

[[gnu::always_inline]] inline std::uint32_t threadId() { return CurrentThreadId(); }

} // namespace

bool SemaphoreMutex::try_lock() { return tryLockAs(threadId()); }

void SemaphoreMutex::lock()
{
    while (!try_lock_for(kSemaphoreTimeoutMs)) {
    }
}

bool SemaphoreMutex::try_lock_for(std::uint32_t milliseconds)
{
    if (try_lock())
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Marked as waited for, so that the holder's release wakes a waiter.
        if (word_.exchange(2, std::memory_order_acquire) == 0) {
            owner_.store(threadId(), std::memory_order_relaxed);
            depth_ = 1;
            return true;
        }
        Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
        timespec pause{static_cast<std::time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word_), FUTEX_WAIT_PRIVATE, 2u, &pause, nullptr, 0);
    }
}

bool SemaphoreMutex::unlock() { return unlockAs(threadId()); }

void SemaphoreMutex::wakeWaiter()
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

SemaphoreMutex *CreateSemaphoreMutex() { return new (std::nothrow) SemaphoreMutex; }

std::int32_t WaitSemaphoreMutex(SemaphoreMutex *mutex, std::uint32_t milliseconds)
{
    if (!mutex)
        return 0;
    // A free mutex or one this thread holds, without the timed wait's call.
    if (mutex->tryLockAs(threadId()))
        return 0;
    return mutex->try_lock_for(milliseconds) ? 0 : -1;
}

std::int32_t ReleaseSemaphoreMutex(SemaphoreMutex *mutex)
{
    if (!mutex)
        return 0;
    return mutex->unlockAs(threadId()) ? 0 : -1;
}

bool FreeSemaphoreMutex(SemaphoreMutex *mutex)
{
    while (mutex->unlock()) {
    }
    if (!mutex->try_lock())
        return false;
    mutex->unlock();
    return true;
}

std::int32_t CloseSemaphoreMutex(SemaphoreMutex *mutex)
{
    if (!mutex)
        return 0;
    // A mutex still held by this thread is let go first; one held by another
    // thread cannot be destroyed safely.
    if (!FreeSemaphoreMutex(mutex))
        return -1;
    delete mutex;
    return 0;
}

std::int32_t CreateTableSemaphore(TableHandle *table)
{
    if (!table)
        return DBERR_CREATE_TABLE_SEM;
    table->semaphore = CreateSemaphoreMutex();
    return table->semaphore ? DBSUCCESS : DBERR_CREATE_TABLE_SEM;
}

std::int32_t CloseTableSemaphore(TableHandle *table)
{
    if (!table || CloseSemaphoreMutex(table->semaphore) != 0)
        return DBERR_CLOSE_TABLE_SEM;
    table->semaphore = nullptr;
    return DBSUCCESS;
}

std::int32_t LockTableSemaphore(TableHandle *table)
{
    return table && WaitSemaphoreMutex(table->semaphore, kSemaphoreTimeoutMs) == 0 ? DBSUCCESS
                                                                                   : DBERR_TABLE_SEM_TIMEOUT;
}

std::int32_t UnlockTableSemaphore(TableHandle *table)
{
    return table && ReleaseSemaphoreMutex(table->semaphore) == 0 ? DBSUCCESS : DBERR_RELEASE_TABLE_SEM;
}

std::int32_t CreateDbSemaphore(DatabaseHandle *db)
{
    if (!db)
        return DBERR_CREATE_DB_SEM;
    db->semaphore = CreateSemaphoreMutex();
    return db->semaphore ? DBSUCCESS : DBERR_CREATE_DB_SEM;
}

std::int32_t CloseDbSemaphore(DatabaseHandle *db)
{
    if (!db || CloseSemaphoreMutex(db->semaphore) != 0)
        return DBERR_CLOSE_DB_SEM;
    db->semaphore = nullptr;
    return DBSUCCESS;
}

std::int32_t LockDbSemaphore(DatabaseHandle *db)
{
    return db && WaitSemaphoreMutex(db->semaphore, kSemaphoreTimeoutMs) == 0 ? DBSUCCESS : DBERR_DB_SEM_TIMEOUT;
}

std::int32_t UnlockDbSemaphore(DatabaseHandle *db)
{
    return db && ReleaseSemaphoreMutex(db->semaphore) == 0 ? DBSUCCESS : DBERR_RELEASE_DB_SEM;
}

std::int32_t CreateInstanceSemaphore(EngineInstance *inst)
{
    return inst ? DBSUCCESS : DBERR_DOS_INTERNAL;
}

std::int32_t CloseInstanceSemaphore(EngineInstance *inst)
{
    if (!inst || !inst->semaphore.try_lock())
        return DBERR_DOS_INTERNAL;
    inst->semaphore.unlock();
    return DBSUCCESS;
}

std::int32_t LockInstanceSemaphore(EngineInstance *inst)
{
    // A free mutex is taken without reading the clock.
    return inst && (inst->semaphore.try_lock() ||
                    inst->semaphore.try_lock_for(std::chrono::milliseconds(kSemaphoreTimeoutMs)))
               ? DBSUCCESS
               : DBERR_DOS_INTERNAL;
}

// The instance's mutex is a recursive POSIX one, which refuses an unlock by
// a thread that holds no level of it.
std::int32_t UnlockInstanceSemaphore(EngineInstance *inst)
{
    return inst && ::pthread_mutex_unlock(inst->semaphore.native_handle()) == 0 ? DBSUCCESS : DBERR_DOS_INTERNAL;
}

std::u16string TableLockFilePath(const TableHandle *table)
{
    if (!table || !table->database)
        return {};
    const DatabaseHandle *db = table->database;
    // A writable mount already holds the whole container against other
    // processes (and readers only read-lock), so its tables need no lock of
    // their own; one on the container would meet the mount's own lock.
    if (db->volume || (db->flags & DBF_IN_CONTAINER))
        return {};
    return table->dataFilePath;
}

std::int32_t LockPhysicalTable(TableHandle *table, char16_t access, char16_t share)
{
    if (!table || !table->database)
        return DBERR_CANT_LOCK_TABLE;
    DatabaseHandle *db = table->database;
    bool inTransaction = transactionActive(db);
    if (inTransaction) {
        access = u'W';
        share = u'N';
    }
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    std::uint32_t me = threadId();
    if (table->lockCount > 0 && table->lockOwnerThread == me) {
        if (access == u'W' && table->accessLetter != u'W') {
            UnlockTableSemaphore(table);
            return DBERR_TABLE_READ_ONLY_IN_USE;
        }
        ++table->lockCount;
        return DBSUCCESS;
    }
    bool remote = (table->flags & TF_REMOTE) != 0;
    if (remote || table->kind == TABLE_KIND_MEMORY || (table->flags & TF_INMEMORY)) {
        table->lockOwnerThread = me;
        ++table->lockCount;
        table->accessLetter = access;
        table->shareLetter = share;
        if (remote && inTransaction && !(table->flags & TF_IN_TRANSACTION)) {
            table->flags |= TF_IN_TRANSACTION;
            if (hooks().addTransactionTable)
                hooks().addTransactionTable(db->transaction, table);
        }
        return DBSUCCESS;
    }
    if (access == u'W' && hooks().beforeTableWrite)
        if (std::int32_t rc = hooks().beforeTableWrite(table)) {
            UnlockTableSemaphore(table);
            return rc;
        }
    if (openWithRetries(table, access, share) != DBSUCCESS) {
        table->lockTime = 0;
        table->driverTable = nullptr;
        UnlockTableSemaphore(table);
        return DBERR_CANT_LOCK_TABLE;
    }
    table->lockTime = static_cast<std::uint32_t>(std::time(nullptr));
    table->lockOwnerThread = me;
    ++table->lockCount;
    // The driver keeps the letters of its last open; a table it opened
    // earlier keeps the older ones, so note the lock's own here.
    table->accessLetter = access;
    table->shareLetter = share;
    if (inTransaction && !(table->flags & TF_IN_TRANSACTION)) {
        // The transaction holds one more level until it ends.
        if (std::int32_t rc = LockPhysicalTable(table, access, share)) {
            UnlockPhysicalTable(table);
            return rc;
        }
        table->flags |= TF_IN_TRANSACTION;
        if (hooks().addTransactionTable)
            hooks().addTransactionTable(db->transaction, table);
    }
    return DBSUCCESS;
}

namespace {

using GatherFn = std::int32_t (*)(QfsVolume *, std::int32_t);

// One level given back; *written is the first failure of the last level's
// write-out.
std::int32_t unlockLevel(TableHandle *table, std::int32_t *written)
{
    *written = DBSUCCESS;
    if (!table)
        return DBERR_CROSS_THREAD_UNLOCK;
    if (table->lockCount <= 0 || table->lockOwnerThread != threadId())
        return DBERR_CROSS_THREAD_UNLOCK;
    if (--table->lockCount > 0)
        return UnlockTableSemaphore(table);
    bool driverTable = table->kind == TABLE_KIND_DRIVER && !(table->flags & (TF_REMOTE | TF_INMEMORY));
    std::int32_t rc = DBSUCCESS;
    if (driverTable) {
        // The table's blocks, its long values and its indexes go out
        // together when their files are closed, before the call returns.
        DatabaseHandle *db = table->database;
        QfsVolume *volume = db->volume;
        // A lazily written volume keeps what the files release until a
        // flush: it has nothing to gather; nor has a level that only read.
        GatherFn gather = volume && !(db->openMode & OPEN_LAZYWRITE) && table->accessLetter != u'R'
                              ? DriverProc<GatherFn>(db, QFS_GATHER)
                              : nullptr;
        if (gather && gather(volume, QFS_GATHER_BEGIN) != 0)
            gather = nullptr;
        if (table->driverTable)
            if (auto close = DriverProc<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE))
                rc = close(table);
        if (std::int32_t side = closeSideFiles(table); side && !rc)
            rc = side;
        if (gather && gather(volume, QFS_GATHER_END) != 0 && !rc) {
            auto geterrno = DriverProc<decltype(&qfs_geterrno)>(db, QFS_GETERRNO);
            rc = geterrno && geterrno(volume) == ENOSPC ? DBERR_CRT_ENOSPC : DBERR_CRT_IO;
        }
        releaseFileLock(table);
    }
    table->lockOwnerThread = 0;
    table->lockCount = 0;
    UnlockTableSemaphore(table);
    *written = rc;
    return DBSUCCESS;
}

} // namespace

std::int32_t UnlockPhysicalTable(TableHandle *table)
{
    std::int32_t written;
    return unlockLevel(table, &written);
}

std::int32_t UnlockPhysicalTableWritten(TableHandle *table)
{
    std::int32_t written;
    std::int32_t rc = unlockLevel(table, &written);
    return rc ? rc : written;
}

std::int32_t LockCatalogAndTable(TableHandle *table, bool *catalogLocked, bool *tableLocked)
{
    if (catalogLocked)
        *catalogLocked = false;
    if (tableLocked)
        *tableLocked = false;
    if (!table || !table->database)
        return DBERR_NULL_HTABLE;
    DatabaseHandle *db = table->database;
    std::int32_t rc = hooks().lockCatalog ? hooks().lockCatalog(db) : LockDbSemaphore(db);
    if (rc)
        return rc;
    if (catalogLocked)
        *catalogLocked = true;
    rc = LockPhysicalTable(table, u'W', u'N');
    if (rc == DBSUCCESS && tableLocked)
        *tableLocked = true;
    return rc;
}

std::int32_t LockTable(std::int32_t hTable, const char16_t *lockMode)
{
    TableHandle *table = nullptr;
    if (std::int32_t rc = checkHandleAs(hTable, HT_HTABLE, table))
        return rc;
    if (table->kind != TABLE_KIND_DRIVER || !table->database)
        return DBERR_INVALID_HTABLE;
    if (!lockMode)
        return DBERR_NULL_PTR_PARAM;
    DatabaseHandle *db = table->database;
    char16_t mode = lockMode[0];
    bool release = mode == u'U' || mode == u'u';
    if (!release && mode != u'R' && mode != u'W')
        return DBERR_INVALID_LOCK_MODE;
    if (transactionActive(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & DBSF_LOCK_TABLE))
        return DBERR_NOT_PERMITTED;
    bool remote = (table->flags & TF_REMOTE) != 0;
    if (release) {
        if (!(table->flags & TF_EXPLICIT_LOCK))
            return DBERR_TABLE_NOT_LOCKED;
        if (table->lockOwnerThread != threadId())
            return DBERR_CROSS_THREAD_UNLOCK;
        if (remote && hooks().remoteLockTable)
            if (std::int32_t rc = hooks().remoteLockTable(table, u'U'))
                return rc;
        table->flags &= ~TF_EXPLICIT_LOCK;
        return UnlockPhysicalTable(table);
    }
    if (table->flags & TF_EXPLICIT_LOCK)
        return DBERR_NESTED_LOCK;
    bool write = mode == u'W';
    if (std::int32_t rc = LockPhysicalTable(table, write ? u'W' : u'R', write ? u'N' : u'R'))
        return rc;
    if (remote && hooks().remoteLockTable) {
        if (std::int32_t rc = hooks().remoteLockTable(table, mode)) {
            UnlockPhysicalTable(table);
            return rc;
        }
    }
    table->flags |= TF_EXPLICIT_LOCK;
    return DBSUCCESS;
}

std::int32_t SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = checkHandleAs(hdb, HT_HDB, db))
        return rc;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    if (retries < 1)
        retries = 1;
    if (retries > 1000)
        retries = 1000;
    if (sleep < 100)
        sleep = 100;
    if (sleep > 30000)
        sleep = 30000;
    std::int32_t rc = DBSUCCESS;
    if ((db->flags & DBF_REMOTE) && hooks().remoteSetRetry)
        rc = hooks().remoteSetRetry(db, retries, sleep);
    if (rc == DBSUCCESS) {
        db->retryCount = static_cast<std::uint32_t>(retries);
        db->retrySleep = static_cast<std::uint32_t>(sleep);
    }
    UnlockDbSemaphore(db);
    return rc;
}

} // namespace karstx
