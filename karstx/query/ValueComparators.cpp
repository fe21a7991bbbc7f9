/*
 * Orders two stored values and returns -1, 0 or 1. CompareColumnValues chooses by column type:
 * character columns are compared as text, decimals as reals, binaries as bytes, and the rest goes
 * to a function picked by NumericComparatorFor. The functions keep no state, so they can be called
 * in any order.
 */
#include "karstx/query/ValueComparators.h"

#include <cstring>

namespace karstx::query {

namespace {

// Copies the bytes out, so p may point at any offset in a row without being aligned for T.
template <typename T>
T Load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Two tests instead of a subtraction, which could overflow for signed values and wrap for unsigned
// ones.
template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

bool RealsEqual(double a, double b, double margin)
{
    // The a == b test is needed for infinities and for large values, where adding the margin
    // changes nothing and the strict range test would fail even for equal inputs.
    return a == b || (b - margin < a && a < b + margin);
}

int CompareReals(double a, double b, double margin)
{
    if (RealsEqual(a, b, margin))
        return 0;
    return a < b ? -1 : 1;
}

// Stops at width or at the terminator, whichever comes first, so a value that fills its column
// without a terminator is not read past its end. A width of 0 gives an empty text.
WString CutText(const char16_t *text, int width)
{
    WString s;
    for (int i = 0; i < width && text[i]; ++i)
        s.push_back(text[i]);
    return s;
}

int CompareTextValues(const char16_t *a, const char16_t *b, int count, bool caseSensitive)
{
    for (int i = 0; i < count; ++i) {
        char16_t x = a[i], y = b[i];
        if (!caseSensitive) {
            x = AsciiUpper(x);
            y = AsciiUpper(y);
        }
        // Order is by UTF-16 code unit. A shorter text sorts first because its terminator is the
        // smaller unit: "ab" against "abc" compares 0 with 'c' and gives -1.
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            break;
    }
    return 0;
}

int CompareTextNoCase(const char16_t *a, const char16_t *b)
{
    // The count is no real limit here, so equal texts must both be terminated.
    return CompareTextValues(a, b, INT32_MAX, false);
}

int CompareDecimalTexts(const char16_t *a, const char16_t *b)
{
    return CompareReals(WideToDouble(a), WideToDouble(b), kDoubleMargin);
}

int CompareInt8(const void *a, const void *b) { return Order(Load<std::int8_t>(a), Load<std::int8_t>(b)); }
int CompareInt16(const void *a, const void *b) { return Order(Load<std::int16_t>(a), Load<std::int16_t>(b)); }
int CompareInt32(const void *a, const void *b) { return Order(Load<std::int32_t>(a), Load<std::int32_t>(b)); }
int CompareUInt8(const void *a, const void *b) { return Order(Load<std::uint8_t>(a), Load<std::uint8_t>(b)); }
int CompareUInt16(const void *a, const void *b) { return Order(Load<std::uint16_t>(a), Load<std::uint16_t>(b)); }
int CompareUInt32(const void *a, const void *b) { return Order(Load<std::uint32_t>(a), Load<std::uint32_t>(b)); }
int CompareInt64(const void *a, const void *b) { return Order(Load<std::int64_t>(a), Load<std::int64_t>(b)); }
int CompareUInt64(const void *a, const void *b) { return Order(Load<std::uint64_t>(a), Load<std::uint64_t>(b)); }

int CompareDouble(const void *a, const void *b)
{
    return CompareReals(Load<double>(a), Load<double>(b), kDoubleMargin);
}

int CompareFloat(const void *a, const void *b)
{
    return CompareReals(Load<float>(a), Load<float>(b), kFloatMargin);
}

ValueComparator NumericComparatorFor(std::int32_t type)
{
    switch (type) {
    case CT_TINYINT: return CompareInt8;
    case CT_SMALLINT: return CompareInt16;
    case CT_INTEGER: return CompareInt32;
    case CT_BYTE: return CompareUInt8;
    // These two types share the unsigned 16-bit form, as the next two share the 32-bit one.
    case CT_WORD:
    case CT_UPDATECOUNT: return CompareUInt16;
    case CT_COUNTER:
    case CT_DWORD: return CompareUInt32;
    case CT_LONGINT: return CompareInt64;
    case CT_QWORD: return CompareUInt64;
    // CT_FLOAT is the 8-byte double and CT_REAL the 4-byte float; swapping them would read the
    // wrong number of bytes.
    case CT_FLOAT: return CompareDouble;
    case CT_REAL: return CompareFloat;
    default: return nullptr;
    }
}

int CompareBytes(const void *a, const void *b, int count)
{
    if (count <= 0)
        return 0;
    // The sort's byte order: bytes as signed values (matching and the index
    // scans compare binary values unsigned, as the indexes order them).
    auto *x = static_cast<const std::int8_t *>(a);
    auto *y = static_cast<const std::int8_t *>(b);
    int i = 0;
    // Stops at the last byte at the latest, so the final comparison always has a valid index and
    // decides the result even when all earlier bytes match.
    while (i < count - 1 && x[i] == y[i])
        ++i;
    return Order<int>(x[i], y[i]);
}

int CompareDecimalValues(const char16_t *a, const char16_t *b, int width)
{
    double x = WideToDouble(CutText(a, width).c_str());
    double y = WideToDouble(CutText(b, width).c_str());
    // Exact order without a margin, unlike the CT_DECIMAL case of CompareColumnValues.
    return Order(x, y);
}

// Compares right-aligned number texts without converting them. With equal alignment, fewer leading
// spaces mean more characters and so a larger magnitude. At width 4, "  12" has i = 2 and " 123"
// has j = 1, so the result is -1.
int CompareNumericTexts(const char16_t *a, const char16_t *b, int width)
{
    int i = 0, j = 0;
    while (i < width && a[i] == u' ')
        ++i;
    while (j < width && b[j] == u' ')
        ++j;
    bool aNeg = i < width && a[i] == u'-';
    bool bNeg = j < width && b[j] == u'-';
    if (aNeg) {
        if (!bNeg)
            return -1;
        // For negatives the larger magnitude is the smaller value: "  -5" (i = 2) against " -12"
        // (j = 1) gives 1.
        if (i != j)
            return i > j ? 1 : -1;
        // Here i equals j, so one offset serves both texts. The digit order is reversed: -12
        // against -15 compares as -1 and returns 1.
        return -CompareTextValues(a + i, b + i, width - i, true);
    }
    if (bNeg)
        return 1;
    if (i != j)
        return i > j ? -1 : 1;
    return CompareTextValues(a + i, b + i, width - i, true);
}

int CompareColumnValues(std::int32_t type, const void *a, const void *b, int storageSize, bool caseSensitive)
{
    // The storage size counts bytes and includes a two-byte terminator: 22 bytes hold 10
    // characters.
    int n = (storageSize - 2) / 2;
    auto *ta = static_cast<const char16_t *>(a);
    auto *tb = static_cast<const char16_t *>(b);
    switch (type) {
    case CT_CHAR:
    case CT_VARCHAR: {
        int exact = CompareTextValues(ta, tb, n, true);
        // Folding only decides equality. "abc" and "ABC" give 0, but "a" against "B" keeps the
        // exact result 1, since 'a' has the higher code.
        if (exact != 0 && !caseSensitive && CompareTextValues(ta, tb, n, false) == 0)
            return 0;
        return exact;
    }
    case CT_NUMERIC: return CompareNumericTexts(ta, tb, n);
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP:
    case CT_BOOLEAN: return CompareTextValues(ta, tb, n, true);
    case CT_DECIMAL:
        return CompareReals(WideToDouble(CutText(ta, n).c_str()), WideToDouble(CutText(tb, n).c_str()),
                            kDoubleMargin);
    case CT_BINARY:
        // Unsigned, as the index orders binary keys and row matching compares them.
        {
            int c = std::memcmp(a, b, static_cast<std::size_t>(storageSize > 0 ? storageSize : 0));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    default:
        if (ValueComparator cmp = NumericComparatorFor(type))
            return cmp(a, b);
        // A type without a comparator counts as equal.
        return 0;
    }
}

} // namespace karstx::query
