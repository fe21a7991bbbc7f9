/*
 * Adapts helpers of the engine core to the query engine's string and table types and adds a few
 * wide-text conversions of its own. Text results come back in a WString, so callers do not handle
 * the core's raw buffers or free its memory. The number conversions skip leading white space, take
 * one optional sign and answer 0 for text without a number instead of reporting an error. Locking
 * passes straight through, so a caller that locks a table semaphore must also unlock it.
 */
#include "karstx/query/CoreServicesNeeded.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <type_traits>
#include <cwctype>
#include <vector>

#include "karstx/core/base/KarstDateTime.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstLongValues.h"

namespace karstx::query {

std::size_t WideLength(const char16_t *text)
{
    // A null text counts as empty.
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

bool IsWhiteSpace(char16_t c)
{
    // ASCII is settled by the list alone; the C locale is asked only about characters above 127.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
        || (c > 127 && std::iswspace(static_cast<wint_t>(c)));
}

char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

// The text must not be null; the number conversions below put an empty text in its place first.
const char16_t *SkipWhiteSpace(const char16_t *text)
{
    while (*text && IsWhiteSpace(*text))
        ++text;
    return text;
}

int LockTableSemaphore(TableHandle *table)
{
    // The qualification matters: the bare name would find this wrapper itself.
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
    // Casts the untyped entry at a DRV_ id to the type of the slot it fills. The compiler cannot
    // check that id and slot belong together, so a new line must pair them correctly.
    auto bind = [&procs](auto &slot, int id) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(procs[static_cast<std::size_t>(id)]); };
    bind(p.OpenIndex, DRV_OPEN_INDEX);
    bind(p.AllocKey, DRV_ALLOC_KEY);
    bind(p.FreeKey, DRV_FREE_KEY);
    bind(p.FindRecord, DRV_FIND_RECORD);
    bind(p.CurrentKey, DRV_CURRENT_KEY);
    bind(p.NextKey, DRV_NEXT_KEY);
    bind(p.PreviousKey, DRV_PREVIOUS_KEY);
    bind(p.TopIndex, DRV_TOP_INDEX);
    bind(p.SeekKey, DRV_SEEK_KEY);
    bind(p.QueryTableSize, DRV_QUERY_TABLE_SIZE);
    bind(p.QueryVardataSize, DRV_QUERY_VARDATA_SIZE);
    bind(p.RetrieveVardataItem, DRV_RETRIEVE_VARDATA_ITEM);
    return p;
}

bool DriverHasKeyCursor(const DatabaseHandle *database)
{
    if (!database || !database->driver)
        return false;
    const auto &procs = database->driver->procedures;
    // Opening an index and seeking a key are not among the required procedures, so a true answer
    // says nothing about those two.
    for (int id : {DRV_ALLOC_KEY, DRV_FREE_KEY, DRV_FIND_RECORD, DRV_CURRENT_KEY, DRV_NEXT_KEY, DRV_PREVIOUS_KEY,
                   DRV_TOP_INDEX})
        if (!procs[static_cast<std::size_t>(id)])
            return false;
    return true;
}

int QueryTableRowCount(TableHandle *table, std::int32_t *count)
{
    std::uint32_t n = 0;
    int rc = karstx::QueryTableRowCount(table, &n);
    *count = n > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
    return rc;
}

int LoadVardataString(TableHandle *table, std::uint32_t ref, WString &out)
{
    out.clear();
    if (!table)
        return DBERR_NULL_PTR_PARAM;
    char16_t *text = nullptr;
    int rc = karstx::LoadVardataText(table->database, &table->vardata, ref, &text);
    if (rc == DBSUCCESS && text)
        out = text;
    // The text is owned here once the core has returned it, so it is released on failure too; free
    // accepts null.
    std::free(text);
    return rc;
}

WString PaddedText(WString text, std::size_t width, char16_t fill)
{
    if (text.size() >= width)
        return text;
    std::size_t n = text.size();
    // One character more than the width leaves room for a terminator while the core pads in place.
    // "ab" with width 5 grows to 6 characters and is cut back to 5 below.
    text.resize(width + 1, u'\0');
    karstx::PadWideString(text.data(), static_cast<int>(width), fill);
    text.resize(n < width ? width : n);
    return text;
}

namespace {

// A value read by one of the core's counting readers: counted, then copied.
template <class Reader>
const char16_t *readCounted(Reader read, const char16_t *text, WString &out)
{
    std::int32_t length = 0;
    // Two passes: with a null buffer the reader only reports the length, then it is called again
    // with the real room, terminator included. A value of 63 characters still fits the stack
    // buffer, one of 64 takes the vector.
    read(text, nullptr, &length);
    // A short value (a key of a lookup) is read on the stack.
    std::size_t size = static_cast<std::size_t>(length > 0 ? length : 0) + 1;
    char16_t small[64];
    std::vector<char16_t> large;
    char16_t *buffer = small;
    if (size > std::size(small)) {
        large.assign(size, u'\0');
        buffer = large.data();
    } else {
        std::fill(small, small + size, u'\0');
    }
    std::int32_t room = static_cast<std::int32_t>(size);
    const char16_t *next = read(text, buffer, &room);
    out.assign(buffer);
    return next;
}

} // namespace

const char16_t *ReadValueText(const char16_t *text, WString &out)
{
    const char16_t *next = readCounted(karstx::ReadValueToken, text, out);
    // A braced value runs up to and including its closing brace, which the
    // core's reader leaves in the text.
    if (text && *text == u'{' && *next == u'}') {
        out.push_back(u'}');
        ++next;
    }
    return next;
}

const char16_t *ReadValueListText(const char16_t *text, WString &out)
{
    return readCounted(karstx::ReadValueList, text, out);
}

static std::string Narrow(const char16_t *text)
{
    // Numbers consist of ASCII characters, so a foreign character may become '?': it ends the
    // number at the same place.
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
    // from_chars accepts no plus sign, so the sign is taken off here. A second one, as in "+-5",
    // makes the result 0.
    if (b < e && (*b == '+' || *b == '-')) {
        negative = *b == '-';
        ++b;
    }
    if (b < e && (*b == '+' || *b == '-'))
        return 0.0;
    double v = 0.0;
    // from_chars ignores the locale, so the decimal point is a period everywhere. It reads the
    // longest number at the start: "12.5kg" gives 12.5.
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -v : v;
}

// Base-0 conversion as the C library reads it; false when no digits.
static bool ParseBase0(const char16_t *text, bool &negative, unsigned long long &magnitude, bool &overflow)
{
    const char16_t *w = SkipWhiteSpace(text ? text : u"");
    // A plain decimal of up to 19 digits (a key of a lookup) is read here:
    // it cannot overflow, and base 0 reads it as decimal since it does not
    // begin with 0. Anything else goes through the C library's reading.
    {
        const char16_t *q = w;
        bool minus = false;
        if (*q == u'+' || *q == u'-')
            minus = *q++ == u'-';
        if (*q >= u'1' && *q <= u'9') {
            unsigned long long v = 0;
            int digits = 0;
            for (; *q >= u'0' && *q <= u'9' && digits < 19; ++q, ++digits)
                v = v * 10 + static_cast<unsigned long long>(*q - u'0');
            // A digit still waiting here is the twentieth, which may overflow; such a text falls
            // through to strtoull, which reports that.
            if (!(*q >= u'0' && *q <= u'9')) {
                negative = minus;
                magnitude = v;
                overflow = false;
                return true;
            }
        }
    }
    std::string s = Narrow(w);
    const char *p = s.c_str();
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    errno = 0;
    char *end = nullptr;
    // The prefix picks the base: "0x1F" gives 31, "017" gives 15.
    magnitude = std::strtoull(p, &end, 0);
    overflow = errno == ERANGE;
    // strtoull takes a sign of its own, so a second sign has to be refused explicitly.
    return end != p && *p != '+' && *p != '-';
}

std::int32_t WideToInt32(const char16_t *text)
{
    bool neg, ovf;
    unsigned long long m;
    if (!ParseBase0(text, neg, m, ovf))
        return 0;
    // The negative side reaches one further: a magnitude of 2147483648 is valid here but is
    // clamped to 2147483647 without the minus.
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
    // Too large a magnitude is clamped whatever its sign; a smaller negative one wraps below, so
    // "-2" gives 4294967294.
    if (ovf || m > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    std::uint32_t v = static_cast<std::uint32_t>(m);
    return neg ? static_cast<std::uint32_t>(0u - v) : v;
}

WString NumericText(const WString &text, int width, int decimals)
{
    // The core formats in place: room for the longer of the text and the width.
    std::vector<char16_t> buffer(std::max<std::size_t>(text.size(), static_cast<std::size_t>(std::max(width, 0))) + 2,
                                 u'\0');
    std::copy(text.begin(), text.end(), buffer.begin());
    karstx::NormalizeNumericText(buffer.data(), width, decimals);
    return WString(buffer.data());
}

int ParseDateTimeEscapeText(const char16_t *text, WString &digits)
{
    char16_t out[32] = {};
    int rc = karstx::ParseDateTimeEscape(text, out);
    // The caller's digits stay untouched when the escape is refused.
    if (rc == DBSUCCESS)
        digits = out;
    return rc;
}

} // namespace karstx::query
