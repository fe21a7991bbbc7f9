/*
 * Checks, locks and carries out changes to tables that already exist: finding, dropping, packing
 * and renaming them. The operations share one pattern: resolve the handle, test access and rights,
 * lock the catalog and where needed the table, do the work, and unlock. The helpers that resolve
 * and check handles are also used when tables are made. Packing is the most delicate path, since
 * indexes are taken off and made again around it, with their keys gathered beforehand.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "karst2nt/index/IndexExports.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDeferredWrites.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexFill.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/SelectEngine.h"

namespace karstx {

std::int32_t DatabaseOf(std::int32_t hdb, DatabaseHandle *&db) { return checkHandleAs(hdb, HT_HDB, db); }

// Accepts driver tables that belong to a database. A zero handle has its own error code, and t is
// meaningful only on DBSUCCESS.
std::int32_t DriverTableOf(std::int32_t hTable, TableHandle *&t)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (checkHandleAs(hTable, HT_HTABLE, t) || t->kind != TABLE_KIND_DRIVER || !t->database)
        return DBERR_INVALID_HTABLE;
    return DBSUCCESS;
}

// Also accepts a select handle, which stands for its results table. The first word of the record
// tells the two apart before any table check is made. Unlike DriverTableOf it does not test the
// table's kind, and t is null after a failure.
std::int32_t TableOrResultsTableOf(std::int32_t hTable, TableHandle *&t)
{
    t = nullptr;
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    std::uint32_t word = 0;
    if (handleFirstWord(hTable, word) && word == kSelectSignature) {
        const query::SelectHandle *s = query::SelectOfHandle(hTable);
        if (!s)
            return DBERR_INVALID_HTABLE;
        TableHandle *results = s->resultsTable;
        if (!results || results->signature != kTableSignature || !results->database)
            return DBERR_NO_RESULTS_TABLE;
        t = results;
        return DBSUCCESS;
    }
    if (checkHandleAs(hTable, HT_HTABLE, t) || !t->database) {
        t = nullptr;
        return DBERR_INVALID_HTABLE;
    }
    return DBSUCCESS;
}

bool DatabaseReadOnly(const DatabaseHandle *db) { return (db->openMode & (OPEN_VIEW | OPEN_READONLY)) != 0; }

// The order of the tests decides which error a caller sees when several apply: read-only access,
// then a running transaction, then the missing right.
std::int32_t CheckDatabaseChange(const DatabaseHandle *db, std::uint32_t securityFlag)
{
    if (DatabaseReadOnly(db))
        return DBERR_INSUFFICIENT_ACCESS;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (!(db->securityFlags & securityFlag))
        return DBERR_NOT_PERMITTED;
    return DBSUCCESS;
}

// Exclusive access is demanded for permanent tables only, so a temporary one can go while the
// database is shared. The caller decides what counts as temporary.
std::int32_t CheckTableRemoval(const TableHandle *t, bool temporary)
{
    const DatabaseHandle *db = t->database;
    if (!temporary && !(db->openMode & OPEN_EXCLUSIVE))
        return DBERR_INSUFFICIENT_ACCESS;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (!(db->securityFlags & DBSF_DROP_TABLE))
        return DBERR_NOT_PERMITTED;
    return DBSUCCESS;
}

// On success the caller holds both locks. If the table lock fails the catalog is unlocked again,
// so an error leaves nothing held by this call.
std::int32_t LockTableForRemoval(TableHandle *t)
{
    if (std::int32_t rc = LockCatalog(t->database))
        return rc;
    if (std::int32_t rc = LockPhysicalTable(t, u'W', u'N')) {
        UnlockCatalog(t->database);
        return rc;
    }
    return DBSUCCESS;
}

// The constructor cannot return a result, so the outcome is kept in rc_ and has to be read before
// any work is done. The two flags record which locks were obtained.
CatalogTableLock::CatalogTableLock(TableHandle *table) : table_(table)
{
    rc_ = LockCatalogAndTable(table, &catalog_, &locked_);
}

// Gives back only the locks that were obtained, table first and then catalog. Clearing the flags
// makes a second call harmless. The table record must still exist, since the database is reached
// through it.
std::int32_t CatalogTableLock::release()
{
    std::int32_t urc = DBSUCCESS;
    if (locked_)
        UnlockPhysicalTable(table_);
    if (catalog_)
        urc = UnlockCatalog(table_->database);
    locked_ = catalog_ = false;
    return urc;
}

// The output handle is set to 0 before anything else can fail, so callers see no stale value after
// an error. A bad database handle is reported ahead of a missing name.
std::int32_t CheckTableNaming(std::int32_t hdb, bool namesGiven, std::int32_t *hTable, DatabaseHandle *&db)
{
    if (!hTable)
        return DBERR_NULL_PTR_PARAM;
    *hTable = 0;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    return namesGiven ? DBSUCCESS : DBERR_NULL_PTR_PARAM;
}

// Adds the tests for read-only access and a running transaction to CheckTableNaming; the right to
// create is left to the caller.
std::int32_t CheckTableMaking(std::int32_t hdb, const char16_t *tableName, const char16_t *text,
                              std::int32_t *hTable, DatabaseHandle *&db)
{
    if (std::int32_t rc = CheckTableNaming(hdb, tableName && text, hTable, db))
        return rc;
    if (DatabaseReadOnly(db))
        return DBERR_INSUFFICIENT_ACCESS;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    return DBSUCCESS;
}

namespace {

template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

} // namespace

// Takes a table apart and frees its record, so t is invalid afterwards. For a remote table only
// the local records go. The TBLDROP_SAVE options keep the matching files, and failures of single
// steps are not reported. DropTable calls it with the catalog locked.
std::int32_t DestroyTable(DatabaseHandle *db, TableHandle *t, std::int32_t options)
{
    bool local = !(t->flags & TF_REMOTE);
    if (t->vardata.longColumnCount || t->vardata.fileName[0]) {
        if (local) {
            // An open variable data file is closed before its path is removed.
            if (t->vardata.file)
                if (auto close = drv<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
                    close(&t->vardata);
            if (!(options & TBLDROP_SAVEVDATA) && t->vardata.path[0])
                DbRemoveFile(db, t->vardata.path);
        }
    }
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (IndexRecord *x = t->columns[i].index)
            RemoveIndex(db, t, x, !(options & TBLDROP_SAVEINDEX));
    // Indexes that name the table without being led by a column go too.
    for (IndexRecord *x = db->indexes; x;) {
        // The next link is read first, because x may be gone once RemoveIndex returns.
        IndexRecord *next = x->next;
        if (x->table == t)
            RemoveIndex(db, t, x, !(options & TBLDROP_SAVEINDEX));
        x = next;
    }
    UnlinkTable(db, t);
    if (local) {
        // The lock can be nested, so it is released as many times as this thread holds it. That
        // includes the hold taken by LockTableForRemoval, and it has to happen while the record
        // still exists.
        while (t->lockCount > 0 && t->lockOwnerThread == CurrentThreadId())
            UnlockPhysicalTable(t);
        if (t->driverTable)
            if (auto close = drv<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE))
                close(t);
        if (!(options & TBLDROP_SAVEDATA) && !(t->flags & TF_INMEMORY))
            DbRemoveFile(db, t->dataFilePath);
        if (t->flags & TF_INMEMORY)
            if (auto freeMem = drv<decltype(&_DrvFreeMemTable)>(db, DRV_FREE_MEM_TABLE))
                freeMem(t);
    }
    db->flags |= DBF_CATALOG_CHANGED;
    FreeTableRecord(t);
    return DBSUCCESS;
}

namespace ops {

std::int32_t GetTableHandle(std::int32_t hdb, const char16_t *tableName, std::int32_t *hTable)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = CheckTableNaming(hdb, tableName != nullptr, hTable, db))
        return rc;
    // The semaphore is held over both lookup and registration, so the table found is still the one
    // registered.
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    TableHandle *t = FindOpenTable(db, tableName);
    std::int32_t rc = !t ? DBERR_INVALID_TABLE_NAME : t->signature != kTableSignature ? DBERR_INVALID_HTABLE : DBSUCCESS;
    if (rc == DBSUCCESS)
        *hTable = RegisterTable(t);
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t DropTable(std::int32_t hTable, std::int32_t options)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    // A memory table is never cataloged, so it may always go (CloseDb relies on it).
    bool temporary = (t->flags & (TF_TEMPORARY | TF_DETACHED | TF_INMEMORY)) || (db->flags & DBF_TEMPORARY);
    if (std::int32_t rc = CheckTableRemoval(t, temporary))
        return rc;
    if (std::int32_t rc = LockTableForRemoval(t))
        return rc;
    if (t->flags & TF_REMOTE)
        if (std::int32_t rc = remote::DropServerTable(t, options)) {
            UnlockCatalog(db);
            return rc;
        }
    // The table record is freed in this call. The database pointer was taken from it earlier
    // because the flag and the unlock below still need it.
    DestroyTable(db, t, options);
    db->flags |= DBF_CATALOG_CHANGED;
    return UnlockCatalog(db);
}

namespace {

// 1028 when the live rows hold a key twice in one of the table's unique
// indexes: such an index could not be made again after the pack. Keys
// gathered already are checked without reading the rows again.
std::int32_t checkUniqueIndexes(TableHandle *t, const PreparedKeys &prepared)
{
    std::uint32_t rows = 0;
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        TableColumn *c = &t->columns[i];
        // Only indexes reached through a column's link are examined, and those without
        // INDEXF_UNIQUE may hold repeated keys.
        if (!c->index || !(c->index->flags & INDEXF_UNIQUE))
            continue;
        if (const KeyList *keys = prepared.keysOf(c->index)) {
            if (keys->holdsKeyTwice())
                return DBERR_DUP_UNIQUE_KEY;
            continue;
        }
        // The row count is fetched when the first index without gathered keys comes up, then
        // reused while it is nonzero.
        if (rows == 0)
            if (std::int32_t rc = QueryTableRowCount(t, &rows))
                return rc;
        std::vector<std::vector<unsigned char>> keys;
        std::vector<unsigned char> buffer(RowReadBufferSize(t)), key;
        // Rows are numbered from 1, and deleted ones are passed over since they do not count as
        // duplicates.
        for (std::uint32_t row = 1; row <= rows; ++row) {
            std::int32_t rc = ReadTableRow(t, static_cast<std::int32_t>(row), buffer.data());
            if (rc == DBERR_RECORD_DELETED)
                continue;
            if (rc == DBSUCCESS)
                rc = BuildColumnKey(t, c, buffer.data(), &key);
            if (rc)
                return rc;
            keys.push_back(key);
        }
        // Sorting brings equal keys together, so comparing neighbours is enough: 7, 3, 7 becomes
        // 3, 7, 7 and the last pair shows the duplicate.
        std::sort(keys.begin(), keys.end(), KeyBlockLess);
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return DBERR_DUP_UNIQUE_KEY;
    }
    return DBSUCCESS;
}

// The pack gathers every key before the table's indexes go: their caches,
// dropped with them soon after, make room for the keys first. A failed
// write-back gives nothing back and leaves the pages for the index's own.
void trimIndexCaches(TableHandle *t)
{
    DatabaseHandle *db = t->database;
    if (!db->driver || !db->driver->module)
        return;
    // The routine is looked up by name and is optional: without it the caches simply stay as they
    // are.
    auto trim = reinterpret_cast<decltype(&_DrvTrimIndexCache)>(GetProcedure(db->driver->module, u"_DrvTrimIndexCache"));
    if (!trim)
        return;
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (IndexRecord *x = t->columns[i].index)
            trim(x);
}

} // namespace

// Packs a table in a fixed order: gather the keys, check the unique indexes, detach the indexes,
// pack, recreate. A failure in the first two steps leaves the indexes attached and the rows
// untouched.
std::int32_t PackTable(std::int32_t hTable, std::int32_t options)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    if (std::int32_t rc = CheckDatabaseChange(t->database, DBSF_MODIFY_TABLE))
        return rc;
    CatalogTableLock lock(t);
    if (lock.rc())
        return lock.rc();
    // Indexes come off for the pack only when every one can be made again.
    if (t->flags & TF_REMOTE)
        return lock.finish(remote::PackServerTable(t, options));
    std::vector<SavedIndex> saved;
    DeferredWrites deferred(t->database);
    PreparedKeys prepared;
    trimIndexCaches(t);
    std::int32_t rc = PrepareKeys(t->database, t, &prepared);
    if (rc == DBSUCCESS)
        rc = checkUniqueIndexes(t, prepared);
    if (rc == DBSUCCESS)
        rc = DetachIndexes(t, &saved);
    if (rc == DBSUCCESS) {
        std::int32_t prc = PackTableFile(t, options);
        // The keys are numbered as the packed rows; a pack that left another
        // count has them read again.
        std::uint32_t rows = 0;
        if (prc || QueryTableRowCount(t, &rows) != DBSUCCESS || rows != prepared.liveRows)
            prepared.columns.clear();
        // The indexes are made again even after a failed pack, so that the table does not lose
        // them; the pack's own error then takes precedence over the one from this step. If the
        // pack succeeds with 90 rows and 90 were gathered, the prepared keys are used.
        std::int32_t rrc = RecreateIndexes(t, saved, &prepared);
        rc = prc ? prc : rrc;
    }
    // The deferred writes are finished whatever happened before, and before the locks are given
    // back. Their error is reported only when nothing failed earlier.
    if (std::int32_t wrc = deferred.finish(); rc == DBSUCCESS)
        rc = wrc;
    return lock.finish(rc);
}

// Changes the name in the table record and its index records; the data file's name and path are
// not touched here. A select handle renames its results table.
std::int32_t RenameTable(std::int32_t hTable, const char16_t *newName)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!newName)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = TableOrResultsTableOf(hTable, t))
        return rc;
    if (WideLength(newName) > 31)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    if (!PathSafeName(newName))
        return DBERR_INVALID_TABLE_NAME;
    DatabaseHandle *db = t->database;
    if (!(db->openMode & OPEN_EXCLUSIVE))
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & DBSF_MODIFY_TABLE))
        return DBERR_NOT_PERMITTED;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    TableHandle *other = newName[0] ? FindOpenTable(db, newName) : nullptr;
    // Finding the table itself is no clash, so a new name that still leads to the same table is
    // allowed.
    if (other && other != t) {
        UnlockCatalog(db);
        return DBERR_DUPLICATE_TABLE;
    }
    // The server goes first, so if it refuses, the local records still carry the old name.
    if (t->flags & TF_REMOTE)
        if (std::int32_t rc = remote::RenameServerTable(t, newName)) {
            UnlockCatalog(db);
            return rc;
        }
    // Each index record holds its own copy of the table's name, which has to change together with
    // it.
    for (IndexRecord *x = db->indexes; x; x = x->next)
        if (x->table == t)
            SetText(x->tableName, 32, newName);
    SetText(t->name, 32, newName);
    db->flags |= DBF_CATALOG_CHANGED;
    return UnlockCatalog(db);
}

} // namespace ops
} // namespace karstx
