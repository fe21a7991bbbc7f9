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
};

namespace txn {

void put32(unsigned char *at, std::uint32_t v);
std::uint32_t get32(const unsigned char *at);
// A text into a zero-filled UTF-16LE field of the given bytes (always terminated).
void putText(unsigned char *at, std::size_t bytes, const std::u16string &text);
std::u16string getText(const unsigned char *at, std::size_t bytes);

bool writeAt(int fd, std::uint64_t offset, const void *data, std::size_t n);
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
std::int32_t syncDatabase(DatabaseHandle *db);
// A durable step of a commit or an undo (the test hook counts them).
void step();

std::int32_t writeMarker(DatabaseHandle *db, const Marker &m);
// 0 with the marker; 1 when there is none; -1 when it cannot be read whole.
std::int32_t readMarker(DatabaseHandle *db, Marker *m);
std::int32_t removeMarker(DatabaseHandle *db);

// The journal of the database's running transaction, noted inside the
// database while the transaction lives.
void noteJournal(DatabaseHandle *db, const std::u16string &journalPath);
std::u16string journalNotePath(const DatabaseHandle *db);
void forgetJournal(DatabaseHandle *db);

// Offsets of the undo file's records, oldest first (as many as it holds).
std::vector<std::uint32_t> IndexUndoRecords(int undoFile);
// The undo pass over an undo file for the tables by number; recovery is
// set when no transaction runs (a commit a crash interrupted).
std::int32_t runUndo(DatabaseHandle *db, int undoFile, const std::vector<TableHandle *> &tables);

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
