// Grouping and aggregates: a dynamic intermediate select of the needed
// columns, ordered by the group columns (sorted, or in the order of an
// index that covers them), then one pass that cuts groups where the group
// columns change and stores one results row per group.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace {

namespace ct = karstx::coltype;

// The value doubles as the item's state: AGG_PLAIN is a bare column copied from a row, while the
// others take their value from an accumulator. parseItem sets -1, which is none of these, while it
// looks up a function name.
enum AggregateKind : std::int32_t { AGG_PLAIN = 0, AGG_MAX = 1, AGG_MIN = 2, AGG_AVG = 3, AGG_SUM = 4, AGG_COUNT = 5 };

// Text maxima and minima are compared and kept at this many characters, so two texts that differ
// only after character 255 count as equal and the one met first is kept.
constexpr std::size_t kTextKept = 255;

// One entry of the function list. An item's place in the list is also the index of its results
// column and of its accumulator, so the three sequences must stay parallel.
struct GroupItem {
    std::int32_t kind = AGG_PLAIN;
    // Cleared again for max and min, where repeated values change nothing.
    bool distinct = false;
    bool star = false;             // count(*) or count()
    WString column;
    WString alias;
    // Null for a star item, which reads no column; code that uses it must test star first.
    TableColumn *source = nullptr; // the item's column in the source
    // Stays -1 until groupByLocal has run the intermediate select and found the column there. A
    // star item keeps -1, and its rows are then counted without reading a value.
    std::int32_t position = -1;    // its column in the intermediate results
    TableColumn result{};          // the results column
};

// How a source column's values are accumulated.
enum ValueClass { VALUE_TEXT, VALUE_SIGNED, VALUE_UNSIGNED, VALUE_REAL, VALUE_NONE };

// Decides which fields of the accumulator a column feeds. A type that ends as VALUE_NONE adds to
// the row count and nothing else.
ValueClass classOf(std::uint32_t type)
{
    switch (type) {
    case ct::CT_CHAR: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: return VALUE_TEXT;
    case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_INTEGER: case ct::CT_LONGINT: return VALUE_SIGNED;
    case ct::CT_BYTE: case ct::CT_WORD: case ct::CT_COUNTER: case ct::CT_DWORD: case ct::CT_QWORD: return VALUE_UNSIGNED;
    case ct::CT_FLOAT: case ct::CT_REAL: case ct::CT_NUMERIC: case ct::CT_DECIMAL: return VALUE_REAL;
    default: return VALUE_NONE;
    }
}

// Integer sums are kept exactly, so that a sum is either right or refused.
struct AggregateAccumulator {
    // Without textSeen an empty text could not be told from no text yet: the minimum would stay
    // empty for good, as nothing sorts before it.
    WString textMin, textMax;
    bool textSeen = false;
    double min = 0, max = 0, sum = 0;
    // 128 bits cannot overflow here: the row count is a 32-bit number, and 2^31 values of up to
    // 2^64 add up to at most 2^95. The range check is therefore left to putInteger, when the
    // result is stored.
    __int128 integerSum = 0;
    __int128 integerMin = 0, integerMax = 0;
    // Makes the first value replace the zero start values; otherwise the minimum of 5 and 7 would
    // come out as 0.
    bool numberSeen = false;
    // Counts rows, whatever their column holds; it is both the count result and the divisor of the
    // average.
    std::int32_t count = 0;
};

// Orders by character code after AsciiUpper, and a text that is the beginning of another sorts
// before it. Max and min use this order whatever the case flag of the call says.
int compareTextNoCase(const WString &a, const WString &b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = AsciiUpper(a[i]), y = AsciiUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The text of a stored field: it ends at the first zero character or at the field's end, then
// loses its trailing blanks. Blanks are trimmed before the cut to kTextKept, so a cut text may
// still end in a blank.
WString storedText(const TableColumn *c, const unsigned char *at)
{
    // The smaller of the two limits keeps the loop inside the field's bytes when width and
    // byteWidth disagree.
    std::size_t chars = std::min<std::size_t>(c->width, c->byteWidth / 2);
    WString text;
    for (std::size_t i = 0; i < chars; ++i) {
        char16_t ch;
        std::memcpy(&ch, at + 2 * i, 2);
        if (!ch)
            break;
        text.push_back(ch);
    }
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    if (text.size() > kTextKept)
        text.resize(kTextKept);
    return text;
}

// Copies the bytes instead of casting the pointer, because a field may start at an offset that is
// not aligned for T.
template <class T>
T load(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Float and real are stored in binary; the other types that come here, numeric and decimal, are
// stored as text and must be parsed.
double realValue(const TableColumn *c, const unsigned char *at)
{
    switch (c->type) {
    case ct::CT_FLOAT: return load<double>(at);
    case ct::CT_REAL: return load<float>(at);
    default: {
        WString text = storedText(c, at);
        // storedText trims only the right side, so the leading blanks of a right-aligned number go
        // here, before the text is converted.
        while (!text.empty() && text.front() == u' ')
            text.erase(text.begin());
        return WideToDouble(text.c_str());
    }
    }
}

// Widens each integer type by its own signedness, so that a 64-bit unsigned value above the signed
// maximum stays positive in the comparison and in the sum.
__int128 integerValue(const TableColumn *c, const unsigned char *at)
{
    switch (c->type) {
    case ct::CT_TINYINT: return load<std::int8_t>(at);
    case ct::CT_SMALLINT: return load<std::int16_t>(at);
    case ct::CT_INTEGER: return load<std::int32_t>(at);
    case ct::CT_LONGINT: return load<std::int64_t>(at);
    case ct::CT_BYTE: return load<std::uint8_t>(at);
    case ct::CT_WORD: return load<std::uint16_t>(at);
    case ct::CT_COUNTER: case ct::CT_DWORD: return load<std::uint32_t>(at);
    case ct::CT_QWORD: return load<std::uint64_t>(at);
    default: return 0;
    }
}

// Adds one intermediate row to one item. The column may be null, as for count(*), and then the row
// is just counted. The offset is that of the column in the intermediate's row buffer, not in the
// base table's row.
void accumulate(AggregateAccumulator &a, const TableColumn *c, const unsigned char *row, std::int32_t offset)
{
    ++a.count;
    if (!c)
        return;
    const unsigned char *at = row + offset;
    switch (classOf(c->type)) {
    case VALUE_TEXT: {
        WString text = storedText(c, at);
        // The strict comparison keeps the first of several texts that differ in case alone: "abc"
        // followed by "ABC" leaves "abc" as both maximum and minimum.
        if (!a.textSeen || compareTextNoCase(text, a.textMax) > 0)
            a.textMax = text;
        if (!a.textSeen || compareTextNoCase(text, a.textMin) < 0)
            a.textMin = text;
        a.textSeen = true;
        break;
    }
    case VALUE_SIGNED: case VALUE_UNSIGNED: {
        __int128 v = integerValue(c, at);
        if (!a.numberSeen || v > a.integerMax)
            a.integerMax = v;
        if (!a.numberSeen || v < a.integerMin)
            a.integerMin = v;
        a.integerSum += v;
        double d = static_cast<double>(v);
        a.sum += d;
        a.max = static_cast<double>(a.integerMax);
        a.min = static_cast<double>(a.integerMin);
        a.numberSeen = true;
        break;
    }
    case VALUE_REAL: {
        double v = realValue(c, at);
        if (!a.numberSeen || v > a.max)
            a.max = v;
        if (!a.numberSeen || v < a.min)
            a.min = v;
        a.sum += v;
        a.numberSeen = true;
        break;
    }
    default: break;
    }
}

// The value an aggregate gives as a double.
double realResult(const AggregateAccumulator &a, std::int32_t kind, bool exact)
{
    // The flag exact says that the source is an integer column. Sum and average then start from
    // the 128-bit sum, so rounding happens once at the end and not at each added row.
    switch (kind) {
    case AGG_MAX: return a.max;
    case AGG_MIN: return a.min;
    case AGG_AVG:
        // An accumulator that took no row gives 0 rather than a division by zero.
        if (!a.count)
            return 0;
        return exact ? static_cast<double>(static_cast<long double>(a.integerSum) / a.count) : a.sum / a.count;
    case AGG_SUM: return exact ? static_cast<double>(a.integerSum) : a.sum;
    default: return 0;
    }
}

__int128 integerResult(const AggregateAccumulator &a, std::int32_t kind)
{
    // Average has no case because describeResult gives it a real, float, numeric or decimal
    // column, and those are stored through realResult.
    switch (kind) {
    case AGG_MAX: return a.integerMax;
    case AGG_MIN: return a.integerMin;
    case AGG_SUM: return a.integerSum;
    default: return 0;
    }
}

// Writes the whole field: text longer than the field is cut, and shorter text is padded with the
// fill character. No terminating zero is added when the text fills the field.
void putText(unsigned char *at, const TableColumn *c, const WString &text, char16_t fill)
{
    std::size_t chars = c->byteWidth / 2;
    for (std::size_t i = 0; i < chars; ++i) {
        char16_t ch = i < text.size() ? text[i] : fill;
        std::memcpy(at + 2 * i, &ch, 2);
    }
}

// A decimal's text, left-aligned as a stored decimal is: as many
// significant digits as the width holds, but never an exponent where the
// full number has none.
std::int32_t decimalText(double value, std::size_t width, WString &out)
{
    // The full text is made first to learn whether the number needs an exponent at all. A value of
    // 1234567 does not, so for width 5 the shortened "1e+06" would fit but is refused, and the
    // caller gets the out-of-range code.
    char full[64];
    std::snprintf(full, sizeof full, "%.15g", value);
    bool fullHasExponent = std::strchr(full, 'e') != nullptr;
    // Drops one significant digit at a time until the text fits. For 1234.5678 and width 6,
    // precision 7 gives "1234.568" and 6 gives "1234.57", both too long; precision 5 gives
    // "1234.6", which is stored.
    for (int precision = 15; precision >= 1; --precision) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strlen(text) > width)
            continue;
        // Fewer digits can only keep the exponent from here on, so trying further would not help.
        if (std::strchr(text, 'e') && !fullHasExponent)
            break;
        out.clear();
        for (const char *p = text; *p; ++p)
            out.push_back(static_cast<char16_t>(*p));
        return DBSUCCESS;
    }
    return DBERR_NUMERIC_OUT_OF_RANGE;
}

// An integer into a results column of type T: 1152 when it does not fit.
template <class T>
std::int32_t putInteger(__int128 v, unsigned char *at)
{
    // Both limits are compared as 128-bit numbers. Compared in T the value would already have been
    // cut, and a sum of 3000000000 could pass as a negative 32-bit integer.
    if (v < static_cast<__int128>(std::numeric_limits<T>::min()) || v > static_cast<__int128>(std::numeric_limits<T>::max()))
        return DBERR_NUMERIC_OUT_OF_RANGE;
    T x = static_cast<T>(v);
    std::memcpy(at, &x, sizeof x);
    return DBSUCCESS;
}

// Writes one aggregate into the results row: 0, or 1152 when the value
// does not fit the results column.
std::int32_t storeAggregateValue(const TableColumn *result, const GroupItem &item, const AggregateAccumulator &a,
                                 unsigned char *at)
{
    std::int32_t kind = item.kind;
    // Count comes before the switch on types because it needs no source column; describeResult has
    // made its results column a 4-byte integer.
    if (kind == AGG_COUNT) {
        std::int32_t n = a.count;
        std::memcpy(at, &n, 4);
        return DBSUCCESS;
    }
    // A star item has no source, hence the null test. The class of the source, not that of the
    // results column, decides whether the 128-bit fields of the accumulator hold the value.
    ValueClass source = item.source ? classOf(item.source->type) : VALUE_NONE;
    bool exact = source == VALUE_SIGNED || source == VALUE_UNSIGNED;
    switch (result->type) {
    case ct::CT_CHAR: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
        // Character fields are padded with blanks, date and time fields with zero characters.
        if (kind == AGG_MAX || kind == AGG_MIN)
            putText(at, result, kind == AGG_MAX ? a.textMax : a.textMin, result->type == ct::CT_CHAR ? u' ' : 0);
        return DBSUCCESS;
    case ct::CT_NUMERIC: {
        // The buffer is larger than the column so that the formatted text and its terminating zero
        // have room before putText copies the column's part.
        std::vector<char16_t> text(result->width + 64, 0);
        if (FormatDoubleF(text.data(), realResult(a, kind, exact), static_cast<int>(result->width),
                          static_cast<int>(result->decimals), true))
            return DBERR_NUMERIC_OUT_OF_RANGE;
        putText(at, result, WString(text.data()), u' ');
        return DBSUCCESS;
    }
    case ct::CT_DECIMAL: {
        WString text;
        if (std::int32_t rc = decimalText(realResult(a, kind, exact), result->width, text))
            return rc;
        putText(at, result, text, u' ');
        return DBSUCCESS;
    }
    case ct::CT_FLOAT: {
        double v = realResult(a, kind, exact);
        std::memcpy(at, &v, 8);
        return DBSUCCESS;
    }
    case ct::CT_REAL: {
        auto v = static_cast<float>(realResult(a, kind, exact));
        std::memcpy(at, &v, 4);
        return DBSUCCESS;
    }
    default: break;
    }
    // Integer sources keep their 128-bit value up to the range check in putInteger. A value from
    // any other source loses its fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    __int128 v = exact ? integerResult(a, kind) : static_cast<__int128>(std::trunc(realResult(a, kind, exact)));
    switch (result->type) {
    case ct::CT_TINYINT: return putInteger<std::int8_t>(v, at);
    case ct::CT_BYTE: return putInteger<std::uint8_t>(v, at);
    case ct::CT_SMALLINT: return putInteger<std::int16_t>(v, at);
    case ct::CT_WORD: return putInteger<std::uint16_t>(v, at);
    case ct::CT_INTEGER: return putInteger<std::int32_t>(v, at);
    case ct::CT_DWORD: case ct::CT_COUNTER: return putInteger<std::uint32_t>(v, at);
    case ct::CT_LONGINT: return putInteger<std::int64_t>(v, at);
    case ct::CT_QWORD: return putInteger<std::uint64_t>(v, at);
    default: return DBSUCCESS;
    }
}

// Whether the type allows the function, by the engine's table of aggregate
// functions per column type (the one column infos report).
bool allowsFunction(std::uint32_t type, std::int32_t kind)
{
    // Bits 1, 2, 4 and 8 stand for max, min, avg and sum. Plain columns and count need no bit, but
    // a type for which the lookup itself fails is refused for them too.
    std::int32_t bits = 0;
    if (AggregateFunctionsForType(static_cast<std::int32_t>(type), &bits))
        return false;
    switch (kind) {
    case AGG_MAX: return bits & 1;
    case AGG_MIN: return bits & 2;
    case AGG_AVG: return bits & 4;
    case AGG_SUM: return bits & 8;
    default: return true;
    }
}

// The results column of an item: name, type and widths.
void describeResult(GroupItem &item)
{
    // Must run after the item's source column is set, since type and widths come from it. Without
    // a source the type starts as integer.
    const TableColumn *s = item.source;
    std::uint32_t type = s ? s->type : ct::CT_INTEGER;
    switch (item.kind) {
    case AGG_COUNT: type = ct::CT_INTEGER; break;
    // Narrow integers are summed into 32 bits, since two tinyints of 100 already give 200, more
    // than a tinyint holds. The 64-bit types keep their type, and a sum beyond the results type is
    // refused when it is stored.
    case AGG_SUM:
        if (type == ct::CT_TINYINT || type == ct::CT_SMALLINT || type == ct::CT_INTEGER)
            type = ct::CT_INTEGER;
        else if (type == ct::CT_BYTE || type == ct::CT_WORD || type == ct::CT_DWORD || type == ct::CT_COUNTER)
            type = ct::CT_DWORD;
        break; // a float sum stays a float, as every other type stays its own
    // An average of integers becomes a real, so that 1 and 2 give 1.5.
    case AGG_AVG:
        if (type != ct::CT_FLOAT && type != ct::CT_NUMERIC && type != ct::CT_DECIMAL)
            type = ct::CT_REAL;
        break;
    default: break;
    }
    // Counters and update counts are numbered by their table: a results
    // value is kept as the number it is.
    if (type == ct::CT_COUNTER)
        type = ct::CT_DWORD;
    else if (type == ct::CT_UPDATECOUNT)
        type = ct::CT_WORD;
    // The source's width and decimals mean something only for the source's own type; once the type
    // has changed, zeros are passed to SetColumnWidths instead.
    bool sameType = s && type == s->type;
    SetColumnWidths(&item.result, type, sameType ? static_cast<std::int32_t>(s->width) : 0,
                    sameType ? static_cast<std::int32_t>(s->decimals) : 0);
    // The name comes from the alias, then "Count(*)" for a star item, then the column name as the
    // caller typed it.
    const WString &name = !item.alias.empty() ? item.alias : (item.star ? WString(u"Count(*)") : item.column);
    CopyWideBounded(item.result.name, name.c_str(), 32);
}

// The items of a function list, split at the commas outside names and
// parentheses.
std::vector<WString> splitItems(const char16_t *text)
{
    // Starts with one empty item, so empty text gives one empty item rather than none, and a
    // trailing comma leaves an empty last item; parseItem refuses both. As an example,
    // "max([a,b]),c" splits into "max([a,b])" and "c".
    std::vector<WString> items(1);
    char16_t close = 0;
    int depth = 0;
    for (const char16_t *p = text; *p; ++p) {
        char16_t c = *p;
        // Inside a delimited name only its closing character counts; commas and parentheses there
        // are part of the name.
        if (close) {
            if (c == close)
                close = 0;
        } else if (c == u'[') {
            close = u']';
        } else if (c == u'"') {
            close = u'"';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            items.emplace_back();
            continue;
        }
        items.back().push_back(c);
    }
    return items;
}

// A name after "as ", bare or delimited.
const char16_t *readAlias(const char16_t *p, WString &alias)
{
    // A bare alias ends at white space or a comma. The returned position is just behind the alias,
    // so the caller can check that nothing follows.
    if (*p == u'[' || *p == u'"')
        return ReadDelimitedName(p, alias, 31);
    alias.clear();
    while (*p && !IsWhiteSpace(*p) && *p != u',')
        alias.push_back(*p++);
    return p;
}

// Reads one item in one of two forms: function(column) with an optional "as" name, or a plain
// column. A table name before the column is parsed but not kept. The column is not looked up here;
// parseItems does that.
std::int32_t parseItem(const WString &text, GroupItem &item)
{
    WString t = text;
    TrimWhiteSpace(t);
    if (t.empty())
        return DBERR_SQL_INVALID_AGGREGATE_FN;
    // A parenthesis counts as a function call only within the first seven characters, enough for
    // "count" and one blank. In "[Price (net)]" it stands at index 7, so the item goes to the
    // plain column branch.
    std::size_t paren = t.find(u'(');
    if (paren != WString::npos && paren < 7) {
        WString name = t.substr(0, paren);
        TrimWhiteSpace(name);
        static const struct {
            const char16_t *name;
            std::int32_t kind;
        } kFunctions[] = {{u"max", AGG_MAX}, {u"min", AGG_MIN}, {u"avg", AGG_AVG}, {u"sum", AGG_SUM}, {u"count", AGG_COUNT}};
        item.kind = -1;
        for (const auto &f : kFunctions)
            if (CompareNoCase(name.c_str(), f.name) == 0)
                item.kind = f.kind;
        if (item.kind < 0)
            return DBERR_SQL_INVALID_AGGREGATE_FN;
        const char16_t *open = t.c_str() + paren;
        // ReadParenthesized is called for the length of the inner text. The character behind that
        // text must be the closing parenthesis, so an unclosed item is refused before its inner
        // text is used.
        std::size_t length = 0;
        ReadParenthesized(open, nullptr, length);
        if (open[1 + length] != u')')
            return DBERR_SQL_INVALID_AGGREGATE_FN;
        WString inner(open + 1, length);
        TrimWhiteSpace(inner);
        // The 8 characters erased are the word "distinct". What remains may be empty, which then
        // counts as a star; parseItems refuses that combination for count.
        if (StartsWithWord(inner.c_str(), u"distinct")) {
            item.distinct = true;
            inner.erase(0, 8);
            TrimWhiteSpace(inner);
        }
        if (inner.empty() || inner == u"*") {
            item.star = true;
        } else {
            WString table, alias;
            // The column reference must use up the whole inner text, and an alias is refused here
            // because it belongs behind the closing parenthesis.
            const char16_t *rest = ParseColumnReference(inner.c_str(), table, item.column, alias);
            if (*SkipWhiteSpace(rest) || !alias.empty() || item.column.empty())
                return DBERR_SQL_INVALID_AGGREGATE_FN;
        }
        // Skips the opening parenthesis, the inner text and the closing one. The word "as" must be
        // followed by white space, and after the alias nothing may remain.
        const char16_t *p = SkipWhiteSpace(open + 2 + length);
        if ((p[0] == u'a' || p[0] == u'A') && (p[1] == u's' || p[1] == u'S') && IsWhiteSpace(p[2]))
            p = SkipWhiteSpace(readAlias(SkipWhiteSpace(p + 3), item.alias));
        if (*p)
            return DBERR_SQL_INVALID_AGGREGATE_FN;
        if (item.star && item.kind != AGG_COUNT)
            return DBERR_SQL_INVALID_AGGREGATE_FN;
        // With the flag cleared, "max(distinct a), min(b)" passes the rule in parseItems that a
        // distinct aggregate must stand alone.
        if (item.kind == AGG_MAX || item.kind == AGG_MIN)
            item.distinct = false;
        return DBSUCCESS;
    }
    WString table;
    const char16_t *rest = ParseColumnReference(t.c_str(), table, item.column, item.alias);
    if (*SkipWhiteSpace(rest) || item.column.empty())
        return DBERR_SQL_INVALID_AGGREGATE_FN;
    item.kind = AGG_PLAIN;
    return DBSUCCESS;
}

std::int32_t parseItems(TableHandle *source, const char16_t *functions, std::vector<GroupItem> &items)
{
    std::vector<WString> texts = splitItems(functions);
    // A distinct aggregate must be the sole item, because distinctness is made by the intermediate
    // select: its dropped rows would be missing from any other item's sum or count.
    bool distinctSeen = false;
    for (const WString &text : texts) {
        GroupItem item;
        if (std::int32_t rc = parseItem(text, item))
            return rc;
        if (item.kind != AGG_PLAIN) {
            distinctSeen = distinctSeen || item.distinct;
            if (distinctSeen && texts.size() > 1)
                return DBERR_SQL_COUNT_AS;
            // Refuses count when both flags are equal. That leaves count(*) or count() and
            // count(distinct column); count(column) and count(distinct *) are unsupported.
            if (item.kind == AGG_COUNT && item.distinct == item.star)
                return DBERR_SQL_UNSUPPORTED_SYNTAX;
        }
        if (!item.star) {
            item.source = FindTableColumn(source, item.column.c_str());
            if (!item.source)
                return DBERR_INVALID_COLUMN;
            if (!allowsFunction(item.source->type, item.kind))
                return DBERR_INVALID_COL_FUNCTION;
        }
        // The order of steps matters: source lookup, permission check, then the results column.
        // The item is moved from in the next statement and must not be used after it.
        describeResult(item);
        items.push_back(std::move(item));
    }
    return DBSUCCESS;
}

// The group column list: every group column names a plain item and every
// plain item is a group column.
std::int32_t parseGroupColumns(const char16_t *groups, const std::vector<GroupItem> &items,
                               std::vector<WString> &names)
{
    // A null list is the same as an empty one: no grouping, and a single results row for the whole
    // source.
    const char16_t *p = SkipWhiteSpace(groups ? groups : u"");
    while (*p) {
        WString table, column, alias;
        const char16_t *next = ParseColumnReference(p, table, column, alias);
        next = SkipWhiteSpace(next);
        // After each column there must be a comma or the end of the text. A group column may not
        // carry an alias.
        if (column.empty() || !alias.empty() || (*next && *next != u','))
            return DBERR_SQL_INVALID_GROUP_COLUMN;
        names.push_back(column);
        p = SkipWhiteSpace(*next == u',' ? next + 1 : next);
    }
    for (const WString &name : names) {
        bool named = false;
        // Names are compared character by character, case included, as the caller typed them in
        // the two lists; groupByLocal compares them the same way when it picks the sort columns.
        for (const GroupItem &item : items)
            named = named || (item.kind == AGG_PLAIN && item.column == name);
        if (!named)
            return DBERR_SQL_INVALID_GROUP_COLUMN;
    }
    for (const GroupItem &item : items) {
        // Without group columns, plain items are allowed beside aggregates; they take their value
        // from the first row read.
        if (item.kind != AGG_PLAIN || names.empty())
            continue;
        if (std::find(names.begin(), names.end(), item.column) == names.end())
            return DBERR_SQL_INVALID_GROUP_COLUMN;
    }
    return DBSUCCESS;
}

// Group column types whose index order puts equal values side by side the
// way the group cut compares them.
bool indexGroupsColumn(const TableColumn *c, bool caseSensitive)
{
    // A type that returns false here does not prevent grouping: the rows are then sorted instead
    // of read through the index.
    switch (c->type) {
    // If case is ignored, an exact order such as A, B, a separates two equal values, and the cut
    // would make three groups instead of two.
    case ct::CT_CHAR: return caseSensitive; // text keys are ordered exactly
    case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: case ct::CT_TINYINT:
    case ct::CT_SMALLINT: case ct::CT_INTEGER: case ct::CT_FLOAT: case ct::CT_REAL: case ct::CT_BINARY:
    case ct::CT_BOOLEAN: case ct::CT_COUNTER: case ct::CT_BYTE: case ct::CT_WORD: case ct::CT_DWORD:
    case ct::CT_LONGINT: case ct::CT_QWORD:
        return true;
    default: return false;
    }
}

// The index whose key columns are the group columns in order, when the
// source is a view of every row of a driver table of more than 1000 rows.
IndexRecord *groupIndexOf(TableHandle *source, const std::vector<WString> &groups, bool caseSensitive,
                          TableHandle **driver)
{
    *driver = nullptr;
    // Returns null whenever a condition fails, which means sorting, not an error.
    if (groups.empty() || source->kind != TABLE_KIND_VIEW)
        return nullptr;
    TableHandle *table = FindPhysicalTable(source);
    if (!table || table == source || table->kind != TABLE_KIND_DRIVER)
        return nullptr;
    std::uint32_t rows = 0;
    // The view must hold as many rows as the table, since the index walk returns rows of the whole
    // table and would bring back those a condition had left out.
    if (QueryTableRowCount(table, &rows) || rows <= 1000 ||
        static_cast<std::uint32_t>(RowIdSetCount(source->rowIdSet)) != rows)
        return nullptr;
    TableColumn *first = FindTableColumn(table, groups[0].c_str());
    IndexRecord *index = first ? first->index : nullptr;
    // The number of key columns must match exactly: an index on a and b is not taken for grouping
    // by a alone, nor one on a for grouping by a and b.
    if (!index || index->keyPartCount != groups.size() || !index->keyParts)
        return nullptr;
    // Position k in the key must be group column k, so grouping by "b,a" does not take an index on
    // "a,b".
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const IndexKeyPart &part = index->keyParts[k];
        TableColumn *c = FindTableColumn(table, groups[k].c_str());
        if (!c || CompareNoCase(part.columnName, c->name) != 0 || !indexGroupsColumn(c, caseSensitive))
            return nullptr;
    }
    *driver = table;
    return index;
}

// Replaces the intermediate results' rows with the index's row ids in key order.
std::int32_t takeIndexOrder(SelectHandle *intermediate, IndexRecord *index, std::uint32_t rows)
{
    DriverKeyProcs drv = DriverProcsOf(index->database);
    if (!drv.HasKeyCursor())
        return DBERR_ENGINE_INTERNAL;
    // An index without its driver object is opened first, with the access and share letters of its
    // table when it has one.
    if (!index->driverIndex && drv.OpenIndex) {
        TableHandle *table = index->table;
        if (std::int32_t rc = drv.OpenIndex(index, table ? table->accessLetter : u'R', table ? table->shareLetter : u'R'))
            return rc;
    }
    void *key = nullptr;
    if (std::int32_t rc = drv.AllocKey(index, &key))
        return rc;
    std::vector<std::int32_t> ids;
    std::int32_t rc = drv.TopIndex(index);
    try {
        // The row count bounds the walk, so it ends even if the cursor never reports the end of
        // the index.
        while (rc == DBSUCCESS && ids.size() < rows) {
            std::uint32_t row = 0;
            rc = drv.NextKey(index, key, &row);
            if (rc == DBSUCCESS)
                ids.push_back(static_cast<std::int32_t>(row));
        }
    } catch (...) {
        // The exception is turned into a code here so that the key is still freed below.
        rc = DBERR_MEMORY_ALLOC;
    }
    drv.FreeKey(key);
    // These codes are the normal end of the walk, not failures; the ids collected so far are used.
    if (rc == DBERR_END_OF_INDEX || rc == DBERR_KEY_NOT_FOUND || rc == DBERR_MAYBE_FOUND_IT)
        rc = DBSUCCESS;
    if (rc)
        return rc;
    // The set holds the rows twice: as a list of ids in key order, which gives the reading order,
    // and as ranges of ascending ids. A failure while it is filled frees the new set and leaves
    // the intermediate results with their old one.
    RowIdRangeSet *set = NewRowIdRangeSet();
    if (!set)
        return DBERR_MEMORY_ALLOC;
    set->rowIds = NewDynArray(sizeof(std::int32_t), static_cast<std::int32_t>(ids.size()) + 1, 512);
    if (!set->rowIds) {
        FreeRowIdRangeSet(set);
        return DBERR_MEMORY_ALLOC;
    }
    for (std::int32_t id : ids)
        if (AppendDynArrayItem(set->rowIds, &id)) {
            FreeRowIdRangeSet(set);
            return DBERR_MEMORY_ALLOC;
        }
    // Sorting is allowed only now, as the key order has already been copied into the set. Ids 5,
    // 2, 3, 9 become 2, 3, 5, 9 and then the ranges 2-3, 5-5 and 9-9.
    std::sort(ids.begin(), ids.end());
    for (std::size_t i = 0; i < ids.size();) {
        std::size_t j = i;
        // The comparison with <= also takes in a repeated id, which would otherwise start an
        // overlapping range.
        while (j + 1 < ids.size() && ids[j + 1] <= ids[j] + 1)
            ++j;
        if (AppendRowIdRange(set, ids[i], ids[j])) {
            FreeRowIdRangeSet(set);
            return DBERR_MEMORY_ALLOC;
        }
        i = j + 1;
    }
    TableHandle *results = intermediate->resultsTable;
    // The old set is released only after the new one is complete, and the walk is reset because
    // its position belonged to the old set.
    FreeRowIdRangeSet(results->rowIdSet);
    results->rowIdSet = set;
    ResetRowIdWalk(set);
    return DBSUCCESS;
}

// What one pass over the intermediate rows needs. The items are held by reference, so the caller's
// vector must outlive the pass and must not change its order.
struct GroupPass {
    SelectHandle *grouped;
    SelectHandle *intermediate;
    std::vector<GroupItem> &items;
    // The offsets in these keys are those of the intermediate's row buffer, because the cut
    // compares rows read into that layout; the sort uses a separate set of keys.
    std::vector<SortKey> keys;
    TableHandle *longText;
    bool caseSensitive;
};

// Fills and stores the results row of one group whose last row is given.
std::int32_t emitGroup(GroupPass &pass, std::vector<AggregateAccumulator> &acc, const unsigned char *lastRow)
{
    auto *ds = static_cast<DataSetHandle *>(pass.grouped->storeDataSet);
    // Clears the values of the previous group, so a field that nothing writes to is zero and not
    // left over.
    std::memset(ds->rowBuffer, 0, ds->rowBufferWidth);
    auto *inter = static_cast<DataSetHandle *>(pass.intermediate->resultsTable->resultsDataSet);
    for (std::size_t i = 0; i < pass.items.size(); ++i) {
        const GroupItem &item = pass.items[i];
        const DSColumn &to = ds->columns[i];
        unsigned char *at = ds->rowBuffer + to.offset;
        if (item.kind == AGG_PLAIN) {
            // The column has different offsets in the two row layouts, and the smaller byte width
            // keeps the copy inside both fields.
            if (lastRow && item.position >= 0)
                std::memcpy(at, lastRow + inter->columns[item.position].offset,
                            std::min(to.column->byteWidth, inter->columns[item.position].column->byteWidth));
            continue;
        }
        if (std::int32_t rc = storeAggregateValue(to.column, item, acc[i], at))
            return rc;
    }
    std::int32_t rc = StoreDataSetRow(pass.grouped, 0, nullptr);
    // The accumulators must start afresh here, or the next group would continue this group's
    // counts and sums.
    for (AggregateAccumulator &a : acc)
        a = AggregateAccumulator{};
    return rc;
}

std::int32_t fillGroupRows(GroupPass &pass, bool grouped)
{
    DatabaseHandle *db = pass.grouped->database;
    TableHandle *results = pass.intermediate->resultsTable;
    auto *inter = static_cast<DataSetHandle *>(results->resultsDataSet);
    std::vector<AggregateAccumulator> acc(pass.items.size());
    // One size for all three row buffers, large enough for the wider of the two row layouts, so
    // that they can be swapped and copied freely.
    std::size_t width = std::max<std::size_t>(inter->rowBufferWidth, results->rowBufferWidth) + 8;
    std::vector<unsigned char> current(width, 0), previous(width, 0), first(width, 0);
    std::int32_t n = ResultRowCount(pass.intermediate);
    bool appProc = IsApplicationEventProc(db);
    if (appProc)
        NotifyProgress(db, HEARTBEAT_FIRST, 0, n);
    std::int32_t rc = DBSUCCESS;
    bool haveRow = false;
    for (std::int32_t r = 1; r <= n && rc == DBSUCCESS; ++r) {
        std::int32_t read = ReadTableRow(results, r, current.data());
        // A deleted row is passed over without being counted and without ending the group.
        if (read == DBERR_RECORD_DELETED)
            continue;
        if (read) {
            rc = read;
            break;
        }
        // A nonzero answer from the application stops the pass; the caller then frees the rows
        // stored so far.
        if (appProc && r > 1 && NotifyProgress(db, HEARTBEAT_REGULAR, r - 1, n)) {
            rc = DBERR_STOPPED_BY_USER;
            break;
        }
        // The group is closed before the new row is added. With keys A, A, B the third row stores
        // A with count 2, and only then is B accumulated; the call after the loop stores B with
        // count 1.
        if (grouped && haveRow &&
            CompareRowsByKeys(pass.longText, pass.keys.data(), static_cast<std::int32_t>(pass.keys.size()),
                              previous.data(), current.data(), pass.caseSensitive, false) != 0) {
            if ((rc = emitGroup(pass, acc, previous.data())))
                break;
        }
        for (std::size_t i = 0; i < pass.items.size(); ++i) {
            const GroupItem &item = pass.items[i];
            const TableColumn *c = item.star || item.position < 0 ? nullptr : inter->columns[item.position].column;
            accumulate(acc[i], c, current.data(), c ? inter->columns[item.position].offset : 0);
        }
        // Must come before the swap, which leaves an older row in current.
        if (!haveRow)
            first = current;
        previous.swap(current);
        haveRow = true;
    }
    // A source without rows has no first row to read: nothing is stored.
    if (rc == DBSUCCESS && !haveRow)
        rc = DBERR_RECORD_RANGE;
    // The last group has no following row to trigger its cut, so it is stored here. Without group
    // columns this is the one results row, and its plain items come from the first row.
    if (rc == DBSUCCESS)
        rc = emitGroup(pass, acc, grouped ? previous.data() : first.data());
    // Sent after a failure or a stop as well, so the application gets a closing call for each
    // first one.
    if (appProc)
        NotifyProgress(db, HEARTBEAT_LAST, n, n);
    return rc;
}

// Runs on the local engine and expects the caller to hold the lock on the source. Steps: parse,
// select the needed columns, order them, create the results select, fill it. The output stays null
// unless all of them succeed.
std::int32_t groupByLocal(TableHandle *source, const char16_t *functions, const char16_t *groups, std::int32_t flags,
                          SelectHandle **out)
{
    *out = nullptr;
    if (!*SkipWhiteSpace(functions))
        return DBERR_NO_DATA;
    DatabaseHandle *db = source->database;
    std::vector<GroupItem> items;
    std::vector<WString> groupNames;
    try {
        if (std::int32_t rc = parseItems(source, functions, items))
            return rc;
        if (std::int32_t rc = parseGroupColumns(groups, items, groupNames))
            return rc;
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    // Since a distinct aggregate must stand alone, this is true for exactly one shape of list: a
    // single distinct item.
    bool allDistinct = true;
    for (const GroupItem &item : items)
        allDistinct = allDistinct && item.kind != AGG_PLAIN && item.distinct;
    bool loneCount = items.size() == 1 && items[0].kind == AGG_COUNT;
    bool caseSensitive = !(flags & SELF_NOCASE_FLAG);
    for (const GroupItem &item : items)
        if ((flags & SELF_MAKETABLE) && item.kind == AGG_PLAIN && ct::isLong(item.source->type))
            return DBERR_INVALID_COL_FUNCTION; // a long value would point into the source's variable data

    // The intermediate select: the items' columns, every row.
    std::u16string columns;
    for (const GroupItem &item : items) {
        // A star item needs no column, and a list of nothing but star items falls back to "*"
        // below, since the select still has to deliver the rows to count.
        if (item.star)
            continue;
        if (!columns.empty())
            columns += u',';
        columns += item.source->name;
    }
    if (columns.empty())
        columns = u"*";
    TableHandle *driver = nullptr;
    IndexRecord *index = loneCount ? nullptr : groupIndexOf(source, groupNames, caseSensitive, &driver);
    // Distinct rows are found by their bytes, so case counts there; the
    // order and the cut then follow the flags.
    std::int32_t interFlags = SELF_DYNAMIC | (allDistinct ? SELF_DISTINCT : 0);
    SelectHandle *intermediate = nullptr;
    // With an index the select runs over the driver table itself, because the index gives that
    // table's row ids; groupIndexOf has checked that the view covers the same number of rows.
    std::int32_t rc = RunSelect(db, index ? driver : source, columns.c_str(), nullptr, nullptr, interFlags, -1,
                                &intermediate, 0);
    if (rc)
        return rc;
    intermediate->options |= flags & SELF_NOCASE_FLAG;
    auto *inter = static_cast<DataSetHandle *>(intermediate->resultsTable->resultsDataSet);
    // Finds each item's column in the intermediate results by table and name. Two items on one
    // column, as in "max(a),min(a)", may share the same position.
    for (GroupItem &item : items)
        if (!item.star)
            for (std::int32_t k = 0; k < inter->columnCount && item.position < 0; ++k)
                if (inter->columns[k].column->table == (index ? driver : source) &&
                    CompareNoCase(inter->columns[k].column->name, item.source->name) == 0)
                    item.position = k;
    GroupPass pass{nullptr, intermediate, items, {}, FindPhysicalTable(source), caseSensitive};
    std::vector<std::int32_t> sortOn;
    for (const WString &name : groupNames)
        for (const GroupItem &item : items)
            if (item.kind == AGG_PLAIN && item.column == name) {
                // Positions are collected in the order of the group list, not of the items:
                // grouping "b,a" over the items "a,b" sorts by b first.
                sortOn.push_back(item.position);
                break;
            }
    // A distinct item has no group columns, so this key serves the sort alone; the pass makes no
    // cuts.
    if (allDistinct && !items.empty() && items[0].position >= 0)
        sortOn.assign(1, items[0].position);
    for (std::int32_t position : sortOn) {
        if (position < 0) {
            rc = DBERR_INVALID_COLUMN;
            break;
        }
        const DSColumn &dc = inter->columns[position];
        pass.keys.push_back(SortKey{*dc.column, dc.offset, true});
    }
    if (rc == DBSUCCESS) {
        // The index replaces the sort: its key order already puts the rows of a group side by
        // side.
        if (index) {
            std::uint32_t rows = 0;
            rc = QueryTableRowCount(driver, &rows);
            if (rc == DBSUCCESS)
                rc = takeIndexOrder(intermediate, index, rows);
        } else if (!sortOn.empty()) {
            // The sort reads the base rows: its keys lie at the base offsets.
            std::vector<SortKey> baseKeys;
            for (std::int32_t position : sortOn) {
                const DSColumn &dc = inter->columns[position];
                baseKeys.push_back(SortKey{*dc.column, static_cast<std::int32_t>(dc.column->rowOffset), true});
            }
            rc = SortSelectResults(intermediate, baseKeys.data(), static_cast<std::int32_t>(baseKeys.size()));
        }
    }
    if (rc == DBSUCCESS) {
        // One results column per item in item order, which is what lets emitGroup use the same
        // index for both.
        std::vector<TableColumn> resultColumns;
        for (const GroupItem &item : items)
            resultColumns.push_back(item.result);
        rc = AllocColumnsSelect(db, source, resultColumns, flags & (static_cast<std::int32_t>(SELF_MAKETABLE) | SELF_NOCASE_FLAG), &pass.grouped);
    }
    if (rc == DBSUCCESS) {
        // A half-filled results select is never handed out: after a failure or a stop by the user
        // it is freed and the code returned.
        rc = fillGroupRows(pass, !groupNames.empty());
        if (rc) {
            FreeSelectHandle(pass.grouped);
            pass.grouped = nullptr;
        }
    }
    // Freed on success and on failure alike; the results rows have been stored in their own select
    // by now.
    FreeSelectHandle(intermediate);
    if (rc == DBSUCCESS)
        *out = pass.grouped;
    return rc;
}

} // namespace

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

// Checks the handle, sends server tables to the server and groups the others under a read lock.
// The handle may name a table or a select; for a select its results table is the source.
std::int32_t GroupBy(std::int32_t hTable, const char16_t *functions, const char16_t *byGroupColumns,
                     std::int32_t flags, std::int32_t *hselect)
{
    if (hTable == 0)
        return DBERR_NULL_HSELECT;
    if (!functions || !hselect)
        return DBERR_NULL_PTR_PARAM;
    *hselect = 0;
    std::uint32_t word = 0;
    if (!handleFirstWord(hTable, word))
        return DBERR_INVALID_HTABLE;
    TableHandle *source = nullptr;
    SelectHandle *from = nullptr;
    if (word == kTableSignature) {
        source = static_cast<TableHandle *>(handleRecord(hTable));
    } else if (word == kSignatureSelect) {
        from = static_cast<SelectHandle *>(handleRecord(hTable));
        // A select can have one dependent at a time, so a second grouping over the same select is
        // refused while the first is still linked.
        if (from->dependent)
            return DBERR_RESULTS_IN_USE;
        source = from->resultsTable;
    }
    // Also catches a handle of another kind, for which source is still null.
    if (!source || source->signature != kTableSignature || !source->database)
        return DBERR_INVALID_HTABLE;
    DatabaseHandle *db = source->database;
    (void)db;
    // A server groups its own tables, and a view over one with the view's rows.
    bool serverView = remote::IsServerView(source);
    if (remote::IsServerTable(source) || serverView) {
        SelectHandle *grouped = nullptr;
        std::int32_t rc = remote::GroupByRemote(source, serverView ? from : nullptr, functions, byGroupColumns, flags,
                                                &grouped);
        if (rc == DBSUCCESS) {
            // A server view is not linked to its grouped select, unlike other selects used as a
            // source.
            if (from && !serverView) {
                grouped->parent = from;
                from->dependent = grouped;
            }
            *hselect = handleOf(grouped);
        }
        return rc;
    }
    // The lock covers the whole local grouping, since the rows are read throughout. There is no
    // return between here and the release, and a new exit path must release the lock too.
    if (std::int32_t rc = AcquireTableLock(source, u'R', u'R'))
        return rc;
    SelectHandle *grouped = nullptr;
    std::int32_t rc = groupByLocal(source, functions, byGroupColumns, flags, &grouped);
    if (rc == DBSUCCESS) {
        // Linked in both directions: the grouped select knows its parent, and the parent is marked
        // as in use, which the dependent check above relies on.
        if (from) {
            grouped->parent = from;
            from->dependent = grouped;
        }
        *hselect = handleOf(grouped);
    }
    ReleaseTableLock(source);
    return rc;
}

} // namespace karstx::ops
