#pragma once
// The database's event procedure: the default answers, heartbeats, the
// retry question of busy locks, and suspending the procedure around
// internal work that must not report progress of its own.
#include <cstdint>

#include "records/KarstRecords.h"

namespace karstx {

// DBR_NO to DBM_RETRY_APPROVE, DBR_CANCEL to DBM_SELECT_LIMIT, DBR_YES to
// DBM_DELETE_FILE, DBR_OK to everything else.
std::int32_t DefaultEventProc(std::int32_t message, void *info);

// Five 32-bit fields: database handle, phase (KarstHeartbeatCodes), value,
// total and the database's user-data word.
struct HeartbeatInfo {
    std::int32_t database;
    std::int32_t phase;
    std::int32_t value;
    std::int32_t total;
    std::int32_t userData;
};

// Three 32-bit words: 1 the catalog or 2 a table, the table handle (0 for
// the catalog), and how many series of retries have ended for this lock.
struct RetryApproveInfo {
    std::int32_t kind;
    std::int32_t table;
    std::int32_t series;
};
constexpr std::int32_t kRetryCatalog = 1;
constexpr std::int32_t kRetryTable = 2;

struct EventProcSave {
    KarstEventProc proc;
    std::uintptr_t userData;
};

// The database's procedure, never null (a database without one answers as
// the default procedure does).
KarstEventProc EventProcOf(const DatabaseHandle *db);

// 1 when the answer is DBR_CANCEL (the caller then stops with 1119), else 0.
// Nothing is sent while the default procedure is installed.
std::int32_t NotifyProgress(DatabaseHandle *db, std::int32_t phase, std::int32_t value, std::int32_t total);

// True when the event procedure approves another series of retries.
bool ApproveRetry(DatabaseHandle *db, std::int32_t kind, TableHandle *table, std::int32_t series);

void SuspendEventProc(DatabaseHandle *db, EventProcSave *save);
void RestoreEventProc(DatabaseHandle *db, const EventProcSave *save);

} // namespace karstx
