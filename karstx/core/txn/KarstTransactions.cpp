// Transactions: starting one, the journal of row changes, commit and
// rollback, and the hooks that send row changes to the journal.
#include "karstx/core/txn/KarstTransactions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/core/txn/KarstTxnInternal.h"
#include "records/KarstWriteHook.h"

namespace karstx {

namespace ct = coltype;
using namespace journal;

namespace {

CommitStepHook gStepHook = nullptr;
std::uint32_t gStepCount = 0;

constexpr std::uint32_t kAnyRowRight = DBSF_INSERT_DATA | DBSF_UPDATE_DATA | DBSF_DELETE_DATA;

std::u16string cut(const char16_t *text, std::size_t limit)
{
    std::u16string s = text ? text : u"";
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

// Local date and time: year, month 1-12, day, hour, minute, second.
void stamp(unsigned char *at32, unsigned char *at8)
{
    TimeParts p;
    LocalTimeParts(CurrentTime(nullptr), &p);
    txn::put32(at32, static_cast<std::uint32_t>(p.year + 1900));
    at8[0] = static_cast<unsigned char>(p.mon + 1);
    at8[1] = static_cast<unsigned char>(p.mday);
    at8[2] = static_cast<unsigned char>(p.hour);
    at8[3] = static_cast<unsigned char>(p.min);
    at8[4] = static_cast<unsigned char>(p.sec);
}

void closeFile(int &fd)
{
    if (fd >= 0)
        CloseFileHandle(fd);
    fd = -1;
}

bool stillOpen(DatabaseHandle *db, TableHandle *table)
{
    for (TableHandle *list : {db->tables, db->tempTables})
        for (TableHandle *t = list; t; t = t->next)
            if (t == table)
                return true;
    return false;
}

// Each joined table gives back the level the transaction held. An explicit
// lock taken before the transaction is still held, so its flag stays.
void releaseTables(TransactionHandle *t)
{
    DatabaseHandle *db = t->database;
    auto release = [db](TableHandle *table) {
        if (!table || !stillOpen(db, table))
            return;
        table->flags &= ~TF_IN_TRANSACTION;
        UnlockPhysicalTable(table);
    };
    for (std::uint32_t i = 0; i < t->tableCount; ++i)
        release(t->tables[i]);
    if (t->state)
        for (TableHandle *table : t->state->overflow)
            release(table);
    t->tableCount = 0;
}

void freeRecord(TransactionHandle *t)
{
    if (std::int32_t token = handleOf(t))
        releaseHandle(token);
    std::free(t->tables);
    delete t->state;
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    delete t;
}

// Closes and deletes the transaction's files, releases its tables and
// frees the record.
void endTransaction(TransactionHandle *t)
{
    closeFile(t->journalFile);
    closeFile(t->undoFile);
    if (t->journalPath[0])
        RemoveFile(t->journalPath);
    if (t->undoPath[0])
        RemoveFile(t->undoPath);
    if (t->journalPath[0])
        txn::forgetJournal(t->database);
    releaseTables(t);
    t->flags &= ~(TRF_ACTIVE | TRF_JOURNALING | TRF_INTERNAL_ROLLBACK);
    freeRecord(t);
}

std::int32_t failWrite(TransactionHandle *t, std::int32_t code)
{
    t->flags |= TRF_INTERNAL_ROLLBACK;
    return code;
}

// A table the calling thread had locked before it could join (an explicit
// lock taken before the transaction) joins now, when a slot is free.
std::int32_t joinedNumber(TransactionHandle *t, TableHandle *table)
{
    std::int32_t n = txn::tableNumber(t, table);
    if (n >= 0 || !table || table->kind != TABLE_KIND_DRIVER)
        return n;
    if (table->lockCount <= 0 || table->lockOwnerThread != CurrentThreadId() || t->tableCount >= t->tableCapacity)
        return -1;
    if (LockPhysicalTable(table, u'W', u'N') != DBSUCCESS)
        return -1;
    if (txn::tableNumber(t, table) < 0) {
        table->flags |= TF_IN_TRANSACTION;
        t->tables[t->tableCount++] = table;
    } else {
        UnlockPhysicalTable(table); // the lock joined it already
    }
    return txn::tableNumber(t, table);
}

std::int32_t columnNumber(const TableHandle *table, const TableColumn *c)
{
    if (!c || !table->columns)
        return -1;
    for (std::uint32_t i = 0; i < table->columnCount; ++i)
        if (&table->columns[i] == c)
            return static_cast<std::int32_t>(i);
    return -1;
}

// A journal record being made: its header and its items in memory, the
// header kept up to date with the length the items make, and the whole
// record written to the journal's end at once.
// The record's bytes are built in the transaction's own buffer, kept from
// one record to the next.
struct Record {
    explicit Record(TransactionHandle *transaction) : t(transaction), bytes(transaction->state->record) {}
    TransactionHandle *t;
    std::uint32_t at = 0, pos = 0, length = 0;
    unsigned char h[kRecordHeaderSize] = {};
    std::vector<unsigned char> &bytes;

    // n bytes of the record to fill in, zeroed.
    unsigned char *grow(std::size_t n)
    {
        const std::size_t at0 = bytes.size();
        bytes.resize(at0 + n, 0);
        pos += static_cast<std::uint32_t>(n);
        length += static_cast<std::uint32_t>(n);
        return bytes.data() + at0;
    }
    bool write()
    {
        txn::put32(h + 0x08, length);
        std::memcpy(bytes.data(), h, sizeof h);
        return txn::journalAppend(t, bytes.data(), bytes.size());
    }
};

// The record's header made for a table of the transaction; 1180 for a
// table outside it, which marks the transaction.
// An update record's length counts its header, the others' do not.
std::int32_t beginRecord(TransactionHandle *t, TableHandle *table, Record &r, std::uint32_t type, std::uint32_t items,
                         std::uint32_t word18, std::uint32_t word1c)
{
    std::int32_t n = joinedNumber(t, table);
    if (n < 0)
        return failWrite(t, DBERR_TABLE_NOT_IN_TRANS);
    r.at = t->journalEnd;
    r.pos = r.at + kRecordHeaderSize;
    r.length = type == REC_UPDATE ? kRecordHeaderSize : 0;
    txn::put32(r.h + 0x00, type);
    txn::put32(r.h + 0x04, r.at);
    txn::put32(r.h + 0x08, r.length);
    txn::put32(r.h + 0x10, items);
    txn::put32(r.h + 0x14, static_cast<std::uint32_t>(n));
    txn::put32(r.h + 0x18, word18);
    txn::put32(r.h + 0x1C, word1c);
    r.bytes.assign(kRecordHeaderSize, 0);
    return DBSUCCESS;
}

// 1131 for a record not written whole, which marks the transaction.
std::int32_t endRecord(Record &r)
{
    if (!r.write())
        return failWrite(r.t, DBERR_WRFILE);
    r.t->journalEnd = r.pos;
    return DBSUCCESS;
}

// Every column a term names is one of the table's, so that its number in
// the journal finds it again (a term without a column would match by row id).
bool termsBelong(const query::ExpressionHandle *e, const TableHandle *table)
{
    for (std::int32_t i = 0; i < e->termCount; ++i)
        if (e->terms[i].column && columnNumber(table, e->terms[i].column) < 0)
            return false;
    return true;
}

// The terms of an expression or the actions of a block as items.
void writeTerms(Record &r, const query::ExpressionHandle *e, const TableHandle *table)
{
    for (std::int32_t i = 0; i < e->termCount; ++i) {
        const query::ExpTerm &term = e->terms[i];
        std::uint32_t vlen = term.value && term.valueSize > 0 ? static_cast<std::uint32_t>(term.valueSize) : 0;
        const std::uint32_t itemAt = r.pos;
        unsigned char *h = r.grow(kTermItemHeaderSize + vlen);
        txn::put32(h + 0x00, kTermItemHeaderSize + vlen);
        txn::put32(h + 0x04, itemAt);
        txn::put32(h + 0x08, static_cast<std::uint32_t>(term.kind));
        txn::put32(h + 0x0C, static_cast<std::uint32_t>(term.op));
        txn::put32(h + 0x10, static_cast<std::uint32_t>(columnNumber(table, term.column)));
        txn::put32(h + 0x14, static_cast<std::uint32_t>(term.valueCount));
        txn::put32(h + 0x18, vlen);
        txn::put32(h + 0x1C, static_cast<std::uint32_t>(term.valueForm));
        txn::put32(h + 0x20, static_cast<std::uint32_t>(term.logicalOp));
        if (vlen)
            std::memcpy(h + kTermItemHeaderSize, term.value, vlen);
    }
}

// One column's item of an insert record: its header, then the bytes the
// record holds for the column.
void appendColumnItem(Record &r, DataSetHandle *ds, TableHandle *table, std::uint32_t i)
{
    TableColumn *c = &table->columns[i];
    std::int32_t j = -1;
    if (static_cast<std::int32_t>(i) < ds->columnCount && ds->columns[i].column == c)
        j = static_cast<std::int32_t>(i);
    for (std::int32_t k = 0; j < 0 && k < ds->columnCount; ++k)
        if (ds->columns[k].column == c)
            j = k;
    auto header = [&](std::uint32_t n, std::uint32_t flags) {
        const std::uint32_t itemAt = r.pos;
        unsigned char *item = r.grow(kColumnItemHeaderSize + n);
        txn::put32(item + 0x00, n);
        txn::put32(item + 0x04, itemAt);
        txn::put32(item + 0x08, i);
        txn::put32(item + 0x0C, flags);
        return item + kColumnItemHeaderSize;
    };
    if (!ct::isLong(c->type)) {
        unsigned char *to = header(c->byteWidth, 0);
        if (j >= 0)
            std::memcpy(to, ds->rowBuffer + ds->columns[j].offset, c->byteWidth);
        return;
    }
    const void *value = nullptr;
    void *loaded = nullptr;
    if (j >= 0) {
        value = OwnedLongValue(ds, j);
        std::uint32_t ref = 0;
        std::memcpy(&ref, ds->rowBuffer + ds->columns[j].offset, 4);
        if (!value && ref && !(ds->flags & DSF_OWNS_LONG_VALUES)) {
            // A data set over read rows holds the driver's item reference.
            if (c->type == ct::CT_LONGVARBINARY) {
                std::uint32_t n = 0;
                LoadBinVardataItem(table->database, &table->vardata, ref, &loaded, &n);
            } else {
                char16_t *text = nullptr;
                LoadVardataText(table->database, &table->vardata, ref, &text);
                loaded = text;
            }
            value = loaded;
        }
    }
    if (!value) {
        header(4, 0); // the row buffer's empty slot
    } else if (c->type == ct::CT_LONGVARBINARY) {
        const auto *block = static_cast<const unsigned char *>(value);
        const std::uint32_t n = txn::get32(block);
        std::memcpy(header(4 + n, ITEM_LONG_VALUE), block, 4 + std::size_t(n));
    } else {
        const auto *text = static_cast<const char16_t *>(value);
        const std::size_t n = WideLength(text);
        unsigned char *to = header(static_cast<std::uint32_t>(2 * (n + 1)), ITEM_LONG_VALUE);
        for (std::size_t k = 0; k < n; ++k) {
            to[2 * k] = static_cast<unsigned char>(text[k] & 0xFF);
            to[2 * k + 1] = static_cast<unsigned char>(text[k] >> 8);
        }
    }
    std::free(loaded);
}

// Row-layer hooks.
bool hookJournals(DatabaseHandle *db, TableHandle *table)
{
    return txn::journaling(db) && table && table->kind == TABLE_KIND_DRIVER &&
           !(table->flags & (TF_INMEMORY | TF_REMOTE));
}
std::int32_t hookInsert(DatabaseHandle *db, DataSetHandle *ds)
{
    return JournalRowInsert(txn::activeTransaction(db), ds);
}
std::int32_t hookUpdate(DatabaseHandle *db, void *block, void *expression)
{
    return JournalRowUpdate(txn::activeTransaction(db), static_cast<query::ExpressionHandle *>(block),
                            static_cast<query::ExpressionHandle *>(expression));
}
std::int32_t hookDelete(DatabaseHandle *db, void *expression)
{
    return JournalRowDelete(txn::activeTransaction(db), static_cast<query::ExpressionHandle *>(expression));
}
bool hookReplaying(DatabaseHandle *db) { return txn::replaying(db); }
std::int32_t hookUpdateRow(DatabaseHandle *db, TableHandle *, void *block, std::uint32_t row, unsigned char *buffer)
{
    return UpdateRowWithUndo(txn::activeTransaction(db), static_cast<query::ExpressionHandle *>(block), row, buffer);
}
std::int32_t hookDeleteRow(DatabaseHandle *db, TableHandle *table, std::uint32_t row, const unsigned char *buffer)
{
    return UndoRowDeleted(txn::activeTransaction(db), table, row, buffer);
}
// While the container holds the commit's changes nothing reaches the file
// before the end (or a sync of what grew large), so the table's caches need
// not go to the container after every row.
std::int32_t hookRowChanged(DatabaseHandle *db, TableHandle *table)
{
    std::int32_t rc = DBSUCCESS;
    if (txn::holding(db)) {
        rc = txn::syncWhenLarge(txn::activeTransaction(db));
    } else {
        rc = txn::flushTable(table);
        if (rc == DBSUCCESS)
            rc = txn::syncDatabase(db);
    }
    txn::step();
    return rc;
}

bool hookActive(const TransactionHandle *t) { return t && t->signature == kTransactionSignature && (t->flags & TRF_ACTIVE); }

std::int32_t hookAddTable(TransactionHandle *t, TableHandle *table)
{
    if (!t || !table)
        return DBERR_NULL_PTR_PARAM;
    if (t->tableCount < t->tableCapacity) {
        t->tables[t->tableCount++] = table;
        return DBSUCCESS;
    }
    // More tables than the journal has slots for: released at the end, but
    // their row changes cannot be journaled (1180).
    t->state->overflow.push_back(table);
    return DBERR_TABLE_NOT_IN_TRANS;
}

std::int32_t checkTransaction(std::int32_t htrans, TransactionHandle *&t)
{
    t = nullptr;
    if (htrans == 0 || checkHandleAs(htrans, HT_HTRANS, t) != DBSUCCESS || !t)
        return DBERR_INVALID_HTRANS;
    return DBSUCCESS;
}

// Ends the database's active transaction (commit or discard) after the
// checks that leave it open when they fail. The database semaphore is given
// back twice: this call's level and the one the transaction held.
std::int32_t closeActive(std::int32_t htrans, std::uint32_t rights, std::int32_t (*end)(TransactionHandle *))
{
    TransactionHandle *t = nullptr;
    if (std::int32_t rc = checkTransaction(htrans, t))
        return rc;
    DatabaseHandle *db = t->database;
    if (!db || db->transaction != t || !(t->flags & TRF_ACTIVE))
        return DBERR_TRANS_NOT_ACTIVE;
    if (!(db->securityFlags & rights))
        return DBERR_NOT_PERMITTED;
    // Another thread waits here until the owner has ended the transaction,
    // whose record is then gone: it is looked up again.
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    TransactionHandle *still = nullptr;
    if (checkTransaction(htrans, still) != DBSUCCESS || still != t || db->transaction != t) {
        UnlockDbSemaphore(db);
        return DBERR_TRANS_NOT_ACTIVE;
    }
    std::int32_t rc = end(t);
    db->transaction = nullptr;
    UnlockDbSemaphore(db);
    UnlockDbSemaphore(db);
    return rc;
}

// Writes the end record, the in-progress file and the table names, then
// replays the journal.
std::int32_t commitSteps(TransactionHandle *t)
{
    DatabaseHandle *db = t->database;
    // The undo file and the marker come first, so that a crash at any later
    // point leaves what the next opening needs to undo and clean up.
    if (t->tableCount > 0 && !(db->flags & DBF_REMOTE))
        if (std::int32_t rc = txn::prepareUndo(t))
            return rc;
    unsigned char end[kEndRecordSize] = {};
    txn::putText(end, 48, t->name);
    stamp(end + 0x30, end + 0x34);
    if (!txn::writeAt(t->journalFile, t->journalEnd, end, sizeof end))
        return DBERR_CRT_IO;
    t->journalEnd += kEndRecordSize;
    txn::step();

    std::u16string ipt = txn::inProgressPath(t);
    int err = 0;
    int fd = OpenFileHandle(ipt.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive, kShareDenyBoth, &err);
    // One of the journal's own name is left by a crash (the journal's name
    // was free): it goes.
    if (fd < 0 && err == EEXIST && !FileHeldOpen(ipt.c_str()) && RemoveFile(ipt.c_str()) == 0)
        fd = OpenFileHandle(ipt.c_str(), kOpenReadWrite | kOpenCreate | kOpenExclusive, kShareDenyBoth, &err);
    if (fd < 0)
        return DBERR_CANT_CREATE_IPT;
    TimeParts p;
    LocalTimeParts(CurrentTime(nullptr), &p);
    std::u16string line = FormatWideString(u"%s//%04d%02d%02d-%02d:%02d:%02d.%03d//%s//%s\r\n", t->name,
                                           p.year + 1900, p.mon + 1, p.mday, p.hour, p.min, p.sec, 0, db->appName,
                                           t->journalPath);
    std::vector<unsigned char> bytes(2 * line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(line[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(line[i] >> 8);
    }
    bool written = txn::writeAt(fd, 0, bytes.data(), bytes.size());
    CloseFileHandle(fd);
    if (!written) {
        RemoveFile(ipt.c_str());
        return DBERR_CANT_CREATE_IPT;
    }
    txn::step();

    t->flags &= ~TRF_JOURNALING;
    if (t->tableCount == 0)
        return DBSUCCESS;
    unsigned char header[kHeaderSize];
    if (!txn::readAt(t->journalFile, 0, header, sizeof header))
        return DBERR_CRT_IO;
    txn::put32(header + kTableCount, t->tableCount);
    if (!txn::writeAt(t->journalFile, 0, header, sizeof header))
        return DBERR_CRT_IO;
    for (std::uint32_t i = 0; i < t->tableCount; ++i) {
        unsigned char slot[kSlotSize] = {};
        txn::putText(slot, kSlotSize, t->tables[i]->name);
        if (!txn::writeAt(t->journalFile, kSlots + kSlotSize * i, slot, sizeof slot))
            return DBERR_CRT_IO;
    }
    closeFile(t->journalFile);
    txn::step();
    if (db->flags & DBF_REMOTE)
        return remote::CommitOnServer(db, t->name, t->journalPath);
    EventProcSave saved{};
    SuspendEventProc(db, &saved);
    std::int32_t rc = txn::ApplyJournal(t);
    RestoreEventProc(db, &saved);
    return rc;
}

} // namespace

namespace txn {

void putText(unsigned char *at, std::size_t bytes, const std::u16string &text)
{
    std::memset(at, 0, bytes);
    std::size_t room = bytes / 2 ? bytes / 2 - 1 : 0;
    for (std::size_t i = 0; i < text.size() && i < room; ++i) {
        at[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        at[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
}

std::u16string getText(const unsigned char *at, std::size_t bytes)
{
    std::u16string s;
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        char16_t c = static_cast<char16_t>(at[i] | at[i + 1] << 8);
        if (!c)
            break;
        s += c;
    }
    return s;
}

namespace {
// All n bytes at the offset through pread or pwrite, past interruptions;
// false on an error or at the end of the file.
template <class Byte, class Io>
bool whole(int fd, std::uint64_t offset, Byte *p, std::size_t n, Io io)
{
    if (fd < 0)
        return false;
    while (n) {
        ssize_t done = io(fd, p, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        offset += static_cast<std::uint64_t>(done);
        n -= static_cast<std::size_t>(done);
    }
    return true;
}
} // namespace

bool writeAt(int fd, std::uint64_t offset, const void *data, std::size_t n)
{
    writehook::beforeFileWrite();
    return whole(fd, offset, static_cast<const unsigned char *>(data), n, ::pwrite);
}

namespace {
// Journal records wait in memory up to this many bytes; a larger one goes
// to the file at once. The file's space is reserved this much at a time,
// so that the disk space taken ahead of the records stays small.
constexpr std::size_t kJournalHeldBound = 128 * 1024;
std::size_t gJournalHeldBound = kJournalHeldBound;
constexpr std::uint64_t kJournalReserveStep = 128 * 1024;

// The journal's space up to end is reserved. Never beyond the process's
// file size limit: a record past it is written at once, and fails there.
bool reserveJournal(TransactionHandle *t, std::uint64_t end)
{
    TransactionState &s = *t->state;
    if (end <= s.journalReserved)
        return true;
    if (s.journalUnreservable)
        return false;
    struct rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    const std::uint64_t from = std::max<std::uint64_t>(s.journalReserved, t->journalEnd);
    std::uint64_t to = std::max(end, from + kJournalReserveStep);
    if (limit.rlim_cur != RLIM_INFINITY) {
        if (end > limit.rlim_cur)
            return false;
        to = std::min<std::uint64_t>(to, limit.rlim_cur);
    }
    int rc;
    do
        rc = ::fallocate(t->journalFile, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EOPNOTSUPP || errno == ENOSYS)
            s.journalUnreservable = true;
        return false;
    }
    s.journalReserved = to;
    return true;
}
} // namespace

bool journalAppend(TransactionHandle *t, const unsigned char *data, std::size_t n)
{
    TransactionState &s = *t->state;
    const std::uint32_t at = t->journalEnd;
    if (n >= gJournalHeldBound || !reserveJournal(t, std::uint64_t(at) + n))
        return journalFlush(t) && writeAt(t->journalFile, at, data, n);
    if (s.journalHeld.empty())
        s.journalHeldAt = at;
    s.journalHeld.insert(s.journalHeld.end(), data, data + n);
    return s.journalHeld.size() < gJournalHeldBound || journalFlush(t);
}

bool journalFlush(TransactionHandle *t)
{
    TransactionState &s = *t->state;
    if (s.journalHeld.empty())
        return true;
    const bool written = writeAt(t->journalFile, s.journalHeldAt, s.journalHeld.data(), s.journalHeld.size());
    s.journalHeld.clear();
    return written;
}

bool readAt(int fd, std::uint64_t offset, void *data, std::size_t n)
{
    return whole(fd, offset, static_cast<unsigned char *>(data), n, ::pread);
}

std::int64_t fileSize(int fd)
{
    struct stat st{};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

TransactionHandle *activeTransaction(const DatabaseHandle *db)
{
    if (!db || !db->transaction)
        return nullptr;
    TransactionHandle *t = db->transaction;
    return hookActive(t) ? t : nullptr;
}

bool journaling(const DatabaseHandle *db)
{
    TransactionHandle *t = activeTransaction(db);
    return t && (t->flags & TRF_JOURNALING);
}

bool replaying(const DatabaseHandle *db)
{
    TransactionHandle *t = activeTransaction(db);
    return t && !(t->flags & TRF_JOURNALING) && t->undoFile >= 0;
}

std::int32_t tableNumber(const TransactionHandle *t, const TableHandle *table)
{
    for (std::uint32_t i = 0; t && i < t->tableCount; ++i)
        if (t->tables[i] == table)
            return static_cast<std::int32_t>(i);
    return -1;
}

TableHandle *findTable(DatabaseHandle *db, const std::u16string &name)
{
    for (TableHandle *list : {db->tables, db->tempTables})
        for (TableHandle *t = list; t; t = t->next)
            if (SameName(t->name, name.c_str()))
                return t;
    return nullptr;
}

std::int32_t flushTable(TableHandle *table)
{
    if (!table)
        return DBSUCCESS;
    DatabaseHandle *db = table->database;
    std::int32_t rc = DBSUCCESS;
    if (table->driverTable)
        if (auto flush = DriverProc<decltype(&_DrvFlushDbTable)>(db, DRV_FLUSH_DB_TABLE))
            rc = flush(table);
    using FlushIndexFn = std::int32_t (*)(IndexRecord *);
    auto flushIndex = DriverProc<FlushIndexFn>(db, DRV_FLUSH_INDEX);
    for (std::uint32_t i = 0; flushIndex && table->columns && i < table->columnCount; ++i)
        if (IndexRecord *x = table->columns[i].index; x && x->driverIndex)
            if (std::int32_t r = flushIndex(x); r && rc == DBSUCCESS)
                rc = r;
    return rc;
}

namespace {
std::int32_t syncVolume(DatabaseHandle *db)
{
    auto sync = DriverProc<decltype(&qfs_sync)>(db, QFS_SYNC);
    return sync && sync(db->volume) != 0 ? DBERR_CRT_IO : DBSUCCESS;
}
// Held changes of about this many KB go to the file before the replay goes
// on, looked at every so many changed rows.
constexpr std::int32_t kHeldLimitKb = 16 * 1024;
constexpr std::uint32_t kChangesBetweenChecks = 64;
std::int32_t gHeldLimitKb = kHeldLimitKb;
std::uint32_t gChangesBetweenChecks = kChangesBetweenChecks;
} // namespace

bool holding(const DatabaseHandle *db)
{
    TransactionHandle *t = activeTransaction(db);
    return t && t->state && t->state->holding;
}

void syncUndoName(TransactionHandle *t)
{
    if (!t->state->undoNamed && t->undoPath[0]) {
        SyncFolderOf(t->undoPath);
        t->state->undoNamed = true;
    }
}

std::int32_t syncDatabase(DatabaseHandle *db)
{
    if (!db || !db->volume)
        return DBSUCCESS;
    TransactionHandle *t = activeTransaction(db);
    if (!t || !t->state || !t->state->holding)
        return syncVolume(db);
    // The held changes reach the file in one batch with the marker that
    // names the undo records covering them, once those are on the disk;
    // what the tables' caches hold goes with them, so that the file holds
    // the tables as some row left them. The container's sync that began
    // the commit is over before any other file is made durable, so that
    // the marker lasts before the undo file's name does.
    if (!settleSync(t))
        return DBERR_CRT_IO;
    for (std::uint32_t i = 0; i < t->tableCount; ++i)
        if (std::int32_t rc = flushTable(t->tables[i]))
            return rc;
    TransactionState &s = *t->state;
    if (!undoFlush(t) || SyncFileHandle(t->undoFile) != 0)
        return DBERR_CRT_IO;
    syncUndoName(t);
    s.marker.landed = t->undoEnd;
    if (writeMarkerFile(db, s.marker) != DBSUCCESS)
        return DBERR_CRT_IO;
    return syncVolume(db);
}

std::int32_t syncWhenLarge(TransactionHandle *t)
{
    if (!t || !t->state || !t->state->holding || ++t->state->changesSinceCheck < gChangesBetweenChecks)
        return DBSUCCESS;
    t->state->changesSinceCheck = 0;
    DatabaseHandle *db = t->database;
    std::int32_t held = t->state->batch(db->volume, QFS_BATCH_HELD);
    return held > gHeldLimitKb ? syncDatabase(db) : DBSUCCESS;
}

TransactionState::BatchFn batchProcedure(const DatabaseHandle *db)
{
    if (!db->volume || !db->driver || !db->driver->module)
        return nullptr;
    return reinterpret_cast<TransactionState::BatchFn>(GetProcedure(db->driver->module, u"qfs_batch"));
}

bool beginHolding(TransactionHandle *t, bool synced)
{
    DatabaseHandle *db = t->database;
    auto batch = batchProcedure(db);
    if (!batch)
        return !synced;
    if (batch(db->volume, synced ? QFS_BATCH_BEGIN_SYNCED : QFS_BATCH_BEGIN) != 0)
        return false;
    t->state->batch = batch;
    t->state->holding = true;
    return true;
}

bool settleSync(TransactionHandle *t)
{
    return !t->state->batch || t->state->batch(t->database->volume, QFS_BATCH_SETTLE) == 0;
}

std::int32_t endHolding(TransactionHandle *t)
{
    if (!t->state->holding)
        return DBSUCCESS;
    t->state->holding = false;
    return t->state->batch(t->database->volume, QFS_BATCH_END) == 0 ? DBSUCCESS : DBERR_CRT_IO;
}

void step()
{
    ++gStepCount;
    if (gStepHook)
        gStepHook(gStepCount);
}

std::u16string inProgressPath(const TransactionHandle *t)
{
    char16_t path[300] = {};
    std::u16string j = t->journalPath;
    std::copy(j.begin(), j.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(j.size(), 290)), path);
    MakeFileName(path, u".ipt", static_cast<int>(t->database->nameLengthLimit));
    return path;
}

} // namespace txn

void SetCommitStepHook(CommitStepHook hook)
{
    gStepHook = hook;
    gStepCount = 0;
}

void SetJournalHeldBound(std::size_t bytes) { txn::gJournalHeldBound = bytes > 0 ? bytes : txn::kJournalHeldBound; }

void SetHeldChangesLimit(std::int32_t kb, std::uint32_t changesBetweenChecks)
{
    txn::gHeldLimitKb = kb > 0 ? kb : txn::kHeldLimitKb;
    txn::gChangesBetweenChecks = changesBetweenChecks > 0 ? changesBetweenChecks : txn::kChangesBetweenChecks;
}

void InstallTransactionHooks()
{
    RowJournalHooks r = GetRowJournalHooks();
    if (r.journals != &hookJournals) {
        r.journals = &hookJournals;
        r.journalInsert = &hookInsert;
        r.journalUpdate = &hookUpdate;
        r.journalDelete = &hookDelete;
        r.replaying = &hookReplaying;
        r.updateRowWithUndo = &hookUpdateRow;
        r.undoRowDeleted = &hookDeleteRow;
        r.rowChanged = &hookRowChanged;
        SetRowJournalHooks(r);
    }
    LockHooks l = GetLockHooks();
    if (l.transactionActive != &hookActive) {
        l.transactionActive = &hookActive;
        l.addTransactionTable = &hookAddTable;
        SetLockHooks(l);
    }
}

std::int32_t CreateTransaction(DatabaseHandle *db, const char16_t *name, TransactionHandle **out)
{
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    if (!db)
        return DBERR_NULL_HDB;
    InstallTransactionHooks();
    auto *t = new (std::nothrow) TransactionHandle{};
    if (!t)
        return DBERR_MEMORY_ALLOC;
    t->state = new (std::nothrow) TransactionState;
    t->tableCapacity = db->tableCount;
    t->tables = static_cast<TableHandle **>(std::calloc(std::max<std::uint32_t>(db->tableCount, 1), sizeof(TableHandle *)));
    t->journalFile = t->undoFile = -1;
    if (!t->state || !t->tables) {
        freeRecord(t);
        return DBERR_MEMORY_ALLOC;
    }
    t->signature = kTransactionSignature;
    SetText(t->name, 24, cut(name, 23));
    t->database = db;

    char16_t path[1100] = {}, file[300] = {};
    if (MakeUniqueFileName(db->transPath, u"tr", u".tlg", path, file, static_cast<int>(db->nameLengthLimit)) ||
        !path[0]) {
        freeRecord(t);
        return DBERR_COMPOSING_FNAME;
    }
    if (WideLength(path) > 255) {
        // The header's path field holds 255 characters.
        RemoveFile(path);
        freeRecord(t);
        return DBERR_COMPOSING_FNAME;
    }
    SetText(t->journalPath, 260, path);

    const std::uint32_t n = db->tableCount;
    std::vector<unsigned char> header(kHeaderSize + std::size_t(kSlotSize) * n, 0);
    unsigned char *h = header.data();
    txn::putText(h + kName, 48, t->name);
    txn::put32(h + kMagicAt, kMagic);
    txn::put32(h + kSize, static_cast<std::uint32_t>(header.size()));
    stamp(h + kYear, h + kMonth);
    txn::putText(h + kAppName, 80, db->appName);
    txn::putText(h + kPath, 512, t->journalPath);
    int err = 0;
    t->journalFile = OpenFileHandle(t->journalPath, kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareDenyBoth, &err);
    if (t->journalFile < 0 || !txn::writeAt(t->journalFile, 0, header.data(), header.size())) {
        closeFile(t->journalFile);
        RemoveFile(t->journalPath);
        freeRecord(t);
        return DBERR_CRT_IO;
    }
    t->journalEnd = static_cast<std::uint32_t>(header.size());
    // The database notes its journal, so that a later opening can tell the
    // files of a transaction a crash cut off from another database's.
    txn::noteJournal(db, t->journalPath);
    *out = t;
    return DBSUCCESS;
}

std::int32_t DiscardTransaction(TransactionHandle *t)
{
    if (!t)
        return DBSUCCESS;
    endTransaction(t);
    return DBSUCCESS;
}

namespace {

// A file of the commit, its name removed before its handle closes: the
// last close frees its blocks, off this thread.
void removeOpenFile(int &fd, const char16_t *path)
{
    RemoveFile(path);
    if (fd >= 0)
        CloseRemovedFileHandle(fd);
    fd = -1;
}

// The journal, in-progress and undo files of a commit, once the database
// no longer needs them.
void removeCommitFiles(TransactionHandle *t, bool inProgressWritten)
{
    removeOpenFile(t->journalFile, t->journalPath);
    if (inProgressWritten)
        RemoveFile(txn::inProgressPath(t).c_str());
    removeOpenFile(t->undoFile, t->undoPath);
    txn::step();
}

// The long values the commit replaced or whose rows it deleted.
void removeReplacedValues(TransactionHandle *t)
{
    for (const TransactionState::Item &item : t->state->deferredRemovals)
        txn::removeLongItem(item.table, item.reference);
    for (std::uint32_t i = 0; i < t->tableCount; ++i)
        txn::flushTable(t->tables[i]);
}

// The end of a commit whose changes the container held: they reach the
// file in one batch with the marker marked done, so that a crash leaves the
// tables wholly before (the marker is not done; nothing held had landed but
// what the undo records it names cover) or wholly after the transaction.
// Then the files go, the long values the transaction replaced, and the
// marker with one sync.
std::int32_t finishHeldCommit(TransactionHandle *t, std::int32_t rc, bool inProgressWritten)
{
    DatabaseHandle *db = t->database;
    TransactionState &s = *t->state;
    const bool replayed = rc == DBSUCCESS;
    for (std::uint32_t i = 0; i < t->tableCount; ++i)
        if (std::int32_t f = txn::flushTable(t->tables[i]); f && rc == DBSUCCESS)
            rc = f;
    // The sync of what the file held before the commit failed: the commit
    // fails as if it had failed before the replay.
    if (rc == DBSUCCESS && !txn::settleSync(t))
        rc = DBERR_CRT_IO;
    if (replayed && rc != DBSUCCESS) {
        std::int32_t u = UndoApply(t);
        rc = u ? u : DBERR_INTERNAL_ROLLBACK;
    }
    txn::step();
    s.marker.done = true;
    s.marker.landed = 0xFFFFFFFFu;
    std::int32_t w = txn::writeMarkerFile(db, s.marker);
    if (w == DBSUCCESS)
        w = txn::endHolding(t);
    if (w != DBSUCCESS) {
        // Some of the batch may have reached the file, and the rest goes
        // with the next flush: the marker, pending again, and the undo file
        // that stays have the next opening undo the commit.
        s.marker.done = false;
        txn::settleSync(t);
        if (txn::undoFlush(t) && SyncFileHandle(t->undoFile) == 0)
            txn::syncUndoName(t);
        txn::writeMarker(db, s.marker);
        closeFile(t->undoFile);
        t->undoPath[0] = 0;
        s.deferredRemovals.clear();
        return rc == DBSUCCESS ? w : rc;
    }
    txn::step();
    // The commit stands, or was undone whole, durably: what follows is
    // clean-up that an opening after a crash finishes from the done marker.
    removeCommitFiles(t, inProgressWritten);
    if (rc == DBSUCCESS)
        removeReplacedValues(t);
    txn::forgetJournal(db);
    txn::dropMarker(db);
    txn::step();
    return rc;
}

} // namespace

std::int32_t ExecuteCommit(TransactionHandle *t)
{
    if (!t)
        return DBERR_INVALID_HTRANS;
    // The held journal records go to the file before anything reads it; if
    // they cannot, the transaction fails as their own calls would have.
    if (!(t->flags & TRF_INTERNAL_ROLLBACK) && !txn::journalFlush(t))
        t->flags |= TRF_INTERNAL_ROLLBACK;
    if (t->flags & TRF_INTERNAL_ROLLBACK) {
        DiscardTransaction(t);
        return DBERR_INTERNAL_ROLLBACK;
    }
    DatabaseHandle *db = t->database;
    std::int32_t rc = commitSteps(t);
    bool inProgressWritten = rc != DBERR_CANT_CREATE_IPT && (t->flags & TRF_JOURNALING) == 0;
    if (t->state->markerWritten && t->state->holding)
        rc = finishHeldCommit(t, rc, inProgressWritten);
    else if (t->state->markerWritten) {
        const bool replayed = rc == DBSUCCESS;
        for (std::uint32_t i = 0; i < t->tableCount; ++i)
            if (std::int32_t f = txn::flushTable(t->tables[i]); f && rc == DBSUCCESS)
                rc = f;
        if (std::int32_t s = txn::syncDatabase(db); s && rc == DBSUCCESS)
            rc = s;
        if (replayed && rc != DBSUCCESS) {
            // The changes did not all reach the file: a failed commit must
            // not keep them, or the caller would make them twice.
            std::int32_t u = UndoApply(t);
            rc = u ? u : DBERR_INTERNAL_ROLLBACK;
        }
        txn::step();
        // Marked done, the marker tells a later opening that the commit
        // stands (or was undone whole, or its undoing failed and was reported).
        t->state->marker.done = true;
        if (txn::writeMarker(db, t->state->marker) != DBSUCCESS && rc == DBSUCCESS) {
            // Left as it is, the marker would have the commit undone at the
            // next opening: undo it now so that the caller's answer holds.
            std::int32_t u = UndoApply(t);
            rc = u ? u : DBERR_INTERNAL_ROLLBACK;
        }
        txn::step();
        removeCommitFiles(t, inProgressWritten);
        txn::removeMarker(db);
        txn::step();
        if (rc == DBSUCCESS) {
            removeReplacedValues(t);
            txn::syncDatabase(db);
            txn::step();
        }
    }
    t->state->deferredRemovals.clear();
    closeFile(t->journalFile);
    closeFile(t->undoFile);
    if (inProgressWritten)
        RemoveFile(txn::inProgressPath(t).c_str());
    endTransaction(t);
    txn::step();
    return rc;
}

std::int32_t JournalRowInsert(TransactionHandle *t, DataSetHandle *ds)
{
    if (!t || !ds || !ds->table)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *table = ds->table;
    Record r(t);
    if (std::int32_t rc = beginRecord(t, table, r, REC_INSERT, table->columnCount, 0xFFFFFFFFu, 0))
        return rc;
    for (std::uint32_t i = 0; i < table->columnCount; ++i)
        appendColumnItem(r, ds, table, i);
    return endRecord(r);
}

std::int32_t JournalRowUpdate(TransactionHandle *t, query::ExpressionHandle *block, query::ExpressionHandle *expression)
{
    if (!t || !block || !expression || !block->table)
        return DBERR_NULL_PTR_PARAM;
    if (!termsBelong(block, block->table))
        return DBERR_INVALID_HUB;
    if (!termsBelong(expression, block->table))
        return DBERR_INVALID_HEXP;
    auto actions = static_cast<std::uint32_t>(block->termCount), terms = static_cast<std::uint32_t>(expression->termCount);
    Record r(t);
    if (std::int32_t rc = beginRecord(t, block->table, r, REC_UPDATE, actions + terms, actions, terms))
        return rc;
    writeTerms(r, block, block->table);
    writeTerms(r, expression, block->table);
    return endRecord(r);
}

std::int32_t JournalRowDelete(TransactionHandle *t, query::ExpressionHandle *expression)
{
    if (!t || !expression || !expression->table)
        return DBERR_NULL_PTR_PARAM;
    if (!termsBelong(expression, expression->table))
        return DBERR_INVALID_HEXP;
    Record r(t);
    if (std::int32_t rc = beginRecord(t, expression->table, r, REC_DELETE,
                                      static_cast<std::uint32_t>(expression->termCount), 0, 0))
        return rc;
    writeTerms(r, expression, expression->table);
    return endRecord(r);
}

namespace ops {

std::int32_t StartTransaction(std::int32_t hdb, const char16_t *transactionName, std::int32_t *htrans)
{
    if (!htrans)
        return DBERR_NULL_PTR_PARAM;
    *htrans = 0;
    if (hdb == 0)
        return DBERR_NULL_HDB;
    if (!transactionName)
        return DBERR_NULL_PTR_PARAM;
    DatabaseHandle *db = nullptr;
    if (checkHandleAs(hdb, HT_HDB, db) != DBSUCCESS)
        return DBERR_INVALID_HDB;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (txn::activeTransaction(db))
        return DBERR_NESTED_TRANS;
    if (!(db->securityFlags & kAnyRowRight))
        return DBERR_NOT_PERMITTED;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    TransactionHandle *t = nullptr;
    std::int32_t rc = CreateTransaction(db, transactionName, &t);
    HandleLinks links;
    if (rc == DBSUCCESS) {
        handleLinks(hdb, links);
        links.database = hdb;
        links.table = 0;
        std::int32_t token = registerHandle(t, links);
        if (!token) {
            DiscardTransaction(t);
            rc = DBERR_MEMORY_ALLOC;
        } else {
            t->flags |= TRF_ACTIVE | TRF_JOURNALING;
            db->transaction = t;
            *htrans = token;
            return DBSUCCESS; // the semaphore stays held until the end
        }
    }
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t Commit(std::int32_t htrans) { return closeActive(htrans, kAnyRowRight, &ExecuteCommit); }

std::int32_t Rollback(std::int32_t htrans) { return closeActive(htrans, DBSF_UPDATE_DATA, &DiscardTransaction); }

std::int32_t ActiveTransaction(std::int32_t hdb, std::int32_t *htrans)
{
    if (!htrans)
        return DBERR_NULL_PTR_PARAM;
    *htrans = 0;
    if (hdb == 0)
        return DBERR_NULL_HDB;
    DatabaseHandle *db = nullptr;
    if (checkHandleAs(hdb, HT_HDB, db) != DBSUCCESS)
        return DBERR_INVALID_HDB;
    if (TransactionHandle *t = txn::activeTransaction(db))
        *htrans = handleOf(t);
    return DBSUCCESS;
}

} // namespace ops
} // namespace karstx
