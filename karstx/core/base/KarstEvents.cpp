/*
 * Chooses the procedure that answers a database's events and reduces its answers to simple
 * results: stop or go on for heartbeats, yes or no for retries. SuspendEventProc and
 * RestoreEventProc work as a pair over one EventProcSave, so nested suspensions each need their
 * own.
 */
#include "karstx/core/base/KarstEvents.h"

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

std::int32_t DefaultEventProc(std::int32_t message, void *)
{
    switch (message) {
    case DBM_RETRY_APPROVE: return DBR_NO;
    case DBM_SELECT_LIMIT: return DBR_CANCEL;
    case DBM_DELETE_FILE: return DBR_YES;
    default: return DBR_OK;
    }
}

KarstEventProc EventProcOf(const DatabaseHandle *db)
{
    return db && db->eventProc ? db->eventProc : &DefaultEventProc;
}

std::int32_t NotifyProgress(DatabaseHandle *db, std::int32_t phase, std::int32_t value, std::int32_t total)
{
    KarstEventProc proc = EventProcOf(db);
    // The default procedure would answer DBR_OK, so skipping it gives the same 0. The test also
    // catches a null db, which EventProcOf maps to the default, before db is read below.
    if (proc == &DefaultEventProc)
        return 0;
    HeartbeatInfo info{handleOf(db), phase, value, total, static_cast<std::int32_t>(db->eventUserData)};
    return proc(DBM_HEARTBEAT, &info) == DBR_CANCEL ? 1 : 0;
}

bool ApproveRetry(DatabaseHandle *db, std::int32_t kind, TableHandle *table, std::int32_t series)
{
    RetryApproveInfo info{kind, table ? handleOf(table) : 0, series};
    std::int32_t answer = EventProcOf(db)(DBM_RETRY_APPROVE, &info);
    return answer == DBR_OK || answer == DBR_YES;
}

void SuspendEventProc(DatabaseHandle *db, EventProcSave *save)
{
    if (!db || !save)
        return;
    save->proc = db->eventProc;
    save->userData = db->eventUserData;
    db->eventProc = &DefaultEventProc;
}

void RestoreEventProc(DatabaseHandle *db, const EventProcSave *save)
{
    if (!db || !save)
        return;
    db->eventProc = save->proc;
    db->eventUserData = save->userData;
}

} // namespace karstx
