#include "karstx/query/CoreServicesNeeded.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <type_traits>
#include <cwctype>

#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstResultCodes.h"

namespace karstx::query {

std::size_t WideLength(const char16_t *text)
{
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

bool IsWhiteSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
        || (c > 127 && std::iswspace(static_cast<wint_t>(c)));
}

char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

const char16_t *SkipWhiteSpace(const char16_t *text)
{
    while (*text && IsWhiteSpace(*text))
        ++text;
    return text;
}

int LockTableSemaphore(TableHandle *table)
{
    return karstx::LockTableSemaphore(table);
}

int UnlockTableSemaphore(TableHandle *table)
{
    return karstx::UnlockTableSemaphore(table);
}

DriverKeyProcs DriverProcsOf(const DatabaseHandle *database)
{
    DriverKeyProcs p;
    if (!database || !database->driver)
        return p;
    const auto &procs = database->driver->procedures;
    auto bind = [&procs](auto &slot, int id) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(procs[static_cast<std::size_t>(id)]); };
    bind(p.OpenIndex, DRV_OPEN_INDEX);
    bind(p.AllocKey, DRV_ALLOC_KEY);
    bind(p.FreeKey, DRV_FREE_KEY);
    bind(p.FindRecord, DRV_FIND_RECORD);
    bind(p.CurrentKey, DRV_CURRENT_KEY);
    bind(p.NextKey, DRV_NEXT_KEY);
    bind(p.PreviousKey, DRV_PREVIOUS_KEY);
    bind(p.TopIndex, DRV_TOP_INDEX);
    bind(p.QueryTableSize, DRV_QUERY_TABLE_SIZE);
    bind(p.QueryVardataSize, DRV_QUERY_VARDATA_SIZE);
    bind(p.RetrieveVardataItem, DRV_RETRIEVE_VARDATA_ITEM);
    return p;
}

int QueryTableRowCount(TableHandle *table, std::int32_t *count)
{
    std::uint32_t n = 0;
    int rc = karstx::QueryTableRowCount(table, &n);
    *count = n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
    return rc;
}

int LoadVardataText(TableHandle *table, std::uint32_t ref, WString &out)
{
    out.clear();
    if (ref == 0)
        return 0;
    DriverKeyProcs drv = DriverProcsOf(table ? table->database : nullptr);
    if (!drv.QueryVardataSize || !drv.RetrieveVardataItem)
        return DBERR_FILE_SEEK;
    std::uint32_t length = 0, capacity = 0;
    if (int rc = drv.QueryVardataSize(&table->vardata, ref, &length, &capacity))
        return rc;
    // A buffer that holds the item whichever of the two sizes it fills.
    std::size_t bytes = std::max<std::size_t>(length, capacity);
    if (bytes > (1u << 30))
        return DBERR_MEMORY_ALLOC;
    WString buf(bytes / 2 + 2, u'\0');
    if (int rc = drv.RetrieveVardataItem(&table->vardata, ref, buf.data()))
        return rc;
    buf.resize(std::min(WideLength(buf.c_str()), bytes / 2));
    out = std::move(buf);
    return 0;
}

static bool EqualNoCase(const char16_t *a, const char16_t *b)
{
    for (; *a && *b; ++a, ++b)
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return false;
    return *a == *b;
}

TableColumn *FindTableColumn(TableHandle *table, const char16_t *name)
{
    if (!table || !name)
        return nullptr;
    auto byNumber = [table](long n) -> TableColumn * {
        return (n >= 1 && n <= static_cast<long>(table->columnCount)) ? &table->columns[n - 1] : nullptr;
    };
    name = SkipWhiteSpace(name);
    if (*name == u'#') {
        const char16_t *p = name + 1;
        long n = 0;
        if (*p < u'0' || *p > u'9')
            return nullptr;
        for (; *p >= u'0' && *p <= u'9' && n < 100000; ++p)
            n = n * 10 + (*p - u'0');
        return byNumber(n);
    }
    WString plain(name);
    if (!plain.empty() && plain.front() == u'[') {
        auto close = plain.find(u']');
        plain = plain.substr(1, close == WString::npos ? WString::npos : close - 1);
    }
    for (std::uint32_t i = 0; i < table->columnCount; ++i)
        if (EqualNoCase(table->columns[i].name, plain.c_str()))
            return &table->columns[i];
    return nullptr;
}

void PadWideString(WString &text, std::size_t width, char16_t fill)
{
    if (text.size() < width)
        text.append(width - text.size(), fill);
}

int FindSubstring(const char16_t *text, const char16_t *pattern, bool caseSensitive)
{
    std::size_t n = WideLength(text), m = WideLength(pattern);
    if (m == 0)
        return n == 0 ? 0 : -1;
    for (std::size_t i = 0; i + m <= n; ++i) {
        std::size_t k = 0;
        for (; k < m; ++k) {
            char16_t a = text[i + k], b = pattern[k];
            if (!caseSensitive) {
                a = AsciiUpper(a);
                b = AsciiUpper(b);
            }
            if (a != b)
                break;
        }
        if (k == m)
            return static_cast<int>(i);
    }
    return -1;
}

int FindInField(const char16_t *field, const char16_t *pattern, int width, bool caseSensitive)
{
    WString copy;
    for (int i = 0; i < width && field[i]; ++i)
        copy.push_back(field[i]);
    while (!copy.empty() && copy.back() == u' ')
        copy.pop_back();
    return FindSubstring(copy.c_str(), pattern, caseSensitive);
}

const char16_t *ReadValueToken(const char16_t *text, WString &out)
{
    out.clear();
    const char16_t *p = text;
    if (*p == u'\'') {
        ++p;
        while (*p) {
            if (*p == u'\'') {
                if (p[1] == u'\'') {
                    out.push_back(u'\'');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            out.push_back(*p++);
        }
        return p;
    }
    if (*p == u'{') {
        while (*p && *p != u'}')
            out.push_back(*p++);
        if (*p == u'}')
            out.push_back(*p++);
        return p;
    }
    while (*p && *p != u' ' && *p != u',')
        out.push_back(*p++);
    return p;
}

const char16_t *ReadValueList(const char16_t *text, WString &out)
{
    out.clear();
    const char16_t *p = text;
    for (;;) {
        if (*p == u'\'') {
            out.push_back(*p++);
            while (*p) {
                if (*p == u'\'') {
                    if (p[1] == u'\'') {
                        out.append(u"''");
                        p += 2;
                        continue;
                    }
                    out.push_back(*p++);
                    break;
                }
                out.push_back(*p++);
            }
        } else if (*p == u'{') {
            while (*p && *p != u'}')
                out.push_back(*p++);
            if (*p == u'}')
                out.push_back(*p++);
        } else {
            while (*p && *p != u',' && !IsWhiteSpace(*p))
                out.push_back(*p++);
        }
        const char16_t *q = SkipWhiteSpace(p);
        if (*q != u',')
            return p;
        out.push_back(u',');
        p = SkipWhiteSpace(q + 1);
    }
}

static std::string Narrow(const char16_t *text)
{
    std::string s;
    for (; text && *text; ++text)
        s.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return s;
}

double WideToDouble(const char16_t *text)
{
    std::string s = Narrow(SkipWhiteSpace(text ? text : u""));
    const char *b = s.c_str(), *e = b + s.size();
    bool negative = false;
    if (b < e && (*b == '+' || *b == '-')) {
        negative = *b == '-';
        ++b;
    }
    if (b < e && (*b == '+' || *b == '-'))
        return 0.0;
    double v = 0.0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -v : v;
}

// Base-0 conversion as the C library reads it; false when no digits.
static bool ParseBase0(const char16_t *text, bool &negative, unsigned long long &magnitude, bool &overflow)
{
    std::string s = Narrow(SkipWhiteSpace(text ? text : u""));
    const char *p = s.c_str();
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    errno = 0;
    char *end = nullptr;
    magnitude = std::strtoull(p, &end, 0);
    overflow = errno == ERANGE;
    return end != p && *p != '+' && *p != '-';
}

std::int32_t WideToInt32(const char16_t *text)
{
    bool neg, ovf;
    unsigned long long m;
    if (!ParseBase0(text, neg, m, ovf))
        return 0;
    if (neg)
        return (ovf || m > 2147483648ull) ? INT32_MIN : static_cast<std::int32_t>(-static_cast<long long>(m));
    return (ovf || m > 2147483647ull) ? INT32_MAX : static_cast<std::int32_t>(m);
}

std::uint32_t WideToUInt32(const char16_t *text)
{
    bool neg, ovf;
    unsigned long long m;
    if (!ParseBase0(text, neg, m, ovf))
        return 0;
    if (ovf || m > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    std::uint32_t v = static_cast<std::uint32_t>(m);
    return neg ? static_cast<std::uint32_t>(0u - v) : v;
}

std::int64_t ParseInt64Wide(const char16_t *text)
{
    const char16_t *p = SkipWhiteSpace(text ? text : u"");
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    std::uint64_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        v = v * 10 + static_cast<std::uint64_t>(*p - u'0');
    return static_cast<std::int64_t>(negative ? 0 - v : v);
}

WString NormalizeNumericText(const WString &text, int width, int decimals)
{
    char buf[512];
    double v = WideToDouble(text.c_str());
    std::snprintf(buf, sizeof buf, "%*.*f", width < 0 ? 0 : (width > 200 ? 200 : width),
                  decimals < 0 ? 0 : (decimals > 100 ? 100 : decimals), v);
    std::string s(buf);
    if (width >= 0 && s.size() > static_cast<std::size_t>(width))
        s = s.substr(s.size() - static_cast<std::size_t>(width));
    return WString(s.begin(), s.end());
}

static int ValidateDateDigits(const char16_t *d)
{
    int year = (d[0] - u'0') * 1000 + (d[1] - u'0') * 100 + (d[2] - u'0') * 10 + (d[3] - u'0');
    int month = (d[4] - u'0') * 10 + (d[5] - u'0');
    int day = (d[6] - u'0') * 10 + (d[7] - u'0');
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return DBERR_INVALID_MONTH;
    if (day < 1)
        return DBERR_INVALID_DAY;
    if (month == 2) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (day > (leap ? 29 : 28))
            return day == 29 ? DBERR_NOT_A_LEAP_YEAR : DBERR_INVALID_DAY;
        return 0;
    }
    return day > lengths[month - 1] ? DBERR_INVALID_DAY : 0;
}

static int ValidateTimeDigits(const char16_t *d)
{
    int hour = (d[0] - u'0') * 10 + (d[1] - u'0');
    int minute = (d[2] - u'0') * 10 + (d[3] - u'0');
    int second = (d[4] - u'0') * 10 + (d[5] - u'0');
    if (minute > 59)
        return DBERR_INVALID_MINUTE;
    if (second > 59)
        return DBERR_INVALID_SECONDS;
    if (hour > 24)
        return DBERR_INVALID_HOUR;
    return 0;
}

int ParseDateTimeEscape(const char16_t *text, WString &digits)
{
    const char16_t *p = text;
    if (*p != u'{')
        return DBERR_INVALID_DATETIME_ESCAPE;
    ++p;
    while (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n')
        ++p;
    const char16_t *mask = nullptr;
    int kind = 0;
    if (*p == u'd') {
        mask = u" '9999-99-99'}";
        kind = 1;
        ++p;
    } else if (p[0] == u't' && p[1] == u's') {
        mask = u" '9999-99-99 99:99:99'}";
        kind = 3;
        p += 2;
    } else if (p[0] == u't' && p[1] == u' ') {
        mask = u" '99:99:99'}";
        kind = 2;
        ++p;
    } else {
        return DBERR_INVALID_DATETIME_ESCAPE;
    }
    WString out;
    for (const char16_t *m = mask; *m; ++m, ++p) {
        if (*m == u'9') {
            if (*p < u'0' || *p > u'9')
                return DBERR_INVALID_DATETIME_ESCAPE;
            out.push_back(*p);
        } else if (*p != *m) {
            return DBERR_INVALID_DATETIME_ESCAPE;
        }
    }
    int rc = 0;
    if (kind == 1)
        rc = ValidateDateDigits(out.c_str());
    else if (kind == 2)
        rc = ValidateTimeDigits(out.c_str());
    else if (!(rc = ValidateDateDigits(out.c_str())))
        rc = ValidateTimeDigits(out.c_str() + 8);
    if (rc)
        return rc;
    digits = out;
    return 0;
}

} // namespace karstx::query
