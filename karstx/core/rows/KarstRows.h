#pragma once
// Row changes of driver tables: update blocks, updates, deletions, counts.
#include <cstdint>
#include <vector>

#include "records/KarstRecords.h"
#include "karstx/query/ConditionExpression.h"

namespace karstx {

using QExpr = query::ExpressionHandle;
using query::ExpTerm;

// A table or select handle's table: the base table (baseOfSelect) or the
// results table of a select. 0, 1111 or 1071.
std::int32_t ResolveTableHandle(std::int32_t hTable, bool baseOfSelect, TableHandle **out);

// Kind of an update action term.
constexpr std::int32_t TERM_UPDATE_ACTION = 4;
constexpr std::int32_t UPDATE_CURRENT = 62;
constexpr std::int32_t UPDATE_REFERENCE = 99;
// Value forms of an action term.
constexpr std::int32_t VALUE_TEXT = 1;
constexpr std::int32_t VALUE_BINARY = 2;
constexpr std::int32_t VALUE_DOUBLE = 3;

// AddUpdateActionText flag: a value "##path[::offset]" is read from the file.
constexpr std::int32_t UPDATE_VALUE_FROM_FILE = 0x1;

std::int32_t AddUpdateTerm(QExpr *block, TableColumn *column, std::int32_t action, const void *value);
std::int32_t AddUpdateActionImpl(QExpr *block, const char16_t *columnName, std::int32_t action,
                                 const void *value);
std::int32_t AddUpdateActionText(QExpr *block, const char16_t *columnName, std::int32_t action,
                                 const char16_t *text, std::int32_t flags = 0);
std::int32_t ApplyUpdateActions(TableHandle *table, std::uint32_t row, QExpr *block, unsigned char *buffer);
std::int32_t ApplyActionToValue(TableHandle *table, TableColumn *column, unsigned char *buffer, std::int32_t action,
                                const ExpTerm &term);
std::int32_t UnindexUpdatedColumns(TableHandle *table, std::uint32_t row, QExpr *block, const void *buffer);
std::int32_t ReindexUpdatedColumns(TableHandle *table, std::uint32_t row, QExpr *block, const void *buffer);
std::int32_t UpdateRowsLocal(TableHandle *table, QExpr *expression, QExpr *block,
                             std::int32_t *count);
// Calls fn for each live row of the table that matches the expression
// (candidates from the indexes where they help); visited counts the calls.
// With inRowOrder, the rows an index lists in key order are visited in row
// order instead (for callers whose effect does not depend on the order).
// With exactColumns, a driver table's rows whose match the indexes settle
// are read for those columns alone (the rest of the buffer zero).
std::int32_t ForEachMatchingRow(TableHandle *table, QExpr *expression, std::int32_t *visited,
                                std::int32_t (*fn)(TableHandle *, std::uint32_t, unsigned char *, void *), void *user,
                                bool inRowOrder = false, const std::vector<std::uint32_t> *exactColumns = nullptr);
std::int32_t DeleteRowsLocal(TableHandle *table, QExpr *expression, std::int32_t *count);
// Under the table's write lock: the journal, the server or the local delete.
std::int32_t DeleteRowsCore(TransactionHandle *transaction, TableHandle *table, QExpr *expression,
                            std::int32_t *count);
// freeLater, when given, receives the long items of the deleted row for
// FreeItemsOfWrittenRows; without it they are freed at once.
std::int32_t DeleteRowLocal(TableHandle *table, unsigned char *buffer, std::uint32_t row, bool readFirst,
                            std::vector<std::uint32_t> *freeLater = nullptr);
// Writes the table's changed records through to its file, then frees the
// long items those rows no longer refer to: a crash never leaves a row on
// file whose value is gone. On a failed write the items stay (unreferenced).
std::int32_t FreeItemsOfWrittenRows(TableHandle *table, const std::vector<std::uint32_t> &items);
std::int32_t UnindexDeletedRow(TableHandle *table, std::uint32_t row, const void *buffer);

} // namespace karstx
