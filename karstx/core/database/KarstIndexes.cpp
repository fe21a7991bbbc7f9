/*
 * Creates, fills, rebuilds and removes the indexes of a table, and offers these operations to
 * callers through the functions in ops. The work on index files goes through procedures looked up
 * in the database's driver, while the records live in the chain at db->indexes and in the index
 * pointer of each key's first column. MakeIndex reserves a file, resolves the key columns, creates
 * and fills the index, and only then links it. The ops functions check arguments and rights first,
 * then work under a CatalogTableLock whose finish takes the result; for a remote table they pass
 * the request to the server.
 */
#include "karstx/core/database/KarstIndexes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexFill.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

namespace {

// The result can be null when the driver lacks the procedure, so callers test it before calling.
template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

TableColumn *columnNamed(TableHandle *t, const char16_t *name)
{
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (SameName(t->columns[i].name, name))
            return &t->columns[i];
    return nullptr;
}

// 0, or the driver's failure to write the index back.
std::int32_t closeIndex(DatabaseHandle *db, IndexRecord *x)
{
    // An index that is not open, or a driver without a close procedure, counts as closed.
    if (x->driverIndex)
        if (auto close = drv<decltype(&_DrvCloseIndex)>(db, DRV_CLOSE_INDEX))
            return close(x);
    return DBSUCCESS;
}

} // namespace

// Splits a key at its plus signs. For A+[B C] the first pass reads A up to the plus, the second
// sees the bracket and takes B C as one name, and the end of the text then returns success. A null
// or empty expression, or a plus with nothing after it, ends in an empty name and is refused, so
// success means at least one part. On failure parts may hold the names read so far.
std::int32_t ParseKeyExpression(const char16_t *expression, std::vector<std::u16string> *parts)
{
    parts->clear();
    const char16_t *p = expression ? expression : u"";
    for (;;) {
        while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n')
            ++p;
        std::u16string name;
        if (*p == u'[' || *p == u'"') {
            if (!ReadEnclosedName(p, name))
                return DBERR_INVALID_KEYEXP;
            while (*p == u' ')
                ++p;
        } else {
            // A bare name runs up to the next plus, so spaces inside it stay and only those at its
            // end are trimmed.
            while (*p && *p != u'+')
                name += *p++;
            while (!name.empty() && (name.back() == u' ' || name.back() == u'\t'))
                name.pop_back();
        }
        // The limit of 31 matches the 32-unit name fields, which also need room for the
        // terminator.
        if (name.empty() || name.size() > 31)
            return DBERR_INVALID_KEYEXP;
        parts->push_back(name);
        if (*p == u'+') {
            ++p;
            continue;
        }
        if (*p)
            return DBERR_INVALID_KEYEXP;
        return DBSUCCESS;
    }
}

// Derives a file name from the index name and has it reserved, which fills in x->fileName and
// x->filePath. Without a stored limit 31 applies, and the size passed on is then 31 - 3 + 1 = 29.
std::int32_t ReserveIndexFile(DatabaseHandle *db, const char16_t *indexName, IndexRecord *x)
{
    int limit = db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    char16_t base[40] = {};
    SanitizeFileName(indexName, base, static_cast<std::size_t>(limit - 3 + 1), limit == 31);
    return ReserveDbFile(db, base, db->indexExtension, x->fileName, x->filePath);
}

// Takes an index out of its table and database and frees its record, so x must not be used
// afterwards. A null x is accepted and does nothing; a null t means the table stored in the
// record.
std::int32_t RemoveIndex(DatabaseHandle *db, TableHandle *t, IndexRecord *x, bool deleteFile)
{
    if (!x)
        return DBSUCCESS;
    TableHandle *owner = t ? t : x->table;
    // The columns must let go of the record before it is freed, or they would point at released
    // memory.
    if (owner)
        for (std::uint32_t i = 0; i < owner->columnCount; ++i)
            if (owner->columns[i].index == x)
                owner->columns[i].index = nullptr;
    // The driver index and the file of a remote table are not handled on this side; only the local
    // record goes.
    if (!owner || !(owner->flags & TF_REMOTE)) {
        closeIndex(db, x);
        if (deleteFile)
            DbRemoveFile(db, x->filePath);
    }
    UnlinkIndex(db, x);
    FreeIndexRecord(x);
    db->flags |= DBF_CATALOG_CHANGED;
    return DBSUCCESS;
}

// Fills a created index, by the key-order method when that applies and otherwise row by row. The
// row path opens the index, builds a key from each live row and adds it with the row's number,
// then closes the index again. It reports progress as phase 1 at the start, 2 for each row added
// and 3 at the end.
std::int32_t FillIndex(DatabaseHandle *db, IndexRecord *x, const PreparedKeys *prepared)
{
    TableHandle *t = x->table;
    if (!t)
        return DBERR_NULL_HTABLE;
    // FillIndexInKeyOrder may decline by leaving filled false; its code is then ignored and the
    // rows are read below.
    if (FillsInKeyOrder(db, x)) {
        bool filled = false;
        std::int32_t rc = FillIndexInKeyOrder(db, x, &filled, prepared);
        if (filled)
            return rc;
    }
    std::uint32_t rows = 0;
    if (std::int32_t rc = QueryTableRowCount(t, &rows))
        return rc;
    // The table carries several widths, so the buffer takes the largest of them, at least 16, plus
    // 64 bytes to spare.
    std::size_t width = std::max<std::size_t>({std::size_t(t->rowBufferWidth), std::size_t(t->recordLength), std::size_t(t->totalByteWidth), std::size_t(16)}) + 64;
    auto *buffer = static_cast<unsigned char *>(std::calloc(1, width));
    if (!buffer)
        return DBERR_MEMORY_ALLOC;
    auto open = drv<decltype(&_DrvOpenIndex)>(db, DRV_OPEN_INDEX);
    auto alloc = drv<decltype(&_DrvAllocKey)>(db, DRV_ALLOC_KEY);
    auto build = drv<decltype(&_DrvBuildKey)>(db, DRV_BUILD_KEY);
    auto add = drv<decltype(&_DrvAddKey)>(db, DRV_ADD_KEY);
    auto freeKey = drv<decltype(&_DrvFreeKey)>(db, DRV_FREE_KEY);
    if (!open || !alloc || !build || !add || !freeKey) {
        std::free(buffer);
        return DBERR_MAPPING_DRV_PROC;
    }
    std::int32_t rc = open(x, t->accessLetter, t->shareLetter);
    if (rc) {
        std::free(buffer);
        return rc;
    }
    void *key = nullptr;
    // A failure here skips the loop through rc but still reaches the close and the frees below.
    rc = alloc(x, &key);
    NotifyProgress(db, 1, 0, static_cast<std::int32_t>(rows));
    std::uint32_t done = 0;
    // Row numbers start at 1. A deleted row gets no key but keeps its number, so with row 2 of 3
    // deleted the keys carry 1 and 3.
    for (std::uint32_t n = 1; rc == DBSUCCESS && n <= rows; ++n) {
        std::int32_t r = ReadTableRow(t, static_cast<std::int32_t>(n), buffer);
        if (r == DBERR_RECORD_DELETED)
            continue;
        if (r) {
            rc = r;
            break;
        }
        rc = build(x, buffer, key);
        if (rc == DBSUCCESS)
            rc = add(x, key, n);
        ++done;
        NotifyProgress(db, 2, static_cast<std::int32_t>(n), static_cast<std::int32_t>(rows));
    }
    NotifyProgress(db, 3, static_cast<std::int32_t>(done), static_cast<std::int32_t>(rows));
    // an index whose pages did not all reach the file is not built
    if (const std::int32_t closed = closeIndex(db, x); closed && rc == DBSUCCESS)
        rc = closed;
    if (key)
        freeKey(key);
    std::free(buffer);
    return rc;
}

// The close comes first so that the driver creates the file with no index still open on it. A
// failure in create or fill leaves the record linked, and the caller decides what becomes of it;
// RebuildIndex removes it.
std::int32_t RebuildIndexFile(DatabaseHandle *db, IndexRecord *x)
{
    closeIndex(db, x);
    auto create = drv<decltype(&_DrvCreateIndex)>(db, DRV_CREATE_INDEX);
    std::int32_t rc = create ? create(x) : DBERR_MAPPING_DRV_PROC;
    return rc ? rc : FillIndex(db, x);
}

std::int32_t RebuildTableIndexes(TableHandle *t)
{
    if (!t)
        return DBERR_NULL_HTABLE;
    DatabaseHandle *db = t->database;
    // The walk can go on to x->next because a rebuild keeps the record in the chain.
    for (IndexRecord *x = db->indexes; x; x = x->next)
        if (x->table == t)
            if (std::int32_t rc = RebuildIndexFile(db, x))
                return rc;
    return DBSUCCESS;
}

// Builds a new index and links it only when it is complete, so until then a failure has just the
// file and the record to undo. Key columns are looked up by name in the table as it is now, which
// lets RecreateIndexes use definitions saved before the table was rebuilt.
std::int32_t MakeIndex(DatabaseHandle *db, TableHandle *t, const char16_t *name, const char16_t *keyExpression,
                       std::int32_t unique, std::uint32_t flags, const PreparedKeys *prepared)
{
    if (t->flags & TF_INMEMORY)
        return DBERR_NOINMEMORY_INDEX;
    // Names starting with a dollar sign do not count as user indexes. While there is no user
    // index, the index file extension is asked from the driver again; once one exists, the stored
    // extension stays.
    bool userIndex = false;
    for (IndexRecord *x = db->indexes; x && !userIndex; x = x->next)
        userIndex = x->name[0] != u'$';
    if (!userIndex) {
        char16_t te[8] = {}, xe[8] = {}, ve[8] = {};
        if (auto ext = drv<decltype(&_DrvQueryExtensions)>(db, DRV_QUERY_EXTENSIONS)) {
            ext(te, xe, ve);
            SetText(db->indexExtension, 8, xe);
        }
        db->flags |= DBF_CATALOG_CHANGED;
    }
    auto *x = new (std::nothrow) IndexRecord{};
    if (!x)
        return DBERR_MEMORY_ALLOC;
    x->database = db;
    x->table = t;
    SetText(x->name, 32, name);
    SetText(x->tableName, 32, Text(t->name, 32));
    SetText(x->keyExpression, 104, keyExpression);
    // No file is reserved yet if this fails, so only the record is freed; later errors go through
    // failure, which removes the file too.
    if (std::int32_t rc = ReserveIndexFile(db, name, x)) {
        FreeIndexRecord(x);
        return rc;
    }
    auto failure = [&](std::int32_t rc) {
        DbRemoveFile(db, x->filePath);
        FreeIndexRecord(x);
        return rc;
    };
    std::vector<std::u16string> parts;
    if (ParseKeyExpression(keyExpression, &parts))
        return failure(DBERR_INVALID_COLUMN);
    x->keyParts = new (std::nothrow) IndexKeyPart[parts.size()]{};
    if (!x->keyParts)
        return failure(DBERR_MEMORY_ALLOC);
    // Parsing succeeded, so there is at least one part and keyParts[0] exists below.
    x->keyPartCount = static_cast<std::uint32_t>(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        TableColumn *c = columnNamed(t, parts[i].c_str());
        if (!c)
            return failure(DBERR_INVALID_COLUMN);
        SetText(x->keyParts[i].columnName, 32, Text(c->name, 32));
        x->keyParts[i].column = c;
    }
    x->flags = (unique ? static_cast<std::uint32_t>(INDEXF_UNIQUE) : 0u) | flags;
    auto create = drv<decltype(&_DrvCreateIndex)>(db, DRV_CREATE_INDEX);
    if (!create)
        return failure(DBERR_MAPPING_DRV_PROC);
    if (std::int32_t rc = create(x))
        return failure(rc);
    if (std::int32_t rc = FillIndex(db, x, prepared))
        return failure(rc);
    PushIndex(db, x);
    TableColumn *lead = x->keyParts[0].column;
    // A column points to one index, the one whose key it leads. If A already has an index and A+B
    // is made, the old one is removed with its file, but only now that the new one is filled, so a
    // failed build leaves it in place.
    if (lead->index && lead->index != x)
        RemoveIndex(db, t, lead->index, true);
    lead->index = x;
    db->flags |= DBF_CATALOG_CHANGED;
    return DBSUCCESS;
}

// Saves the definitions of the indexes reached through the table's columns, in column order, and
// removes those indexes with their files. The result is meant for RecreateIndexes.
std::int32_t DetachIndexes(TableHandle *t, std::vector<SavedIndex> *definitions)
{
    definitions->clear();
    DatabaseHandle *db = t->database;
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        IndexRecord *x = t->columns[i].index;
        if (!x)
            continue;
        // The copy must be complete before RemoveIndex frees the record. Of the flags only
        // uniqueness is kept, as 1 or 0.
        SavedIndex s{};
        std::memcpy(s.name, x->name, sizeof s.name);
        std::memcpy(s.fileName, x->fileName, sizeof s.fileName);
        std::memcpy(s.keyExpression, x->keyExpression, sizeof s.keyExpression);
        std::memcpy(s.tableName, x->tableName, sizeof s.tableName);
        s.unique = (x->flags & INDEXF_UNIQUE) ? 1 : 0;
        definitions->push_back(s);
        RemoveIndex(db, t, x, true);
    }
    return DBSUCCESS;
}

// Makes the saved indexes again in their saved order and returns the first failure. If the second
// of three fails, the third is still tried and the second's code comes back.
std::int32_t RecreateIndexes(TableHandle *t, const std::vector<SavedIndex> &definitions, const PreparedKeys *prepared)
{
    DatabaseHandle *db = t->database;
    std::int32_t total = static_cast<std::int32_t>(definitions.size());
    NotifyProgress(db, 1, 0, total);
    // An index that cannot be made again does not take the others with it:
    // the table keeps every index that could be made.
    std::int32_t first = DBSUCCESS;
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const SavedIndex &s = definitions[i];
        NotifyProgress(db, 2, static_cast<std::int32_t>(i + 1), total);
        std::int32_t rc = MakeIndex(db, t, s.name, s.keyExpression, s.unique, 0, prepared);
        if (rc && first == DBSUCCESS)
            first = rc;
    }
    NotifyProgress(db, 3, total, total);
    return first;
}

namespace ops {

// Creates a user index. An index of the same name on this table is replaced, while one on another
// table is an error.
std::int32_t CreateIndex(std::int32_t hTable, const char16_t *indexName, const char16_t *columns, std::int32_t unique)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!indexName || !columns)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    if (t->flags & TF_INMEMORY)
        return DBERR_NOINMEMORY_INDEX;
    if (DatabaseReadOnly(db))
        return DBERR_INSUFFICIENT_ACCESS;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    // The record holds 104 units for the expression, terminator included.
    if (WideLength(columns) > 103)
        return DBERR_INVALID_KEYEXP_LENGTH;
    if (!(db->securityFlags & DBSF_CREATE_INDEX))
        return DBERR_NOT_PERMITTED;
    if (WideLength(indexName) >= 32)
        return DBERR_INVALID_NDX_NAME_LENGTH;
    // The leading dollar sign is kept for internal indexes; MakeIndex tells the two kinds apart by
    // it.
    if (indexName[0] == u'$' || !PathSafeName(indexName))
        return DBERR_INVALID_INDEX_NAME_CHAR;
    CatalogTableLock lock(t);
    std::int32_t rc = lock.rc();
    if (rc == DBSUCCESS && (t->flags & TF_REMOTE))
        return lock.finish(remote::CreateServerIndex(t, indexName, columns, unique));
    if (rc == DBSUCCESS) {
        if (IndexRecord *old = FindIndex(db, indexName)) {
            if (old->table != t)
                rc = DBERR_DUPLICATE_INDEX_NAME;
            else
                RemoveIndex(db, t, old, true);
        }
    }
    if (rc == DBSUCCESS) {
        std::vector<std::u16string> parts;
        // Only a key of a single column is checked for its type here. An expression that does not
        // parse passes through and is refused by MakeIndex.
        if (ParseKeyExpression(columns, &parts) == DBSUCCESS && parts.size() == 1) {
            TableColumn *c = columnNamed(t, parts[0].c_str());
            if (c && (c->type == coltype::CT_COUNTER || c->type == coltype::CT_LONGVARCHAR))
                rc = DBERR_NOT_INDEXABLE;
        }
    }
    if (rc == DBSUCCESS)
        rc = MakeIndex(db, t, indexName, columns, unique, 0);
    if (rc == DBSUCCESS)
        db->flags |= DBF_CATALOG_CHANGED;
    return lock.finish(rc);
}

std::int32_t DropIndex(std::int32_t hTable, const char16_t *indexName)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!indexName)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    if (std::int32_t rc = CheckDatabaseChange(db, DBSF_DROP_INDEX))
        return rc;
    CatalogTableLock lock(t);
    std::int32_t rc = lock.rc();
    if (rc == DBSUCCESS) {
        IndexRecord *x = FindIndex(db, indexName);
        if (!x)
            rc = DBERR_INVALID_INDEX;
        else if (t->flags & TF_REMOTE)
            rc = remote::DropServerIndex(t, indexName);
        // A missing index has already set rc, so x is not null here. For a remote table this runs
        // only after the server has dropped its index.
        if (rc == DBSUCCESS)
            RemoveIndex(db, x->table, x, !(t->flags & TF_REMOTE));
    }
    return lock.finish(rc);
}

// Rebuilds one index found by name; the table to lock is taken from its record.
std::int32_t RebuildIndex(std::int32_t hdb, const char16_t *indexName)
{
    if (hdb == 0)
        return DBERR_NULL_HDB;
    if (!indexName)
        return DBERR_NULL_PTR_PARAM;
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (std::int32_t rc = CheckDatabaseChange(db, DBSF_UPDATE_DATA))
        return rc;
    IndexRecord *x = FindIndex(db, indexName);
    if (!x || !x->table)
        return DBERR_INVALID_INDEX;
    TableHandle *t = x->table;
    CatalogTableLock lock(t);
    std::int32_t rc = lock.rc();
    if (rc == DBSUCCESS) {
        x = FindIndex(db, indexName); // the lock may have merged a changed catalog
        if (!x)
            rc = DBERR_INVALID_INDEX;
        else if (t->flags & TF_REMOTE)
            return lock.finish(remote::RebuildServerIndex(t, indexName));
    }
    // An index that could not be rebuilt is removed with its file, so that no partly filled index
    // stays in use.
    if (rc == DBSUCCESS && (rc = RebuildIndexFile(db, x)))
        RemoveIndex(db, t, x, true);
    return lock.finish(rc);
}

// Drops the table's indexes and makes them again from saved definitions. An index that cannot be
// made again is missing afterwards, and its code is returned if it was the first to fail.
std::int32_t ReindexTable(std::int32_t hTable)
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    if (std::int32_t rc = CheckDatabaseChange(t->database, DBSF_UPDATE_DATA))
        return rc;
    CatalogTableLock lock(t);
    std::int32_t rc = lock.rc();
    if (rc == DBSUCCESS && (t->flags & TF_REMOTE))
        return lock.finish(remote::ReindexServerTable(t));
    if (rc == DBSUCCESS) {
        std::vector<SavedIndex> saved;
        rc = DetachIndexes(t, &saved);
        if (rc == DBSUCCESS && !saved.empty())
            rc = RecreateIndexes(t, saved);
    }
    return lock.finish(rc);
}

} // namespace ops
} // namespace karstx
