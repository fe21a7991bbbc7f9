#pragma once
// Condition expressions: a flat list of comparisons, logical operators and
// parentheses bound to one table, each comparison's value held in the
// column's stored form.
#include <cstdint>

#include "karstx/query/CoreServicesNeeded.h"

namespace karstx::query {

enum : std::int32_t {
    TERM_OPEN_PAREN = 1,
    TERM_CLOSE_PAREN = 2,
    TERM_LOGICAL = 3,
    TERM_COMPARE = 4,
};

enum : std::int32_t {
    VALUE_FORM_TEXT = 1,
    VALUE_FORM_BINARY = 2,
};

// One term. The value is a std::malloc block owned by the term.
struct ExpTerm {
    std::int32_t kind;
    std::int32_t op;
    TableColumn *column;      // null for the row id
    void *value;
    std::int32_t valueCount;  // list items, or characters with the terminator
    std::int32_t valueSize;   // bytes
    std::int32_t valueForm;
    std::int32_t result;
    std::int32_t logicalOp;
};

struct ExpressionHandle {
    std::uint32_t signature;
    DatabaseHandle *database;
    TableHandle *table;
    std::int32_t evalPosition;
    std::int32_t termCount;
    ExpTerm *terms;           // std::malloc array of termCapacity terms
    std::int32_t validated;
    std::int32_t termCapacity; // grows by doubling, so a long text costs no copy per term
};

// Adds a term at the end of the expression's array: 0 or 1094.
int AppendExpressionTerm(ExpressionHandle *hexp, const ExpTerm &term);

// Whole-text entry: "all", comparisons, and/&&/or/||, parentheses.
// handleRecord is a table or select record.
int QuickExpressionImpl(void *handleRecord, const char16_t *text, ExpressionHandle **out);
// The same through the general readers alone: a lone comparison such as
// "D = 5" is otherwise read by a short path that must build the same terms.
int QuickExpressionByGeneralReaders(void *handleRecord, const char16_t *text, ExpressionHandle **out);
int FreeExpressionImpl(ExpressionHandle *hexp);

int CreateExpressionHandle(void *handleRecord, ExpressionHandle **out);
int NewExpressionHandle(TableHandle *table, ExpressionHandle **out);
int AddTextCompareTerm(ExpressionHandle *hexp, const char16_t *columnName, std::int32_t op, const char16_t *valueText);
int AddCompareTermByName(ExpressionHandle *hexp, const char16_t *columnName, std::int32_t op, const void *value);
int AddCompareTerm(ExpressionHandle *hexp, TableColumn *column, std::int32_t op, const void *value);
int AddLogicalTerm(ExpressionHandle *hexp, std::int32_t logicalOp);
int AddOpenParenTerm(ExpressionHandle *hexp);
int AddCloseParenTerm(ExpressionHandle *hexp);
int CheckExpressionHandle(ExpressionHandle *hexp);
int ValidateExpression(ExpressionHandle *hexp);
int IsExpressionEmpty(const ExpressionHandle *hexp);

std::int32_t LookupCompareOperator(const char16_t *word);
std::int32_t LookupLogicalOperator(const char16_t *word);
int OperatorSuitsColumnType(const TableColumn *column, std::int32_t op);

// Sorted list items in stored form, item after item in one std::malloc block.
struct ValueList {
    void *items = nullptr;
    std::int32_t count = 0;
    std::int32_t itemSize = 0;
};
int ParseValueList(const TableColumn *column, const char16_t *listText, bool caseSensitive, std::int32_t op,
                   ValueList &out);

// True for the name that stands for the row id.
bool IsRowIdName(const char16_t *name);
bool IsListOperator(std::int32_t op);
bool IsPatternOperator(std::int32_t op);

// The column type a term compares (the row id is CT_INTEGER).
inline std::int32_t TermType(const ExpTerm &t) { return t.column ? ColType(t.column) : CT_INTEGER; }
// Size of one list item of a term.
std::int32_t ListItemSize(const TableColumn *column);

} // namespace karstx::query
