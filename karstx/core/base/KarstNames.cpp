/*
 * Turns type and action words into numeric codes, reads and writes quoted tokens and lists,
 * formats numbers, shapes padded fields, builds paths and creates files, and hands out zeroed
 * memory and growable arrays. Text is UTF-16 throughout and becomes UTF-8 just before a path
 * reaches a system call. Functions without a capacity parameter rely on the caller for enough room
 * in the output buffer. The token readers share one bounded writer, and both number formatters
 * share one fallback routine. Apart from constant tables nothing is shared between calls;
 * SpareBlock and DynArray carry their own state.
 */
#include "karstx/core/base/KarstNames.h"

#include "karstx/core/base/EngineInstance.h"

#include "karstx/core/base/KarstFormat.h"
#include "records/KarstResultCodes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <malloc.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace karstx {

namespace {

// One spelling of a column type. Several spellings may share a code, and a width of 0 marks types
// whose size the name alone does not give, such as char or numeric.
struct TypeName {
    const char16_t *name;
    std::int32_t code;
    std::int32_t width;
};

// Searched in this order; the first entry of a code is its canonical name.
const TypeName kTypeNames[] = {
    {u"char", 1, 0},          {u"longvarchar", 2, 4},   {u"numeric", 3, 0},     {u"date", 4, 8},
    {u"time", 5, 6},          {u"timestamp", 6, 14},    {u"tinyint", 7, 1},     {u"smallint", 8, 2},
    {u"integer", 9, 4},       {u"float", 10, 8},        {u"real", 11, 4},       {u"binary", 12, 0},
    {u"boolean", 13, 1},      {u"counter", 14, 4},      {u"byte", 15, 1},       {u"word", 16, 2},
    {u"dword", 17, 4},        {u"updatecount", 18, 2},  {u"longvarbinary", 19, 4}, {u"varchar", 20, 4},
    {u"decimal", 21, 0},      {u"longint", 22, 8},      {u"qword", 23, 8},      {u"int", 9, 4},
    {u"short", 8, 2},         {u"long", 9, 4},          {u"varbinary", 12, 0},  {u"vstring", 2, 4},
    {u"fstring", 1, 0},       {u"blob", 19, 4},         {u"double", 10, 8},     {u"floating", 21, 0},
    {u"int8", 7, 1},          {u"int16", 8, 2},         {u"int32", 9, 4},       {u"uint8", 15, 1},
    {u"uint16", 16, 2},       {u"uint32", 17, 4},       {u"memo", 2, 4},        {u"int64", 22, 8},
    {u"uint64", 23, 8},       {u"ulongint", 23, 8},     {u"longlong", 22, 8},   {u"ulonglong", 23, 8},
};
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 44);

// One spelling of an update action; the operator forms share the code of their word, so "+=" and
// "add" both give 51.
struct ActionName {
    const char16_t *name;
    std::int32_t code;
};

const ActionName kActionNames[] = {
    {u"set", 50},  {u"add", 51},  {u"sub", 52},  {u"mul", 53},     {u"div", 54}, {u"fmul", 55},
    {u"fdiv", 56}, {u"chg", 57},  {u"lwr", 58},  {u"upr", 59},     {u"sbit", 60}, {u"rbit", 61},
    {u"current", 62}, {u"+=", 51}, {u"-=", 52}, {u"*=", 53},     {u"/=", 54},
};

// Only the ASCII letters are folded here and in lower(); accented and other letters pass
// unchanged, so names that differ in the case of such letters count as different.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

const TypeName *findType(const char16_t *name)
{
    for (const auto &t : kTypeNames)
        if (CompareNoCase(t.name, name) == 0)
            return &t;
    return nullptr;
}

// Copies a character into the bounded output, counting it in any case.
struct TokenOut {
    // May be null: put() then only counts, which lets a caller measure a token first.
    char16_t *out;
    std::int32_t capacity;
    // The full length of the token, not what was stored. With capacity 4 and the token abcdef,
    // "abc" is stored and length ends at 6, so a caller sees the cut by comparing length with its
    // capacity.
    std::int32_t length = 0;
    void put(char16_t c)
    {
        // The last place is kept for the terminator that finish() writes.
        if (out && length < capacity - 1)
            out[length] = c;
        ++length;
    }
    void finish()
    {
        if (out && capacity > 0)
            out[length < capacity - 1 ? length : capacity - 1] = 0;
    }
};

// Reads one token and returns where it stopped. For 'it''s' the plain form yields it's (4
// characters), while raw keeps the outer and doubled quotes (7 characters), so the result can be
// parsed again.
const char16_t *readToken(const char16_t *pos, TokenOut &o, bool raw)
{
    if (*pos == u'\'') {
        if (raw)
            o.put(*pos);
        ++pos;
        while (*pos) {
            if (*pos == u'\'') {
                // A doubled quote stands for one quote inside the text and does not end it.
                if (pos[1] == u'\'') {
                    o.put(u'\'');
                    if (raw)
                        o.put(u'\'');
                    pos += 2;
                    continue;
                }
                if (raw)
                    o.put(u'\'');
                return pos + 1;
            }
            o.put(*pos++);
        }
        // The text ended before a closing quote; what was read so far is kept and the position
        // stays on the terminator.
        return pos;
    }
    // The opening brace is copied but the closing one is neither copied nor passed: ReadValueList
    // adds it itself, and other callers find the position on it.
    if (*pos == u'{') {
        while (*pos && *pos != u'}')
            o.put(*pos++);
        return pos;
    }
    // A bare token ends at a blank or comma, which is left for the caller; an empty token is
    // possible.
    while (*pos && *pos != u' ' && *pos != u',')
        o.put(*pos++);
    return pos;
}

std::string toUtf8(const char16_t *text)
{
    std::string s;
    for (std::size_t i = 0; text && text[i]; ++i) {
        std::uint32_t c = text[i];
        // Looking at text[i + 1] stays inside the string, because text[i] is not the terminator
        // here.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, written below as four bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Index just after the last separator of either kind, so it is also the start of the file name: 3
// for "/a/b.c", 0 when there is no separator.
std::size_t lastSeparatorEnd(const char16_t *path)
{
    std::size_t end = 0;
    for (std::size_t i = 0; path[i]; ++i)
        if (isSeparator(path[i]))
            end = i + 1;
    return end;
}

// Limits of the direct fixed-notation path of FormatDoubleF (the largest
// finite double has 309 digits before the point).
constexpr int kFastDecimals = 40;
// Wider fields take the slower formatter path.
constexpr int kFastWidth = 4096;
// A sign, 309 digits, the point and 40 decimals come to 351 characters, so no value admitted to
// the fast path overflows this.
constexpr std::size_t kFastDigits = 360;

// Formats with a ready spec and fits the text to width. Too long a text loses its leading
// characters: "12345" at width 3 becomes "345" and the result is 1. The buffer needs width
// characters, plus one when terminated.
std::int32_t formatDouble(char16_t *out, const char16_t *spec, double value, int width, bool terminated)
{
    if (!out)
        return 0;
    if (width < 0)
        width = 0;
    std::u16string text = FormatWideString(spec, value);
    std::int32_t cut = 0;
    if (text.size() > static_cast<std::size_t>(width)) {
        text = text.substr(text.size() - static_cast<std::size_t>(width));
        cut = 1;
    }
    if (terminated) {
        std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
        out[text.size()] = 0;
    } else {
        // Exactly width characters; a shorter text is right-aligned in blanks.
        std::size_t pad = static_cast<std::size_t>(width) - text.size();
        for (std::size_t i = 0; i < pad; ++i)
            out[i] = u' ';
        std::memcpy(out + pad, text.data(), text.size() * sizeof(char16_t));
    }
    return cut;
}

} // namespace

// Orders by code unit after folding to lower case. Null is accepted: two nulls are equal, and a
// null sorts before any string, even an empty one.
int CompareNoCase(const char16_t *a, const char16_t *b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        char16_t x = lower(*a), y = lower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Copies a name without its brackets, cut to capacity - 1 characters. "[My Table]" gives My Table;
// text after the closing bracket is ignored, and without one the copy runs to the end.
void BareName(const char16_t *name, char16_t *out, std::size_t capacity)
{
    if (!out || capacity == 0)
        return;
    if (!name) {
        out[0] = 0;
        return;
    }
    std::size_t n = 0;
    if (name[0] == u'[') {
        for (const char16_t *p = name + 1; *p && *p != u']' && n + 1 < capacity; ++p)
            out[n++] = *p;
    } else {
        for (const char16_t *p = name; *p && n + 1 < capacity; ++p)
            out[n++] = *p;
    }
    out[n] = 0;
}

// The caller must have p on the opening character, which is skipped unchecked. On success p is
// past the closing one; on failure p is on the terminator and name holds everything read up to
// there.
bool ReadEnclosedName(const char16_t *&p, std::u16string &name)
{
    // Anything but an opening bracket is taken as a double quote.
    char16_t close = *p == u'[' ? u']' : u'"';
    name.clear();
    ++p;
    while (*p && *p != close)
        name += *p++;
    if (*p != close)
        return false;
    ++p;
    return true;
}

// For these codes ParseColumnTypeName reports twice the width in bytes, as each character takes
// two. Besides char they include the numeric, decimal, date, time, timestamp and boolean types.
bool IsTextStoredType(std::int32_t code)
{
    return code == 1 || code == 3 || code == 4 || code == 5 || code == 6 || code == 13 || code == 21;
}

// Accepts a declaration with its size: "numeric (10,2)" is cut at the parenthesis, loses the
// trailing blank and gives 3. Leading blanks are not skipped, and an unknown name gives -1.
std::int32_t MapTypeString(const char16_t *typeText)
{
    if (!typeText)
        return -1;
    char16_t name[32];
    std::size_t n = 0;
    // Stops at 31 characters to leave room for the terminator.
    while (typeText[n] && typeText[n] != u'(' && n < 31) {
        name[n] = typeText[n];
        ++n;
    }
    while (n > 0 && name[n - 1] == u' ')
        --n;
    name[n] = 0;
    const TypeName *t = findType(name);
    return t ? t->code : -1;
}

// Code 9 gives "integer", not "int" or "long", because the first entry with the code wins;
// reordering the table changes the names returned. The result points to static text and must not
// be freed.
const char16_t *GetColumnTypeName(std::int32_t code)
{
    for (const auto &t : kTypeNames)
        if (t.code == code)
            return t.name;
    return u"<Unknown>";
}

// out needs room for 32 characters and is filled even when the result is -1, then with
// "<Unknown>".
std::int32_t MapColumnType(std::int32_t code, char16_t *out)
{
    const char16_t *name = GetColumnTypeName(code);
    if (out)
        CopyWideBounded(out, name, 32);
    return code >= 1 && code <= 23 ? 0 : -1;
}

// Each output pointer may be null, and none is written when the name is unknown. For "date" the
// width is 8 and the byte width 16, since it is stored as text; for "integer" both are 4.
std::int32_t ParseColumnTypeName(const char16_t *name, std::int32_t *code, std::int32_t *isText,
                                 std::int32_t *byteWidth, std::int32_t *width)
{
    const TypeName *t = name ? findType(name) : nullptr;
    if (!t)
        return DBERR_INVALID_COLTYPE;
    bool text = IsTextStoredType(t->code);
    if (code)
        *code = t->code;
    if (isText)
        *isText = text ? 1 : 0;
    if (width)
        *width = t->width;
    // A width of 0 stays 0 here, so for types such as char the caller has to take the size from
    // elsewhere.
    if (byteWidth)
        *byteWidth = text ? 2 * t->width : t->width;
    return DBSUCCESS;
}

std::int32_t MapAction(const char16_t *actionText)
{
    if (!actionText)
        return -1;
    for (const auto &a : kActionNames)
        if (CompareNoCase(a.name, actionText) == 0)
            return a.code;
    return -1;
}

namespace {

// length works both ways: on entry the capacity of out, on return the full token length, which can
// exceed it. Without length the capacity counts as 0 and nothing is written, though the returned
// position is still right.
const char16_t *readValueToken(const char16_t *pos, char16_t *out, std::int32_t *length, bool raw)
{
    TokenOut o{out, length ? *length : 0};
    if (!pos)
        pos = u"";
    const char16_t *next = readToken(pos, o, raw);
    o.finish();
    if (length)
        *length = o.length;
    return next;
}

} // namespace

const char16_t *ReadValueToken(const char16_t *pos, char16_t *out, std::int32_t *length)
{
    return readValueToken(pos, out, length, false);
}

const char16_t *ReadRawValueToken(const char16_t *pos, char16_t *out, std::int32_t *length)
{
    return readValueToken(pos, out, length, true);
}

// Copies a whole comma-separated list in raw form, so quotes and braces survive. Blanks around
// commas are dropped: 'a' , {b c} becomes 'a',{b c}. The first thing after an item that is not a
// comma ends the list, and the position returned is there, past any blanks.
const char16_t *ReadValueList(const char16_t *pos, char16_t *out, std::int32_t *length)
{
    TokenOut o{out, length ? *length : 0};
    if (!pos)
        pos = u"";
    auto skipSpace = [](const char16_t *p) {
        while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r')
            ++p;
        return p;
    };
    for (;;) {
        // Noted before the read, because afterwards the position no longer shows whether the token
        // opened with a brace.
        bool brace = *pos == u'{';
        pos = readToken(pos, o, true);
        // readToken stops on the closing brace, so it is copied here; at the end of the text there
        // is none to copy.
        if (brace && *pos == u'}')
            o.put(*pos++);
        pos = skipSpace(pos);
        if (*pos != u',')
            break;
        o.put(u',');
        pos = skipSpace(pos + 1);
    }
    o.finish();
    if (length)
        *length = o.length;
    return pos;
}

// Works in place: the write position never passes the read position, as the text can only shrink.
// it''s becomes it's.
void UnescapeQuotes(char16_t *text)
{
    if (!text)
        return;
    char16_t *w = text;
    for (char16_t *r = text; *r; ++r) {
        *w++ = *r;
        if (*r == u'\'' && r[1] == u'\'')
            ++r;
    }
    *w = 0;
}

// Passing the same character as escape and quote doubles embedded quotes. In the worst case out
// needs twice the text length plus three, and it must not overlap text, because the opening quote
// is written before text is read.
void QuoteString(char16_t *out, const char16_t *text, char16_t escape, char16_t quote)
{
    if (!out)
        return;
    *out++ = quote;
    for (const char16_t *p = text ? text : u""; *p; ++p) {
        if (*p == quote || *p == escape)
            *out++ = escape;
        *out++ = *p;
    }
    *out++ = quote;
    *out = 0;
}

void QuoteInPlace(char16_t *text, char16_t quote)
{
    if (!text)
        return;
    // Built apart first, since the result is longer than the text and would overwrite characters
    // not yet read. The caller's buffer needs room for two quotes, one backslash per embedded
    // quote and the terminator.
    std::u16string s(1, quote);
    for (const char16_t *p = text; *p; ++p) {
        if (*p == quote)
            s += u'\\';
        s += *p;
    }
    s += quote;
    std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

// Returns the position of the new terminator, so calls can be chained to build a list without
// searching for its end. Null is written as <nullp> and an empty value as "", which keeps the two
// apart; other values are quoted only when they contain a comma.
char16_t *AppendQuotedListItem(char16_t *out, const char16_t *value, bool commaFirst)
{
    if (!out)
        return out;
    if (commaFirst)
        *out++ = u',';
    auto put = [&](const char16_t *s) {
        while (*s)
            *out++ = *s++;
    };
    if (!value) {
        put(u"<nullp>");
    } else if (!*value) {
        put(u"\"\"");
    } else if (FindChar(value, u',') < static_cast<int>(WideLength(value))) {
        *out++ = u'"';
        for (const char16_t *p = value; *p; ++p) {
            if (*p == u'\\' || *p == u'"')
                *out++ = u'\\';
            *out++ = *p;
        }
        *out++ = u'"';
    } else {
        put(value);
    }
    *out = 0;
    return out;
}

// Returns 1 when leading characters had to be dropped to fit width, otherwise 0. For width 10 the
// spec built is "%10g".
std::int32_t FormatDoubleG(char16_t *out, double value, int width, bool terminated)
{
    char16_t spec[32];
    FormatWide(spec, u"%%%dg", width < 0 ? 0 : width);
    return formatDouble(out, spec, value, width, terminated);
}

std::int32_t FormatDoubleF(char16_t *out, double value, int width, int decimals, bool terminated)
{
    // Every numeric column value passes here: fixed notation of a finite
    // number is made directly, the same text the formatter's "%w.df" gives,
    // without building and parsing a format first.
    if (out && std::isfinite(value) && decimals >= 0 && decimals <= kFastDecimals && width >= 0 &&
        width <= kFastWidth) {
        char digits[kFastDigits];
        auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) {
            const std::size_t n = static_cast<std::size_t>(r.ptr - digits);
            // Works on an imagined field as wide as the longer of text and width. For 3.14159 at
            // width 8 with 2 decimals, n is 4, field 8, skip 0 and pad 4. For 12345.678 at width 6
            // with 1 decimal, "12345.7" gives field 7, skip 1, pad 0 and the output "2345.7".
            const std::size_t field = std::max(n, static_cast<std::size_t>(width));
            // The text right-aligned in its field; more than width keeps the last width.
            const std::size_t skip = field - static_cast<std::size_t>(width);
            const std::size_t pad = field - n;
            std::size_t k = 0;
            for (std::size_t i = skip; i < field; ++i)
                out[k++] = i < pad ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(digits[i - pad]));
            if (terminated)
                out[k] = 0;
            return skip ? 1 : 0;
        }
    }
    // Reached by infinities, NaN, widths or decimals outside the fast limits, and a failed
    // conversion.
    char16_t spec[32];
    FormatWide(spec, u"%%%d.%df", width < 0 ? 0 : width, decimals < 0 ? 0 : decimals);
    return formatDouble(out, spec, value, width, terminated);
}

// Rewrites the text in place at the given width, so the buffer needs width + 1 characters whatever
// the old length. Text that does not start with a number counts as 0: "abc" at width 5 with 2
// decimals becomes " 0.00".
std::int32_t NormalizeNumericText(char16_t *text, int width, int decimals)
{
    if (!text)
        return 0;
    std::string narrow;
    for (const char16_t *p = text; *p; ++p)
        narrow += static_cast<char>(*p < 128 ? *p : '?');
    double v = std::strtod(narrow.c_str(), nullptr);
    return FormatDoubleF(text, v, width, decimals, true);
}

// One digit after the point is always kept: "12.500" becomes "12.5" and "12.000" becomes "12.0".
// Text without a point is left alone, so the zeros of "100" stay.
void StripTrailingZeros(char16_t *text)
{
    if (!text)
        return;
    int dot = FindChar(text, u'.');
    int len = static_cast<int>(WideLength(text));
    if (dot >= len)
        return;
    while (len > dot + 2 && text[len - 1] == u'0')
        --len;
    text[len] = 0;
}

// The copy belongs to the caller and must be released with delete[], not free; null means that
// memory ran out.
char16_t *DupString(const char16_t *text)
{
    std::size_t n = WideLength(text);
    char16_t *copy = new (std::nothrow) char16_t[n + 1];
    if (!copy)
        return nullptr;
    if (n)
        std::memcpy(copy, text, n * sizeof(char16_t));
    copy[n] = 0;
    return copy;
}

// A capacity of 0 writes nothing; otherwise out is terminated even when the text is cut or null.
void CopyWideBounded(char16_t *out, const char16_t *text, std::size_t capacity)
{
    if (!out || capacity == 0)
        return;
    std::size_t n = 0;
    for (; text && text[n] && n + 1 < capacity; ++n)
        out[n] = text[n];
    out[n] = 0;
}

void AppendBounded(char16_t *text, const char16_t *more, std::size_t capacity)
{
    if (!text || capacity == 0)
        return;
    std::size_t n = WideLength(text);
    for (; more && *more && n + 1 < capacity; ++more)
        text[n++] = *more;
    // When text already fills the capacity there is no room, and nothing is written.
    if (n < capacity)
        text[n] = 0;
}

void TruncateString(char16_t *text, int count)
{
    if (!text)
        return;
    if (count <= 0)
        text[0] = 0;
    else if (WideLength(text) > static_cast<std::size_t>(count))
        text[count] = 0;
}

// Terminates the text after padding, so the buffer needs width + 1 characters; a text longer than
// width is not cut.
void PadWideString(char16_t *text, int width, char16_t fill)
{
    if (!text)
        return;
    int n = static_cast<int>(WideLength(text));
    while (n < width)
        text[n++] = fill;
    text[n] = 0;
}

// Unlike PadWideString this handles a field of exactly width characters that need not be
// terminated. A terminator inside it is replaced by fill, and nothing is written at field[width].
void PadField(char16_t *field, int width, char16_t fill)
{
    if (!field)
        return;
    int n = 0;
    while (n < width && field[n])
        ++n;
    for (; n < width; ++n)
        field[n] = fill;
}

void RightJustify(char16_t *text, int width, char16_t fill)
{
    if (!text)
        return;
    int n = static_cast<int>(WideLength(text));
    if (n >= width)
        return;
    int shift = width - n;
    // Starts with the terminator and goes backwards, because the ranges overlap and a forward copy
    // would overwrite characters still to be moved. "42" at width 5 with fill 0 becomes "00042".
    for (int i = n; i >= 0; --i)
        text[i + shift] = text[i];
    for (int i = 0; i < shift; ++i)
        text[i] = fill;
}

void RightJustifyField(char16_t *field, int width, char16_t fill)
{
    if (!field || width <= 0)
        return;
    int n = 0;
    while (n < width && field[n])
        ++n;
    // Trailing blanks are padding, not content: without this step "42" followed by three blanks
    // would count as full and stay where it is. A field of blanks alone ends up all fill.
    while (n > 0 && field[n - 1] == u' ')
        --n;
    int shift = width - n;
    if (shift <= 0)
        return;
    for (int i = n - 1; i >= 0; --i)
        field[i + shift] = field[i];
    for (int i = 0; i < shift; ++i)
        field[i] = fill;
}

void TrimTrailingBlanks(char16_t *text)
{
    if (!text)
        return;
    std::size_t n = WideLength(text);
    while (n > 0 && text[n - 1] == u' ')
        --n;
    text[n] = 0;
}

void TrimLeadingBlanks(char16_t *text)
{
    if (!text)
        return;
    std::size_t s = 0;
    while (text[s] == u' ')
        ++s;
    if (s)
        std::memmove(text, text + s, (WideLength(text + s) + 1) * sizeof(char16_t));
}

int TrimBlanks(char16_t *text)
{
    TrimTrailingBlanks(text);
    TrimLeadingBlanks(text);
    return static_cast<int>(WideLength(text));
}

void UpperCaseString(char16_t *text)
{
    for (; text && *text; ++text)
        *text = upper(*text);
}

void UpperCaseField(char16_t *field, int count)
{
    for (int i = 0; field && i < count && field[i]; ++i)
        field[i] = upper(field[i]);
}

void LowerCaseField(char16_t *field, int count)
{
    for (int i = 0; field && i < count && field[i]; ++i)
        field[i] = lower(field[i]);
}

int CountChar(const char16_t *text, char16_t c)
{
    int n = 0;
    for (; text && *text; ++text)
        n += *text == c;
    return n;
}

// Returns the length of the text, not -1, when the character is absent, so callers must compare
// the result with the length. Null text gives 0.
int FindChar(const char16_t *text, char16_t c)
{
    int i = 0;
    for (; text && text[i]; ++i)
        if (text[i] == c)
            return i;
    return i;
}

void CopyUntilChar(char16_t *out, const char16_t *text, char16_t c)
{
    if (!out)
        return;
    std::size_t i = 0;
    for (; text && text[i] && text[i] != c; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// An empty pattern is found, at 0, only in an empty text; in any other text it gives -1.
int FindSubstring(const char16_t *text, const char16_t *pattern, bool caseSensitive)
{
    std::size_t tl = WideLength(text), pl = WideLength(pattern);
    if (pl == 0)
        return tl == 0 ? 0 : -1;
    if (tl == 0 || pl > tl)
        return -1;
    for (std::size_t i = 0; i + pl <= tl; ++i) {
        std::size_t k = 0;
        for (; k < pl; ++k) {
            char16_t a = text[i + k], b = pattern[k];
            if (caseSensitive ? a != b : upper(a) != upper(b))
                break;
        }
        if (k == pl)
            return static_cast<int>(i);
    }
    return -1;
}

int FindSubstringOrEnd(const char16_t *text, const char16_t *pattern, bool caseSensitive)
{
    int at = FindSubstring(text, pattern, caseSensitive);
    return at < 0 ? static_cast<int>(WideLength(text)) : at;
}

void CopyUntilSubstring(char16_t *out, const char16_t *text, const char16_t *pattern, bool caseSensitive)
{
    if (!out)
        return;
    int at = FindSubstringOrEnd(text, pattern, caseSensitive);
    for (int i = 0; i < at; ++i)
        out[i] = text[i];
    out[at] = 0;
}

int FindInField(const char16_t *field, const char16_t *pattern, int width, bool caseSensitive)
{
    std::u16string s;
    for (int i = 0; field && i < width && field[i]; ++i)
        s += field[i];
    // Padding is removed so that a pattern ending in blanks cannot match it. As only the end is
    // cut, the returned position still applies to the field itself.
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return FindSubstring(s.c_str(), pattern ? pattern : u"", caseSensitive);
}

// Joined in a separate string before the copy, so out may be the same buffer as folder or name. An
// empty folder also gets a separator, giving "/name".
void JoinPath(const char16_t *folder, const char16_t *name, char16_t *out)
{
    if (!out)
        return;
    std::u16string s = folder ? folder : u"";
    if (s.empty() || !isSeparator(s.back()))
        s += u'/';
    s += name ? name : u"";
    std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

// Replaces the extension in place. limit counts the file name with its extension but not the
// folder: "/d/report.dat" with ".idx" and limit 8 leaves 4 characters for the stem and gives
// "/d/repo.idx".
void MakeFileName(char16_t *path, const char16_t *extension, int limit)
{
    if (!path)
        return;
    std::size_t start = lastSeparatorEnd(path);
    // Looking for the dot in the file name alone keeps a dot in a folder name from being taken as
    // the extension.
    std::u16string base(path + start);
    std::size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos)
        base.resize(dot);
    std::u16string ext = extension ? extension : u"";
    int room = limit - static_cast<int>(ext.size());
    if (room < 0)
        room = 0;
    if (base.size() > static_cast<std::size_t>(room))
        base.resize(static_cast<std::size_t>(room));
    base += ext;
    std::memcpy(path + start, base.c_str(), (base.size() + 1) * sizeof(char16_t));
}

void SanitizeFileName(const char16_t *text, char16_t *out, std::size_t capacity, bool allowBlank)
{
    SanitizeFileNameFor(text, out, capacity, allowBlank, multiByteCodePage());
}

void SanitizeFileNameFor(const char16_t *text, char16_t *out, std::size_t capacity, bool allowBlank,
                         bool multiByte)
{
    if (!out || capacity == 0)
        return;
    // The punctuation a file name cannot hold, by code: a select names a
    // results table with this at every call.
    static constexpr auto dropped = [] {
        // Built at compile time, so each character costs one table access instead of a search
        // through the list.
        std::array<bool, 128> d{};
        for (char c : std::string_view("\"&*+,./:;<=>?[\\]|"))
            d[static_cast<unsigned char>(c)] = true;
        return d;
    }();
    std::size_t n = 0;
    // Only characters kept count against the capacity, so dropped ones do not shorten the result.
    for (const char16_t *p = text ? text : u""; *p && n + 1 < capacity; ++p) {
        char16_t c = *p;
        if (c < 32 || (c == u' ' && !allowBlank))
            continue;
        // Under a multi-byte code page the punctuation codes may be trail
        // bytes of other characters, so only controls and blanks go.
        if (!multiByte && c < 128 && dropped[c])
            continue;
        out[n++] = c;
    }
    out[n] = 0;
}

// Finds a free name by creating the file, and leaves it there empty so that the name stays taken.
// Tries the plain name, then name2, name3 and so on up to 99999. The output pointers may be null
// and are written only when a file was made.
std::int32_t MakeUniqueFileName(const char16_t *folderPath, const char16_t *name, const char16_t *extension,
                                char16_t *outPath, char16_t *outName, int limit)
{
    if (!folderPath || !name)
        return DBERR_NULL_PTR_PARAM;
    // Only the part up to the last separator is used as the folder: "/tmp/data" means "/tmp/", so
    // a folder has to be passed with its separator at the end.
    std::size_t folderEnd = lastSeparatorEnd(folderPath);
    if (folderEnd == 0)
        return DBSUCCESS; // no folder named: nothing made
    std::u16string folder(folderPath, folderEnd);
    std::u16string base(name);
    std::size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos)
        base.resize(dot);
    if (limit == 12) {
        char16_t clean[12];
        SanitizeFileName(base.c_str(), clean, 12, false);
        base = clean;
    }
    std::u16string ext = extension ? extension : u"";
    bool waited = false;
    for (int n = 1; n <= 99999; ++n) {
        std::u16string stem = base;
        if (n == 1) {
            // Keep the first name inside the limit too, as the numbered ones are.
            int keep = limit - static_cast<int>(ext.size()) - 1;
            if (keep > 0 && stem.size() > static_cast<std::size_t>(keep))
                stem.resize(static_cast<std::size_t>(keep));
        } else {
            // Leaves room for the digits, a four-character extension and one more. With limit 12
            // and ".dat", number 2 keeps 6 characters of the stem and number 10 keeps 5, so both
            // names come to 11 characters.
            int keep = limit - (n <= 9 ? 6 : n <= 99 ? 7 : n <= 999 ? 8 : n <= 9999 ? 9 : 10);
            if (keep < 0)
                keep = 0;
            if (stem.size() > static_cast<std::size_t>(keep))
                stem.resize(static_cast<std::size_t>(keep));
            stem = FormatWideString(u"%s%d", stem.c_str(), n);
        }
        std::u16string file = stem + ext;
        std::u16string full = folder + file;
        // O_EXCL makes the test and the creation one step, so two processes trying the same name
        // cannot both get it.
        int fd = ::open(toUtf8(full.c_str()).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            if (outPath)
                std::memcpy(outPath, full.c_str(), (full.size() + 1) * sizeof(char16_t));
            if (outName)
                std::memcpy(outName, file.c_str(), (file.size() + 1) * sizeof(char16_t));
            return DBSUCCESS;
        }
        if (errno == EEXIST)
            continue;
        // Denied access is waited out once, for 100 ms, and the search then goes on with the next
        // number; a second denial ends it, as does any error other than an existing file.
        if (errno == EACCES && !waited) {
            waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        return DBERR_COMPOSING_FNAME;
    }
    return DBERR_COMPOSING_FNAME;
}

// Tests by really creating a file and removing it again. O_EXCL keeps a file that already has this
// name from being emptied or deleted; the result is then 0.
std::int32_t TestFolderWritable(const char16_t *folder)
{
    char16_t path[1024];
    // Leaves room in path for the separator, the 12-character probe name and the terminator.
    if (WideLength(folder) > 900)
        return 0;
    JoinPath(folder, u"_____a1c.a1b", path);
    std::string p = toUtf8(path);
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    ::close(fd);
    ::unlink(p.c_str());
    return 1;
}

// Returns 1 when some 512-byte block of the file begins with the pattern; a pattern at any other
// offset is not noticed. A file that cannot be opened or read gives 0.
std::int32_t FileHasStaggerMarker(const char16_t *path)
{
    static const unsigned char pattern[32] = {0xfa, 0x12, 0x1a, 0x67, 0x22, 0x01, 0x00, 0x90, 0x65, 0x56, 0x33,
                                              0x11, 0x02, 0xd1, 0xdd, 0x32, 0xfd, 0x47, 0x71, 0x99, 0x37, 0x88,
                                              0x86, 0xac, 0xc2, 0xb6, 0xed, 0xbb, 0x51, 0xde, 0x44, 0x06};
    if (!path)
        return 0;
    // A regular file only, read no further than its size: a device or FIFO
    // would never end.
    int fd = ::open(toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    unsigned char block[512];
    std::int32_t found = 0;
    for (off_t left = st.st_size; left > 0; left -= static_cast<off_t>(sizeof block)) {
        std::size_t got = 0;
        // A read may return less than asked, so the block is filled in a loop; otherwise later
        // blocks would no longer start at multiples of 512.
        while (got < sizeof block) {
            ssize_t r = ::read(fd, block + got, sizeof block - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        // A shorter last block is still compared when it holds the 32 bytes of the pattern.
        if (got >= 32 && std::memcmp(block, pattern, 32) == 0) {
            found = 1;
            break;
        }
        if (got < sizeof block)
            break;
    }
    ::close(fd);
    return found;
}

// Refuses separators of both kinds and two dots in a row anywhere, so "a..b" is refused too. An
// empty name passes.
bool PathSafeName(const char16_t *name)
{
    if (!name)
        return false;
    for (const char16_t *p = name; *p; ++p)
        if (*p == u'/' || *p == u'\\' || (p[0] == u'.' && p[1] == u'.'))
            return false;
    return true;
}

void *ZeroedAlloc(std::size_t count, std::size_t size)
{
    // Rejects a product that would wrap around and yield a block smaller than asked for; testing
    // size first avoids a division by zero.
    if (size && count > SIZE_MAX / size)
        return nullptr;
    const std::size_t n = count * size;
    // large blocks come zeroed from the system as they are mapped
    if (n > 16 * 1024)
        return std::calloc(count, size);
    // A request for zero bytes still gets a block, so null means failure alone. Release the result
    // with free.
    void *p = std::malloc(n ? n : 1);
    if (p)
        std::memset(p, 0, n);
    return p;
}

SpareBlock::~SpareBlock()
{
    // From here on giveBack frees a block instead of keeping it, which nobody would release any
    // more.
    closed_ = true;
    std::free(std::exchange(block_, nullptr));
}

// Hands out the kept block when it is large enough, otherwise a new one; a spare that is too small
// stays for a later call. Only the requested bytes are zeroed, so anything beyond them may hold
// old data. No lock is taken, so one thread at a time may use the object.
void *SpareBlock::take(std::size_t bytes)
{
    if (block_ && room_ >= bytes) {
        void *block = std::exchange(block_, nullptr);
        std::memset(block, 0, bytes);
        return block;
    }
    return ZeroedAlloc(1, bytes);
}

void SpareBlock::giveBack(void *block)
{
    // Only one spare is held; a second block given back meanwhile is freed.
    if (block && !closed_ && !block_) {
        block_ = block;
        // The usable size may exceed what was first asked for, so the block can serve somewhat
        // larger requests. It also means that block must come from the malloc family.
        room_ = malloc_usable_size(block);
        return;
    }
    std::free(block);
}

// Tries wanted and then 1024 bytes less each time, accepting only sizes above minimum. With
// minimum 1000 and wanted 4000 it tries 4000, 2976 and 1952. On failure outSize is left unwritten.
void *AllocLargestBuffer(std::size_t minimum, std::size_t wanted, std::size_t *outSize)
{
    if (minimum >= wanted)
        return nullptr;
    for (std::size_t size = wanted; size > minimum;) {
        if (void *p = std::calloc(1, size)) {
            if (outSize)
                *outSize = size;
            return p;
        }
        // Stops before the next step would reach minimum or below, which also keeps the unsigned
        // size from wrapping around.
        if (size < 1024 + minimum + 1)
            break;
        size -= 1024;
    }
    return nullptr;
}

// A capacity or growth of 0 or less becomes 1, so an append can always enlarge the array; an
// element size of 0 or less gives null. The count starts at 0 because the header comes zeroed.
DynArray *AllocDynArray(std::int32_t elementSize, std::int32_t capacity, std::int32_t growth)
{
    if (elementSize <= 0)
        return nullptr;
    if (capacity <= 0)
        capacity = 1;
    if (growth <= 0)
        growth = 1;
    auto *a = static_cast<DynArray *>(ZeroedAlloc(1, sizeof(DynArray)));
    if (!a)
        return nullptr;
    a->items = static_cast<unsigned char *>(
        ZeroedAlloc(static_cast<std::size_t>(capacity), static_cast<std::size_t>(elementSize)));
    if (!a->items) {
        std::free(a);
        return nullptr;
    }
    a->elementSize = elementSize;
    a->growth = growth;
    a->capacity = capacity;
    return a;
}

void FreeDynArray(DynArray *array)
{
    if (!array)
        return;
    std::free(array->items);
    std::free(array);
}

// Copies the element in and returns 0, or 1 when nothing was added. Growing may move the items, so
// pointers to them taken earlier become invalid, and element must not point into the array itself.
std::int32_t AppendDynArrayItem(DynArray *array, const void *element)
{
    if (!array || !element)
        return 1;
    if (array->count >= array->capacity) {
        // Checked by subtraction, as the sum itself could overflow.
        if (array->capacity > INT32_MAX - array->growth)
            return 1;
        std::int32_t cap = array->capacity + array->growth;
        // The result goes into a separate variable, because after a failure the old block is still
        // valid and still owned by the array.
        void *grown = std::realloc(array->items, static_cast<std::size_t>(cap) *
                                                     static_cast<std::size_t>(array->elementSize));
        if (!grown)
            return 1;
        array->items = static_cast<unsigned char *>(grown);
        array->capacity = cap;
    }
    std::memcpy(DynArrayItem(array, array->count), element, static_cast<std::size_t>(array->elementSize));
    ++array->count;
    return 0;
}

// Closes the gap and keeps the order, so later items move down by one index. An index out of range
// is ignored, and the capacity does not shrink.
void RemoveDynArrayItem(DynArray *array, std::int32_t index)
{
    if (!array || index < 0 || index >= array->count)
        return;
    std::size_t es = static_cast<std::size_t>(array->elementSize);
    std::memmove(DynArrayItem(array, index), DynArrayItem(array, index + 1),
                 static_cast<std::size_t>(array->count - index - 1) * es);
    --array->count;
}

} // namespace karstx
