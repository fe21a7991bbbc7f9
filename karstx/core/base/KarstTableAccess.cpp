/*
 * Gives driver tables, in-memory tables and views a common set of row, lock and count operations,
 * picking the path from the table's kind. Driver tables go through functions looked up in the
 * database's driver, memory tables work on a list of row copies, and views hold a set of row ids
 * that point into the table beneath. Such a set is an explicit id list or an array of ranges; when
 * a list exists it decides what is read, and deletion updates both. The walk cursor is stored in
 * the set itself, so one set can carry one walk at a time, begun with ResetRowIdWalk. Table rows
 * count from 1, array positions from 0.
 */
#include "karstx/core/base/KarstTableAccess.h"

#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstLocks.h"
#include "records/KarstResultCodes.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace karstx {

namespace {

TableAccessHooks &hooks()
{
    // Built on first use, so the hooks can be set or read from another file's static initialiser.
    static TableAccessHooks h;
    return h;
}

RowIdRange *rangeAt(RowIdRangeSet *set, std::int32_t i)
{
    return static_cast<RowIdRange *>(DynArrayItem(set->ranges, i));
}

std::int32_t idAt(RowIdRangeSet *set, std::int32_t i)
{
    return *static_cast<std::int32_t *>(DynArrayItem(set->rowIds, i));
}

void **rowAt(DynArray *list, std::int32_t i) { return static_cast<void **>(DynArrayItem(list, i)); }

// The row id at 0-based position pos of a view's set, or -1.
std::int32_t rowIdAt(RowIdRangeSet *set, std::int32_t pos)
{
    if (!set || pos < 0)
        return -1;
    // An explicit list takes precedence over the ranges, and a position past its end is not looked
    // up in them.
    if (set->rowIds)
        return pos < set->rowIds->count ? idAt(set, pos) : -1;
    if (!set->ranges || set->ranges->count == 0)
        return -1;
    if (set->ranges->count == 1) {
        RowIdRange *r = rangeAt(set, 0);
        // One range needs no walk: in 10..14, position 3 gives 13, while position 5 gives 15,
        // which is past the end and returns -1. The sum is 64-bit so that a large first plus pos
        // cannot overflow.
        std::int64_t id = static_cast<std::int64_t>(r->first) + pos;
        return id <= r->last ? static_cast<std::int32_t>(id) : -1;
    }
    // Several ranges are stepped through from the start, so the cost grows with pos. This moves
    // the set's own cursor: a caller in the middle of a NextRowIdInSet walk loses its place.
    ResetRowIdWalk(set);
    std::int32_t id = -1;
    for (std::int32_t i = 0; i <= pos; ++i)
        if (NextRowIdInSet(set, &id) < 0)
            return -1;
    return id;
}

// Takes one id out of the first range that holds it; an id in no range changes nothing. The range
// is shortened at an end or split in the middle.
void removeFromRanges(RowIdRangeSet *set, std::int32_t id)
{
    if (!set->ranges)
        return;
    for (std::int32_t i = 0; i < set->ranges->count; ++i) {
        RowIdRange *r = rangeAt(set, i);
        if (id < r->first || id > r->last)
            continue;
        if (id == r->first) {
            ++r->first;
        } else if (id == r->last) {
            --r->last;
        } else {
            // Removing 7 from 5..9 leaves 5..6 in place and appends 8..9 at the end of the array,
            // so ranges need not stay in ascending order. The tail must be built before r->last is
            // cut, since it needs the old end.
            RowIdRange tail{id + 1, r->last};
            r->last = id - 1;
            AppendDynArrayItem(set->ranges, &tail); // dropped when it cannot grow
            r = rangeAt(set, i);                    // storage may have moved
        }
        // Removing the sole id of a range, such as 4 from 4..4, makes first 5 and last 4. The
        // emptied range has to go, because the walk returns a range's first id without checking
        // that it is within last.
        if (r->last < r->first)
            RemoveDynArrayItem(set->ranges, i);
        return;
    }
}

bool isMemoryKind(const TableHandle *t) { return t->kind == TABLE_KIND_MEMORY; }
bool isViewKind(const TableHandle *t) { return t->kind == TABLE_KIND_VIEW; }
bool isDriverKind(const TableHandle *t) { return t->kind == TABLE_KIND_DRIVER; }

} // namespace

// Replaces the whole struct, so a hook left empty in h is switched off, not carried over from the
// previous setting.
void SetTableAccessHooks(const TableAccessHooks &h) { hooks() = h; }

// Makes an empty set in range mode, as the zeroed memory leaves rowIds null. A growth of zero or
// less is taken as 1 and serves as both first capacity and step. Returns null when either
// allocation fails, with nothing left allocated.
RowIdRangeSet *AllocRowIdRangeSet(std::int32_t growth)
{
    auto *set = static_cast<RowIdRangeSet *>(ZeroedAlloc(1, sizeof(RowIdRangeSet)));
    if (!set)
        return nullptr;
    set->ranges = AllocDynArray(sizeof(RowIdRange), growth > 0 ? growth : 1, growth > 0 ? growth : 1);
    if (!set->ranges) {
        std::free(set);
        return nullptr;
    }
    // The pair -1, -1 means the walk has not started. Zeros would look like a walk in progress:
    // over 5..9 the next id would come out as 1.
    set->cursorRange = set->cursorRow = -1;
    return set;
}

namespace {

// Sets of a few ranges given back lately (without their row-id lists), kept for the
// thread's next sets: a select makes and frees three of them.
struct KeptRowIdSets {
    RowIdRangeSet *sets[4] = {};
    int count = 0;
    DynArray *list = nullptr; // an explicit list of kKeptListRoom row ids
    // Set when the thread's store is torn down, so that sets and lists released afterwards are
    // freed directly and not put in a store that will not be emptied again.
    bool closed = false;
    ~KeptRowIdSets()
    {
        closed = true;
        while (count > 0) {
            RowIdRangeSet *set = sets[--count];
            FreeDynArray(set->ranges);
            std::free(set);
        }
        FreeDynArray(list);
    }
};
thread_local KeptRowIdSets keptRowIdSets;
// The spare list must have exactly this capacity, both when it is kept and when it is handed out
// again, since NewRowIdList clears that many entries.
constexpr std::int32_t kKeptListRoom = 16;

// Keeps an explicit list that never grew when the spare is free, else frees it.
void releaseRowIdList(DynArray *list)
{
    KeptRowIdSets &kept = keptRowIdSets;
    if (list && !kept.closed && !kept.list && !list->rowBlocks &&
        list->elementSize == static_cast<std::int32_t>(sizeof(std::int32_t)) && list->capacity == kKeptListRoom) {
        kept.list = list;
        return;
    }
    FreeDynArray(list);
}

// Accepts a set whose range array has no row blocks, the expected element size and room for at
// most 16 ranges, which bounds the memory an idle thread holds and the clearing done on reuse.
bool keepsRowIdSet(const RowIdRangeSet *set)
{
    const DynArray *r = set->ranges;
    return r && !r->rowBlocks && r->elementSize == static_cast<std::int32_t>(sizeof(RowIdRange)) &&
           r->capacity <= 16;
}

} // namespace

// Hands back a kept set in the state of a new one, or null when there is none that fits. Null is
// not an error here; the caller then has to allocate a set itself.
RowIdRangeSet *TakeKeptRowIdRangeSet(std::int32_t capacity, std::int32_t growth)
{
    KeptRowIdSets &kept = keptRowIdSets;
    if (kept.closed || kept.count == 0)
        return nullptr;
    RowIdRangeSet *set = kept.sets[--kept.count];
    DynArray *r = set->ranges;
    // Just the most recently kept set is tried. One of another size is freed and not put back, so
    // sets of an unwanted size drain out of the store.
    if (r->capacity != capacity || r->growth != growth) {
        FreeDynArray(r);
        std::free(set);
        return nullptr;
    }
    // As a new set and a new array leave them.
    r->count = 0;
    std::memset(r->items, 0, static_cast<std::size_t>(capacity) * sizeof(RowIdRange));
    set->rowIds = nullptr;
    set->cursorRange = set->cursorRow = -1;
    return set;
}

// Takes ownership of the set and its list. The set may go straight back to a later caller on this
// thread, so no pointer to it or its arrays may be used afterwards.
void FreeRowIdRangeSet(RowIdRangeSet *set)
{
    if (!set)
        return;
    KeptRowIdSets &kept = keptRowIdSets;
    // The list is released on its own first, because kept sets are stored without one; the store
    // would otherwise lose or share it.
    releaseRowIdList(set->rowIds);
    set->rowIds = nullptr;
    if (!kept.closed && kept.count < 4 && keepsRowIdSet(set)) {
        kept.sets[kept.count++] = set;
        return;
    }
    FreeDynArray(set->ranges);
    std::free(set);
}

DynArray *NewRowIdList(std::int32_t capacity, std::int32_t growth)
{
    KeptRowIdSets &kept = keptRowIdSets;
    if (capacity == kKeptListRoom && growth > 0 && kept.list && !kept.closed) {
        // Emptying the slot passes ownership to the caller, so the next request cannot receive the
        // same list.
        DynArray *list = std::exchange(kept.list, nullptr);
        // As a new array leaves it.
        list->count = 0;
        // The list was kept without regard to its growth, so the step asked for now has to be
        // written in.
        list->growth = growth;
        std::memset(list->items, 0, sizeof(std::int32_t) * kKeptListRoom);
        return list;
    }
    return AllocDynArray(sizeof(std::int32_t), capacity, growth);
}

std::int32_t AddRowIdRange(RowIdRangeSet *set, std::int32_t first, std::int32_t last)
{
    if (!set || !set->ranges)
        return DBERR_NULL_PTR_PARAM;
    RowIdRange r{first, last};
    // The append reports failure with a nonzero result. The bounds are stored as given, with no
    // check for order or overlap with other ranges.
    return AppendDynArrayItem(set->ranges, &r) ? DBERR_MEMORY_ALLOC : DBSUCCESS;
}

void ResetRowIdWalk(RowIdRangeSet *set)
{
    if (set)
        set->cursorRange = set->cursorRow = -1;
}

// Returns the next id and also stores it in rowId when given; -1 means the end or an empty or null
// set. The cursor means different things by mode: with a list, cursorRow is the index of the next
// entry; with ranges, it is the id returned last and cursorRange is the range it came from.
std::int32_t NextRowIdInSet(RowIdRangeSet *set, std::int32_t *rowId)
{
    std::int32_t id = -1;
    if (set && set->rowIds) {
        if (set->cursorRange == -1 && set->cursorRow == -1) {
            set->cursorRange = 0;
            // Entry 0 is returned by this first call, so the next one starts at index 1.
            set->cursorRow = 1;
            if (set->rowIds->count > 0)
                id = idAt(set, 0);
        } else if (set->cursorRow >= 0 && set->cursorRow < set->rowIds->count) {
            id = idAt(set, set->cursorRow++);
        }
    } else if (set && set->ranges && set->ranges->count > 0) {
        if (set->cursorRange == -1 && set->cursorRow == -1) {
            set->cursorRange = 0;
            set->cursorRow = rangeAt(set, 0)->first;
            id = set->cursorRow;
        } else if (set->cursorRange >= 0 && set->cursorRange < set->ranges->count) {
            // With ranges 3..4 and 9..9 the calls give 3, 4, 9, -1: after 4 the next id 5 exceeds
            // last, so the walk moves to the second range's first id. Once cursorRange equals the
            // count, later calls keep giving -1 until a reset.
            std::int32_t next = set->cursorRow + 1;
            if (next > rangeAt(set, set->cursorRange)->last) {
                ++set->cursorRange;
                if (set->cursorRange < set->ranges->count) {
                    set->cursorRow = rangeAt(set, set->cursorRange)->first;
                    id = set->cursorRow;
                }
            } else {
                set->cursorRow = next;
                id = next;
            }
        }
    }
    if (rowId)
        *rowId = id;
    return id;
}

std::int32_t RowIdSetCount(const RowIdRangeSet *set)
{
    if (!set)
        return 0;
    if (set->rowIds)
        return set->rowIds->count;
    // Both ends count, so 3..7 adds 5, and a range with last below first adds nothing. Summing in
    // 64 bits lets the total be capped at INT32_MAX without wrapping. Overlapping ranges are
    // counted twice.
    std::int64_t n = 0;
    for (std::int32_t i = 0; set->ranges && i < set->ranges->count; ++i) {
        auto *r = static_cast<const RowIdRange *>(DynArrayItem(set->ranges, i));
        if (r->last >= r->first)
            n += static_cast<std::int64_t>(r->last) - r->first + 1;
    }
    return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
}

// Stores a private copy of rowBufferWidth bytes, so the caller keeps its own buffer and may reuse
// it. The row list is created on the first append and owns the copies.
std::int32_t AppendMemoryRow(TableHandle *table, const void *row)
{
    if (!table || !row)
        return DBERR_NULL_PTR_PARAM;
    if (!table->rowList) {
        table->rowList = AllocDynArray(sizeof(void *), 16, 16);
        if (!table->rowList)
            return DBERR_MEMORY_ALLOC;
    }
    // malloc(0) may return null, which would be mistaken for lack of memory, so a zero-width row
    // still gets one byte.
    void *copy = std::malloc(table->rowBufferWidth ? table->rowBufferWidth : 1);
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(copy, row, table->rowBufferWidth);
    // The list holds pointers, so the address of the pointer is passed. If the append fails
    // nothing else refers to the copy, and it must be freed here.
    if (AppendDynArrayItem(table->rowList, &copy)) {
        std::free(copy);
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

// Reads the row with 1-based number row into buffer, which must have room for the table's full row
// width. A view turns the row into a storage row id and may come back here for the storage table.
std::int32_t ReadTableRow(TableHandle *table, std::int32_t row, void *buffer)
{
    if (!table || !buffer)
        return DBERR_NULL_PTR_PARAM;
    if (row <= 0)
        return DBERR_RECORD_RANGE;
    if (isDriverKind(table)) {
        auto read = DriverProc<decltype(&_DrvReadRecord)>(table->database, DRV_READ_RECORD);
        return read ? read(table, static_cast<std::uint32_t>(row), buffer) : DBERR_ENGINE_INTERNAL;
    }
    if (isMemoryKind(table)) {
        if (!table->rowList || row - 1 >= table->rowList->count)
            return DBERR_RECORD_RANGE;
        const unsigned char *p = nullptr;
        if (std::int32_t rc = ListedRowBytes(table->rowList, row - 1, &p))
            return rc;
        // The lookup can succeed without giving any bytes; that is reported as no data and the
        // buffer is left alone.
        if (!p)
            return DBERR_NO_DATA;
        std::memcpy(buffer, p, table->rowBufferWidth);
        return DBSUCCESS;
    }
    if (isViewKind(table)) {
        std::int32_t id = rowIdAt(table->rowIdSet, row - 1);
        // Ids in a set are 1-based storage rows, so this rejects both the -1 of a missing position
        // and a stored zero.
        if (id < 1)
            return DBERR_RECORD_RANGE;
        TableHandle *storage = table->storageTable ? table->storageTable : table->baseTable;
        if (!storage)
            return DBERR_RECORD_RANGE;
        std::int32_t rc;
        if (hooks().readViewRow) {
            // The hook takes a 0-based storage row, unlike the recursive call below, which takes
            // the id itself.
            rc = hooks().readViewRow(table, storage, id - 1, buffer);
        } else {
            // Without a results layout the view's rows are the storage rows.
            std::vector<unsigned char> scratch(storage->rowBufferWidth + 8);
            rc = ReadTableRow(storage, id, scratch.data());
            // A deleted record still delivers its bytes, so they are copied and the code is passed
            // on for the caller to judge.
            if (rc == DBSUCCESS || rc == DBERR_RECORD_DELETED) {
                // The smaller width wins: a results width of 40 over storage rows of 100 bytes
                // copies 40, and one of 120 copies 100, which keeps the read inside the storage
                // row.
                std::uint32_t width = table->resultsRowWidth ? table->resultsRowWidth : table->rowBufferWidth;
                std::memcpy(buffer, scratch.data(), width < storage->rowBufferWidth ? width : storage->rowBufferWidth);
            }
        }
        // After a real failure the results row is cleared so that old buffer contents are not
        // taken for data. With resultsRowWidth 0 nothing is cleared.
        if (rc != DBSUCCESS && rc != DBERR_RECORD_DELETED)
            std::memset(buffer, 0, table->resultsRowWidth);
        return rc;
    }
    return DBSUCCESS;
}

std::int32_t AppendTableRecord(TableHandle *table, const void *buffer, std::uint32_t *recordNumber)
{
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    // Tables without a driver report success with nothing written, and recordNumber keeps its old
    // value. Memory rows are added through AppendMemoryRow.
    if (!isDriverKind(table))
        return DBSUCCESS;
    auto append = DriverProc<decltype(&_DrvAppendRecord)>(table->database, DRV_APPEND_RECORD);
    std::uint32_t n = 0;
    std::int32_t rc = append ? append(table, buffer, &n) : DBERR_ENGINE_INTERNAL;
    // Filled in even when the append fails; it is 0 if the driver offers no append function.
    if (recordNumber)
        *recordNumber = n;
    return rc;
}

std::int32_t WriteTableRecord(TableHandle *table, std::uint32_t recordNumber, const void *buffer)
{
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    if (!isDriverKind(table))
        return DBSUCCESS;
    auto write = DriverProc<decltype(&_DrvWriteRecord)>(table->database, DRV_WRITE_RECORD);
    return write ? write(table, recordNumber, buffer) : DBERR_ENGINE_INTERNAL;
}

std::int32_t DeleteTableRow(TableHandle *table, std::int32_t row)
{
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    if (isDriverKind(table)) {
        auto del = DriverProc<decltype(&_DrvDeleteRecord)>(table->database, DRV_DELETE_RECORD);
        return del ? del(table, static_cast<std::uint32_t>(row)) : DBERR_ENGINE_INTERNAL;
    }
    if (isMemoryKind(table)) {
        if (!table->rowList || row < 1 || row - 1 >= table->rowList->count)
            return DBERR_RECORD_RANGE;
        // The row's memory is released while its slot still holds the pointer; removing the slot
        // first would lose it.
        FreeListedRow(table->rowList, *rowAt(table->rowList, row - 1));
        RemoveDynArrayItem(table->rowList, row - 1);
        return DBSUCCESS;
    }
    // Deleting from a view takes the row out of its id set and leaves the storage table untouched.
    if (isViewKind(table)) {
        RowIdRangeSet *set = table->rowIdSet;
        if (!set || row < 1)
            return DBERR_RECORD_RANGE;
        std::int32_t id;
        if (set->rowIds) {
            if (row - 1 >= set->rowIds->count)
                return DBERR_RECORD_RANGE;
            // The id must be read before its entry is removed, as it is needed to take the same
            // row out of the ranges below.
            id = idAt(set, row - 1);
            RemoveDynArrayItem(set->rowIds, row - 1);
        } else {
            id = rowIdAt(set, row - 1);
            if (id < 1)
                return DBERR_RECORD_RANGE;
        }
        removeFromRanges(set, id);
        return DBSUCCESS;
    }
    return DBSUCCESS;
}

std::int32_t PackTableFile(TableHandle *table, std::int32_t option)
{
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    if (!isDriverKind(table))
        return DBSUCCESS;
    auto pack = DriverProc<decltype(&_DrvPackTable)>(table->database, DRV_PACK_TABLE);
    return pack ? pack(table, option) : DBERR_ENGINE_INTERNAL;
}

std::int32_t RecallTableRecord(TableHandle *table, std::uint32_t record)
{
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    if (!isDriverKind(table))
        return DBSUCCESS;
    auto recall = DriverProc<decltype(&_DrvRecallRecord)>(table->database, DRV_RECALL_RECORD);
    return recall ? recall(table, record) : DBERR_ENGINE_INTERNAL;
}

std::int32_t QueryTableRowCount(TableHandle *table, std::uint32_t *count)
{
    // Checked before the table so that the count can be set to 0 even when the table is null.
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    if (isDriverKind(table)) {
        auto size = DriverProc<decltype(&_DrvQueryTableSize)>(table->database, DRV_QUERY_TABLE_SIZE);
        return size ? size(table, count) : DBERR_ENGINE_INTERNAL;
    }
    if (isViewKind(table))
        *count = static_cast<std::uint32_t>(RowIdSetCount(table->rowIdSet));
    else if (isMemoryKind(table))
        *count = table->rowList ? static_cast<std::uint32_t>(table->rowList->count) : 0;
    return DBSUCCESS;
}

// Locks the table that a view finally rests on, following baseTable down. The access and share
// modes matter for driver tables; a memory table takes its semaphore whatever they are.
std::int32_t AcquireTableLock(TableHandle *table, char16_t access, char16_t share)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    if (isDriverKind(table))
        return LockPhysicalTable(table, access, share);
    // The requested modes are replaced by u'R' for both, so a lock through a view reaches the base
    // table with the same modes whatever the caller asked for.
    if (isViewKind(table))
        return table->baseTable ? AcquireTableLock(table->baseTable, u'R', u'R') : DBERR_INVALID_HTABLE;
    if (isMemoryKind(table))
        return LockTableSemaphore(table);
    return DBERR_INVALID_HTABLE;
}

// Follows the same branches as AcquireTableLock, so the release reaches the table that was locked.
// A view's baseTable must therefore not change in between.
std::int32_t ReleaseTableLock(TableHandle *table)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    if (isDriverKind(table))
        return UnlockPhysicalTable(table);
    if (isViewKind(table))
        return table->baseTable ? ReleaseTableLock(table->baseTable) : DBERR_INVALID_HTABLE;
    if (isMemoryKind(table))
        return UnlockTableSemaphore(table);
    return DBERR_INVALID_HTABLE;
}

// Unlike AcquireTableLock, this takes the semaphore for driver tables too, without a physical
// lock. Pair it with UnlockStorageSemaphore, which follows the same links.
std::int32_t LockStorageSemaphore(TableHandle *table)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    if (isViewKind(table))
        return table->baseTable ? LockStorageSemaphore(table->baseTable) : DBERR_INVALID_HTABLE;
    return LockTableSemaphore(table);
}

std::int32_t UnlockStorageSemaphore(TableHandle *table)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    if (isViewKind(table))
        return table->baseTable ? UnlockStorageSemaphore(table->baseTable) : DBERR_INVALID_HTABLE;
    return UnlockTableSemaphore(table);
}

TableHandle *FindPhysicalTable(TableHandle *table)
{
    // Bounded walk: a damaged chain of links must not loop for ever.
    for (int depth = 0; table && depth < 1024; ++depth) {
        if (isDriverKind(table))
            return table;
        if (!isViewKind(table) && !isMemoryKind(table))
            return nullptr;
        // Memory tables are followed as well as views, so one with a driver table beneath it leads
        // there; one without a base ends the walk with null.
        table = table->baseTable;
    }
    return nullptr;
}

// Goes down one link at most: for a view over a view the result is itself a view. The storageTable
// link that ReadTableRow prefers is not used here.
TableHandle *FindStorageTable(TableHandle *table)
{
    if (!table)
        return nullptr;
    if (isDriverKind(table) || isMemoryKind(table))
        return table;
    if (isViewKind(table))
        return table->baseTable;
    return nullptr;
}

// Closes side files of the physical table when no lock is held. A nonzero result can be a lock
// count and not an error code: a table with lockCount 2 returns 2 and nothing is closed.
std::int32_t CloseIdleTableFiles(TableHandle *table)
{
    TableHandle *t = FindPhysicalTable(table);
    if (!t)
        return DBSUCCESS;
    if (t->lockCount != 0)
        return t->lockCount;
    const LockHooks &h = GetLockHooks();
    // When this hook is set it replaces the driver call below, and its result is returned as is.
    if (h.closeTableSideFiles)
        return h.closeTableSideFiles(t);
    if (t->vardata.file)
        if (auto close = DriverProc<decltype(&_DrvCloseVardata)>(t->database, DRV_CLOSE_VARDATA))
            return close(&t->vardata);
    return DBSUCCESS;
}

// Gives 0 for a null table or one without columns; widths 4, 30 and 10 give 30. It takes no lock,
// so QueryWidestColumn holds the table's semaphore around it.
std::int32_t QueryWidestColumnWidth(const TableHandle *table)
{
    std::uint32_t widest = 0;
    for (std::uint32_t i = 0; table && table->columns && i < table->columnCount; ++i)
        if (table->columns[i].byteWidth > widest)
            widest = table->columns[i].byteWidth;
    return static_cast<std::int32_t>(widest);
}

std::int32_t QueryWidestColumn(std::int32_t handle, std::int32_t *width)
{
    if (handle == 0)
        return DBERR_NULL_HTABLE;
    if (!width)
        return DBERR_NULL_PTR_PARAM;
    std::uint32_t word = 0;
    if (!handleFirstWord(handle, word))
        return DBERR_INVALID_HTABLE;
    TableHandle *table = nullptr;
    // The first word of the record tells the two accepted handle types apart. A select handle is
    // valid here just when a hook exists to find its results table, which may still be null.
    if (word == kTableSignature)
        table = static_cast<TableHandle *>(handleRecord(handle));
    else if (word == kSelectSignature && hooks().selectResultsTable)
        table = hooks().selectResultsTable(handle);
    else
        return DBERR_INVALID_HTABLE;
    *width = 0;
    if (!table)
        return DBERR_NO_RESULTS_TABLE;
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    *width = QueryWidestColumnWidth(table);
    UnlockTableSemaphore(table);
    return DBSUCCESS;
}

void RecalcTableOffsets(DatabaseHandle *db)
{
    auto calc = DriverProc<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS);
    if (!calc)
        return;
    // Bounds the walk in case the list's links form a loop. With tableCount 3, guard runs from 0
    // to 1027, so at most 1028 calls are made; the slack allows a list longer than the stored
    // count.
    std::uint32_t guard = 0;
    for (TableHandle *t = db->tables; t && guard <= db->tableCount + 1024; t = t->next, ++guard)
        calc(t);
}

} // namespace karstx
