#pragma once
// Structure queries and enumerations: the engine records and the
// enumeration handle (a snapshot the caller reads by offset and frees).
#include <cstdint>

#include "karstx/core/interface/KarstOperations.h"

namespace karstx {

namespace query {
struct SelectHandle;
}

constexpr std::uint32_t kEnumSignature = 0x72314258u;
enum EnumKind : std::int32_t { ENUM_NONE = 0, ENUM_INDEXES = 1, ENUM_TABLES = 2, ENUM_COLUMNS = 3 };

// Aggregate-function bits of a column type: 0, or -1 outside 1 to 23.
std::int32_t AggregateFunctionsForType(std::int32_t type, std::int32_t *bits);

// The engine operations with caller arrays: without an array only the
// count is reported; with one the count is its capacity on entry and the
// number written on return.
std::int32_t EnumDbIndexRecords(std::int32_t hdb, ops::IndexInfo *records, std::int32_t *count);
std::int32_t EnumDbTableRecords(std::int32_t hdb, ops::TableInfo *records, std::int32_t *count);
std::int32_t EnumTableColumnRecords(std::int32_t hTable, ops::ColumnInfo *records, std::int32_t *count);
std::int32_t EnumTableIndexRecords(std::int32_t hTable, ops::IndexInfo *records, std::int32_t *count);
// The result columns of a select: a record array must hold them all (1052).
std::int32_t EnumSelectColumnRecords(std::int32_t hselect, ops::ColumnInfo *records, std::int32_t *count);

// One column-info record per result column of a select (its alias as its
// name when it has one, the owning table, the aggregate bits of its type),
// or with no array only their count. option: no bits are defined; pass 0.
std::int32_t GetSelectColumnInfos(const query::SelectHandle *select, ops::ColumnInfo *records, std::int32_t *count,
                                  std::int32_t option);

} // namespace karstx
