#pragma once
// Mutexes of instances, databases and tables (each wait at most 60 s), and
// table locks: nested per thread, and between processes an advisory
// open-file-description lock taken with the access and share letters while
// the driver holds the table's file open. A busy table is retried with the
// database's retry count and pause, then the event procedure is asked.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "records/KarstRecords.h"

namespace karstx {

constexpr std::uint32_t kSemaphoreTimeoutMs = 60000;
constexpr std::uint32_t kDefaultRetryCount = 120;
constexpr std::uint32_t kDefaultRetrySleepMs = 1000;

// The recursive mutex of tables, databases and streams: levels nest for
// their owner, a wait ends after its time, and only a thread holding a level
// may give one back. A free mutex is taken and given back with one atomic
// exchange each, without a system call: every engine call takes some.
class SemaphoreMutex {
public:
    SemaphoreMutex() = default;
    SemaphoreMutex(const SemaphoreMutex &) = delete;
    SemaphoreMutex &operator=(const SemaphoreMutex &) = delete;

    // Waits as long as it takes (for holders of a lock in scope).
    void lock();
    bool try_lock();
    // Waits at most the time given for the mutex.
    bool try_lock_for(std::uint32_t milliseconds);
    // One level back; false when the calling thread holds none.
    bool unlock();

    // The same two for a caller that knows its thread's id (CurrentThreadId):
    // a reader takes and gives back a level at every value it reads.
    bool tryLockAs(std::uint32_t self)
    {
        // Only this thread stores its own id here.
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;
            return true;
        }
        std::uint32_t free = 0;
        if (!word_.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }
    bool unlockAs(std::uint32_t self)
    {
        // The holder's id is here while it holds a level, and only it
        // changes the count.
        if (owner_.load(std::memory_order_relaxed) != self)
            return false;
        if (--depth_ != 0)
            return true;
        owner_.store(0, std::memory_order_relaxed);
        if (word_.exchange(0, std::memory_order_release) == 2)
            wakeWaiter();
        return true;
    }

private:
    void wakeWaiter();

    std::atomic<std::uint32_t> word_{0}; // 0 free, 1 held, 2 held and maybe waited for
    std::atomic<std::uint32_t> owner_{0}; // thread id of the holder, 0 for none
    std::uint32_t depth_ = 0;             // the holder's levels
};

// Mutex helpers: 0 on success or for a null mutex, -1 otherwise (time-out,
// or a release by a thread that does not hold it).
SemaphoreMutex *CreateSemaphoreMutex();
std::int32_t WaitSemaphoreMutex(SemaphoreMutex *mutex, std::uint32_t milliseconds);
std::int32_t ReleaseSemaphoreMutex(SemaphoreMutex *mutex);
std::int32_t CloseSemaphoreMutex(SemaphoreMutex *mutex);
// Lets go of every level this thread holds; false when another thread holds
// the mutex, which then cannot be closed or used again safely.
bool FreeSemaphoreMutex(SemaphoreMutex *mutex);

std::int32_t CreateTableSemaphore(TableHandle *table);  // 0 or 1300
std::int32_t CloseTableSemaphore(TableHandle *table);   // 0 or 1298
std::int32_t LockTableSemaphore(TableHandle *table);    // 0 or 1302
std::int32_t UnlockTableSemaphore(TableHandle *table);  // 0 or 1304
std::int32_t CreateDbSemaphore(DatabaseHandle *db);     // 0 or 1301
std::int32_t CloseDbSemaphore(DatabaseHandle *db);      // 0 or 1299
std::int32_t LockDbSemaphore(DatabaseHandle *db);       // 0 or 1303
std::int32_t UnlockDbSemaphore(DatabaseHandle *db);     // 0 or 1305
// The instance's mutex lives in its record: creating checks the record,
// closing refuses a mutex another thread still holds.
std::int32_t CreateInstanceSemaphore(EngineInstance *inst); // 0 or 1011
std::int32_t CloseInstanceSemaphore(EngineInstance *inst);  // 0 or 1011
std::int32_t LockInstanceSemaphore(EngineInstance *inst);   // 0 or 1011
std::int32_t UnlockInstanceSemaphore(EngineInstance *inst); // 0 or 1011

namespace detail {
// The calling thread's id once asked, else 0.
extern constinit thread_local std::uint32_t keptThreadId;
std::uint32_t askThreadId();
} // namespace detail

// The calling thread's id as the lock records keep it (never 0). Every lock
// level asks for it, so the kept id is read without a call.
inline std::uint32_t CurrentThreadId()
{
    std::uint32_t id = detail::keptThreadId;
    return id ? id : detail::askThreadId();
}

// One lock level of the calling thread; 0, 1142, 1302 or 1307.
std::int32_t LockPhysicalTable(TableHandle *table, char16_t access, char16_t share);
// Gives one level back; 0 or 1089. The last level closes the table's files.
std::int32_t UnlockPhysicalTable(TableHandle *table);
// The same, but the last level also answers whether the table's changes
// reached the file: the first failure of closing its files or of writing
// the call's gathered changes.
std::int32_t UnlockPhysicalTableWritten(TableHandle *table);

// Catalog lock then a 'W'/'N' table lock; the flags say what to undo.
std::int32_t LockCatalogAndTable(TableHandle *table, bool *catalogLocked, bool *tableLocked);

// Interface methods.
std::int32_t LockTable(std::int32_t hTable, const char16_t *lockMode);
std::int32_t SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep);

// The host file whose byte-range lock stands for a table between processes:
// the table file itself; none for a database kept in a container, whose
// mount keeps other processes out.
std::u16string TableLockFilePath(const TableHandle *table);

// Attempts made by the calling thread's last table-file open.
std::uint32_t LastLockAttempts();

// Parts of the engine that live elsewhere and join the lock paths.
struct LockHooks {
    // The database's transaction is active.
    bool (*transactionActive)(const TransactionHandle *transaction) = nullptr;
    // Appends a table to the transaction's table list: 0 or a code.
    std::int32_t (*addTransactionTable)(TransactionHandle *transaction, TableHandle *table) = nullptr;
    // A table is about to be opened for writing: 0 or a code that refuses it.
    std::int32_t (*beforeTableWrite)(TableHandle *table) = nullptr;
    // Closes a table's variable-data file and column indexes.
    std::int32_t (*closeTableSideFiles)(TableHandle *table) = nullptr;
    // The catalog lock of a database and its release.
    std::int32_t (*lockCatalog)(DatabaseHandle *db) = nullptr;
    std::int32_t (*unlockCatalog)(DatabaseHandle *db) = nullptr;
    // Requests to the server for a table reached through a protocol driver:
    // mode 'R', 'W' or 'U'; and the retry settings of a remote database.
    std::int32_t (*remoteLockTable)(TableHandle *table, char16_t mode) = nullptr;
    std::int32_t (*remoteSetRetry)(DatabaseHandle *db, std::int32_t retries, std::int32_t sleep) = nullptr;
};
void SetLockHooks(const LockHooks &hooks);
const LockHooks &GetLockHooks();

} // namespace karstx
