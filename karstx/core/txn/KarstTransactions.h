#pragma once
// Transactions: row changes of a database go to a journal (".tlg") while a
// transaction runs and reach the tables all together at commit, when the
// journal is replayed and every changed row is first recorded in an undo
// file, so that a replay that fails half-way is reversed. A commit that a
// crash interrupted is undone when the database is next opened.
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"
#include "karstx/query/ConditionExpression.h"

namespace karstx {

struct TransactionState; // the transaction code's own bookkeeping
namespace txn {
struct UndoReader;
}

constexpr std::uint32_t kTransactionSignature = 0xA0EF0FE8u;

// TransactionHandle::flags
constexpr std::uint32_t TRF_INTERNAL_ROLLBACK = 0x100; // a journal or undo write failed
constexpr std::uint32_t TRF_JOURNALING = 0x200;
constexpr std::uint32_t TRF_ACTIVE = 0x400;

struct TransactionHandle {
    std::uint32_t signature;   // kTransactionSignature
    char16_t name[24];         // cut to 23 characters
    DatabaseHandle *database;
    char16_t journalPath[260];
    char16_t undoPath[260];    // empty until a commit makes the undo file
    std::uint32_t tableCount;  // tables that joined
    TableHandle **tables;      // one slot per table of the database at the start
    int journalFile;           // -1 when closed
    int undoFile;              // -1 when closed
    std::uint32_t flags;       // TRF_*
    std::uint32_t tableCapacity;
    std::uint32_t journalEnd;  // where the next record goes
    std::uint32_t undoEnd;
    TransactionState *state;
};

// Journal file layout (all numbers little-endian, texts UTF-16LE).
namespace journal {
constexpr std::uint32_t kMagic = 0x65FB67A9u;
constexpr std::uint32_t kHeaderSize = 672;
constexpr std::uint32_t kSlotSize = 64;
constexpr std::uint32_t kRecordHeaderSize = 32;
constexpr std::uint32_t kTermItemHeaderSize = 36;
constexpr std::uint32_t kColumnItemHeaderSize = 16;
constexpr std::uint32_t kEndRecordSize = 64;
constexpr std::uint32_t kUndoHeaderSize = 32;
constexpr std::uint32_t kUndoItemHeaderSize = 32;

// Header fields.
constexpr std::uint32_t kName = 0x000, kMagicAt = 0x030, kSize = 0x034, kYear = 0x038, kMonth = 0x03C, kDay = 0x03D,
                        kHour = 0x03E, kMinute = 0x03F, kSecond = 0x040, kAppName = 0x048, kPath = 0x098,
                        kTableCount = 0x298, kSlots = 0x2A0;

// Record types.
constexpr std::uint32_t REC_UPDATE = 0x10000000u;
constexpr std::uint32_t REC_INSERT = 0x20000000u;
constexpr std::uint32_t REC_DELETE = 0x30000000u;
constexpr std::uint32_t UNDO_ROW_UPDATED = 0x40000000u;
constexpr std::uint32_t UNDO_ROW_INSERTED = 0x50000000u;
constexpr std::uint32_t UNDO_ROW_DELETED = 0x60000000u;

// Flags of an insert column item and of an undo item.
constexpr std::uint32_t ITEM_LONG_VALUE = 0x1;
// Undo item: the after image went to a new item the replay made.
constexpr std::uint32_t ITEM_NEW_LONG_ITEM = 0x2;
} // namespace journal

// Engine operations of transactions.
std::int32_t CreateTransaction(DatabaseHandle *db, const char16_t *name, TransactionHandle **out);
// The commit proper (the journal replayed against the tables); the record is freed.
std::int32_t ExecuteCommit(TransactionHandle *transaction);
// Closes and deletes the files, releases the tables and frees the record; 0.
std::int32_t DiscardTransaction(TransactionHandle *transaction);

std::int32_t JournalRowInsert(TransactionHandle *transaction, DataSetHandle *ds);
std::int32_t JournalRowUpdate(TransactionHandle *transaction, query::ExpressionHandle *block,
                              query::ExpressionHandle *expression);
std::int32_t JournalRowDelete(TransactionHandle *transaction, query::ExpressionHandle *expression);

// Undo records of a commit's replay.
std::int32_t UndoRowInserted(TransactionHandle *transaction, TableHandle *table, std::uint32_t row);
// The row's image follows the header, so that a slot the table gave up can be refilled.
std::int32_t UndoRowDeleted(TransactionHandle *transaction, TableHandle *table, std::uint32_t row,
                            const unsigned char *buffer);
// Records the row and applies the block's actions to the buffer.
std::int32_t UpdateRowWithUndo(TransactionHandle *transaction, query::ExpressionHandle *block, std::uint32_t row,
                               unsigned char *buffer);
// Reverses every applied undo record, newest first; 0 or the first failure.
std::int32_t UndoApply(TransactionHandle *transaction);
// An update block of UPDATE_SET actions (reference actions for long
// columns) that give a row its before values back; newItems receives the
// columns whose after value went to an item the replay made.
// kIncompleteUndoRecord for a record whose items were never all written.
constexpr std::int32_t kIncompleteUndoRecord = -2;
std::int32_t RebuildBeforeValues(TableHandle *table, const unsigned char *undoHeader, const txn::UndoReader &undo,
                                 std::uint32_t recordOffset, query::ExpressionHandle **block,
                                 std::vector<std::uint32_t> *newItems);

// Undoes a commit of the database that a crash interrupted (called when
// the database is opened): 0 when there was none or it was undone.
std::int32_t RecoverInterruptedCommit(DatabaseHandle *db);
// Removes the transaction files of the transaction folder that no running
// or interrupted commit can need: journals never committed, in-progress
// files without their journal, and undo files while no commit is pending.
// Files an engine holds open are never touched.
void RemoveStrayTransactionFiles(DatabaseHandle *db);
// The file inside the database that marks a commit under way.
std::u16string CommitMarkerPath(const DatabaseHandle *db);

// Installs the transaction code into the row and lock layers (idempotent).
void InstallTransactionHooks();

// Test support: called with a running number at each durable step of a
// commit and of its undo; null to remove.
using CommitStepHook = void (*)(std::uint32_t step);
void SetCommitStepHook(CommitStepHook hook);
// Test support: the KB of held changes beyond which a commit's replay
// lets them reach the file early, checked every so many changed rows;
// 0 for the usual values.
void SetHeldChangesLimit(std::int32_t kb, std::uint32_t changesBetweenChecks);
// Test support: the bytes of journal records held in memory before they
// go to the file (a record of that size or more goes at once, so 1 writes
// each record as it is made); 0 for the usual value.
void SetJournalHeldBound(std::size_t bytes);

} // namespace karstx
