#pragma once
// Joins: the join record and its terms, built from a specification text or
// term by term, and the storing of the joined results rows of one base row
// during a join select.
#include <cstdint>
#include <vector>

#include "karstx/query/QueryRecords.h"
#include "karstx/query/SelectEngine.h"

namespace karstx::query {

constexpr std::uint32_t kSignatureJoin = 0xA0EF0FE4u;

struct JoinTerm {
    TableColumn *joining = nullptr;      // of the base table
    TableHandle *joinedTable = nullptr;
    std::int32_t joinedToken = 0;        // the joined table's handle, checked before each use
    TableColumn *joined = nullptr;       // of the joined table
    std::vector<TableColumn *> columns;  // the joined table's columns the term adds
    std::int32_t op = OP_EQ;             // joining (left) compared with joined (right)
    ExpressionHandle *filter = nullptr;  // further conditions on the joined rows; owned
};

// One condition of a WHERE whose "or" reaches across the joined tables:
// tested on the row of its table (0 the base table, n the joined table of
// term n - 1), then combined with the others as the text grouped them.
struct CrossCondition {
    std::size_t table = 0;
    ExpressionHandle *test = nullptr; // owned by the join
    std::int32_t opens = 0, closes = 0;
    bool orNext = false;              // "or" to the next condition, else "and"
};

struct JoinHandle {
    std::uint32_t signature = kSignatureJoin;
    DatabaseHandle *database = nullptr;
    TableHandle *baseTable = nullptr;
    std::vector<JoinTerm> terms;
    std::vector<CrossCondition> cross; // every results row must meet them
};

std::int32_t NewJoinHandle(TableHandle *table, JoinHandle **out);
std::int32_t AppendJoinTerm(JoinHandle *join, const char16_t *joiningColumn, std::int32_t op, TableHandle *joinedTable,
                            const char16_t *joinedColumn, const char16_t *columnList);
// Further conditions every joined row of the term must meet (an SQL WHERE
// on the joined table); the join takes the expression over.
void SetJoinTermFilter(JoinHandle *join, std::size_t term, ExpressionHandle *filter);
// Conditions that every joined results row must meet; the join takes the
// expressions over.
void SetJoinCrossConditions(JoinHandle *join, std::vector<CrossCondition> conditions);
// 1069 unless the record is a live join with at least one term whose tables
// and columns are still open.
std::int32_t ValidateJoin(const JoinHandle *join);
// Read locks on every joined table in term order; on a failure the ones
// taken are released and the failure returned.
std::int32_t LockJoinTables(JoinHandle *join);
void UnlockJoinTables(JoinHandle *join);
// The column data set of a join select: the base table's listed columns,
// then each term's columns (joinStarts: where each term's columns begin).
std::int32_t AllocJoinDataSet(TableHandle *base, const char16_t *columns, JoinHandle *join, DataSetHandle **out);
// Stores the results rows of one matching base row: 0, 1023, 1119 or a failure.
std::int32_t StoreJoinedRows(SelectHandle *select, const unsigned char *baseRow, std::int32_t baseRowId,
                             RowBytesIndex *distinct);

} // namespace karstx::query
