#pragma once
// Comparisons of two values of one column type in their stored form.
#include <cstdint>

#include "karstx/query/CoreServicesNeeded.h"

namespace karstx::query {

// Absolute margins under which two reals count as equal.
constexpr double kDoubleMargin = 2.220446049250313e-16;
constexpr double kFloatMargin = 1.1920928955078125e-07;

// Equal when a == b or b - margin < a < b + margin.
bool RealsEqual(double a, double b, double margin);
// -1, 0 or +1; never "less" for a pair that counts as equal.
int CompareReals(double a, double b, double margin);

// Texts over count characters (the terminator ends them early), case-sensitive or A-Z folded.
int CompareTextValues(const char16_t *a, const char16_t *b, int count, bool caseSensitive);
int CompareTextNoCase(const char16_t *a, const char16_t *b);
int CompareDecimalTexts(const char16_t *a, const char16_t *b);

int CompareInt8(const void *a, const void *b);
int CompareInt16(const void *a, const void *b);
int CompareInt32(const void *a, const void *b);
int CompareUInt8(const void *a, const void *b);
int CompareUInt16(const void *a, const void *b);
int CompareUInt32(const void *a, const void *b);
int CompareInt64(const void *a, const void *b);
int CompareUInt64(const void *a, const void *b);
int CompareDouble(const void *a, const void *b);
int CompareFloat(const void *a, const void *b);

using ValueComparator = int (*)(const void *a, const void *b);
// The family member of a numeric type (the row id is CT_INTEGER); null for text types.
ValueComparator NumericComparatorFor(std::int32_t type);

// Typed comparison of two stored values of storage size s (index scans).
int CompareColumnValues(std::int32_t type, const void *a, const void *b, int storageSize, bool caseSensitive);
// Byte comparison, bytes unsigned as everywhere else (sorting).
int CompareBytes(const void *a, const void *b, int count);
int CompareDecimalValues(const char16_t *a, const char16_t *b, int width);
int CompareNumericTexts(const char16_t *a, const char16_t *b, int width);

// The first width characters as a terminated text.
WString CutText(const char16_t *text, int width);

} // namespace karstx::query
