#pragma once
// Candidate rows of a condition from the column indexes: one scan per
// indexed comparison over the driver's key cursor, combined by intersection
// for "and" and union for "or".
#include <cstdint>

#include "karstx/query/ConditionExpression.h"
#include "karstx/query/RowIdRangeSet.h"

namespace karstx::query {

enum : int {
    CANDIDATES_EXACT = 1,    // every row of the set matches
    CANDIDATES_TO_TEST = 2,  // each row must still be matched
};

// The rows of one comparison's index into scratch (reset first). stop: rows
// after which the scan ends, -1 for none.
int ScanIndexForTerm(IndexRecord *index, ExpTerm &term, RowIdRangeSet *scratch, std::int32_t rowCount,
                     bool caseSensitive, std::int32_t stop);

// Candidate rows of expression over base (limit -1: none) into set, with their mode.
int CollectIndexedRowIdRanges(TableHandle *base, ExpressionHandle *expression, std::int32_t limit,
                              RowIdRangeSet *set, int *mode);

// A comparison that an index can answer: a column with an index of a key type
// the driver orders by value.
bool IsIndexedTerm(const ExpTerm &term);

} // namespace karstx::query
