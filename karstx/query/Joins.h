#pragma once
// Joins: the join record and its terms, built from a specification text or
// term by term, and the storing of the joined results rows of one base row
// during a join select.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "karstx/query/QueryRecords.h"
#include "karstx/query/SelectEngine.h"

namespace karstx::query {

constexpr std::uint32_t kSignatureJoin = 0xA0EF0FE4u;

struct JoinTerm {
    TableColumn *joining = nullptr;      // of the base table; null for a term without a link
    TableHandle *joinedTable = nullptr;
    std::int32_t joinedToken = 0;        // the joined table's handle, checked before each use
    TableColumn *joined = nullptr;       // of the joined table; null for a term without a link
    std::vector<TableColumn *> columns;  // the joined table's columns the term adds
    std::int32_t op = OP_EQ;             // joining (left) compared with joined (right)
    ExpressionHandle *filter = nullptr;  // further conditions on the joined rows; owned
};

// The and/or shape of a flat list of conditions: the parentheses before and
// after each and its connector to the next; "and" binds before "or".
struct ConditionShape {
    std::int32_t opens = 0, closes = 0;
    bool orNext = false; // "or" to the next condition, else "and"
};

struct ConditionNode {
    enum Kind : std::uint8_t { LEAF, ALL, ANY };
    Kind kind = LEAF;
    std::size_t leaf = 0;            // the condition's place in the list
    std::vector<ConditionNode> parts; // of ALL ("and") and ANY ("or"), two or more
};

// false when the parentheses do not pair up; nested groups of one kind
// merge, so that the parts of a root ALL are the conditions "and" holds
// together at the top.
bool BuildConditionTree(const std::vector<ConditionShape> &list, ConditionNode &root);
// The leaves of a tree in order, each with the shape that writes it back:
// a group in parentheses unless it is the node itself.
std::vector<std::pair<std::size_t, ConditionShape>> FlattenConditionTree(const ConditionNode &node);

// One condition every joined results row must meet: tested on the row of
// its table (0 the base table, n the joined table of term n - 1).
struct CrossCondition {
    std::size_t table = 0;
    ExpressionHandle *test = nullptr; // owned by the join; null for a comparison of two columns
    // A comparison of two columns: column (of table) compared by op with
    // the value that valueColumn holds in the current row of valueTable.
    TableColumn *column = nullptr;
    std::int32_t op = 0;
    std::size_t valueTable = 0;
    TableColumn *valueColumn = nullptr;
    ConditionShape shape;
};

struct JoinHandle {
    std::uint32_t signature = kSignatureJoin;
    DatabaseHandle *database = nullptr;
    TableHandle *baseTable = nullptr;
    std::vector<JoinTerm> terms;
    std::vector<CrossCondition> cross; // every results row must meet them
    ConditionNode crossTree;           // how they combine
};

std::int32_t NewJoinHandle(TableHandle *table, JoinHandle **out);
std::int32_t AppendJoinTerm(JoinHandle *join, const char16_t *joiningColumn, std::int32_t op, TableHandle *joinedTable,
                            const char16_t *joinedColumn, const char16_t *columnList);
// Further conditions every joined row of the term must meet (an SQL WHERE
// on the joined table); the join takes the expression over.
void SetJoinTermFilter(JoinHandle *join, std::size_t term, ExpressionHandle *filter);
// A term without a link: every row of the joined table (that its filter
// lets through) joins each base row.
std::int32_t AppendCrossTerm(JoinHandle *join, TableHandle *joinedTable, const char16_t *columnList);
// A cross condition comparing two columns of the join's tables: column of
// table `table` (left, as written) with otherColumn of table `other`; 1006
// when the columns do not match, 1081 for an operator other than the six
// ordering and equality ones.
std::int32_t MakeColumnCrossCondition(std::size_t table, TableColumn *column, std::int32_t op, std::size_t other,
                                      TableColumn *otherColumn, CrossCondition &out);
// Conditions that every joined results row must meet, combined by their
// shapes; the join takes the expressions over. 1175 when the
// parentheses of the shapes do not pair up.
std::int32_t SetJoinCrossConditions(JoinHandle *join, std::vector<CrossCondition> conditions);
// Whether one base row may give several results rows: a join of one term,
// or one whose rows are the combinations filtered by cross conditions.
bool JoinRepeatsBaseRows(const JoinHandle *join);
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
