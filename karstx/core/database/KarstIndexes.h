#pragma once
// Indexes of a database: the internal creation, filling and removal that
// tables use for their counter index, packing and altering, and the saved
// definitions that carry indexes across a rebuild of their table.
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

struct PreparedKeys;

// Key expression into column names ("A+[B C]+\"D\""); 0 or 1077.
std::int32_t ParseKeyExpression(const char16_t *expression, std::vector<std::u16string> *parts);

// prepared: keys gathered before a pack, filled without reading the rows.
std::int32_t MakeIndex(DatabaseHandle *db, TableHandle *table, const char16_t *name, const char16_t *keyExpression,
                       std::int32_t unique, std::uint32_t flags, const PreparedKeys *prepared = nullptr);
std::int32_t FillIndex(DatabaseHandle *db, IndexRecord *index, const PreparedKeys *prepared = nullptr);
// The index file made afresh and filled from its table's rows; the record
// and its catalog entry stay as they are. 0 or the driver's code.
std::int32_t RebuildIndexFile(DatabaseHandle *db, IndexRecord *index);
// Every index of a table rebuilt so; stops at the first failure. The
// caller holds the table's write lock.
std::int32_t RebuildTableIndexes(TableHandle *table);
std::int32_t RemoveIndex(DatabaseHandle *db, TableHandle *table, IndexRecord *index, bool deleteFile);

// A saved index definition (408 bytes in the original layout).
struct SavedIndex {
    char16_t name[32];
    char16_t fileName[32];
    char16_t keyExpression[104];
    char16_t tableName[32];
    std::int32_t unique;
    std::int32_t zero;
};
std::int32_t DetachIndexes(TableHandle *table, std::vector<SavedIndex> *definitions);
std::int32_t RecreateIndexes(TableHandle *table, const std::vector<SavedIndex> &definitions,
                             const PreparedKeys *prepared = nullptr);

// The index file name of an index name, reserved in the folder or container.
std::int32_t ReserveIndexFile(DatabaseHandle *db, const char16_t *indexName, IndexRecord *index);

} // namespace karstx
