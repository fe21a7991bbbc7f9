#pragma once
// Helpers shared by the transaction sources.
#include <cstdint>
#include <string>
#include <vector>

#include "karstx/core/txn/KarstTransactions.h"

namespace karstx {

namespace txn {
// The marker of a commit under way inside the database: the journal's path,
// the undo file's path, then the names of the joined tables.
struct Marker {
    std::u16string journalPath;
    std::u16string undoPath;
    std::vector<std::u16string> tables;
    // Set once the commit stands or its undoing is whole: only the files
    // are left to remove.
    bool done = false;
    // The undo records (bytes from the start of the undo file) whose row
    // changes may be in the database's file; a later record's change is not.
    std::uint32_t landed = 0xFFFFFFFFu;
};
} // namespace txn

struct TransactionState {
    // Tables that joined after every slot of the list was taken: released
    // with the others, never journaled.
    std::vector<TableHandle *> overflow;
    // The replay's tables by table number, as the journal names them.
    std::vector<TableHandle *> replayTables;
    // Long items the replay replaced or whose rows it deleted: removed only
    // once the commit has succeeded.
    struct Item {
        TableHandle *table;
        std::uint32_t reference;
    };
    std::vector<Item> deferredRemovals;
    bool markerWritten = false;
    txn::Marker marker;
    // The container holds the replay's changes until they are written all
    // at once (the driver's batch); the undo records then need no sync of
    // their own, only one before any held change reaches the file.
    using BatchFn = std::int32_t (*)(QfsVolume *, std::int32_t);
    BatchFn batch = nullptr;
    bool holding = false;
    std::uint32_t changesSinceCheck = 0;
    // Undo bytes not yet in the undo file, from undoPendingAt on. Only while
    // the changes are held: none of them lands before the undo file's sync,
    // which writes these first.
    std::vector<unsigned char> undoPending;
    std::uint32_t undoPendingAt = 0;
    // The undo file's name is synced into its folder.
    bool undoNamed = false;
    // Journal records not yet in the journal file, from journalHeldAt on:
    // no one reads the journal before the commit, which writes them first.
    // The file's space is reserved ahead of them (up to journalReserved),
    // so that their late write cannot meet a full disk.
    std::vector<unsigned char> journalHeld;
    std::uint32_t journalHeldAt = 0;
    std::uint64_t journalReserved = 0;
    bool journalUnreservable = false;
    // The journal or undo record being made, and a row's copy (kept for
    // the next one's bytes).
    std::vector<unsigned char> record;
    std::vector<unsigned char> rowCopy;
    std::vector<std::uint32_t> actionColumns;
};

namespace txn {

// Little-endian words, as every record of the journal and undo files holds them.
inline void put32(unsigned char *at, std::uint32_t v)
{
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
    at[2] = static_cast<unsigned char>(v >> 16);
    at[3] = static_cast<unsigned char>(v >> 24);
}
inline std::uint32_t get32(const unsigned char *at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}
// A text into a zero-filled UTF-16LE field of the given bytes (always terminated).
void putText(unsigned char *at, std::size_t bytes, const std::u16string &text);
std::u16string getText(const unsigned char *at, std::size_t bytes);

bool writeAt(int fd, std::uint64_t offset, const void *data, std::size_t n);

// A journal record at the journal's end: held in memory where its space
// could be reserved, else written at once; false when it (or the held
// records it made go out) could not be written whole.
bool journalAppend(TransactionHandle *t, const unsigned char *data, std::size_t n);
// The held records into the journal file; false when they could not all
// be written (they are dropped either way).
bool journalFlush(TransactionHandle *t);
bool readAt(int fd, std::uint64_t offset, void *data, std::size_t n);
std::int64_t fileSize(int fd);

// The active transaction of a database, or null.
TransactionHandle *activeTransaction(const DatabaseHandle *db);
bool journaling(const DatabaseHandle *db);
bool replaying(const DatabaseHandle *db);
// Position of a table in the transaction's list, or -1.
std::int32_t tableNumber(const TransactionHandle *t, const TableHandle *table);
// An open table of the database by name, or null.
TableHandle *findTable(DatabaseHandle *db, const std::u16string &name);

// Writes what the table's caches hold (records, indexes) through to the
// database's file; 0 or the driver's code.
std::int32_t flushTable(TableHandle *table);
// Makes what the database's file holds durable; while a commit holds its
// changes, those go to the file with the undo records that cover them.
std::int32_t syncDatabase(DatabaseHandle *db);
// Makes the undo file's name last (once), before anything relies on it.
void syncUndoName(TransactionHandle *t);
// The same once a commit's held changes grow large (checked now and then).
std::int32_t syncWhenLarge(TransactionHandle *t);
// The active transaction's changes are held by the container.
bool holding(const DatabaseHandle *db);
// Starts holding the commit's changes when the driver can; ends it,
// writing them all at once (0 or 1173).
TransactionState::BatchFn batchProcedure(const DatabaseHandle *db);
// Synced, what the container holds already is made durable by a sync
// that runs while the changes are held (false when that cannot start).
bool beginHolding(TransactionHandle *t, bool synced);
// Waits for that sync; false when it failed.
bool settleSync(TransactionHandle *t);
std::int32_t endHolding(TransactionHandle *t);
// A durable step of a commit or an undo (the test hook counts them).
void step();

// Undo bytes at an offset of the undo file (they wait in memory while the
// changes are held); false when they cannot be written.
bool undoWrite(TransactionHandle *t, std::uint32_t offset, const void *data, std::size_t n);
// The waiting undo bytes into the file, before it is synced or read.
bool undoFlush(TransactionHandle *t);

std::int32_t writeMarker(DatabaseHandle *db, const Marker &m);
// The marker written without a sync of its own.
std::int32_t writeMarkerFile(DatabaseHandle *db, const Marker &m);
// 0 with the marker; 1 when there is none; -1 when it cannot be read whole.
std::int32_t readMarker(DatabaseHandle *db, Marker *m);
std::int32_t removeMarker(DatabaseHandle *db);
// The marker removed without a sync: for a commit that stands (its marker
// says so), whose removal may be lost.
std::int32_t dropMarker(DatabaseHandle *db);

// The journal of the database's running transaction, noted inside the
// database while the transaction lives.
void noteJournal(DatabaseHandle *db, const std::u16string &journalPath);
std::u16string journalNotePath(const DatabaseHandle *db);
void forgetJournal(DatabaseHandle *db);

// The undo file as the undo pass reads it: the file, and over it the bytes
// still waiting in memory (from pendingAt on).
struct UndoReader {
    int fd = -1;
    const std::vector<unsigned char> *pending = nullptr;
    std::uint32_t pendingAt = 0;
    bool read(std::uint64_t offset, void *data, std::size_t n) const;
    std::int64_t size() const;
};
UndoReader undoReader(const TransactionHandle *t);

// Offsets of the undo file's records, oldest first (as many as it holds).
std::vector<std::uint32_t> IndexUndoRecords(const UndoReader &undo);
// The undo pass over an undo file for the tables by number; recovery is
// set when no transaction runs (a commit a crash interrupted).
// Records from landed bytes on are not undone (their changes never reached
// the file); durable makes each undone record's change and mark reach the
// disk before the next (not while a commit holds its changes).
std::int32_t runUndo(DatabaseHandle *db, const UndoReader &undo, const std::vector<TableHandle *> &tables,
                     std::uint32_t landed, bool durable);

// Makes the undo file and writes the marker of the commit; 0 or 1172.
std::int32_t prepareUndo(TransactionHandle *t);
// The replay of a transaction's journal (the undo pass runs on failure).
std::int32_t ApplyJournal(TransactionHandle *t);

// Removes a long item of a row (results are not checked).
void removeLongItem(TableHandle *table, std::uint32_t reference);
// The in-progress file's path for a journal path.
std::u16string inProgressPath(const TransactionHandle *t);

} // namespace txn
} // namespace karstx
