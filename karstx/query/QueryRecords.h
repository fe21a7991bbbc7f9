#pragma once
// The engine-core records the query engine reads, with the codes it compares
// them by and typed views of their fields.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "karstx/core/base/DriverSlot.h"
#include "records/KarstRecords.h"

namespace karstx::query {

using karstx::DatabaseHandle;
using karstx::IndexRecord;
using karstx::TableColumn;
using karstx::TableHandle;
using karstx::VardataHandle;

// Column types (22 and 23 are the two 64-bit integer types).
enum : std::int32_t {
    CT_CHAR = 1, CT_LONGVARCHAR = 2, CT_NUMERIC = 3, CT_DATE = 4, CT_TIME = 5,
    CT_TIMESTAMP = 6, CT_TINYINT = 7, CT_SMALLINT = 8, CT_INTEGER = 9, CT_FLOAT = 10,
    CT_REAL = 11, CT_BINARY = 12, CT_BOOLEAN = 13, CT_COUNTER = 14, CT_BYTE = 15,
    CT_WORD = 16, CT_DWORD = 17, CT_UPDATECOUNT = 18, CT_LONGVARBINARY = 19,
    CT_VARCHAR = 20, CT_DECIMAL = 21, CT_LONGINT = 22, CT_QWORD = 23,
};

// Comparison and logical operators.
enum : std::int32_t {
    OP_EQ = 10, OP_LT = 11, OP_GT = 12, OP_LE = 13, OP_GE = 14, OP_IN = 15,
    OP_LIKE = 16, OP_NE = 17, OP_HAS = 18, OP_SOUNDS = 19, OP_BAND = 20,
    OP_IS_RESET = 21, OP_IS_SET = 22, OP_NOTIN = 23, OP_WITHIN = 24,
    OP_NOTWITHIN = 25, OP_MATCHES = 26,
    LOGOP_OR = 40, LOGOP_AND = 41,
};

// Handle kind words.
constexpr std::uint32_t kSignatureTable = 0xA0EF0FE2u;
constexpr std::uint32_t kSignatureExpression = 0xA0EF0FE3u;
constexpr std::uint32_t kSignatureSelect = 0xA0EF0FE5u;

// Database flag bit: text comparisons respect case.
constexpr std::uint32_t kDbCaseSensitive = 0x1u;
// Index option bit: the driver compares text keys exactly.
constexpr std::uint32_t kIndexExactCompare = 0x1000000u;

inline std::int32_t ColType(const TableColumn *c) { return static_cast<std::int32_t>(c->type); }
inline std::int32_t ColWidth(const TableColumn *c) { return static_cast<std::int32_t>(c->width); }
inline std::int32_t ColByteWidth(const TableColumn *c) { return static_cast<std::int32_t>(c->byteWidth); }
inline std::int32_t ColStorage(const TableColumn *c) { return static_cast<std::int32_t>(c->bufferWidth); }
inline std::int32_t ColDecimals(const TableColumn *c) { return static_cast<std::int32_t>(c->decimals); }
inline std::int32_t ColOffset(const TableColumn *c) { return static_cast<std::int32_t>(c->rowOffset); }

// Whether the database converts texts for its index keys; the records carry
// no conversion setting, so no database does.
inline bool ConvertsIndexText(const DatabaseHandle *) { return false; }

struct RowSlotCache;
struct JoinHandle;
struct ExpressionHandle;

// The record behind a select handle. Signature, base table and results table
// lead the record: the row operations read a select through that head.
struct SelectHandle {
    std::uint32_t signature = kSignatureSelect;
    TableHandle *baseTable = nullptr;    // a parent select's results table for a select on a select
    TableHandle *resultsTable = nullptr; // null after DropResultsTable
    SelectHandle *previous = nullptr;    // SQL cursor list
    SelectHandle *next = nullptr;
    char16_t cursorName[32] = {};
    DatabaseHandle *database = nullptr;
    ExpressionHandle *expression = nullptr; // null also for an expression without terms
    std::int32_t options = 0;               // caller's bits masked with 0x2FF, plus 0x1000 and 0x2000
    std::int32_t user = 0;
    std::int32_t rowCounter = 0;            // rows stored during the scan; the offset read last afterwards
    JoinHandle *join = nullptr;
    void *columnInfos = nullptr;            // SELF_CALLBACK selects only
    std::int32_t columnInfoCount = 0;
    std::int32_t serverSelectId = 0;
    std::int32_t limit = 0;                 // 1000 for 0, -1 for none
    RowSlotCache *cache = nullptr;
    SelectHandle *parent = nullptr;
    SelectHandle *dependent = nullptr;
    std::int32_t storedRows = 0;            // rows stored in a made table
    void *storeDataSet = nullptr;           // made table: the data set the scan fills over the base table
    std::vector<std::int32_t> *madeRowIds = nullptr; // made table: base row id of each record, by record
    bool rowIdsInRows = false;              // memory rows carry their base row id after their bytes
    // What the results table holds for this select, noted when the select
    // is handed out: a closed database frees its table records without it.
    karstx::DynArray *ownedRows = nullptr;
    karstx::RowIdRangeSet *ownedRowIds = nullptr;
    void *ownedDataSet = nullptr;           // a made table's data set
    // Column names read lately and their data-set positions, for the data
    // set they were found in.
    struct ColumnMemo {
        char16_t name[24] = {}; // ends in a zero; a longer name is looked up at each read
        std::int32_t index = -1;
    };
    ColumnMemo columnMemo[8];
    const void *columnMemoDataSet = nullptr;
    std::uint32_t columnMemoNext = 0;
    std::uint32_t columnMemoLastHit = 0; // a list reads the names in turn: the next one is looked at first
};

// The driver procedures the query engine calls, by their procedure ids.
struct DriverKeyProcs {
    std::int32_t (*OpenIndex)(IndexRecord *, std::int32_t access, std::int32_t share) = nullptr;
    std::int32_t (*AllocKey)(IndexRecord *, void **key) = nullptr;
    std::int32_t (*FreeKey)(void *key) = nullptr;
    std::int32_t (*FindRecord)(IndexRecord *, const void *key, std::uint32_t *row) = nullptr;
    std::int32_t (*CurrentKey)(IndexRecord *, void *key, std::uint32_t *row) = nullptr;
    std::int32_t (*NextKey)(IndexRecord *, void *key, std::uint32_t *row) = nullptr;
    std::int32_t (*PreviousKey)(IndexRecord *, void *key, std::uint32_t *row) = nullptr;
    std::int32_t (*TopIndex)(IndexRecord *) = nullptr;
    // Optional: the first key not below a value, found and read in one
    // call; every key before it is below the value (the driver's promise),
    // and nextDiffers tells when the key after it is known to differ.
    std::int32_t (*SeekKey)(IndexRecord *, const void *value, std::uint32_t valueBytes, void *key,
                            std::uint32_t *row, std::int32_t *nextDiffers) = nullptr;
    std::int32_t (*QueryTableSize)(TableHandle *, std::uint32_t *count) = nullptr;
    std::int32_t (*QueryVardataSize)(VardataHandle *, std::uint32_t ref, std::uint32_t *length,
                                     std::uint32_t *capacity) = nullptr;
    std::int32_t (*RetrieveVardataItem)(VardataHandle *, std::uint32_t ref, void *buffer) = nullptr;

    bool HasKeyCursor() const
    {
        return AllocKey && FreeKey && FindRecord && CurrentKey && NextKey && PreviousKey && TopIndex;
    }
};

enum : int {
    DRV_QUERY_TABLE_SIZE = 2, DRV_ALLOC_KEY = 14, DRV_FREE_KEY = 15, DRV_OPEN_INDEX = 16,
    DRV_FIND_RECORD = 20, DRV_CURRENT_KEY = 21, DRV_NEXT_KEY = 22, DRV_PREVIOUS_KEY = 23,
    DRV_TOP_INDEX = 25, DRV_QUERY_VARDATA_SIZE = 32, DRV_RETRIEVE_VARDATA_ITEM = 33, DRV_SEEK_KEY = 123,
};

// The procedures of the database's bound driver (all null without one).
DriverKeyProcs DriverProcsOf(const DatabaseHandle *database);
// DriverProcsOf(database).HasKeyCursor(), without binding the rest.
bool DriverHasKeyCursor(const DatabaseHandle *database);

} // namespace karstx::query
