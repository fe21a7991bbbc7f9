#pragma once
// Lookups of tables, columns and indexes of an open database by name, and
// the making of unique table, index and container file names.
#include <cstdint>

#include "records/KarstRecords.h"

namespace karstx {

// Names compare without case; "[name]" means the text inside the brackets.
TableHandle *FindOpenTable(DatabaseHandle *db, const char16_t *name);
// Leading blanks skipped; "#n" is the n-th column (1-based). When no name
// matches, the alias hook (the attached data set's column names) is asked.
TableColumn *FindTableColumn(TableHandle *table, const char16_t *name);
TableColumn *FindTableColumnByNumber(TableHandle *table, std::int32_t number);
std::int32_t GetColumnIndex(const TableHandle *table, const TableColumn *column, std::int32_t *index); // 0 or 1054
IndexRecord *FindIndex(DatabaseHandle *db, const char16_t *name);
// The select registered as an SQL cursor of the database under the name.
query::SelectHandle *FindCursor(DatabaseHandle *db, const char16_t *name);
// The protocol slot in use (context set) of that name among the instance's six.
ProtocolSlot *FindProtocolByName(EngineInstance *inst, const char16_t *name);
std::int32_t CountIndexedColumns(const TableHandle *table);
std::int32_t IsCaseSensitive(const TableHandle *table);

std::int32_t MakeUniqueTableName(TableHandle *table, char16_t *out);   // out 32 chars; 0 or 1026
std::int32_t MakeCounterIndexName(TableHandle *table, char16_t *out);  // out 40 chars; 0 or 1132
std::int32_t MakeUniqueVolumeFileName(DatabaseHandle *db, const char16_t *folderPath, const char16_t *name,
                                      const char16_t *extension, char16_t *outPath, char16_t *outName);
// OpenFileHandle, once more after the driver closed its oldest file when
// the process ran out of descriptors.
int OpenFileRetry(DatabaseHandle *db, const char16_t *path, int flags, int share, int *error);
// The column's declared width and decimal places; 1 when cut.
std::int32_t NormalizeNumericText(char16_t *text, const TableColumn *column);

// Column aliases of a table's attached data set (set by the data-set code).
void SetColumnAliasLookup(TableColumn *(*lookup)(TableHandle *table, const char16_t *name));

} // namespace karstx
