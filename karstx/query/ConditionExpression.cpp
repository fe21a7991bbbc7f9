/*
 * Builds and checks filter expressions for a table: a handle holding an array of terms
 * (comparisons, logical operators, parentheses), made either from a condition text or by appending
 * terms singly. A condition text is split into names, operators and values. Each value is then
 * converted to the column's own storage form and appended as a block that the expression owns.
 * Appending clears the handle's validated flag, and validation walks the terms to set it again.
 * Text parsing runs under the table's semaphore, while a per-thread spare lets a freed
 * expression's blocks serve the next one.
 */
#include "karstx/query/ConditionExpression.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/TextReaders.h"
#include "karstx/query/ValueComparators.h"

namespace karstx::query {

namespace {

// What the thread's last expression released, kept for its next one: a
// condition per lookup would otherwise take and give back the same three
// small blocks (the record, a one-term array and a number's value).
struct SpareExpressionParts {
    // Already zeroed when stored here, so NewExpressionHandle can hand it out without clearing it.
    ExpressionHandle *handle = nullptr;
    ExpTerm *term = nullptr; // room for one term
    SpareBlock value;
    // Set once the thread's spare is being torn down. FreeExpressionImpl tests it and then frees
    // its blocks instead of keeping them, since nothing would release them afterwards.
    bool closed = false;
    ~SpareExpressionParts()
    {
        closed = true;
        std::free(handle);
        std::free(term);
    }
};
// One spare per thread, so taking and giving back parts needs no lock.
thread_local SpareExpressionParts spareExpression;

// A zeroed block of bytes for a term's value.
void *NewValueBlock(std::size_t bytes) { return spareExpression.value.take(bytes); }

// Keeps a term's value block when the spare is free, else frees it.
void ReleaseValueBlock(void *value) { spareExpression.value.giveBack(value); }

// The loop stops at the first terminator, so the final comparison is true only when both texts end
// together: "in" against "int" compares the terminator with 't' and fails.
bool EqualNoCase(const char16_t *a, const char16_t *b)
{
    for (; *a && *b; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return false;
    return *a == *b;
}

bool IsTextItemType(std::int32_t t)
{
    return t == CT_CHAR || t == CT_NUMERIC || t == CT_DATE || t == CT_TIME || t == CT_TIMESTAMP
        || t == CT_VARCHAR || t == CT_DECIMAL;
}

// Bytes of a number of the type; 0 for non-numeric types.
std::int32_t NumberSize(std::int32_t t)
{
    switch (t) {
    case CT_TINYINT:
    case CT_BYTE: return 1;
    case CT_SMALLINT:
    case CT_WORD:
    case CT_UPDATECOUNT: return 2;
    case CT_INTEGER:
    case CT_COUNTER:
    case CT_DWORD:
    case CT_REAL: return 4;
    case CT_FLOAT:
    case CT_LONGINT:
    case CT_QWORD: return 8;
    default: return 0;
    }
}

// One text as a number of the type, written at out.
void StoreNumber(std::int32_t t, const char16_t *text, void *out)
{
    // Goes through memcpy because out is raw bytes with no promised alignment. The narrow types
    // keep just the low bits: "300" for CT_TINYINT is read as 300 and stored as 44. The byte
    // counts here must match NumberSize, which sizes the buffers.
    switch (t) {
    case CT_TINYINT: { auto v = static_cast<std::int8_t>(WideToInt32(text)); std::memcpy(out, &v, 1); break; }
    case CT_SMALLINT: { auto v = static_cast<std::int16_t>(WideToInt32(text)); std::memcpy(out, &v, 2); break; }
    case CT_INTEGER: { auto v = WideToInt32(text); std::memcpy(out, &v, 4); break; }
    case CT_BYTE: { auto v = static_cast<std::uint8_t>(WideToUInt32(text)); std::memcpy(out, &v, 1); break; }
    case CT_WORD:
    case CT_UPDATECOUNT: { auto v = static_cast<std::uint16_t>(WideToUInt32(text)); std::memcpy(out, &v, 2); break; }
    case CT_COUNTER:
    case CT_DWORD: { auto v = WideToUInt32(text); std::memcpy(out, &v, 4); break; }
    case CT_FLOAT: { double v = WideToDouble(text); std::memcpy(out, &v, 8); break; }
    case CT_REAL: { auto v = static_cast<float>(WideToDouble(text)); std::memcpy(out, &v, 4); break; }
    case CT_LONGINT:
    case CT_QWORD: { std::int64_t v = ParseInt64Wide(text); std::memcpy(out, &v, 8); break; }
    default: break;
    }
}

// Turns a doubled quote into one: it''s becomes it's, and four quotes in a row become two. A
// single quote stays as it is.
WString CollapseQuotes(const WString &text)
{
    WString out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'')
            ++i;
    }
    return out;
}

// A unit outside 0-9 and A-F yields 0, so the binary conversion has no error path for bad digits.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return 0;
}

// A converted value on its way into a term. The block belongs to whoever holds this struct until
// AddConverted takes it over. The size is in bytes, but the count varies: items for a list, units
// with the terminator for a text, bytes for a number or binary value.
struct Converted {
    void *value = nullptr;
    std::int32_t count = 0;
    std::int32_t size = 0;
    std::int32_t form = VALUE_FORM_BINARY;
};

// A text as a std::malloc block of at least bytes bytes, terminated.
void *TextBlock(const WString &text, std::size_t bytes)
{
    // Counts the terminator, which the zeroed block supplies, so copying the units alone is
    // enough. The text "abc" needs 8 bytes.
    std::size_t need = (text.size() + 1) * 2;
    if (bytes < need)
        bytes = need;
    auto *p = static_cast<char16_t *>(ZeroedAlloc(1, bytes));
    if (p)
        std::memcpy(p, text.data(), text.size() * 2);
    return p;
}

// A fixed-width text of the column: cut at the width, then padded or normalised.
WString FixedText(const TableColumn *col, const WString &text)
{
    // A negative width is raised to 0 first; cast directly to size_t it would become huge and cut
    // nothing.
    WString s = text.substr(0, static_cast<std::size_t>(std::max(ColWidth(col), 0)));
    if (ColType(col) == CT_NUMERIC)
        return NumericText(s, ColWidth(col), ColDecimals(col));
    if (ColType(col) == CT_CHAR || ColType(col) == CT_VARCHAR || ColType(col) == CT_DECIMAL)
        s = PaddedText(s, static_cast<std::size_t>(ColWidth(col)), u' ');
    return s;
}

// The term is value-initialised, so its value pointer is null and parentheses and logical
// operators own no block.
int AppendSimpleTerm(ExpressionHandle *hexp, std::int32_t kind, std::int32_t logicalOp)
{
    ExpTerm t{};
    t.kind = kind;
    t.logicalOp = logicalOp;
    return AppendExpressionTerm(hexp, t);
}

// Null and a wrong signature get separate codes. Must run before other fields are read, as the
// signature is what shows that the pointer leads to an expression.
int CheckHexp(ExpressionHandle *hexp)
{
    if (!hexp)
        return DBERR_NULL_HEXP;
    if (hexp->signature != kSignatureExpression)
        return DBERR_INVALID_HEXP;
    return 0;
}

// A handle without a database counts as not case-sensitive.
bool CaseSensitive(const ExpressionHandle *hexp)
{
    return hexp->database && (hexp->database->flags & kDbCaseSensitive);
}

// Hands the list's block over to out without copying. Three items of an integer column give a
// count of 3 and a size of 12.
int ConvertListValue(const TableColumn *col, std::int32_t op, const WString &listText, bool cs, Converted &out)
{
    ValueList list;
    if (int rc = ParseValueList(col, listText.c_str(), cs, op, list))
        return rc;
    out.value = list.items;
    out.count = list.count;
    out.size = list.count * list.itemSize;
    out.form = VALUE_FORM_BINARY;
    return 0;
}

// Value conversion of a comparison given as text.
int ConvertTextValue(const TableColumn *col, std::int32_t op, const WString &text, bool cs, Converted &out)
{
    // A null column stands for the row id, which is compared as an integer.
    std::int32_t type = col ? ColType(col) : CT_INTEGER;
    // List and pattern operators come before the switch on type because their text is not a single
    // value of the column: it must not be cut, padded or turned into a number as a whole.
    if (IsListOperator(op))
        return ConvertListValue(col, op, text, cs, out);
    if (IsPatternOperator(op)) {
        WString s = CollapseQuotes(text);
        out.value = TextBlock(s, 0);
        // The count includes the terminator: the pattern "ab%" gives 4 units and 8 bytes.
        out.count = static_cast<std::int32_t>(s.size() + 1);
        out.size = out.count * 2;
        out.form = VALUE_FORM_TEXT;
        return out.value ? 0 : DBERR_MEMORY_ALLOC;
    }
    // Bytes of a full-width text with its terminator: a width of 10 gives 22. The null column
    // keeps 0, and since its type is CT_INTEGER it never reaches the cases below that read the
    // column.
    std::size_t storage = col ? static_cast<std::size_t>(std::max(ColWidth(col), 0)) * 2 + 2 : 0;
    switch (type) {
    case CT_CHAR:
    case CT_VARCHAR:
    case CT_DECIMAL:
    case CT_NUMERIC: {
        WString s = FixedText(col, text);
        out.value = TextBlock(s, storage);
        out.count = static_cast<std::int32_t>(s.size() + 1);
        // Uses the same minimum as the block just requested, so the size reported never exceeds
        // what was allocated.
        out.size = static_cast<std::int32_t>(std::max(storage, (s.size() + 1) * 2));
        out.form = type == CT_VARCHAR ? VALUE_FORM_TEXT : VALUE_FORM_BINARY;
        break;
    }
    case CT_LONGVARCHAR: {
        WString s = CollapseQuotes(text);
        out.value = TextBlock(s, 0);
        out.count = static_cast<std::int32_t>(s.size() + 1);
        out.size = out.count * 2;
        out.form = VALUE_FORM_TEXT;
        break;
    }
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP: {
        WString s;
        // A text opening with a brace is a date-time escape and is parsed whole; cutting it at the
        // column width first would lose its end. Other texts are taken as written, up to the
        // width.
        if (!text.empty() && text[0] == u'{') {
            if (int rc = ParseDateTimeEscapeText(text.c_str(), s))
                return rc;
        } else {
            s = text.substr(0, static_cast<std::size_t>(std::max(ColWidth(col), 0)));
        }
        // The block and the size below share the minimum of three times the storage, 66 bytes for
        // a width of 10. Change both together, or the size will run past the block.
        out.value = TextBlock(s, storage * 3);
        out.count = static_cast<std::int32_t>(s.size() + 1);
        out.size = static_cast<std::int32_t>(std::max(storage * 3, (s.size() + 1) * 2));
        out.form = VALUE_FORM_BINARY;
        break;
    }
    case CT_BINARY: {
        std::size_t n = static_cast<std::size_t>(std::max(ColByteWidth(col), 0));
        // Asks for one byte when the width is 0, so that a null result can mean nothing but a
        // failed allocation.
        auto *b = static_cast<std::uint8_t *>(std::calloc(1, n ? n : 1));
        if (!b)
            return DBERR_MEMORY_ALLOC;
        // Two hex digits make a byte. Digits past the width are ignored, a missing last digit
        // counts as 0, and bytes without digits stay zero: "1A2" in a 3-byte column gives 1A 20
        // 00.
        for (std::size_t i = 0; i < n && 2 * i < text.size(); ++i) {
            int hi = HexDigit(text[2 * i]);
            int lo = 2 * i + 1 < text.size() ? HexDigit(text[2 * i + 1]) : 0;
            b[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        out.value = b;
        out.count = static_cast<std::int32_t>(n);
        out.size = static_cast<std::int32_t>(n);
        break;
    }
    case CT_BOOLEAN: {
        // Keeps the first unit alone; with its terminator it fills the 4 bytes given as the size.
        WString s = text.substr(0, 1);
        out.value = TextBlock(s, 4);
        out.count = static_cast<std::int32_t>(s.size() + 1);
        out.size = 4;
        break;
    }
    default: {
        std::int32_t n = NumberSize(type);
        // A size of 0 marks a type with no numeric form, which ends up here because no case above
        // took it.
        if (!n)
            return DBERR_ILLEGAL_OP;
        out.value = NewValueBlock(static_cast<std::size_t>(n));
        if (!out.value)
            return DBERR_MEMORY_ALLOC;
        StoreNumber(type, text.c_str(), out.value);
        out.count = n;
        out.size = n;
        break;
    }
    }
    // Catches the TextBlock calls above, whose results the cases store without testing.
    return out.value ? 0 : DBERR_MEMORY_ALLOC;
}

// Takes ownership of the block whatever happens: it goes into the new term, or is freed when the
// append fails. Callers must not touch c.value afterwards.
int AddConverted(ExpressionHandle *hexp, TableColumn *col, std::int32_t op, const Converted &c)
{
    ExpTerm t{};
    t.kind = TERM_COMPARE;
    t.op = op;
    t.column = col;
    t.value = c.value;
    t.valueCount = c.count;
    t.valueSize = c.size;
    t.valueForm = c.form;
    if (int rc = AppendExpressionTerm(hexp, t)) {
        std::free(c.value);
        return rc;
    }
    return 0;
}

// Accepts a table, or a select that has a results table, which then stands in for it. A null
// return comes with the reason in rc; a select without results is reported as an invalid table.
TableHandle *TableOfRecord(void *record, int &rc)
{
    rc = 0;
    if (!record) {
        rc = DBERR_NULL_HTABLE;
        return nullptr;
    }
    std::uint32_t sig;
    // The record's type is not known yet, so just its leading bytes are copied out. This relies on
    // the signature coming first in both kinds of record.
    std::memcpy(&sig, record, sizeof sig);
    if (sig == kSignatureTable)
        return static_cast<TableHandle *>(record);
    if (sig == kSignatureSelect) {
        auto *sel = static_cast<SelectHandle *>(record);
        if (sel->resultsTable)
            return sel->resultsTable;
    }
    rc = DBERR_INVALID_HTABLE;
    return nullptr;
}

} // namespace

// The row id is not found as a column, so callers use this test to tell a null column that means
// the row id from an unknown name.
bool IsRowIdName(const char16_t *name) { return name && EqualNoCase(name, u"_RowID_"); }

bool IsListOperator(std::int32_t op)
{
    return op == OP_IN || op == OP_NOTIN || op == OP_WITHIN || op == OP_NOTWITHIN;
}

bool IsPatternOperator(std::int32_t op)
{
    return op == OP_LIKE || op == OP_HAS || op == OP_SOUNDS || op == OP_MATCHES;
}

// The stride of one item in a value list. Texts take the full width in two-byte units plus a
// terminator, so a width of 5 gives 12 bytes. The row id takes 4, and the last fallback is at
// least 1, so the stride is never zero.
std::int32_t ListItemSize(const TableColumn *column)
{
    if (!column)
        return 4;
    if (IsTextItemType(ColType(column)))
        return std::max(ColWidth(column), 0) * 2 + 2;
    std::int32_t n = NumberSize(ColType(column));
    return n ? n : std::max(ColStorage(column), 1);
}

// Whole words are compared without regard to case, so the order of the table does not matter. Null
// and unknown words give -1, which ParseCondition passes on for AddTextCompareTerm's range check
// to refuse.
std::int32_t LookupCompareOperator(const char16_t *word)
{
    static const struct { const char16_t *word; std::int32_t op; } table[] = {
        {u"eq", OP_EQ}, {u"=", OP_EQ}, {u"==", OP_EQ}, {u"lt", OP_LT}, {u"<", OP_LT},
        {u"gt", OP_GT}, {u">", OP_GT}, {u"le", OP_LE}, {u"<=", OP_LE}, {u"ge", OP_GE},
        {u">=", OP_GE}, {u"in", OP_IN}, {u"like", OP_LIKE}, {u"ne", OP_NE}, {u"<>", OP_NE},
        {u"!=", OP_NE}, {u"has", OP_HAS}, {u"sounds", OP_SOUNDS}, {u"band", OP_BAND},
        {u"binaryand", OP_BAND}, {u"&", OP_BAND}, {u"is_reset", OP_IS_RESET},
        {u"is_set", OP_IS_SET}, {u"notin", OP_NOTIN}, {u"!in", OP_NOTIN},
        {u"within", OP_WITHIN}, {u"between", OP_WITHIN}, {u"notwithin", OP_NOTWITHIN},
        {u"!within", OP_NOTWITHIN}, {u"notbetween", OP_NOTWITHIN}, {u"!between", OP_NOTWITHIN},
        {u"matches", OP_MATCHES}, {u"~", OP_MATCHES},
    };
    if (!word)
        return -1;
    for (const auto &e : table)
        if (EqualNoCase(word, e.word))
            return e.op;
    return -1;
}

// Returns -1 for null or an unknown word; AddLogicalTerm turns that into its error code.
std::int32_t LookupLogicalOperator(const char16_t *word)
{
    if (!word)
        return -1;
    if (EqualNoCase(word, u"and") || EqualNoCase(word, u"&&"))
        return LOGOP_AND;
    if (EqualNoCase(word, u"or") || EqualNoCase(word, u"||"))
        return LOGOP_OR;
    return -1;
}

// Returns 0 when the operator may be used on the column and -1 when not, so it must be compared
// with 0 and not read as a truth value. A null column is judged as an integer.
int OperatorSuitsColumnType(const TableColumn *column, std::int32_t op)
{
    std::int32_t type = column ? ColType(column) : CT_INTEGER;
    if (op < OP_EQ || op > OP_MATCHES)
        return -1;
    bool ok = false;
    bool bit = op == OP_BAND || op == OP_IS_RESET || op == OP_IS_SET;
    switch (type) {
    case CT_CHAR:
    case CT_VARCHAR: ok = !bit; break;
    // Long text takes equality and the pattern operators, but no ordering and no lists.
    case CT_LONGVARCHAR:
        ok = op == OP_EQ || op == OP_LIKE || op == OP_NE || op == OP_HAS || op == OP_SOUNDS || op == OP_MATCHES;
        break;
    case CT_NUMERIC:
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP:
    case CT_DECIMAL: ok = !bit && op != OP_SOUNDS; break;
    case CT_TINYINT:
    case CT_SMALLINT:
    case CT_INTEGER:
    case CT_COUNTER:
    case CT_BYTE:
    case CT_WORD:
    case CT_DWORD:
    case CT_LONGINT:
    // The range tests lean on the numeric order of the operator constants: a new constant placed
    // between OP_EQ and OP_IN, or between OP_BAND and OP_NOTWITHIN, would be admitted here without
    // further notice.
    case CT_QWORD: ok = (op >= OP_EQ && op <= OP_IN) || op == OP_NE || (op >= OP_BAND && op <= OP_NOTWITHIN); break;
    case CT_FLOAT:
    case CT_REAL:
    case CT_UPDATECOUNT:
        ok = (op >= OP_EQ && op <= OP_IN) || op == OP_NE || op == OP_NOTIN || op == OP_WITHIN || op == OP_NOTWITHIN;
        break;
    case CT_BINARY: ok = (op >= OP_EQ && op <= OP_GE) || op == OP_NE || bit; break;
    case CT_BOOLEAN: ok = op == OP_EQ || op == OP_NE; break;
    default: ok = false; break;
    }
    return ok ? 0 : -1;
}

// Reads a comma-separated list into one zeroed block of equal-sized, sorted items that the caller
// owns. The operator matters for ranges: a lone item is doubled, and CT_NUMERIC texts sort by
// value. On failure out is left empty. The text must not be null; an empty one gives a list of no
// items.
int ParseValueList(const TableColumn *column, const char16_t *listText, bool /*caseSensitive*/, std::int32_t op,
                   ValueList &out)
{
    out = ValueList{};
    std::int32_t type = column ? ColType(column) : CT_INTEGER;
    std::int32_t itemSize = ListItemSize(column);
    // One more than the commas is an upper bound on the items. Commas inside quotes merely raise
    // it: 'a,b','c' gives room for 3 and yields 2.
    std::size_t room = 1;
    for (const char16_t *q = listText; *q; ++q)
        if (*q == u',')
            ++room;
    std::vector<WString> texts;
    std::vector<std::vector<std::uint8_t>> numbers;
    const char16_t *p = listText;
    if (IsTextItemType(type)) {
        while (*p && texts.size() < room) {
            WString item;
            if (*p == u'\'') {
                p = ReadQuotedValue(p, item, 0x7FFFFFFF);
            } else {
                // An unquoted text ends at a blank or a comma, so a value containing either has to
                // be quoted.
                while (*p && *p != u' ' && *p != u',')
                    item.push_back(*p++);
            }
            // Gives the item the width and padding that a single comparison value of the column
            // gets.
            texts.push_back(FixedText(column, item));
            p = SkipWhiteSpace(p);
            // Anything but a comma ends the list. After a trailing comma the loop meets the
            // terminator, so no empty item is added.
            if (*p == u',')
                p = SkipWhiteSpace(p + 1);
            else
                break;
        }
    } else if (NumberSize(type)) {
        p = SkipWhiteSpace(p);
        while (*p && numbers.size() < room) {
            while (*p == u' ')
                ++p;
            WString item;
            if (*p == u'\'') {
                p = ReadQuotedValue(p, item, 66);
            } else {
                while (*p && *p != u',') {
                    // Units past 65 are dropped, but reading goes on to the comma so that the next
                    // item starts in the right place.
                    if (item.size() < 65)
                        item.push_back(*p);
                    ++p;
                }
            }
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(itemSize));
            StoreNumber(type, item.c_str(), bytes.data());
            numbers.push_back(std::move(bytes));
            if (*p == u',')
                ++p;
            else
                break;
        }
    } else {
        return DBERR_ILLEGAL_OP;
    }

    std::size_t count = IsTextItemType(type) ? texts.size() : numbers.size();
    // A range needs both ends; a one-item range is the single value.
    if ((op == OP_WITHIN || op == OP_NOTWITHIN) && count == 1) {
        if (IsTextItemType(type))
            texts.push_back(texts[0]);
        else
            numbers.push_back(numbers[0]);
        ++count;
    }
    if (IsTextItemType(type)) {
        // Texts are ordered without regard to case even where the database
        // compares exactly, so there 'a', 'B' is a range that holds nothing.
        // A numeric range keeps numeric order: stored texts would misplace
        // negative numbers.
        std::stable_sort(texts.begin(), texts.end(), [&](const WString &a, const WString &b) {
            // Decimal texts are ordered by value under each list operator, not just for ranges.
            if (type == CT_DECIMAL)
                return CompareDecimalTexts(a.c_str(), b.c_str()) < 0;
            // Applies to ranges alone: an OP_IN or OP_NOTIN list of a CT_NUMERIC column falls
            // through to text order.
            if (type == CT_NUMERIC && (op == OP_WITHIN || op == OP_NOTWITHIN))
                return CompareNumericTexts(a.c_str(), b.c_str(), ColWidth(column)) < 0;
            return CompareTextNoCase(a.c_str(), b.c_str()) < 0;
        });
    } else {
        // The items are raw bytes here, so they need the comparator of their type; comparing them
        // bytewise would misplace negative numbers.
        ValueComparator cmp = NumericComparatorFor(type);
        std::stable_sort(numbers.begin(), numbers.end(),
                         [cmp](const auto &a, const auto &b) { return cmp(a.data(), b.data()) < 0; });
    }
    std::size_t bytes = count * static_cast<std::size_t>(itemSize);
    // An empty list still gets a one-byte block, which keeps a null result free to mean a failed
    // allocation.
    auto *block = static_cast<std::uint8_t *>(std::calloc(1, bytes ? bytes : 1));
    if (!block)
        return DBERR_MEMORY_ALLOC;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t *dst = block + i * static_cast<std::size_t>(itemSize);
        if (IsTextItemType(type)) {
            // Leaves the last unit of the slot at zero as the terminator: a 12-byte slot takes at
            // most 5 units.
            std::size_t n = std::min(texts[i].size(), static_cast<std::size_t>(itemSize / 2 - 1));
            std::memcpy(dst, texts[i].data(), n * 2);
        } else {
            std::memcpy(dst, numbers[i].data(), static_cast<std::size_t>(itemSize));
        }
    }
    out.items = block;
    out.count = static_cast<std::int32_t>(count);
    out.itemSize = itemSize;
    return 0;
}

// Copies the term as it is, so the expression now owns the block it points to. On failure the
// array is unchanged and the block still belongs to the caller.
int AppendExpressionTerm(ExpressionHandle *hexp, const ExpTerm &term)
{
    if (hexp->termCount >= hexp->termCapacity) {
        // The spare array has room for one term, so it serves just the first append, and the
        // capacity recorded stays 1. After that the room doubles: 1, 2, 4, 8.
        ExpTerm *grown = hexp->termCount == 0 && !hexp->terms ? std::exchange(spareExpression.term, nullptr) : nullptr;
        std::int32_t capacity = 1;
        if (!grown) {
            capacity = hexp->termCount < 1 ? 1 : hexp->termCount * 2;
            grown = static_cast<ExpTerm *>(std::malloc(sizeof(ExpTerm) * static_cast<std::size_t>(capacity)));
        }
        if (!grown)
            return DBERR_MEMORY_ALLOC;
        // Skipped for the first term, when the old array may still be a null pointer.
        if (hexp->termCount)
            std::memcpy(grown, hexp->terms, sizeof(ExpTerm) * static_cast<std::size_t>(hexp->termCount));
        std::free(hexp->terms);
        hexp->terms = grown;
        hexp->termCapacity = capacity;
    }
    hexp->terms[hexp->termCount++] = term;
    return 0;
}

// Takes no lock itself; both callers hold the table's semaphore. The other fields stay zero, and
// AppendExpressionTerm depends on that: no terms, no array, no capacity.
int NewExpressionHandle(TableHandle *table, ExpressionHandle **out)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    // The kept record was zeroed when it was given back.
    auto *h = std::exchange(spareExpression.handle, nullptr);
    if (!h)
        h = static_cast<ExpressionHandle *>(ZeroedAlloc(1, sizeof(ExpressionHandle)));
    if (!h)
        return DBERR_MEMORY_ALLOC;
    h->signature = kSignatureExpression;
    h->database = table->database;
    h->table = table;
    *out = h;
    return 0;
}

// Accepts the same records as TableOfRecord. The output is nulled before the first check that can
// fail after it, so a failed call leaves no stale handle there.
int CreateExpressionHandle(void *handleRecord, ExpressionHandle **out)
{
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    int rc;
    TableHandle *table = TableOfRecord(handleRecord, rc);
    if (!table)
        return rc;
    if ((rc = LockTableSemaphore(table)))
        return rc;
    rc = NewExpressionHandle(table, out);
    UnlockTableSemaphore(table);
    return rc;
}

int FreeExpressionImpl(ExpressionHandle *hexp)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    // This is the spare of the thread doing the release, which need not be the thread that created
    // the expression.
    SpareExpressionParts &spare = spareExpression;
    for (std::int32_t i = 0; i < hexp->termCount; ++i)
        ReleaseValueBlock(hexp->terms[i].value);
    // A count of 1 means a capacity of exactly 1, because the array grows only when it is full and
    // terms are never removed. That matches the room the spare promises.
    if (hexp->termCount == 1 && !spare.closed && !spare.term)
        spare.term = hexp->terms;
    else
        std::free(hexp->terms);
    // Zeroed, so that a stale pointer finds no expression there.
    std::memset(hexp, 0, sizeof *hexp);
    // At most one record is kept per thread; a second one released before the first is reused goes
    // back to the heap.
    if (!spare.closed && !spare.handle)
        spare.handle = hexp;
    else
        std::free(hexp);
    return 0;
}

namespace {

// AddTextCompareTerm's work, under the table's semaphore.
int AddTextCompareLocked(ExpressionHandle *hexp, const char16_t *columnName, std::int32_t op, const char16_t *valueText)
{
    // The column lookup comes first, so a null result is accepted only for the row id's name. The
    // null column then travels through the checks and conversion into the term.
    TableColumn *col = FindTableColumn(hexp->table, columnName);
    if (!col && !IsRowIdName(columnName))
        return DBERR_INVALID_COLUMN;
    if (OperatorSuitsColumnType(col, op) != 0)
        return DBERR_ILLEGAL_OP;
    Converted c;
    int rc = ConvertTextValue(col, op, WString(valueText), CaseSensitive(hexp), c);
    return rc ? rc : AddConverted(hexp, col, op, c);
}

} // namespace

int AddTextCompareTerm(ExpressionHandle *hexp, const char16_t *columnName, std::int32_t op, const char16_t *valueText)
{
    if (!hexp)
        return DBERR_NULL_HEXP;
    if (!columnName || !valueText)
        return DBERR_NULL_PTR_PARAM;
    if (hexp->signature != kSignatureExpression)
        return DBERR_INVALID_HEXP;
    // Cleared ahead of the operator check, so even a refused call makes the next
    // ValidateExpression walk the terms again.
    hexp->validated = 0;
    if (op < OP_EQ || op > OP_MATCHES)
        return DBERR_INVALID_OP;
    // ParseCondition gets here while QuickExpressionWith already holds this table's semaphore, so
    // the lock has to admit a nested call by the same thread.
    if (int rc = LockTableSemaphore(hexp->table))
        return rc;
    int rc = AddTextCompareLocked(hexp, columnName, op, valueText);
    UnlockTableSemaphore(hexp->table);
    return rc;
}

int AddCompareTermByName(ExpressionHandle *hexp, const char16_t *columnName, std::int32_t op, const void *value)
{
    if (!hexp)
        return DBERR_NULL_HEXP;
    if (!columnName || !value)
        return DBERR_NULL_PTR_PARAM;
    if (hexp->signature != kSignatureExpression)
        return DBERR_INVALID_HEXP;
    hexp->validated = 0;
    if (op < OP_EQ || op > OP_MATCHES)
        return DBERR_INVALID_OP;
    // Held from the column lookup through the append, so both see the table under one lock.
    if (int rc = LockTableSemaphore(hexp->table))
        return rc;
    int rc;
    TableColumn *col = FindTableColumn(hexp->table, columnName);
    if (!col && !IsRowIdName(columnName))
        rc = DBERR_INVALID_COLUMN;
    else
        rc = AddCompareTerm(hexp, col, op, value);
    UnlockTableSemaphore(hexp->table);
    return rc;
}

// What value points to depends on operator and type: terminated wide text for lists, patterns and
// long text; wide text for the other text, date and boolean types; the raw bytes of the number or
// binary value for the rest. A null column is the row id, a 4-byte integer. No semaphore is taken
// here.
int AddCompareTerm(ExpressionHandle *hexp, TableColumn *column, std::int32_t op, const void *value)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    if (!value)
        return DBERR_NULL_PTR_PARAM;
    hexp->validated = 0;
    if (OperatorSuitsColumnType(column, op) != 0)
        return DBERR_ILLEGAL_OP;
    std::int32_t type = column ? ColType(column) : CT_INTEGER;
    auto text = static_cast<const char16_t *>(value);
    Converted c;
    bool cs = CaseSensitive(hexp);
    if (IsListOperator(op)) {
        if (int rc = ConvertListValue(column, op, WString(text), cs, c))
            return rc;
        return AddConverted(hexp, column, op, c);
    }
    if (IsPatternOperator(op) || type == CT_LONGVARCHAR) {
        // Long text reaches this with OP_EQ or OP_NE besides the patterns. Both convert alike, so
        // OP_EQ is passed to pick the plain conversion, while the term below keeps the real
        // operator.
        if (int rc = ConvertTextValue(column, IsPatternOperator(op) ? op : OP_EQ, WString(text), cs, c))
            return rc;
        c.form = VALUE_FORM_TEXT;
        return AddConverted(hexp, column, op, c);
    }
    switch (type) {
    case CT_CHAR:
    case CT_NUMERIC:
    case CT_BOOLEAN:
    case CT_DECIMAL:
    case CT_VARCHAR: {
        // Take at most the value's width, then treat it as text.
        std::int32_t width = type == CT_BOOLEAN ? 1 : std::max(ColWidth(column), 0);
        WString s;
        // The width is tested before the unit is read, so a buffer that fills the whole width
        // needs no terminator.
        for (std::int32_t i = 0; i < width && text[i]; ++i)
            s.push_back(text[i]);
        s = CollapseQuotes(s);
        if (int rc = ConvertTextValue(column, op, s, cs, c))
            return rc;
        // Overrides the form chosen by ConvertTextValue, which marks these types as binary apart
        // from CT_VARCHAR. Terms added here therefore differ in form from those of
        // AddTextCompareTerm.
        c.form = VALUE_FORM_TEXT;
        return AddConverted(hexp, column, op, c);
    }
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP: {
        WString s;
        // An escape opening with a brace is read up to its terminator, since it may be longer than
        // the column; a plain date or time stops at the width.
        for (std::int32_t i = 0; text[i] && (text[0] == u'{' || i < ColWidth(column)); ++i)
            s.push_back(text[i]);
        if (int rc = ConvertTextValue(column, op, s, cs, c))
            return rc;
        c.form = VALUE_FORM_TEXT;
        return AddConverted(hexp, column, op, c);
    }
    default: {
        // The number of bytes read from value, so the caller must supply at least that many: 8 for
        // CT_FLOAT, 2 for CT_SMALLINT, the byte width for CT_BINARY.
        std::int32_t n = column ? (type == CT_BINARY ? ColByteWidth(column) : NumberSize(type)) : 4;
        if (n <= 0)
            return DBERR_ILLEGAL_OP;
        c.value = std::malloc(static_cast<std::size_t>(n));
        if (!c.value)
            return DBERR_MEMORY_ALLOC;
        std::memcpy(c.value, value, static_cast<std::size_t>(n));
        c.count = n;
        c.size = n;
        c.form = VALUE_FORM_BINARY;
        return AddConverted(hexp, column, op, c);
    }
    }
}

int AddLogicalTerm(ExpressionHandle *hexp, std::int32_t logicalOp)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    hexp->validated = 0;
    if (logicalOp != LOGOP_OR && logicalOp != LOGOP_AND)
        return DBERR_INVALID_LOGICAL_OP;
    // A logical operator cannot be the very first term, as it would have nothing on its left.
    if (hexp->termCount == 0)
        return DBERR_EMPTY_OBJECT;
    return AppendSimpleTerm(hexp, TERM_LOGICAL, logicalOp);
}

// Does not look at the neighbouring terms; balance and placement are left to ValidateExpression,
// when the whole sequence is known.
int AddOpenParenTerm(ExpressionHandle *hexp)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    hexp->validated = 0;
    return AppendSimpleTerm(hexp, TERM_OPEN_PAREN, 0);
}

int AddCloseParenTerm(ExpressionHandle *hexp)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    hexp->validated = 0;
    return AppendSimpleTerm(hexp, TERM_CLOSE_PAREN, 0);
}

// Checks the order of terms in one pass and stops at the first error. The caller must have checked
// the handle. For (a = 1) and b = 2 the depth goes 1, 0, the operator falls between two
// comparisons, and the result is 0. An expression without terms is valid.
int ValidateExpression(ExpressionHandle *hexp)
{
    if (hexp->validated)
        return 0;
    if (hexp->termCount == 0) {
        hexp->validated = 1;
        return 0;
    }
    int depth = 0, comparisons = 0;
    // Skipping parentheses lets a missing operator be seen across them: in a = 1 (b = 2) the
    // second comparison still finds a comparison before it.
    std::int32_t lastKind = 0; // last term that is not a parenthesis
    int rc = 0;
    for (std::int32_t i = 0; i < hexp->termCount && !rc; ++i) {
        const ExpTerm &t = hexp->terms[i];
        bool last = i == hexp->termCount - 1;
        std::int32_t prev = i > 0 ? hexp->terms[i - 1].kind : 0;
        switch (t.kind) {
        case TERM_OPEN_PAREN:
            if (last)
                rc = DBERR_MISSING_DATA;
            else if (prev == TERM_CLOSE_PAREN)
                rc = DBERR_MISSING_LOGOP;
            else
                ++depth;
            break;
        case TERM_CLOSE_PAREN:
            // Tested at each closing parenthesis and not just at the end, because )( balances to
            // zero overall but is still wrong.
            if (--depth < 0)
                rc = DBERR_MISSING_LPAREN;
            else if (prev == TERM_OPEN_PAREN)
                rc = DBERR_MISSING_DATA;
            break;
        case TERM_LOGICAL:
            // Catches two operators in a row as well as one with nothing after it.
            if (lastKind == TERM_LOGICAL || last)
                rc = DBERR_MISSING_DATA;
            lastKind = TERM_LOGICAL;
            break;
        case TERM_COMPARE:
            if (lastKind == TERM_COMPARE)
                rc = DBERR_MISSING_LOGOP;
            lastKind = TERM_COMPARE;
            ++comparisons;
            break;
        default:
            rc = DBERR_INVALID_EXPRESSION;
            break;
        }
    }
    // Reached by a sequence such as an opening parenthesis, an operator and a closing one, which
    // passes the neighbour checks but compares nothing.
    if (!rc && comparisons == 0)
        rc = DBERR_MISSING_DATA;
    if (!rc && depth > 0)
        rc = DBERR_TOO_MANY_LPAREN;
    hexp->validated = rc == 0 ? 1 : 0;
    return rc;
}

// Drops the remembered result first, so the terms are walked even if an earlier validation
// succeeded.
int CheckExpressionHandle(ExpressionHandle *hexp)
{
    if (int rc = CheckHexp(hexp))
        return rc;
    hexp->validated = 0;
    return ValidateExpression(hexp);
}

// A null handle counts as empty, not as an error.
int IsExpressionEmpty(const ExpressionHandle *hexp)
{
    return (!hexp || hexp->termCount == 0) ? 1 : 0;
}

namespace {

// Appends terms as it reads, so "D = 5 and E > 2" gives a comparison, an operator and a
// comparison. An error leaves the terms read so far in the handle, and the caller has to free it.
// Whether the terms form a valid sequence is checked afterwards by CheckExpressionHandle.
int ParseCondition(ExpressionHandle *hexp, const char16_t *text)
{
    const char16_t *p = text;
    for (;;) {
        p = SkipWhiteSpace(p);
        while (*p == u'(' || *p == u')') {
            if (int rc = (*p == u'(') ? AddOpenParenTerm(hexp) : AddCloseParenTerm(hexp))
                return rc;
            p = SkipWhiteSpace(p + 1);
        }
        if (!*p)
            return 0;
        WString table, column, opText, value;
        // The table part is split off but not used: the column is looked up in the expression's
        // own table.
        p = ParseQualifiedColumnName(p, table, column);
        p = SkipWhiteSpace(ReadComparisonOperator(p, opText));
        std::int32_t op = LookupCompareOperator(opText.c_str());
        // The operator has to be known before the value is read, as lists and single values have
        // different readers.
        if (IsListOperator(op))
            p = ReadValueListText(p, value);
        else
            p = ReadValueText(p, value);
        if (int rc = AddTextCompareTerm(hexp, column.c_str(), op, value.c_str()))
            return rc;
        p = SkipWhiteSpace(p);
        while (*p == u')') {
            if (int rc = AddCloseParenTerm(hexp))
                return rc;
            p = SkipWhiteSpace(p + 1);
        }
        WString word;
        // The word ends at a blank and not at a parenthesis, so "and(" is looked up whole and
        // refused. The limit of 32 units is well above the longest operator known.
        while (*p && *p != u' ' && word.size() < 32)
            word.push_back(*p++);
        if (!word.empty()) {
            if (int rc = AddLogicalTerm(hexp, LookupLogicalOperator(word.c_str())))
                return rc;
        }
        if (!*p)
            return 0;
        // Steps over the blank that ended the word. A word cut at 32 units never gets this far,
        // because AddLogicalTerm has refused it.
        ++p;
    }
}

bool IsPlainNameUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A lone comparison of a plain name, an operator of signs and a plain value
// between blanks ("D = 5", the shape of most lookups), read without the
// general readers: true with the name, operator and value they would find.
// Any other text (tabs, quotes, parentheses, words for operators, a second
// term, a name or value too long) is left to them.
bool ReadLoneComparison(const char16_t *text, char16_t (&name)[32], std::int32_t &op, char16_t (&value)[64])
{
    const char16_t *p = text;
    auto blanks = [&p] {
        while (*p == u' ')
            ++p;
    };
    // A run of units that accept takes, then blanks; false when there is
    // none or it does not fit (the general reader would cut a name).
    auto run = [&p, &blanks](char16_t *out, std::size_t room, auto accept) {
        std::size_t n = 0;
        for (; accept(*p); ++p) {
            // Keeps the last place for the terminator, so a name may have 31 units and a value 63.
            if (n + 1 == room)
                return false;
            out[n++] = *p;
        }
        out[n] = 0;
        blanks();
        return n > 0;
    };
    blanks();
    if (!run(name, std::size(name), IsPlainNameUnit))
        return false;
    // p[1] is read only past a sign, never past the text's end.
    const bool sign = *p == u'=' || *p == u'<' || *p == u'>' || *p == u'!';
    const bool equalsNext = sign && p[1] == u'=';
    // For "D >= 5" the name is D, the sign is followed by '=', so the operator is OP_GE and both
    // units are skipped before the value is read.
    switch (*p) {
    case u'=': op = OP_EQ; p += equalsNext ? 2 : 1; break;
    case u'<':
        op = equalsNext ? OP_LE : (p[1] == u'>' ? OP_NE : OP_LT);
        p += op == OP_LT ? 1 : 2;
        break;
    case u'>': op = equalsNext ? OP_GE : OP_GT; p += equalsNext ? 2 : 1; break;
    case u'!':
        // A '!' without '=' may begin a word such as !in, which is for the general reader.
        if (!equalsNext)
            return false;
        op = OP_NE;
        p += 2;
        break;
    default: return false;
    }
    blanks();
    auto valueUnit = [](char16_t c) { return IsPlainNameUnit(c) || c == u'-' || c == u'+' || c == u'.'; };
    // The text must end right after the value and its blanks; "D = 5 and E = 6" stops at the 'a'
    // and is refused. Whatever was written to the outputs by then does not matter, as the caller
    // parses the text again from its start.
    return run(value, std::size(value), valueUnit) && *p == 0;
}

// Resolves the table, then creates, fills and validates the expression under one hold of its
// semaphore. The handle is published only at the end, so the caller sees either a complete
// expression or null with an error code.
int QuickExpressionWith(void *handleRecord, const char16_t *text, ExpressionHandle **out, bool loneComparison)
{
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    int rc;
    TableHandle *table = TableOfRecord(handleRecord, rc);
    if (!table)
        return rc;
    if (!text)
        return DBERR_NULL_PTR_PARAM;
    if ((rc = LockTableSemaphore(table)))
        return rc;
    ExpressionHandle *hexp = nullptr;
    rc = NewExpressionHandle(table, &hexp);
    // The word "all", in upper or lower case, skips parsing and leaves an expression without
    // terms.
    if (!rc && !EqualNoCase(text, u"all")) {
        char16_t name[32], value[64];
        std::int32_t op = 0;
        // The table's semaphore is held already.
        if (loneComparison && ReadLoneComparison(text, name, op, value))
            rc = AddTextCompareLocked(hexp, name, op, value);
        else
            rc = ParseCondition(hexp, text);
        if (!rc)
            rc = CheckExpressionHandle(hexp);
    }
    // The handle may already own terms and value blocks from the part that was read, so it is
    // released whole and not just dropped.
    if (rc && hexp) {
        FreeExpressionImpl(hexp);
        hexp = nullptr;
    }
    UnlockTableSemaphore(table);
    *out = hexp;
    return rc;
}

} // namespace

int QuickExpressionImpl(void *handleRecord, const char16_t *text, ExpressionHandle **out)
{
    return QuickExpressionWith(handleRecord, text, out, true);
}

// Sends the text through ParseCondition in each case. Its result has to agree with
// QuickExpressionImpl, so a change to the general readers must be matched in ReadLoneComparison.
int QuickExpressionByGeneralReaders(void *handleRecord, const char16_t *text, ExpressionHandle **out)
{
    return QuickExpressionWith(handleRecord, text, out, false);
}

} // namespace karstx::query
