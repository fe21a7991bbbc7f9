#pragma once
// Readers that cut words, names, quoted values, column references and
// comparison operators out of the engine's wide texts. Each takes a position
// and returns the position after what it read.
#include "karstx/query/CoreServicesNeeded.h"

namespace karstx::query {

const char16_t *ReadWord(const char16_t *text, WString &out, char16_t terminator, std::size_t maximum);
const char16_t *ReadToken(const char16_t *text, WString &out, const char16_t *delimiters, std::size_t maximum);
const char16_t *ExtractToken(const char16_t *text, WString &out, const char16_t *skipSet,
                             const char16_t *stopSet, std::size_t maximum);
const char16_t *ReadDelimitedName(const char16_t *text, WString &out, std::size_t maximum);
// Inner text of a parenthesis at text; out may be null (then only length is set).
const char16_t *ReadParenthesized(const char16_t *text, WString *out, std::size_t &length);
const char16_t *ReadQuotedValue(const char16_t *text, WString &out, std::size_t maximum);
void TrimWhiteSpace(WString &text);
// The word (any case) at text, followed by white space or the end.
bool StartsWithWord(const char16_t *text, const char16_t *word);

const char16_t *ParseColumnReference(const char16_t *text, WString &table, WString &column, WString &alias);
const char16_t *ParseQualifiedColumnName(const char16_t *text, WString &table, WString &column);
const char16_t *ReadComparisonOperator(const char16_t *text, WString &out);

} // namespace karstx::query
