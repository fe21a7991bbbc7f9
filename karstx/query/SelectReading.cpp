/*
 * Turns a select's token, a 0-based row offset and a column name into a value, given as a variant,
 * as stored bytes, as text or as part of a whole row's text. A value read resolves the token,
 * holds the lock of the table behind the results, finds the column's position in the results data
 * set and then gets the row's bytes. Rows of memory tables are read in place from the row list,
 * while made tables, views and server selects go through a cache of row slots filled on demand.
 * Long values are not in the row, which holds a reference that is followed to the column's own
 * table. The select record carries the slot cache, the memo of column names and the row counter
 * between calls, so even a read changes it.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/core/remote/KarstClient.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

// A table row copied into the data set's layout: the read's code (0 or 1117
// copy the values; other failures leave the buffer zeroed).
std::int32_t readBaseRowToDS(TableHandle *table, std::int32_t row, DataSetHandle *ds, unsigned char *buffer,
                             std::int32_t width)
{
    // The record is read in the table's own layout first, because the data set can hold other
    // columns at other offsets. Record numbers start at 1, so offset 0 reads record 1.
    std::vector<unsigned char> record(table->rowBufferWidth + 8, 0);
    std::int32_t rc = ReadTableRow(table, row + 1, record.data());
    if (rc != DBSUCCESS && rc != DBERR_RECORD_DELETED) {
        std::memset(buffer, 0, static_cast<std::size_t>(width));
        return rc;
    }
    // A column is copied only when it lies wholly inside both the record and the target row. One
    // that does not leaves its place in the buffer as it was.
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        if (c->rowOffset + c->byteWidth <= table->rowBufferWidth &&
            ds->columns[i].offset + static_cast<std::int32_t>(c->byteWidth) <= width)
            std::memcpy(buffer + ds->columns[i].offset, record.data() + c->rowOffset, c->byteWidth);
    }
    return rc;
}

// Loads a view's row for the slot cache. The base table is locked around the read, since the view
// has no rows of its own, and the lock is given back on success and failure alike.
std::int32_t loadViewRowSlot(SelectHandle *s, std::int32_t offset, void *row)
{
    TableHandle *results = s->resultsTable;
    TableHandle *base = results->baseTable;
    DataSetHandle *ds = results->resultsDataSet;
    std::int32_t width = static_cast<std::int32_t>(ds->rowBufferWidth);
    if (std::int32_t rc = AcquireTableLock(base, u'R', u'R'))
        return rc;
    // The view's own dispatch finds the row id of the offset.
    std::int32_t rc = ReadTableRow(results, offset + 1, row);
    // GetResultRow has checked the offset against the view's row count before it comes here. A
    // range answer then means that the row ids and the base table disagree, which is an internal
    // error and not the end of the list.
    if (rc == DBERR_RECORD_RANGE)
        rc = DBERR_ENGINE_INTERNAL;
    // A failed read must not leave part of a row in the slot. A deleted record keeps its bytes,
    // and its code goes up to GetResultRow.
    if (rc != DBSUCCESS && rc != DBERR_RECORD_DELETED)
        std::memset(row, 0, static_cast<std::size_t>(width));
    ReleaseTableLock(base);
    return rc;
}

// Loads a made table's row for the slot cache. The limit is the number of rows the select stored,
// not what the table itself would accept as a record number.
std::int32_t loadMadeTableRowSlot(SelectHandle *s, std::int32_t offset, void *row)
{
    if (offset < 0 || offset >= s->storedRows)
        return DBERR_NO_DATA;
    TableHandle *made = s->resultsTable;
    DataSetHandle *ds = made->resultsDataSet;
    return readBaseRowToDS(made, offset, ds, static_cast<unsigned char *>(row),
                           static_cast<std::int32_t>(ds->rowBufferWidth));
}

// A select the server holds gives each row on request.
std::int32_t loadServerRowSlot(SelectHandle *s, std::int32_t offset, void *row)
{
    // Without a results data set the row width is passed as 0.
    DataSetHandle *ds = s->resultsTable->resultsDataSet;
    return remote::FetchRemoteResultRow(s, offset, row, ds ? ds->rowBufferWidth : 0);
}

// Hooks that do nothing, the defaults of a new cache: its rows are copies that are read and thrown
// away, so there is nothing to store or release.
std::int32_t returnZero(SelectHandle *, std::int32_t, const void *) { return 0; }
std::int32_t dropZero(SelectHandle *, std::int32_t, void *) { return 0; }

// Makes a slot the most recently used one. The slots form a closed ring in which the tail's next
// is the head, so the tail becomes the head by moving the two marks alone. A slot in the middle is
// unlinked and put between tail and head: in the ring A B C D with head A, using C gives C A B D,
// and the tail stays D.
void moveToHead(RowSlotCache *c, RowSlot *s)
{
    if (c->head == s)
        return;
    if (c->tail == s) {
        // The ring turns one step.
        c->head = s;
        c->tail = s->prev;
        return;
    }
    s->prev->next = s->next;
    s->next->prev = s->prev;
    s->next = c->head;
    s->prev = c->tail;
    c->head->prev = s;
    c->tail->next = s;
    c->head = s;
}

// Chooses the slot for a new row: the one unused for longest that has no pins, searched from the
// tail towards the head. The head is not looked at, and when the walk finds nothing the tail is
// taken and its pins are dropped. In a cache of one slot head and tail are the same, so the walk
// ends at once and that slot is used.
RowSlot *recycleRowSlot(RowSlotCache *c, SelectHandle *owner)
{
    RowSlot *s = nullptr;
    for (RowSlot *p = c->tail; p != c->head; p = p->prev)
        if (p->pins == 0) {
            s = p;
            break;
        }
    if (!s) {
        s = c->tail;
        s->pins = 0;
    }
    // The write has to come before the slot is cleared, because the hook needs the old offset to
    // know which row the bytes belong to.
    if (s->dirty && c->writeBack)
        c->writeBack(owner, s->offset, s->row);
    s->offset = -1;
    s->pins = 0;
    s->dirty = false;
    // As the head, the slot is now the last one that later misses would reuse.
    moveToHead(c, s);
    return s;
}

// Lists are read row after row, and sorted rows lie scattered in memory:
// the row after offset is fetched while this one is read (rows of the
// list's file are read a window at a time).
inline void prefetchNextListedRow(const TableHandle *t, std::int32_t offset)
{
    // The last row has no successor, and reading the entry after it would go past the list.
    if (offset + 1 >= t->rowList->count)
        return;
    const unsigned char *next = reinterpret_cast<unsigned char **>(t->rowList->items)[offset + 1];
    // Such an entry stands for a row in the list's file and is not the address of row bytes, so
    // there is nothing to prefetch from it.
    if (IsFileRowEntry(next))
        return;
    // A prefetch is a hint and changes no state. The second one reaches the next 64 bytes, the
    // usual size of a cache line, when the row is longer than that.
    __builtin_prefetch(next);
    if (t->rowBufferWidth > 64)
        __builtin_prefetch(next + 64);
}

// Resolves a token and tells two failures apart: 0 is a null handle, and anything that is not a
// live select is an invalid one. rc is set on every path, so callers may return it whenever the
// result is null.
SelectHandle *selectOf(std::int32_t hselect, std::int32_t &rc)
{
    rc = DBSUCCESS;
    if (hselect == 0) {
        rc = DBERR_NULL_HSELECT;
        return nullptr;
    }
    SelectHandle *s = nullptr;
    if (checkHandleAs(hselect, HT_HSELECT, s)) {
        rc = DBERR_INVALID_HSELECT;
        return nullptr;
    }
    return s;
}

// FindPhysicalTable, with the results of a select over a driver table
// answered without the walk.
inline TableHandle *physicalTableOf(TableHandle *results)
{
    // A driver table is its own physical table, and a memory table or view directly over one needs
    // a single step. Deeper chains, such as a select over another select's results, take the full
    // walk.
    if (results->kind == TABLE_KIND_DRIVER)
        return results;
    TableHandle *base = results->baseTable;
    if ((results->kind == TABLE_KIND_MEMORY || results->kind == TABLE_KIND_VIEW) && base &&
        base->kind == TABLE_KIND_DRIVER)
        return base;
    return FindPhysicalTable(results);
}

// Holds the table semaphore of the driver table behind a select's results.
// A driver table's free semaphore is taken and given back here directly
// (what LockStorageSemaphore and UnlockStorageSemaphore do for it, every
// value of a list read takes it once); anything else goes through them.
struct StorageLock {
    TableHandle *table = nullptr;
    // The code of taking the lock. Callers must test it before they read, and the destructor gives
    // the lock back only when it is DBSUCCESS.
    std::int32_t rc = DBSUCCESS;
    // A read that opened no side file of the table has none to close.
    bool closeIdleFiles = true;
    std::uint32_t self = 0; // the thread's id, once asked
    // Without a results table there is nothing to lock and rc stays DBSUCCESS, so a held lock does
    // not prove that results exist. Callers find that out from the data set or from GetResultRow.
    explicit StorageLock(SelectHandle *s)
    {
        TableHandle *results = s->resultsTable;
        table = results ? physicalTableOf(results) : nullptr;
        if (!table)
            table = results;
        if (!table)
            return;
        // The thread's id is stored while the semaphore is tried, so the destructor can release
        // with the same id without asking again. If another thread holds the semaphore, the
        // attempt fails and LockStorageSemaphore below does the waiting.
        if (table->kind == TABLE_KIND_DRIVER &&
            (!table->semaphore || table->semaphore->tryLockAs(self = CurrentThreadId())))
            return;
        rc = LockStorageSemaphore(table);
    }
    ~StorageLock()
    {
        // Idle files are closed while the semaphore is still held, so that no other thread can be
        // using the table's files at that moment.
        if (table && rc == DBSUCCESS) {
            if (closeIdleFiles)
                CloseIdleTableFiles(table);
            if (table->kind != TABLE_KIND_DRIVER)
                UnlockStorageSemaphore(table);
            else if (table->semaphore)
                table->semaphore->unlockAs(self ? self : CurrentThreadId());
        }
    }
};

// Finds a column by name or by 1-based position, after skipping leading blanks. "  3" gives index
// 2, "0" is refused and "3a" is looked up as a name. On failure index can be -1, so it must not be
// used unless the code is DBSUCCESS.
std::int32_t findColumn(SelectHandle *s, const char16_t *name, std::int32_t &index)
{
    DataSetHandle *ds = ResultsDataSetOf(s);
    index = -1;
    if (!ds)
        return DBERR_NO_RESULTS_TABLE;
    while (*name == u' ')
        ++name;
    bool digits = *name != 0;
    std::int32_t n = 0;
    for (const char16_t *p = name; *p; ++p) {
        // The limit is tested before the next digit is added, so n stays at or below 1,000,009 and
        // cannot overflow. A longer run of digits is no longer taken as a position and is looked
        // up as a name.
        if (*p < u'0' || *p > u'9' || n > 100000) {
            digits = false;
            break;
        }
        n = n * 10 + (*p - u'0');
    }
    if (digits) {
        if (n < 1 || n > ds->columnCount)
            return DBERR_INVALID_COLUMN;
        index = n - 1;
        return DBSUCCESS;
    }
    std::int32_t matches = 0;
    // The count of matches separates an unknown name from one that several columns of a join
    // share. A shared name is refused, since taking the first match could give the wrong table's
    // value.
    index = FindDSColumn(ds, name, &matches);
    if (matches > 1)
        return DBERR_AMBIGUOUS_COL_NAME;
    return index < 0 ? DBERR_INVALID_COLUMN : DBSUCCESS;
}

// The long value of a results row: an allocated text (null for none) or an
// allocated length-prefixed block.
std::int32_t loadLongValue(SelectHandle *s, const DSColumn &dc, const unsigned char *row, void **out)
{
    *out = nullptr;
    // The row stores a 4-byte reference in place of a long value, and 0 means that there is none.
    // It is copied out because a column's offset need not be aligned for a direct read.
    std::uint32_t ref = 0;
    std::memcpy(&ref, row + dc.offset, 4);
    if (!ref)
        return DBSUCCESS;
    // The reference belongs to the table the column descriptor came from, not to the results
    // table. With joined tables each column can therefore lead to a different source.
    TableHandle *source = FindPhysicalTable(dc.column->table);
    if (!source)
        return DBSUCCESS;
    if (dc.column->type == ct::CT_LONGVARBINARY) {
        // The length is not handed on, because the block starts with it.
        std::uint32_t length = 0;
        return LoadBinVardataItem(s->database, &source->vardata, ref, out, &length);
    }
    // An empty text is freed and given as null, so callers test one pointer to learn that there is
    // no text.
    char16_t *text = nullptr;
    std::int32_t rc = LoadVardataText(s->database, &source->vardata, ref, &text);
    if (rc == DBSUCCESS && text && !text[0]) {
        std::free(text);
        text = nullptr;
    }
    *out = text;
    return rc;
}

// A long text value of a results row as a string (empty for none).
std::int32_t loadLongText(SelectHandle *s, const DSColumn &dc, const unsigned char *row, std::u16string &text)
{
    // The string is left untouched when the row has no value, so callers pass one that is still
    // empty.
    void *value = nullptr;
    if (std::int32_t rc = loadLongValue(s, dc, row, &value))
        return rc;
    if (value)
        text = static_cast<char16_t *>(value);
    std::free(value);
    return DBSUCCESS;
}

// Takes count characters, not bytes, and ends the text at its first zero. The stored value needs
// no terminator: five characters "ab", zero, "xy" give "ab", and five full characters give all
// five.
std::u16string wideAt(const unsigned char *at, std::uint32_t count)
{
    std::u16string t(count, u' ');
    std::memcpy(t.data(), at, 2 * static_cast<std::size_t>(count));
    std::size_t end = t.find(u'\0');
    if (end != std::u16string::npos)
        t.resize(end);
    return t;
}

void trimRight(std::u16string &t)
{
    while (!t.empty() && t.back() == u' ')
        t.pop_back();
}

// For a text of blanks the search finds nothing and returns the largest size_t, which the minimum
// turns into the text's length. So "  12" loses two characters and "   " becomes empty.
void trimLeft(std::u16string &t) { t.erase(0, std::min(t.find_first_not_of(u' '), t.size())); }

// Reads a number from any byte offset. Copying the bytes avoids a misaligned access, which a cast
// pointer could cause.
template <class T>
T valueAt(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The largest double has 309 digits before the point. With a sign, the point and six decimals that
// makes 317 characters, so 400 are enough. 1.5 becomes "1.500000".
std::u16string fixedText(double v)
{
    char16_t buf[400];
    FormatWide(buf, u"%f", v);
    return buf;
}

} // namespace

// Builds an empty cache, or returns null for sizes below 1 or when memory runs out. The load hook
// is still null afterwards and must be set before the first pin, otherwise a miss answers
// DBERR_NO_DATA.
RowSlotCache *CreateRowSlotCache(std::int32_t slotCount, std::int32_t slotSize)
{
    if (slotCount < 1 || slotSize < 1)
        return nullptr;
    auto *c = static_cast<RowSlotCache *>(std::calloc(1, sizeof(RowSlotCache)));
    if (!c)
        return nullptr;
    // Slot sizes are rounded up to a multiple of 8 so that every row in the block starts 8-byte
    // aligned: 13 becomes 16, and 16 stays 16.
    std::size_t size = (static_cast<std::size_t>(slotSize) + 7) / 8 * 8;
    c->slots = static_cast<RowSlot *>(std::calloc(static_cast<std::size_t>(slotCount), sizeof(RowSlot)));
    c->block = static_cast<unsigned char *>(std::calloc(static_cast<std::size_t>(slotCount), size));
    // Either allocation may have failed alone. Freeing a null pointer does nothing, so one path
    // cleans up after both cases.
    if (!c->slots || !c->block) {
        std::free(c->slots);
        std::free(c->block);
        std::free(c);
        return nullptr;
    }
    c->slotCount = slotCount;
    c->slotSize = static_cast<std::int32_t>(size);
    // The slots are linked into a ring in both directions. With three slots, slot 0 has next 1 and
    // prev 2; a single slot points to itself both ways.
    for (std::int32_t i = 0; i < slotCount; ++i) {
        RowSlot &s = c->slots[i];
        s.offset = -1;
        s.row = c->block + static_cast<std::size_t>(i) * size;
        s.next = &c->slots[(i + 1) % slotCount];
        s.prev = &c->slots[(i + slotCount - 1) % slotCount];
    }
    c->head = &c->slots[0];
    c->tail = &c->slots[slotCount - 1];
    c->writeBack = returnZero;
    c->drop = dropZero;
    return c;
}

// Finds the row in the cache or loads it, and adds a pin that UnpinRowSlot takes off. The search
// starts at the head, where the rows used last are. The offset must be 0 or more, because -1 marks
// empty slots and would match one of them.
std::int32_t PinRowSlot(RowSlotCache *c, SelectHandle *owner, std::int32_t offset, RowSlot **out)
{
    RowSlot *p = c->head;
    for (std::int32_t i = 0; i < c->slotCount; ++i, p = p->next)
        if (p->offset == offset) {
            moveToHead(c, p);
            ++p->pins;
            *out = p;
            return DBSUCCESS;
        }
    RowSlot *s = recycleRowSlot(c, owner);
    s->offset = offset;
    s->dirty = false;
    s->pins = 1;
    std::int32_t rc = c->load ? c->load(owner, offset, s->row) : DBERR_NO_DATA;
    if (rc) {
        // A failed load empties the slot, so the next request loads again and does not find the
        // leftover bytes as a hit. The slot is still returned, without a pin, beside the code.
        s->offset = -1;
        s->pins = 0;
    }
    *out = s;
    return rc;
}

// Takes one pin off. The row is written only when the last pin goes, the caller asks for it and
// the slot is dirty; otherwise a dirty slot waits for its reuse or for a flush. A null slot or one
// without pins is accepted and ignored.
std::int32_t UnpinRowSlot(RowSlotCache *c, SelectHandle *owner, RowSlot *s, bool write)
{
    if (!s || s->pins == 0)
        return DBSUCCESS;
    if (--s->pins == 0 && write && s->dirty) {
        s->dirty = false;
        return c->writeBack ? c->writeBack(owner, s->offset, s->row) : DBSUCCESS;
    }
    return DBSUCCESS;
}

// Writes the dirty rows and empties the slots, pins included, so pointers to pinned slots must not
// be used afterwards. It stops at the first failed write: that slot is already emptied, and the
// ones after it are as they were.
std::int32_t FlushRowSlotCache(RowSlotCache *c, SelectHandle *owner)
{
    if (!c)
        return DBSUCCESS;
    RowSlot *p = c->head;
    for (std::int32_t i = 0; i < c->slotCount; ++i, p = p->next) {
        std::int32_t rc = DBSUCCESS;
        if (p->dirty && c->writeBack)
            rc = c->writeBack(owner, p->offset, p->row);
        p->offset = -1;
        p->pins = 0;
        p->dirty = false;
        if (rc)
            return rc;
    }
    return DBSUCCESS;
}

// Releases the cache without writing dirty rows, so changes that matter need a flush first. The
// drop hook is called for empty slots too, with offset -1.
void FreeRowSlotCache(RowSlotCache *c, SelectHandle *owner)
{
    if (!c)
        return;
    for (std::int32_t i = 0; i < c->slotCount; ++i)
        if (c->drop)
            c->drop(owner, c->slots[i].offset, c->slots[i].row);
    std::free(c->slots);
    std::free(c->block);
    std::free(c);
}

// The number of rows comes from where the results live: the stored count for made tables, the
// row-id set for views and the row list for memory tables. A null select or one without a results
// table has 0 rows.
std::int32_t ResultRowCount(SelectHandle *s)
{
    TableHandle *t = s ? s->resultsTable : nullptr;
    if (!t)
        return 0;
    if (s->options & SELF_MAKETABLE)
        return s->storedRows;
    if (t->kind == TABLE_KIND_VIEW)
        return RowIdSetCount(t->rowIdSet);
    return t->rowList ? t->rowList->count : 0;
}

// Gives a pointer to the row's bytes. For memory tables it points to the listed row itself. For
// the others it points into a cache slot that is unpinned again before the return, and slot stays
// null, so the bytes hold only until a later read reuses that slot. Use them under the lock they
// were read under, and copy what has to outlive it.
std::int32_t GetResultRow(SelectHandle *s, std::int32_t offset, const unsigned char **row, RowSlot **slot)
{
    *row = nullptr;
    *slot = nullptr;
    TableHandle *t = s->resultsTable;
    if (!t)
        return DBERR_NO_DATA;
    s->rowCounter = offset;
    if (t->kind == TABLE_KIND_MEMORY) {
        if (!t->rowList || offset < 0 || offset >= t->rowList->count)
            return DBERR_NO_DATA;
        if (std::int32_t rc = ListedRowBytes(t->rowList, offset, row))
            return rc;
        prefetchNextListedRow(t, offset);
        return *row ? DBSUCCESS : DBERR_NO_DATA;
    }
    std::int32_t count = ResultRowCount(s);
    if (offset < 0 || offset >= count)
        return DBERR_NO_DATA;
    // The cache is made at the first read. It takes about 128 KB of rows, but at least 32 slots
    // and no more than there are rows: width 100 gives 1310 slots, width 8000 gives 16 and is
    // raised to 32, and a result of 5 rows gets 5. The count is at least 1 here, since the offset
    // was found to be below it.
    if (!s->cache) {
        DataSetHandle *ds = t->resultsDataSet;
        std::int32_t width = ds && ds->rowBufferWidth ? static_cast<std::int32_t>(ds->rowBufferWidth) : 8;
        std::int32_t slots = std::min(std::max(131072 / width, 32), count);
        s->cache = CreateRowSlotCache(slots, width);
        if (!s->cache)
            return DBERR_NO_DATA;
        // The server option is tested first, so a select that has both options gets its rows from
        // the server and not from a local made table.
        s->cache->load = (s->options & SELECT_SERVER_COUNTERPART) ? loadServerRowSlot
                         : (s->options & SELF_MAKETABLE)           ? loadMadeTableRowSlot
                                                                   : loadViewRowSlot;
    }
    RowSlot *p = nullptr;
    std::int32_t rc = PinRowSlot(s->cache, s, offset, &p);
    if (rc == DBERR_RECORD_DELETED) {
        // A view's base row deleted after the select is not delivered.
        p->offset = -1;
        p->pins = 0;
        return DBERR_RECORD_DELETED;
    }
    // Other load failures are folded into the answer for an absent row, so the loader's own code
    // does not reach the caller.
    if (rc)
        return DBERR_NO_DATA;
    // The pin is needed only while the row is loaded. Taking it off leaves the bytes where they
    // are.
    UnpinRowSlot(s->cache, s, p, false);
    *row = p->row;
    return DBSUCCESS;
}

// Does nothing, because GetResultRow has already taken its pin off when it returns.
void ReleaseResultRow(SelectHandle *, RowSlot *) {}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

// The count is set to 0 before the token is looked up, so a failed call leaves 0 there. The
// columns argument is optional and is written only on success.
std::int32_t QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *columns)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    *count = ResultRowCount(s);
    if (columns) {
        DataSetHandle *ds = ResultsDataSetOf(s);
        *columns = ds ? ds->columnCount : 0;
    }
    return DBSUCCESS;
}

std::int32_t QuerySelectOptions(std::int32_t hselect, std::int32_t *options)
{
    if (!options)
        return DBERR_NULL_PTR_PARAM;
    *options = 0;
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    *options = s->options;
    return DBSUCCESS;
}

// Finds the base row behind a results row. Depending on the results table, the id stands after the
// row's bytes, in the list kept for a made table, in a list of ids or in ranges of ids. Base row
// ids start at 1, so the -1 set beforehand stands for no id and ends as DBERR_RECORD_RANGE.
std::int32_t QuerySelectRowId(std::int32_t hselect, std::int32_t rowOffset, std::int32_t *rowId)
{
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    if (!rowId)
        return DBERR_NULL_PTR_PARAM;
    *rowId = -1;
    TableHandle *t = s->resultsTable;
    if (!t)
        return DBERR_RECORD_RANGE;
    // The lock also covers the walk over the ranges further down, which moves a position kept in
    // the row-id set that every reader of the set shares.
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    if (rowOffset < 0 || rowOffset >= ResultRowCount(s))
        return DBERR_RECORD_RANGE;
    std::int32_t id = -1;
    if (t->kind == TABLE_KIND_MEMORY && s->rowIdsInRows && t->rowList) {
        // The select engine keeps each row's base row id with the row.
        const unsigned char *row = nullptr;
        if (std::int32_t rc = ListedRowBytes(t->rowList, rowOffset, &row))
            return rc;
        // The id lies at the row width rounded up to a multiple of 4: for rows of 10 bytes it
        // starts at byte 12.
        DataSetHandle *ds = ResultsDataSetOf(s);
        if (row && ds)
            std::memcpy(&id, row + MemoryRowIdOffset(ds->rowBufferWidth), sizeof id);
    } else if (t->kind == TABLE_KIND_DRIVER) {
        // Without a recorded id a made table's row counts as its own record, so offset 0 gives id
        // 1.
        if (s->madeRowIds && static_cast<std::size_t>(rowOffset) < s->madeRowIds->size())
            id = (*s->madeRowIds)[static_cast<std::size_t>(rowOffset)];
        else
            id = rowOffset + 1;
    } else if (RowIdRangeSet *set = t->rowIdSet) {
        if (set->rowIds) {
            if (rowOffset < set->rowIds->count)
                id = *static_cast<std::int32_t *>(DynArrayItem(set->rowIds, rowOffset));
        } else if (RangeCount(set) == 1) {
            // A single range is answered by adding: in 5 to 9, offset 3 gives 8, while offset 5
            // would give 10 and is refused. The sum is made in 64 bits, so a large first id cannot
            // overflow.
            const RowIdRange &r = RangesOf(set)[0];
            if (static_cast<std::int64_t>(r.first) + rowOffset <= r.last)
                id = r.first + rowOffset;
        } else {
            // Other sets are walked from their start, offset plus one steps, so the cost grows
            // with the offset. For the ranges 2 to 3 and 7 to 9, offset 2 passes 2 and 3 and ends
            // at 7.
            ResetRowIdWalk(set);
            for (std::int32_t i = 0; i <= rowOffset; ++i)
                if (karstx::NextRowIdInSet(set, &id) < 0) {
                    id = -1;
                    break;
                }
        }
    }
    if (id < 1) {
        *rowId = -1;
        return DBERR_RECORD_RANGE;
    }
    *rowId = id;
    return DBSUCCESS;
}

std::int32_t QueryResultsTableName(std::int32_t hselect, char16_t *tableName, std::int32_t capacity)
{
    if (hselect == 0)
        return DBERR_INVALID_HSELECT;
    if (!tableName)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    if (!s->resultsTable)
        return DBERR_NO_RESULTS_TABLE;
    // A capacity of 0 or less is passed on as 1, so the buffer must have room for at least one
    // character.
    CopyWideBounded(tableName, s->resultsTable->name, capacity > 0 ? static_cast<std::size_t>(capacity) : 1);
    return DBSUCCESS;
}

namespace {

// A name's position depends on the names and aliases of the data set's
// columns alone: the memo of the select that found names last is carried,
// with those names, to the next select of the thread whose data set has the
// same ones (a select per lookup reads the same columns every time).
struct CarriedMemo {
    struct Names {
        // False for a data-set column without a table column, which has an alias but no name to
        // compare.
        bool column = false;
        char16_t name[32] = {};
        char16_t alias[32] = {};
    };
    std::vector<Names> layout;
    // Has to hold as many entries as a select's own memo, since keep copies that whole array into
    // it.
    SelectHandle::ColumnMemo memo[8];
    std::uint32_t next = 0, lastHit = 0;
    bool held = false;

    // Compares two names up to their shared zero or n characters, so a name that fills its array
    // without a zero is compared correctly too.
    static bool same(const char16_t *a, const char16_t *b, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i])
                return false;
            if (!a[i])
                return true;
        }
        return true;
    }
    // Tests whether the kept positions are valid for this data set. Number, order, names and
    // aliases must all agree: if one column differed, a remembered index could point to another
    // column and give its value without an error.
    bool fits(const DataSetHandle *ds) const
    {
        if (!held || !ds->columns || layout.size() != static_cast<std::size_t>(ds->columnCount))
            return false;
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const DSColumn &c = ds->columns[i];
            const Names &n = layout[i];
            if (n.column != (c.column != nullptr) || !same(n.alias, c.alias, 32) ||
                (c.column && !same(n.name, c.column->name, 32)))
                return false;
        }
        return true;
    }
    void keep(const DataSetHandle *ds, const SelectHandle *s)
    {
        // The memo is declared empty before anything is changed, so leaving early cannot keep new
        // names together with old positions.
        held = false;
        if (!ds->columns || ds->columnCount < 0)
            return;
        layout.resize(static_cast<std::size_t>(ds->columnCount));
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const DSColumn &c = ds->columns[i];
            Names &n = layout[i];
            n.column = c.column != nullptr;
            std::memcpy(n.alias, c.alias, sizeof n.alias);
            if (c.column)
                std::memcpy(n.name, c.column->name, sizeof n.name);
        }
        std::copy(std::begin(s->columnMemo), std::end(s->columnMemo), memo);
        next = s->columnMemoNext;
        lastHit = s->columnMemoLastHit;
        held = true;
    }
};
// Each thread has its own copy, so it needs no lock, and one thread's names do not reach the
// selects of another.
thread_local CarriedMemo carriedMemo;

// The memo of a select's first read, or of a data set new to it (kept out
// of the reads of a list, which find their names in the memo).
[[gnu::noinline]] void startColumnMemo(SelectHandle *s, const DataSetHandle *ds)
{
    // Starts from the thread's carried names when the columns are the same, otherwise with empty
    // slots, which index -1 marks. The data set is remembered at the end, so this runs again only
    // when the select gets another one.
    bool carried = carriedMemo.fits(ds);
    if (carried)
        std::copy(std::begin(carriedMemo.memo), std::end(carriedMemo.memo), s->columnMemo);
    else
        for (auto &m : s->columnMemo) {
            m.name[0] = 0;
            m.index = -1;
        }
    s->columnMemoNext = carried ? carriedMemo.next : 0;
    s->columnMemoLastHit = carried ? carriedMemo.lastHit : 0;
    s->columnMemoDataSet = ds;
}

[[gnu::noinline]] void keepColumnMemo(const SelectHandle *s, const DataSetHandle *ds) { carriedMemo.keep(ds, s); }

// The data-set position of a column name, through the select's memo of the
// names read lately; the lock is taken for a lookup when it is not held.
std::int32_t memoColumn(SelectHandle *s, DataSetHandle *ds, const char16_t *columnName, std::int32_t &index,
                        StorageLock *held)
{
    // A list is read column by column, row after row: the names repeat.
    if (s->columnMemoDataSet != ds)
        startColumnMemo(s, ds);
    index = -1;
    constexpr std::uint32_t kSlots = sizeof(SelectHandle::columnMemo) / sizeof(SelectHandle::columnMemo[0]);
    // The search starts one slot after the last hit and comes to that hit last, since lists ask
    // their columns in turn. With 8 slots and the last hit in slot 2, the order is 3, 4, 5, 6, 7,
    // 0, 1, 2.
    for (std::uint32_t k = 1; k <= kSlots; ++k) {
        std::uint32_t at = (s->columnMemoLastHit + k) % kSlots;
        const auto &m = s->columnMemo[at];
        if (m.index < 0)
            continue;
        // The memo's name ends in a zero like the asked one.
        const char16_t *a = m.name, *b = columnName;
        // The names are equal only when both end at the same place. The text is compared exactly
        // as asked, so the same column in another spelling, or by number, takes a slot of its own.
        while (*a && *a == *b)
            ++a, ++b;
        if (*a == *b) {
            index = m.index;
            s->columnMemoLastHit = at;
            return DBSUCCESS;
        }
    }
    std::int32_t rc;
    if (held) {
        rc = findColumn(s, columnName, index);
    } else {
        StorageLock lock(s);
        if (lock.rc)
            return lock.rc;
        rc = findColumn(s, columnName, index);
    }
    if (rc)
        return rc;
    // A name that does not fit with its terminator is answered but not remembered, as a cut name
    // could match a different one later. Each read by such a name does the full lookup.
    constexpr std::size_t kRoom = sizeof(SelectHandle::ColumnMemo::name) / sizeof(char16_t);
    std::size_t length = 0;
    while (columnName[length] && length < kRoom)
        ++length;
    if (length == kRoom)
        return DBSUCCESS;
    // Slots are replaced in turn, whether used lately or not. The counter is unsigned, so running
    // over is well defined.
    std::uint32_t at = s->columnMemoNext++ % kSlots;
    auto &slot = s->columnMemo[at];
    std::copy(columnName, columnName + length + 1, slot.name);
    slot.index = index;
    s->columnMemoLastHit = at;
    // Comes after the slot is filled, so that the thread's copy includes the name just found.
    keepColumnMemo(s, ds);
    return DBSUCCESS;
}

// One value of a results row in stored form (long values as the address of
// an allocated copy), under the lock the caller holds.
std::int32_t readColumnLocked(SelectHandle *s, StorageLock &lock, std::int32_t rowOffset, DSColumn *dc, void *buffer,
                              std::int32_t bufferSize, std::int32_t trim)
{
    DataSetHandle *ds = ResultsDataSetOf(s);
    // The column reference comes from the caller, so it must point into this select's own column
    // array. One taken from another select is refused here and not read through.
    if (!ds || dc < ds->columns || dc >= ds->columns + ds->columnCount)
        return DBERR_INVALID_COLUMN;
    const unsigned char *row = nullptr;
    RowSlot *slot = nullptr;
    if (std::int32_t rc = GetResultRow(s, rowOffset, &row, &slot))
        return rc;
    // Rows held in memory are read without the table's files.
    if (s->resultsTable->kind == TABLE_KIND_MEMORY && !ct::isLong(dc->column->type))
        lock.closeIdleFiles = false;
    // The buffer receives a pointer, not the value. The memory then belongs to the caller, who has
    // to release it with free, and a null pointer means that there is no value.
    if (ct::isLong(dc->column->type)) {
        if (bufferSize < static_cast<std::int32_t>(sizeof(void *)))
            return DBERR_INSUFFICIENT_SPACE;
        void *value = nullptr;
        if (std::int32_t rc = loadLongValue(s, *dc, row, &value))
            return rc;
        std::memcpy(buffer, &value, sizeof value);
        return DBSUCCESS;
    }
    // Texts need two bytes more for the terminator, so a text of 20 stored bytes needs a buffer of
    // 22. Binary values and the one-character boolean are given without one.
    std::uint32_t stored = dc->column->byteWidth;
    if (dc->column->type != ct::CT_BINARY && dc->column->type != ct::CT_BOOLEAN && IsTextStoredType(static_cast<std::int32_t>(dc->column->type)))
        stored += 2;
    // Compared as signed 64-bit numbers, so a negative buffer size is refused and does not turn
    // into a huge unsigned one.
    if (static_cast<std::int64_t>(stored) > bufferSize)
        return DBERR_INSUFFICIENT_SPACE;
    // ReadColumnValue reads from the data set's current row, so the row is put there for the call
    // and the old one is restored at once. The data set is shared by all readers of the select,
    // which is why the lock must be held.
    unsigned char *saved = ds->rowBuffer;
    ds->rowBuffer = const_cast<unsigned char *>(row);
    std::int32_t rc = ReadColumnValue(ds, static_cast<std::int32_t>(dc - ds->columns), buffer, bufferSize,
                                      trim ? READ_TRIM : 0);
    ds->rowBuffer = saved;
    return rc;
}

// The select behind a token and its results data set: 0 or the code.
std::int32_t selectWithResults(std::int32_t hselect, SelectHandle *&s, DataSetHandle *&ds)
{
    std::int32_t rc;
    s = selectOf(hselect, rc);
    if (!s)
        return rc;
    ds = ResultsDataSetOf(s);
    return ds ? DBSUCCESS : DBERR_NO_RESULTS_TABLE;
}

// The reference points into the data set's column array and is usable only while that data set
// exists.
void describe(DSColumn *dc, SelectColumnRef *column)
{
    column->column = dc;
    column->type = static_cast<std::int32_t>(dc->column->type);
    column->byteWidth = static_cast<std::int32_t>(dc->column->byteWidth);
}

} // namespace

// Meant to be called once per column, with the reference then passed to ReadSelectColumn row after
// row. No lock is held here, so a name found in the memo costs none, and memoColumn takes it for a
// real lookup.
std::int32_t FindSelectColumn(std::int32_t hselect, const char16_t *columnName, SelectColumnRef *column)
{
    if (!columnName || !column)
        return DBERR_NULL_PTR_PARAM;
    SelectHandle *s = nullptr;
    DataSetHandle *ds = nullptr;
    std::int32_t index = -1;
    std::int32_t rc = selectWithResults(hselect, s, ds);
    if (rc == DBSUCCESS)
        rc = memoColumn(s, ds, columnName, index, nullptr);
    if (rc == DBSUCCESS)
        describe(&ds->columns[index], column);
    return rc;
}

// The reference has to come from FindSelectColumn for the same select. Each call takes the lock
// anew, and for long columns the caller owns the memory whose address is returned.
std::int32_t ReadSelectColumn(std::int32_t hselect, std::int32_t rowOffset, const SelectColumnRef *column,
                              void *buffer, std::int32_t bufferSize, std::int32_t trim)
{
    if (!column || !buffer)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    return readColumnLocked(s, lock, rowOffset, static_cast<DSColumn *>(column->column), buffer, bufferSize, trim);
}

// Reads one value into a variant. This is the path a list takes for every cell, so the name and
// the listed row are first tried here, and the shared functions are called only when that fails.
std::int32_t GetSelectColumn(std::int32_t hselect, std::int32_t rowOffset, const char16_t *columnName, Variant *data)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (!columnName || !data)
        return DBERR_NULL_PTR_PARAM;
    SelectHandle *s = nullptr;
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = selectWithResults(hselect, s, ds))
        return rc;
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    std::int32_t index = -1;
    // A list reads its names in turn: the memo's next slot is the first
    // memoColumn looks at, asked here without the call.
    constexpr std::uint32_t kSlots = sizeof(SelectHandle::columnMemo) / sizeof(SelectHandle::columnMemo[0]);
    // With 8 slots of which three are filled and the last hit in slot 2, slot 3 is empty and the
    // guess becomes slot 0, the first column of the next row.
    std::uint32_t guess = (s->columnMemoLastHit + 1) % kSlots;
    // Slots fill in turn and are never emptied one by one: past an empty
    // one the next kept name is in the first slot.
    if (s->columnMemo[guess].index < 0)
        guess = 0;
    const SelectHandle::ColumnMemo &m = s->columnMemo[guess];
    bool hit = false;
    // The data set is compared as well, because positions remembered for another one would be
    // wrong here. On a mismatch memoColumn starts the memo afresh.
    if (s->columnMemoDataSet == ds && m.index >= 0) {
        const char16_t *a = m.name, *b = columnName;
        while (*a && *a == *b)
            ++a, ++b;
        hit = *a == *b;
    }
    if (hit) {
        index = m.index;
        s->columnMemoLastHit = guess;
    } else if (std::int32_t rc = memoColumn(s, ds, columnName, index, &lock)) {
        return rc;
    }
    const DSColumn &dc = ds->columns[index];
    const TableColumn *c = dc.column;
    const std::uint32_t type = c->type;
    // Byte columns are read with GetSelectBLOB.
    if (type == ct::CT_BINARY || type == ct::CT_LONGVARBINARY)
        return DBERR_INVALID_COLUMN;
    // A null entry or an offset outside the list fails this condition and goes to GetResultRow,
    // which then gives the proper code.
    const unsigned char *row = nullptr;
    TableHandle *results = s->resultsTable;
    if (results->kind == TABLE_KIND_MEMORY && results->rowList && rowOffset >= 0 &&
        rowOffset < results->rowList->count &&
        (row = reinterpret_cast<unsigned char **>(results->rowList->items)[rowOffset])) {
        // GetResultRow's answer for a listed row, without the call; the
        // next row is fetched while this one is read, as there.
        if (IsFileRowEntry(row))
            if (std::int32_t rc = ListedRowBytes(results->rowList, rowOffset, &row))
                return rc;
        s->rowCounter = rowOffset;
        prefetchNextListedRow(results, rowOffset);
    } else {
        RowSlot *slot = nullptr;
        if (std::int32_t rc = GetResultRow(s, rowOffset, &row, &slot))
            return rc;
    }
    // A missing long text is given as an empty one, so the caller cannot tell the two apart. The
    // loaded copy is freed once the variant has been set.
    if (ct::isLong(type)) {
        void *text = nullptr;
        if (std::int32_t rc = loadLongValue(s, dc, row, &text))
            return rc;
        data->setText(text ? static_cast<const char16_t *>(text) : u"");
        std::free(text);
        return DBSUCCESS;
    }
    // Rows held in memory are read without the table's files.
    if (results->kind == TABLE_KIND_MEMORY)
        lock.closeIdleFiles = false;
    // The value goes from the row straight into the output, whose own
    // storage is reused: a list reads every value this way. The bounds are
    // those of the interface's value buffer.
    constexpr std::size_t kValueRoom = 520;
    // Up to 518 bytes pass the room test below whatever the type. A text of 520 bytes would need
    // 522 with its terminator and is refused.
    const std::uint32_t width = c->byteWidth;
    const unsigned char *at = row + dc.offset;
    auto load = [at, width](auto v) {
        // A stored value narrower than its type reads as zero above its bytes.
        if (width >= sizeof v) {
            std::memcpy(&v, at, sizeof v);
        } else {
            // The bytes are put at the low end of a zeroed buffer: a 4-byte integer stored as the
            // two bytes 05 01 reads as 261 on a little-endian machine. The sign is not extended.
            unsigned char head[sizeof v] = {};
            std::memcpy(head, at, width);
            std::memcpy(&v, head, sizeof v);
        }
        return v;
    };
    auto whole = [&](orvo::com::VARTYPE kind, std::int64_t v) {
        data->setInteger(kind, v);
        return DBSUCCESS;
    };
    // Text types hold a terminator besides their characters.
    if (width > kValueRoom - 2 &&
        width + (IsTextStoredType(static_cast<std::int32_t>(type)) && type != ct::CT_BOOLEAN ? 2u : 0u) > kValueRoom)
        return DBERR_INSUFFICIENT_SPACE;
    namespace vt = orvo::com;
    switch (type) {
    // Whole numbers, 64-bit ones included, in kinds that hold their range.
    case ct::CT_TINYINT: return whole(vt::VT_I1, load(std::int8_t{}));
    case ct::CT_BYTE: return whole(vt::VT_UI1, load(std::uint8_t{}));
    case ct::CT_SMALLINT: return whole(vt::VT_I2, load(std::int16_t{}));
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: return whole(vt::VT_UI2, load(std::uint16_t{}));
    case ct::CT_INTEGER: return whole(vt::VT_I4, load(std::int32_t{}));
    case ct::CT_COUNTER: case ct::CT_DWORD: return whole(vt::VT_UI4, load(std::uint32_t{}));
    case ct::CT_LONGINT: return whole(vt::VT_I8, load(std::int64_t{}));
    // Loaded as a signed number because the helper takes one. The 64 bits pass unchanged, and the
    // kind marks them as unsigned.
    case ct::CT_QWORD: return whole(vt::VT_UI8, load(std::int64_t{}));
    case ct::CT_FLOAT:
        data->setReal(vt::VT_R8, load(double{}));
        break;
    case ct::CT_REAL:
        data->setReal(vt::VT_R4, load(float{}));
        break;
    case ct::CT_BOOLEAN: {
        // Stored as its one character.
        char16_t ch = load(char16_t{});
        data->setText(std::u16string_view(&ch, ch ? 1 : 0));
        break;
    }
    case ct::CT_CHAR: case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
    case ct::CT_DECIMAL: {
        // The text is narrowed to the characters from first up to, but not including, end. The
        // row's bytes are not changed, since other reads use the same row.
        std::size_t first = 0, end = c->width;
        auto charAt = [at](std::size_t k) {
            char16_t ch;
            std::memcpy(&ch, at + 2 * k, 2);
            return ch;
        };
        // Trimmed as TextValueRange trims.
        if (type == ct::CT_NUMERIC)
            while (first < end && charAt(first) == u' ')
                ++first;
        else if (type == ct::CT_CHAR || type == ct::CT_DECIMAL) {
            // Four blanks at a time, then one by one.
            for (std::uint64_t w; end >= 4; end -= 4) {
                // Four blanks are compared as one 64-bit word. "ABC" in a width of 8 drops the
                // last four, then "ABC " does not match and the single steps remove its one blank,
                // leaving end at 3.
                std::memcpy(&w, at + 2 * (end - 4), 8);
                if (w != 0x0020002000200020ull)
                    break;
            }
            while (end > 0 && charAt(end - 1) == u' ')
                --end;
        }
        // Checked after trimming, with one character added for a terminator: 259 characters need
        // 520 bytes and pass, 260 do not.
        if ((end - first + 1) * 2 > kValueRoom)
            return DBERR_INSUFFICIENT_SPACE;
        // A text ends at its first zero: four characters at a time while
        // they lie within the range.
        std::size_t n = first;
        for (; n + 4 <= end; n += 4) {
            // Tests four characters at once: the expression is nonzero exactly when one of the
            // 16-bit units is zero. It does not say reliably which one, so the single steps that
            // follow find the place.
            std::uint64_t w;
            std::memcpy(&w, at + 2 * n, 8);
            if ((w - 0x0001000100010001ull) & ~w & 0x8000800080008000ull)
                break;
        }
        for (; n < end && charAt(n); ++n) {
        }
        data->setText(std::u16string_view(reinterpret_cast<const char16_t *>(at) + first, n - first));
        break;
    }
    default:
        break; // other types leave the value as it was
    }
    return DBSUCCESS;
}

// Serves two calls: one without a buffer asks for the size, one with a buffer reads the value.
// byteCount carries the room in and the bytes given out, and it is set to 0 early, so a failure
// afterwards reports no bytes.
std::int32_t FetchResultColumn(std::int32_t hselect, std::int32_t rowOffset, const char16_t *column, void *buffer,
                               std::int32_t *byteCount, bool trim)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (!column || !byteCount)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    // The caller's room is saved before its variable is cleared, and a negative room counts as
    // none.
    std::int32_t given = *byteCount;
    *byteCount = 0;
    if (given < 0)
        given = 0;
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    std::int32_t index = -1;
    if ((rc = findColumn(s, column, index)))
        return rc;
    DataSetHandle *ds = ResultsDataSetOf(s);
    const DSColumn &dc = ds->columns[index];
    const TableColumn *c = dc.column;
    const unsigned char *row = nullptr;
    RowSlot *slot = nullptr;
    if ((rc = GetResultRow(s, rowOffset, &row, &slot)))
        return rc;
    if (ct::isLong(c->type)) {
        std::uint32_t ref = 0;
        std::memcpy(&ref, row + dc.offset, 4);
        TableHandle *source = FindPhysicalTable(c->table);
        // Without a long value the whole buffer is zeroed and 0 bytes are reported, which is a
        // success and not an error.
        if (!ref || !source) {
            if (buffer)
                std::memset(buffer, 0, static_cast<std::size_t>(given));
            return DBSUCCESS;
        }
        bool binary = c->type == ct::CT_LONGVARBINARY;
        if (!buffer) {
            std::uint32_t size = 0;
            rc = binary ? QueryBinVardataItemSize(s->database, &source->vardata, ref, &size)
                        : QueryVardataItemSize(s->database, &source->vardata, ref, &size);
            // The size is unsigned while the count is signed, so it is capped to keep a huge value
            // from turning negative.
            if (rc == DBSUCCESS)
                *byteCount = static_cast<std::int32_t>(std::min<std::uint32_t>(size, INT32_MAX));
            return rc;
        }
        if (binary) {
            void *block = nullptr;
            std::uint32_t length = 0;
            rc = LoadBinVardataItem(s->database, &source->vardata, ref, &block, &length);
            // The block begins with its 4-byte length and the data follows. Only what fits is
            // copied and the code stays a success: 10 bytes of data with room for 6 give 6.
            if (rc == DBSUCCESS && block) {
                std::uint32_t bytes = 0;
                std::memcpy(&bytes, block, 4);
                std::uint32_t n = std::min<std::uint32_t>(bytes, static_cast<std::uint32_t>(given));
                std::memcpy(buffer, static_cast<unsigned char *>(block) + 4, n);
                *byteCount = static_cast<std::int32_t>(n);
            }
            std::free(block);
            return rc;
        }
        char16_t *text = nullptr;
        rc = LoadVardataText(s->database, &source->vardata, ref, &text);
        // Below two bytes there is no room even for the terminator, so nothing is written and the
        // count stays 0.
        if (rc == DBSUCCESS && given >= 2) {
            std::size_t n = text ? std::char_traits<char16_t>::length(text) : 0;
            // Two bytes are kept for the terminator and the rest is counted in whole characters:
            // room for 10 bytes takes 4 characters and reports 8, the terminator not included.
            n = std::min<std::size_t>(n, static_cast<std::size_t>((given - 2) / 2));
            auto *out = static_cast<char16_t *>(buffer);
            if (n)
                std::memcpy(out, text, n * 2);
            out[n] = 0;
            *byteCount = static_cast<std::int32_t>(n * 2);
        }
        std::free(text);
        return rc;
    }
    // The buffer width counts when the column has one, otherwise the stored width. The same figure
    // answers the size request and limits the count after a read.
    std::int32_t stored = static_cast<std::int32_t>(c->bufferWidth ? c->bufferWidth : c->byteWidth);
    if (!buffer) {
        *byteCount = stored;
        return DBSUCCESS;
    }
    // The row stands in as the data set's current row during the conversion, as in
    // readColumnLocked, and needs the same lock.
    unsigned char *saved = ds->rowBuffer;
    ds->rowBuffer = const_cast<unsigned char *>(row);
    rc = ReadColumnValue(ds, index, buffer, given, trim ? READ_TRIM : 0);
    ds->rowBuffer = saved;
    if (rc == DBSUCCESS)
        *byteCount = std::min(given, stored);
    return rc;
}

// The text of one value of a results row.
std::int32_t ColumnValueToText(SelectHandle *s, const DSColumn &dc, const unsigned char *row, char16_t *buffer,
                               std::int32_t bytes)
{
    const TableColumn *c = dc.column;
    const unsigned char *at = row + dc.offset;
    std::u16string text;
    // Decides what happens when the buffer is too small. A cut text still shows its beginning, but
    // a cut number would show a different value, so numbers are refused whole.
    bool number = false;
    switch (c->type) {
    case ct::CT_CHAR: case ct::CT_DECIMAL:
        text = wideAt(at, c->width);
        trimRight(text);
        break;
    case ct::CT_NUMERIC:
        text = wideAt(at, c->width);
        trimLeft(text);
        break;
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
        text = wideAt(at, c->width);
        break;
    case ct::CT_BOOLEAN:
        if (bytes < 4)
            return DBERR_INSUFFICIENT_SPACE;
        text.assign(1, valueAt<char16_t>(at));
        break;
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
        if (bytes < 4)
            return DBERR_INSUFFICIENT_SPACE;
        if (std::int32_t rc = loadLongText(s, dc, row, text))
            return rc;
        // The size in bytes becomes characters less one for the terminator, so 20 bytes hold 9. A
        // longer text is cut to that, still terminated, and returned with
        // DBERR_INSUFFICIENT_SPACE.
        std::size_t most = static_cast<std::size_t>(bytes / 2 - 1);
        if (text.size() > most) {
            std::memcpy(buffer, text.data(), most * 2);
            buffer[most] = 0;
            return DBERR_INSUFFICIENT_SPACE;
        }
        break;
    }
    case ct::CT_TINYINT: text = FormatWideString(u"%d", static_cast<int>(valueAt<std::int8_t>(at))); number = true; break;
    case ct::CT_SMALLINT: text = FormatWideString(u"%d", static_cast<int>(valueAt<std::int16_t>(at))); number = true; break;
    case ct::CT_INTEGER: text = FormatWideString(u"%d", valueAt<std::int32_t>(at)); number = true; break;
    case ct::CT_BYTE: text = FormatWideString(u"%u", static_cast<unsigned>(valueAt<std::uint8_t>(at))); number = true; break;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT:
        text = FormatWideString(u"%u", static_cast<unsigned>(valueAt<std::uint16_t>(at)));
        number = true;
        break;
    case ct::CT_COUNTER: case ct::CT_DWORD: text = FormatWideString(u"%u", valueAt<std::uint32_t>(at)); number = true; break;
    case ct::CT_LONGINT: case ct::CT_QWORD: {
        char16_t buf[72] = {};
        if (c->type == ct::CT_LONGINT)
            FormatInt64Wide(valueAt<std::int64_t>(at), buf, 10);
        else
            FormatUInt64Wide(valueAt<std::uint64_t>(at), buf, 10);
        text = buf;
        number = true;
        break;
    }
    case ct::CT_FLOAT: case ct::CT_REAL: {
        double v = c->type == ct::CT_FLOAT ? valueAt<double>(at) : static_cast<double>(valueAt<float>(at));
        std::u16string f = fixedText(v);
        // The zeros are stripped in place, which needs a writable and terminated copy of the text.
        std::vector<char16_t> buf(f.begin(), f.end());
        buf.push_back(0);
        StripTrailingZeros(buf.data());
        text = buf.data();
        number = true;
        break;
    }
    default:
        return DBSUCCESS; // binary values have no text here
    }
    if (bytes < 2)
        return DBERR_INSUFFICIENT_SPACE;
    std::size_t most = static_cast<std::size_t>(bytes / 2 - 1);
    std::int32_t rc = DBSUCCESS;
    // The caller gets as much of a text as fits together with the error code, so this code does
    // not mean that the buffer is empty.
    if (text.size() > most) {
        if (number)
            return DBERR_INSUFFICIENT_SPACE;
        text.resize(most);
        rc = DBERR_INSUFFICIENT_SPACE;
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * 2);
    return rc;
}

// Gives a value as terminated text. The capacity is in characters, and the unnamed argument is not
// used.
std::int32_t GetSelectColumnString(std::int32_t hselect, std::int32_t rowOffset, const char16_t *columnName,
                                   std::int32_t, char16_t *buffer, std::int32_t capacity)
{
    std::int32_t rc;
    SelectHandle *s = selectOf(hselect, rc);
    if (!s)
        return rc;
    if (!columnName || !buffer)
        return DBERR_NULL_PTR_PARAM;
    // An empty text stands in the buffer from here on, so failures before the conversion and types
    // without a text leave "" there.
    if (capacity > 0)
        buffer[0] = 0;
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    std::int32_t index = -1;
    if ((rc = findColumn(s, columnName, index)))
        return rc;
    const unsigned char *row = nullptr;
    RowSlot *slot = nullptr;
    if ((rc = GetResultRow(s, rowOffset, &row, &slot)))
        return rc;
    // The conversion uses at most 4,096 bytes of the caller's buffer.
    std::int32_t bytes = std::min(capacity, 2048) * 2;
    // With the limit of 2,048 characters, at most 2,047 and the terminator are written, even if
    // the caller's buffer is larger.
    return ColumnValueToText(s, ResultsDataSetOf(s)->columns[index], row, buffer, bytes);
}

// Writes a whole row as one comma-separated text. The result is allocated with malloc, so the
// caller must release it with free, and it stays null on failure.
std::int32_t GetResultsString(std::int32_t hresults, std::int32_t rowOffset, std::int32_t hexStr,
                              char16_t **resultsString)
{
    if (!resultsString)
        return DBERR_NULL_PTR_PARAM;
    *resultsString = nullptr;
    std::int32_t rc;
    SelectHandle *s = selectOf(hresults, rc);
    if (!s)
        return rc;
    StorageLock lock(s);
    if (lock.rc)
        return lock.rc;
    DataSetHandle *ds = ResultsDataSetOf(s);
    if (!ds)
        return DBERR_NO_RESULTS_TABLE;
    const unsigned char *row = nullptr;
    RowSlot *slot = nullptr;
    if ((rc = GetResultRow(s, rowOffset, &row, &slot)))
        return rc;
    std::u16string out;
    bool hex = hexStr != 0;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const DSColumn &dc = ds->columns[i];
        const TableColumn *c = dc.column;
        const unsigned char *at = row + dc.offset;
        std::u16string v;
        // Only a value that contains a comma is put in quotes, and only then are quotes and
        // backslashes escaped. a,"b becomes "a,\"b", while a"b stays as it is.
        auto quoted = [](const std::u16string &t) {
            if (t.find(u',') == std::u16string::npos)
                return t;
            std::u16string q = u"\"";
            for (char16_t ch : t) {
                if (ch == u'"' || ch == u'\\')
                    q += u'\\';
                q += ch;
            }
            return q + u"\"";
        };
        switch (c->type) {
        case ct::CT_CHAR:
            v = wideAt(at, c->width);
            trimRight(v);
            v = quoted(v);
            break;
        case ct::CT_VARCHAR:
            // This long type is loaded and written out. The two after it are shown by a fixed
            // word, so their values are not read at all.
            if ((rc = loadLongText(s, dc, row, v)))
                return rc;
            v = quoted(v);
            break;
        case ct::CT_LONGVARCHAR: v = u"[text]"; break;
        case ct::CT_LONGVARBINARY: v = u"[binary]"; break;
        case ct::CT_NUMERIC:
            v = wideAt(at, c->width);
            trimLeft(v);
            break;
        case ct::CT_DECIMAL:
            v = wideAt(at, c->width);
            trimRight(v);
            break;
        case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: v = wideAt(at, c->width); break;
        case ct::CT_BOOLEAN: v.assign(1, valueAt<char16_t>(at)); break;
        case ct::CT_BINARY:
            // Each byte gives two digits with a leading zero, so 0A FF is written as 0AFF whether
            // or not hexadecimal was asked for.
            for (std::uint32_t k = 0; k < c->byteWidth; ++k)
                v += FormatWideString(u"%02X", static_cast<unsigned>(at[k]));
            break;
        case ct::CT_TINYINT:
            // The value is widened with its sign before printing, so -1 appears in hexadecimal as
            // FFFFFFFF and not as FF.
            v = FormatWideString(hex ? u"%X" : u"%d", static_cast<int>(valueAt<std::int8_t>(at)));
            break;
        case ct::CT_SMALLINT:
            v = FormatWideString(hex ? u"%X" : u"%d", static_cast<int>(valueAt<std::int16_t>(at)));
            break;
        case ct::CT_BYTE:
            v = FormatWideString(hex ? u"%X" : u"%d", static_cast<int>(valueAt<std::uint8_t>(at)));
            break;
        case ct::CT_INTEGER: v = FormatWideString(hex ? u"%X" : u"%d", valueAt<std::int32_t>(at)); break;
        case ct::CT_COUNTER: case ct::CT_DWORD:
            v = FormatWideString(hex ? u"%x" : u"%u", valueAt<std::uint32_t>(at));
            break;
        case ct::CT_WORD: case ct::CT_UPDATECOUNT:
            v = FormatWideString(hex ? u"%X" : u"%u", static_cast<unsigned>(valueAt<std::uint16_t>(at)));
            break;
        // Reals keep their six decimals here, so 1.5 is written as 1.500000, and the hexadecimal
        // option does not affect them.
        case ct::CT_FLOAT: v = fixedText(valueAt<double>(at)); break;
        case ct::CT_REAL: v = fixedText(static_cast<double>(valueAt<float>(at))); break;
        case ct::CT_LONGINT: case ct::CT_QWORD: {
            char16_t buf[72] = {};
            // The signed and unsigned types need separate calls, because the same 64 bits above
            // the signed range would otherwise print as a negative number.
            if (c->type == ct::CT_LONGINT)
                FormatInt64Wide(valueAt<std::int64_t>(at), buf, hex ? 16 : 10);
            else
                FormatUInt64Wide(valueAt<std::uint64_t>(at), buf, hex ? 16 : 10);
            v = buf;
            break;
        }
        default: break;
        }
        if (!out.empty())
            out += u',';
        out += v;
    }
    auto *text = static_cast<char16_t *>(std::malloc((out.size() + 1) * 2));
    if (!text)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(text, out.c_str(), (out.size() + 1) * 2);
    *resultsString = text;
    return DBSUCCESS;
}

// Copies the database's security flags while its semaphore is held, so they are not read in the
// middle of a change made under it. The output is written only on success.
std::int32_t GetSecurityToken(std::int32_t hdb, std::int32_t *securityToken)
{
    if (hdb == 0)
        return DBERR_NULL_HDB;
    DatabaseHandle *db = nullptr;
    if (checkHandleAs(hdb, HT_HDB, db))
        return DBERR_INVALID_HDB;
    if (!securityToken)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    *securityToken = static_cast<std::int32_t>(db->securityFlags);
    UnlockDbSemaphore(db);
    return DBSUCCESS;
}

} // namespace karstx::ops
