// Row deletion and row counts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDeferredWrites.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstRows.h"

namespace karstx {

namespace ct = coltype;

namespace {

// Records 1 to *count read in turn; *count becomes the number not deleted.
std::int32_t countLiveRows(TableHandle *table, std::uint32_t *count)
{
    std::vector<unsigned char> buffer(RowReadBufferSize(table));
    std::uint32_t live = 0;
    for (std::uint32_t row = 1; row <= *count; ++row) {
        std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(row), buffer.data());
        if (rc == DBERR_RECORD_DELETED)
            continue;
        if (rc)
            return rc;
        ++live;
    }
    *count = live;
    return DBSUCCESS;
}

// The long items a row's slots refer to, added to items.
void noteLongItems(const TableHandle *table, const unsigned char *buffer, std::vector<std::uint32_t> *items)
{
    for (std::uint32_t i = 0; i < table->columnCount; ++i) {
        const TableColumn *c = &table->columns[i];
        std::uint32_t ref = 0;
        if (ct::isLong(c->type))
            std::memcpy(&ref, buffer + c->rowOffset, 4);
        if (ref)
            items->push_back(ref);
    }
}

} // namespace

std::int32_t UnindexDeletedRow(TableHandle *table, std::uint32_t row, const void *buffer)
{
    for (std::uint32_t i = 0; table->columns && i < table->columnCount; ++i)
        if (TableColumn *c = &table->columns[i]; c->index)
            if (std::int32_t rc = RemoveColumnKey(table, c, buffer, row))
                return rc;
    return DBSUCCESS;
}

std::int32_t FreeItemsOfWrittenRows(TableHandle *table, const std::vector<std::uint32_t> &items)
{
    if (items.empty())
        return DBSUCCESS;
    DatabaseHandle *db = table->database;
    auto flush = DriverProc<decltype(&_DrvFlushDbTable)>(db, DRV_FLUSH_DB_TABLE);
    auto remove = DriverProc<decltype(&_DrvRemoveVardataItem)>(db, DRV_REMOVE_VARDATA_ITEM);
    if (!flush || !remove)
        return DBERR_MAPPING_DRV_PROC;
    if (table->driverTable)
        if (std::int32_t rc = flush(table))
            return rc;
    for (std::uint32_t ref : items)
        remove(&table->vardata, ref);
    return DBSUCCESS;
}

std::int32_t DeleteRowLocal(TableHandle *table, unsigned char *buffer, std::uint32_t row, bool readFirst,
                            std::vector<std::uint32_t> *freeLater)
{
    if (readFirst)
        if (std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(row), buffer))
            return rc;
    DatabaseHandle *db = table->database;
    const RowJournalHooks &h = GetRowJournalHooks();
    // A commit's replay records the row first and keeps its long values
    // until the commit has succeeded, so that an undo finds them.
    bool replay = h.replaying && h.undoRowDeleted && h.replaying(db);
    if (replay)
        if (std::int32_t rc = h.undoRowDeleted(db, table, row, buffer))
            return rc;
    if (std::int32_t rc = UnindexDeletedRow(table, row, buffer))
        return rc;
    if (replay) {
        std::int32_t rc = DeleteTableRow(table, static_cast<std::int32_t>(row));
        if (rc == DBSUCCESS && h.rowChanged)
            rc = h.rowChanged(db, table);
        return rc;
    }
    // The row is marked deleted before its long values go.
    std::vector<std::uint32_t> items;
    noteLongItems(table, buffer, &items);
    if (std::int32_t rc = DeleteTableRow(table, static_cast<std::int32_t>(row)))
        return rc;
    if (freeLater) {
        freeLater->insert(freeLater->end(), items.begin(), items.end());
        return DBSUCCESS;
    }
    return FreeItemsOfWrittenRows(table, items);
}

namespace {

// The matching rows of a delete gathered a chunk at a time: each index then
// gives up the chunk's keys in one driver call, in key order, each leaf of
// its tree changed once, before the rows are marked deleted in row order.
// A cut still finds the call whole or absent: it is one change group.
class ChunkedDelete {
public:
    // A chunk's keys stay within a few megabytes, however long the keys.
    static constexpr std::size_t kChunkRows = 65536, kChunkBytes = 4u << 20;

    explicit ChunkedDelete(TableHandle *table, std::vector<std::uint32_t> *items) : table_(table), items_(items) {}

    // False when the driver cannot take keys in one call: the rows then go one by one.
    bool prepare()
    {
        DatabaseHandle *db = table_->database;
        if (!db->driver || !db->driver->module)
            return false;
        deleteKeys_ = reinterpret_cast<decltype(&_DrvDeleteKeys)>(GetProcedure(db->driver->module, u"_DrvDeleteKeys"));
        build_ = DriverProc<decltype(&_DrvBuildKey)>(db, DRV_BUILD_KEY);
        open_ = DriverProc<decltype(&_DrvOpenIndex)>(db, DRV_OPEN_INDEX);
        if (!deleteKeys_ || !build_ || !open_)
            return false;
        std::vector<bool> wanted(table_->columns ? table_->columnCount : 0);
        bool known = true;
        for (std::uint32_t i = 0; i < wanted.size(); ++i) {
            TableColumn *c = &table_->columns[i];
            if (ct::isLong(c->type))
                wanted[i] = true;
            if (!c->index)
                continue;
            indexes_.push_back({c, {}});
            // Every column the key is built from.
            for (std::uint32_t p = 0; p < c->index->keyPartCount; ++p) {
                const TableColumn *part = c->index->keyParts ? c->index->keyParts[p].column : nullptr;
                const std::ptrdiff_t at = part ? part - table_->columns : -1;
                if (at < 0 || std::size_t(at) >= wanted.size())
                    known = false;
                else
                    wanted[std::size_t(at)] = true;
            }
        }
        for (std::uint32_t i = 0; known && i < wanted.size(); ++i)
            if (wanted[i])
                columns_.push_back(i);
        wholeRow_ = !known;
        return !indexes_.empty();
    }

    // The columns a row's delete reads, its keys' and its long items' (null:
    // the whole row, when a key part names no column of the table).
    const std::vector<std::uint32_t> *columns() const { return wholeRow_ ? nullptr : &columns_; }

    // One matching row: its keys and long items noted, nothing changed yet.
    std::int32_t add(std::uint32_t row, unsigned char *buffer)
    {
        for (Keys &k : indexes_) {
            IndexRecord *x = k.column->index;
            if (!x->driverIndex && open_(x, table_->accessLetter, table_->shareLetter))
                return alone(row, buffer, &k);
            // This driver's keys are plain zeroed buffers of the key and a terminator.
            const std::size_t length = x->keyLength;
            if (key_.size() < 2 * (length + 1))
                key_.resize(2 * (length + 1));
            std::memset(key_.data(), 0, 2 * (length + 1));
            if (build_(x, buffer, key_.data()))
                return alone(row, buffer, &k);
            const std::size_t at = k.entries.size();
            k.entries.resize(at + length + 4);
            std::memcpy(k.entries.data() + at, key_.data(), length);
            std::memcpy(k.entries.data() + at + length, &row, 4);
            keyBytes_ += length + 4;
        }
        itemStart_.push_back(static_cast<std::uint32_t>(items_->size() + pendingItems_.size()));
        noteLongItems(table_, buffer, &pendingItems_);
        rows_.push_back(row);
        return rows_.size() >= kChunkRows || keyBytes_ >= kChunkBytes ? flush() : DBSUCCESS;
    }

    // The chunk's keys out of every index, then its rows marked deleted.
    std::int32_t flush()
    {
        if (rows_.empty())
            return DBSUCCESS;
        std::int32_t rc = DBSUCCESS;
        for (Keys &k : indexes_) {
            const auto n = static_cast<std::uint32_t>(rows_.size());
            if ((rc = deleteKeys_(k.column->index, k.entries.data(), n, nullptr)))
                break;
        }
        if (rc) {
            // An index that failed: the rows go one by one, as without the
            // batch, keys already taken out passed over.
            clearKeys();
            return oneByOne();
        }
        clearKeys();
        for (std::size_t j = 0; j < rows_.size(); ++j) {
            if ((rc = DeleteTableRow(table_, static_cast<std::int32_t>(rows_[j])))) {
                // As one by one: the failing row has lost its keys, the rows
                // after it are untouched and get theirs back.
                restoreKeysAfter(j);
                keepItemsBefore(j);
                return rc;
            }
        }
        keepItemsBefore(rows_.size());
        return DBSUCCESS;
    }

private:
    struct Keys {
        TableColumn *column;
        std::vector<unsigned char> entries; // key, then record number
    };

    // A row whose key could not be made (at index failed): the rows before
    // it go, then it goes as it would alone, which meets the same failure.
    std::int32_t alone(std::uint32_t row, unsigned char *buffer, const Keys *failed)
    {
        for (Keys *k = indexes_.data(); k != failed; ++k)
            k->entries.resize(k->entries.size() - (std::size_t(k->column->index->keyLength) + 4));
        if (std::int32_t rc = flush())
            return rc;
        return DeleteRowLocal(table_, buffer, row, false, items_);
    }

    void clearKeys()
    {
        keyBytes_ = 0;
        for (Keys &k : indexes_)
            k.entries.clear();
    }

    // The long items of the chunk's first `rows` rows, marked deleted, go
    // to the caller's list; the rest are kept by their rows.
    void keepItemsBefore(std::size_t rows)
    {
        const std::size_t base = items_->size();
        std::size_t end = rows < itemStart_.size() ? itemStart_[rows] - base : pendingItems_.size();
        items_->insert(items_->end(), pendingItems_.begin(), pendingItems_.begin() + static_cast<std::ptrdiff_t>(end));
        pendingItems_.clear();
        itemStart_.clear();
        rows_.clear();
    }

    void restoreKeysAfter(std::size_t j)
    {
        std::vector<unsigned char> buffer(RowReadBufferSize(table_));
        for (std::size_t r = j + 1; r < rows_.size(); ++r) {
            std::fill(buffer.begin(), buffer.end(), 0);
            if (ReadTableRow(table_, static_cast<std::int32_t>(rows_[r]), buffer.data()))
                continue;
            for (Keys &k : indexes_)
                AddColumnKey(table_, k.column, buffer.data(), rows_[r]);
        }
    }

    std::int32_t oneByOne()
    {
        std::vector<unsigned char> buffer(RowReadBufferSize(table_));
        std::int32_t rc = DBSUCCESS;
        for (std::size_t j = 0; j < rows_.size(); ++j) {
            std::fill(buffer.begin(), buffer.end(), 0);
            if ((rc = DeleteRowLocal(table_, buffer.data(), rows_[j], true, items_))) {
                // The rows after it stay: the keys the failed batch took
                // out of them go back.
                restoreKeysAfter(j);
                break;
            }
        }
        pendingItems_.clear();
        itemStart_.clear();
        rows_.clear();
        return rc;
    }

    TableHandle *table_;
    std::vector<std::uint32_t> *items_;
    decltype(&_DrvDeleteKeys) deleteKeys_ = nullptr;
    decltype(&_DrvBuildKey) build_ = nullptr;
    decltype(&_DrvOpenIndex) open_ = nullptr;
    std::vector<Keys> indexes_;
    std::vector<std::uint32_t> columns_;
    bool wholeRow_ = false;
    std::vector<std::uint32_t> rows_, pendingItems_, itemStart_;
    std::vector<unsigned char> key_;
    std::size_t keyBytes_ = 0;
};

} // namespace

std::int32_t DeleteRowsLocal(TableHandle *table, QExpr *expression, std::int32_t *count)
{
    *count = 0;
    const RowJournalHooks &h = GetRowJournalHooks();
    // A commit's replay records each row before it changes: one by one.
    const bool replay = h.replaying && h.undoRowDeleted && h.replaying(table->database);
    if (!replay) {
        std::vector<std::uint32_t> items;
        ChunkedDelete chunks(table, &items);
        if (chunks.prepare()) {
            auto note = [](TableHandle *, std::uint32_t row, unsigned char *buffer, void *user) -> std::int32_t {
                return static_cast<ChunkedDelete *>(user)->add(row, buffer);
            };
            std::int32_t n = 0;
            std::int32_t rc = ForEachMatchingRow(table, expression, &n, note, &chunks, false, chunks.columns());
            // Rows matched before a failure go, as they would one by one.
            if (std::int32_t f = chunks.flush(); f && rc == DBSUCCESS)
                rc = f;
            if (std::int32_t f = FreeItemsOfWrittenRows(table, items); f && rc == DBSUCCESS)
                rc = f;
            *count = rc ? 0 : n;
            return rc;
        }
    }
    auto erase = [](TableHandle *t, std::uint32_t row, unsigned char *buffer, void *user) -> std::int32_t {
        return DeleteRowLocal(t, buffer, row, false, static_cast<std::vector<std::uint32_t> *>(user));
    };
    std::vector<std::uint32_t> items;
    std::int32_t n = 0;
    std::int32_t rc = ForEachMatchingRow(table, expression, &n, erase, &items);
    // Rows deleted before a failure stay deleted, so their values go too.
    if (std::int32_t f = FreeItemsOfWrittenRows(table, items); f && rc == DBSUCCESS)
        rc = f;
    *count = rc ? 0 : n;
    return rc;
}

std::int32_t DeleteRowsCore(TransactionHandle *, TableHandle *table, QExpr *expression, std::int32_t *count)
{
    *count = 0;
    if (std::int32_t rc = LockPhysicalTable(table, u'W', u'N'))
        return rc;
    DatabaseHandle *db = table->database;
    std::int32_t rc;
    // every row of the call reaches the log together: a cut leaves all or none
    ChangeGroup group(db);
    // The journal hooks find the database's transaction themselves.
    const RowJournalHooks &j = GetRowJournalHooks();
    if (j.journals && j.journals(db, table))
        rc = j.journalDelete ? j.journalDelete(db, expression) : DBERR_NOT_SUPPORTED;
    else if (table->flags & TF_REMOTE)
        rc = remote::ServerDeleteRows(table, expression, count);
    else
        rc = DeleteRowsLocal(table, expression, count);
    // a change that did not reach the file is no success
    if (std::int32_t written = UnlockPhysicalTableWritten(table); written && !rc)
        rc = written;
    if (std::int32_t written = group.finish(); written && !rc)
        rc = written;
    if (rc)
        *count = 0;
    return rc;
}

namespace ops {

std::int32_t DeleteRows(std::int32_t hTable, std::int32_t hexp, std::int32_t *count)
{
    if (hexp == 0)
        return DBERR_NULL_HEXP;
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    TableHandle *table = nullptr;
    if (std::int32_t rc = checkHandleAs(hTable, HT_HTABLE, table))
        return rc == DBERR_NULL_HTABLE ? rc : DBERR_INVALID_HTABLE;
    if (table->kind != TABLE_KIND_DRIVER)
        return DBERR_INVALID_HTABLE;
    QExpr *expression = nullptr;
    if (checkHandleAs(hexp, HT_HEXP, expression))
        return DBERR_INVALID_HEXP;
    DatabaseHandle *db = table->database;
    if (expression->database != db || expression->table != table)
        return DBERR_INVALID_HEXP;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (std::int32_t rc = query::CheckExpressionHandle(expression))
        return rc;
    if (!(db->securityFlags & DBSF_DELETE_DATA))
        return DBERR_NOT_PERMITTED;
    std::int32_t rc = DeleteRowsCore(db->transaction, table, expression, count);
    if (rc)
        *count = 0;
    return rc;
}

std::int32_t GetTableRowCount(std::int32_t hTable, std::int32_t hexp, std::int32_t *count)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    TableHandle *table = nullptr;
    if (std::int32_t rc = ResolveTableHandle(hTable, false, &table))
        return rc;
    DatabaseHandle *db = table->database;
    if (!(db->securityFlags & DBSF_VIEW_DATA))
        return DBERR_NOT_PERMITTED;
    QExpr *expression = nullptr;
    if (hexp) {
        if (checkHandleAs(hexp, HT_HEXP, expression))
            return DBERR_INVALID_HEXP;
        if (expression->table != table)
            return DBERR_INVALID_HEXP;
    }
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = AcquireTableLock(table, u'R', u'R');
    if (rc) {
        UnlockDbSemaphore(db);
        return rc;
    }
    if (table->flags & TF_REMOTE) {
        std::uint32_t n = 0;
        rc = remote::ServerTableRowCount(table, expression, &n);
        if (rc == DBSUCCESS)
            *count = static_cast<std::int32_t>(n);
    } else if (!expression || expression->termCount == 0) {
        std::uint32_t n = 0;
        rc = QueryTableRowCount(table, &n);
        // A table file's size is its highest record number, deleted records
        // included until the table is packed: count the live ones.
        if (rc == DBSUCCESS && table->kind == TABLE_KIND_DRIVER && !(table->flags & TF_INMEMORY))
            rc = countLiveRows(table, &n);
        if (rc == DBSUCCESS)
            *count = static_cast<std::int32_t>(n);
    } else {
        rc = query::ValidateExpression(expression);
        std::int32_t n = 0;
        auto tally = [](TableHandle *, std::uint32_t, unsigned char *, void *) -> std::int32_t { return DBSUCCESS; };
        // Counting reports no progress of its own to the database's procedure.
        EventProcSave saved{};
        SuspendEventProc(db, &saved);
        if (rc == DBSUCCESS)
            rc = ForEachMatchingRow(table, expression, &n, tally, nullptr);
        RestoreEventProc(db, &saved);
        if (rc == DBSUCCESS)
            *count = n;
    }
    ReleaseTableLock(table);
    UnlockDbSemaphore(db);
    return rc;
}

} // namespace ops
} // namespace karstx
