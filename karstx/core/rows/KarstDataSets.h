#pragma once
// Data sets: a row buffer over the columns of one table, the conversions of
// values into and out of it, and the insertion of its row.
//
// A long column's slot in the row buffer is 32 bits wide. A data set that
// owns its long values keeps them in ownedValues (one std::malloc block per
// column, a text or a length-prefixed binary) and marks the slot with the
// column's position + 1; otherwise the slot holds the driver's item reference.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

constexpr std::uint32_t kDataSetSignature = 0xA0EF0FE1u;
constexpr std::uint32_t DSF_OWNS_LONG_VALUES = 0x1;
// Table flag while a table is filled from a file: rows keep their own counters.
constexpr std::uint32_t TF_KEEP_COUNTERS = 0x4000;

// StoreColumnText options.
constexpr std::int32_t STORE_LONG_BY_REFERENCE = 0x1;
// ReadColumnValue options.
constexpr std::int32_t READ_RAW_REFERENCE = 0x1;
constexpr std::int32_t READ_TRIM = 0x2;
constexpr std::int32_t READ_PAD_CHAR = 0x4;

struct DSColumn {
    TableColumn *column;
    char16_t alias[32];
    std::int32_t offset; // in the row buffer
    std::int32_t offsetA;
    std::int32_t offsetC;
    std::int32_t offsetB;
    std::int32_t offsetD;
};

struct DataSetHandle {
    std::uint32_t signature;
    DatabaseHandle *database;
    TableHandle *table;
    DSColumn *columns;
    std::int32_t columnCount;
    std::uint32_t rowBufferWidth;
    std::int32_t widthA;
    std::int32_t widthC;
    std::int32_t widthB;
    std::int32_t widthD;
    std::int32_t totalByteWidth;
    std::int32_t widthAUnrounded;
    std::int32_t joinCount;
    std::int32_t *joinStarts;
    std::int32_t joinColumnCount;
    unsigned char *rowBuffer;
    std::uint32_t flags;
    void **ownedValues; // columnCount entries
    // AllocDS makes the record, its column and owned-value arrays and its
    // row buffer in one heap block of this many bytes.
    std::size_t blockBytes;
};

// list: null or "*..." for every column, else a comma list of names.
std::int32_t AllocDS(TableHandle *table, const char16_t *list, void *join, bool ownsLongValues, DataSetHandle **out);
void CalcDSOffsets(DataSetHandle *ds);
void ClearDataSet(DataSetHandle *ds);
void FreeDataSet(DataSetHandle *ds);
// Gives back an array or row buffer of the data set that is replaced, unless
// it lies in the record's own block.
void FreeDataSetPart(const DataSetHandle *ds, void *part);
// A column of the data set by name ("[name]", "#n", leading blanks skipped)
// or 1-based number; with a table only that table's columns match. The
// 0-based position goes to position (-1 when none).
DSColumn *FindDSColumn(const DataSetHandle *ds, const TableHandle *table, const char16_t *name,
                       std::int32_t *position);
DSColumn *FindDSColumn(const DataSetHandle *ds, const TableHandle *table, std::int32_t number,
                       std::int32_t *position);
// How many columns bear the name when two or more do, else 0 (also for "#n").
std::int32_t CountDuplicateDSColumns(const DataSetHandle *ds, const char16_t *name);
// Position of a column in the data set, or -1; matches: how many bear the name.
std::int32_t FindDSColumn(const DataSetHandle *ds, const char16_t *name, std::int32_t *matches = nullptr);

std::int32_t StoreColumnText(DataSetHandle *ds, std::int32_t column, const void *value, std::int32_t options);
// A text as SetDSColumnString takes it: numbers read, binaries as hexadecimal.
std::int32_t StoreColumnString(DataSetHandle *ds, std::int32_t column, const char16_t *text);
std::int32_t StoreColumnDouble(DataSetHandle *ds, std::int32_t column, double value);
// The numeric store of a named column: 1106, 1083, 1067, 1054, 1096 for
// text, date, time, binary and long columns, else StoreColumnDouble.
std::int32_t SetDSColumnImpl(DataSetHandle *ds, const char16_t *columnName, double value);
std::int32_t StoreColumnInt64(DataSetHandle *ds, std::int32_t column, std::int64_t value);
// The characters [first, end) of a stored text-class value (not a boolean)
// that a read gives: with trim, a numeric without its leading blanks and a
// char or decimal without its trailing ones.
void TextValueRange(const TableColumn *column, const unsigned char *at, bool trim, std::size_t &first,
                    std::size_t &end);
std::int32_t ReadColumnValue(DataSetHandle *ds, std::int32_t column, void *buffer, std::int32_t bytes,
                             std::int32_t options);
// The VARIANT kind and value of a whole-number column's stored bytes: a kind
// that holds every value of the type (VT_I1 for tinyint, VT_UI2 for word,
// VT_I8 and VT_UI8 for the 64-bit types). False for other types.
bool WholeNumberVariant(std::uint32_t type, const void *stored, std::uint16_t *kind, std::int64_t *value);
// The owned long value of a column (text or length-prefixed block), or null.
const void *OwnedLongValue(const DataSetHandle *ds, std::int32_t column);

std::int32_t CheckNumericText(const char16_t *text);
char16_t NormalizeBooleanChar(char16_t c);
// Number readers of value texts.
double ReadDoubleText(const char16_t *text);
// A numeric column's field (width characters) for a plain decimal of at
// most 15 digits with the column's places, as the numeric store formats
// the double read from it; false for any other text or one too wide.
bool FormatPlainNumeric(std::u16string_view text, std::uint32_t width, int decimals, char16_t *out);
std::uint32_t ReadUnsignedText(const char16_t *text);
// A value text that would name an address in the caller's process.
bool IsAddressValueText(const char16_t *text);

std::int32_t ApplyColumnDefaults(DataSetHandle *ds, TableHandle *table, std::int32_t flags);
std::int32_t SetDSDefaults(std::int32_t hds, std::int32_t flags);
std::int32_t InsertRowLocal(DataSetHandle *ds, std::uint32_t *recordNumber);

// The key a row has in its column's index (the driver's whole key block).
std::int32_t BuildColumnKey(TableHandle *table, TableColumn *column, const void *row, std::vector<unsigned char> *key);
// Byte order of two key blocks (as the vectors' own order), spelled out so
// that no compiler reads it as an unbounded comparison.
inline bool KeyBlockLess(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return c < 0 || (c == 0 && a.size() < b.size());
}
// The record that holds a key in a column's unique index: 0, or 1092 when
// none does.
std::int32_t FindUniqueKey(TableHandle *table, TableColumn *column, const void *key, std::uint32_t *record);
// Index maintenance of one indexed column for one row.
std::int32_t RemoveColumnKey(TableHandle *table, TableColumn *column, const void *row, std::uint32_t record);
std::int32_t AddColumnKey(TableHandle *table, TableColumn *column, const void *row, std::uint32_t record);

// Checks that hold for every row change: 0, 1046 or 1230.
std::int32_t CheckRowAccess(const DatabaseHandle *db, std::uint32_t securityFlag);

// The journal of a running transaction takes rows instead of the table;
// installed by the transaction code. Null hook: rows go to the table.
struct RowJournalHooks {
    // The table's row changes go to the journal of the database's transaction.
    bool (*journals)(DatabaseHandle *db, TableHandle *table) = nullptr;
    std::int32_t (*journalInsert)(DatabaseHandle *db, DataSetHandle *ds) = nullptr;
    std::int32_t (*journalUpdate)(DatabaseHandle *db, void *block, void *expression) = nullptr;
    std::int32_t (*journalDelete)(DatabaseHandle *db, void *expression) = nullptr;
    // A commit is replaying its journal: each row is recorded for undo first.
    bool (*replaying)(DatabaseHandle *db) = nullptr;
    // Records the row, then applies the block's actions to the buffer (long
    // values go to new items, so the old ones stay for an undo).
    std::int32_t (*updateRowWithUndo)(DatabaseHandle *db, TableHandle *table, void *block, std::uint32_t row,
                                      unsigned char *buffer) = nullptr;
    // Records a row about to be deleted; its long values are removed only
    // once the commit has succeeded.
    std::int32_t (*undoRowDeleted)(DatabaseHandle *db, TableHandle *table, std::uint32_t row,
                                   const unsigned char *buffer) = nullptr;
    // After each row the replay changed: the change reaches the file.
    std::int32_t (*rowChanged)(DatabaseHandle *db, TableHandle *table) = nullptr;
};
void SetRowJournalHooks(const RowJournalHooks &hooks);
const RowJournalHooks &GetRowJournalHooks();

} // namespace karstx
