#pragma once
// Services of the engine core that the query engine calls, in the forms the
// query engine uses: small adapters over the core's own helpers.
#include <cstdint>
#include <string>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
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

// The core's helpers in the forms the query engine uses (wide strings).
// The text item behind a variable-data reference (reference 0: empty).
int LoadVardataString(TableHandle *table, std::uint32_t ref, WString &out);
// The text padded with fill up to width characters; a longer text as it is.
WString PaddedText(WString text, std::size_t width, char16_t fill);
// One value of a condition text: quoted, braced or bare; returns the position after it.
const char16_t *ReadValueText(const char16_t *text, WString &out);
// A comma list of values (quotes, doubled quotes and commas kept).
const char16_t *ReadValueListText(const char16_t *text, WString &out);
// The text rewritten as "%<width>.<decimals>f", the last width characters kept.
WString NumericText(const WString &text, int width, int decimals);
// "{d '...'}", "{t '...'}", "{ts '...'}" to stored digits, validated.
int ParseDateTimeEscapeText(const char16_t *text, WString &digits);

// Standard conversions of wide texts.
double WideToDouble(const char16_t *text);
std::int32_t WideToInt32(const char16_t *text);       // base 0, clamped
std::uint32_t WideToUInt32(const char16_t *text);     // base 0

} // namespace karstx::query
