// The commit's replay of a journal against the tables.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/core/txn/KarstTxnInternal.h"

namespace karstx {

namespace ct = coltype;
using namespace journal;

namespace {

// Items longer than the rest of the journal are damage, not values.
bool fits(std::int64_t size, std::uint64_t pos, std::uint64_t n) { return size >= 0 && pos + n <= std::uint64_t(size); }

// The journal as the replay reads it, a window at a time; the applied marks
// of insert records go into the window and back to the file with it.
class JournalReader {
public:
    JournalReader(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::int64_t size() const { return size_; }

    bool read(std::uint64_t pos, void *data, std::size_t n)
    {
        const unsigned char *p = view(pos, n);
        if (p)
            std::memcpy(data, p, n);
        return p != nullptr;
    }

    // The n bytes at pos where the window holds them (valid until the next
    // read or view), or null.
    const unsigned char *view(std::uint64_t pos, std::size_t n)
    {
        if (!fits(size_, pos, n))
            return nullptr;
        if (pos < at_ || pos + n > at_ + window_.size()) {
            if (!writeBack())
                return nullptr;
            const std::size_t room = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(n, kWindow), std::uint64_t(size_) - pos));
            window_.resize(room);
            at_ = pos;
            if (!txn::readAt(fd_, pos, window_.data(), room)) {
                window_.clear();
                return nullptr;
            }
        }
        return window_.data() + (pos - at_);
    }

    bool write(std::uint64_t pos, const void *data, std::size_t n)
    {
        if (pos < at_ || pos + n > at_ + window_.size())
            return writeBack() && txn::writeAt(fd_, pos, data, n);
        std::memcpy(window_.data() + (pos - at_), data, n);
        dirtyFrom_ = std::min(dirtyFrom_, pos);
        dirtyTo_ = std::max<std::uint64_t>(dirtyTo_, pos + n);
        return true;
    }

    // The window's changed span into the file.
    bool writeBack()
    {
        if (dirtyFrom_ >= dirtyTo_)
            return true;
        const std::uint64_t from = dirtyFrom_, to = dirtyTo_;
        dirtyFrom_ = std::uint64_t(-1);
        dirtyTo_ = 0;
        return txn::writeAt(fd_, from, window_.data() + (from - at_), static_cast<std::size_t>(to - from));
    }

private:
    static constexpr std::size_t kWindow = 256 * 1024;
    int fd_;
    std::int64_t size_;
    std::vector<unsigned char> window_;
    std::uint64_t at_ = 0;
    std::uint64_t dirtyFrom_ = std::uint64_t(-1), dirtyTo_ = 0;
};

bool isListOperator(std::int32_t op)
{
    return op == query::OP_IN || op == query::OP_NOTIN || op == query::OP_WITHIN || op == query::OP_NOTWITHIN;
}

// A value holds what its operator reads from it: every list value (a range
// both its ends), a long binary block the length its word gives.
bool valueFits(const query::ExpTerm &t, bool actions, std::uint32_t vlen)
{
    if (!actions && isListOperator(t.op)) {
        std::int64_t values = t.valueCount;
        if ((t.op == query::OP_WITHIN || t.op == query::OP_NOTWITHIN) && values < 2)
            values = 2;
        return t.valueCount >= 0 && values * query::ListItemSize(t.column) <= std::int64_t(vlen);
    }
    if (actions && t.column && t.column->type == ct::CT_LONGVARBINARY && t.op == UPDATE_SET)
        return vlen >= 4 && std::uint64_t(txn::get32(static_cast<const unsigned char *>(t.value))) + 4 <= vlen;
    return true;
}

// Terms or actions of a record into a new expression record over the table.
std::int32_t ReadJournalTerms(JournalReader &j, TableHandle *table, std::uint32_t count, bool actions,
                              std::uint32_t &pos, query::ExpressionHandle **out)
{
    const std::int64_t size = j.size();
    *out = nullptr;
    query::ExpressionHandle *e = nullptr;
    if (std::int32_t rc = query::NewExpressionHandle(table, &e))
        return rc;
    if (count) {
        if (!fits(size, pos, std::uint64_t(count) * kTermItemHeaderSize)) {
            query::FreeExpressionImpl(e);
            return DBERR_CRT_IO;
        }
        e->terms = static_cast<query::ExpTerm *>(std::calloc(count, sizeof(query::ExpTerm)));
        if (!e->terms) {
            query::FreeExpressionImpl(e);
            return DBERR_MEMORY_ALLOC;
        }
        e->termCapacity = std::int32_t(count);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char h[kTermItemHeaderSize];
        if (!j.read(pos, h, sizeof h)) {
            query::FreeExpressionImpl(e);
            return DBERR_CRT_IO;
        }
        std::uint32_t vlen = txn::get32(h + 0x18);
        auto column = static_cast<std::int32_t>(txn::get32(h + 0x10));
        if (txn::get32(h) != kTermItemHeaderSize + vlen || !fits(size, pos + kTermItemHeaderSize, vlen) ||
            column < -1 || (column >= 0 && static_cast<std::uint32_t>(column) >= table->columnCount)) {
            query::FreeExpressionImpl(e);
            return DBERR_CRT_IO;
        }
        query::ExpTerm &t = e->terms[e->termCount];
        const TableColumn *c = column >= 0 ? &table->columns[column] : nullptr;
        // Zeros after the bytes keep a text value terminated, and a value
        // cut short still holds the column's width for those who read it.
        std::size_t room = std::max<std::size_t>({vlen, c ? c->bufferWidth : 0u, c ? c->byteWidth : 0u, 8u}) + 8;
        t.value = std::calloc(1, room);
        if (!t.value) {
            query::FreeExpressionImpl(e);
            return DBERR_MEMORY_ALLOC;
        }
        ++e->termCount;
        if (vlen && !j.read(pos + kTermItemHeaderSize, t.value, vlen)) {
            query::FreeExpressionImpl(e);
            return DBERR_CRT_IO;
        }
        t.kind = static_cast<std::int32_t>(txn::get32(h + 0x08));
        t.op = static_cast<std::int32_t>(txn::get32(h + 0x0C));
        t.column = column >= 0 ? &table->columns[column] : nullptr;
        t.valueCount = static_cast<std::int32_t>(txn::get32(h + 0x14));
        t.valueSize = static_cast<std::int32_t>(vlen);
        t.valueForm = static_cast<std::int32_t>(txn::get32(h + 0x1C));
        t.logicalOp = static_cast<std::int32_t>(txn::get32(h + 0x20));
        t.result = 0;
        if (!valueFits(t, actions, vlen)) {
            query::FreeExpressionImpl(e);
            return DBERR_CRT_IO;
        }
        pos += kTermItemHeaderSize + vlen;
    }
    *out = e;
    return DBSUCCESS;
}

std::int32_t applyUpdate(JournalReader &j, TableHandle *table, const unsigned char *h, std::uint32_t &pos)
{
    query::ExpressionHandle *block = nullptr, *expression = nullptr;
    std::int32_t rc = ReadJournalTerms(j, table, txn::get32(h + 0x18), true, pos, &block);
    if (rc == DBSUCCESS)
        rc = ReadJournalTerms(j, table, txn::get32(h + 0x1C), false, pos, &expression);
    if (rc == DBSUCCESS)
        rc = query::ValidateExpression(expression);
    std::int32_t count = 0;
    if (rc == DBSUCCESS)
        rc = UpdateRowsLocal(table, expression, block, &count);
    if (block)
        query::FreeExpressionImpl(block);
    if (expression)
        query::FreeExpressionImpl(expression);
    return rc;
}

std::int32_t applyDelete(JournalReader &j, TableHandle *table, const unsigned char *h, std::uint32_t &pos)
{
    query::ExpressionHandle *expression = nullptr;
    std::int32_t rc = ReadJournalTerms(j, table, txn::get32(h + 0x10), false, pos, &expression);
    if (rc == DBSUCCESS)
        rc = query::ValidateExpression(expression);
    std::int32_t count = 0;
    if (rc == DBSUCCESS)
        rc = DeleteRowsLocal(table, expression, &count);
    if (expression)
        query::FreeExpressionImpl(expression);
    return rc;
}

// The insert records' data sets, one per table, emptied before each row
// (an emptied set is as a new one), and the bytes of one column item.
struct InsertSets {
    std::vector<std::pair<TableHandle *, DataSetHandle *>> sets;
    std::vector<unsigned char> bytes;
    ~InsertSets()
    {
        for (auto &[table, ds] : sets)
            FreeDataSet(ds);
    }
    std::int32_t take(TableHandle *table, DataSetHandle **out)
    {
        for (auto &[owner, ds] : sets)
            if (owner == table) {
                ClearDataSet(ds);
                *out = ds;
                return DBSUCCESS;
            }
        if (std::int32_t rc = AllocDS(table, u"*", nullptr, true, out))
            return rc;
        sets.emplace_back(table, *out);
        return DBSUCCESS;
    }
};

std::int32_t applyInsert(TransactionHandle *t, JournalReader &j, TableHandle *table, unsigned char *h,
                         std::uint32_t at, std::uint32_t &pos, InsertSets &sets)
{
    const std::int64_t size = j.size();
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = sets.take(table, &ds))
        return rc;
    std::vector<unsigned char> &bytes = sets.bytes;
    std::uint32_t count = txn::get32(h + 0x10);
    std::int32_t rc = DBSUCCESS;
    for (std::uint32_t i = 0; i < count && rc == DBSUCCESS; ++i) {
        const unsigned char *item = j.view(pos, kColumnItemHeaderSize);
        if (!item) {
            rc = DBERR_CRT_IO;
            break;
        }
        std::uint32_t n = txn::get32(item);
        if (!fits(size, pos + kColumnItemHeaderSize, n) || static_cast<std::int32_t>(i) >= ds->columnCount) {
            rc = DBERR_CRT_IO;
            break;
        }
        const unsigned char *value = n ? j.view(pos + kColumnItemHeaderSize, n) : item;
        if (!value) {
            rc = DBERR_CRT_IO;
            break;
        }
        pos += kColumnItemHeaderSize + n;
        TableColumn *c = ds->columns[i].column;
        if (!ct::isLong(c->type)) {
            std::memcpy(ds->rowBuffer + ds->columns[i].offset, value, std::min<std::size_t>(n, c->byteWidth));
            continue;
        }
        // a long value's bytes, followed by zeros that end a text
        bytes.assign(value, value + n);
        bytes.resize(std::size_t(n) + 8, 0);
        if (c->type == ct::CT_LONGVARBINARY) {
            // A length word that promises more than the item holds is damage.
            if (n < 4 || std::size_t(txn::get32(bytes.data())) + 4 > n) {
                std::memset(bytes.data(), 0, 4);
                if (n != 4)
                    rc = DBERR_CRT_IO;
            }
            if (rc == DBSUCCESS)
                rc = StoreColumnText(ds, static_cast<std::int32_t>(i), bytes.data(), 0);
        } else {
            std::u16string text = txn::getText(bytes.data(), n);
            if (c->type == ct::CT_VARCHAR && text.size() > c->width)
                text.resize(c->width);
            rc = StoreColumnText(ds, static_cast<std::int32_t>(i), text.c_str(), 0);
        }
    }
    std::uint32_t count0 = 0;
    if (rc == DBSUCCESS)
        rc = QueryTableRowCount(table, &count0);
    // The row is noted for undo before it exists, so that a crash after the
    // insertion finds it.
    std::uint32_t undoAt = t->undoEnd;
    if (rc == DBSUCCESS)
        rc = UndoRowInserted(t, table, count0 + 1);
    std::uint32_t record = 0;
    if (rc == DBSUCCESS)
        rc = InsertRowLocal(ds, &record);
    // The row went to another slot than the one noted: the note is put
    // right before the row can reach the file (held changes land only after
    // a sync of the undo file; else it is synced here).
    if (rc == DBSUCCESS && record != count0 + 1) {
        unsigned char row[4];
        txn::put32(row, record);
        if (!txn::undoWrite(t, undoAt + 0x18, row, 4) ||
            (!t->state->holding && SyncFileHandle(t->undoFile) != 0))
            rc = DBERR_WRFILE;
    }
    if (rc == DBSUCCESS)
        rc = t->state->holding ? txn::syncWhenLarge(t) : txn::flushTable(table);
    if (rc == DBSUCCESS && !t->state->holding)
        rc = txn::syncDatabase(t->database);
    if (rc == DBSUCCESS) {
        txn::step();
        txn::put32(h + 0x0C, 1);
        txn::put32(h + 0x18, record);
        if (!j.write(at, h, kRecordHeaderSize))
            rc = DBERR_CRT_IO;
    }
    return rc;
}

} // namespace

namespace txn {

std::int32_t prepareUndo(TransactionHandle *t)
{
    DatabaseHandle *db = t->database;
    char16_t path[1100] = {}, file[300] = {};
    if (MakeUniqueFileName(db->transPath, u"tru", u".tlg", path, file, static_cast<int>(db->nameLengthLimit)) ||
        !path[0])
        return DBERR_INTERNAL_ROLLBACK;
    if (WideLength(path) > 259) {
        // Too long for the record: the empty file just made goes again.
        RemoveFile(path);
        return DBERR_INTERNAL_ROLLBACK;
    }
    SetText(t->undoPath, 260, path);
    int err = 0;
    t->undoFile = OpenFileHandle(t->undoPath, kOpenReadWrite | kOpenCreate, kShareDenyWrite, &err);
    if (t->undoFile < 0)
        return DBERR_INTERNAL_ROLLBACK;
    t->undoEnd = 0;
    // Until it is removed, the marker inside the database tells a later
    // opening that this commit must be undone.
    Marker &marker = t->state->marker;
    marker.journalPath = t->journalPath;
    marker.undoPath = t->undoPath;
    for (std::uint32_t i = 0; i < t->tableCount; ++i)
        marker.tables.push_back(t->tables[i]->name);
    // Changes the container holds land only with a marker that names the
    // undo records covering them; until then none has.
    marker.landed = batchProcedure(db) ? 0 : 0xFFFFFFFFu;
    if (marker.landed != 0)
        syncUndoName(t);
    if (marker.landed == 0) {
        // The container's sync that makes the marker and every earlier edit
        // durable runs while the replay's changes are held, and is over
        // before any of them can reach the file.
        if (writeMarkerFile(db, marker) != DBSUCCESS)
            return DBERR_INTERNAL_ROLLBACK;
        if (!beginHolding(t, true)) {
            // the sync first, as where no thread can make it
            if (syncDatabase(db) != DBSUCCESS)
                return DBERR_INTERNAL_ROLLBACK;
            beginHolding(t, false);
        }
    } else if (writeMarker(db, marker) != DBSUCCESS) {
        return DBERR_INTERNAL_ROLLBACK;
    }
    t->state->markerWritten = true;
    // The marker names the undo file, so its name must last as long as it
    // covers a change in the file: at once when the replay writes to the
    // file as it goes, else only when held changes must land before the end.
    if (!t->state->holding)
        syncUndoName(t);
    if (!t->state->holding && marker.landed == 0) {
        marker.landed = 0xFFFFFFFFu;
        if (writeMarker(db, marker) != DBSUCCESS)
            return DBERR_INTERNAL_ROLLBACK;
    }
    step();
    return DBSUCCESS;
}

std::int32_t ApplyJournal(TransactionHandle *t)
{
    DatabaseHandle *db = t->database;
    int err = 0;
    int fd = OpenFileHandle(t->journalPath, kOpenReadWrite, kShareDenyWrite, &err);
    if (fd < 0)
        return DBERR_INTERNAL_ROLLBACK;
    t->journalFile = fd;
    const std::int64_t size = fileSize(fd);
    unsigned char header[kHeaderSize];
    if (!readAt(fd, 0, header, sizeof header) || get32(header + kMagicAt) != kMagic)
        return DBERR_INTERNAL_ROLLBACK;
    const std::uint32_t headerSize = get32(header + kSize);
    const std::uint32_t names = get32(header + kTableCount);
    if (headerSize < kHeaderSize || !fits(size, 0, headerSize) || names > (headerSize - kHeaderSize) / kSlotSize)
        return DBERR_INTERNAL_ROLLBACK;

    if (t->undoFile < 0)
        return DBERR_INTERNAL_ROLLBACK;
    std::vector<TableHandle *> &tables = t->state->replayTables;
    tables.clear();
    for (std::uint32_t i = 0; i < names; ++i) {
        unsigned char slot[kSlotSize];
        if (!readAt(fd, kHeaderSize + std::uint64_t(kSlotSize) * i, slot, sizeof slot))
            return DBERR_INTERNAL_ROLLBACK;
        tables.push_back(findTable(db, getText(slot, sizeof slot)));
    }

    std::int32_t rc = DBSUCCESS;
    std::uint32_t pos = headerSize;
    JournalReader journal(fd, size);
    InsertSets sets;
    for (;;) {
        unsigned char h[kRecordHeaderSize];
        if (!journal.read(pos, h, sizeof h)) {
            rc = DBERR_CRT_IO;
            break;
        }
        std::uint32_t type = get32(h);
        if (type != REC_UPDATE && type != REC_INSERT && type != REC_DELETE) {
            unsigned char end[kEndRecordSize];
            if (!journal.read(pos, end, sizeof end))
                rc = DBERR_CRT_IO;
            break;
        }
        std::uint32_t n = get32(h + 0x14);
        TableHandle *table = n < tables.size() ? tables[n] : nullptr;
        if (!table) {
            rc = DBERR_TABLE_NOT_IN_TRANS;
            break;
        }
        std::uint32_t at = pos;
        pos += kRecordHeaderSize;
        if (type == REC_UPDATE)
            rc = applyUpdate(journal, table, h, pos);
        else if (type == REC_DELETE)
            rc = applyDelete(journal, table, h, pos);
        else
            rc = applyInsert(t, journal, table, h, at, pos, sets);
        if (rc)
            break;
    }
    if (!journal.writeBack() && rc == DBSUCCESS)
        rc = DBERR_CRT_IO;
    // The undo file holds every record once the replay is over, for a
    // commit whose held changes then fail to reach the file.
    if (!undoFlush(t) && rc == DBSUCCESS)
        rc = DBERR_CRT_IO;
    if (rc) {
        // The undo pass's own failure is the truer answer: the tables then
        // do not hold what they held before.
        std::int32_t undo = UndoApply(t);
        rc = undo ? undo : DBERR_INTERNAL_ROLLBACK;
    }
    // The journal stays open until the commit removes it, so that its last
    // close, which frees its blocks, is not this thread's.
    return rc;
}

} // namespace txn
} // namespace karstx
