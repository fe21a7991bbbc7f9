// Altering a table's columns by rebuilding it: a work table is made from
// the new column specification, the records are copied over, and the two
// records exchange their contents so the caller's handle holds the result.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

namespace {

template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

std::int32_t commonChecks(std::int32_t hTable, const char16_t *columns, TableHandle *&t)
{
    if (!columns)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (!(db->securityFlags & DBSF_MODIFY_TABLE))
        return DBERR_NOT_PERMITTED;
    return DBSUCCESS;
}

void releaseAllLevels(TableHandle *t)
{
    while (t->lockCount > 0 && t->lockOwnerThread == CurrentThreadId())
        UnlockPhysicalTable(t);
}

std::int32_t packQuietly(TableHandle *t)
{
    EventProcSave save{};
    SuspendEventProc(t->database, &save);
    std::int32_t rc = PackTableFile(t, 0);
    RestoreEventProc(t->database, &save);
    return rc;
}

// Copies every record of `from` into `to`, column by column for the columns
// of the same name; a new counter column receives the record number.
std::int32_t copyRecords(TableHandle *from, TableHandle *to, bool numberNewCounter)
{
    DatabaseHandle *db = from->database;
    std::uint32_t rows = 0;
    if (std::int32_t rc = QueryTableRowCount(from, &rows))
        return rc;
    std::size_t inWidth = std::max<std::size_t>(from->rowBufferWidth, 8) + 64;
    std::size_t outWidth = std::max<std::size_t>(to->rowBufferWidth, 8) + 64;
    auto *in = static_cast<unsigned char *>(std::calloc(1, inWidth));
    auto *out = static_cast<unsigned char *>(std::calloc(1, outWidth));
    if (!in || !out) {
        std::free(in);
        std::free(out);
        return DBERR_MEMORY_ALLOC;
    }
    std::vector<std::pair<const TableColumn *, const TableColumn *>> pairs;
    for (std::uint32_t i = 0; i < to->columnCount; ++i)
        for (std::uint32_t k = 0; k < from->columnCount; ++k)
            if (SameName(to->columns[i].name, from->columns[k].name))
                pairs.emplace_back(&from->columns[k], &to->columns[i]);
    NotifyProgress(db, 1, 0, static_cast<std::int32_t>(rows));
    std::int32_t rc = DBSUCCESS;
    for (std::uint32_t n = 1; rc == DBSUCCESS && n <= rows; ++n) {
        std::memset(in, 0, inWidth);
        std::memset(out, 0, outWidth);
        rc = ReadTableRow(from, static_cast<std::int32_t>(n), in);
        if (rc == DBERR_RECORD_DELETED) {
            rc = DBSUCCESS;
            continue;
        }
        if (rc)
            break;
        for (auto [src, dst] : pairs)
            std::memcpy(out + dst->rowOffset, in + src->rowOffset, std::min(src->byteWidth, dst->byteWidth));
        if (numberNewCounter && to->counterColumn)
            std::memcpy(out + to->counterColumn->rowOffset, &n, 4);
        std::uint32_t rec = 0;
        rc = AppendTableRecord(to, out, &rec);
        if (NotifyProgress(db, 2, static_cast<std::int32_t>(n), static_cast<std::int32_t>(rows)))
            rc = rc ? rc : DBERR_STOPPED_BY_USER;
    }
    NotifyProgress(db, 3, static_cast<std::int32_t>(rows), static_cast<std::int32_t>(rows));
    std::free(in);
    std::free(out);
    return rc;
}

// The rebuilt table takes over the old variable-data file, so the copied
// references stay valid.
void takeOverVardata(DatabaseHandle *db, TableHandle *old, TableHandle *work)
{
    if (!old->vardata.longColumnCount || !work->vardata.longColumnCount)
        return;
    if (work->vardata.file)
        if (auto close = drv<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
            close(&work->vardata);
    if (old->vardata.file)
        if (auto close = drv<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
            close(&old->vardata);
    DbRemoveFile(db, work->vardata.path);
    std::memcpy(work->vardata.fileName, old->vardata.fileName, sizeof work->vardata.fileName);
    std::memcpy(work->vardata.path, old->vardata.path, sizeof work->vardata.path);
    SetText(work->vardata.baseName, 32, Text(old->name, 32));
    old->vardata.fileName[0] = old->vardata.path[0] = old->vardata.baseName[0] = 0;
    delete[] old->vardata.longColumns;
    old->vardata.longColumns = nullptr;
    old->vardata.longColumnCount = 0;
}

// The two records exchange contents, each keeping its place in the list;
// what was made over a's old columns is refused from now on.
void exchangeRecords(TableHandle *a, TableHandle *b)
{
    noteColumnsChanged(handleOf(a));
    TableHandle *ap = a->prev, *an = a->next, *bp = b->prev, *bn = b->next;
    TableHandle tmp;
    std::memcpy(static_cast<void *>(&tmp), a, sizeof tmp);
    std::memcpy(static_cast<void *>(a), b, sizeof tmp);
    std::memcpy(static_cast<void *>(b), &tmp, sizeof tmp);
    a->prev = ap;
    a->next = an;
    b->prev = bp;
    b->next = bn;
    LinkTableColumns(a);
    LinkTableColumns(b);
}

// Points the old table's indexes (by name) at the rebuilt table's columns;
// those whose leading column is gone are dropped with their files.
void handOverIndexes(DatabaseHandle *db, TableHandle *rebuilt, TableHandle *former)
{
    for (std::uint32_t i = 0; i < former->columnCount; ++i)
        former->columns[i].index = nullptr;
    for (IndexRecord *x = db->indexes; x;) {
        IndexRecord *next = x->next;
        if (x->table == rebuilt || x->table == former || SameName(x->tableName, rebuilt->name)) {
            TableColumn *lead = x->keyPartCount ? FindTableColumn(rebuilt, x->keyParts[0].columnName) : nullptr;
            if (!lead) {
                x->table = rebuilt;
                RemoveIndex(db, rebuilt, x, true);
            } else {
                x->table = rebuilt;
                SetText(x->tableName, 32, Text(rebuilt->name, 32));
                for (std::uint32_t k = 0; k < x->keyPartCount; ++k)
                    x->keyParts[k].column = FindTableColumn(rebuilt, x->keyParts[k].columnName);
                lead->index = x;
            }
        }
        x = next;
    }
}

std::int32_t dropColumns(TableHandle *t, const char16_t *columns, bool &tableLocked)
{
    DatabaseHandle *db = t->database;
    std::int32_t rc = DBSUCCESS;
    // The names to drop: bare, bracketed or quoted, optionally "table.name".
    std::vector<bool> keep(t->columnCount, true);
    const char16_t *p = columns;
    for (;;) {
        while (*p == u' ' || *p == u'\t' || *p == u',' || *p == u'\r' || *p == u'\n')
            ++p;
        if (!*p)
            break;
        std::u16string name;
        for (;;) {
            name.clear();
            if (*p == u'[' || *p == u'"') {
                if (!ReadEnclosedName(p, name))
                    return DBERR_INVALID_COL_NAME;
            } else {
                while (*p && *p != u',' && *p != u' ' && *p != u'\t' && *p != u'.')
                    name += *p++;
            }
            if (*p == u'.') {
                ++p; // a table qualifier: the column name follows
                continue;
            }
            break;
        }
        TableColumn *c = nullptr;
        for (std::uint32_t i = 0; i < t->columnCount; ++i)
            if (SameName(t->columns[i].name, name.c_str())) {
                c = &t->columns[i];
                keep[i] = false;
            }
        if (!c)
            return DBERR_INVALID_COL_NAME;
        for (IndexRecord *x = db->indexes; x; x = x->next)
            if (x->table == t && x->keyPartCount > 1)
                for (std::uint32_t k = 0; k < x->keyPartCount; ++k)
                    if (x->keyParts[k].column == c)
                        return DBERR_UNBAL_COMPOUND_KEY;
    }
    bool any = false;
    for (bool k : keep)
        any = any || k;
    if (!any)
        return DBERR_NO_COLUMNS_LEFT;
    // Kept columns keep their names (bracketed) and their defaults.
    std::u16string spec = ColumnSpecificationOf(t, true, &keep);
    if ((rc = packQuietly(t)))
        return rc;
    TableHandle *work = nullptr;
    if ((rc = CreateLocalTable(db, u"dropcoltbl", spec.c_str(), 0, &work)))
        return rc;
    if ((rc = LockPhysicalTable(work, u'W', u'N')) == DBSUCCESS)
        rc = copyRecords(t, work, false);
    if (rc) {
        DestroyTable(db, work, 0);
        return rc;
    }
    releaseAllLevels(work);
    releaseAllLevels(t);
    tableLocked = false;
    bool sharedVardata = t->vardata.longColumnCount && work->vardata.longColumnCount;
    takeOverVardata(db, t, work);
    SetText(work->name, 32, Text(t->name, 32));
    if (work->counterColumn && work->counterColumn->index)
        RemoveIndex(db, work, work->counterColumn->index, true);
    exchangeRecords(t, work); // t now holds the rebuilt table, work the old one
    handOverIndexes(db, t, work);
    DestroyTable(db, work, TBLDROP_SAVEINDEX | (sharedVardata ? TBLDROP_SAVEVDATA : 0));
    // The pack renumbered the records: the handed-over index files are
    // filled afresh so that they name the records as they now are.
    if ((rc = LockPhysicalTable(t, u'W', u'N')) == DBSUCCESS) {
        tableLocked = true;
        for (IndexRecord *x = db->indexes; x && rc == DBSUCCESS;) {
            IndexRecord *next = x->next;
            if (x->table == t && (rc = RebuildIndexFile(db, x)))
                RemoveIndex(db, t, x, true);
            x = next;
        }
    }
    if (rc) {
        db->flags |= DBF_CATALOG_CHANGED;
        return rc;
    }
    if (auto calc = drv<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
        calc(t);
    db->flags |= DBF_CATALOG_CHANGED;
    return DBSUCCESS;
}

std::int32_t addColumns(TableHandle *t, const char16_t *columns, bool &tableLocked)
{
    DatabaseHandle *db = t->database;
    std::int32_t rc = DBSUCCESS;
    std::u16string added = columns;
    while (!added.empty() && (added.back() == u' ' || added.back() == u'\t'))
        added.pop_back();
    std::u16string spec = ColumnSpecificationOf(t, true) + u"," + added;
    std::vector<ColumnSpec> check;
    if ((rc = ParseColumnSpecification(spec.c_str(), &check)))
        return rc;
    std::vector<SavedIndex> saved;
    DetachIndexes(t, &saved);
    if ((rc = packQuietly(t))) {
        RecreateIndexes(t, saved);
        return rc;
    }
    // Made under a name of its own so the two tables' locks stay apart.
    TableHandle *work = nullptr;
    if ((rc = CreateLocalTable(db, u"addcoltbl", spec.c_str(), 0, &work))) {
        RecreateIndexes(t, saved);
        return rc;
    }
    bool newCounter = work->counterColumn && !t->counterColumn;
    if ((rc = LockPhysicalTable(work, u'W', u'N')) == DBSUCCESS)
        rc = copyRecords(t, work, newCounter);
    if (rc == DBSUCCESS && newCounter && work->counterColumn->index)
        rc = FillIndex(db, work->counterColumn->index);
    if (rc) {
        DestroyTable(db, work, 0);
        RecreateIndexes(t, saved);
        return rc;
    }
    bool sharedVardata = t->vardata.longColumnCount && work->vardata.longColumnCount;
    SetText(work->name, 32, Text(t->name, 32));
    for (IndexRecord *x = db->indexes; x; x = x->next)
        if (x->table == work)
            SetText(x->tableName, 32, Text(t->name, 32));
    // The indexes come first: should they fail, the old table still owns
    // its variable data and survives whole.
    if ((rc = RecreateIndexes(work, saved))) {
        DestroyTable(db, work, 0);
        RecreateIndexes(t, saved);
        return rc;
    }
    takeOverVardata(db, t, work);
    releaseAllLevels(work);
    releaseAllLevels(t);
    tableLocked = false;
    exchangeRecords(t, work);
    for (std::uint32_t i = 0; i < work->columnCount; ++i)
        work->columns[i].index = nullptr;
    for (IndexRecord *x = db->indexes; x; x = x->next)
        if (x->table == work)
            x->table = t;
    DestroyTable(db, work, sharedVardata ? TBLDROP_SAVEVDATA : 0);
    if (auto calc = drv<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
        calc(t);
    db->flags |= DBF_CATALOG_CHANGED;
    return DBSUCCESS;
}

// Checks, then runs a rebuild under the catalog and the table's write
// lock; a rebuild that lets go of the table clears tableLocked, one that
// takes it again sets it, so that every level held is released after.
std::int32_t rebuildLocked(std::int32_t hTable, const char16_t *columns,
                           std::int32_t (*rebuild)(TableHandle *, const char16_t *, bool &))
{
    TableHandle *t = nullptr;
    if (std::int32_t rc = commonChecks(hTable, columns, t))
        return rc;
    DatabaseHandle *db = t->database;
    bool cat = false, tableLocked = false;
    std::int32_t rc = LockCatalogAndTable(t, &cat, &tableLocked);
    if (rc == DBSUCCESS && (t->flags & TF_REMOTE))
        rc = remote::AlterServerTableColumns(t, columns, rebuild == addColumns);
    else if (rc == DBSUCCESS)
        rc = rebuild(t, columns, tableLocked);
    if (tableLocked)
        releaseAllLevels(t);
    std::int32_t urc = cat ? UnlockCatalog(db) : DBSUCCESS;
    return rc ? rc : urc;
}

} // namespace

namespace ops {

std::int32_t DropTableColumns(std::int32_t hTable, const char16_t *columns)
{
    return rebuildLocked(hTable, columns, dropColumns);
}

std::int32_t AddTableColumns(std::int32_t hTable, const char16_t *columns)
{
    return rebuildLocked(hTable, columns, addColumns);
}

} // namespace ops
} // namespace karstx
