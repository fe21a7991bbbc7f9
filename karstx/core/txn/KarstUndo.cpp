// Undo records of a commit's replay, the undo pass that reverses a failed
// replay, and the undoing of a commit that a crash interrupted.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexMarks.h"
#include "karstx/core/database/KarstIndexes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/core/txn/KarstTxnInternal.h"

namespace karstx {

namespace ct = coltype;
using namespace journal;
using query::ExpTerm;
using XH = query::ExpressionHandle;

namespace {

// Item value for a column stored in the row itself, which has no item outside it.
// RebuildBeforeValues hands a reference back only when the recorded one differs from this. Zero
// could not serve, because a long column without a value has reference 0 and must get that 0 back.
constexpr std::uint32_t kNoReference = 0xFFFFFFFFu;

// Fills the 32-byte header of an undo record. The length counts only the bytes after the header,
// so the next record starts at offset + 32 + length: a record at 0 with length 72 is followed by
// one at 104. Numbers replace pointers for table and column, because a later opening reads the
// file.
void undoHeader(unsigned char *h, std::uint32_t type, std::uint32_t offset, std::uint32_t length,
                std::uint32_t items, std::uint32_t table, std::uint32_t row)
{
    std::memset(h, 0, kUndoHeaderSize);
    txn::put32(h + 0x00, type);
    txn::put32(h + 0x04, offset);
    txn::put32(h + 0x08, length);
    // The still-to-undo mark. A durable pass of runUndo writes zero here once the record's change
    // has been taken back, and a record with zero is skipped.
    txn::put32(h + 0x0C, 1);
    txn::put32(h + 0x10, items);
    txn::put32(h + 0x14, table);
    txn::put32(h + 0x18, row);
}

// Flags the transaction and hands the code through, so a caller can set the flag and return in one
// expression.
std::int32_t fail(TransactionHandle *t, std::int32_t code)
{
    t->flags |= TRF_INTERNAL_ROLLBACK;
    return code;
}

// An undo record is on the disk before the row change it lets a later
// opening take back, so that even a power cut cannot part them. Changes the
// container holds reach the file only after the undo file's own sync.
std::int32_t undoDurable(TransactionHandle *t)
{
    if (t->state && t->state->holding)
        return DBSUCCESS;
    return SyncFileHandle(t->undoFile) == 0 ? DBSUCCESS : fail(t, DBERR_WRFILE);
}

// UTF-16LE bytes with the terminator: "ab" gives 6 bytes and an empty text gives 2. A null pointer
// gives none at all, so an item can tell a missing text from an empty one.
std::vector<unsigned char> textBytes(const char16_t *text)
{
    std::vector<unsigned char> b;
    if (!text)
        return b;
    std::size_t n = WideLength(text);
    b.assign(2 * (n + 1), 0);
    for (std::size_t i = 0; i < n; ++i) {
        b[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        b[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return b;
}

// A block starts with a four-byte length that does not count itself, so a block of 3 data bytes is
// copied as 7. Null gives an empty vector.
std::vector<unsigned char> blockBytes(const void *block)
{
    std::vector<unsigned char> b;
    if (!block)
        return b;
    const auto *p = static_cast<const unsigned char *>(block);
    b.assign(p, p + 4 + txn::get32(p));
    return b;
}

// A long column keeps only a four-byte reference in the row; the value lies in an item elsewhere.
// It is copied out bytewise because a column's offset in the row need not be aligned. Callers take
// 0 as no item.
std::uint32_t slotOf(const unsigned char *row, const TableColumn *c)
{
    std::uint32_t ref = 0;
    std::memcpy(&ref, row + c->rowOffset, 4);
    return ref;
}

std::int32_t appendTerm(XH *e, const ExpTerm &term)
{
    return query::AppendExpressionTerm(e, term);
}

// Adds the row's key to the index of each indexed column and stops at the first failure. Keys
// added before that stay, so the caller has to take them out again, as undoDeleted does.
std::int32_t addKeys(TableHandle *table, std::uint32_t row, const unsigned char *buffer)
{
    for (std::uint32_t i = 0; table->columns && i < table->columnCount; ++i)
        if (TableColumn *c = &table->columns[i]; c->index)
            if (std::int32_t rc = AddColumnKey(table, c, buffer, row))
                return rc;
    return DBSUCCESS;
}

// Works from a copy of the row read earlier, since the row itself is already deleted when this
// runs. Columns with reference 0 have nothing to remove.
void removeLongItems(TableHandle *table, const unsigned char *buffer)
{
    for (std::uint32_t i = 0; i < table->columnCount; ++i)
        if (ct::isLong(table->columns[i].type))
            if (std::uint32_t ref = slotOf(buffer, &table->columns[i]))
                txn::removeLongItem(table, ref);
}

// A row the replay inserted is deleted with its keys and long values.
std::int32_t undoInserted(TableHandle *table, std::uint32_t row)
{
    // Row numbers start at 1. With 10 rows in the table, a record for row 11 means that the crash
    // or failure came after the undo record but before the insertion.
    std::uint32_t count = 0;
    if (std::int32_t rc = QueryTableRowCount(table, &count))
        return rc;
    if (row == 0 || row > count)
        return DBSUCCESS; // the insertion never reached the table
    std::vector<unsigned char> buffer(std::size_t(table->rowBufferWidth) + 16, 0);
    std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(row), buffer.data());
    // Already deleted counts as undone, so running this record a second time does no harm.
    if (rc == DBERR_RECORD_DELETED)
        return DBSUCCESS;
    if (rc) {
        // Unread, its keys stay, but the row itself still goes.
        DeleteTableRow(table, static_cast<std::int32_t>(row));
        return rc;
    }
    // The keys go first, found by the values in the buffer, and the row after them. A failure to
    // remove the keys leaves the row in place, so the indexes do not point at a deleted row.
    if ((rc = UnindexDeletedRow(table, row, buffer.data())))
        return rc;
    if ((rc = DeleteTableRow(table, static_cast<std::int32_t>(row))))
        return rc;
    // The row is gone from the file before its values are.
    if ((rc = txn::flushTable(table)))
        return rc;
    removeLongItems(table, buffer.data());
    return DBSUCCESS;
}

// A row the replay deleted comes back from its image, keys and all.
std::int32_t undoDeleted(TableHandle *table, std::uint32_t row, const std::vector<unsigned char> &image)
{
    // The row must return under its old number, because older undo records still name it by that
    // number. With 9 rows in the table, row 4 is rewritten in place, row 10 is appended again, and
    // row 11 is refused with DBERR_RECORD_RANGE.
    std::uint32_t count = 0;
    if (std::int32_t rc = QueryTableRowCount(table, &count))
        return rc;
    std::vector<unsigned char> buffer(std::size_t(table->rowBufferWidth) + 16, 0);
    std::int32_t rc = DBSUCCESS;
    // An image shorter than the table's row buffer cannot refill a record, so such an undo record
    // takes the other branch and relies on the deleted row's own bytes.
    if (image.size() >= table->rowBufferWidth) {
        std::memcpy(buffer.data(), image.data(), table->rowBufferWidth);
        if (row >= 1 && row <= count) {
            rc = WriteTableRecord(table, row, buffer.data());
        } else if (row == count + 1) {
            // Deleting the last record gave its slot up: append it again.
            std::uint32_t record = 0;
            rc = AppendTableRecord(table, buffer.data(), &record);
            // An append that lands on another number would put the row where no undo record looks
            // for it, so it is deleted again and reported.
            if (rc == DBSUCCESS && record != row) {
                DeleteTableRow(table, static_cast<std::int32_t>(record));
                rc = DBERR_RECORD_RANGE;
            }
        } else {
            rc = DBERR_RECORD_RANGE;
        }
    } else {
        // A record without its image: the deleted mark is taken back.
        rc = RecallTableRecord(table, row);
        // The recalled row is read back because the index work below needs its values. If it
        // cannot be read, it is deleted again and does not stay visible without its keys being
        // checked.
        if (rc == DBSUCCESS)
            rc = ReadTableRow(table, static_cast<std::int32_t>(row), buffer.data());
        if (rc) {
            DeleteTableRow(table, static_cast<std::int32_t>(row));
            return rc;
        }
    }
    if (rc)
        return rc;
    // A replay that stopped early may have left some of the row's keys in their indexes. Taking
    // them out before adding them keeps a key from being entered twice.
    rc = UnindexDeletedRow(table, row, buffer.data());
    if (rc == DBSUCCESS)
        rc = addKeys(table, row, buffer.data());
    if (rc) {
        // A row its indexes do not find is not put back.
        UnindexDeletedRow(table, row, buffer.data());
        DeleteTableRow(table, static_cast<std::int32_t>(row));
    }
    return rc;
}

std::int32_t undoUpdated(TableHandle *table, std::uint32_t row, const unsigned char *h, const txn::UndoReader &undo,
                         std::uint32_t at)
{
    XH *block = nullptr;
    // Columns whose after value the replay put into a new item. Once the row has its old reference
    // back, those items belong to no row and are removed below.
    std::vector<std::uint32_t> fresh;
    std::int32_t rc = RebuildBeforeValues(table, h, undo, at, &block, &fresh);
    if (rc == kIncompleteUndoRecord)
        return DBSUCCESS; // never finished, so the row was never written
    if (rc)
        return rc;
    if (block->termCount == 0) {
        query::FreeExpressionImpl(block);
        return DBSUCCESS;
    }
    std::vector<unsigned char> buffer(std::size_t(table->rowBufferWidth) + 16, 0);
    rc = ReadTableRow(table, static_cast<std::int32_t>(row), buffer.data());
    if (rc == DBERR_RECORD_DELETED || rc == DBERR_RECORD_RANGE) {
        // No row to give its values back to (its deletion was not undone).
        query::FreeExpressionImpl(block);
        return DBSUCCESS;
    }
    // The references must be taken now: ApplyUpdateActions changes the buffer in place, and after
    // it only the restored ones can be read there.
    std::vector<std::uint32_t> current;
    for (std::uint32_t col : fresh)
        current.push_back(slotOf(buffer.data(), &table->columns[col]));
    // The order follows the buffer, which holds the after values until the actions are applied.
    // For a column changed from 5 to 8, key 8 is taken out, the buffer goes back to 5, the row is
    // written, and key 5 is added. Each step runs only if the one before succeeded.
    if (rc == DBSUCCESS)
        rc = UnindexUpdatedColumns(table, row, block, buffer.data());
    if (rc == DBSUCCESS)
        rc = ApplyUpdateActions(table, row, block, buffer.data());
    if (rc == DBSUCCESS)
        rc = WriteTableRecord(table, row, buffer.data());
    if (rc == DBSUCCESS)
        rc = ReindexUpdatedColumns(table, row, block, buffer.data());
    if (rc == DBSUCCESS)
        rc = txn::flushTable(table);
    // New items go only after the row is flushed, or a crash could leave a row in the file
    // pointing at a removed item. With old item 40 and new item 57, the row held 57 and now holds
    // 40, so 57 is removed. If the replay never rewrote the row, both are 40 and nothing is
    // removed.
    if (rc == DBSUCCESS)
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            std::uint32_t restored = slotOf(buffer.data(), &table->columns[fresh[i]]);
            if (current[i] && current[i] != restored)
                txn::removeLongItem(table, current[i]);
        }
    query::FreeExpressionImpl(block);
    return rc;
}

} // namespace

namespace txn {

namespace {
// Waiting undo bytes beyond this go to the file (not synced) on their own.
constexpr std::size_t kUndoPendingLimit = std::size_t(1) << 20;
} // namespace

// Sends the waiting bytes out in one write. Having none is success, so callers may flush without
// asking first.
bool undoFlush(TransactionHandle *t)
{
    TransactionState *s = t->state;
    if (!s || s->undoPending.empty())
        return true;
    // Bytes that could not be written stay, for the undo pass to read.
    if (!writeAt(t->undoFile, s->undoPendingAt, s->undoPending.data(), s->undoPending.size()))
        return false;
    // The start moves along with the bytes that left: 200 bytes waiting from offset 1000 leave the
    // next run starting at 1200. The undo reader takes this offset as the border between file and
    // memory.
    s->undoPendingAt += static_cast<std::uint32_t>(s->undoPending.size());
    s->undoPending.clear();
    return true;
}

bool UndoReader::read(std::uint64_t offset, void *data, std::size_t n) const
{
    auto *out = static_cast<unsigned char *>(data);
    // Without waiting bytes the border is the largest 64-bit number, so the whole read goes to the
    // file.
    const std::uint64_t at = pending ? pendingAt : std::uint64_t(-1);
    // A read may cross the border. With bytes waiting from offset 1000, a read of 50 bytes at 980
    // takes 20 from the file, then moves on and takes the remaining 30 from the start of the
    // memory copy.
    if (offset < at) {
        const std::size_t inFile = static_cast<std::size_t>(std::min<std::uint64_t>(n, at - offset));
        if (!readAt(fd, offset, out, inFile))
            return false;
        out += inFile;
        offset += inFile;
        n -= inFile;
    }
    if (!n)
        return true;
    if (!pending || offset + n > at + pending->size())
        return false;
    std::memcpy(out, pending->data() + (offset - at), n);
    return true;
}

// The length counts waiting bytes as if they were written: a file of 1000 bytes with 200 waiting
// from offset 1000 has size 1200. The larger end is taken, because a waiting run can also lie
// inside the file's present length.
std::int64_t UndoReader::size() const
{
    std::int64_t file = fileSize(fd);
    if (!pending || pending->empty())
        return file;
    return std::max<std::int64_t>(file, std::int64_t(pendingAt) + std::int64_t(pending->size()));
}

// The reader borrows the transaction's buffer but copies its start offset. It holds good only
// while the transaction state lives and nothing is written or flushed; after either, a new reader
// has to be made.
UndoReader undoReader(const TransactionHandle *t)
{
    UndoReader r;
    r.fd = t->undoFile;
    if (t->state && !t->state->undoPending.empty()) {
        r.pending = &t->state->undoPending;
        r.pendingAt = t->state->undoPendingAt;
    }
    return r;
}

// Outside holding, older waiting bytes go out first and the new ones straight after them to the
// file. While holding, the bytes overwrite a range already waiting, extend the waiting run, or
// start a new one.
bool undoWrite(TransactionHandle *t, std::uint32_t offset, const void *data, std::size_t n)
{
    TransactionState *s = t->state;
    if (!s || !s->holding)
        return undoFlush(t) && writeAt(t->undoFile, offset, data, n);
    std::vector<unsigned char> &p = s->undoPending;
    const auto *bytes = static_cast<const unsigned char *>(data);
    const std::uint64_t at = s->undoPendingAt, end = at + p.size();
    if (!p.empty() && offset >= at && offset + n <= end) {
        // A header rewritten with its record's final length.
        std::memcpy(p.data() + (offset - at), bytes, n);
        return true;
    }
    // The buffer stands for a single unbroken stretch of the file. A write that does not begin
    // exactly at its end sends the stretch out first and starts another at its own offset.
    if (p.empty() || offset != end) {
        if (!undoFlush(t))
            return false;
        s->undoPendingAt = offset;
    }
    p.insert(p.end(), bytes, bytes + n);
    // Once a mebibyte or more is waiting, it goes to the file to bound the memory a long commit
    // takes. This is a plain write without a sync, so it does not make the records durable.
    return p.size() < kUndoPendingLimit || undoFlush(t);
}

// A zero reference is no item and is passed over. When the driver offers no such procedure, the
// item simply stays in the table's storage.
void removeLongItem(TableHandle *table, std::uint32_t reference)
{
    if (!table || !reference)
        return;
    if (auto remove = DriverProc<decltype(&_DrvRemoveVardataItem)>(table->database, DRV_REMOVE_VARDATA_ITEM))
        remove(&table->vardata, reference);
}

// The marker counts as set only after the sync; writeMarkerFile alone leaves it open to loss in a
// power cut.
std::int32_t writeMarker(DatabaseHandle *db, const Marker &m)
{
    std::int32_t rc = writeMarkerFile(db, m);
    if (rc == DBSUCCESS)
        rc = syncDatabase(db);
    return rc;
}

// The marker is plain UTF-16LE text, one entry to a line. For tables A and B with a landed value
// of 4096 the lines are the journal path, the undo path, 2, A, B, "landed 4096" and "end".
std::int32_t writeMarkerFile(DatabaseHandle *db, const Marker &m)
{
    std::u16string text = m.journalPath + u"\r\n" + m.undoPath + u"\r\n" +
                          FormatWideString(u"%d", static_cast<int>(m.tables.size())) + u"\r\n";
    for (const std::u16string &name : m.tables)
        text += name + u"\r\n";
    // The largest value means that any record may have landed. It is expressed by leaving the line
    // out, and readMarker restores it when the line is absent.
    if (m.landed != 0xFFFFFFFFu)
        text += FormatWideString(u"landed %u", static_cast<unsigned>(m.landed)) + u"\r\n";
    // The closing word comes last on purpose: readMarker accepts a marker only with this line
    // whole, so a file cut short while being written is recognised.
    text += m.done ? u"done\r\n" : u"end\r\n";
    std::vector<unsigned char> bytes(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return DbWriteWholeFile(db, CommitMarkerPath(db), bytes);
}

std::int32_t readMarker(DatabaseHandle *db, Marker *m)
{
    std::u16string path = CommitMarkerPath(db);
    if (DbFileExists(db, path.c_str(), 0) != 0)
        return 1;
    std::vector<unsigned char> bytes;
    if (DbReadWholeFile(db, path, bytes) != DBSUCCESS)
        return -1;
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        // A line counts only once its newline is seen. A closing word whose line break was cut off
        // is therefore not taken as the end of the marker.
        if (c == u'\n') {
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Four lines are the least a marker can have: two paths, the table count and the closing word.
    if (lines.size() < 4 || (lines.back() != u"end" && lines.back() != u"done"))
        return -1;
    m->done = lines.back() == u"done";
    // A marker of the older kind, without the landed line, covers every record.
    m->landed = 0xFFFFFFFFu;
    const std::u16string landed = u"landed ";
    if (lines.size() >= 5 && lines[lines.size() - 2].rfind(landed, 0) == 0) {
        std::uint64_t n = 0;
        const std::u16string digits = lines[lines.size() - 2].substr(landed.size());
        for (char16_t c : digits) {
            // The limit is tested before each multiplication. The number is then at most
            // 0xFFFFFFFF, and ten times that plus a digit still fits in 64 bits, so a long row of
            // digits cannot wrap round to a small value.
            if (c < u'0' || c > u'9' || n > 0xFFFFFFFFull)
                return -1;
            n = n * 10 + static_cast<std::uint64_t>(c - u'0');
        }
        // The largest 32-bit value is refused as a written number, since it already stands for a
        // marker without this line.
        if (digits.empty() || n >= 0xFFFFFFFFull)
            return -1;
        m->landed = static_cast<std::uint32_t>(n);
        // With the landed line taken out, both kinds of marker have the same shape and the line
        // count below can be checked in one way.
        lines.erase(lines.end() - 2);
    }
    std::size_t count = 0;
    for (char16_t c : lines[2]) {
        if (c < u'0' || c > u'9' || count > 100000)
            return -1;
        count = count * 10 + static_cast<std::size_t>(c - u'0');
    }
    // The count must match the names exactly: 2 tables need 6 lines. A missing or surplus name
    // would shift the table numbers that the undo records use, so such a marker is rejected whole.
    if (lines.size() != count + 4 || lines[0].empty() || lines[1].empty())
        return -1;
    m->journalPath = lines[0];
    m->undoPath = lines[1];
    m->tables.assign(lines.begin() + 3, lines.begin() + 3 + static_cast<std::ptrdiff_t>(count));
    return 0;
}

std::u16string journalNotePath(const DatabaseHandle *db)
{
    char16_t name[300] = {};
    SetText(name, 300, Text(db->name, 32));
    MakeFileName(name, u".itx", static_cast<int>(db->nameLengthLimit ? db->nameLengthLimit : 31));
    return DbFilePath(db, name);
}

// The outcome is not passed on, so a transaction runs even when its note could not be written.
// RemoveStrayTransactionFiles then has only its search of the transaction folder to find the
// journal by.
void noteJournal(DatabaseHandle *db, const std::u16string &journalPath)
{
    if (!db || (db->flags & DBF_REMOTE))
        return;
    std::u16string text = journalPath + u"\r\n";
    std::vector<unsigned char> bytes(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    DbWriteWholeFile(db, journalNotePath(db), bytes);
}

void forgetJournal(DatabaseHandle *db)
{
    if (!db || (db->flags & DBF_REMOTE))
        return;
    std::u16string path = journalNotePath(db);
    if (DbFileExists(db, path.c_str(), 0) == 0)
        DbRemoveFile(db, path.c_str());
}

// A marker that is already gone counts as dropped, so this may be repeated after an interruption.
std::int32_t dropMarker(DatabaseHandle *db)
{
    std::u16string path = CommitMarkerPath(db);
    if (DbFileExists(db, path.c_str(), 0) != 0)
        return DBSUCCESS;
    return DbRemoveFile(db, path.c_str()) == 0 ? DBSUCCESS : DBERR_CRT_IO;
}

std::int32_t removeMarker(DatabaseHandle *db)
{
    std::int32_t rc = dropMarker(db);
    return rc == DBSUCCESS ? syncDatabase(db) : rc;
}

// A record tells only its own length, so the file can be walked only forwards; the list of offsets
// is what lets runUndo go through it backwards. In a file of 150 bytes with lengths 72 and 40, the
// second record at 104 would end at 176, so only offset 0 is listed.
std::vector<std::uint32_t> IndexUndoRecords(const UndoReader &undo)
{
    // Every whole record; one cut short by a crash was never acted on.
    std::vector<std::uint32_t> offsets;
    const std::int64_t size = undo.size();
    std::uint64_t pos = 0;
    for (;;) {
        unsigned char h[kUndoHeaderSize];
        if (size < 0 || pos + kUndoHeaderSize > std::uint64_t(size) || !undo.read(pos, h, sizeof h))
            break;
        std::uint32_t type = get32(h);
        if (type != UNDO_ROW_UPDATED && type != UNDO_ROW_INSERTED && type != UNDO_ROW_DELETED)
            break;
        // For an update the length covers the items finished so far. A half-made update record is
        // therefore still listed here, and RebuildBeforeValues recognises it by its item count.
        std::uint64_t next = pos + kUndoHeaderSize + get32(h + 0x08);
        if (next > std::uint64_t(size) || next > 0xFFFFFFFFull)
            break;
        offsets.push_back(static_cast<std::uint32_t>(pos));
        pos = next;
    }
    return offsets;
}

std::int32_t runUndo(DatabaseHandle *db, const UndoReader &undo, const std::vector<TableHandle *> &tables,
                     std::uint32_t landed, bool durable)
{
    const int fd = undo.fd;
    const std::vector<std::uint32_t> offsets = IndexUndoRecords(undo);
    std::int32_t first = DBSUCCESS;
    // Newest first, because each record knows only the state just before its own change. For a
    // value that went from 5 to 8 and then to 9, the later record restores 8 and the earlier one
    // 5; the other way round would end at 8.
    for (std::size_t i = offsets.size(); i-- > 0;) {
        // With landed at 104, a record at 0 is undone and those at 104 and 200 are skipped: their
        // before values match what the file already holds.
        if (offsets[i] >= landed)
            continue;
        unsigned char h[kUndoHeaderSize];
        std::int32_t rc = DBSUCCESS;
        if (!undo.read(offsets[i], h, sizeof h)) {
            rc = DBERR_CRT_IO;
        } else if (get32(h + 0x0C) != 0) {
            // The stored number is a position in the given list, so the caller must pass the
            // tables in the order the commit used. A number past the end or a null entry fails
            // this record, and the pass goes on with the next one.
            std::uint32_t n = get32(h + 0x14), row = get32(h + 0x18);
            TableHandle *table = n < tables.size() ? tables[n] : nullptr;
            if (!table) {
                rc = DBERR_TABLE_NOT_IN_TRANS;
            } else {
                switch (get32(h)) {
                case UNDO_ROW_INSERTED:
                    rc = undoInserted(table, row);
                    break;
                case UNDO_ROW_DELETED: {
                    // The record's length is the image's size. A length of 0 gives an empty image,
                    // which sends undoDeleted to the branch that recalls the deleted row.
                    std::vector<unsigned char> image(get32(h + 0x08));
                    if (!image.empty() && !undo.read(offsets[i] + kUndoHeaderSize, image.data(), image.size()))
                        rc = DBERR_CRT_IO;
                    else
                        rc = undoDeleted(table, row, image);
                    break;
                }
                // Only updates arrive here, as IndexUndoRecords lists no other type than the
                // three.
                default:
                    rc = undoUpdated(table, row, h, undo, offsets[i]);
                    break;
                }
                if (rc == DBSUCCESS)
                    rc = flushTable(table);
            }
        }
        if (rc == DBSUCCESS && durable)
            rc = syncDatabase(db);
        // A record once undone is marked so, once its change is in the file:
        // an undo that is itself interrupted goes on where it stopped, and
        // never acts twice on a slot another record gave back. Undone
        // while the commit holds its changes, the record keeps its mark: a
        // crash then loses the undoing, and the records stay to be undone.
        if (rc == DBSUCCESS && durable && get32(h + 0x0C) != 0) {
            unsigned char zero[4] = {};
            // On the disk before the next record's change, too.
            if (!writeAt(fd, offsets[i] + 0x0C, zero, sizeof zero) || SyncFileHandle(fd) != 0)
                rc = DBERR_CRT_IO;
        }
        step();
        // Every record is tried; the first failure is the answer.
        if (rc && first == DBSUCCESS)
            first = rc;
    }
    return first;
}

} // namespace txn

std::u16string CommitMarkerPath(const DatabaseHandle *db)
{
    char16_t name[300] = {};
    SetText(name, 300, Text(db->name, 32));
    MakeFileName(name, u".ipr", static_cast<int>(db->nameLengthLimit ? db->nameLengthLimit : 31));
    return DbFilePath(db, name);
}

// The header alone is enough, because taking an insertion back needs only the table and the row
// number. It has to be called before the row is added, with the number the row is going to have.
std::int32_t UndoRowInserted(TransactionHandle *t, TableHandle *table, std::uint32_t row)
{
    if (!t || !table)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t n = txn::tableNumber(t, table);
    if (n < 0)
        return fail(t, DBERR_TABLE_NOT_IN_TRANS);
    unsigned char h[kUndoHeaderSize];
    undoHeader(h, UNDO_ROW_INSERTED, t->undoEnd, 0, 0, static_cast<std::uint32_t>(n), row);
    if (!txn::undoWrite(t, t->undoEnd, h, sizeof h))
        return fail(t, DBERR_WRFILE);
    // The end moves only after a successful write, so a failed record does not count as part of
    // the file.
    t->undoEnd += kUndoHeaderSize;
    txn::step();
    return undoDurable(t);
}

// The buffer must hold the row as it was before the deletion, since it becomes the image that
// undoDeleted writes back. For a row buffer of 100 bytes the record takes 132.
std::int32_t UndoRowDeleted(TransactionHandle *t, TableHandle *table, std::uint32_t row, const unsigned char *buffer)
{
    if (!t || !table || !buffer)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t n = txn::tableNumber(t, table);
    if (n < 0)
        return fail(t, DBERR_TABLE_NOT_IN_TRANS);
    const std::uint32_t width = table->rowBufferWidth;
    std::vector<unsigned char> &record = t->state->record;
    // The buffer still holds the previous record's bytes. That does no harm, because the header
    // function clears and fills the first 32 and the copy covers the rest.
    record.resize(kUndoHeaderSize + width);
    undoHeader(record.data(), UNDO_ROW_DELETED, t->undoEnd, width, 0, static_cast<std::uint32_t>(n), row);
    std::memcpy(record.data() + kUndoHeaderSize, buffer, width);
    if (!txn::undoWrite(t, t->undoEnd, record.data(), record.size()))
        return fail(t, DBERR_WRFILE);
    t->undoEnd += static_cast<std::uint32_t>(record.size());
    // The row's long values go only once the commit has succeeded.
    for (std::uint32_t i = 0; i < table->columnCount; ++i)
        if (ct::isLong(table->columns[i].type))
            if (std::uint32_t ref = slotOf(buffer, &table->columns[i]))
                t->state->deferredRemovals.push_back({table, ref});
    txn::step();
    return undoDurable(t);
}

namespace {

// The general path, which can also change long columns. It works on a copy of the row, writes the
// undo record item by item, makes it durable, creates the new long items, and gives the caller's
// buffer the result only at the very end. UpdateRowWithUndo relies on the buffer being unchanged
// after a failure.
std::int32_t recordRowUpdate(TransactionHandle *t, XH *block, std::uint32_t row, unsigned char *buffer)
{
    TableHandle *table = block->table;
    DatabaseHandle *db = table->database;
    const bool exact = (db->flags & DBF_CASE_SENSITIVE) != 0;
    const std::uint32_t width = table->rowBufferWidth;
    std::vector<unsigned char> copy(buffer, buffer + width);
    std::int32_t n = txn::tableNumber(t, table);
    const std::uint32_t at = t->undoEnd;
    unsigned char h[kUndoHeaderSize];
    // The header starts with the full item count but length 0. Until the last item is in, the
    // length is too short for that count, which is how an unfinished record is told from a
    // finished one.
    undoHeader(h, UNDO_ROW_UPDATED, at, 0, static_cast<std::uint32_t>(block->termCount), static_cast<std::uint32_t>(n),
               row);
    if (!txn::undoWrite(t, at, h, sizeof h))
        return fail(t, DBERR_WRFILE);
    t->undoEnd = at + kUndoHeaderSize;
    if (n < 0)
        return fail(t, DBERR_TABLE_NOT_IN_TRANS);

    // Work on a long column that has to wait until the undo record is durable: the new value in
    // its text or block form, or the reference the action supplies, together with the reference
    // the row had before.
    struct Pending {
        TableColumn *column;
        bool fresh;              // the value goes to a new item
        std::uint32_t reference; // else the reference the action gives
        std::u16string text;
        std::vector<unsigned char> block;
        std::uint32_t oldReference;
    };
    std::vector<Pending> pending;
    std::uint32_t pos = at + kUndoHeaderSize, length = 0;
    std::int32_t rc = DBSUCCESS;
    for (std::int32_t k = 0; k < block->termCount && rc == DBSUCCESS; ++k) {
        const ExpTerm &a = block->terms[k];
        TableColumn *c = a.column;
        std::uint32_t col = 0;
        // The column's number is found by comparing addresses, so an action must point into this
        // table's own column array; a pointer to a copy of the column ends in
        // DBERR_INVALID_COLUMN.
        while (col < table->columnCount && &table->columns[col] != c)
            ++col;
        if (!c || col >= table->columnCount) {
            rc = DBERR_INVALID_COLUMN;
            break;
        }
        std::vector<unsigned char> before, after;
        std::uint32_t flags = 0, oldRef = kNoReference;
        if (!ct::isLong(c->type)) {
            before.assign(copy.data() + c->rowOffset, copy.data() + c->rowOffset + c->byteWidth);
            rc = ApplyActionToValue(table, c, copy.data(), a.op, a);
            after.assign(copy.data() + c->rowOffset, copy.data() + c->rowOffset + c->byteWidth);
        } else {
            // The item stores the old reference but not the new one, because the new item does not
            // exist yet. The undo learns the new reference from the row itself.
            Pending p{c, true, 0, {}, {}, slotOf(copy.data(), c)};
            oldRef = p.oldReference;
            flags = ITEM_LONG_VALUE;
            if (a.op == UPDATE_REFERENCE) {
                p.fresh = false;
                std::memcpy(&p.reference, a.value, 4);
            }
            if (c->type == ct::CT_LONGVARBINARY) {
                void *old = nullptr;
                std::uint32_t len = 0;
                rc = LoadBinVardataItem(db, &table->vardata, oldRef, &old, &len);
                // No old value is a block of length 0.
                before = old ? blockBytes(old) : std::vector<unsigned char>(4, 0);
                // The before bytes are copied out first because this call works on the loaded
                // value in place. What it leaves in the same pointer is the new value, freed once
                // copied.
                if (rc == DBSUCCESS && p.fresh) {
                    rc = ReplaceLongBinaryValue(&old, a.value);
                    p.block = blockBytes(old);
                }
                std::free(old);
                after = p.block;
            } else {
                char16_t *old = nullptr;
                rc = LoadVardataText(db, &table->vardata, oldRef, &old);
                before = textBytes(old);
                if (rc == DBSUCCESS && p.fresh) {
                    rc = UpdateLongTextValue(&old, a.op, static_cast<const char16_t *>(a.value), exact);
                    p.text = old ? old : u"";
                    // A plain set is cut to the column's width: 14 characters for a width of 10
                    // keep the first 10. The cut comes before the after image is made, so record
                    // and stored item agree.
                    if (c->type == ct::CT_VARCHAR && a.op == UPDATE_SET && p.text.size() > c->width)
                        p.text.resize(c->width);
                    after = textBytes(p.text.c_str());
                } else if (rc == DBSUCCESS) {
                    char16_t *given = nullptr;
                    // This text serves only as the after image, which RebuildBeforeValues steps
                    // over by its length. If it cannot be loaded, the image is empty and the undo
                    // is not affected.
                    LoadVardataText(db, &table->vardata, p.reference, &given);
                    after = textBytes(given);
                    std::free(given);
                }
                std::free(old);
            }
            if (p.fresh)
                flags |= ITEM_NEW_LONG_ITEM;
            pending.push_back(std::move(p));
        }
        // Both value positions are offsets from the start of the undo file. For an item at 32 with
        // 8 bytes before and 8 after, the before value is at 64, the after value at 72, and the
        // next item at 80.
        unsigned char ih[kUndoItemHeaderSize] = {};
        txn::put32(ih + 0x00, static_cast<std::uint32_t>(before.size()));
        txn::put32(ih + 0x04, pos + kUndoItemHeaderSize);
        txn::put32(ih + 0x08, col);
        txn::put32(ih + 0x0C, flags);
        txn::put32(ih + 0x10, static_cast<std::uint32_t>(after.size()));
        txn::put32(ih + 0x14, pos + kUndoItemHeaderSize + static_cast<std::uint32_t>(before.size()));
        txn::put32(ih + 0x18, oldRef);
        std::vector<unsigned char> item(ih, ih + sizeof ih);
        item.insert(item.end(), before.begin(), before.end());
        item.insert(item.end(), after.begin(), after.end());
        if (!txn::undoWrite(t, pos, item.data(), item.size()))
            return fail(t, DBERR_CRT_IO);
        pos += static_cast<std::uint32_t>(item.size());
        length += static_cast<std::uint32_t>(item.size());
        // The header is rewritten after the item it counts, not before. The length then never
        // claims an item that is not yet written: two items of 48 bytes take it from 0 to 48 and
        // then to 96.
        txn::put32(h + 0x08, length);
        if (!txn::undoWrite(t, at, h, sizeof h))
            return fail(t, DBERR_CRT_IO);
        t->undoEnd = pos;
    }
    // A failed action ends the work here, after its item was recorded but before any long item is
    // made or the caller's buffer is touched.
    if (rc)
        return fail(t, rc);
    if ((rc = undoDurable(t)))
        return rc;
    txn::step();
    // New values go to new items: the old ones stay for an undo, and are
    // removed once the commit has succeeded.
    auto addText = DriverProc<decltype(&_DrvAddVardataItem)>(db, DRV_ADD_VARDATA_ITEM);
    auto addBin = DriverProc<decltype(&_DrvAddBinVardataItem)>(db, DRV_ADD_BIN_VARDATA_ITEM);
    for (Pending &p : pending) {
        std::uint32_t ref = p.reference;
        if (p.fresh) {
            // An empty value makes no item and leaves reference 0 in the row, the same form a
            // column without a value has.
            ref = 0;
            if (!addText || !addBin)
                return fail(t, DBERR_MAPPING_DRV_PROC);
            if (p.column->type == ct::CT_LONGVARBINARY) {
                std::uint32_t len = p.block.size() >= 4 ? txn::get32(p.block.data()) : 0;
                if (len)
                    rc = addBin(&table->vardata, static_cast<std::int32_t>(len), p.block.data() + 4, &ref);
            } else if (!p.text.empty()) {
                rc = addText(&table->vardata, -1, p.text.c_str(), &ref);
            }
            if (rc)
                return fail(t, rc);
            if (p.oldReference)
                t->state->deferredRemovals.push_back({table, p.oldReference});
        }
        std::memcpy(copy.data() + p.column->rowOffset, &ref, 4);
    }
    // The one place where the caller's buffer changes. Reaching it means that the record is
    // written and each new long item exists.
    std::memcpy(buffer, copy.data(), width);
    return DBSUCCESS;
}

// The same record for a block whose actions all change columns kept in the
// row: built whole in the transaction's buffer and written at once, the
// same bytes the item-by-item writing leaves (a failed action's item
// included). False when the block changes a long column or the table is
// not in the transaction, which the general path answers.
bool recordFixedRowUpdate(TransactionHandle *t, XH *block, std::uint32_t row, unsigned char *buffer,
                          std::int32_t &rc)
{
    // The result tells whether the block was dealt with here, not whether it succeeded; success or
    // failure is in rc. Returning false happens before anything is written, so the general path
    // starts from a clean state.
    TableHandle *table = block->table;
    const std::int32_t n = txn::tableNumber(t, table);
    if (n < 0)
        return false;
    std::uint32_t items = 0;
    auto &cols = t->state->actionColumns;
    cols.clear();
    for (std::int32_t k = 0; k < block->termCount; ++k) {
        const TableColumn *c = block->terms[k].column;
        std::uint32_t col = 0;
        while (col < table->columnCount && &table->columns[col] != c)
            ++col;
        if (!c || col >= table->columnCount || ct::isLong(c->type))
            return false;
        cols.push_back(col);
        // The full size is needed before the record is built: pointers into it are used below and
        // would break if the vector grew. Columns of 4 and 20 bytes need 40 + 72 = 112 bytes, 144
        // with the header.
        items += kUndoItemHeaderSize + 2 * c->byteWidth;
    }
    const std::uint32_t width = table->rowBufferWidth;
    std::vector<unsigned char> &copy = t->state->rowCopy, &record = t->state->record;
    copy.assign(buffer, buffer + width);
    record.assign(kUndoHeaderSize + items, 0);
    const std::uint32_t at = t->undoEnd;
    unsigned char *h = record.data();
    undoHeader(h, UNDO_ROW_UPDATED, at, 0, static_cast<std::uint32_t>(block->termCount), static_cast<std::uint32_t>(n),
               row);
    std::uint32_t pos = at + kUndoHeaderSize, length = 0;
    rc = DBSUCCESS;
    for (std::int32_t k = 0; k < block->termCount && rc == DBSUCCESS; ++k) {
        const ExpTerm &a = block->terms[k];
        TableColumn *c = a.column;
        const std::uint32_t col = cols[static_cast<std::size_t>(k)];
        // The running position is an offset in the undo file; taking off the record's start turns
        // it into a place in the buffer.
        unsigned char *ih = record.data() + (pos - at);
        unsigned char *before = ih + kUndoItemHeaderSize, *after = before + c->byteWidth;
        std::memcpy(before, copy.data() + c->rowOffset, c->byteWidth);
        rc = ApplyActionToValue(table, c, copy.data(), a.op, a);
        std::memcpy(after, copy.data() + c->rowOffset, c->byteWidth);
        txn::put32(ih + 0x00, c->byteWidth);
        txn::put32(ih + 0x04, pos + kUndoItemHeaderSize);
        txn::put32(ih + 0x08, col);
        txn::put32(ih + 0x10, c->byteWidth);
        txn::put32(ih + 0x14, pos + kUndoItemHeaderSize + c->byteWidth);
        txn::put32(ih + 0x18, kNoReference);
        const std::uint32_t size = kUndoItemHeaderSize + 2 * c->byteWidth;
        pos += size;
        length += size;
    }
    // After a failed action the length stops at that action's item while the count stays at the
    // full number. With three actions of which the second fails, two items stand against a count
    // of 3, and the undo leaves the row alone.
    txn::put32(h + 0x08, length);
    // Only the finished part goes out, not the room set aside for items that were never reached.
    if (!txn::undoWrite(t, at, record.data(), kUndoHeaderSize + length)) {
        rc = fail(t, DBERR_WRFILE);
        // The failure is this function's answer. Returning false instead would make the caller
        // record the same row a second time.
        return true;
    }
    t->undoEnd = pos;
    if (rc) {
        rc = fail(t, rc);
        return true;
    }
    if ((rc = undoDurable(t)))
        return true;
    txn::step();
    std::memcpy(buffer, copy.data(), width);
    return true;
}

} // namespace

// The buffer must hold the row as it stands in the table. On success it holds the new values and
// the undo record is in place, but writing the row to the table is left to the caller.
std::int32_t UpdateRowWithUndo(TransactionHandle *t, XH *block, std::uint32_t row, unsigned char *buffer)
{
    if (!t || !block || !block->table || !buffer)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t rc = DBSUCCESS;
    if (!recordFixedRowUpdate(t, block, row, buffer, rc))
        rc = recordRowUpdate(t, block, row, buffer);
    if (rc) {
        // The row is not rewritten, but the replay may have taken its keys
        // out of the updated columns' indexes already: they are put back
        // from the unchanged buffer (taken out first, so none is doubled).
        TableHandle *table = block->table;
        // What happens to the keys here is not reported; the caller gets the failure that stopped
        // the update.
        if (UnindexUpdatedColumns(table, row, block, buffer) == DBSUCCESS)
            ReindexUpdatedColumns(table, row, block, buffer);
    }
    return rc;
}

// Turns an update record into a block of actions that set the old values. On success the caller
// owns the block and frees it; on failure it is freed here and the out pointer stays null. The
// list for new items must not be null, as it is filled without a check.
std::int32_t RebuildBeforeValues(TableHandle *table, const unsigned char *h, const txn::UndoReader &undo,
                                 std::uint32_t at, XH **out, std::vector<std::uint32_t> *newItems)
{
    *out = nullptr;
    XH *block = nullptr;
    if (std::int32_t rc = query::NewExpressionHandle(table, &block))
        return rc;
    const std::uint32_t count = txn::get32(h + 0x10);
    const std::uint64_t end = std::uint64_t(at) + kUndoHeaderSize + txn::get32(h + 0x08);
    std::uint64_t pos = std::uint64_t(at) + kUndoHeaderSize;
    auto quit = [&](std::int32_t rc) {
        query::FreeExpressionImpl(block);
        return rc;
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        unsigned char ih[kUndoItemHeaderSize];
        // The header promises more items than its length covers. With a count of 3 and a length of
        // 80 made of two 40-byte items, the third would start at the record's end, so the record
        // was never finished.
        if (pos + kUndoItemHeaderSize > end)
            return quit(kIncompleteUndoRecord);
        if (!undo.read(pos, ih, sizeof ih))
            return quit(DBERR_CRT_IO);
        std::uint32_t beforeLen = txn::get32(ih), col = txn::get32(ih + 0x08), flags = txn::get32(ih + 0x0C);
        std::uint32_t afterLen = txn::get32(ih + 0x10), oldRef = txn::get32(ih + 0x18);
        std::uint64_t beforeAt = pos + kUndoItemHeaderSize;
        if (beforeAt + beforeLen + afterLen > end)
            return quit(kIncompleteUndoRecord);
        if (col >= table->columnCount)
            return quit(DBERR_CRT_IO);
        TableColumn *c = &table->columns[col];
        std::vector<unsigned char> before(std::size_t(beforeLen) + 8, 0);
        if (beforeLen && !undo.read(beforeAt, before.data(), beforeLen))
            return quit(DBERR_CRT_IO);
        ExpTerm term{};
        term.kind = TERM_UPDATE_ACTION;
        term.column = c;
        term.valueForm = VALUE_BINARY;
        // Eight zero bytes beyond the largest size that may be needed keep a text value terminated
        // even when it fills its column.
        std::size_t room = std::max<std::size_t>({c->bufferWidth, c->byteWidth, beforeLen, 4}) + 8;
        term.value = std::calloc(1, room);
        if (!term.value)
            return quit(DBERR_MEMORY_ALLOC);
        if (!ct::isLong(c->type)) {
            // The column's own bytes, text columns terminated after them.
            term.op = UPDATE_SET;
            std::memcpy(term.value, before.data(), std::min<std::size_t>(beforeLen, c->byteWidth));
            term.valueSize = static_cast<std::int32_t>(c->byteWidth);
            term.valueCount = static_cast<std::int32_t>(c->textLength);
        } else if ((flags & ITEM_LONG_VALUE) && oldRef != kNoReference) {
            // The old item is still there: the row gets its reference back.
            term.op = UPDATE_REFERENCE;
            std::memcpy(term.value, &oldRef, 4);
            term.valueSize = 4;
            term.valueCount = 1;
            if (flags & ITEM_NEW_LONG_ITEM)
                newItems->push_back(col);
        } else {
            term.op = UPDATE_SET;
            std::memcpy(term.value, before.data(), beforeLen);
            term.valueSize = static_cast<std::int32_t>(beforeLen);
            term.valueForm = c->type == ct::CT_LONGVARBINARY ? VALUE_BINARY : VALUE_TEXT;
            term.valueCount = static_cast<std::int32_t>(c->type == ct::CT_LONGVARBINARY ? beforeLen : beforeLen / 2);
        }
        // Once appended, the value belongs to the block and is freed with it. Only a failed append
        // leaves it to be freed here.
        if (std::int32_t rc = appendTerm(block, term)) {
            std::free(term.value);
            return quit(rc);
        }
        // The after value is passed over unread; only its length matters for finding the next
        // item.
        pos = beforeAt + beforeLen + afterLen;
    }
    *out = block;
    return DBSUCCESS;
}

std::int32_t UndoApply(TransactionHandle *t)
{
    if (!t || !t->state)
        return DBERR_INVALID_HTRANS;
    // While the changes are held the pass reads records that still wait in
    // memory, too; a durable pass marks them in the file.
    if (!t->state->holding && !txn::undoFlush(t))
        return DBERR_CRT_IO;
    // No record is left out by a landed limit, since the running transaction has the whole record
    // of its changes. The table list is the one the replay used, so its numbers match those in the
    // records.
    return txn::runUndo(t->database, txn::undoReader(t), t->state->replayTables, 0xFFFFFFFFu, !t->state->holding);
}

namespace {

char16_t kForeignMarkerText[] =
    u"The database's commit marker names a file outside the database's transaction folder; it is ignored.";

// A file the marker names, taken only as a leaf of the database's own
// transaction folder of the shape the commit gives it (prefix, an optional
// number, ".tlg"): a damaged or hostile marker never leads elsewhere.
bool ownTransactionFile(const DatabaseHandle *db, std::u16string &path, const std::u16string &prefix)
{
    // Only the last part of the marker's path is used; its folder is thrown away and replaced by
    // the database's own. The prefix must be given in lower case, because only the file name is
    // folded for the comparison.
    std::size_t cut = path.find_last_of(u"/\\");
    std::u16string leaf = cut == std::u16string::npos ? path : path.substr(cut + 1);
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    auto startsWith = [&](const std::u16string &text, std::size_t at, const std::u16string &part) {
        if (text.size() < at + part.size())
            return false;
        for (std::size_t i = 0; i < part.size(); ++i)
            if (lower(text[at + i]) != part[i])
                return false;
        return true;
    };
    if (!startsWith(leaf, 0, prefix))
        return false;
    std::size_t i = prefix.size();
    // At most six digits are taken. With prefix "tr", "tr12.tlg" passes, but "tru3.tlg" fails
    // because a "u" stands where a digit or the extension must follow. An undo file can thus not
    // be named in the journal's place.
    while (i < leaf.size() && leaf[i] >= u'0' && leaf[i] <= u'9' && i < prefix.size() + 6)
        ++i;
    if (leaf.size() != i + 4 || !startsWith(leaf, i, u".tlg"))
        return false;
    std::u16string folder = Text(db->transPath, 256);
    // When the folder path has no separator, the search result plus one wraps to 0 and the folder
    // becomes empty, which is refused below.
    folder = folder.substr(0, folder.find_last_of(u"/\\") + 1);
    if (folder.empty())
        return false;
    path = folder + leaf;
    return true;
}

// Removes a file left by a commit unless someone holds it open.
void removeUnheld(const char16_t *path)
{
    // Opening the file with sharing denied is the test: if it fails, someone may be using the file
    // and it stays. A missing file also ends here, so repeating the removal is harmless.
    int err = 0;
    int fd = OpenFileHandle(path, kOpenReadWrite, kShareDenyBoth, &err);
    if (fd < 0)
        return;
    CloseFileHandle(fd);
    RemoveFile(path);
}

} // namespace

std::int32_t RecoverInterruptedCommit(DatabaseHandle *db)
{
    if (!db || (db->flags & DBF_REMOTE))
        return DBSUCCESS;
    txn::Marker m;
    std::int32_t found = txn::readMarker(db, &m);
    if (found == 1)
        return DBSUCCESS;
    if (found < 0) {
        // Cut short while it was written: no row had changed yet.
        if (!(db->openMode & (OPEN_VIEW | OPEN_READONLY)))
            txn::removeMarker(db);
        return DBSUCCESS;
    }
    if (!ownTransactionFile(db, m.journalPath, u"tr") || !ownTransactionFile(db, m.undoPath, u"tru")) {
        EventProcOf(db)(DBM_USERTEXT, const_cast<char16_t *>(kForeignMarkerText));
        return DBSUCCESS;
    }
    InstallTransactionHooks();
    // The in-progress file has the journal's name with another extension, so its path needs no
    // line of its own in the marker.
    char16_t ipt[300] = {};
    SetText(ipt, 300, m.journalPath);
    MakeFileName(ipt, u".ipt", static_cast<int>(db->nameLengthLimit));
    // The marker goes last. If a crash comes between these removals, the marker is still there at
    // the next opening and the clean-up can run again.
    auto cleanUp = [&]() {
        removeUnheld(ipt);
        removeUnheld(m.journalPath.c_str());
        removeUnheld(m.undoPath.c_str());
        return txn::removeMarker(db);
    };
    if (m.done)
        // The commit stands, or its undoing was whole: only files are left.
        return (db->openMode & (OPEN_VIEW | OPEN_READONLY)) ? DBSUCCESS : cleanUp();
    int err = 0;
    int fd = OpenFileHandle(m.undoPath.c_str(), kOpenReadWrite, kShareDenyBoth, &err);
    if (fd < 0 && err == EACCES)
        return DBSUCCESS; // held open: the commit is running in another process
    // A commit whose changes were all held when it stopped left the file as
    // it was; its undo file's name need not have reached the disk.
    if (fd < 0 && err == ENOENT && m.landed == 0)
        return (db->openMode & (OPEN_VIEW | OPEN_READONLY)) ? DBSUCCESS : cleanUp();
    if (fd < 0)
        return DBERR_CRT_IO; // half a commit whose undo file is lost: not to be used
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY)) {
        CloseFileHandle(fd);
        return DBERR_INSUFFICIENT_ACCESS; // half a commit must be undone before anyone reads
    }
    std::vector<TableHandle *> tables;
    // A name that occurs twice keeps both places here, because the undo records count positions in
    // this list. The list of locked tables below drops repeats, so that each table is locked,
    // rebuilt and released once.
    for (const std::u16string &name : m.tables) {
        TableHandle *table = txn::findTable(db, name);
        if (!table) {
            CloseFileHandle(fd);
            return DBERR_TABLE_NOT_IN_TRANS;
        }
        tables.push_back(table);
    }
    std::vector<TableHandle *> locked;
    std::int32_t rc = DBSUCCESS;
    for (TableHandle *table : tables) {
        bool already = false;
        for (TableHandle *l : locked)
            already = already || l == table;
        if (already)
            continue;
        // A failed lock ends the attempt before any row is touched; the tables locked so far are
        // still released below.
        if ((rc = LockPhysicalTable(table, u'W', u'N')))
            break;
        locked.push_back(table);
    }
    if (rc == DBSUCCESS)
        rc = txn::runUndo(db, txn::UndoReader{fd}, tables, m.landed, true);
    // A crash inside a row change can part a row from its keys, or leave an
    // index file half written; the undo puts rows back but trusts the
    // indexes, so those of every table the commit touched are built again.
    for (std::size_t i = 0; rc == DBSUCCESS && i < locked.size(); ++i) {
        rc = RebuildTableIndexes(locked[i]);
        txn::step();
    }
    // This runs after a failure too, since the locks have to be given back. An error found here
    // replaces only a success, so the first cause is what the caller sees.
    for (TableHandle *table : locked) {
        if (std::int32_t f = txn::flushTable(table); f && rc == DBSUCCESS)
            rc = f;
        UnlockPhysicalTable(table);
    }
    if (std::int32_t s = txn::syncDatabase(db); s && rc == DBSUCCESS)
        rc = s;
    CloseFileHandle(fd);
    // On failure the marker and the undo file stay, so the next opening tries again. Records
    // already undone carry a zero mark by then and are skipped.
    if (rc)
        return rc;
    // The done marker must be durable before the files go. Otherwise a crash after the undo file's
    // removal could leave a marker that still asks for it, and the next opening would refuse the
    // database with DBERR_CRT_IO.
    m.done = true;
    if ((rc = txn::writeMarker(db, m)))
        return rc;
    txn::step();
    return cleanUp();
}

// Order matters here: the journal this database noted goes first, then the folder is listed, then
// in-progress files are matched with journals, and only then is it known which journals and undo
// files may go.
void RemoveStrayTransactionFiles(DatabaseHandle *db)
{
    if (!db || (db->flags & DBF_REMOTE) || (db->openMode & (OPEN_VIEW | OPEN_READONLY)))
        return;
    std::u16string folder = Text(db->transPath, 256);
    folder = folder.substr(0, folder.find_last_of(u"/\\") + 1);
    if (folder.empty())
        return;
    auto lower = [](std::u16string s) {
        for (char16_t &c : s)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        return s;
    };
    // Names are compared in lower case but returned as found, since removing a file may need its
    // exact spelling. Directories and files held open are left out, so what is listed is not in
    // use at that moment.
    auto list = [&](const char16_t *ext) {
        std::vector<std::u16string> names;
        FindRecord rec;
        std::u16string pattern = folder + u"*" + ext;
        std::intptr_t h = FindFirst(pattern.c_str(), &rec);
        if (h == -1)
            return names;
        do {
            std::u16string name = lower(rec.name);
            if (!(rec.attrib & kFileAttrDirectory) && name.rfind(u"tr", 0) == 0 && !FileHeldOpen((folder + rec.name).c_str()))
                names.push_back(rec.name);
        } while (FindNext(h, &rec) == 0);
        FindClose(h);
        return names;
    };
    // The name in lower case without its extension, so that "TR5.TLG" and "tr5.ipt" are seen as a
    // pair.
    auto stem = [&](const std::u16string &name) { return lower(name.substr(0, name.rfind(u'.'))); };
    // A journal this database noted for a transaction a crash cut off (a
    // commit that had changed rows was undone above, its files with it).
    std::u16string note = txn::journalNotePath(db);
    std::vector<unsigned char> bytes;
    if (DbFileExists(db, note.c_str(), 0) == 0) {
        if (DbReadWholeFile(db, note, bytes) == DBSUCCESS) {
            std::u16string journal;
            // Only the first line of the note is the path; reading stops at the line break that
            // noteJournal puts after it.
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
                char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
                if (c == u'\r' || c == u'\n')
                    break;
                journal += c;
            }
            if (!journal.empty() && !FileHeldOpen(journal.c_str())) {
                char16_t ipt[300] = {};
                SetText(ipt, 300, journal);
                MakeFileName(ipt, u".ipt", static_cast<int>(db->nameLengthLimit));
                RemoveFile(ipt);
                RemoveFile(journal.c_str());
            }
        }
        DbRemoveFile(db, note.c_str());
    }
    std::vector<std::u16string> logs = list(u".tlg"), marks = list(u".ipt");
    std::vector<std::u16string> journals, undos;
    for (const std::u16string &name : logs) {
        KarstStat st;
        if (lower(name).rfind(u"tru", 0) != 0)
            journals.push_back(name);
        else if (StatFile((folder + name).c_str(), &st) == 0 && st.size == 0)
            RemoveFile((folder + name).c_str()); // made, never written: nothing to undo
        else
            undos.push_back(name);
    }
    auto has = [&](const std::vector<std::u16string> &names, const std::u16string &s) {
        for (const std::u16string &n : names)
            if (stem(n) == s)
                return true;
        return false;
    };
    std::vector<std::u16string> pending; // in-progress files whose journal is there: a commit a crash cut
    for (const std::u16string &name : marks) {
        // The folder list leaves out journals held open, so the file is also looked for directly.
        // Without that, the in-progress file of a commit running in another process would look
        // abandoned and be removed.
        if (has(journals, stem(name)) || CheckFileAccess((folder + stem(name) + u".tlg").c_str(), 0) == 0)
            pending.push_back(name);
        else
            RemoveFile((folder + name).c_str());
    }
    // A journal without an in-progress file never reached its commit. Given tr1.tlg, tr2.tlg,
    // tr2.ipt, tr7.ipt and tru3.tlg, the files tr7.ipt and tr1.tlg are removed; the tr2 pair stays
    // as a pending commit, and that keeps tru3.tlg as well.
    for (const std::u16string &name : journals)
        if (!has(pending, stem(name)))
            RemoveFile((folder + name).c_str());
    // An interrupted commit of another database of the folder may still need its undo file.
    if (pending.empty())
        for (const std::u16string &name : undos)
            RemoveFile((folder + name).c_str());
}

} // namespace karstx
