/*
 * Turns the text definition of an index key into a byte layout and puts finished entries in order.
 * A definition is split into items by ParseKeyDefinition, with the type names looked up in one
 * constant table, and LayoutKey then gives each item its offset and the key its length.
 * CompareEntries reads entries by those offsets, so the layout must be done before any comparison.
 * FormatKeyDefinition goes the other way, from items back to text. Apart from the constant table
 * nothing is shared between calls; results go to the caller's items and strings.
 */
#include "karst2nt/index/IndexKeys.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace karst2nt {

namespace {

// The first 23 rows must stay in type order, because KeyTypeName takes row type - 1 without a
// search; further spellings of a type belong after them. Names are kept in lower case, since only
// the caller's text is folded. The length counts UTF-16 units for text types and bytes for the
// others.
struct TypeRow {
    const char *name;
    int32_t type;
    int32_t length;
};

// Looked up in order; the first match wins, so "word" reads back as 16.
const TypeRow kTypeRows[] = {
    {"char", 1, 0},        {"reserved1", 2, 0}, {"numeric", 3, 0},    {"date", 4, 8},
    {"time", 5, 6},        {"timestamp", 6, 14}, {"tinyint", 7, 1},   {"smallint", 8, 2},
    {"integer", 9, 4},     {"float", 10, 8},    {"real", 11, 4},      {"binary", 12, 0},
    {"boolean", 13, 1},    {"counter", 14, 4},  {"byte", 15, 1},      {"word", 16, 2},
    {"dword", 17, 4},      {"word", 18, 0},     {"reserved3", 19, 0}, {"varchar", 20, 0},
    {"decimal", 21, 0},    {"longint", 22, 8},  {"qword", 23, 8},     {"short", 8, 2},
    {"long", 9, 4},        {"double", 10, 8},   {"int64", 22, 8},     {"uint64", 23, 8},
    {"ulongint", 23, 8},   {"longlong", 22, 8}, {"ulonglong", 23, 8},
};

// Only A to Z are folded, so accented and other non-ASCII letters stay distinct even when case is
// ignored.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= 9 && c <= 13);
}

bool TakesLength(int32_t type)
{
    return type == KT_CHAR || type == KT_NUMERIC || type == KT_BINARY || type == KT_VARCHAR ||
           type == KT_DECIMAL;
}

// Copied rather than cast, because an item's address inside an entry need not be aligned for T.
template <typename T> T Load(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> int32_t Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Text items are copied out so that the comparisons work on aligned units.
struct Units {
    char16_t small[128];
    std::vector<char16_t> big;
    // Points into small or big of this same object, so a Units must not be copied or moved.
    const char16_t *p;
    Units(const uint8_t *src, int32_t n)
    {
        char16_t *dst = small;
        if (n > 128) {
            big.resize(size_t(n));
            dst = big.data();
        }
        if (n > 0)
            std::memcpy(dst, src, size_t(n) * 2);
        p = dst;
    }
};

int32_t CompareLong(const uint8_t *a, const uint8_t *b)
{
    // High word signed, then low word unsigned: the signed 64-bit order.
    return Order(Load<int64_t>(a), Load<int64_t>(b));
}

// One value of the given type; the comparator of a one-item key and each
// item of comparator 0 share this, except where the two differ (below).
int32_t CompareValue(int32_t type, int32_t length, const uint8_t *a, const uint8_t *b,
                     bool caseFlag, bool severalItems)
{
    switch (type) {
    case KT_CHAR:
    case KT_VARCHAR: {
        Units x(a, length), y(b, length);
        return CompareText(x.p, y.p, length, caseFlag);
    }
    case KT_DATE:
    case KT_TIME:
    case KT_TIMESTAMP: {
        Units x(a, length), y(b, length);
        // In a key of several items the date and time types are compared exactly, whatever case
        // flag the caller passed; only a one-item key follows the flag.
        return CompareText(x.p, y.p, length, severalItems ? true : caseFlag);
    }
    case KT_BOOLEAN:
        if (!severalItems)
            return Order(Load<uint16_t>(a), Load<uint16_t>(b));
        {
            Units x(a, length), y(b, length);
            return CompareText(x.p, y.p, length, true);
        }
    case KT_NUMERIC: {
        Units x(a, length), y(b, length);
        return CompareNumericText(x.p, y.p, length);
    }
    case KT_DECIMAL: {
        Units x(a, length), y(b, length);
        return CompareDecimalText(x.p, y.p, length);
    }
    case KT_TINYINT: return Order(Load<int8_t>(a), Load<int8_t>(b));
    case KT_SMALLINT: return Order(Load<int16_t>(a), Load<int16_t>(b));
    case KT_INTEGER: return Order(Load<int32_t>(a), Load<int32_t>(b));
    case KT_FLOAT: return CompareReal(Load<double>(a), Load<double>(b), KEY_FLOAT_TOLERANCE);
    case KT_REAL:
        return CompareReal(double(Load<float>(a)), double(Load<float>(b)), KEY_REAL_TOLERANCE);
    case KT_BINARY: {
        // memcmp promises only the sign of its result, so it is brought to -1, 0 or 1 like the
        // other comparisons.
        int r = length > 0 ? std::memcmp(a, b, size_t(length)) : 0;
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case KT_COUNTER:
    case KT_DWORD: return Order(Load<uint32_t>(a), Load<uint32_t>(b));
    case KT_BYTE: return Order(Load<uint8_t>(a), Load<uint8_t>(b));
    case KT_WORD: return Order(Load<uint16_t>(a), Load<uint16_t>(b));
    case KT_LONGINT: return CompareLong(a, b);
    case KT_QWORD: return Order(Load<uint64_t>(a), Load<uint64_t>(b));
    default: return 0;  // long text, update count, long binary
    }
}

} // namespace

bool KeyTypeIsText(int32_t type)
{
    switch (type) {
    case KT_CHAR: case KT_NUMERIC: case KT_DATE: case KT_TIME: case KT_TIMESTAMP:
    case KT_BOOLEAN: case KT_VARCHAR: case KT_DECIMAL:
        return true;
    default:
        return false;
    }
}

int32_t LookupKeyType(const char16_t *name, int32_t *type, int32_t *length)
{
    if (!name)
        return -1;
    for (const TypeRow &row : kTypeRows) {
        size_t i = 0;
        for (; row.name[i] && name[i]; ++i)
            if (Fold(name[i]) != char16_t(row.name[i]))
                break;
        // Both names must end together: "int" stops partway through "integer" and does not match
        // it.
        if (row.name[i] == 0 && name[i] == 0) {
            if (type)
                *type = row.type;
            if (length)
                *length = row.length;
            return 0;
        }
    }
    return -1;
}

int32_t KeyTypeName(int32_t type, std::u16string *out)
{
    // A type outside 1 to 23 still yields the text "Unknown", along with the code -1.
    const char *name = (type >= 1 && type <= 23) ? kTypeRows[type - 1].name : "Unknown";
    if (out) {
        out->clear();
        for (const char *p = name; *p; ++p)
            out->push_back(char16_t(*p));
    }
    return (type >= 1 && type <= 23) ? 0 : -1;
}

namespace {

// Stops after six digits, so the value is at most 999999 and cannot overflow. With no digit at all
// the value is 0 and p stays where it was.
const char16_t *ReadNumber(const char16_t *p, int32_t *value)
{
    int32_t v = 0;
    for (int digits = 0; digits < 6 && *p >= u'0' && *p <= u'9'; ++digits, ++p)
        v = v * 10 + (*p - u'0');
    *value = v;
    return p;
}

} // namespace

// Reads one item, such as "total numeric(10:2),", and returns the position after its comma, where
// the next call goes on. Null means the item could not be read. A null p is accepted and answered
// with null.
const char16_t *ParseKeyItem(const char16_t *p, KeyItem *item)
{
    if (!p || !item)
        return nullptr;
    std::memset(item, 0, sizeof *item);
    while (IsSpace(*p))
        ++p;
    // A bare name ends at the first space; brackets or double quotes let a name contain spaces.
    char16_t close = u' ';
    if (*p == u'[') {
        close = u']';
        ++p;
    } else if (*p == u'"') {
        close = u'"';
        ++p;
    }
    int n = 0;
    while (*p && *p != close) {
        // Units past the limit are dropped but still stepped over, so a long name is cut rather
        // than refused.
        if (n < KEY_NAME_MAX)
            item->name[n++] = *p;
        ++p;
    }
    if (*p == 0)
        return nullptr;  // no type after the name
    ++p;                 // the end mark
    while (IsSpace(*p))
        ++p;
    char16_t typeName[32] = {};
    n = 0;
    while (*p && *p != u'(' && *p != u',' && !IsSpace(*p)) {
        if (n < 31)
            typeName[n] = *p;
        // Counts past the buffer's end on purpose: the n > 31 test below then refuses an overlong
        // type name instead of matching its cut form.
        ++n;
        ++p;
    }
    int32_t type = 0, length = 0;
    if (n > 31 || LookupKeyType(typeName, &type, &length) != 0)
        return nullptr;
    while (IsSpace(*p))
        ++p;
    int32_t givenLength = -1, decimals = 0;
    if (*p == u'(') {
        p = ReadNumber(p + 1, &givenLength);
        if (*p == u':')
            p = ReadNumber(p + 1, &decimals);
    }
    if (*p == u')')
        ++p;
    while (IsSpace(*p))
        ++p;
    if (*p == u',')
        ++p;
    // A length given for a fixed-size type is ignored: "integer(9)" keeps its 4 bytes.
    if (TakesLength(type) && givenLength >= 0)
        length = givenLength;
    if (type == KT_VARCHAR && givenLength < 0)
        length = 255;
    item->type = type;
    item->length = length;
    item->decimals = type == KT_NUMERIC ? decimals : 0;
    // The real offset is set by LayoutKey, which needs the items before this one.
    item->offset = 0;
    return p;
}

// Gives the number of items to pass to ParseKeyDefinition. Null or empty text still counts as 1,
// and the parser then refuses it.
int32_t CountKeyItems(const char16_t *text)
{
    int32_t n = 1;
    for (const char16_t *p = text; p && *p; ++p)
        if (*p == u',')
            ++n;
    return n;
}

// Stops at the first item it cannot read, leaving the items before it filled in. Text after the
// last requested item is not looked at.
int32_t ParseKeyDefinition(const char16_t *text, KeyItem *items, int32_t count)
{
    const char16_t *p = text;
    for (int32_t i = 0; i < count; ++i) {
        p = ParseKeyItem(p, &items[i]);
        if (!p)
            return KEY_BAD_DEFINITION;
    }
    return 0;
}

// Width in bytes: a date of 8 units takes 16, an integer of length 4 takes 4.
int32_t KeyItemWidth(const KeyItem &item)
{
    return KeyTypeIsText(item.type) ? item.length * 2 : item.length;
}

// Places each item on its natural boundary: a smallint followed by a float gets offsets 0 and 8
// and a key length of 16. Stored keys depend on these offsets, so a change here makes existing
// entries unreadable.
int32_t LayoutKey(KeyItem *items, int32_t count, int32_t *keyLength)
{
    int64_t end = 0;
    bool wide = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t width = KeyItemWidth(items[i]);
        if (width < 0)
            return KEY_BAD_DEFINITION;
        // Binary items are packed without padding, text goes on 2-byte boundaries, and numbers
        // align to their own width.
        int64_t align = items[i].type == KT_BINARY ? 1 : (KeyTypeIsText(items[i].type) ? 2 : width);
        if (align > 8)
            align = 8;
        if (i > 0 && align > 1)
            end = (end + align - 1) / align * align;
        items[i].offset = int32_t(end);
        end += width;
        // Only items after the first make the key round to 8. A float followed by a smallint ends
        // at 10 and rounds to 12, not 16.
        if (i > 0 && (items[i].type == KT_FLOAT || items[i].type == KT_LONGINT ||
                      items[i].type == KT_QWORD))
            wide = true;
        // Checked on every pass, so that the next item's offset fits in 32 bits.
        if (end > 0x7FFFFFF)
            return KEY_BAD_DEFINITION;
    }
    const int64_t round = wide ? 8 : 4;
    end = (end + round - 1) / round * round;
    if (keyLength)
        *keyLength = int32_t(end);
    return 0;
}

// Writes the table's main name and the stored length, not the wording first given: "id int64"
// comes back as "id longint", and a varchar without a length as "varchar(255)".
int32_t FormatKeyDefinition(const KeyItem *items, int32_t count, std::u16string *out)
{
    out->clear();
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            *out += u", ";
        for (int k = 0; k < 32 && items[i].name[k]; ++k)
            out->push_back(items[i].name[k]);
        out->push_back(u' ');
        std::u16string name;
        KeyTypeName(items[i].type, &name);
        *out += name;
        auto number = [&](int32_t v) {
            for (char c : std::to_string(v))
                out->push_back(char16_t(c));
        };
        switch (items[i].type) {
        case KT_CHAR: case KT_BINARY: case KT_VARCHAR: case KT_DECIMAL:
            *out += u"(";
            number(items[i].length);
            *out += u")";
            break;
        case KT_NUMERIC:
            *out += u"(";
            number(items[i].length);
            *out += u":";
            number(items[i].decimals);
            *out += u")";
            break;
        default:
            break;
        }
    }
    return 0;
}

// Compares up to length units, stopping early where both texts hold a zero, so what follows the
// terminator has no effect. With caseFlag false, folding decides only whether two units are equal;
// unequal ones are ordered by their raw values, so 'B' (66) comes before 'a' (97) in either mode.
int32_t CompareText(const char16_t *a, const char16_t *b, int32_t length, bool caseFlag)
{
    for (int32_t i = 0; i < length; ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y) {
            if (x == 0)
                return 0;
            continue;
        }
        if (!caseFlag && Fold(x) == Fold(y))
            continue;
        return x < y ? -1 : 1;
    }
    return 0;
}

// Orders right-justified number text without converting it. Fewer leading blanks mean a longer
// number, so "  12" is below " 123". This holds only when both sides have the same width and
// number of decimals.
int32_t CompareNumericText(const char16_t *a, const char16_t *b, int32_t length)
{
    int32_t ba = 0, bb = 0;
    while (ba < length && a[ba] == u' ')
        ++ba;
    while (bb < length && b[bb] == u' ')
        ++bb;
    const bool na = ba < length && a[ba] == u'-';
    const bool nb = bb < length && b[bb] == u'-';
    if (na != nb)
        return na ? -1 : 1;
    if (!na) {
        if (ba != bb)
            return ba > bb ? -1 : 1;
        return CompareText(a + ba, b + bb, length - ba, true);
    }
    // For negatives both tests turn round: "  -5" has more blanks than " -12" and is the greater,
    // and at equal width the text order is negated.
    if (ba != bb)
        return ba > bb ? 1 : -1;
    return -CompareText(a + ba, b + bb, length - ba, true);
}

// Takes the longest leading part that reads as a number, so "12x" gives 12; blank or unreadable
// text gives 0.
double ParseDecimalText(const char16_t *text, int32_t length)
{
    std::string s;
    for (int32_t i = 0; i < length && text[i]; ++i) {
        char16_t c = text[i];
        if (c > 0x7F)
            break;
        s.push_back(char(c));
    }
    const char *begin = s.c_str();
    char *end = nullptr;
    double v = std::strtod(begin, &end);
    return end == begin ? 0.0 : v;
}

int32_t CompareDecimalText(const char16_t *a, const char16_t *b, int32_t length)
{
    return CompareReal(ParseDecimalText(a, length), ParseDecimalText(b, length),
                       KEY_FLOAT_TOLERANCE);
}

int32_t CompareReal(double a, double b, double t)
{
    // Values less than t apart count as equal: with t = 0.5, 1.0 equals 1.3 but is below 1.5. The
    // a == b test is needed for equal infinities and for values so large that adding t changes
    // nothing.
    if (a == b || (b - t < a && a < b + t))
        return 0;
    return a >= b + t ? 1 : -1;
}

// A nonzero comparator is the type of a one-item key, read at offset 0; otherwise the items are
// compared in turn and the first difference decides. With tieBreak, equal keys are ordered by the
// four bytes after the key, which both entries must then have.
int32_t CompareEntries(const KeyDefinition &def, const uint8_t *a, const uint8_t *b,
                       bool tieBreak, bool caseFlag)
{
    const int32_t c = def.comparator;
    if (c != 0 && c != KT_LONGVARCHAR && c != KT_UPDATECOUNT && c != KT_LONGVARBINARY &&
        def.count >= 1) {
        int32_t r = CompareValue(c, def.items[0].length, a, b, caseFlag, false);
        if (r != 0 || !tieBreak)
            return r;
        return Order(Load<int32_t>(a + def.keyLength), Load<int32_t>(b + def.keyLength));
    }
    for (int32_t i = 0; i < def.count; ++i) {
        const KeyItem &it = def.items[i];
        int32_t r = CompareValue(it.type, it.length, a + it.offset, b + it.offset, caseFlag, true);
        if (r != 0)
            return r;
    }
    if (!tieBreak)
        return 0;
    // Byte order here, unlike the signed number order used for one-item keys. On a little-endian
    // machine 256 (00 01 00 00) comes before 1 (01 00 00 00), so sharing one tie-break between the
    // two paths would change the order of duplicates.
    int r = std::memcmp(a + def.keyLength, b + def.keyLength, 4);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

} // namespace karst2nt
