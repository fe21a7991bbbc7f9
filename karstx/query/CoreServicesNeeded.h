#pragma once
// Services of the engine core that the query engine calls, in the forms the
// query engine uses; those the core does not offer yet are kept here.
#include <cstdint>
#include <string>

#include "karstx/query/QueryRecords.h"

namespace karstx::query {

using WString = std::u16string;

// Wide-text basics.
std::size_t WideLength(const char16_t *text);
bool IsWhiteSpace(char16_t c);
char16_t AsciiUpper(char16_t c);
const char16_t *SkipWhiteSpace(const char16_t *text);

// The core's table semaphore and row count, with the query engine's types.
int LockTableSemaphore(TableHandle *table);
int UnlockTableSemaphore(TableHandle *table);

// Number of row ids of a driver table (deleted records included).
int QueryTableRowCount(TableHandle *table, std::int32_t *count);

// The text item behind a variable-data reference (reference 0: empty).
int LoadVardataText(TableHandle *table, std::uint32_t ref, WString &out);

// Column by name, "#n", "[name]" or a small number; null when none.
TableColumn *FindTableColumn(TableHandle *table, const char16_t *name);

// Appends fill up to width characters; a longer text stays as it is.
void PadWideString(WString &text, std::size_t width, char16_t fill);

// 0-based position of pattern in text, or -1; an empty pattern is found only in an empty text.
int FindSubstring(const char16_t *text, const char16_t *pattern, bool caseSensitive);
// As FindSubstring on the first width characters of a field, trailing blanks removed.
int FindInField(const char16_t *field, const char16_t *pattern, int width, bool caseSensitive);

// One value of a condition text: quoted, braced or bare; returns the position after it.
const char16_t *ReadValueToken(const char16_t *text, WString &out);
// A comma list of values (quotes, doubled quotes and commas kept).
const char16_t *ReadValueList(const char16_t *text, WString &out);

// The text rewritten as "%<width>.<decimals>f", the last width characters kept.
WString NormalizeNumericText(const WString &text, int width, int decimals);

// Standard conversions of wide texts.
double WideToDouble(const char16_t *text);
std::int32_t WideToInt32(const char16_t *text);       // base 0, clamped
std::uint32_t WideToUInt32(const char16_t *text);     // base 0
std::int64_t ParseInt64Wide(const char16_t *text);    // decimal, sign

// "{d '...'}", "{t '...'}", "{ts '...'}" to stored digits, validated.
int ParseDateTimeEscape(const char16_t *text, WString &digits);

} // namespace karstx::query
